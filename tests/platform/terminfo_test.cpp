/*
 * Checks what platform::ReadTerminalInfo makes of terminal descriptions: exact escape strings for
 * known types, empty strings for capabilities a type lacks, and the error text for types it
 * refuses. Each test passes a type name, a TerminalInfo to fill and an error string, then compares
 * the fields byte for byte. Common types are looked up by name in the terminfo database, while the
 * last fixture compiles its own with tic and points TERMINFO at the result, so the tests need both
 * tic and those entries.
 */
#include "platform/terminfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../common/scratch_dir.h"

namespace {

using platform::TerminalInfo;

// Every output string of a description, for checks over all of them.
std::vector<std::string> OutputStrings(const TerminalInfo& info) {
    // The fields are listed by hand: a string added to TerminalInfo must be added here too, or the
    // padding and emptiness checks pass over it.
    std::vector<std::string> all = {info.enterAltScreen,  info.leaveAltScreen,    info.cursorNormal,
                                    info.cursorInvisible, info.bellSequence,      info.lineDrawingStart,
                                    info.lineDrawingEnd,  info.lineDrawingEnable, info.clearScreen,
                                    info.exitAttributes,  info.autoMarginsOn,     info.autoMarginsOff,
                                    info.cursorBlock,     info.cursorUnderline,   info.cursorStyleReset};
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
        // One move per cell of an 80 by 25 screen, row by row: row 24, column 79 is entry 24 * 80
        // + 79 = 1999, the last. Asserting the size first keeps the indexing below in range.
        ASSERT_EQ(info.cursorMoves.size(), 80u * 25u);
        EXPECT_EQ(info.cursorMoves[0], "\x1b[1;1H");
        EXPECT_EQ(info.cursorMoves[24 * 80 + 79], "\x1b[25;80H");
        // One string per attribute byte, with the background in the high four bits and the
        // foreground in the low four.
        ASSERT_EQ(info.attributes.size(), 256u);
        for (const std::string& s : OutputStrings(info)) {
            EXPECT_EQ(s.find("$<"), std::string::npos) << s;
            EXPECT_EQ(s.find('\0'), std::string::npos) << s;
        }
    }
}

TEST(TerminalInfo, Vt100AndVt220) {
    TerminalInfo info;
    std::string error;
    ASSERT_TRUE(platform::ReadTerminalInfo("vt100", info, error)) << error;
    // G0 gets ASCII and G1 the line-drawing set, so a shift-out (0x0e) is enough to start drawing.
    // The 0x0f that ends sgr0 below shifts back to G0.
    EXPECT_EQ(info.lineDrawingEnable, "\x1b(B\x1b)0");
    EXPECT_EQ(info.lineDrawingStart, "\x0e");
    EXPECT_EQ(info.autoMarginsOff, "\x1b[?7l");
    // No colours: after sgr0, bright as bold, a light background as reverse
    // video, a dark colour on it underlined; vt100 has no dim.
    EXPECT_EQ(info.attributes[0x07], "\x1b[m\x0f");
    EXPECT_EQ(info.attributes[0x1F], "\x1b[m\x0f\x1b[1m");
    EXPECT_EQ(info.attributes[0x70], "\x1b[m\x0f\x1b[7m");
    EXPECT_EQ(info.attributes[0x71], "\x1b[m\x0f\x1b[4m\x1b[7m");
    EXPECT_EQ(info.attributes[0x08], "\x1b[m\x0f");
    EXPECT_FALSE(info.wrapsAtLastColumn);  // am with xenl

    ASSERT_TRUE(platform::ReadTerminalInfo("vt220", info, error)) << error;
    // vt220 switches G0 itself between the two sets, so no shift characters are involved.
    EXPECT_EQ(info.lineDrawingStart, "\x1b(0");
    EXPECT_EQ(info.lineDrawingEnd, "\x1b(B");
    EXPECT_EQ(info.lineDrawingEnable, "\x1b)0");
}

