// quillog on a log that grows and is rotated while it is shown: after the
// new lines came, the screen is cell for cell that of a fresh start on the
// file as it is then (on the old and new file one after another after a
// rotation), the list follows a highlight on its last session, and the
// viewer scrolls new lines in when the file's end is on screen.
#include "harness.h"

#include <gtest/gtest.h>

#include "../common/scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Program = QUILLOG_BINARY;
const std::string Examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";

constexpr const char* End = "\x1b[F";
constexpr const char* Home = "\x1b[H";
constexpr const char* F7 = "\x1b[18~";
constexpr const char* CtrlJ = "\n";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What every cell shows: its glyph and colours (of a blank only the
// background, as its foreground cannot be seen).
std::string Picture(const e2e::Terminal& t) {
    std::string out;
    for (int row = 0; row < t.Rows(); ++row) {
        out += t.RowText(row) + "\n";
        for (int column = 0; column < t.Columns(); ++column) {
            const e2e::ScreenCell cell = t.Cell(column, row);
            const int attribute = e2e::PcAttribute(cell);
            out += std::to_string(cell.glyph == U' ' ? attribute & 0xF0 : attribute) + ",";
        }
        out += "\n";
    }
    return out;
}

// The start of the session that begins at or after the middle of text.
std::size_t SessionStartNear(const std::string& text, std::size_t from) {
    const std::size_t at = text.find("XEN  Mailing", from);
    return text.rfind("\r\n", at) + 2;
}

class FollowProgramTest : public ScratchDirTest {
protected:
    void Append(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << bytes;
    }
    // The screen of a fresh start on text (as x.log in a folder of its own)
    // after keys.
    std::string FreshPicture(const std::string& text, const char* keys) {
        std::filesystem::create_directories(dir_ / "fresh");
        const std::string path = Write("fresh/x.log", text);
        e2e::Terminal t;
        EXPECT_TRUE(t.Start(Program, {path}));
        EXPECT_TRUE(t.WaitForText("Scroll"));
        t.Settle();
        if (keys != nullptr) t.Send(keys);
        t.Settle();
        const std::string picture = Picture(t);
        t.Send("\x1b");
        EXPECT_TRUE(t.WaitExit());
        std::filesystem::remove_all(dir_ / "fresh");
        return picture;
    }
    // Waits until t shows picture.
    void ExpectPicture(e2e::Terminal& t, const std::string& picture) {
        EXPECT_TRUE(t.WaitUntil([&] { return Picture(t) == picture; })) << Picture(t) << "\nexpected:\n" << picture;
    }
};

// The list grows as the log does, whatever the pieces it is written in: a
// highlight on the last session follows the new ones, any other stays.
TEST_F(FollowProgramTest, ListGrowsAsTheLogDoes) {
    const std::string node = ReadWhole(Examples + "NODE.LOG");
    const std::size_t cut = SessionStartNear(node, node.size() / 3);
    for (const char* keys : {End, Home}) {
        SCOPED_TRACE(keys == End ? "on the last session" : "on the first");
        const std::string path = Write("x.log", node.substr(0, cut));
        e2e::Terminal t;
        ASSERT_TRUE(t.Start(Program, {path}));
        ASSERT_TRUE(t.WaitForText("Scroll"));
        t.Send(keys);
        t.Settle();
        // Pieces cut inside a line and between a CR and its LF.
        std::size_t at = cut;
        const std::size_t crlf = node.find("\r\n", cut + 500) + 1;
        for (const std::size_t next : {cut + 37, crlf, crlf + 900, node.size()}) {
            Append(path, node.substr(at, next - at));
            at = next;
            t.Settle(100);
        }
        ExpectPicture(t, FreshPicture(node, keys));
        t.Send("\x1b");
        ASSERT_TRUE(t.WaitExit());
        std::filesystem::remove(path);
    }
}

// Rotation by rename and create, then by copy and truncate: the old sessions
// stay and the new file's follow them, as on the files one after another.
TEST_F(FollowProgramTest, RotatedLogGoesOnAfterTheOldOne) {
    const std::string a = ReadWhole(Examples + "NODE.LOG");
    const std::string b = ReadWhole(Examples + "POINT.LOG");
    const std::string c = ReadWhole(Examples + "HUB.LOG").substr(0, 6000);
    // POINT.LOG's last line has no line end: it waits, and then goes on in
    // the first line of the next file, as in the files one after another.
    const std::string expectedB = FreshPicture(a + b.substr(0, b.rfind("\r\n") + 2), End);
    const std::string expectedC = FreshPicture(a + b + c.substr(0, c.rfind("\r\n") + 2), End);
    const std::string path = Write("x.log", a);
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {path}));
    ASSERT_TRUE(t.WaitForText("Scroll"));
    t.Send(End);
    t.Settle();

    std::filesystem::rename(path, path + ".1");
    Write("x.log", b);
    ExpectPicture(t, expectedB);

    std::filesystem::copy_file(path, path + ".2");
    std::filesystem::resize_file(path, 0);
    Append(path, c);
    ExpectPicture(t, expectedC);

    // Gone: nothing changes.
    std::filesystem::remove(path);
    t.Settle(300);
    EXPECT_EQ(Picture(t), expectedC);
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

// A file without sessions shows in the viewer: with its end on screen new
// lines scroll in, and the search finds them.
TEST_F(FollowProgramTest, ViewerScrollsNewLinesInAtTheEnd) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "  07 Jan 12:00:" + std::to_string(10 + i) + " XEN  Waiting for calls\r\n";
    const std::string path = Write("x.log", text);
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {path}));
    ASSERT_TRUE(t.WaitForText("Waiting for calls"));
    t.Send(End);
    t.Settle();
    Append(path,
           "  07 Jan 12:01:00 XEN  first new line\r\n  07 Jan 12:01:01 XEN  second new line\r\n  07 Jan 12:01:02 XEN  "
           "and a half");
    ASSERT_TRUE(t.WaitForText("second new line")) << t.ScreenText();
    EXPECT_FALSE(t.ScreenContains("and a half"));
    t.Send(Home);
    ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenContains("new line"); }));
    Append(path, " line\r\n");
    t.Settle(300);
    EXPECT_FALSE(t.ScreenContains("half line")) << "the view moved away from the top";
    t.Send(F7);
    ASSERT_TRUE(t.WaitForText("Find:"));
    t.Send("half line");
    ASSERT_TRUE(t.WaitForText("Find:  half line"));
    t.Send("\r");
    ASSERT_TRUE(t.WaitForText("Start search"));
    t.Send(CtrlJ);
    ASSERT_TRUE(t.WaitForText("and a half line")) << t.ScreenText();
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenContains("Repeat"); }));
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitExit());
}

}  // namespace
