// quillog on older and plainer terminal types: what it sends is only what
// their descriptions have, never a padding NUL, and the highlight bar keeps a
// look of its own without colours.
#include "harness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

namespace {

const std::string Program = QUILLOG_BINARY;
const std::string Examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";

auto Look(const e2e::ScreenCell& c) { return std::make_tuple(c.bold, c.reverse, c.underline, c.fg, c.bg); }

TEST(TerminalTypes, NoNulAndAVisibleBar) {
    for (const char* term : {"vt100", "vt220", "linux"}) {
        SCOPED_TRACE(term);
        e2e::Terminal t;
        ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"}, {std::string("TERM=") + term, "LANG=C", "LC_ALL=C"}));
        ASSERT_TRUE(t.WaitForText("Dials"));
        t.Settle();
        const auto bar = Look(t.Cell(3, 2));
        EXPECT_NE(bar, Look(t.Cell(3, 3))) << "the bar looks like the text";
        t.Send("\x1b[B");
        EXPECT_TRUE(t.WaitUntil([&] { return Look(t.Cell(3, 3)) == bar && Look(t.Cell(3, 2)) != bar; }));
        t.Send("\x1b");
        ASSERT_TRUE(t.WaitExit());
        EXPECT_EQ(t.ExitCode(), 0);
        EXPECT_EQ(t.Output().find('\0'), std::string::npos);
    }
}

// Over ssh a sequence may come in pieces: a Down arrow split 150 ms apart is
// still Down, not Esc (which would end the program) and two letters.
TEST(TerminalTypes, SplitSequenceOverSsh) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"}, {"SSH_CONNECTION=192.0.2.1 50000 192.0.2.2 22"}));
    ASSERT_TRUE(t.WaitForText("Dials"));
    t.Settle();
    const auto bar = Look(t.Cell(3, 2));
    t.Send("\x1b");
    ::usleep(150 * 1000);
    t.Send("[B");
    EXPECT_TRUE(t.WaitUntil([&] { return Look(t.Cell(3, 3)) == bar; }));
    t.Settle();
    EXPECT_TRUE(t.Running());
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

// Typed in a Latin-1 locale (made with localedef, where it can be), the
// letters reach the find box as their code page 437 bytes; without UTF-8
// the box shows them in their ASCII stand-ins.
TEST(TerminalTypes, Latin1TypingInTheFindBox) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quillog-loc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i en_US -f ISO-8859-1 '" + (dir / "en_US.ISO-8859-1").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no locale sources for localedef";
    }
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"},
                        {"LOCPATH=" + dir.string(), "LANG=en_US.ISO-8859-1", "LC_ALL=en_US.ISO-8859-1"}));
    EXPECT_TRUE(t.WaitForText("Dials"));
    t.Send("\r");
    EXPECT_TRUE(t.WaitForText("Search in section"));
    t.Send("\x1b[18~");
    EXPECT_TRUE(t.WaitForText("Find:"));
    t.Send("M\xfcller");
    EXPECT_TRUE(t.WaitForText("Find:  Muller")) << t.ScreenText();
    EXPECT_EQ(t.Bells(), 0);
    t.Send("\xa4");  // the currency sign: not in the code page
    EXPECT_TRUE(t.WaitUntil([&] { return t.Bells() == 1; }));
    t.Send("\x1b");
    t.Settle();
    for (int i = 0; i < 4 && t.Running(); ++i) {
        t.Send("\x1b");
        t.Settle();
    }
    EXPECT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
    std::filesystem::remove_all(dir);
}

// A scratch terminfo folder with a description that has only cup.
class CursorOnlyTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("quillog-ti-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const std::string source = (dir_ / "made.ti").string();
        std::ofstream(source) << "qlcup|cursor only,\n\tcols#80, lines#25, cup=\\E=%p1%d;%p2%d.,\n";
        const std::string command = "tic -o '" + (dir_ / "db").string() + "' '" + source + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// Without smcup, civis, rmam, sgr0 or clear (vt52, a description with only
// cup) no ANSI sequence stands in for them; the run still ends as usual.
TEST_F(CursorOnlyTerminal, OnlyTheDescriptionsStrings) {
    const std::vector<std::vector<std::string>> envs = {
        {"TERM=vt52", "LANG=C", "LC_ALL=C"},
        {"TERM=qlcup", "TERMINFO=" + (dir_ / "db").string(), "LANG=C", "LC_ALL=C"},
    };
    for (const auto& env : envs) {
        SCOPED_TRACE(env[0]);
        e2e::Terminal t;
        ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"}, env));
        EXPECT_TRUE(t.WaitUntil([&] { return t.Output().find("Dials") != std::string::npos; }));
        t.Settle();
        t.Send("\x1b");
        ASSERT_TRUE(t.WaitExit());
        EXPECT_EQ(t.ExitCode(), 0);
        EXPECT_EQ(t.Output().find("\x1b["), std::string::npos);
        EXPECT_EQ(t.Output().find('\0'), std::string::npos);
    }
}

}  // namespace
