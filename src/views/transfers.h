// The pop-up window over the received (F3) or sent (F4) files of a session,
// and the key loop it shares with the AKA window.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "log/records.h"
#include "support/short_string.h"

namespace views {

// Status line text of the pop-up lists.
extern const std::string_view PopupStatusText;

// Shows the first count entries of list (at most as many as it holds) in a
// window centred on the screen until Esc; the screen is as before afterwards.
void ShowTransferList(std::string_view title, std::uint16_t nameWidth, std::int32_t count,
                      std::span<const logmodel::TransferRec> list);

// Interior height of a pop-up list of count entries: at most 19 rows.
std::int32_t PopupVisibleRows(std::int32_t count);

// The markup of one pop-up row: the entry from its character origin, with the
// shift marker when the origin is past the first character.
support::ShortString PopupEntryText(const support::ShortString& entry, std::int32_t origin);

// The key loop of an open pop-up list: draws the rows (drawRows(top, origin))
// after scrolling and origin changes, moves the highlight, shifts the names up
// to maxOrigin, and returns on Esc. The window must be current.
void RunPopupList(std::int32_t count, std::int32_t maxOrigin,
                  const std::function<void(std::int32_t top, std::int32_t origin)>& drawRows);

}  // namespace views
