// The session list's filter: which sessions a filter text lets through.
//
// A filter text is any number of marker words followed by a search text,
// both optional. A marker word is "+name" (the session must have it) or
// "-name" (it must not), the name one of
//   pwerr  password error        err   error during the session
//   prot   protected session     freq  file request to a request processor
//   in     incoming call         out   outgoing call
//   app    external application
// matched without regard to case. The first word that is not a marker word
// starts the search text, which runs to the end (blanks at either end
// dropped), so "+out Berlin" gives the outgoing sessions with "Berlin" in
// one of their texts, and a search for a phone number such as "+49 30"
// is a search text, as "+49" names no marker.
//
// The search text matches as the viewer's search does: letters a-z and A-Z
// without regard to case, every other byte only itself. It is looked for in
// each of the session's texts as the screens show them: sysop, system name,
// city, mailer, phone, flags, the address (the application's name for an
// application session) and every AKA, the name and address an outgoing
// call was placed to, and the names of the files received and sent.
#pragma once

#include <cstdint>

#include "log/records.h"
#include "support/short_string.h"

namespace views {

struct SessionFilter {
    // Marker bits (MarkerBit) the session must have and must not have.
    std::uint8_t Require = 0;
    std::uint8_t Exclude = 0;
    support::ShortString Text;  // the search text; empty matches every session

    // True when the filter lets every session through.
    bool Empty() const { return Require == 0 && Exclude == 0 && Text.empty(); }
};

// The filter a text gives (see above). Every text is a valid filter.
SessionFilter ParseFilter(const support::ShortString& text);

// Whether session passes filter; text is the file's loaded text (may be
// empty), from which an outgoing call's "Mailing" line is read.
bool SessionMatches(const logmodel::SessionRec& session, const SessionFilter& filter, const char* text,
                    std::int32_t textSize);

}  // namespace views
