// Text from outside (a path, a terminal type name) made safe to print on a
// terminal in a message.
#pragma once

#include <string>
#include <string_view>

namespace support {

// bytes with every control character (C0, DEL, C1, and any byte that is not
// part of valid UTF-8) written as \xHH; printable ASCII and valid UTF-8 stay.
std::string PrintableText(std::string_view bytes);

}  // namespace support
