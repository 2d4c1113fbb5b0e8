#include "shell/shell.h"

#include <exception>
#include <memory>
#include <new>

#include "log/assembly.h"
#include "log/cmdline.h"
#include "log/follow.h"
#include "log/loader.h"
#include "log/logfile.h"
#include "log/parallel.h"
#include "log/records.h"
#include "platform/filewatch.h"
#include "platform/platform.h"
#include "support/datetime.h"
#include "support/run_error.h"
#include "support/text.h"
#include "tui/keys.h"
#include "tui/msgbox.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/browser.h"
#include "views/growth.h"

namespace shell {

using namespace std::string_view_literals;

const std::string_view TitleLineText =
    " \x7F"
    "Quillog v" QUILLOG_VERSION "\x7F OS/2 Logfile viewer\x12Linux terminal edition "sv;

const std::string_view UsageText =
    "\x03Missing parameter.\x0D\x0A\x0A"
    "~ Run with: QUILLOG d:\\path\\logfile1 d:\\path\\logfile2 \x0D\x0A"
    "~       or: QUILLOG d:\\logpath\\ logfile1 logfile2 ... \x0D\x0A\x0A"
    "\x03 Note: \xEDYou can view up to 20 files in one session!"sv;

const std::string_view WaitText = "\x03~ Reading logfile, please wait "sv;

const std::string_view FileLimitText =
    "\x03More than 20 files were named.\x0D\x0A\x0A"
    "\x03\xED Only the first 20 files are shown "sv;

LoadState Load;
EndState End;

namespace {

ExitProc SavedExitProc = nullptr;

// While a pipe keeps the loader waiting, a break is taken as between files;
// a declined prompt is taken off the screen at once.
void OfferBreakWhileWaiting() {
    tui::CheckBreak();
    platform::Flush();
}

// Sets the loader's wait hook for the load phase and clears it however the
// phase ends; the texts get room to grow in while they are followed.
struct WaitHookScope {
    WaitHookScope() {
        logmodel::LoadWaitHook = OfferBreakWhileWaiting;
        logmodel::LoadFillBlock = logmodel::FollowFillBlock;
    }
    ~WaitHookScope() {
        logmodel::LoadWaitHook = nullptr;
        logmodel::LoadFillBlock = nullptr;
    }
};

// The files of the run as the load phase left them, for following them
// while they are browsed.
std::vector<logmodel::FollowSource> FollowSources;
std::vector<logmodel::RunWideState> FollowStarts;
std::vector<logmodel::ResumePoint> FollowResumes;

// While the logs are browsed: the plain files among them are watched, and
// what they gain is taken while the list or the viewer waits for a key. At
// the end, a file that grew too large for its text is named for standard
// error.
class FollowScope {
public:
    FollowScope() {
        bool any = false;
        for (const logmodel::FollowSource& source : FollowSources) any = any || source.Follow;
        if (!any) return;
        follower_ =
            std::make_unique<logmodel::Follower>(std::move(FollowSources), FollowStarts, logmodel::AssemblyThreads(),
                                                 logmodel::DefaultPieceBytes, false, FollowResumes);
        watcher_ = std::make_unique<platform::FileWatcher>(follower_->Paths());
        Current = this;
        views::Growth = views::GrowthSource{Take, watcher_->Fd(), watcher_->Fd() >= 0 ? -1 : 250};
    }
    ~FollowScope() {
        if (!follower_) return;
        views::Growth = views::GrowthSource{};
        Current = nullptr;
        try {
            for (std::string& line : follower_->Notices("quillog")) Load.LoadMessages.push_back(std::move(line));
        } catch (...) {
        }
    }
    FollowScope(const FollowScope&) = delete;
    FollowScope& operator=(const FollowScope&) = delete;

private:
    static bool Take() {
        FollowScope* scope = Current;
        return scope != nullptr && scope->watcher_->TakeChange() && scope->follower_->Check();
    }
    static inline FollowScope* Current = nullptr;
    std::unique_ptr<logmodel::Follower> follower_;
    std::unique_ptr<platform::FileWatcher> watcher_;
};

// Whether the run-time error box was put in front of the user.
bool ErrorShown = false;

// Kept back at start-up and given up before the run-time error box opens, so
// that the box can still be drawn when the heap ran dry.
constexpr std::size_t ReserveBytes = 64 * 1024;
std::unique_ptr<char[]> Reserve;

// The place where a heap failure was caught: that is as near as the program
// gets to where it arose.
__attribute__((noinline)) std::uint32_t CatchAddress() {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) & 0xFFFFFFFFu);
}

