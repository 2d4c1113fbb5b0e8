// Text typed on a terminal in a single-byte locale reaches the line editor
// as code page 437: the bytes decoded as the real backend does, then edited.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keydecode.h"
#include "tui_fixture.h"

namespace {

class TypedTextTest : public TuiTest {
protected:
    void SetUp() override {
        TuiTest::SetUp();
        OpenBaseWindows();
        tui::OpenWindow(tui::WindowRects[tui::RectFindBox], 3, tui::PalDialog);
    }
    // Types bytes in a locale of that character set, then Enter.
    std::string Type(const char* codeset, const std::string& bytes) {
        platform::KeyDecoder decoder({}, platform::TypedCharset::ForCodeset(codeset));
        decoder.Feed(bytes + "\r");
        decoder.TimeoutPassed();
        while (decoder.HasKey()) screen.PushKey(decoder.TakeKey());
        return tui::EditLine(8, 1, support::ShortString(""), 240, 240).Str();
    }
};

TEST_F(TypedTextTest, Latin1LettersBecomeCodePage437) {
    EXPECT_EQ(Type("ISO-8859-1", "M\xfcller"), "M\x81ller");
    EXPECT_TRUE(screen.tones().empty());
}

TEST_F(TypedTextTest, ALetterTheCodePageLacksSoundsTheTone) {
    // ISO-8859-15's euro sign, between two letters.
    EXPECT_EQ(Type("ISO-8859-15",
                   "a\xa4"
                   "b"),
              "ab");
    EXPECT_EQ(screen.tones(), (std::vector<platform::HeadlessTone>{{440, 30}}));
}

}  // namespace
