// The quillog program on the logs people have: compressed logs, pipes and
// process substitution, and the lines on
// standard error, after the screen is given back, that say what went wrong.
#include "harness.h"

#include <gtest/gtest.h>

#include "../common/scratch_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/loggen.h"

namespace {

namespace fs = std::filesystem;

const std::string Program = QUILLOG_BINARY;
const std::string Examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";

constexpr const char* Esc = "\x1b";
constexpr const char* Enter = "\r";
constexpr const char* CtrlC = "\x03";

class LoaderProgram : public ScratchDirTest {
protected:
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs a shell command line (packing a log with gzip or zstd).
    static void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
};

// The main screen a run shows on args, once it has settled; the program is
// then ended with Esc and must end with 0.
std::string MainScreen(const std::vector<std::string>& args, std::string* output = nullptr) {
    e2e::Terminal t;
    EXPECT_TRUE(t.Start(Program, args));
    EXPECT_TRUE(t.WaitForText("Dials")) << t.ScreenText();
    t.Settle();
    const std::string screen = t.ScreenText();
    t.Send(Esc);
    EXPECT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
    if (output != nullptr) *output = t.Output();
    return screen;
}

// What the program wrote after it gave the user's screen back (left the
// alternate screen), with the terminal's CR LF turned into LF.
std::string AfterRestore(const std::string& output) {
    const std::size_t at = output.rfind("\x1b[?1049l");
    if (at == std::string::npos) return "(the screen was never given back)";
    std::string rest = output.substr(at + 8);
    // The rest of the restore sequence (title, cursor) comes first.
    const std::size_t text = rest.find("quillog");
    rest = text == std::string::npos ? "" : rest.substr(text);
    std::string lines;
    for (char c : rest)
        if (c != '\r') lines += c;
    return lines;
}

std::vector<std::string> RowsBetween(const std::string& screen, int first, int last) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    std::string row;
    for (int i = 0; std::getline(in, row); ++i)
        if (i >= first && i <= last) rows.push_back(row);
    return rows;
}

}  // namespace

TEST_F(LoaderProgram, CompressedLogsShowTheSameMainScreenAsTheirPlainTwin) {
    fs::copy_file(Examples + "NODE.LOG", PathOf("NODE.LOG"));
    Shell("gzip -9 -c '" + PathOf("NODE.LOG") + "' > '" + PathOf("NODE.LOG.gz") + "'");
    Shell("zstd -q -19 -c '" + PathOf("NODE.LOG") + "' > '" + PathOf("NODE.LOG.zst") + "'");
    std::string output;
    const std::string plain = MainScreen({PathOf("NODE.LOG")});
    ASSERT_NE(plain.find(" NODE.LOG "), std::string::npos) << plain;
    EXPECT_EQ(MainScreen({PathOf("NODE.LOG.gz")}, &output), plain);
    EXPECT_EQ(AfterRestore(output), "");  // nothing to say
    EXPECT_EQ(MainScreen({PathOf("NODE.LOG.zst")}), plain);
}

// A pipe from process substitution, and standard input redirected from the
// log (keys then come from the terminal): the same sessions and status; only
// the name in the frame differs.
TEST_F(LoaderProgram, PipesAndStandardInputLoad) {
    const std::string plain = MainScreen({Examples + "NODE.LOG"});
    for (const char* command : {"exec \"$0\" <(cat \"$1\")", "exec \"$0\" /dev/stdin < \"$1\""}) {
        e2e::Terminal t;
        ASSERT_TRUE(t.Start("/bin/bash", {"-c", command, Program, Examples + "NODE.LOG"})) << command;
        ASSERT_TRUE(t.WaitForText("Dials")) << command << "\n" << t.ScreenText();
        t.Settle();
        EXPECT_EQ(RowsBetween(t.ScreenText(), 2, 22), RowsBetween(plain, 2, 22)) << command;
        t.Send(Esc);
        ASSERT_TRUE(t.WaitExit()) << command;
        EXPECT_EQ(t.ExitCode(), 0) << command;
        EXPECT_EQ(AfterRestore(t.Output()), "") << command;
    }
}