void SetRunError(int code, std::uint32_t address) {
    End.ErrorPending = true;
    End.ErrorCode = code;
    End.ErrorAddress = address;
    ErrorShown = false;
}

}  // namespace

void SetSessionTitle(std::string_view text) { platform::SetTitle(support::ShortString(text).View()); }

support::ShortString RunErrorText(int code, std::uint32_t address) {
    support::ShortString text("\x03Runtime error ~");
    text += support::DecimalText(code).View();
    text += "~ at Addr ~";
    text += support::UpperCase(support::HexText(address, 8)).View();
    return text;
}

void StartUp() {
    tui::TuiInit();
    SetSessionTitle(ProgramTitle);
    SavedExitProc = End.ExitProcedure;
    End.ExitProcedure = ExitHandler;
    tui::OpenWindow(tui::WindowRects[tui::RectTitleBar], tui::FrameBar, tui::PalBar);
    tui::WriteAt(1, 1, TitleLineText);
    tui::OpenWindow(tui::WindowRects[tui::RectWorkArea], tui::FrameNone, tui::PalDesktop);
    views::Browser.StatusWindow = tui::OpenWindow(tui::WindowRects[tui::RectStatusLine], tui::FrameBar, tui::PalBar);
}

bool LoadPhase(const std::vector<std::string_view>& args) {
    for (logmodel::LogFileRec& entry : logmodel::LogFileTable) logmodel::ClearLogFile(entry);
    views::Browser.FileCount = 0;
    Load.LogDirectory = {};
    Load.ExtraFilesDropped = false;
    Load.LoadMessages.clear();
    FollowSources.clear();
    FollowStarts.clear();
    FollowResumes.clear();
    support::ReadToday();

    if (args.empty()) {
        tui::MessageBox(tui::PalError, UsageTitle, UsageText, tui::ButtonsOk, 0);
        return false;
    }

    tui::MessageBox(tui::PalPanel, "", WaitText, tui::NoButtons, 0);
    platform::Flush();

    // The directory rule, as the path helper applies it: only argument 1, and
    // only when nothing follows its last separator.
    const support::ShortString first(args[0]);
    const bool directoryForm = logmodel::CommandNamePart(first).empty();
    if (directoryForm) Load.LogDirectory = logmodel::CommandDirPart(first);
    const std::vector<logmodel::LogPath> paths = logmodel::LogPaths(args);

    const WaitHookScope waitHook;
    // Files are read here in order, then assembled on all cores; a break
    // that leaves the loop stops that work. The assembly starts only once
    // every file is read: a file is read on all cores too, which goes
    // fastest while they are free.
    logmodel::ParallelAssembly assembly(logmodel::AssemblyThreads());
    std::vector<logmodel::LogFileRec*> readEntries;
    // The break prompt while the files are assembled (the walks wait while
    // it shows); a declined prompt is taken off the screen at once.
    assembly.OfferBreakWith([] { return platform::TakeBreakRequest(); },
                            [] {
                                tui::BreakHandler();
                                platform::Flush();
                            });
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (views::Browser.FileCount == logmodel::MaxLogFiles) {
            Load.ExtraFilesDropped = true;
            break;
        }
        ++views::Browser.FileCount;
        logmodel::LogFileRec& entry = logmodel::LogFileTable[static_cast<std::size_t>(views::Browser.FileCount - 1)];
        const logmodel::LogPath& path = paths[i];
        tui::WriteStatus(views::Browser.StatusWindow, (support::ShortString(" ") + path.Path.View()).View());
        platform::Flush();
        tui::CheckBreak();
        logmodel::LoadOutcome outcome = logmodel::PathCutOutcome();
        const bool read = path.Whole && logmodel::ReadLogFile(path.Path, entry, &outcome);
        if (read) readEntries.push_back(&entry);
        FollowSources.push_back(
            {&entry, path.Path.Str(), read, path.Whole && logmodel::CanFollow(path.Path.View(), outcome), {}});
        for (std::string& line : logmodel::LoadNotices("quillog", path.Given, outcome))
            Load.LoadMessages.push_back(std::move(line));
    }
    for (logmodel::LogFileRec* entry : readEntries) assembly.Add(*entry);
    assembly.Finish();
    FollowStarts = assembly.StartStates();
    FollowResumes = assembly.ResumePoints();

    tui::CloseWindow();
    if (Load.ExtraFilesDropped) tui::MessageBox(tui::PalDialog, "", FileLimitText, tui::ButtonsOk, 0);
    return true;
}

