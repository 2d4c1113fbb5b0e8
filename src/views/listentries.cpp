#include "views/listentries.h"

#include <algorithm>
#include <climits>

namespace views {

void ListEntries::Select(const logmodel::LogFileRec& file, bool showApps, const support::ShortString& filterText) {
    file_ = &file;
    stale_ = false;
    filterText_ = filterText;
    filter_ = ParseFilter(filterText);
    showApps_ = showApps;
    all_ = filter_.Empty() && (showApps || file.AppCount == 0);
    lazy_ = filter_.Empty() && !all_;
    shown_.clear();
    shown_.shrink_to_fit();
    scanned_ = 0;
    Update();
}

std::size_t ListEntries::Size() const { return std::min<std::size_t>(file_->Sessions.size(), UINT32_MAX); }

bool ListEntries::Passes(const logmodel::SessionRec& session) const {
    if (!showApps_ && session.Kind == logmodel::ConnectTypes::ConBbs) return false;
    return SessionMatches(session, filter_, file_->Buffer, file_->BufferSize);
}

void ListEntries::Extend(std::size_t entry, std::size_t session) {
    const logmodel::SessionList& sessions = file_->Sessions;
    const std::size_t size = Size();
    while (scanned_ < size && shown_.size() <= entry && scanned_ <= session) {
        if (Passes(sessions[scanned_])) shown_.push_back(static_cast<std::uint32_t>(scanned_));
        ++scanned_;
    }
}

void ListEntries::Update() {
    if (file_ == nullptr) return;
    if (all_ && !showApps_ && file_->AppCount != 0) {
        // Applications arrived while none were hidden: from now on the
        // entries are kept one by one, built as they are asked for.
        all_ = false;
        lazy_ = true;
        for (std::size_t i = 0; i < scanned_; ++i) shown_.push_back(static_cast<std::uint32_t>(i));
    }
    if (all_) {
        scanned_ = Size();
    } else if (!lazy_) {
        Extend(SIZE_MAX, SIZE_MAX);
    }
}

std::int32_t ListEntries::Count() const {
    if (file_ == nullptr) return 0;
    std::size_t count = 0;
    if (all_) {
        count = scanned_;
    } else if (lazy_ && scanned_ < Size()) {
        // The shown sessions so far and those after them that are no
        // application, from the file's counters.
        const std::size_t left = Size() - scanned_;
        std::size_t appsLeft = file_->AppCount;
        appsLeft = appsLeft > scanned_ - shown_.size() ? appsLeft - (scanned_ - shown_.size()) : 0;
        count = shown_.size() + left - std::min(left, appsLeft);
    } else {
        count = shown_.size();
    }
    return static_cast<std::int32_t>(std::min<std::size_t>(count, INT32_MAX));
}

std::size_t ListEntries::SessionAt(std::int32_t entry) {
    if (file_ == nullptr || entry < 0) return file_ == nullptr ? 0 : file_->Sessions.size();
    const auto index = static_cast<std::size_t>(entry);
    if (all_) return index < Size() ? index : file_->Sessions.size();
    if (lazy_) Extend(index, SIZE_MAX);
    return index < shown_.size() ? shown_[index] : file_->Sessions.size();
}

std::int32_t ListEntries::EntryAtOrAfter(std::size_t session) {
    if (file_ == nullptr) return 0;
    if (all_) return static_cast<std::int32_t>(std::min<std::size_t>(std::min(session, scanned_), INT32_MAX));
    if (lazy_) Extend(SIZE_MAX, session);
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), session);
    return static_cast<std::int32_t>(std::min<std::ptrdiff_t>(at - shown_.begin(), INT32_MAX));
}

}  // namespace views
