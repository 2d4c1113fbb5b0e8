// The copy key on a real terminal: the OSC 52 sequence the program writes,
// its base64 payload decoded back to the session's lines, and the filter
// and go-to boxes reached with the keys a terminal sends.
#include "harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string Program = QUILLOG_BINARY;
const std::string Examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";

std::string FromBase64(std::string_view text) {
    constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const std::size_t value = Alphabet.find(c);
        if (value == std::string_view::npos) return "(not base64)";
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return out;
}

// The payloads of every OSC 52 sequence in the output, decoded.
std::vector<std::string> Copies(const std::string& output) {
    std::vector<std::string> copies;
    constexpr std::string_view Start = "\x1b]52;c;";
    for (std::size_t at = output.find(Start); at != std::string::npos; at = output.find(Start, at + 1)) {
        const std::size_t from = at + Start.size();
        const std::size_t end = output.find('\a', from);
        if (end == std::string::npos) break;
        copies.push_back(FromBase64(std::string_view(output).substr(from, end - from)));
    }
    return copies;
}

// The lines of HUB.LOG's first session, with LF line ends.
std::string FirstSessionLines() {
    std::ifstream in(Examples + "HUB.LOG", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::size_t from = text.find("+ 14 Feb 03:24:10");
    const std::string last = "Connection for 0:05\r\n";
    const std::size_t to = text.find(last, from) + last.size();
    std::string lines;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] != '\r') lines += text[i];
    }
    return lines;
}

TEST(Clipboard, CopyKeySendsTheSessionsLinesAsOsc52) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples, "HUB.LOG"}));
    ASSERT_TRUE(t.WaitForText("Ingrid Halvo"));
    t.Send("c");
    ASSERT_TRUE(t.WaitUntil([&] { return !Copies(t.Output()).empty(); }));
    EXPECT_EQ(Copies(t.Output()), std::vector<std::string>{FirstSessionLines()});
    // The viewer on the same session copies the same lines.
    t.Send("\r");
    ASSERT_TRUE(t.WaitForText("Alt-F7"));
    t.Send("c");
    ASSERT_TRUE(t.WaitUntil([&] { return Copies(t.Output()).size() == 2; }));
    EXPECT_EQ(Copies(t.Output())[1], FirstSessionLines());
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitForText("F2 Show App"));
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

TEST(Clipboard, FilterAndGoToBoxesOnATerminal) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples, "HUB.LOG"}));
    ASSERT_TRUE(t.WaitForText("Ingrid Halvo"));
    t.Send("&");
    ASSERT_TRUE(t.WaitForText("Filter:"));
    t.Send("gunnar\r");
    ASSERT_TRUE(t.WaitForText("HUB.LOG: 2 of 15"));
    EXPECT_FALSE(t.ScreenContains("Ingrid Halvo"));
    t.Send("g");
    ASSERT_TRUE(t.WaitForText("Go to:"));
    t.Send("xx\r");  // bad input: the box stays, the bell sounds
    ASSERT_TRUE(t.WaitUntil([&] { return t.Bells() > 0; }));
    EXPECT_TRUE(t.ScreenContains("Go to:"));
    t.Send("\x1b");  // the field is as it was: one Esc closes the box
    ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenContains("Go to:"); }));
    EXPECT_TRUE(t.ScreenContains("HUB.LOG: 2 of 15"));
    t.Send("\x1b");  // clears the filter
    ASSERT_TRUE(t.WaitForText("Ingrid Halvo"));
    EXPECT_FALSE(t.ScreenContains("of 15"));
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

}  // namespace
