// Ctrl-C while the files are assembled: the break prompt comes on the load
// screen, "n" goes on to the main screen and "y" ends the run. The log is one
// session open from its first line to its end, whose walk no number of
// threads can shorten, so the assembly is still going when the key comes.
#include "harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../common/scratch_dir.h"

namespace {

const std::string Program = QUILLOG_BINARY;
constexpr const char* Prompt = "Do you want abbort this session ?";

class LoadBreak : public ScratchDirTest {
protected:
    // A log of bytes bytes: one "Incoming call at" line after another.
    void OpenSessionLog(std::size_t bytes) {
        const std::string line = "+ 07 Jan 12:00:00 XEN  Incoming call at 28800\r\n";
        std::string block;
        while (block.size() < (1u << 20)) block += line;
        std::ofstream out(PathOf("OPEN.LOG"), std::ios::binary);
        for (std::size_t written = 0; written < bytes; written += block.size()) out << block;
        EXPECT_TRUE(out.good());
    }
};

TEST_F(LoadBreak, CtrlCDuringTheAssemblyOffersThePromptAndBothAnswersWork) {
    OpenSessionLog(std::size_t{192} << 20);
    for (const bool yes : {false, true}) {
        e2e::Terminal t;
        // Started in the log's folder, so that the load screen's status line
        // shows the name.
        ASSERT_TRUE(t.Start("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" OPEN.LOG", dir_.string(), Program}));
        ASSERT_TRUE(t.WaitForText(" OPEN.LOG")) << t.ScreenText();
        t.Send("\x03");
        ASSERT_TRUE(t.WaitForText(Prompt, 20000)) << t.ScreenText();
        EXPECT_FALSE(t.ScreenContains("Dials")) << "the prompt came after the load\n" << t.ScreenText();
        t.Send(yes ? "y" : "n");
        if (yes) {
            ASSERT_TRUE(t.WaitExit(20000));
            EXPECT_EQ(t.ExitCode(), 0);
            EXPECT_FALSE(t.AltScreen());
            continue;
        }
        ASSERT_TRUE(t.WaitForText("Dials", 60000)) << t.ScreenText();
        EXPECT_FALSE(t.ScreenContains(Prompt));
        t.Send("\x1b");
        ASSERT_TRUE(t.WaitExit(20000));
        EXPECT_EQ(t.ExitCode(), 0);
    }
}

}  // namespace
