// The terminal layer's hot paths: painting the cell buffer (a full repaint,
// also with a terminal description's strings, one changed cell, nothing
// changed) and decoding key input.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/keydecode.h"
#include "platform/render.h"
#include "platform/terminfo.h"

namespace {

std::vector<std::uint8_t> BusyScreen() {
    std::vector<std::uint8_t> cells(4000);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = static_cast<std::uint8_t>(0x20 + (i / 2) % 200);
        cells[i + 1] = static_cast<std::uint8_t>(0x10 + (i / 14) % 0x60);  // a new colour every 7 cells
    }
    return cells;
}

// Full repaints of the busy screen by painter, with the bytes one sends.
void PaintFullScreens(benchmark::State& state, platform::ScreenPainter& painter) {
    std::vector<std::uint8_t> cells = BusyScreen();
    std::size_t bytes = 0;
    for (auto _ : state) {
        painter.Invalidate();
        std::string out = painter.Paint(cells.data(), 80, 25);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_PaintFullScreen(benchmark::State& state) {
    platform::ScreenPainter painter;
    PaintFullScreens(state, painter);
}
BENCHMARK(BM_PaintFullScreen);

// The same with the strings of a terminal description (xterm-256color), as
// the program paints on a real terminal.
void BM_PaintFullScreenDescription(benchmark::State& state) {
    platform::TerminalInfo info;
    std::string error;
    if (!platform::ReadTerminalInfo("xterm-256color", info, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    platform::ScreenPainter painter(platform::PaintOptionsFor(info, true));
    PaintFullScreens(state, painter);
}
BENCHMARK(BM_PaintFullScreenDescription);

void BM_PaintOneChangedCell(benchmark::State& state) {
    std::vector<std::uint8_t> cells = BusyScreen();
    platform::ScreenPainter painter;
    painter.Paint(cells.data(), 80, 25);
    std::size_t bytes = 0;
    std::uint8_t flip = 0;
    for (auto _ : state) {
        cells[2 * (12 * 80 + 40)] = static_cast<std::uint8_t>('A' + (flip++ & 1));
        std::string out = painter.Paint(cells.data(), 80, 25);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PaintOneChangedCell);

void BM_PaintUnchanged(benchmark::State& state) {
    std::vector<std::uint8_t> cells = BusyScreen();
    platform::ScreenPainter painter;
    painter.Paint(cells.data(), 80, 25);
    for (auto _ : state) {
        std::string out = painter.Paint(cells.data(), 80, 25);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PaintUnchanged);

void BM_DecodeKeys(benchmark::State& state) {
    std::string input;
    for (int i = 0; i < 100; ++i) input += "\x1b[A\x1bOP\x1b[18;3~abc\xc3\xbc\r\x1b[13;5u";
    for (auto _ : state) {
        platform::KeyDecoder decoder;
        decoder.Feed(input);
        int keys = 0;
        while (decoder.HasKey()) {
            decoder.TakeKey();
            ++keys;
        }
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace

BENCHMARK_MAIN();
