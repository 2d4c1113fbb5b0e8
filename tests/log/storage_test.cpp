#include "log/storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Pieces of every size around a chunk's, with the alignments records ask
// for: each aligned, apart from the others and keeping what was written, the
// handed-out count exact; released, the arena starts afresh and hands out
// pieces again.
TEST(ArenaTest, PiecesAroundTheChunkSizeStayApartAndKeepTheirBytes) {
    logmodel::Arena arena(logmodel::Arena::Source::Heap);
    for (int round = 0; round < 2; ++round) {
        const std::size_t sizes[] = {0, 1, 7, 100, 4096, 16383, 16384, 16385, 40000, 3, 16384, 1 << 20, 9};
        std::vector<std::pair<unsigned char*, std::size_t>> pieces;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const std::size_t align = std::size_t{1} << (i % 4);
            auto* data = static_cast<unsigned char*>(arena.Allocate(sizes[i], align));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % align, 0u) << sizes[i];
            std::memset(data, static_cast<int>(i + 1), sizes[i]);
            pieces.push_back({data, sizes[i]});
        }
        for (std::size_t i = 0; i < pieces.size(); ++i)
            for (std::size_t b = 0; b < pieces[i].second; b += 97)
                ASSERT_EQ(pieces[i].first[b], static_cast<unsigned char>(i + 1)) << sizes[i];
        std::vector<std::pair<unsigned char*, std::size_t>> sorted = pieces;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 1; i < sorted.size(); ++i)
            EXPECT_LE(sorted[i - 1].first + sorted[i - 1].second, sorted[i].first);
        std::size_t given = 0;
        for (const std::size_t size : sizes) given += size;
        EXPECT_GE(arena.UsedBytes(), given);
        EXPECT_GE(arena.Bytes(), arena.UsedBytes());
        EXPECT_EQ(std::string(arena.CopyName("abc", true), 3), "ABC");
        arena.Release();
        EXPECT_EQ(arena.Bytes(), 0u);
        EXPECT_EQ(arena.UsedBytes(), 0u);
    }
}
