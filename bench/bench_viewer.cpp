// The log text viewer on a generated log of 10 million lines (about 700 MB):
// the cost of one key that redraws the window at the first line, in the
// middle and at the end, and of one search hit near the end. The viewer runs
// on the headless screen with scripted keys.
//
// Redraws: each iteration opens the viewer, sends Right and Left pairs (each
// key redraws all 21 rows, moves the bar and writes the border marks) and
// Esc; "per_key" is the time of one such key, the opening amortised.
// Search: F7 scans the whole file (the scan dominates); Alt-F7 over a session
// near the end leaves the part the viewer adds: the line of the hit and the
// redraw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "log/assembly.h"
#include "log/loader.h"
#include "log/records.h"
#include "platform/headless.h"
#include "tui/keys.h"
#include "tui/msgbox.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/browser.h"
#include "views/lineindex.h"
#include "views/viewer.h"

namespace {

constexpr std::uint32_t GeneratedLines = 10'000'000;
constexpr int KeysPerOpen = 400;
// The line (from 0) that holds the search text, near the end.
constexpr std::uint32_t NeedleLine = GeneratedLines - 15;
constexpr const char* Needle = "unlisted-node";

// Mailer lines of the usual look, about 70 bytes each, varied by number.
void AppendLine(std::string& text, std::uint32_t n) {
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char line[160];
    const unsigned day = 1 + n / 100000 % 28;
    const char* month = Months[n / 2800000 % 12];
    const unsigned h = n / 3600 % 24, m = n / 60 % 60, s = n % 60;
    int length = 0;
    switch (n % 8) {
    case 0:
        length = std::snprintf(line, sizeof line,
                               "+ %02u %s %02u:%02u:%02u XEN  Mailing 2:%u/%u (Sample System %u, Somewhere in Europe)",
                               day, month, h, m, s, 200 + n % 90, n % 997, n % 13);
        break;
    case 1:
        length = std::snprintf(line, sizeof line,
                               "  %02u %s %02u:%02u:%02u XEN  Dialling 49-%u-%u (try %u, modem on line 1)", day, month,
                               h, m, s, 30 + n % 60, 100000 + n % 899999, 1 + n % 9);
        break;
    case 2:
        length = std::snprintf(line, sizeof line,
                               "+ %02u %s %02u:%02u:%02u XEN  Connected at %u/ARQ/V34/LAPM/V42BIS, session starts", day,
                               month, h, m, s, 2400u << (n % 5));
        break;
    case 3:
        length = std::snprintf(line, sizeof line,
                               "  %02u %s %02u:%02u:%02u XEN  Sysop: Operator Number %u of the Sample Node Network",
                               day, month, h, m, s, n % 5003);
        break;
    case 4:
        length = std::snprintf(line, sizeof line,
                               "  %02u %s %02u:%02u:%02u XEN  Address: 2:%u/%u.%u@fidonet (listed, protected)", day,
                               month, h, m, s, 200 + n % 90, n % 997, n % 7);
        break;
    case 5:
        length = std::snprintf(line, sizeof line, "  %02u %s %02u:%02u:%02u XEN  HSend: C:\\OUT\\%08X.PKT (%u bytes)",
                               day, month, h, m, s, n, 100 + n % 90000);
        break;
    case 6:
        length = std::snprintf(line, sizeof line,
                               "  %02u %s %02u:%02u:%02u XEN  Sent-H %08X.PKT at %u cps, 100%% efficiency", day, month,
                               h, m, s, n, 100 + n % 3000);
        break;
    default:
        length = std::snprintf(line, sizeof line,
                               "+ %02u %s %02u:%02u:%02u XEN  Connection for %u:%02u, session ended normally", day,
                               month, h, m, s, n % 30, n % 60);
        break;
    }
    text.append(line, static_cast<std::size_t>(length));
    if (n == NeedleLine) text += " unlisted-node";
    text += "\r\n";
}

std::int32_t FirstByteOfLine(std::uint32_t line) { return views::FileLineIndex(1).LineStart(line); }

// The generated log in file 1 and a headless screen with the base windows.
struct Setup {
    std::string text;
    platform::HeadlessBackend backend;
    platform::ScopedBackend scope{backend};

