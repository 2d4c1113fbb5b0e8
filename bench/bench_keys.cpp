// Key latency: quillog runs in a pseudo-terminal of its own; keys are sent
// at random moments, and each is timed from the moment its bytes are written
// to the arrival of the last byte of the screen update it caused (the output
// has then been quiet for a while). Median and 99th percentile, in the
// session list (as started, and after F2) and in the log text viewer, at the
// start, the middle and the end of a large generated log. The reference,
// measured in the same run, is the same round trip through the terminal's
// own echo (cat in cooked mode): what no program can go below. Each row has
// its own echo figures, one echoed byte after each key, so that a busy
// machine weighs on both alike; the echo row at the end is the same alone.
//
// The log has QUILLOG_LATENCY_LINES lines (41 million unless set; about
// 2.2 GB). The middle is the end of a second log that holds the first half
// of the same text (the generator's output is the same from the start for
// the same seed), so that End reaches it at once. Both are written once into
// a scratch directory and kept for later runs (QUILLOG_BENCH_DIR chooses
// another place). QUILLOG_BENCH_PROGRAM runs another build of quillog, to
// compare two builds in one run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "loggen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Keys per row and position: QUILLOG_LATENCY_KEYS, 200 unless set (the 99th
// percentile is then the second slowest key; more keys steady it).
int KeysPerMeasure() {
    static const int keys = [] {
        const char* set = std::getenv("QUILLOG_LATENCY_KEYS");
        return set != nullptr ? std::max(100, std::atoi(set)) : 200;
    }();
    return keys;
}

constexpr int QuietMs = 40;  // no output for this long: the update is complete

fs::path BenchDirectory() {
    if (const char* dir = std::getenv("QUILLOG_BENCH_DIR")) return dir;
    return fs::temp_directory_path() / "quillog-bench-keys";
}

long long WantedLines() {
    if (const char* lines = std::getenv("QUILLOG_LATENCY_LINES")) return std::max(1000LL, std::atoll(lines));
    return 41000000LL;
}

struct Logs {
    std::string Full;
    std::string Half;
    long long Lines = 0;
};

// Writes the two logs when they are not there yet (or were made for
// another size); both end on a whole session.
const Logs& TheLogs() {
    static const Logs logs = [] {
        Logs made;
        const fs::path dir = BenchDirectory();
        fs::create_directories(dir);
        const long long lines = WantedLines();
        const fs::path full = dir / ("KEYS-" + std::to_string(lines) + ".LOG");
        const fs::path half = dir / ("KEYS-" + std::to_string(lines) + "-HALF.LOG");
        made.Full = full.string();
        made.Half = half.string();
        made.Lines = lines;
        if (fs::exists(full) && fs::exists(half)) return made;
        std::ofstream fullOut(full, std::ios::binary | std::ios::trunc);
        std::ofstream halfOut(half, std::ios::binary | std::ios::trunc);
        loggen::detail::Writer writer(41);
        std::string chunk;
        long long written = 0;
        while (written < lines) {
            chunk.clear();
            writer.Generate(chunk, 8u << 20);
            fullOut.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            if (written < lines / 2) halfOut.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            written += std::count(chunk.begin(), chunk.end(), '\n');
        }
        if (!fullOut || !halfOut) made.Full.clear();
        return made;
    }();
    return logs;
}

