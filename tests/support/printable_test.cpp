#include "support/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Paths and terminal type names alike: controls and bytes outside UTF-8 are
// escaped, valid UTF-8 stays.
TEST(PrintableText, ControlBytesAreEscaped) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"/var/log/mailer.log", "/var/log/mailer.log"},
        {"a\x1b]0;owned\x07.log", "a\\x1B]0;owned\\x07.log"},
        {"tab\there\n", "tab\\x09here\\x0A"},
        {"del\x7f", "del\\x7F"},
        {"gr\xC3\xBC\xC3\x9F.log", "gr\xC3\xBC\xC3\x9F.log"},  // UTF-8 stays
        {"csi\xC2\x9B"
         "2J",
         "csi\\xC2\\x9B2J"},  // but not a C1 control in it
        {"raw\x9B"
         "2J\xFF",
         "raw\\x9B2J\\xFF"},  // nor bytes outside UTF-8
        {"cut\xE2\x82", "cut\\xE2\\x82"},
        {"sur\xED\xA0\x80", "sur\\xED\\xA0\\x80"},           // nor a surrogate
        {"over\xE0\x80\x8A", "over\\xE0\\x80\\x8A"},         // nor an overlong LF
        {"a\\b\x7f\x9b\xc3\xa9", "a\\b\\x7F\\x9B\xc3\xa9"},  // a terminal type name
        {"xterm\xA0\xFF", "xterm\\xA0\\xFF"},                // high bytes outside UTF-8 too
    };
    for (const Case& c : cases) EXPECT_EQ(support::PrintableText(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
