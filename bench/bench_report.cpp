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
//
// BM_FormatRecords formats the large log's records on one thread in this
// process, in stretches as the program does (the log assembled once
// beforehand); its counter ratio_to_copy is its time over copying the same
// output bytes once, measured in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "benchlogs.h"
#include "log/logfile.h"
#include "log/parallel.h"
#include "log/report.h"
#include "log/runwide.h"
#include "loggen.h"
#include "support/datetime.h"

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

// The large log's model, assembled once on every core.
struct Assembled {
    logmodel::LogFileRec Entry;
    std::vector<logmodel::DialAttempt> Dials;
};
const Assembled* LargeLogModel() {
    static Assembled* const model = []() -> Assembled* {
        if (LargeLog().empty()) return nullptr;
        support::Today.Year = 1997;
        support::Today.Month = 6;
        logmodel::ResetRunWide();
        auto* made = new Assembled;
        if (!logmodel::ReadLogFile(support::ShortString(LargeLog()[0]), made->Entry)) return nullptr;
        logmodel::ParallelAssembly assembly(logmodel::AssemblyThreads());
        assembly.Add(made->Entry, &made->Dials);
        assembly.Finish();
        return made;
    }();
    return model;
}

void BM_FormatRecords(benchmark::State& state) {
    const Assembled* model = LargeLogModel();
    if (model == nullptr) {
        state.SkipWithError("could not load the log");
        return;
    }
    constexpr std::size_t Stretch = 1024;
    const logmodel::SessionList& sessions = model->Entry.Sessions;
    std::string out;
    std::string copy;
    double formatSeconds = 0;
    double copySeconds = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t from = 0; from < sessions.size(); from += Stretch) {
            out.clear();
            for (std::size_t r = from; r < std::min(sessions.size(), from + Stretch); ++r) {
                if (r + 3 < sessions.size()) logmodel::PrefetchSessionRecord(sessions[r + 3], model->Entry.Buffer);
                logmodel::AppendSessionRecord(out, 1, static_cast<std::uint32_t>(r + 1), sessions[r]);
            }
            bytes += out.size();
            benchmark::DoNotOptimize(out.data());
        }
        for (std::size_t from = 0; from < model->Dials.size(); from += Stretch) {
            out.clear();
            for (std::size_t d = from; d < std::min(model->Dials.size(), from + Stretch); ++d)
                logmodel::AppendDialRecord(out, 1, model->Dials[d]);
            bytes += out.size();
            benchmark::DoNotOptimize(out.data());
        }
        const auto formatted = std::chrono::steady_clock::now();
        // The reference: the same bytes copied once, in stretches of the last
        // one's size.
        copy.resize(out.size());
        for (std::size_t done = 0; done < bytes; done += out.size()) {
            std::memcpy(copy.data(), out.data(), out.size());
            benchmark::DoNotOptimize(copy.data());
        }
        const auto copied = std::chrono::steady_clock::now();
        formatSeconds += std::chrono::duration<double>(formatted - start).count();
        copySeconds += std::chrono::duration<double>(copied - formatted).count();
        state.SetIterationTime(std::chrono::duration<double>(formatted - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    if (copySeconds > 0) state.counters["ratio_to_copy"] = benchmark::Counter(formatSeconds / copySeconds);
}
BENCHMARK(BM_FormatRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