TEST(TerminalInfo, ColoursFromTheDescription) {
    TerminalInfo info;
    std::string error;
    ASSERT_TRUE(platform::ReadTerminalInfo("linux", info, error)) << error;
    // 0x1F is bright white on blue. Here brightness comes from bold added to white (37), and blue,
    // 1 in the attribute byte, is 4 in ANSI order, hence 44.
    EXPECT_EQ(info.attributes[0x1F], "\x1b[m\x0f\x1b[1m\x1b[37m\x1b[44m");
    ASSERT_TRUE(platform::ReadTerminalInfo("xterm-256color", info, error)) << error;
    // Bright white has a code of its own here, 97, so bold is not sent.
    EXPECT_EQ(info.attributes[0x1F], "\x1b(B\x1b[m\x1b[97m\x1b[44m");
}

// What a description lacks stays empty: nothing stands in for it.
TEST(TerminalInfo, MissingCapabilitiesStayEmpty) {
    TerminalInfo info;
    std::string error;
    ASSERT_TRUE(platform::ReadTerminalInfo("vt52", info, error)) << error;
    // vt52 takes row and column as single characters offset by 32, so row 0, column 0 becomes two
    // blanks.
    EXPECT_EQ(info.cursorMoves[0], "\x1bY  ");
    EXPECT_EQ(info.clearScreen, "\x1bH\x1bJ");
    for (const std::string* s : {&info.enterAltScreen, &info.leaveAltScreen, &info.cursorInvisible, &info.cursorNormal,
                                 &info.autoMarginsOff, &info.exitAttributes}) {
        EXPECT_TRUE(s->empty()) << *s;
    }
    EXPECT_TRUE(info.attributes.empty());
    EXPECT_FALSE(info.wrapsAtLastColumn);  // vt52 does not wrap at all
}

TEST(TerminalInfo, RefusedTypes) {
    TerminalInfo info;
    std::string error;
    EXPECT_FALSE(platform::ReadTerminalInfo("dumb", info, error));
    EXPECT_EQ(error, "terminal type 'dumb' cannot place the cursor (TERM)");
    EXPECT_FALSE(platform::ReadTerminalInfo("no-such\x1b]2;x\x07", info, error));
    // Control bytes of the name come back as visible \xNN text, so printing the message cannot
    // drive the terminal.
    EXPECT_EQ(error, "unknown terminal type 'no-such\\x1B]2;x\\x07' (TERM)");
}

}  // namespace

namespace {

// Descriptions of our own making, compiled with tic into a scratch folder.
class MadeDescription : public ScratchDirTest {
protected:
    bool Compile(const std::string& source) {
        const std::string file = Write("made.ti", source);
        const std::string command = "tic -x -o '" + PathOf("db") + "' '" + file + "' 2>/dev/null";
        // A non-zero status also covers tic not being found; TERMINFO is then left alone.
        if (std::system(command.c_str()) != 0) return false;
        ::setenv("TERMINFO", PathOf("db").c_str(), 1);
        return true;
    }
    // TERMINFO outlives the test within the process, so without this later tests would still look
    // in this test's database.
    void TearDown() override {
        ::unsetenv("TERMINFO");
        ScratchDirTest::TearDown();
    }
};

// A hardcopy description is readable but places no cursor; one with only cup
// gets nothing else.
TEST_F(MadeDescription, HardcopyAndCursorOnly) {
    ASSERT_TRUE(
        Compile("qlhard|hardcopy,\n\thc, os, cols#132,\n"
                "qlcup|cursor only,\n\tcols#80, lines#25, cup=\\E=%p1%d;%p2%d$<20*>.,\n"));
    TerminalInfo info;
    std::string error;
    EXPECT_FALSE(platform::ReadTerminalInfo("qlhard", info, error));
    EXPECT_EQ(error, "terminal type 'qlhard' cannot place the cursor (TERM)");
    ASSERT_TRUE(platform::ReadTerminalInfo("qlcup", info, error)) << error;
    // This cup has no %i, so the numbers count from 0: 24;79 rather than 25;80. The delay $<20*>
    // is dropped, but the dot after it is kept.
    EXPECT_EQ(info.cursorMoves[24 * 80 + 79], "\x1b=24;79.");
    std::size_t nonEmpty = 0;
    for (const std::string& s : OutputStrings(info)) nonEmpty += s.empty() ? 0 : 1;
    // The 2000 moves account for all the non-empty strings, so nothing else was filled in.
    EXPECT_EQ(nonEmpty, 80u * 25u);
}

}  // namespace
