// The break prompt's delay during the load phase: quillog runs in a terminal
// emulator on a 1 GiB log whose one session is open from its first line to
// its end (its assembly cannot be shortened by threads, so the load phase is
// long), Ctrl-C is sent at a random moment after the load screen shows the
// file, and the time until the prompt stands on the screen is measured. The
// median and the worst of the rounds are reported, beside the time of the
// whole load for scale. QUILLOG_BENCH_REFERENCE may name another quillog
// binary (an older build) to measure beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t LogSize = std::size_t{1} << 30;
constexpr const char* Prompt = "Do you want abbort this session ?";

fs::path Directory() {
    if (const char* dir = std::getenv("QUILLOG_BENCH_DIR")) return dir;
    return fs::temp_directory_path() / "quillog-bench-break";
}

// The log, written first when it is not there yet.
const fs::path& Log() {
    static const fs::path path = [] {
        fs::create_directories(Directory());
        const fs::path log = Directory() / "OPEN.LOG";
        std::error_code error;
        if (fs::file_size(log, error) == LogSize && !error) return log;
        const std::string line = "+ 07 Jan 12:00:00 XEN  Incoming call at 28800\r\n";
        std::string block;
        while (block.size() + line.size() <= (1u << 20)) block += line;
        block.resize(1u << 20, ' ');
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        for (std::size_t written = 0; written < LogSize; written += block.size()) out << block;
        return log;
    }();
    return path;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Starts the program in the log's folder and waits for the load screen.
bool StartOnLog(e2e::Terminal& t, const std::string& program) {
    return t.Start("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" OPEN.LOG", Directory().string(), program}) &&
           t.WaitForText(" OPEN.LOG", 30000);
}

void Measure(benchmark::State& state, const std::string& program) {
    if (Log().empty()) {
        state.SkipWithError("could not write the log");
        return;
    }
    // The whole load, for scale, and the moments Ctrl-C is sent within it.
    double load = 0;
    {
        e2e::Terminal t;
        if (!StartOnLog(t, program)) {
            state.SkipWithError("no load screen");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!t.WaitForText("Dials", 120000)) {
            state.SkipWithError("no main screen");
            return;
        }
        load = Seconds(std::chrono::steady_clock::now() - start);
        t.Send("\x1b");
        t.WaitExit();
    }
    std::mt19937 random(20261220);
    std::vector<double> delays;
    for (auto _ : state) {
        e2e::Terminal t;
        if (!StartOnLog(t, program)) {
            state.SkipWithError("no load screen");
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(load * 0.8 * (random() % 1000) / 1000.0));
        const auto sent = std::chrono::steady_clock::now();
        t.Send("\x03");
        if (!t.WaitForText(Prompt, 120000)) {
            state.SkipWithError("no prompt");
            return;
        }
        const double delay = Seconds(std::chrono::steady_clock::now() - sent);
        state.SetIterationTime(delay);
        delays.push_back(delay);
        t.Send("y");
        t.WaitExit();
    }
    std::sort(delays.begin(), delays.end());
    state.counters["median_ms"] = delays[delays.size() / 2] * 1000;
    state.counters["worst_ms"] = delays.back() * 1000;
    state.counters["load_ms"] = load * 1000;
}

void BM_BreakPromptDelay(benchmark::State& state) { Measure(state, QUILLOG_BINARY); }
BENCHMARK(BM_BreakPromptDelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_ReferenceBreakPromptDelay(benchmark::State& state) {
    const char* reference = std::getenv("QUILLOG_BENCH_REFERENCE");
    if (reference == nullptr) {
        state.SkipWithError("QUILLOG_BENCH_REFERENCE names no binary");
        return;
    }
    Measure(state, reference);
}
BENCHMARK(BM_ReferenceBreakPromptDelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
