// The viewer's line index over a text of 2^31 - 28 bytes: line starts, the
// line of an offset and line texts near the 32-bit limit.
#include <gtest/gtest.h>

#include <string>

#include "../common/big_text.h"
#include "views/lineindex.h"

namespace {

TEST(LineIndexBig, LinesNearTheLimit) {
    const std::string tail = "\r\nlast line\r\nend";
    const bigtext::ZeroText big(bigtext::NearLimit, tail);
    ASSERT_TRUE(big.Ok());
    const std::int32_t size = big.Size32();
    const std::int32_t tailStart = size - static_cast<std::int32_t>(tail.size());
    views::LineIndex index;
    index.Build(big.Data(), size);
    ASSERT_EQ(index.Lines(), 2u);
    EXPECT_EQ(index.LineStart(0), 0);
    EXPECT_EQ(index.LineStart(1), tailStart + 2);
    EXPECT_EQ(index.LineStart(2), size - 3);
    EXPECT_EQ(index.LineStart(3), size);
    EXPECT_EQ(index.LineAt(tailStart), 0u);
    EXPECT_EQ(index.LineAt(tailStart + 2), 1u);
    EXPECT_EQ(index.LineAt(size - 1), 2u);
    EXPECT_EQ(index.LineAt(size), 2u);
    EXPECT_EQ(index.LineText(tailStart + 2), "last line");
    EXPECT_EQ(index.LineText(size - 3), "end");
    EXPECT_EQ(index.LineText(size - 1), "d");
    EXPECT_EQ(index.LineText(size), "");
}

}  // namespace
