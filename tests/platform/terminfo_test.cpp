#include "platform/terminfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::TerminalInfo;

// Every output string of a description, for checks over all of them.
std::vector<std::string> OutputStrings(const TerminalInfo& info) {
    std::vector<std::string> all = {info.enterAltScreen, info.leaveAltScreen, info.cursorNormal,
                                    info.cursorInvisible, info.bellSequence,   info.lineDrawingStart,
                                    info.lineDrawingEnd,  info.lineDrawingEnable, info.clearScreen,
                                    info.exitAttributes,  info.autoMarginsOn,  info.autoMarginsOff,
                                    info.cursorBlock,     info.cursorUnderline, info.cursorStyleReset};
    all.insert(all.end(), info.cursorMoves.begin(), info.cursorMoves.end());
    all.insert(all.end(), info.attributes.begin(), info.attributes.end());
    return all;
}

TEST(TerminalInfo, PaddingNeverReachesTheStrings) {
    for (const char* term : {"vt100", "vt220", "linux", "xterm-256color", "rxvt-unicode", "screen"}) {
        SCOPED_TRACE(term);
        TerminalInfo info;
        std::string error;
        ASSERT_TRUE(platform::ReadTerminalInfo(term, info, error)) << error;
        ASSERT_EQ(info.cursorMoves.size(), 80u * 25u);
        EXPECT_EQ(info.cursorMoves[0], "\x1b[1;1H");
        EXPECT_EQ(info.cursorMoves[24 * 80 + 79], "\x1b[25;80H");
        ASSERT_EQ(info.attributes.size(), 256u);
        for (const std::string& s : OutputStrings(info)) EXPECT_EQ(s.find("$<"), std::string::npos) << s;
    }
}

TEST(TerminalInfo, Vt100AndVt220) {
    TerminalInfo info;
    std::string error;
    ASSERT_TRUE(platform::ReadTerminalInfo("vt100", info, error)) << error;
    EXPECT_EQ(info.lineDrawingEnable, "\x1b(B\x1b)0");
    EXPECT_EQ(info.lineDrawingStart, "\x0e");
    EXPECT_EQ(info.autoMarginsOff, "\x1b[?7l");
    // No colours: bright as bold, a background as reverse video, after sgr0.
    EXPECT_EQ(info.attributes[0x07], "\x1b[m\x0f");
    EXPECT_EQ(info.attributes[0x1F], "\x1b[m\x0f\x1b[1m\x1b[7m");

    ASSERT_TRUE(platform::ReadTerminalInfo("vt220", info, error)) << error;
    EXPECT_EQ(info.lineDrawingStart, "\x1b(0");
    EXPECT_EQ(info.lineDrawingEnd, "\x1b(B");
    EXPECT_EQ(info.lineDrawingEnable, "\x1b)0");
}

TEST(TerminalInfo, ColoursFromTheDescription) {
    TerminalInfo info;
    std::string error;
    ASSERT_TRUE(platform::ReadTerminalInfo("linux", info, error)) << error;
    EXPECT_EQ(info.attributes[0x1F], "\x1b[m\x0f\x1b[1m\x1b[37m\x1b[44m");
    ASSERT_TRUE(platform::ReadTerminalInfo("xterm-256color", info, error)) << error;
    EXPECT_EQ(info.attributes[0x1F], "\x1b(B\x1b[m\x1b[97m\x1b[44m");
}

TEST(TerminalInfo, RefusedTypes) {
    TerminalInfo info;
    std::string error;
    EXPECT_FALSE(platform::ReadTerminalInfo("dumb", info, error));
    EXPECT_EQ(error, "terminal type 'dumb' cannot place the cursor (TERM)");
    EXPECT_FALSE(platform::ReadTerminalInfo("no-such\x1b]2;x\x07", info, error));
    EXPECT_EQ(error, "unknown terminal type 'no-such\\x1B]2;x\\x07' (TERM)");
    EXPECT_EQ(platform::PrintableTermName("a\\b\x7f\x9b\xc3\xa9"), "a\\b\\x7F\\x9B\xc3\xa9");
}

}  // namespace
