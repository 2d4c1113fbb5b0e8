#include "support/short_string.h"

#include <gtest/gtest.h>

#include <string>

using support::ShortString;

TEST(ShortString, CutsAt255AndCountsFromOne) {
    ShortString s(std::string(300, 'x'));
    EXPECT_EQ(s.size(), 255u);
    s.Append("more");
    EXPECT_EQ(s.size(), 255u);

    ShortString t("Mailing");
    EXPECT_EQ(t.At(1), 'M');
    EXPECT_EQ(t.Copy(2, 3), "ail");
    EXPECT_EQ(t.Copy(6, 99), "ng");
    EXPECT_TRUE(t.Copy(8, 1).empty());
    t.Delete(1, 4);
    EXPECT_EQ(t, "ing");
    t.Insert("Ma", 1);
    EXPECT_EQ(t, "Maing");
}
