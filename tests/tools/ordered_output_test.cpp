#include "ordered_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace {

// Stretches made on many threads come out in order, whatever the thread
// count and however slow the early ones are.
TEST(OrderedOutput, StretchesAreWrittenInOrder) {
    for (const int threads : {1, 2, 8}) {
        for (const std::size_t stretches : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{500}}) {
            std::string want;
            for (std::size_t i = 0; i < stretches; ++i) want += std::to_string(i) + ",";
            std::string got;
            std::size_t writes = 0;
            reporttool::WriteInOrder(
                stretches, threads,
                [](std::size_t stretch, std::string& out) {
                    // The first stretches take longest, so later ones finish first.
                    volatile std::size_t spin = 0;
                    for (std::size_t i = 0; i < (stretch < 8 ? 200000u : 10u); ++i) spin = spin + i;
                    out += std::to_string(stretch) + ",";
                },
                [&](std::string_view text) {
                    got += text;
                    ++writes;
                });
            EXPECT_EQ(got, want) << threads << " threads, " << stretches << " stretches";
            EXPECT_EQ(writes, stretches);
        }
    }
}

// A failure while formatting or while writing ends the whole output with that
// failure, on the calling thread, and nothing after it is written; the
// threads then serve the next output as before.
TEST(OrderedOutput, AFailureStopsTheOutput) {
    reporttool::OrderedOutput output(4);
    std::string got;
    EXPECT_THROW(output.Write(
                     1000,
                     [](std::size_t stretch, std::string& out) {
                         if (stretch == 300) throw std::runtime_error("format");
                         out += "x";
                     },
                     [&](std::string_view text) { got += text; }),
                 std::runtime_error);
    EXPECT_LE(got.size(), 300u);
    EXPECT_EQ(got, std::string(got.size(), 'x'));

    std::atomic<std::size_t> made{0};
    std::size_t written = 0;
    EXPECT_THROW(output.Write(
                     1000,
                     [&](std::size_t, std::string& out) {
                         ++made;
                         out += "y";
                     },
                     [&](std::string_view) {
                         if (++written == 10) throw std::runtime_error("write");
                     }),
                 std::runtime_error);
    EXPECT_EQ(written, 10u);
    EXPECT_LT(made.load(), 1000u);  // the formatting stopped too

    std::string want;
    for (std::size_t i = 0; i < 300; ++i) want += std::to_string(i) + ",";
    got.clear();
    output.Write(
        300, [](std::size_t stretch, std::string& out) { out += std::to_string(stretch) + ","; },
        [&](std::string_view text) { got += text; });
    EXPECT_EQ(got, want);
}

}  // namespace
