// Start-up cost: from starting quillog on 20 logs of 50 MB each until the
// main screen stands complete in a terminal emulator, against reading the
// same files with cat into /dev/null.
//
// The logs are generated once into a scratch directory (about 1 GB, kept for
// later runs; QUILLOG_BENCH_DIR chooses another place) by repeating the
// example logs. Both measurements run with the files in the page cache.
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

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 20;
constexpr std::uintmax_t FileSize = 50u * 1000u * 1000u;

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

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// cat of every log into /dev/null; the time it took.
double CatSeconds(const std::vector<std::string>& logs) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>("cat")};
    for (const std::string& log : logs) argv.push_back(const_cast<char*>(log.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    double seconds = -1;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) == 0) {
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

void BM_StartupToFirstScreen(benchmark::State& state) {
    const std::vector<std::string>& logs = Logs();
    CatSeconds(logs);  // into the page cache
    double catTotal = 0;
    double quillogTotal = 0;
    for (auto _ : state) {
        e2e::Terminal t;
        const auto start = std::chrono::steady_clock::now();
        if (!t.Start(QUILLOG_BINARY, logs)) {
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
        t.Send("\x1b");
        t.WaitExit(30000);
        catTotal += CatSeconds(logs);
    }
    if (quillogTotal > 0 && catTotal > 0) {
        state.counters["cat_ms"] = benchmark::Counter(catTotal * 1000 / static_cast<double>(state.iterations()));
        state.counters["ratio_to_cat"] = benchmark::Counter(quillogTotal / catTotal);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileCount *
                            static_cast<std::int64_t>(FileSize));
}
BENCHMARK(BM_StartupToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CatToDevNull(benchmark::State& state) {
    const std::vector<std::string>& logs = Logs();
    CatSeconds(logs);
    for (auto _ : state) state.SetIterationTime(CatSeconds(logs));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileCount *
                            static_cast<std::int64_t>(FileSize));
}
BENCHMARK(BM_CatToDevNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
