// Start-up cost: from starting quillog until the main screen stands complete
// in a terminal emulator, on 20 logs of 50 MB each (against reading the same
// files with cat into /dev/null, and against wc -l of them) and on one
// generated log of 256 MiB (against wc -l of it), with the program's resident
// memory at that screen: private pages and pages of mapped files apart, each
// over the size of the logs.
//
// QUILLOG_BENCH_REFERENCE may name a second quillog binary (an older build):
// each iteration then starts it too, right after this build and before the
// commands, so that the two builds and the commands meet the same load
// (reference_* counters, ratio_to_reference).
//
// The logs are generated once into a scratch directory (about 1.3 GB, kept
// for later runs; QUILLOG_BENCH_DIR chooses another place): the 20 by
// repeating the example logs, the large one by the benchmarks' generator.
// Every measurement runs with the files in the page cache. On a machine with
// few cores, run it under taskset -c 0,1 for the two-core figures.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "benchlogs.h"
#include "harness.h"
#include "loggen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t LargeLogSize = std::size_t{256} << 20;

using benchlogs::BenchDirectory;

// The generated large log, written first when it is not there yet.
const std::string& LargeLog() {
    static const std::string path = [] {
        const fs::path dir = BenchDirectory();
        fs::create_directories(dir);
        const fs::path log = dir / "GENERATED-256MIB.LOG";
        std::error_code error;
        const std::uintmax_t size = fs::file_size(log, error);
        if ((error || size < LargeLogSize) && !loggen::WriteLog(log.string(), LargeLogSize, 7)) return std::string();
        return log.string();
    }();
    return path;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Resident memory of a process in MiB from /proc/<pid>/status: private
// (anonymous) pages, pages of mapped files, and the peak of both (VmHWM).
struct Resident {
    double Private = 0;
    double Mapped = 0;
    double Peak = 0;
};
Resident ResidentOf(pid_t pid) {
    Resident r;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        double kib = 0;
        if (key == "RssAnon:" && status >> kib) r.Private = kib / 1024;
        if (key == "RssFile:" && status >> kib) r.Mapped = kib / 1024;
        if (key == "VmHWM:" && status >> kib) r.Peak = kib / 1024;
    }
    return r;
}

// A command over the files into /dev/null; the time it took.
double CommandSeconds(const char* command, const std::vector<std::string>& files) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(command)};
    if (std::string(command) == "wc") argv.push_back(const_cast<char*>("-l"));
    for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    double seconds = -1;
    if (posix_spawnp(&pid, command, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        seconds = Seconds(std::chrono::steady_clock::now() - start);
    }
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

bool MainScreenShown(const e2e::Terminal& t) {
    return t.ScreenContains(" Dials ") && t.RowText(t.Rows() - 1).find("Esc Exit") != std::string::npos;
}

const char* ReferenceBinary() { return std::getenv("QUILLOG_BENCH_REFERENCE"); }

// Starts program on logs until the main screen stands, then ends it with
// Esc; the seconds to the main screen (-1 when it did not come), and the
// resident memory there.
double TimeToMainScreen(const char* program, const std::vector<std::string>& logs, Resident& shown) {
    e2e::Terminal t;
    const auto start = std::chrono::steady_clock::now();
    if (!t.Start(program, logs) || !t.WaitUntil([&] { return MainScreenShown(t); }, 120000)) return -1;
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    shown = ResidentOf(t.Pid());
    t.Send("\x1b");
    t.WaitExit(30000);
    return seconds;
}

// This build's start on logs until the main screen stands, iteration by
// iteration, against each command (cat or wc -l) over the same files and
// against the reference build, when one is named.
void RunStartup(benchmark::State& state, const std::vector<std::string>& logs,
                const std::vector<const char*>& commands) {
    const char* reference = ReferenceBinary();
    CommandSeconds(commands[0], logs);  // into the page cache
    double totalBytes = 0;
    for (const std::string& log : logs) totalBytes += static_cast<double>(fs::file_size(log));
    const double logMiB = totalBytes / (1 << 20);
    std::vector<double> commandTotals(commands.size());
    double quillogTotal = 0;
    double referenceTotal = 0;
    Resident shown;
    Resident referenceShown;
    for (auto _ : state) {
        const double seconds = TimeToMainScreen(QUILLOG_BINARY, logs, shown);
        if (seconds < 0) {
            state.SkipWithError("no main screen");
            break;
        }
        state.SetIterationTime(seconds);
        quillogTotal += seconds;
        if (reference != nullptr) {
            const double theirs = TimeToMainScreen(reference, logs, referenceShown);
            if (theirs < 0) {
                state.SkipWithError("no main screen from the reference build");
                break;
            }
            referenceTotal += theirs;
        }
        for (std::size_t i = 0; i < commands.size(); ++i) commandTotals[i] += CommandSeconds(commands[i], logs);
    }
    const auto iterations = static_cast<double>(state.iterations());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string name = std::string(commands[i]) == "wc" ? "wc_l" : commands[i];
        if (quillogTotal <= 0 || commandTotals[i] <= 0) continue;
        state.counters[name + "_ms"] = benchmark::Counter(commandTotals[i] * 1000 / iterations);
        state.counters["ratio_to_" + name] = benchmark::Counter(quillogTotal / commandTotals[i]);
        if (referenceTotal > 0) state.counters["reference_ratio_to_" + name] = referenceTotal / commandTotals[i];
    }
    if (quillogTotal > 0 && referenceTotal > 0) {
        state.counters["reference_ms"] = referenceTotal * 1000 / iterations;
        state.counters["ratio_to_reference"] = quillogTotal / referenceTotal;
        state.counters["reference_private_per_log_size"] = referenceShown.Private / logMiB;
        state.counters["reference_mapped_per_log_size"] = referenceShown.Mapped / logMiB;
    }
    state.counters["private_per_log_size"] = shown.Private / logMiB;
    state.counters["mapped_per_log_size"] = shown.Mapped / logMiB;
    state.counters["peak_rss_per_log_size"] = shown.Peak / logMiB;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(totalBytes));
}

void BM_StartupToFirstScreen(benchmark::State& state) { RunStartup(state, benchlogs::ExampleLogs(), {"cat", "wc"}); }
BENCHMARK(BM_StartupToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartupLargeLog(benchmark::State& state) {
    if (LargeLog().empty()) {
        state.SkipWithError("could not write the generated log");
        return;
    }
    RunStartup(state, {LargeLog()}, {"wc"});
}
BENCHMARK(BM_StartupLargeLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CatToDevNull(benchmark::State& state) {
    const std::vector<std::string>& logs = benchlogs::ExampleLogs();
    CommandSeconds("cat", logs);
    for (auto _ : state) state.SetIterationTime(CommandSeconds("cat", logs));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * benchlogs::ExampleLogCount *
                            static_cast<std::int64_t>(benchlogs::ExampleLogSize));
}
BENCHMARK(BM_CatToDevNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
