// The entries of one file's session list: the sessions the application
// toggle and the filter let through, kept so that any entry is found in
// constant time whatever hides sessions.
//
// While nothing is hidden an entry is its session's index and nothing is
// stored; otherwise the indices of the shown sessions are kept in order,
// built once when the toggle or the filter changes. Sessions appended to
// the file later (a growing log) are taken in by Update without looking at
// the older ones again.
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
    // Sets what the list shows and rebuilds it over the file's sessions.
    void Select(const logmodel::LogFileRec& file, bool showApps, const support::ShortString& filterText);

    // Takes in the sessions appended to the file since the last call.
    void Update(const logmodel::LogFileRec& file);

    // Number of entries (at most INT32_MAX).
    std::int32_t Count() const;
    // Session index of entry (0 to Count() - 1).
    std::size_t SessionAt(std::int32_t entry) const {
        return all_ ? static_cast<std::size_t>(entry) : static_cast<std::size_t>(shown_[static_cast<std::size_t>(entry)]);
    }
    // The first entry whose session index is at least session, Count() when none.
    std::int32_t EntryAtOrAfter(std::size_t session) const;

    // False until the first Select.
    bool Built() const { return built_; }
    const support::ShortString& FilterText() const { return filterText_; }
    bool Filtered() const { return !filter_.Empty(); }
    bool ShowApps() const { return showApps_; }

private:
    bool Passes(const logmodel::SessionRec& session, const logmodel::LogFileRec& file) const;

    support::ShortString filterText_;
    SessionFilter filter_;
    bool showApps_ = false;
    bool built_ = false;
    bool all_ = true;              // every session is an entry; shown_ unused
    std::size_t sessions_ = 0;     // sessions of the file looked at so far
    std::vector<std::uint32_t> shown_;
};

}  // namespace views
