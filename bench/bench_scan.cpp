// Throughput of the two hot loops over a loaded log: the case-insensitive
// text search and the full line walk, over 256 MiB of generated log text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "log/loader.h"
#include "loggen.h"
#include "support/scan.h"

namespace {

constexpr std::size_t TextSize = std::size_t{256} << 20;

const std::string& Text() {
    static const std::string text = [] {
        std::string t = loggen::GenerateLog(TextSize, 1);
        t.resize(TextSize);
        return t;
    }();
    return text;
}

// The same text with one line near its end that holds the searched words.
const std::string& TextWithMatchNearEnd() {
    static const std::string text = [] {
        std::string t = Text();
        static constexpr char Line[] = "! 31 Dec 23:59:59 XEN  Password security violation\r\n";
        std::memcpy(t.data() + t.size() - 4096, Line, sizeof Line - 1);
        return t;
    }();
    return text;
}

void Search(benchmark::State& state, const std::string& text, const char* pattern, bool expectFound) {
    const auto size = static_cast<std::int32_t>(text.size());
    for (auto _ : state) {
        const std::int32_t at = support::FindText(text.data(), size, pattern);
        benchmark::DoNotOptimize(at);
        if ((at >= 0) != expectFound) state.SkipWithError("unexpected search result");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BM_FindTextAbsent(benchmark::State& state) { Search(state, Text(), "PASSWORD SECURITY VIOLATION", false); }
BENCHMARK(BM_FindTextAbsent)->Unit(benchmark::kMillisecond);

void BM_FindTextNearEnd(benchmark::State& state) {
    Search(state, TextWithMatchNearEnd(), "password SECURITY violation", true);
}
BENCHMARK(BM_FindTextNearEnd)->Unit(benchmark::kMillisecond);

// A short word whose letters are everywhere in the text: many candidates.
void BM_FindTextShortCommon(benchmark::State& state) { Search(state, Text(), "sent-q", false); }
BENCHMARK(BM_FindTextShortCommon)->Unit(benchmark::kMillisecond);

void BM_NextLineWalk(benchmark::State& state) {
    const std::string& text = Text();
    const auto size = static_cast<std::int32_t>(text.size());
    std::uint32_t lines = 0;
    for (auto _ : state) {
        std::uint32_t counter = 0;
        std::int32_t pos = 0;
        logmodel::PrevLineStart = 0;
        while (pos < size) pos = logmodel::NextLine(text.data(), pos, size - pos, counter);
        benchmark::DoNotOptimize(counter);
        lines = counter;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_NextLineWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
