// The program shell on the headless screen: start-up and the base windows,
// the usage box, the command-line rules of the load phase, more files than
// the table holds, the break prompt while loading, and every way the program
// ends (exit codes, the run-time error box, the user's screen given back).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "log/records.h"
#include "platform/headless.h"
#include "shell/shell.h"
#include "support/run_error.h"
#include "tui/keys.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/browser.h"

namespace {

namespace fs = std::filesystem;

// A headless screen that keeps what the user saw each time a key was read and
// what the status line said each time the screen was brought up to date.
class RecordingBackend : public platform::HeadlessBackend {
public:
    RecordingBackend() : HeadlessBackend('.', 0x07) {}

    struct Shot {
        std::vector<std::string> rows;
        std::vector<std::uint8_t> attrs;  // whole screen
        int windows = 0;
    };

    platform::KeyData KbdCharIn() override {
        Shot shot;
        for (int row = 0; row < Rows(); ++row) shot.rows.push_back(RowText(row));
        for (int row = 0; row < Rows(); ++row)
            for (int column = 0; column < Columns(); ++column) shot.attrs.push_back(Attr(column, row));
        shot.windows = tui::WindowCount();
        shots.push_back(std::move(shot));
        return HeadlessBackend::KbdCharIn();
    }
    void Flush() override {
        statusLines.push_back(RowText(Rows() - 1));
        HeadlessBackend::Flush();
    }