void MainProcedure(const std::vector<std::string_view>& args) {
    if (!LoadPhase(args)) return;
    const FollowScope follow;
    views::BrowseLogs();
}

void ExitHandler() {
    End.ExitProcedure = SavedExitProc;
    if (End.ErrorPending) {
        const support::ShortString text = RunErrorText(End.ErrorCode, End.ErrorAddress);
        End.ErrorPending = false;
        Reserve.reset();
        try {
            tui::MessageBox(tui::PalError, "", text.View(), tui::ButtonsOk, 0);
            ErrorShown = true;
        } catch (const support::ProgramHalt&) {
            ErrorShown = true;  // the user ended the program from the box
        } catch (...) {
            // The screen is gone or the box could not be drawn: the error is
            // reported on standard error instead.
        }
    }
    tui::TuiDone();
}

int RunQuillog(const std::vector<std::string_view>& args) { return RunProgram(args, MainProcedure); }

int RunProgram(const std::vector<std::string_view>& args, MainProc mainProcedure) {
    End.FailureReport.clear();
    End.ErrorPending = false;
    End.ErrorCode = 0;
    End.ErrorAddress = 0;
    ErrorShown = false;
    int exitCode = 0;
    try {
        Reserve.reset(new char[ReserveBytes]);
        StartUp();
        mainProcedure(args);
    } catch (const support::ProgramHalt& halt) {
        exitCode = halt.exitCode;
    } catch (const support::RunError& error) {
        SetRunError(error.code, static_cast<std::uint32_t>(error.address & 0xFFFFFFFFu));
        exitCode = error.code;
    } catch (const std::bad_alloc&) {
        SetRunError(203, CatchAddress());
        exitCode = 203;
    } catch (const std::exception& failure) {
        End.FailureReport = failure.what();
        exitCode = 1;
    } catch (...) {
        End.FailureReport = "unexpected failure";
        exitCode = 1;
    }
    const bool hadRunError = End.ErrorPending;

    // The exit chain; the end code is settled already, so an end requested
    // from inside it (a confirmed break in the error box) changes nothing.
    while (End.ExitProcedure != nullptr) {
        const ExitProc procedure = End.ExitProcedure;
        End.ExitProcedure = nullptr;
        try {
            procedure();
        } catch (...) {
        }
    }
    tui::TuiDone();
    Reserve.reset();

    if (hadRunError && !ErrorShown) {
        const support::ShortString text = RunErrorText(End.ErrorCode, End.ErrorAddress);
        End.FailureReport.clear();
        for (char c : text.View())
            if (c != '\x03' && c != '~') End.FailureReport += c;
        End.ErrorPending = false;
    }
    return exitCode;
}

}  // namespace shell
