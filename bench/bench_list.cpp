// The session list on a file of 5.3 million sessions with every tenth an
// application session, hidden (the default): the work of one key that
// redraws the list (the panel with its 21 rows, as Down past the window's
// end does) with the window at the start, in the middle and at the end. The
// redraw at the start is the reference: the other two should cost the same.
// Also the one-off costs, beside one plain pass over the sessions: the
// list's entries for a file's first screen and End, and a text filter over
// every session.
#include <benchmark/benchmark.h>

#include <string>

#include "log/records.h"
#include "platform/headless.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/browser.h"
#include "views/listentries.h"
#include "views/mainscreen.h"

namespace {

constexpr std::int32_t Sessions = 5'300'000;

struct Setup {
    platform::HeadlessBackend backend;
    platform::ScopedBackend scope{backend};

    Setup() {
        logmodel::LogFileRec& file = logmodel::LogFileTable[0];
        logmodel::ClearLogFile(file);
        file.FileName = support::ShortString("BIG.LOG");
        for (std::int32_t k = 0; k < Sessions; ++k) {
            logmodel::SessionRec& s = file.Sessions.emplace_back();
            s.Kind = k % 10 == 9 ? logmodel::ConnectTypes::ConBbs : logmodel::ConnectTypes::ConIn;
            s.StartTime = 86400 + k * 60;
            if (s.Kind == logmodel::ConnectTypes::ConBbs) ++file.AppCount;
        }
        file.SessionCount = static_cast<std::uint32_t>(file.Sessions.size());
        views::Browser.FileNumber = 1;
        views::Browser.FileCount = 1;
        tui::TuiInit();
        tui::OpenWindow(tui::WindowRects[tui::RectTitleBar], tui::FrameBar, tui::PalBar);
        tui::OpenWindow(tui::WindowRects[tui::RectWorkArea], tui::FrameNone, tui::PalDesktop);
        views::Browser.StatusWindow =
            tui::OpenWindow(tui::WindowRects[tui::RectStatusLine], tui::FrameBar, tui::PalBar);
        views::OpenMainScreen();
    }
};

Setup& List() {
    static Setup setup;
    return setup;
}

std::int32_t Visible() { return Sessions - Sessions / 10; }

// One redraw with the window's top at arg percent of the list.
void BM_ListRedraw(benchmark::State& state) {
    List();
    views::Browser.ShowApps = false;
    const std::int32_t top =
        static_cast<std::int32_t>(static_cast<std::int64_t>(Visible() - 21) * state.range(0) / 100);
    views::Browser.ListTop = top;
    views::Browser.ListRow = 21;
    views::DrawSessionPanel(true);  // builds what the list keeps, once
    for (auto _ : state) {
        views::DrawSessionPanel(true);
        benchmark::DoNotOptimize(views::Browser.Selected);
    }
    state.counters["top"] = top;
}
BENCHMARK(BM_ListRedraw)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// The reference for the one-off costs: one pass reading each session's kind.
void BM_PassOverSessions(benchmark::State& state) {
    const logmodel::LogFileRec& file = logmodel::LogFileTable[0];
    List();
    for (auto _ : state) {
        std::int64_t apps = 0;
        for (std::size_t i = 0; i < file.Sessions.size(); ++i)
            apps += file.Sessions[i].Kind == logmodel::ConnectTypes::ConBbs;
        benchmark::DoNotOptimize(apps);
    }
}
BENCHMARK(BM_PassOverSessions)->Unit(benchmark::kMillisecond);

// A file's first show with applications hidden, then End: what the list's
// entries cost before the first two screens (arg 0); and a text filter that
// matches no session, every text looked at (arg 1).
void BM_BuildEntries(benchmark::State& state) {
    const logmodel::LogFileRec& file = logmodel::LogFileTable[0];
    List();
    const support::ShortString filter(state.range(0) == 0 ? "" : "Halvorsen");
    views::ListEntries entries;
    for (auto _ : state) {
        entries.Select(file, false, filter);
        for (std::int32_t entry = 0; entry < 21; ++entry) benchmark::DoNotOptimize(entries.SessionAt(entry));
        for (std::int32_t entry = entries.Count() - 21; entry < entries.Count(); ++entry) {
            benchmark::DoNotOptimize(entries.SessionAt(entry));
        }
    }
    state.counters["entries"] = entries.Count();
}
BENCHMARK(BM_BuildEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