    Setup() {
        text.reserve(static_cast<std::size_t>(GeneratedLines) * 72);
        for (std::uint32_t n = 0; n < GeneratedLines; ++n) AppendLine(text, n);
        logmodel::LogFileRec& file = logmodel::LogFileTable[0];
        logmodel::ClearLogFile(file);
        file.FileName = support::ShortString("BIG.LOG");
        file.Buffer = text.data();
        file.BufferSize = static_cast<std::int32_t>(text.size());
        // The assembly's walk counts the lines and keeps the line marks the
        // viewer's index starts from, as in the program.
        logmodel::AssembleSessions(file.Buffer, file.BufferSize, file);
        views::Browser.FileNumber = 1;
        views::Browser.FileCount = 1;
        tui::TuiInit();
        tui::OpenWindow(tui::WindowRects[tui::RectTitleBar], tui::FrameBar, tui::PalBar);
        tui::OpenWindow(tui::WindowRects[tui::RectWorkArea], tui::FrameNone, tui::PalDesktop);
        views::Browser.StatusWindow =
            tui::OpenWindow(tui::WindowRects[tui::RectStatusLine], tui::FrameBar, tui::PalBar);
    }
};

Setup& Log() {
    static Setup setup;
    return setup;
}

// Building the line-start index once, as the first viewer call does.
void BM_BuildLineIndex(benchmark::State& state) {
    Setup& log = Log();
    views::LineIndex index;
    for (auto _ : state) {
        index.Build(log.text.data(), static_cast<std::int32_t>(log.text.size()), GeneratedLines);
        benchmark::DoNotOptimize(index.Lines());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(log.text.size()));
    state.counters["lines"] = static_cast<double>(index.Lines());
    state.counters["MB"] = static_cast<double>(log.text.size()) / 1e6;
}
BENCHMARK(BM_BuildLineIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// One redrawing key with line arg (from 1) at the top of the window; the
// last line's case shows the last 21 lines.
void BM_RedrawKey(benchmark::State& state) {
    Setup& log = Log();
    const auto line = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t top = line >= GeneratedLines ? GeneratedLines - views::ViewerHeight : line - 1;
    const std::int32_t start = FirstByteOfLine(top);
    const std::int32_t length = FirstByteOfLine(top + 5) - start;
    for (auto _ : state) {
        for (int i = 0; i < KeysPerOpen / 2; ++i) log.backend.PushKeys({tui::KeyRight, tui::KeyLeft});
        log.backend.PushKey(tui::KeyEsc);
        benchmark::DoNotOptimize(
            views::ViewLogText(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length), top, true, {}));
    }
    state.counters["per_key"] = benchmark::Counter(
        static_cast<double>(KeysPerOpen), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RedrawKey)->Arg(1)->Arg(5'000'000)->Arg(GeneratedLines)->Unit(benchmark::kMillisecond);

// Opening the viewer at a line and leaving it at once (opening, one full
// draw, closing).
void BM_OpenAndClose(benchmark::State& state) {
    Setup& log = Log();
    const auto line = static_cast<std::uint32_t>(state.range(0));
    const std::int32_t start = FirstByteOfLine(line - 1);
    for (auto _ : state) {
        log.backend.PushKey(tui::KeyEsc);
        benchmark::DoNotOptimize(views::ViewLogText(static_cast<std::uint32_t>(start), 100, line - 1, true, {}));
    }
}
BENCHMARK(BM_OpenAndClose)->Arg(1)->Arg(5'000'000)->Arg(GeneratedLines)->Unit(benchmark::kMicrosecond);

// The first Enter of the run: the viewer opened on a file whose line index
// does not exist yet (taken over from the assembly's line marks), at the
// first line and near the end.
void BM_FirstEnter(benchmark::State& state) {
    Setup& log = Log();
    const auto line = static_cast<std::uint32_t>(state.range(0));
    const std::int32_t start = FirstByteOfLine(line - 1);
    for (auto _ : state) {
        views::ForgetLineIndexes();
        log.backend.PushKey(tui::KeyEsc);
        benchmark::DoNotOptimize(views::ViewLogText(static_cast<std::uint32_t>(start), 100, line - 1, true, {}));
    }
    state.counters["lines"] = static_cast<double>(logmodel::LogFileTable[0].LineCount);
}
BENCHMARK(BM_FirstEnter)->Arg(1)->Arg(GeneratedLines - 20)->Unit(benchmark::kMillisecond);

// F7 over the whole file, hit near the end: the scan of ~700 MB dominates.
void BM_SearchFileHitNearEnd(benchmark::State& state) {
    Setup& log = Log();
    views::SearchText = Needle;
    for (auto _ : state) {
        log.backend.PushKeys({tui::KeyF7, tui::KeyCtrlEnter, tui::KeyEsc, tui::KeyEsc});
        benchmark::DoNotOptimize(views::ViewLogText(0, static_cast<std::uint32_t>(log.text.size()), 0, true, {}));
    }
}
BENCHMARK(BM_SearchFileHitNearEnd)->Unit(benchmark::kMillisecond);

// Alt-F7 over a session of the last 100 lines, hit near the end: what the
// viewer adds to the scan (the hit's line number, placing and redrawing).
void BM_SearchSectionHitNearEnd(benchmark::State& state) {
    Setup& log = Log();
    views::SearchText = Needle;
    const std::uint32_t first = GeneratedLines - 100;
    const std::int32_t start = FirstByteOfLine(first);
    const auto length = static_cast<std::int32_t>(log.text.size()) - start;
    for (auto _ : state) {
        log.backend.PushKeys({tui::KeyAltF7, tui::KeyCtrlEnter, tui::KeyEsc, tui::KeyEsc});
        benchmark::DoNotOptimize(
            views::ViewLogText(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length), first, true, {}));
    }
}
BENCHMARK(BM_SearchSectionHitNearEnd)->Unit(benchmark::kMicrosecond);

// For comparison: finding the top line of a redraw by stepping the line
// cursor from the start of the text, once per redraw, as without the index.
void BM_CountedTopLine(benchmark::State& state) {
    Setup& log = Log();
    const auto line = static_cast<std::uint32_t>(state.range(0));
    const auto size = static_cast<std::int32_t>(log.text.size());
    for (auto _ : state) {
        std::int32_t offset = 0;
        std::uint32_t counter = 0;
        for (std::uint32_t i = 1; i < line; ++i)
            offset = logmodel::NextLine(log.text.data(), offset, size - offset, counter);
        benchmark::DoNotOptimize(offset);
    }
}
BENCHMARK(BM_CountedTopLine)->Arg(5'000'000)->Arg(GeneratedLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