    // True when some row of the shot holds text.
    static bool Shows(const Shot& shot, std::string_view text) {
        for (const std::string& row : shot.rows)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<Shot> shots;
    std::vector<std::string> statusLines;
};

std::string Trim(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class ShellTest : public ::testing::Test {
protected:
    RecordingBackend screen;
    platform::ScopedBackend scope{screen};
    std::vector<std::uint8_t> userScreen = screen.Cells();

    void SetUp() override { tui::ResetPalettes(); }
    void TearDown() override {
        for (logmodel::LogFileRec& entry : logmodel::LogFileTable) logmodel::ClearLogFile(entry);
    }

    int Run(const std::vector<std::string>& args) {
        const std::vector<std::string_view> views(args.begin(), args.end());
        return shell::RunQuillog(views);
    }

    // Ran to its end with the user's screen given back and every key used.
    void ExpectCleanEnd() {
        EXPECT_EQ(screen.Cells(), userScreen);
        EXPECT_EQ(tui::WindowCount(), 0);
        EXPECT_EQ(screen.PendingKeys(), 0u);
        EXPECT_EQ(shell::End.FailureReport, "");
    }
};

// A scratch directory with two logs and a subdirectory "d" holding two more;
// the test runs inside it so that bare names resolve there.
class LoadTest : public ShellTest {
protected:
    fs::path root;
    fs::path previous;

    void SetUp() override {
        ShellTest::SetUp();
        root = fs::temp_directory_path() / ("quillog-shell-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "d");
        fs::create_directories(root / "other");
        const fs::path examples = fs::path(QUILLOG_SOURCE_DIR) / "examples";
        fs::copy_file(examples / "NODE.LOG", root / "a.log");
        fs::copy_file(examples / "POINT.LOG", root / "d" / "a.log");
        fs::copy_file(examples / "HUB.LOG", root / "d" / "b.log");
        fs::copy_file(examples / "POINT.LOG", root / "other" / "b.log");
        std::ofstream(root / "empty.log").flush();
        previous = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(root);
        ShellTest::TearDown();
    }

    static std::string Name(int entry) {
        return logmodel::LogFileTable[static_cast<std::size_t>(entry - 1)].FileName.Str();
    }
    static std::int32_t Size(int entry) {
        return logmodel::LogFileTable[static_cast<std::size_t>(entry - 1)].BufferSize;
    }
};

TEST_F(ShellTest, NoArgumentsShowOnlyTheUsageBoxAndEndWithZero) {
    screen.PushKey(tui::KeyEnter);
    EXPECT_EQ(Run({}), 0);
    ExpectCleanEnd();
    EXPECT_EQ(screen.title(), "Quillog v0.95");

    ASSERT_EQ(screen.shots.size(), 1u);
    const RecordingBackend::Shot& box = screen.shots[0];
    EXPECT_EQ(box.windows, 4);  // the three base windows and the box
    EXPECT_TRUE(RecordingBackend::Shows(box, "Quillog - Error"));
    EXPECT_TRUE(RecordingBackend::Shows(box, "Missing parameter."));
    EXPECT_TRUE(RecordingBackend::Shows(box, "Run with: QUILLOG d:\\path\\logfile1 d:\\path\\logfile2"));
    EXPECT_TRUE(RecordingBackend::Shows(box, "or: QUILLOG d:\\logpath\\ logfile1 logfile2 ..."));
    EXPECT_TRUE(RecordingBackend::Shows(box, "Note: You can view up to 20 files in one session!"));

    // Title line: name and version in their own colour, the credit at the right.
    const std::string& title = box.rows[0];
    EXPECT_EQ(title.substr(0, 35), " Quillog v0.95 OS/2 Logfile viewer ");
    EXPECT_EQ(title.substr(80 - 23), "Linux terminal edition ");
    EXPECT_EQ(box.attrs[0], box.attrs[15]);  // blank and " OS/2" share the normal colour
    EXPECT_NE(box.attrs[1], box.attrs[0]);   // "Quillog v0.95" stands out
    EXPECT_EQ(box.attrs[1], box.attrs[13]);
}

TEST_F(LoadTest, CommandLineRules) {
    struct Case {
        std::vector<std::string> args;
        int files;
        std::string directory;
        std::vector<std::string> names;        // FileName of each entry, "" for one left empty
        std::vector<std::string> statusLines;  // the path shown while each file is read
    };
    const std::string other = (root / "other" / "b.log").string();
    const std::vector<Case> cases = {
        {{"d/", "a.log", "b.log"}, 2, "d/", {"A.LOG", "B.LOG"}, {" d/a.log", " d/b.log"}},
        {{"d/", "a.log", other}, 2, "d/", {"A.LOG", "B.LOG"}, {" d/a.log", " " + other}},
        {{"a.log"}, 1, "", {"A.LOG"}, {" a.log"}},
        {{"d"}, 1, "", {""}, {" d"}},                                // no separator at the end: a file
        {{"d/", "x.log"}, 1, "d/", {""}, {" d/x.log"}},              // missing file: silently empty
        {{"a.log", "d/"}, 2, "", {"A.LOG", ""}, {" a.log", " d/"}},  // directory form only first
        {{"d/"}, 0, "d/", {}, {}},
        {{"empty.log", "a.log"}, 2, "", {"", "A.LOG"}, {" empty.log", " a.log"}},
        {{root.string() + "/d/a.log"}, 1, "", {"A.LOG"}, {" " + root.string() + "/d/a.log"}},
        {{"./"}, 0, "./", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        screen.shots.clear();
        screen.statusLines.clear();
        screen.PushKey(tui::KeyEsc);
        EXPECT_EQ(Run(c.args), 0);
        ExpectCleanEnd();
        EXPECT_EQ(views::Browser.FileCount, c.files);
        EXPECT_EQ(shell::Load.LogDirectory.Str(), c.directory);
        EXPECT_FALSE(shell::Load.ExtraFilesDropped);
        for (int entry = 1; entry <= logmodel::MaxLogFiles; ++entry) {
            const std::string expected = entry <= static_cast<int>(c.names.size()) ? c.names[entry - 1] : "";
            EXPECT_EQ(Name(entry), expected) << "entry " << entry;
            EXPECT_EQ(Size(entry) > 0, !expected.empty()) << "entry " << entry;
        }
        std::vector<std::string> shown;
        for (const std::string& line : screen.statusLines)
            if (!Trim(line).empty() && (shown.empty() || shown.back() != Trim(line))) shown.push_back(Trim(line));
        // The browser writes its own key help there afterwards.
        ASSERT_GE(shown.size(), c.statusLines.size());
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + static_cast<long>(c.statusLines.size())),
                  c.statusLines);
    }
    // The same log under two names is one text each time, read in argument order.
    screen.PushKey(tui::KeyEsc);
    EXPECT_EQ(Run({"d/", "a.log", "../" + root.filename().string() + "/d/a.log"}), 0);
    EXPECT_EQ(Size(1), Size(2));
}

TEST_F(LoadTest, WaitNoticeStaysOpenWhileLoading) {
    screen.PushKey(tui::KeyEsc);
    ASSERT_EQ(Run({"a.log"}), 0);
    ASSERT_FALSE(screen.statusLines.empty());
    // Brought up to date once with the notice and once more with the path.
    ASSERT_GE(screen.statusLines.size(), 2u);
    EXPECT_EQ(Trim(screen.statusLines[1]), " a.log");
    // By the first key the notice is gone and the browser shows the file.
    ASSERT_EQ(screen.shots.size(), 1u);
    EXPECT_FALSE(RecordingBackend::Shows(screen.shots[0], "Reading logfile, please wait"));
}

TEST_F(LoadTest, MoreThanTwentyFilesLoadTheFirstTwentyAndSaySo) {
    std::vector<std::string> args{"d/"};
    for (int i = 0; i < 20; ++i) args.push_back(i % 2 == 0 ? "a.log" : "b.log");
    args.push_back("../a.log");  // the 21st file: never read
    screen.PushKeys({tui::KeyEnter, tui::KeyEsc});
    EXPECT_EQ(Run(args), 0);
    ExpectCleanEnd();
    EXPECT_EQ(views::Browser.FileCount, 20);
    EXPECT_TRUE(shell::Load.ExtraFilesDropped);
    for (int entry = 1; entry <= 20; ++entry) EXPECT_EQ(Name(entry), entry % 2 == 1 ? "A.LOG" : "B.LOG");
    for (const std::string& line : screen.statusLines) EXPECT_EQ(line.find("../a.log"), std::string::npos);

    ASSERT_EQ(screen.shots.size(), 2u);
    EXPECT_TRUE(RecordingBackend::Shows(screen.shots[0], "Only the first 20 files are shown"));
    EXPECT_FALSE(RecordingBackend::Shows(screen.shots[0], "Reading logfile"));
    EXPECT_FALSE(RecordingBackend::Shows(screen.shots[1], "Only the first 20 files are shown"));

    // Exactly twenty: no notice.
    args.pop_back();
    screen.shots.clear();
    screen.PushKey(tui::KeyEsc);
    EXPECT_EQ(Run(args), 0);
    ExpectCleanEnd();
    EXPECT_FALSE(shell::Load.ExtraFilesDropped);
    EXPECT_EQ(screen.shots.size(), 1u);
}

TEST_F(LoadTest, PathsBeyondTheLengthLimitLoadNothing) {
    // Cut to 255 characters this would name a.log; whole it names a.log.bak.
    std::string padded;
    for (int i = 0; i < 125; ++i) padded += "./";
    const std::string cutToA = padded + "a.log";
    ASSERT_EQ(cutToA.size(), 255u);
    screen.PushKey(tui::KeyEsc);
    EXPECT_EQ(Run({cutToA, cutToA + ".bak"}), 0);
    ExpectCleanEnd();
    EXPECT_EQ(views::Browser.FileCount, 2);
    EXPECT_EQ(Name(1), "A.LOG");
    EXPECT_EQ(Name(2), "");

    // A directory and a bare name that together pass the limit.
    screen.PushKey(tui::KeyEsc);
    EXPECT_EQ(Run({padded + "d/", "a.log"}), 0);
    EXPECT_EQ(views::Browser.FileCount, 1);
    EXPECT_EQ(Name(1), "");
}

TEST_F(LoadTest, BreakWhileLoading) {
    // Confirmed: the program ends at once with 0 and browses nothing.
    screen.RaiseBreak();
    screen.PushKey('Y');
    EXPECT_EQ(Run({"a.log", "d/b.log"}), 0);
    ExpectCleanEnd();
    ASSERT_EQ(screen.shots.size(), 1u);
    EXPECT_TRUE(RecordingBackend::Shows(screen.shots[0], "Do you want abbort this session ?"));
    EXPECT_EQ(Name(1), "");

    // Declined: loading goes on and the browser follows.
    screen.shots.clear();
    screen.RaiseBreak();
    screen.PushKeys({tui::KeyEnter, tui::KeyEsc});
    EXPECT_EQ(Run({"a.log", "d/b.log"}), 0);
    ExpectCleanEnd();
    EXPECT_EQ(screen.shots.size(), 2u);
    EXPECT_EQ(Name(1), "A.LOG");
    EXPECT_EQ(Name(2), "B.LOG");
}

// The ways a main procedure can end, and what the user and the caller get.
TEST_F(ShellTest, EveryEndRunsTheExitHandler) {
    struct Case {
        const char* what;
        shell::MainProc body;
        int exitCode;
        std::string box;     // the run-time error text shown, "" for none
        std::string report;  // FailureReport
    };
    const std::vector<Case> cases = {
        {"normal end", [](const std::vector<std::string_view>&) {}, 0, "", ""},
        {"explicit end", [](const std::vector<std::string_view>&) { support::Halt(3); }, 3, "", ""},
        {"block error",
         [](const std::vector<std::string_view>&) {
             throw support::RunError{216, 0x1f0abcde};
         },
         216, "Runtime error 216 at Addr 1F0ABCDE", ""},
        {"address above 32 bits",
         [](const std::vector<std::string_view>&) {
             throw support::RunError{216, std::uintptr_t{0xABCD12345678}};
         },
         216, "Runtime error 216 at Addr 12345678", ""},
        {"heap error", [](const std::vector<std::string_view>&) { throw std::bad_alloc(); }, 203,
         "Runtime error 203 at Addr ", ""},
        {"other failure", [](const std::vector<std::string_view>&) { throw std::logic_error("broken"); }, 1, "",
         "broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.shots.clear();
        if (!c.box.empty()) screen.PushKey(tui::KeyEnter);
        EXPECT_EQ(shell::RunProgram({"x"}, c.body), c.exitCode);
        EXPECT_EQ(screen.Cells(), userScreen);
        EXPECT_EQ(tui::WindowCount(), 0);
        EXPECT_EQ(screen.PendingKeys(), 0u);
        EXPECT_EQ(shell::End.FailureReport, c.report);
        EXPECT_EQ(shell::End.ExitProcedure, nullptr);
        EXPECT_FALSE(shell::End.ErrorPending);
        if (c.box.empty()) {
            EXPECT_TRUE(screen.shots.empty());
        } else {
            ASSERT_EQ(screen.shots.size(), 1u);
            EXPECT_TRUE(RecordingBackend::Shows(screen.shots[0], c.box));
            EXPECT_TRUE(RecordingBackend::Shows(screen.shots[0], " OK "));
            EXPECT_EQ(screen.shots[0].windows, 4);
        }
    }
}

TEST_F(ShellTest, RunErrorTextMarksNumberAndAddress) {
    EXPECT_EQ(shell::RunErrorText(216, 0x1f0).Str(), "\x03Runtime error ~216~ at Addr ~000001F0");
    EXPECT_EQ(shell::RunErrorText(203, 0xdeadbeef).Str(), "\x03Runtime error ~203~ at Addr ~DEADBEEF");
}

TEST_F(ShellTest, ErrorBoxThatCannotBeShownIsReportedInstead) {
    // No key to close the box with: the box gives up, the screen still comes
    // back, and the caller gets the text for standard error.
    EXPECT_EQ(shell::RunProgram({"x"},
                                [](const std::vector<std::string_view>&) {
                                    throw support::RunError{216, 0xabc};
                                }),
              216);
    EXPECT_EQ(screen.Cells(), userScreen);
    EXPECT_EQ(shell::End.FailureReport, "Runtime error 216 at Addr 00000ABC");
}

TEST_F(ShellTest, BreakConfirmedInTheErrorBoxKeepsTheErrorCode) {
    screen.PushBreak();
    screen.PushKey('Y');
    EXPECT_EQ(shell::RunProgram({"x"},
                                [](const std::vector<std::string_view>&) {
                                    throw support::RunError{216, 0xabc};
                                }),
              216);
    EXPECT_EQ(screen.Cells(), userScreen);
    EXPECT_EQ(shell::End.FailureReport, "");
}

}  // namespace

TEST_F(LoadTest, FilesNotLoadedWholeAreNamedForStandardError) {
    std::ofstream(root / "unix.log") << "line one\nline two\n";
    std::string padded;
    for (int i = 0; i < 125; ++i) padded += "./";
    screen.PushKey(tui::KeyEsc);
    EXPECT_EQ(Run({"a.log", "missing.log", "empty.log", "d", "unix.log", padded + "a.log.bak"}), 0);
    ExpectCleanEnd();
    EXPECT_EQ(shell::Load.LoadMessages,
              (std::vector<std::string>{
                  "quillog: cannot read missing.log: No such file or directory",
                  "quillog: cannot read d: Is a directory",
                  "quillog: unix.log: no CR LF line ends (lines end with LF only); it shows as one line",
                  "quillog: cannot read " + padded + "a.log.bak: path longer than 255 characters",
              }));
    // Every file read whole: nothing to say.
    screen.PushKey(tui::KeyEsc);
    EXPECT_EQ(Run({"d/", "a.log", "b.log"}), 0);
    EXPECT_TRUE(shell::Load.LoadMessages.empty());
}
