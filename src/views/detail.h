// The four boxes that describe the highlighted session: Status, Emsi,
// Outbound and Inbound.
#pragma once

#include "log/records.h"

namespace views {

// Draws every row of the four boxes for session; nothing of the previously
// shown session remains.
void DrawSessionDetail(const logmodel::SessionRec& session);

// Blanks the interiors of the four boxes (no session is selected).
void ClearSessionDetail();

}  // namespace views
