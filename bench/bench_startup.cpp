// Start-up cost: from starting quillog until the main screen stands complete
// in a terminal emulator, on 20 logs of 50 MB each (against reading the same
// files with cat into /dev/null, and against wc -l of them) and on one
// generated log of 256 MiB (against wc -l of it), with the program's resident
// memory at that screen: private pages and pages of mapped files apart, each
// over the size of the logs.
//
// QUILLOG_BENCH_REFERENCE may name a second quillog binary (an older build):
// it is measured in the same run, beside the same commands, as the
// "Reference" benchmarks, so that two builds are compared under the same load.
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

#include "harness.h"
#include "loggen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 20;
constexpr std::uintmax_t FileSize = 50u * 1000u * 1000u;
constexpr std::size_t LargeLogSize = std::size_t{256} << 20;

fs::path BenchDirectory() {
    if (const char* dir = std::getenv("QUILLOG_BENCH_DIR")) return dir;
    return fs::temp_directory_path() / "quillog-bench-startup";
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 20 log paths, written first when they are not there yet.
const std::vector<std::string>& Logs() {
    static const std::vector<std::string> paths = [] {
        const fs::path dir = BenchDirectory();
        fs::create_directories(dir);
        const fs::path examples = fs::path(QUILLOG_SOURCE_DIR) / "examples";
        const std::string sources[] = {ReadWhole(examples / "NODE.LOG"), ReadWhole(examples / "HUB.LOG"),
                                       ReadWhole(examples / "POINT.LOG")};
        std::vector<std::string> result;
        for (int i = 0; i < FileCount; ++i) {
            const fs::path path = dir / ("MAILER" + std::to_string(i + 1) + ".LOG");
            std::error_code error;
            const std::uintmax_t size = fs::file_size(path, error);
            if (error || size < FileSize) {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                const std::string& text = sources[i % 3];
                std::uintmax_t written = 0;
                while (written < FileSize) {
                    out.write(text.data(), static_cast<std::streamsize>(text.size()));
                    written += text.size();
                }
            }
            result.push_back(path.string());
        }
        return result;
    }();
    return paths;
}

// The generated large log, written first when it is not there yet.
const std::string& LargeLog() {
    static const std::string path = [] {
        const fs::path dir = BenchDirectory();
        fs::create_directories(dir);
        const fs::path log = dir / "GENERATED-256MIB.LOG";
        std::error_code error;
        const std::uintmax_t size = fs::file_size(log, error);
        if ((error || size != LargeLogSize) && !loggen::WriteLog(log.string(), LargeLogSize, 7)) return std::string();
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

// Starts program on logs until the main screen stands, iteration by
// iteration, against each command (cat or wc -l) over the same files.
void RunStartup(benchmark::State& state, const char* program, const std::vector<std::string>& logs,
                const std::vector<const char*>& commands) {
    if (program == nullptr) {
        state.SkipWithError("QUILLOG_BENCH_REFERENCE names no binary");
        return;
    }
    CommandSeconds(commands[0], logs);  // into the page cache
    double totalBytes = 0;
    for (const std::string& log : logs) totalBytes += static_cast<double>(fs::file_size(log));
    const double logMiB = totalBytes / (1 << 20);
    std::vector<double> commandTotals(commands.size());
    double quillogTotal = 0;
    Resident shown;
    for (auto _ : state) {
        e2e::Terminal t;
        const auto start = std::chrono::steady_clock::now();
        if (!t.Start(program, logs)) {
            state.SkipWithError("quillog did not start");
            break;
        }
        if (!t.WaitUntil([&] { return MainScreenShown(t); }, 120000)) {
            state.SkipWithError("no main screen");
            break;
        }
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(seconds);
        quillogTotal += seconds;
        shown = ResidentOf(t.Pid());
        t.Send("\x1b");
        t.WaitExit(30000);
        for (std::size_t i = 0; i < commands.size(); ++i) commandTotals[i] += CommandSeconds(commands[i], logs);
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string name = std::string(commands[i]) == "wc" ? "wc_l" : commands[i];
        if (quillogTotal <= 0 || commandTotals[i] <= 0) continue;
        state.counters[name + "_ms"] = benchmark::Counter(commandTotals[i] * 1000 / static_cast<double>(state.iterations()));
        state.counters["ratio_to_" + name] = benchmark::Counter(quillogTotal / commandTotals[i]);
    }
    state.counters["private_per_log_size"] = shown.Private / logMiB;
    state.counters["mapped_per_log_size"] = shown.Mapped / logMiB;
    state.counters["peak_rss_per_log_size"] = shown.Peak / logMiB;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(totalBytes));
}

void StartupTwentyLogs(benchmark::State& state, const char* program) { RunStartup(state, program, Logs(), {"cat", "wc"}); }

void StartupLargeLog(benchmark::State& state, const char* program) {
    if (LargeLog().empty()) {
        state.SkipWithError("could not write the generated log");
        return;
    }
    RunStartup(state, program, {LargeLog()}, {"wc"});
}

void BM_StartupToFirstScreen(benchmark::State& state) { StartupTwentyLogs(state, QUILLOG_BINARY); }
BENCHMARK(BM_StartupToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_ReferenceStartupToFirstScreen(benchmark::State& state) { StartupTwentyLogs(state, ReferenceBinary()); }
BENCHMARK(BM_ReferenceStartupToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartupLargeLog(benchmark::State& state) { StartupLargeLog(state, QUILLOG_BINARY); }
BENCHMARK(BM_StartupLargeLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_ReferenceStartupLargeLog(benchmark::State& state) { StartupLargeLog(state, ReferenceBinary()); }
BENCHMARK(BM_ReferenceStartupLargeLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CatToDevNull(benchmark::State& state) {
    const std::vector<std::string>& logs = Logs();
    CommandSeconds("cat", logs);
    for (auto _ : state) state.SetIterationTime(CommandSeconds("cat", logs));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileCount *
                            static_cast<std::int64_t>(FileSize));
}
BENCHMARK(BM_CatToDevNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
