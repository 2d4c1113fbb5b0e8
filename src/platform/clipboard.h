// The terminal's clipboard: the OSC 52 sequence that hands it a text, and
// whether a terminal takes it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The bytes before and after the base64 payload.
struct ClipboardCodes {
    bool supported = false;
    std::string prefix;
    std::string suffix;
};

// The codes for terminal type term: from its description's Ms capability
// (raw, as the description holds it; may be empty) where it has one, else
// the usual "ESC ] 52 ; c ;" ... BEL for the xterm, tmux and screen families,
// else none.
ClipboardCodes ClipboardCodesFor(const std::string& term, const std::string& ms);

// Standard base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

}  // namespace platform
