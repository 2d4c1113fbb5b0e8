#include "support/memory.h"

#include <gtest/gtest.h>

#include <cstring>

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
