// quillog-report over large logs against wc -l over the same files, in the
// same run: one generated log of 273 MB and 20 logs of 50 MB each made of the
// example logs, with the report written into /dev/null. Rounds alternate
// between the two commands so that both see the same machine; the counter
// ratio_to_wc_l is the report's total time over wc -l's.
//
// The logs are generated once into a scratch directory (the same one as the
// start-up benchmark's, kept for later runs; QUILLOG_BENCH_DIR chooses
// another place). Run under taskset -c 0,1 for the two-core figures;
// QUILLOG_REPORT=path runs another quillog-report instead of this build's.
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
#include "loggen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t LargeLogSize = 273u * 1000u * 1000u;

using benchlogs::BenchDirectory;

// The generated large log, written first when it is not there yet.
const std::vector<std::string>& LargeLog() {
    static const std::vector<std::string> path = [] {
        const fs::path dir = BenchDirectory();
        fs::create_directories(dir);
        const fs::path log = dir / "GENERATED.LOG";
        std::error_code error;
        const std::uintmax_t size = fs::file_size(log, error);
        if ((error || size < LargeLogSize) && !loggen::WriteLog(log.string(), LargeLogSize, 7))
            return std::vector<std::string>();
        return std::vector<std::string>{log.string()};
    }();
    return path;
}

// A command over the files, its output into /dev/null; the seconds it took.
double CommandSeconds(const std::vector<std::string>& command, const std::vector<std::string>& files) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    double seconds = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

void RunReport(benchmark::State& state, const std::vector<std::string>& logs) {
    if (logs.empty()) {
        state.SkipWithError("could not write the logs");
        return;
    }
    const std::vector<std::string> wc = {"wc", "-l"};
    // QUILLOG_REPORT names another build of the program (an older one, for a
    // figure before and after in the same conditions).
    const char* other = std::getenv("QUILLOG_REPORT");
    const std::vector<std::string> report = {other != nullptr ? other : QUILLOG_REPORT_BINARY, "--today", "1997-06"};
    CommandSeconds(wc, logs);  // into the page cache
    double wcTotal = 0;
    double reportTotal = 0;
    for (auto _ : state) {
        const double seconds = CommandSeconds(report, logs);
        state.SetIterationTime(seconds);
        reportTotal += seconds;
        wcTotal += CommandSeconds(wc, logs);
    }
    double bytes = 0;
    for (const std::string& log : logs) bytes += static_cast<double>(fs::file_size(log));
    state.counters["wc_l_ms"] = benchmark::Counter(wcTotal * 1000 / static_cast<double>(state.iterations()));
    if (wcTotal > 0) state.counters["ratio_to_wc_l"] = benchmark::Counter(reportTotal / wcTotal);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_ReportLargeLog(benchmark::State& state) { RunReport(state, LargeLog()); }
BENCHMARK(BM_ReportLargeLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReportTwentyLogs(benchmark::State& state) { RunReport(state, benchlogs::ExampleLogs()); }
BENCHMARK(BM_ReportTwentyLogs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
