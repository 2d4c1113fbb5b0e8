// The quillog program keeps showing what it read while another process
// rewrites, empties or replaces the log: what was read stays cell for cell
// as it was, and what the followed log took in since (a rewritten or
// replaced log counts as rotated: it follows the old text) shows as a fresh
// start on the old and the new text one after another would show it.
#include "harness.h"

#include <gtest/gtest.h>

#include "../common/scratch_dir.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Program = QUILLOG_BINARY;
const std::string Examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";

namespace key {
constexpr const char* Home = "\x1b[H";
constexpr const char* End = "\x1b[F";
constexpr const char* PgDn = "\x1b[6~";
constexpr const char* F3 = "\x1bOR";
constexpr const char* F4 = "\x1bOS";
constexpr const char* F5 = "\x1b[15~";
constexpr const char* Enter = "\r";
constexpr const char* Esc = "\x1b";
}  // namespace key

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// text repeated up to exactly size bytes.
std::string Repeated(const std::string& text, std::size_t size) {
    std::string out;
    while (out.size() < size) out += text;
    out.resize(size);
    return out;
}

// Every cell of the screen: its glyph and its PC attribute.
std::u32string Cells(const e2e::Terminal& t) {
    std::u32string cells;
    for (int row = 0; row < t.Rows(); ++row)
        for (int column = 0; column < t.Columns(); ++column) {
            const e2e::ScreenCell cell = t.Cell(column, row);
            cells += cell.glyph;
            cells += static_cast<char32_t>(e2e::PcAttribute(cell) + 1);
        }
    return cells;
}

// A walk over the screens that show the model and the text: the list with
// the first and the last session's detail boxes, the received and sent files
// and the AKAs, and the viewer at its top, a page on, and at the file's end.
// It starts and ends on the list's first session.
struct Shot {
    std::string after;
    std::u32string cells;
    std::string text;
};

// How a step's key shows: by a text that appears, by a text that goes, by
// any change, or not at all (the screen is then only let settle).
enum class Shows { Text, Gone, Change, Nothing };

std::vector<Shot> Walk(e2e::Terminal& t) {
    std::vector<Shot> shots;
    const auto press = [&](const char* keys, Shows shows, const char* text, const char* name) {
        const std::string previous = t.ScreenText();
        t.Send(keys);
        bool shown = true;
        if (shows == Shows::Text) shown = t.WaitForText(text);
        if (shows == Shows::Gone) shown = t.WaitUntil([&] { return !t.ScreenContains(text); });
        if (shows == Shows::Change) shown = t.WaitUntil([&] { return t.ScreenText() != previous; });
        EXPECT_TRUE(shown) << testing::PrintToString(std::string(keys)) << " " << text << "\n" << t.ScreenText();
        EXPECT_TRUE(t.Settle(60));
        if (name != nullptr) shots.push_back({name, Cells(t), t.ScreenText()});
    };
    press(key::Home, Shows::Nothing, "", "list, first session");
    press(key::End, Shows::Change, "", "list, last session");
    press(key::Home, Shows::Change, "", nullptr);
    press(key::F3, Shows::Text, " Receive ", "received files");
    press(key::Esc, Shows::Gone, " Receive ", nullptr);
    press(key::F4, Shows::Text, " Sent ", "sent files");
    press(key::Esc, Shows::Gone, " Sent ", nullptr);
    press(key::F5, Shows::Text, " Akalist ", "AKAs");
    press(key::Esc, Shows::Gone, " Akalist ", nullptr);
    press(key::Enter, Shows::Text, "Search in section", "viewer on the session");
    press(key::PgDn, Shows::Change, "", "viewer a page on");
    press(key::End, Shows::Change, "", "viewer at the end");
    press(key::Home, Shows::Change, "", "viewer at the top");
    press(key::Esc, Shows::Gone, "Search in section", nullptr);
    press(key::Home, Shows::Nothing, "", "list again");
    return shots;
}

// The text a followed log shows after files with these contents were at its
// path one after another: all of them, up to the last line end (the log as
// first read is taken whole).
std::string Followed(const std::string& first, const std::string& after) {
    const std::size_t end = after.rfind("\r\n");
    return end == std::string::npos ? first : first + after.substr(0, end + 2);
}

class SnapshotProgram : public ScratchDirTest {
protected:
    // The walk over a fresh start on text.
    std::vector<Shot> FreshWalk(const std::string& text) {
        std::filesystem::create_directories(dir_ / "fresh");
        const std::string path = Write("fresh/live.log", text);
        e2e::Terminal t;
        EXPECT_TRUE(t.Start(Program, {path}));
        EXPECT_TRUE(t.WaitForText("Dials")) << t.ScreenText();
        std::vector<Shot> shots = Walk(t);
        t.Send(key::Esc);
        EXPECT_TRUE(t.WaitExit());
        return shots;
    }
};

TEST_F(SnapshotProgram, ScreensStayAsLoadedWhateverHappensToTheFile) {
    // Large enough to be read in parts side by side.
    const std::string log = Repeated(Read(Examples + "NODE.LOG"), std::size_t{6} << 20);
    const std::string other = Repeated(Read(Examples + "HUB.LOG") + Read(Examples + "POINT.LOG"), log.size());
    const std::string path = Write("live.log", log);

    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {path}));
    ASSERT_TRUE(t.WaitForText("Dials")) << t.ScreenText();
    const std::vector<Shot> before = Walk(t);
    ASSERT_EQ(before.size(), 10u);
    EXPECT_NE(before[2].text.find(" Receive "), std::string::npos) << before[2].text;
    EXPECT_NE(before[5].text.find("Search in section"), std::string::npos) << before[5].text;

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"rewritten in place",
         [&] {
             std::FILE* file = std::fopen(path.c_str(), "r+b");
             ASSERT_NE(file, nullptr);
             ASSERT_EQ(std::fwrite(other.data(), 1, other.size(), file), other.size());
             std::fclose(file);
         }},
        {"truncated to 0", [&] { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }},
        {"replaced by another log of the same size",
         [&] {
             const std::string next = Write("next.log", other);
             ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
         }},
    };
    // What was at the path since the start, one content after another.
    std::string seen;
    const std::string afterChange[] = {other, "", other};
    std::vector<Shot> expected = before;
    for (std::size_t c = 0; c < std::size(changes); ++c) {
        const Change& change = changes[c];
        change.apply();
        seen += afterChange[c];
        if (!afterChange[c].empty()) expected = FreshWalk(Followed(log, seen));
        ASSERT_EQ(expected.size(), before.size()) << change.name;
        // The new lines are taken in first.
        EXPECT_TRUE(t.WaitUntil([&] { return Cells(t) == expected[0].cells; })) << change.name << "\n"
                                                                                << t.ScreenText();
        const std::vector<Shot> after = Walk(t);
        ASSERT_EQ(after.size(), expected.size()) << change.name;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(after[i].cells == expected[i].cells) << change.name << ", " << expected[i].after << ":\n"
                                                             << after[i].text << "expected\n"
                                                             << expected[i].text;
    }
    t.Send(key::Esc);
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

}  // namespace
