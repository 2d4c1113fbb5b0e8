// What one growth costs a followed log: a line or a few appended to a
// generated log of 16 MiB or 256 MiB (the one of bench_startup, copied when
// it is there), loaded on all cores as quillog loads it, looked at and taken
// in, against wc -l of the same file in the same run. The first growth walks
// on from the last resume point the load's assembly told, later ones from
// where the follower's own walk last stood between calls (first_ms and
// later_ms apart). The two-file cases: the growth of the first changes the
// run-wide state the second starts from; where the second reads it (the
// slowest path), it is assembled again every time, otherwise only its end
// is walked again.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "log/follow.h"
#include "log/logfile.h"
#include "log/parallel.h"
#include "loggen.h"
#include "support/datetime.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A log of its own for the benchmark to append to. The 256 MiB one of seed 7
// is bench_startup's large log, which is copied when it is there.
std::string LogPath(std::size_t bytes, int n) {
    const fs::path path = fs::temp_directory_path() / ("quillog_bench_follow_" + std::to_string(::getpid()) + "_" +
                                                       std::to_string(bytes >> 20) + "_" + std::to_string(n) + ".log");
    if (fs::exists(path)) return path.string();
    const char* dir = std::getenv("QUILLOG_BENCH_DIR");
    const fs::path shared =
        (dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "quillog-bench-startup") / "GENERATED-256MIB.LOG";
    std::error_code error;
    if (bytes == std::size_t{256} << 20 && n == 0 && fs::file_size(shared, error) >= bytes && !error &&
        fs::copy_file(shared, path, error) && !error)
        return path.string();
    loggen::WriteLog(path.string(), bytes, 7 + static_cast<std::uint32_t>(n));
    return path.string();
}

double WcSeconds(const std::vector<std::string>& files) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>("wc"), const_cast<char*>("-l")};
    for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    double seconds = -1;
    if (posix_spawnp(&pid, "wc", &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        seconds = Seconds(std::chrono::steady_clock::now() - start);
    }
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

// state.range(0): MiB of the first file; range(1): files (1; 2 with the
// second depending on the first's run-wide state; 3: two, the second not
// depending on it); range(2): lines a growth brings.
void BM_GrowthTakenIn(benchmark::State& state) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    const int files = static_cast<int>(state.range(1));
    const int lines = static_cast<int>(state.range(2));
    std::vector<std::string> paths{LogPath(bytes, 0)};
    if (files >= 2) {
        // Starts with a call whose carrier is lost after the end of mail,
        // which takes the name of the last "Mailing" line, that of the file
        // before it. Or (3) starts with a call of its own, so that it reads
        // nothing of it.
        const std::string second =
            fs::temp_directory_path() / ("quillog_bench_follow_" + std::to_string(::getpid()) + "_second.log");
        std::ofstream(second, std::ios::binary) << (files == 2 ? "+ 06 Jan 23:59:30 XEN  Incoming call at 33600\r\n"
                                                                 "+ 06 Jan 23:59:31 XEN  Emsi receive\r\n"
                                                                 "+ 06 Jan 23:59:40 XEN  End of mail session\r\n"
                                                                 "+ 06 Jan 23:59:41 XEN  Carrier lost\r\n"
                                                                 "+ 06 Jan 23:59:42 XEN  Incoming session for 0:12\r\n"
                                                               : "+ 06 Jan 23:59:30 XEN  Mailing Own (2:240/11)\r\n"
                                                                 "+ 06 Jan 23:59:50 XEN  No connect\r\n")
                                                << loggen::GenerateLog(16 << 20, 99);
        paths.push_back(second);
    }
    logmodel::ResetRunWide();
    std::vector<logmodel::LogFileRec> entries(paths.size());
    std::vector<logmodel::FollowSource> sources;
    logmodel::ParallelAssembly load(logmodel::AssemblyThreads());
    logmodel::LoadFillBlock = logmodel::FollowFillBlock;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        logmodel::LoadOutcome outcome;
        logmodel::ReadLogFile(support::ShortString(paths[i]), entries[i], &outcome);
        load.Add(entries[i]);
        sources.push_back({&entries[i], paths[i], true, logmodel::CanFollow(paths[i], outcome), {}});
    }
    load.Finish();
    logmodel::LoadFillBlock = nullptr;
    logmodel::Follower follower(sources, load.StartStates(), logmodel::AssemblyThreads(), 4 << 20, false,
                                load.ResumePoints());

    double wc = 0;
    double taken = 0;
    double first = -1;
    int line = 0;
    for (auto _ : state) {
        // Each growth names another system, so the state the second file
        // starts from changes every time; with more lines, the call fails
        // and the mailer waits on.
        {
            std::ofstream out(paths[0], std::ios::binary | std::ios::app);
            ++line;
            out << "+ 06 Jan 23:59:00 XEN  Mailing 2:240/" << line << " (System " << line << ")\r\n";
            if (lines > 1) out << "+ 06 Jan 23:59:20 XEN  No connect\r\n";
            for (int more = 2; more < lines; ++more) out << "  06 Jan 23:59:21 XEN  Waiting for the next event\r\n";
        }
        const auto start = std::chrono::steady_clock::now();
        if (!follower.Check()) state.SkipWithError("the growth was not taken in");
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(seconds);
        taken += seconds;
        if (first < 0) first = seconds;
        state.PauseTiming();
        wc += WcSeconds(paths);
        state.ResumeTiming();
    }
    double total = 0;
    for (const std::string& path : paths) total += static_cast<double>(fs::file_size(path));
    if (wc > 0) {
        state.counters["wc_l_ms"] = benchmark::Counter(wc * 1000 / static_cast<double>(state.iterations()));
        state.counters["ratio_to_wc_l"] = benchmark::Counter(taken / wc);
    }
    if (first >= 0) state.counters["first_ms"] = benchmark::Counter(first * 1000);
    if (state.iterations() > 1)
        state.counters["later_ms"] =
            benchmark::Counter((taken - first) * 1000 / static_cast<double>(state.iterations() - 1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
    for (const std::string& path : paths) fs::remove(path);
}
BENCHMARK(BM_GrowthTakenIn)
    ->Args({16, 1, 1})
    ->Args({256, 1, 1})
    ->Args({256, 1, 4})
    ->Args({256, 2, 1})
    ->Args({256, 3, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
