// The block scanners on a block of 2^31 - 28 bytes: offsets near the 32-bit
// limit must not wrap their bound tests.
#include <gtest/gtest.h>

#include <string>

#include "../common/big_text.h"
#include "support/scan.h"

namespace {

TEST(ScanBig, ScannersFindTheTailNearTheLimit) {
    const std::string tail = "\r\nlast Line\r\nEND";
    const bigtext::ZeroText big(bigtext::NearLimit, tail);
    ASSERT_TRUE(big.Ok());
    const char* block = big.Data();
    const std::int32_t size = big.Size32();
    const std::int32_t tailStart = size - static_cast<std::int32_t>(tail.size());
    EXPECT_EQ(support::FindLineEnd(block, size), tailStart);
    EXPECT_EQ(support::FindText(block, size, "LAST line"), tailStart + 2);
    EXPECT_EQ(support::FindText(block, size, "end"), size - 3);
    EXPECT_EQ(support::FindText(block, size, "absent"), -1);
    EXPECT_EQ(support::FindByte(block, size, 'E'), size - 3);
    EXPECT_EQ(support::LineLength(block, size), tailStart);
    EXPECT_EQ(support::LineColumn(block + size - 1, 64), 2);
    // Every start in the last bytes, to the very end.
    for (std::int32_t from = tailStart; from <= size; ++from) {
        const std::int32_t left = size - from;
        const std::int32_t end = support::FindLineEnd(block + from, left);
        EXPECT_TRUE(end == -1 || from + end == tailStart || from + end == tailStart + 11) << from;
        EXPECT_LE(support::LineLength(block + from, left), left);
    }
}

}  // namespace
