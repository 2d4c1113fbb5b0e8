// A one-line input box in the middle of the screen, laid out as the
// viewer's find box: a label, then the toolkit's line editor.
#pragma once

#include <functional>
#include <string_view>

#include "support/short_string.h"

namespace views {

// Edits text in the box with status in the status line. Enter hands the
// edited text to accept: when it takes it, the box closes, text becomes the
// edited text and the result is true; when it does not, the tone sounds and
// editing goes on with the field as it was. Esc closes the box with text
// unchanged and gives false.
bool RunInputBox(std::string_view label, std::string_view status, support::ShortString& text, std::uint8_t maxLength,
                 const std::function<bool(const support::ShortString&)>& accept);

}  // namespace views
