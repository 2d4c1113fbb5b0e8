// The keyword search line by line over a generated 32 MiB log, as the
// assembly walks it: every line searched for one slice, its end taken from
// the search. For scale, the same walk with one memchr per line and nothing
// else. Argument: 1 with AVX2 where the processor has it, 0 without.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "log/keywords.h"
#include "loggen.h"

namespace {

const std::string& Text() {
    static const std::string text = loggen::GenerateLog(std::size_t{32} << 20, 11);
    return text;
}

void WalkLines(benchmark::State& state, logmodel::KeywordSlice slice) {
    const std::string& text = Text();
    const bool was = logmodel::SetVectorSearch(state.range(0) != 0);
    const auto size = static_cast<std::int32_t>(text.size());
    for (auto _ : state) {
        std::int64_t found = 0;
        for (std::int32_t at = 0; at < size;) {
            std::int32_t cr = -1;
            found += logmodel::FindKeywordInLine(text.data(), at, size, slice.First, slice.Count, true, &cr).Number;
            if (cr < 0) break;
            at = cr + 2;
        }
        benchmark::DoNotOptimize(found);
    }
    logmodel::SetVectorSearch(was);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BM_BodyKeywordPerLine(benchmark::State& state) { WalkLines(state, logmodel::SliceBody); }
BENCHMARK(BM_BodyKeywordPerLine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CallKeywordPerLine(benchmark::State& state) { WalkLines(state, logmodel::SliceCall); }
BENCHMARK(BM_CallKeywordPerLine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The reference: the line ends alone, one memchr for the CR per line.
void BM_MemchrPerLine(benchmark::State& state) {
    const std::string& text = Text();
    const char* const end = text.data() + text.size();
    for (auto _ : state) {
        std::int64_t lines = 0;
        for (const char* at = text.data(); at < end;) {
            const void* cr = std::memchr(at, '\r', static_cast<std::size_t>(end - at));
            if (cr == nullptr) break;
            at = static_cast<const char*>(cr) + 1;
            if (at < end && *at == '\n') {
                ++at;
                ++lines;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_MemchrPerLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
