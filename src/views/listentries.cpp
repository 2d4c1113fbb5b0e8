/*
 * Maps list entries to session indices under the application toggle and the filter. Select chooses
 * one of three ways: all_ stores nothing, a filter scans every session at once, and lazy_ scans
 * inward from both ends as entries are asked for. In the lazy case shown_ covers the sessions
 * before scanned_, tail_ those from tailFrom_ on, and the gap between them is only counted, until
 * Join closes it. Update has to run after sessions are appended and before the next lookup.
 */
#include "views/listentries.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace views {

void ListEntries::Select(const logmodel::LogFileRec& file, bool showApps, const support::ShortString& filterText) {
    file_ = &file;
    stale_ = false;
    filterText_ = filterText;
    filter_ = ParseFilter(filterText);
    showApps_ = showApps;
    // Applications that are to be hidden but do not occur in the file need no table either.
    all_ = filter_.Empty() && (showApps || file.AppCount == 0);
    lazy_ = filter_.Empty() && !all_;
    shown_.clear();
    shown_.shrink_to_fit();
    tail_.clear();
    tail_.shrink_to_fit();
    scanned_ = 0;
    tailFrom_ = Size();
    Update();
}

// The tables store 32-bit indices, hence the cap.
std::size_t ListEntries::Size() const { return std::min<std::size_t>(file_->Sessions.size(), UINT32_MAX); }

bool ListEntries::Passes(const logmodel::SessionRec& session) const {
    if (!showApps_ && session.Kind == logmodel::ConnectTypes::ConBbs) return false;
    return SessionMatches(session, filter_, file_->Buffer, file_->BufferSize);
}

void ListEntries::Extend(std::size_t entry, std::size_t session) {
    const logmodel::SessionList& sessions = file_->Sessions;
    // Stops at whichever comes first: the tail, the wanted entry found, or the wanted session
    // looked at. SIZE_MAX switches off a limit.
    while (scanned_ < tailFrom_ && shown_.size() <= entry && scanned_ <= session) {
        if (Passes(sessions[scanned_])) shown_.push_back(static_cast<std::uint32_t>(scanned_));
        ++scanned_;
    }
    if (scanned_ >= tailFrom_) Join();
}

void ListEntries::ExtendTail(std::size_t fromEnd) {
    const logmodel::SessionList& sessions = file_->Sessions;
    while (tailFrom_ > scanned_ && tail_.size() <= fromEnd) {
        --tailFrom_;
        if (Passes(sessions[tailFrom_])) tail_.push_back(static_cast<std::uint32_t>(tailFrom_));
    }
    if (scanned_ >= tailFrom_) Join();
}

void ListEntries::Join() {
    // The tail was collected last session first; read backwards it continues shown_ in ascending
    // order, which the binary search relies on.
    shown_.insert(shown_.end(), tail_.rbegin(), tail_.rend());
    tail_.clear();
    // Everything up to Size() counts as looked at from here on, so sessions that Update has not
    // yet taken in would be lost.
    scanned_ = tailFrom_ = Size();
}

void ListEntries::Update() {
    if (file_ == nullptr) return;
    if (all_ && !showApps_ && file_->AppCount != 0) {
        // Applications arrived while none were hidden: from now on the
        // entries are kept one by one, built as they are asked for.
        all_ = false;
        lazy_ = true;
        // So far each session was its own entry, so the table starts as 0, 1, 2 and so on.
        for (std::size_t i = 0; i < scanned_; ++i) shown_.push_back(static_cast<std::uint32_t>(i));
    }
    if (all_) {
        scanned_ = tailFrom_ = Size();
    } else if (!lazy_) {
        tailFrom_ = Size();
        // No counter gives the number of matches, so the new sessions are looked at right away;
        // older ones lie before scanned_ and are not tested again.
        Extend(SIZE_MAX, SIZE_MAX);
    } else if (tailFrom_ != Size()) {
        // Sessions came after the tail, which only holds whole ends of the
        // list: it is given up.
        tail_.clear();
        tailFrom_ = Size();
    }
}

std::int32_t ListEntries::Count() const {
    if (file_ == nullptr) return 0;
    std::size_t count = 0;
    if (all_) {
        count = scanned_;
    } else if (lazy_ && scanned_ < Size()) {
        // The entries found at either end, and the sessions between that
        // are no application, from the file's counters.
        const std::size_t middle = tailFrom_ - scanned_;
        // Sessions looked at but not kept are applications. With 100 sessions and 10 applications,
        // 17 kept of the first 20 and 9 of the last 10, 4 are seen and 6 remain among the middle
        // 70: 17 + 64 + 9 = 90 entries.
        const std::size_t seenApps = (scanned_ - shown_.size()) + (Size() - tailFrom_ - tail_.size());
        const std::size_t middleApps = file_->AppCount > seenApps ? file_->AppCount - seenApps : 0;
        count = shown_.size() + (middle - std::min(middle, middleApps)) + tail_.size();
    } else {
        count = shown_.size();
    }
    return static_cast<std::int32_t>(std::min<std::size_t>(count, INT32_MAX));
}

std::size_t ListEntries::SessionAt(std::int32_t entry) {
    if (file_ == nullptr || entry < 0) return file_ == nullptr ? 0 : file_->Sessions.size();
    const auto index = static_cast<std::size_t>(entry);
    if (all_) return index < Size() ? index : file_->Sessions.size();
    if (lazy_ && index >= shown_.size()) {
        // Looked for from the nearer end: the first screen and End both
        // cost only what they show.
        const auto count = static_cast<std::size_t>(Count());
        if (index >= count) return file_->Sessions.size();
        const std::size_t fromEnd = count - 1 - index;
        if (fromEnd < tail_.size()) return tail_[fromEnd];
        // Compares how many more entries each end would have to find. With 17 in front, 9 in the
        // tail and 90 in all, entry 70 is 10 away from the tail and 53 from the front.
        if (fromEnd - tail_.size() < index - shown_.size()) {
            ExtendTail(fromEnd);
            // The two parts may have met meanwhile; tail_ is then empty and the entry is read from
            // shown_ below.
            if (fromEnd < tail_.size()) return tail_[fromEnd];
        } else {
            Extend(index, SIZE_MAX);
        }
    }
    return index < shown_.size() ? shown_[index] : file_->Sessions.size();
}

std::int32_t ListEntries::EntryAtOrAfter(std::size_t session) {
    if (file_ == nullptr) return 0;
    if (all_) return static_cast<std::int32_t>(std::min<std::size_t>(std::min(session, scanned_), INT32_MAX));
    if (lazy_ && session >= tailFrom_ && scanned_ < tailFrom_) {
        // In the tail (descending): the entries at or after session are
        // the tail's first ones.
        const auto after =
            std::upper_bound(tail_.begin(), tail_.end(), session, std::greater<std::size_t>()) - tail_.begin();
        // With tail 99, 97, 95 and session 96, two entries lie at or after it; of 90 entries the
        // answer is 88, the one for session 97.
        return static_cast<std::int32_t>(std::max<std::int64_t>(Count() - after, 0));
    }
    if (lazy_) Extend(SIZE_MAX, session);
    // When session itself is hidden, the result may be the number of the next entry before that
    // entry has been looked up.
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), session);
    return static_cast<std::int32_t>(std::min<std::ptrdiff_t>(at - shown_.begin(), INT32_MAX));
}

}  // namespace views
