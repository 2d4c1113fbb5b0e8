// The main screen of the browser: the session list on the left, the Status,
// Emsi, Inbound, Outbound and Dials boxes on the right.
#pragma once

#include <cstdint>

namespace views {

// Window numbers of the main screen, valid for the whole run once
// OpenMainScreen has run (0 before).
extern int ListWindow;
extern int InboundBox;
extern int OutboundBox;
extern int StatusBox;
extern int EmsiBox;
extern int DialsBox;

// Opens the list window and the five boxes with their titles; the Dials box
// is the current window afterwards.
void OpenMainScreen();

// Writes the file's totals of outgoing call attempts into the Dials box.
void DrawDialTotals(std::uint32_t dialCount, std::uint32_t failedDials);

}  // namespace views
