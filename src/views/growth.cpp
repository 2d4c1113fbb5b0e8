/*
 * While a GrowthWait lives, its idle work polls the growth source; a change raises GrowthCount,
 * rebuilds the list entries and ends the wait with KeyGrown.
 */
#include "views/growth.h"

#include "views/browser.h"

namespace views {

GrowthSource Growth;
std::uint32_t GrowthCount = 0;

namespace {

tui::KeyCode TakeGrowth() {
    if (Growth.Take == nullptr || !Growth.Take()) return tui::KeyNone;
    ++GrowthCount;
    RebuildListEntries();
    return KeyGrown;
}

}  // namespace

GrowthWait::GrowthWait() : outer_(tui::Idle) {
    if (Growth.Take != nullptr) tui::Idle = tui::IdleWork{TakeGrowth, Growth.Fd, Growth.TimeoutMs};
}

GrowthWait::~GrowthWait() { tui::Idle = outer_; }

}  // namespace views
