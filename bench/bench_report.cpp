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

#include "loggen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 20;
constexpr std::uintmax_t FileSize = 50u * 1000u * 1000u;
constexpr std::size_t LargeLogSize = 273u * 1000u * 1000u;

fs::path BenchDirectory() {
    if (const char* dir = std::getenv("QUILLOG_BENCH_DIR")) return dir;
    return fs::temp_directory_path() / "quillog-bench-startup";
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 20 logs made of the examples, written first when they are not there yet.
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

void BM_ReportTwentyLogs(benchmark::State& state) { RunReport(state, Logs()); }
BENCHMARK(BM_ReportTwentyLogs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
