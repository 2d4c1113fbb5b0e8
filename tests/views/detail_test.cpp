// The main screen's windows and the detail boxes of characteristic sessions.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "log/assembly.h"
#include "log/logfile.h"
#include "views/detail.h"
#include "views/mainscreen.h"

namespace {

using logmodel::ConnectTypes;
using logmodel::ProtocolTypes;
using namespace tui;

// Interior row of a main-screen box (rectangle index), as text.
std::string BoxRow(viewsfixture::Screen& screen, int rect, int row) {
    // Row 0 is the top border and row 1 the first interior row. One column is skipped on the left
    // and two are taken off the width, so the borders stay out of the text. The Status box,
    // columns 33 to 80, yields the 46 cells from column 34.
    const Rect& r = WindowRects[rect];
    return screen.Text(r.x + 1, r.y + row, r.width - 2);
}

// An interior row of the 46-column boxes: a blank, the left text, and the
// right text flush against the right border.
std::string Row46(const std::string& left, const std::string& right = "") {
    // The resize cuts as well as pads: a left text that reaches into the space of the right text
    // loses its end. The right text may not exceed 46 characters, since the subtraction is
    // unsigned and would wrap.
    std::string row = " " + left;
    row.resize(46 - right.size(), ' ');
    return row + right;
}
// The Inbound and Outbound boxes are 24 columns wide with their borders, which leaves 22 for the
// text.
std::string Row22(const std::string& left) {
    std::string row = " " + left;
    row.resize(22, ' ');
    return row;
}

// Common ground of the tests here: a session is added to the store, given its fields, drawn, and
// then read back from the screen as whole rows of text. Comparing whole rows, padding included,
// also catches characters left over from an earlier drawing. Members are built in the order
// declared, so the store exists before the file taken from it, and the screen before the
// constructor body opens the windows on it.
struct MainScreenTest : ::testing::Test {
    viewsfixture::ModelStore store;
    viewsfixture::Screen screen;
    logmodel::LogFileRec& file = store.File(1, "DETAIL.LOG");
    MainScreenTest() { views::OpenMainScreen(); }