std::string Program() {
    if (const char* program = std::getenv("QUILLOG_BENCH_PROGRAM")) return program;
    return QUILLOG_BINARY;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A program on a pseudo-terminal of 80 x 25, its output read raw.
class Pty {
public:
    bool Start(const std::vector<std::string>& argv) {
        struct winsize size = {};
        size.ws_row = 25;
        size.ws_col = 80;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LANG", "C.UTF-8", 1);
            ::unsetenv("LC_ALL");
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        return true;
    }
    ~Pty() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    void Send(const std::string& bytes) {
        [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    }

    // Reads until the output has been quiet for quietMs; the arrival of the
    // last byte, or nothing when none came within timeoutMs.
    bool ReadUntilQuiet(int quietMs, int timeoutMs, Clock::time_point& last) {
        bool any = false;
        const Clock::time_point start = Clock::now();
        for (;;) {
            const int wait = any ? quietMs : timeoutMs - static_cast<int>(Ms(Clock::now() - start));
            if (wait <= 0) return any;
            struct pollfd pfd = {master_, POLLIN, 0};
            if (::poll(&pfd, 1, wait) <= 0) return any;
            char buffer[65536];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return any;
            last = Clock::now();
            any = true;
            seen_.append(buffer, static_cast<std::size_t>(n));
            if (seen_.size() > 8192) seen_.erase(0, seen_.size() - 4096);
        }
    }

    // Reads until text has come (and the output is quiet again).
    bool WaitFor(const std::string& text, int timeoutMs) {
        const Clock::time_point start = Clock::now();
        Clock::time_point last;
        while (Ms(Clock::now() - start) < timeoutMs) {
            ReadUntilQuiet(200, 1000, last);
            if (seen_.find(text) != std::string::npos) {
                seen_.clear();
                return true;
            }
        }
        return false;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string seen_;
};

struct Figures {
    double Median = 0;
    double P99 = 0;
    int Missing = 0;  // keys that brought no output
};

struct Samples {
    std::vector<double> Taken;
    int Missing = 0;

    // One key at a random moment after the last update, timed to the end
    // of the output it brings.
    void Take(Pty& pty, const std::string& key, std::mt19937& random) {
        std::uniform_int_distribution<int> pause(0, 15);
        ::usleep(static_cast<useconds_t>(pause(random)) * 1000);
        const Clock::time_point sent = Clock::now();
        pty.Send(key);
        Clock::time_point last;
        if (pty.ReadUntilQuiet(QuietMs, 5000, last))
            Taken.push_back(Ms(last - sent));
        else
            ++Missing;
    }

    Figures Result() {
        Figures figures;
        figures.Missing = Missing;
        if (Taken.empty()) return figures;
        std::sort(Taken.begin(), Taken.end());
        figures.Median = Taken[Taken.size() / 2];
        figures.P99 = Taken[std::min(Taken.size() - 1, Taken.size() * 99 / 100)];
        return figures;
    }
};

void Report(benchmark::State& state, const std::string& name, const Figures& f) {
    state.counters[name + "_median_ms"] = f.Median;
    state.counters[name + "_p99_ms"] = f.P99;
    if (f.Missing > 0) state.counters[name + "_no_output"] = f.Missing;
}

// Sends the keys in turn; after each, when echo is given, a byte to the
// echo reference, so that both are measured under the same load.
void Measure(benchmark::State& state, const std::string& name, Pty& pty, const std::vector<std::string>& keys,
             std::mt19937& random, Pty* echo) {
    Samples program;
    Samples reference;
    for (int i = 0; i < KeysPerMeasure(); ++i) {
        program.Take(pty, keys[static_cast<std::size_t>(i) % keys.size()], random);
        if (echo != nullptr) reference.Take(*echo, "x", random);
    }
    Report(state, name, program.Result());
    if (echo != nullptr) Report(state, name + "_echo", reference.Result());
}

const std::string Up = "\x1b[A", Down = "\x1b[B", Home = "\x1b[H", End = "\x1b[F", F2 = "\x1bOQ";

// One position: the list as started, the list after F2, the viewer there.
void RunAt(benchmark::State& state, const std::string& log, bool atEnd) {
    if (TheLogs().Full.empty()) {
        state.SkipWithError("could not write the generated logs");
        return;
    }
    std::mt19937 random(static_cast<unsigned>(state.range(0)) + 7u);
    for (auto _ : state) {
        Pty pty;
        if (!pty.Start({Program(), log}) || !pty.WaitFor("Dials", 600000)) {
            state.SkipWithError("no main screen");
            return;
        }
        Pty echo;
        if (!echo.Start({"/bin/cat"})) {
            state.SkipWithError("cat did not start");
            return;
        }
        Clock::time_point last;
        pty.Send(atEnd ? End : Home);
        pty.ReadUntilQuiet(300, 30000, last);
        // Each pair comes back where it started, so every key moves the highlight.
        const std::vector<std::string> moves =
            atEnd ? std::vector<std::string>{Up, Down} : std::vector<std::string>{Down, Up};
        Measure(state, "list", pty, moves, random, &echo);
        pty.Send(F2);
        pty.ReadUntilQuiet(300, 30000, last);
        pty.Send(atEnd ? End : Home);
        pty.ReadUntilQuiet(300, 30000, last);
        Measure(state, "list_f2", pty, moves, random, &echo);
        pty.Send(F2);
        pty.ReadUntilQuiet(300, 30000, last);
        pty.Send("\r");
        pty.ReadUntilQuiet(300, 30000, last);
        Measure(state, "viewer", pty, {Down, Up}, random, &echo);
        state.SetIterationTime(1);
    }
    state.counters["log_lines"] = static_cast<double>(TheLogs().Lines);
}

void BM_KeyLatencyStart(benchmark::State& state) { RunAt(state, TheLogs().Full, false); }
void BM_KeyLatencyMiddle(benchmark::State& state) { RunAt(state, TheLogs().Half, true); }
void BM_KeyLatencyEnd(benchmark::State& state) { RunAt(state, TheLogs().Full, true); }
BENCHMARK(BM_KeyLatencyStart)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyLatencyMiddle)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyLatencyEnd)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: a byte through the pseudo-terminal and back by its own echo.
void BM_TerminalEchoReference(benchmark::State& state) {
    std::mt19937 random(5);
    for (auto _ : state) {
        Pty pty;
        if (!pty.Start({"/bin/cat"})) {
            state.SkipWithError("cat did not start");
            return;
        }
        Measure(state, "echo", pty, {"x"}, random, nullptr);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_TerminalEchoReference)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
