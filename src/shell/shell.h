// The program's start-up, command line, load phase and ending: the three base
// windows, every named log loaded into the file table, the browser, and the
// exit handler that reports a run-time error and gives the user's screen back.
//
// Everything here runs on whatever platform backend is installed: the real
// terminal in the quillog executable, the headless twin in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/short_string.h"
#include "support/version.h"

namespace shell {

// The session's title, set once at start-up: the program name and the
// project's version ("Quillog v0.95").
inline constexpr std::string_view ProgramTitle = "Quillog v" QUILLOG_VERSION;

// The title line: the program name and version set off by the colour switch,
// then the credit text at the right.
extern const std::string_view TitleLineText;
// The usage box text when no file is named.
extern const std::string_view UsageText;
inline constexpr std::string_view UsageTitle = "Quillog - Error";
// The notice that stays open while the files are read.
extern const std::string_view WaitText;
// The box shown before browsing when more files were named than the table holds.
extern const std::string_view FileLimitText;

// State of the load phase; set once, only read afterwards (main thread).
// The number of files taken and the status line's window number are the
// browser's (views::Browser.FileCount, views::Browser.StatusWindow).
struct LoadState {
    support::ShortString LogDirectory;  // empty unless argument 1 names a directory
    bool ExtraFilesDropped = false;     // more than 20 file arguments were named
    // One line (without its line end) for each named file that was not
    // loaded or only in part, and for each whose lines end with LF only, in
    // argument order; for standard error once the terminal is restored.
    std::vector<std::string> LoadMessages;
};
extern LoadState Load;

// An exit procedure in the chain that runs when the program ends. Each one
// puts back the procedure it replaced; the chain runs until none is left.
using ExitProc = void (*)();

// How the program ends (main thread).
struct EndState {
    // The run-time error that ends the program, if any (ErrorPending). The
    // address is where it arose, shown as eight hex digits.
    bool ErrorPending = false;
    int ErrorCode = 0;
    std::uint32_t ErrorAddress = 0;
    ExitProc ExitProcedure = nullptr;
    // What went wrong when RunQuillog ended through an unexpected failure,
    // for standard error once the terminal is restored; empty otherwise.
    std::string FailureReport;
};
extern EndState End;

// Names the program's session; on a terminal this becomes its window title.
void SetSessionTitle(std::string_view text);

// "{0x03}Runtime error ~216~ at Addr ~" + eight upper-case hex digits.
support::ShortString RunErrorText(int code, std::uint32_t address);

// Start-up: TuiInit, the session title, the exit handler and the three base
// windows (title line, work area, status line).
void StartUp();

// The load phase over the arguments. Returns false when there was nothing to
// browse because no argument was given (the usage box has then been shown).
bool LoadPhase(const std::vector<std::string_view>& args);

// The load phase followed by the browser.
void MainProcedure(const std::vector<std::string_view>& args);

// Run on every end: shows a pending run-time error in a box, then TuiDone.
void ExitHandler();

// The whole program on the installed backend, from start-up to the end of
// the exit chain. Returns the process exit code: 0 after every ordinary end
// (also after the usage box and a confirmed break), the run-time error number
// after a run-time error (203 for the record heap, 216 for memory blocks).
// Any other failure restores the screen and gives 1, with End.FailureReport
// set.
int RunQuillog(const std::vector<std::string_view>& args);

// RunQuillog with another main procedure in place of MainProcedure (tests
// use it to end the program in each of the possible ways).
using MainProc = void (*)(const std::vector<std::string_view>& args);
int RunProgram(const std::vector<std::string_view>& args, MainProc mainProcedure);

}  // namespace shell
