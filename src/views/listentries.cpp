#include "views/listentries.h"

#include <algorithm>
#include <climits>

namespace views {

void ListEntries::Select(const logmodel::LogFileRec& file, bool showApps, const support::ShortString& filterText) {
    filterText_ = filterText;
    filter_ = ParseFilter(filterText);
    showApps_ = showApps;
    built_ = true;
    all_ = filter_.Empty() && (showApps || file.AppCount == 0);
    shown_.clear();
    shown_.shrink_to_fit();
    sessions_ = 0;
    Update(file);
}

bool ListEntries::Passes(const logmodel::SessionRec& session, const logmodel::LogFileRec& file) const {
    if (!showApps_ && session.Kind == logmodel::ConnectTypes::ConBbs) return false;
    return SessionMatches(session, filter_, file.Buffer, file.BufferSize);
}

void ListEntries::Update(const logmodel::LogFileRec& file) {
    const logmodel::SessionList& sessions = file.Sessions;
    const std::size_t size = std::min<std::size_t>(sessions.size(), UINT32_MAX);
    if (all_ && !showApps_ && file.AppCount != 0) {
        // Applications arrived while none were hidden: from now on the
        // entries are kept one by one.
        all_ = false;
        for (std::size_t i = 0; i < sessions_; ++i) shown_.push_back(static_cast<std::uint32_t>(i));
    }
    if (!all_) {
        for (std::size_t i = sessions_; i < size; ++i) {
            if (Passes(sessions[i], file)) shown_.push_back(static_cast<std::uint32_t>(i));
        }
    }
    sessions_ = std::max(sessions_, size);
}

std::int32_t ListEntries::Count() const {
    const std::size_t count = all_ ? sessions_ : shown_.size();
    return static_cast<std::int32_t>(std::min<std::size_t>(count, INT32_MAX));
}

std::int32_t ListEntries::EntryAtOrAfter(std::size_t session) const {
    if (all_) return static_cast<std::int32_t>(std::min<std::size_t>(std::min(session, sessions_), INT32_MAX));
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), session);
    return static_cast<std::int32_t>(std::min<std::ptrdiff_t>(at - shown_.begin(), INT32_MAX));
}

}  // namespace views
