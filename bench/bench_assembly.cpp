// Loading and assembling a large log: ReadLogFile + the assembly over a
// generated 256 MiB log file on one thread and on all, as bytes per second,
// with the process's resident memory (peak, private and mapped), the model's
// bytes per session and the time `wc -l` takes over the same file for scale.
// Besides the usual log, the two inputs that are hardest for the pieces: a
// session open from the first line to the end, and an "Incoming call at" line
// after every transfer line (each piece's walk from its start guesses wrong).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "log/assembly.h"
#include "log/logfile.h"
#include "log/parallel.h"
#include "log/records.h"
#include "log/storage.h"
#include "loggen.h"
#include "support/datetime.h"

namespace {

constexpr std::size_t LogSize = std::size_t{256} << 20;

// The kinds of generated log.
enum Kind { Usual = 0, OpenToTheEnd = 1, IncomingAfterTransfers = 2 };

bool WriteKind(const std::string& path, int kind) {
    if (kind == Usual) return loggen::WriteLog(path, LogSize, 7);
    std::string text;
    text.reserve(LogSize + (1 << 20));
    const std::string x = "+ 07 Jan 12:00:00 XEN  ";
    if (kind == OpenToTheEnd) {
        const std::string line = x + "Incoming call at 28800\r\n";
        while (text.size() < LogSize) text += line;
    } else {
        const std::string usual = loggen::GenerateLog(LogSize, 7);
        const std::string incoming = x + "Incoming call at 2400\r\n";
        for (std::size_t at = 0; at < usual.size() && text.size() < LogSize;) {
            std::size_t end = usual.find("\r\n", at);
            end = end == std::string::npos ? usual.size() : end + 2;
            const std::string_view line(usual.data() + at, end - at);
            text += line;
            for (const char* word : {"Send", "Recv", "Sent-", "Rcvd-"})
                if (line.find(word) != std::string_view::npos) {
                    text += incoming;
                    break;
                }
            at = end;
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The generated file of a kind; written by a child process, so that the
// generator's own copy of the text never counts in this process's peak memory.
const std::string& LogPath(int kind = Usual) {
    static std::string paths[3];
    static bool made[3] = {false, false, false};
    std::string& p = paths[kind];
    if (!made[kind]) {
        made[kind] = true;
        const char* dir = std::getenv("TMPDIR");
        p = std::string(dir != nullptr ? dir : "/tmp") + "/quillog-bench-assembly-" + std::to_string(getpid()) + "-" +
            std::to_string(kind) + ".log";
        const pid_t child = fork();
        if (child == 0) _exit(WriteKind(p, kind) ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) p.clear();
    }
    return p;
}

struct RemoveLog {
    ~RemoveLog() {
        for (int kind = Usual; kind <= IncomingAfterTransfers; ++kind)
            if (!LogPath(kind).empty()) std::remove(LogPath(kind).c_str());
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

// Resident memory of the process now, in MiB: private (anonymous) pages and
// pages of mapped files, from /proc/self/status.
struct Resident {
    double Private = 0;
    double Mapped = 0;
};
Resident ResidentNow() {
    Resident r;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            long kib = 0;
            if (std::sscanf(line, "RssAnon: %ld kB", &kib) == 1) r.Private = static_cast<double>(kib) / 1024.0;
            if (std::sscanf(line, "RssFile: %ld kB", &kib) == 1) r.Mapped = static_cast<double>(kib) / 1024.0;
        }
        std::fclose(status);
    }
    return r;
}

// Bytes the model of a file takes beyond its text: the session records and
// the arenas (text pools, file names, address and transfer arrays). With
// used, of the arenas only what was handed out (the rest of their chunks is
// never written and so never taken).
double ModelBytes(const logmodel::LogFileRec& entry, bool used = false) {
    const std::size_t chunks =
        (entry.Sessions.size() + logmodel::SessionList::ChunkSize - 1) / logmodel::SessionList::ChunkSize;
    double bytes = static_cast<double>(chunks * logmodel::SessionList::ChunkSize * sizeof(logmodel::SessionRec));
    auto arenas = [used](const logmodel::FileStorage& storage) {
        return used ? storage.Blocks.UsedBytes() + storage.Records.UsedBytes()
                    : storage.Blocks.Bytes() + storage.Records.Bytes();
    };
    if (entry.Storage) {
        bytes += static_cast<double>(arenas(*entry.Storage));
        for (const auto& part : entry.Storage->Parts) bytes += static_cast<double>(arenas(*part));
    }
    return bytes;
}

// Arguments: threads (0: as many as the load phase takes, AssemblyThreads())
// and the kind of log.
void BM_LoadAndAssemble(benchmark::State& state) {
    // The path first: statics go in the reverse order they were made, so the
    // remover must come after the path it removes.
    const std::string& path = LogPath(static_cast<int>(state.range(1)));
    static RemoveLog removeAtExit;
    if (path.empty()) {
        state.SkipWithError("could not write the generated log");
        return;
    }
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : logmodel::AssemblyThreads();
    support::Today.Year = 1997;
    support::Today.Month = 1;
    const double baseline = PeakMiB();
    const Resident before = ResidentNow();
    Resident loaded;
    std::int64_t bytes = 0;
    std::uint32_t sessions = 0;
    double modelBytes = 0;
    double usedBytes = 0;
    double seconds = 0;
    double loadSeconds = 0;
    double assemblySeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        logmodel::ResetRunWide();
        logmodel::LogFileRec entry;
        if (!logmodel::ReadLogFile(support::ShortString(path), entry)) {
            state.SkipWithError("could not load the generated log");
            return;
        }
        const auto read = std::chrono::steady_clock::now();
        logmodel::ParallelAssembly assembly(threads);
        assembly.Add(entry);
        assembly.Finish();
        benchmark::DoNotOptimize(entry.Sessions.size());
        const auto end = std::chrono::steady_clock::now();
        const double took = std::chrono::duration<double>(end - start).count();
        loadSeconds += std::chrono::duration<double>(read - start).count();
        assemblySeconds += std::chrono::duration<double>(end - read).count();
        state.SetIterationTime(took);
        seconds += took;
        bytes += entry.BufferSize;
        sessions = entry.SessionCount;
        modelBytes = ModelBytes(entry);
        usedBytes = ModelBytes(entry, true);
        loaded = ResidentNow();
        state.counters["file_MiB"] = static_cast<double>(entry.BufferSize) / (1 << 20);
    }
    state.SetBytesProcessed(bytes);
    const double peak = PeakMiB();
    const double fileMiB = static_cast<double>(LogSize) / (1 << 20);
    const double wc = WcSeconds(path);
    const double ours = seconds / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    // The two steps apart: the load, and the assembly as bytes per second.
    state.counters["load_ms"] = loadSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["assembly_GBps"] = assemblySeconds > 0 ? static_cast<double>(bytes) / assemblySeconds / 1e9 : 0;
    state.counters["sessions"] = sessions;
    state.counters["bytes_per_session"] = sessions > 0 ? modelBytes / sessions : 0;
    state.counters["used_bytes_per_session"] = sessions > 0 ? usedBytes / sessions : 0;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["baseline_rss_MiB"] = baseline;
    state.counters["peak_per_file_size"] = (peak - baseline) / fileMiB;
    // With the model loaded: private memory (the goal: at most 0.25 of the
    // file) and mapped file pages, each over the file's size.
    state.counters["private_per_file_size"] = (loaded.Private - before.Private) / fileMiB;
    state.counters["mapped_per_file_size"] = (loaded.Mapped - before.Mapped) / fileMiB;
    state.counters["wc_l_ms"] = wc * 1000;
    state.counters["ratio_to_wc_l"] = wc > 0 ? ours / wc : 0;  // our load + assembly time over wc -l
}
BENCHMARK(BM_LoadAndAssemble)
    ->ArgsProduct({{1, 0}, {Usual, OpenToTheEnd, IncomingAfterTransfers}})
    ->ArgNames({"threads", "kind"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
