// The clipboard's sequence: base64 and which terminals take OSC 52.
#include <gtest/gtest.h>

#include <string>

#include "platform/clipboard.h"

namespace {

TEST(Clipboard, Base64) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00\x80", 4), "//4AgA=="},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(platform::Base64(bytes), text) << bytes;
}

TEST(Clipboard, TheDescriptionOrTheFamilyDecides) {
    struct Case {
        const char* term;
        const char* ms;
        bool supported;
        const char* prefix;
        const char* suffix;
    };
    const Case cases[] = {
        {"xterm-256color", "", true, "\x1b]52;c;", "\x07"},
        {"tmux-256color", "", true, "\x1b]52;c;", "\x07"},
        {"screen", "", true, "\x1b]52;c;", "\x07"},
        {"linux", "", false, "", ""},
        {"vt100", "", false, "", ""},
        // The description's own form wins, also for a type of no family.
        {"foot", "\x1b]52;%p1%s;%p2%s\x1b\\", true, "\x1b]52;c;", "\x1b\\"},
        {"xterm", "\x1b]52;%p1%s;%p2%s\x07", true, "\x1b]52;c;", "\x07"},
        // A capability that does not take the text falls back to the family.
        {"xterm", "\x1b]52;c;\x07", true, "\x1b]52;c;", "\x07"},
        {"dumb", "\x1b]52;c;\x07", false, "", ""},
    };
    for (const Case& c : cases) {
        const platform::ClipboardCodes codes = platform::ClipboardCodesFor(c.term, c.ms);
        EXPECT_EQ(codes.supported, c.supported) << c.term;
        EXPECT_EQ(codes.prefix, c.prefix) << c.term;
        EXPECT_EQ(codes.suffix, c.suffix) << c.term;
    }
}

}  // namespace
