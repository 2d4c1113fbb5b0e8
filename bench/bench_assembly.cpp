// Loading and assembling a large log: LoadFile + AssembleSessions over a
// generated 256 MiB log file, as bytes per second, with the process's peak
// resident memory and the time `wc -l` takes over the same file for scale.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/assembly.h"
#include "log/records.h"
#include "loggen.h"
#include "support/datetime.h"

namespace {

constexpr std::size_t LogSize = std::size_t{256} << 20;

// The generated file; written by a child process, so that the generator's
// own copy of the text never counts in this process's peak memory.
const std::string& LogPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir != nullptr ? dir : "/tmp") + "/quillog-bench-assembly-" +
                        std::to_string(getpid()) + ".log";
        const pid_t child = fork();
        if (child == 0) _exit(loggen::WriteLog(p, LogSize, 7) ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) p.clear();
        return p;
    }();
    return path;
}

struct RemoveLog {
    ~RemoveLog() {
        if (!LogPath().empty()) std::remove(LogPath().c_str());
    }
};

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Best of three runs of wc -l over the file, in seconds.
double WcSeconds(const std::string& path) {
    double best = 1e9;
    const std::string command = "wc -l '" + path + "' > /dev/null";
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

void BM_LoadAndAssemble(benchmark::State& state) {
    static RemoveLog removeAtExit;
    const std::string& path = LogPath();
    if (path.empty()) {
        state.SkipWithError("could not write the generated log");
        return;
    }
    support::Today.Year = 1997;
    support::Today.Month = 1;
    const double baseline = PeakMiB();
    std::int64_t bytes = 0;
    std::uint32_t sessions = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        logmodel::ResetRunWide();
        logmodel::LogFileRec entry;
        if (!logmodel::LoadLogFile(support::ShortString(path), entry)) {
            state.SkipWithError("could not load the generated log");
            return;
        }
        benchmark::DoNotOptimize(entry.Sessions.size());
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
        bytes += entry.BufferSize;
        sessions = entry.SessionCount;
        state.counters["file_MiB"] = static_cast<double>(entry.BufferSize) / (1 << 20);
    }
    state.SetBytesProcessed(bytes);
    const double peak = PeakMiB();
    const double fileMiB = static_cast<double>(LogSize) / (1 << 20);
    const double wc = WcSeconds(path);
    const double ours = seconds / static_cast<double>(state.iterations());
    state.counters["sessions"] = sessions;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["baseline_rss_MiB"] = baseline;
    state.counters["peak_per_file_size"] = (peak - baseline) / fileMiB;  // target: 1.25 at most
    state.counters["wc_l_ms"] = wc * 1000;
    state.counters["ratio_to_wc_l"] = wc > 0 ? ours / wc : 0;  // our load + assembly time over wc -l
}
BENCHMARK(BM_LoadAndAssemble)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
