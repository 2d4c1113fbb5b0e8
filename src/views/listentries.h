// The entries of one file's session list: the sessions the application
// toggle and the filter let through, kept so that any entry is found in
// constant time whatever hides sessions.
//
// While nothing is hidden an entry is its session's index and nothing is
// stored; otherwise the indices of the shown sessions are kept in order.
// A filter looks at every session when it is set. Hidden applications
// alone are known in number from the file's counters, so their index is
// only built as far as an entry is asked for, from the nearer end of the
// list: a file's first screen and End cost only what they show. Sessions appended to the file later
// are taken in by Update without looking at the older ones again; a model
// that may have changed as a whole (a followed log) is selected anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "log/records.h"
#include "support/short_string.h"
#include "views/sessionfilter.h"

namespace views {

class ListEntries {
public:
    // Sets what the list of file shows and starts it anew. The file must
    // stay where it is while the entries are used.
    void Select(const logmodel::LogFileRec& file, bool showApps, const support::ShortString& filterText);

    // Takes in the sessions appended to the file since the last call.
    void Update();

    // Number of entries (at most INT32_MAX).
    std::int32_t Count() const;
    // Session index of entry (0 to Count() - 1); the file's session count
    // when there is no such entry.
    std::size_t SessionAt(std::int32_t entry);
    // The first entry whose session index is at least session, Count() when none.
    std::int32_t EntryAtOrAfter(std::size_t session);

    // The session the highlight stood on when the filter last changed: an
    // empty list keeps it, so that the next filter starts from there.
    std::size_t Anchor = 0;

    // False until the first Select.
    bool Built() const { return file_ != nullptr; }
    // The file's model may have changed as a whole (a followed log can give
    // a file all new sessions): the entries must be selected anew.
    void Invalidate() { stale_ = true; }
    bool Stale() const { return stale_; }
    const support::ShortString& FilterText() const { return filterText_; }
    bool Filtered() const { return !filter_.Empty(); }
    bool ShowApps() const { return showApps_; }

private:
    bool Passes(const logmodel::SessionRec& session) const;
    // Looks at further sessions from the front until entry is known or until
    // the session index is passed (whichever comes first), or to the tail.
    void Extend(std::size_t entry, std::size_t session);
    // Looks at sessions from the back until the entry fromEnd places before
    // the last is known, or to the front part.
    void ExtendTail(std::size_t fromEnd);
    // Front and tail met: every entry is in shown_.
    void Join();
    std::size_t Size() const;

    const logmodel::LogFileRec* file_ = nullptr;
    support::ShortString filterText_;
    SessionFilter filter_;
    bool showApps_ = false;
    bool all_ = true;           // every session is an entry; shown_ unused
    bool lazy_ = false;         // only applications hidden: counted, built on demand
    bool stale_ = false;        // Invalidate was called since the last Select
    std::size_t scanned_ = 0;   // sessions looked at from the front
    std::size_t tailFrom_ = 0;  // first session looked at from the back (Size() for none)
    std::vector<std::uint32_t> shown_;
    std::vector<std::uint32_t> tail_;  // the last entries' sessions, last first (lazy only)
};

}  // namespace views
