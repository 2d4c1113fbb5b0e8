#include "support/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "../common/limited_child.h"
#include "support/run_error.h"

TEST(MemoryBlock, AllocWriteFree) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
        support::Block block;
        support::AllocBlock(size, block);
        ASSERT_NE(block.Data, nullptr);
        EXPECT_EQ(block.Size, static_cast<std::int32_t>(size));
        for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(block.Data[i], 0);
        if (size != 0) std::memset(block.Data, 0x5A, size);
        support::FreeBlock(block);
        EXPECT_EQ(block.Data, nullptr);
        EXPECT_EQ(block.Size, 0);
    }
    void* raw = support::AllocBlock(100);
    support::FreeBlock(raw, 100);
    support::FreeBlock(nullptr);
}

TEST(MemoryBlock, FailureIsRunError216) {
    try {
        (void)support::AllocBlock(std::size_t{1} << 62);
        FAIL() << "no error";
    } catch (const support::RunError& e) {
        EXPECT_EQ(e.code, 216);
    }
}

// Pooled blocks of several sizes, from threads side by side: each one the
// size asked for, apart from every other live one, aligned for any record; a
// block given back is handed out again for its size.
TEST(PooledBlock, BlocksStayApartAndAreReused) {
    const std::size_t sizes[] = {1, 64, 100, 28672, std::size_t{256} << 10, (std::size_t{256} << 10) + 1};
    constexpr int Threads = 4;
    constexpr int PerSize = 40;
    std::vector<std::vector<std::pair<unsigned char*, std::size_t>>> made(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < PerSize; ++k)
                for (const std::size_t size : sizes) {
                    auto* data = static_cast<unsigned char*>(support::AllocPooled(size));
                    std::memset(data, t * 16 + k % 16, size);
                    made[t].push_back({data, size});
                }
        });
    for (std::thread& thread : threads) thread.join();
    std::vector<std::pair<unsigned char*, std::size_t>> all;
    for (int t = 0; t < Threads; ++t) {
        for (std::size_t i = 0; i < made[t].size(); ++i) {
            const auto [data, size] = made[t][i];
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % alignof(std::max_align_t), 0u);
            const auto fill = static_cast<unsigned char>(t * 16 + static_cast<int>(i / std::size(sizes)) % 16);
            for (std::size_t b = 0; b < size; b += 511) ASSERT_EQ(data[b], fill);
            ASSERT_EQ(data[size - 1], fill);
        }
        all.insert(all.end(), made[t].begin(), made[t].end());
    }
    std::sort(all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i) ASSERT_LE(all[i - 1].first + all[i - 1].second, all[i].first);

    for (const auto& [data, size] : all) support::FreePooled(data, size);
    support::FreePooled(nullptr, 100);
    // The block given back last is the next of its size (a fresh one would
    // lie elsewhere).
    void* given = support::AllocPooled(28672);
    support::FreePooled(given, 28672);
    EXPECT_EQ(support::AllocPooled(28640), given);  // the same size once rounded up
    support::FreePooled(given, 28640);
}

// A block to fill, small and large (huge-page aligned), with and without
// room after it: the room can be written where the block stands, and the
// block is given back whole by its address.
TEST(MemoryBlock, RoomAfterABlockToFillIsWritableInPlace) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{5000}, std::size_t{5} << 20}) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20}) {
            support::Block block;
            support::AllocBlockToFillWithRoom(size, block, room);
            ASSERT_NE(block.Data, nullptr);
            EXPECT_EQ(block.Size, static_cast<std::int32_t>(size));
            const std::size_t place = support::BytesInPlace(block.Data);
            EXPECT_GE(place, size + room) << size << " " << room;
            std::memset(block.Data, 0x5A, place);
            support::FreeBlock(block);
        }
    }
}

// Where the address space has no room for what is asked after the block,
// the block comes without it: the text fits, so it is not refused.
TEST(MemoryBlock, RoomTheAddressSpaceLacksIsLeftOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#else
    const int code = RunInLimitedChild(64, [] {
        try {
            support::Block block;
            support::AllocBlockToFillWithRoom(std::size_t{8} << 20, block, std::size_t{1} << 30);
            const std::size_t place = support::BytesInPlace(block.Data);
            std::memset(block.Data, 0x5A, place);
            return place >= (std::size_t{8} << 20) && place < (std::size_t{1} << 30) ? 0 : 1;
        } catch (const support::RunError& error) {
            return error.code;
        }
    });
    EXPECT_EQ(code, 0);
#endif
}