TEST_F(LoaderProgram, WhatWentWrongIsSaidAfterTheScreenIsRestored) {
    const std::string lfOnly = Write("converted.log", "+ 07 Jan 12:34:56 XEN  Mailing\n+ 07 Jan 12:34:57 XEN  End\n");
    const std::string missing = PathOf("missing.log");
    std::string output;
    MainScreen({Examples + "NODE.LOG", missing, lfOnly, PathOf("")}, &output);
    EXPECT_EQ(AfterRestore(output), "quillog: cannot read " + missing +
                                        ": No such file or directory\n"
                                        "quillog: " +
                                        lfOnly +
                                        ": no CR LF line ends (lines end with LF only); it shows as one line\n"
                                        "quillog: cannot read " +
                                        PathOf("") + ": Is a directory\n");
}

TEST_F(LoaderProgram, ATerminalGivenAsALogIsNotRead) {
    // Standard input is the terminal here: "/dev/stdin" with the "<" forgotten.
    std::string output;
    const std::string screen = MainScreen({Examples + "NODE.LOG", "/dev/tty", "/dev/stdin"}, &output);
    EXPECT_NE(screen.find(" NODE.LOG "), std::string::npos) << screen;
    EXPECT_EQ(AfterRestore(output),
              "quillog: cannot read /dev/tty: is a terminal\n"
              "quillog: cannot read /dev/stdin: is a terminal\n");
}

TEST_F(LoaderProgram, DamagedGzipLoadsItsGoodPartAndSaysSo) {
    Write("big.log", loggen::GenerateLog(400000, 5));
    Shell("gzip -c '" + PathOf("big.log") + "' > '" + PathOf("big.log.gz") + "'");
    const std::string packed = Read(PathOf("big.log.gz"));
    const std::string cut = Write("cut.log.gz", packed.substr(0, packed.size() / 2));
    std::string spoilt = packed;
    for (std::size_t i = spoilt.size() / 2; i < spoilt.size(); ++i) spoilt[i] = static_cast<char>(0xA5 ^ (i & 0x3F));
    const std::string corrupt = Write("corrupt.log.gz", spoilt);

    for (const std::string& path : {cut, corrupt}) {
        SCOPED_TRACE(path);
        e2e::Terminal t;
        ASSERT_TRUE(t.Start(Program, {path}));
        ASSERT_TRUE(t.WaitForText("Dials")) << t.ScreenText();  // its sessions are there
        t.Settle();
        EXPECT_TRUE(t.ScreenContains(path == cut ? " CUT.LOG " : " CORRUPT.LOG ")) << t.ScreenText();
        t.Send(Esc);
        ASSERT_TRUE(t.WaitExit());
        EXPECT_EQ(t.ExitCode(), 0);
        const std::string said = AfterRestore(t.Output());
        EXPECT_EQ(said.rfind("quillog: cannot read " + path + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(" gzip data, only the first "), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

TEST_F(LoaderProgram, NamedPipeWithoutAWriterStillTakesABreak) {
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        e2e::Terminal t;
        ASSERT_TRUE(t.Start(Program, {fifo}));
        ASSERT_TRUE(t.WaitForText("Reading logfile, please wait"));
        t.Send(CtrlC);
        ASSERT_TRUE(t.WaitForText("Do you want abbort this session ?")) << t.ScreenText();
        t.Send("y");
        ASSERT_TRUE(t.WaitExit());
        EXPECT_EQ(t.ExitCode(), 0);
    }
    // Declined, it waits on; a writer that comes later is read to its end.
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {fifo}));
    ASSERT_TRUE(t.WaitForText("Reading logfile, please wait"));
    t.Send(CtrlC);
    ASSERT_TRUE(t.WaitForText("Do you want abbort this session ?")) << t.ScreenText();
    t.Send("n");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenContains("abbort"); }));
    const std::string log = Read(Examples + "NODE.LOG");
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, log.data(), log.size()), static_cast<ssize_t>(log.size()));
    ::close(writer);
    ASSERT_TRUE(t.WaitForText("Dials")) << t.ScreenText();
    EXPECT_TRUE(t.ScreenContains(" PIPE "));
    t.Send(Esc);
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
}
