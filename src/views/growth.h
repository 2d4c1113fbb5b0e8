// Lines that followed logs gain, taken while the session list or the log
// viewer waits for a key and nowhere else: pop-ups, boxes and the line editor
// show what was there when they opened, and the growth is taken once the
// user is back in the list or the viewer.
#pragma once

#include <cstdint>

#include "tui/keys.h"

namespace views {

// What a list or viewer wait gives back when the model changed meanwhile
// (only their waits can give it).
constexpr tui::KeyCode KeyGrown = 0xFFFE;

// Where the growth comes from; set by the shell, none by default (then every
// screen is as without it).
struct GrowthSource {
    bool (*Take)() = nullptr;  // takes what came; true when the model changed
    int Fd = -1;               // readable when there may be news, or -1
    int TimeoutMs = -1;        // at the latest, look again after this, or -1
};
extern GrowthSource Growth;

// How often the model changed so far: a screen that was away (the list while
// the viewer ran) sees by this that it must draw again.
extern std::uint32_t GrowthCount;

// For one list or viewer wait: growth ends it with KeyGrown.
class GrowthWait {
public:
    GrowthWait();
    ~GrowthWait();
    GrowthWait(const GrowthWait&) = delete;
    GrowthWait& operator=(const GrowthWait&) = delete;

private:
    tui::IdleWork outer_;
};

}  // namespace views