    // The tests finish with one returned record before they ask for the next, so they don't rely
    // on an earlier reference surviving a further addition.
    logmodel::SessionRec& Session(ConnectTypes kind, const viewsfixture::Texts& texts = {}) {
        return store.AddSession(file, kind, 0, texts);
    }
    // Rows count from 1 here. The box heights give five rows for Status, six for Emsi and three
    // each for Inbound and Outbound.
    std::string Status(int row) { return BoxRow(screen, RectStatusBox, row); }
    std::string Emsi(int row) { return BoxRow(screen, RectEmsiBox, row); }
    std::string Inbound(int row) { return BoxRow(screen, RectInboundBox, row); }
    std::string Outbound(int row) { return BoxRow(screen, RectOutboundBox, row); }
};

TEST_F(MainScreenTest, WindowsTileTheWorkAreaWithTheirTitles) {
    // Corners are inclusive screen positions counted from 1, and the frame is the attribute
    // expected on the border.
    struct Box {
        int left, top, right, bottom;
        std::uint8_t frame;
        const char* title;
    };
    // The boxes meet without gap or overlap: columns 1 to 32 beside 33 to 80, and on the right
    // rows 2-8, 9-16, 17-21 and 22-24. The third band is split once more between columns 56 and
    // 57.
    const Box boxes[] = {
        {1, 2, 32, 24, 0x17, nullptr},  // session list: PalPanel frame colour
        {33, 2, 80, 8, 0x31, "Status"},     {33, 9, 80, 16, 0x31, "Emsi"},   {33, 17, 56, 21, 0x31, "Inbound"},
        {57, 17, 80, 21, 0x31, "Outbound"}, {33, 22, 80, 24, 0x31, "Dials"},
    };
    for (const Box& b : boxes) {
        // Names the failing box by its corner: 3309 is the one at column 33, row 9.
        SCOPED_TRACE(b.left * 100 + b.top);
        // Code page 437 frame characters: double lines run across, single lines run down, and the
        // corners join the two.
        EXPECT_EQ(screen.Char(b.left, b.top), 0xD5);
        EXPECT_EQ(screen.Char(b.right, b.top), 0xB8);
        EXPECT_EQ(screen.Char(b.left, b.bottom), 0xD4);
        EXPECT_EQ(screen.Char(b.right, b.bottom), 0xBE);
        EXPECT_EQ(screen.Char(b.left, b.top + 1), 0xB3);
        EXPECT_EQ(screen.Attr(b.left, b.top), b.frame);
        EXPECT_EQ(screen.Attr(b.right, b.bottom), b.frame);
        if (b.title == nullptr) continue;
        // The blanks on both sides belong to the title, so they count when it is centred.
        const std::string word = std::string(" ") + b.title + " ";
        const std::string border = screen.Text(b.left + 1, b.top, b.right - b.left - 1);
        const std::size_t at = border.find(word);
        // Has to stop the test here, because the position is used for arithmetic below.
        ASSERT_NE(at, std::string::npos);
        // Centred; the leading blank in the plain colour, the word in state 2.
        const int interior = b.right - b.left - 1;
        // An odd remainder goes to the right: " Inbound " has 9 characters in 22 columns, so it
        // starts at offset 13 / 2 = 6. " Status " starts at 19 of 46, which is screen column 53.
        EXPECT_EQ(static_cast<int>(at), (interior - static_cast<int>(word.size())) / 2);
        const int column = b.left + 1 + static_cast<int>(at);
        EXPECT_EQ(screen.Attr(column, b.top), 0x30);
        EXPECT_EQ(screen.Attr(column + 1, b.top), 0x31);
    }
    EXPECT_EQ(CurrentWindowNumber(), views::DialsBox);
    // A palette row is indexed by colour state plus one, so entry 3 is state 2, the colour of the
    // title words.
    EXPECT_EQ(PaletteTable[PalInfo][3], 0x31);
}

TEST_F(MainScreenTest, DialTotals) {
    struct Case {
        std::uint32_t dials, failed;
        const char* total;
        const char* failedText;
    };
    // The order matters, as all cases are drawn into the same window: "12" follows "1.234" and
    // must wipe its remaining digits. For 1234567 a single point is expected, before the last
    // three digits.
    const Case cases[] = {
        {0, 0, "0", "0"}, {7, 1234, "7", "1.234"}, {65535, 12, "65.535", "12"}, {1234567, 0, "1234.567", "0"}};
    for (const Case& c : cases) {
        views::DrawDialTotals(c.dials, c.failed);
        const std::string row = BoxRow(screen, RectDialsBox, 1);
        // The row is split at a fixed place: 25 cells for the total, then the remaining 21 for the
        // failed dials, wherever the first number ends.
        EXPECT_EQ(row.substr(0, 25), Row46(std::string("Total:  ") + c.total).substr(0, 25));
        // The 46 added blanks only make sure that the text is long enough to be cut to 21.
        EXPECT_EQ(row.substr(25), (std::string("Failed: ") + c.failedText + std::string(46, ' ')).substr(0, 21));
        // Column 34 is the leading blank and the eight characters of "Total:  " fill 35 to 42, so
        // the number starts at 43.
        EXPECT_EQ(screen.Attr(43, 23), 0x3F);  // the Total number in colour state 4
    }
}

TEST_F(MainScreenTest, OnlineOutgoingSession) {
    // The texts are given as sysop, city, system, mailer, phone, flags and time difference, which
    // is not the order of the rows in the Emsi box.
    logmodel::SessionRec& s =
        Session(ConnectTypes::ConOut, {"Op", "Town", "Sample System", "Mailer 1.0", "7-495-1234", "CM,XA", "+01:00"});
    // Minutes are not carried into hours: 3725 = 62 * 60 + 5.
    s.Duration = 3725;
    s.Online = true;
    s.Address = support::ParseAddr("2:240/1");
    s.Protocol = ProtocolTypes::Hydra;
    s.Baud = 28800;
    s.RecvCount = 5;
    s.RecvBytes = 1234567890;
    s.RecvCps = 1843;
    s.SentCount = 12345;
    s.SentBytes = 123456789;
    views::DrawSessionDetail(s);
    // The marker's nine characters, blanks included, take the last cells of the row, columns 71 to
    // 79. Its first letter is therefore at column 72, where the colour is checked below.
    EXPECT_EQ(Status(1), Row46("Length: 62 min, 5 sec", " ONLINE  "));
    EXPECT_EQ(Status(2), Row46("Aka:    2:240/1"));
    EXPECT_EQ(Status(3), Row46("Protoc: Hydra"));
    EXPECT_EQ(Status(4), Row46("Baud:   28800"));
    EXPECT_EQ(Status(5), Row46("F'Req:"));
    EXPECT_EQ(Emsi(1), Row46("System: Sample System"));
    EXPECT_EQ(Emsi(2), Row46("City:   Town"));
    EXPECT_EQ(Emsi(3), Row46("Mailer: Mailer 1.0"));
    EXPECT_EQ(Emsi(4), Row46("Phone:  7-495-1234"));
    EXPECT_EQ(Emsi(5), Row46("Flags:  CM,XA"));
    EXPECT_EQ(Emsi(6), Row46("TmDiff: +01:00"));
    EXPECT_EQ(Inbound(1), Row22("Files:  5"));
    EXPECT_EQ(Inbound(2), Row22("Bytes:  1234.567.890"));
    EXPECT_EQ(Inbound(3), Row22("Cps:    1843"));
    EXPECT_EQ(Outbound(1), Row22("Files:  12.345"));
    EXPECT_EQ(Outbound(2), Row22("Bytes:  123.456.789"));
    // No sending speed was set, so the row shows the zero of a new record. Speeds and baud rates
    // carry no thousands point, unlike the counts and bytes.
    EXPECT_EQ(Outbound(3), Row22("Cps:    0"));
    // Colours: labels plain, the length in state 1, the address in state 4,
    // the EMSI values in state 6, ONLINE in state 5.
    const Palette& info = PaletteTable[PalInfo];
    // Column 35 is the first letter of a label and column 43 the first of a value, eight further
    // on. Screen rows 3 and 10 are the first rows of Status and Emsi.
    EXPECT_EQ(screen.Attr(35, 3), info[1]);
    EXPECT_EQ(screen.Attr(43, 3), info[2]);
    EXPECT_EQ(screen.Attr(43, 4), info[5]);
    EXPECT_EQ(screen.Attr(43, 10), info[7]);
    EXPECT_EQ(screen.Attr(72, 3), info[6]);

    // The next session, offline and without EMSI data, leaves nothing behind.
    logmodel::SessionRec& quiet = Session(ConnectTypes::ConIn);
    views::DrawSessionDetail(quiet);
    // With nothing known, numbers are drawn as 0 while address and protocol leave the bare label.
    // The full-width comparison also proves that ONLINE is gone.
    EXPECT_EQ(Status(1), Row46("Length: 0 min, 0 sec"));
    EXPECT_EQ(Status(2), Row46("Aka:"));
    EXPECT_EQ(Status(3), Row46("Protoc:"));
    EXPECT_EQ(Status(4), Row46("Baud:   0"));
    const char* labels[] = {"System:", "City:", "Mailer:", "Phone:", "Flags:", "TmDiff:"};
    for (int row = 1; row <= 6; ++row) EXPECT_EQ(Emsi(row), Row46(labels[row - 1])) << row;
    for (int row = 1; row <= 3; ++row) {
        const char* zero[] = {"Files:  0", "Bytes:  0", "Cps:    0"};
        EXPECT_EQ(Inbound(row), Row22(zero[row - 1]));
        EXPECT_EQ(Outbound(row), Row22(zero[row - 1]));
    }
}

// The Flags row shows what follows "Flags:" on the log line as it stands:
// the blank the mailer writes there, or a tab as its glyph.
TEST_F(MainScreenTest, FlagsRowFromTheLogLine) {
    // A label fills eight columns, "Flags:" and two blanks, and the value follows untrimmed. A
    // blank after the colon in the log therefore makes three on screen, and none leaves two.
    const struct {
        const char* line;
        std::string row;
    } cases[] = {
        {"Flags: CM,XA", Row46("Flags:   CM,XA")},
        {"Flags:\tCM,XA", Row46("Flags:  \tCM,XA")},
        {"Flags:CM", Row46("Flags:  CM")},
    };
    for (const auto& c : cases) {
        const std::string head = "+ 07 Jan 12:00:00 XEN  ";
        // A small complete session, from the incoming call to its closing line, so that the loader
        // itself picks up the flags instead of the test setting them.
        const std::string text = head + "Incoming call at 2400\r\n" + head + "Emsi receive\r\n" + head + c.line +
                                 "\r\n" + head + "Incoming session for 0:10\r\n";
        logmodel::ResetRunWide();
        logmodel::LogFileRec entry;
        ASSERT_TRUE(logmodel::LoadLogText(text, "FLAGS.LOG", entry));
        // Guards the access to the first session below.
        ASSERT_EQ(entry.Sessions.size(), 1u);
        views::DrawSessionDetail(entry.Sessions[0]);
        EXPECT_EQ(Emsi(5), c.row) << c.line;
    }
}

TEST_F(MainScreenTest, MarkersOfCharacteristicSessions) {
    struct Case {
        const char* name;
        // The set-ups capture nothing, so they convert to plain function pointers and fit in a
        // constant table.
        void (*setup)(logmodel::SessionRec&);
        int row;
        std::string want;
    };
    const Case cases[] = {
        {"error during session",
         [](logmodel::SessionRec& s) {
             s.SessionError = true;
             s.Baud = 2400;
         },
         4, Row46("Baud:   2400", "Error during session ")},
        {"protected with password error",
         [](logmodel::SessionRec& s) {
             // Both flags are set, yet one marker is expected: the protected session takes
             // precedence over the password error.
             s.Protected = true;
             s.PasswordError = true;
             s.Address = support::ParseAddr("2:5020/52.1");
         },
         2, Row46("Aka:    2:5020/52.1", "(Protected session) ")},
        {"protected with a long address: the marker covers the value's end",
         [](logmodel::SessionRec& s) {
             // The marker needs 20 of the 46 cells. After the blank and the eight-column label 17
             // remain for the address, which has 18 characters, so its last digit is lost.
             s.Protected = true;
             s.Address = support::ParseAddr("2:5020/12345.12345");
         },
         2, Row46("Aka:    2:5020/12345.1234", "(Protected session) ")},
        {"password error", [](logmodel::SessionRec& s) { s.PasswordError = true; }, 2,
         Row46("Aka:", "Password error ")},
        {"external request with processor",
         [](logmodel::SessionRec& s) {
             s.ExternalRequest = true;
             viewsfixture::SetRequestProcessor(s, "Allfix");
         },
         5, Row46("F'Req:  External (Allfix)")},
        {"external request without processor", [](logmodel::SessionRec& s) { s.ExternalRequest = true; }, 5,
         Row46("F'Req:  External (Unknown Srif-RP)")},
        {"ZedZap", [](logmodel::SessionRec& s) { s.Protocol = ProtocolTypes::ZedZap; }, 3, Row46("Protoc: ZedZap")},
        {"longest duration", [](logmodel::SessionRec& s) { s.Duration = 65535; }, 1, Row46("Length: 1092 min, 15 sec")},
        {"application",
         [](logmodel::SessionRec& s) {
             // The address is set on purpose: for an application the second row changes its label
             // and shows the application's name instead.
             s.Kind = ConnectTypes::ConBbs;
             viewsfixture::SetApplication(s, "DOORWAY");
             s.Protocol = ProtocolTypes::Hydra;
             s.Address = support::ParseAddr("2:240/1");
         },
         2, Row46("Appl:   DOORWAY")},
        {"application has no protocol",
         [](logmodel::SessionRec& s) {
             // The protocol is set but must not appear, since the kind decides whether the row has
             // a value.
             s.Kind = ConnectTypes::ConBbs;
             s.Protocol = ProtocolTypes::Hydra;
         },
         3, Row46("Protoc:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case keeps the flags of the previous one out, while the screen is
        // carried over.
        logmodel::SessionRec& s = Session(ConnectTypes::ConIn);
        c.setup(s);
        views::DrawSessionDetail(s);
        EXPECT_EQ(Status(c.row), c.want);
    }
    // Colours of the request value: the frame words in state 6, the processor in state 7.
    logmodel::SessionRec& s = Session(ConnectTypes::ConIn);
    s.ExternalRequest = true;
    viewsfixture::SetRequestProcessor(s, "Allfix");
    views::DrawSessionDetail(s);
    // "External" starts at column 43, the processor's name at 53 after the bracket, and the
    // closing bracket is at 59.
    EXPECT_EQ(screen.Attr(43, 7), PaletteTable[PalInfo][7]);
    EXPECT_EQ(screen.Attr(53, 7), PaletteTable[PalInfo][2]);
    EXPECT_EQ(screen.Attr(59, 7), PaletteTable[PalInfo][7]);
}

TEST_F(MainScreenTest, ClearedWhenNoSessionIsSelected) {
    logmodel::SessionRec& s = Session(ConnectTypes::ConOut, {"Op", "Town", "Sample System"});
    s.Online = true;
    // Something has to be on the screen first, or the clearing would prove nothing.
    views::DrawSessionDetail(s);
    views::ClearSessionDetail();
    // The labels go too, unlike for a session without data, which keeps them.
    for (int row = 1; row <= 5; ++row) EXPECT_EQ(Status(row), std::string(46, ' '));
    for (int row = 1; row <= 6; ++row) EXPECT_EQ(Emsi(row), std::string(46, ' '));
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(Inbound(row), std::string(22, ' '));
        EXPECT_EQ(Outbound(row), std::string(22, ' '));
    }
}

}  // namespace
