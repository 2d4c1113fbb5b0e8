// The pop-up window over a session's further addresses (F5).
#pragma once

#include <span>

#include "log/records.h"

namespace views {

// Lists the addresses under the title "Akalist" until Esc; an empty list
// gives the 400 Hz tone and no window.
void ShowAkaList(std::span<const logmodel::AkaNode> list);

}  // namespace views
