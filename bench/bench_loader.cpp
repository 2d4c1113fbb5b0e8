// Getting a log's bytes in: LoadFile over a generated 256 MiB log, mapped
// (with every page then read, as the session assembly does), and the same
// log packed with gzip and with zstd, unpacked. Bytes per second of plain text.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/loader.h"
#include "loggen.h"

namespace {

constexpr std::size_t LogSize = std::size_t{256} << 20;

std::string TempPath(const char* suffix) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/quillog-bench-loader-" + std::to_string(getpid()) + suffix;
}

// The plain log and its packed twins; written by a child process, so that
// the generator's copy of the text never counts in this process's memory.
struct Logs {
    std::string plain = TempPath(".log");
    std::string gzip = TempPath(".log.gz");
    std::string zstd = TempPath(".log.zst");
    bool ready = false;
    Logs() {
        const pid_t child = fork();
        if (child == 0) _exit(loggen::WriteLog(plain, LogSize, 7) ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        ready = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                std::system(("gzip -6 -c '" + plain + "' > '" + gzip + "'").c_str()) == 0 &&
                std::system(("zstd -q -3 -c '" + plain + "' > '" + zstd + "'").c_str()) == 0;
    }
    ~Logs() {
        std::remove(plain.c_str());
        std::remove(gzip.c_str());
        std::remove(zstd.c_str());
    }
};

Logs& TheLogs() {
    static Logs logs;
    return logs;
}

void Load(benchmark::State& state, const std::string& path) {
    if (!TheLogs().ready) {
        state.SkipWithError("could not write the logs");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        support::Block block;
        const std::int32_t got = logmodel::LoadFile(support::ShortString(path), block);
        unsigned sum = 0;
        for (std::int32_t i = 0; i < got; i += 4096) sum += static_cast<unsigned char>(block.Data[i]);
        benchmark::DoNotOptimize(sum);
        support::FreeBlock(block);
        bytes += got;
    }
    state.SetBytesProcessed(bytes);
}

void BM_LoadMapped(benchmark::State& state) { Load(state, TheLogs().plain); }
void BM_LoadGzip(benchmark::State& state) { Load(state, TheLogs().gzip); }
void BM_LoadZstd(benchmark::State& state) { Load(state, TheLogs().zstd); }

}  // namespace

BENCHMARK(BM_LoadMapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZstd)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
