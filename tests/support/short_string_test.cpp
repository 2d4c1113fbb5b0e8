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

// Texts of every length, made and appended to texts of every kind of
// length, keep their bytes in place (the copy moves short texts in pieces
// that overlap); what goes beyond 255 is cut.
TEST(ShortString, KeepsEveryByteAtEveryLength) {
    std::string bytes;
    for (int i = 0; i < 320; ++i) bytes += static_cast<char>('!' + i % 90);
    for (std::size_t n = 0; n <= 300; ++n) {
        const ShortString s(std::string_view(bytes).substr(0, n));
        EXPECT_EQ(s.View(), std::string_view(bytes).substr(0, n < 255 ? n : 255)) << n;
    }
    for (const std::size_t before : {0u, 1u, 3u, 7u, 15u, 16u, 31u, 33u, 64u, 65u, 200u, 254u, 255u})
        for (std::size_t n = 0; n <= 70; ++n) {
            ShortString s(std::string(before, '.'));
            s.Append(std::string_view(bytes).substr(0, n));
            const std::string want = (std::string(before, '.') + bytes.substr(0, n)).substr(0, 255);
            EXPECT_EQ(s.View(), want) << before << " + " << n;
        }
}
