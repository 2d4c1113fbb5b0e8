/*
 * Feeds terminal input bytes to the key decoder and compares the keys with PC-style codes. Bytes
 * go in through Feed, finished keys come out in order through TakeKey, and Ctrl-C is counted apart
 * for TakeBreaks. A sequence that has begun but not ended stays pending until more bytes arrive or
 * TimeoutPassed settles it, so tests that feed a decoder directly must call that before expecting
 * a lone Esc. Tables of sequences are run both whole and byte by byte, and later tests add random
 * splits, terminal descriptions and bytes that arrive after the timeout.
 */
#include "platform/keydecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::DecodeKeys;
using platform::KeyData;
using platform::KeyDecoder;

// The toolkit's rule: ch 0, or 0xE0 with a scan code, is scan * 256.
std::uint16_t Code(KeyData k) {
    // The scan check matters because 0xE0 is also a character of the code page: typed alpha
    // arrives with scan 0 and must stay 0x00E0, while {0xE0, 0x48} is the up arrow, 0x4800.
    if (k.ch == 0 || (k.ch == 0xE0 && k.scan != 0)) return static_cast<std::uint16_t>(k.scan << 8);
    return k.ch;
}

// DecodeKeys treats the end of the bytes as the timeout, so a lone Esc at the end comes out as a
// key and an unfinished sequence disappears.
std::vector<std::uint16_t> Codes(std::string_view bytes) {
    std::vector<std::uint16_t> codes;
    for (KeyData k : DecodeKeys(bytes)) codes.push_back(Code(k));
    return codes;
}

struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t code;
};

// Shift, Ctrl and Alt add 0x19, 0x23 and 0x2D to the scan codes of F1 to F10: F7 is 0x41, so
// Alt-F7 is 0x6E. The second parameter of a sequence is 1 plus modifier bits (Shift 1, Alt 2, Ctrl
// 4), so 5 means Ctrl. In 66 = 1 + 64 + 1 the 64 is a lock bit, which must not change the key.
// Shift on a cursor key has no code of its own and gives the plain key.
const std::vector<Case> SingleKeys = {
    {"CSI A up", "\x1b[A", 0x4800},
    {"CSI B down", "\x1b[B", 0x5000},
    {"CSI C right", "\x1b[C", 0x4D00},
    {"CSI D left", "\x1b[D", 0x4B00},
    {"SS3 A up", "\x1bOA", 0x4800},
    {"SS3 B down", "\x1bOB", 0x5000},
    {"SS3 C right", "\x1bOC", 0x4D00},
    {"SS3 D left", "\x1bOD", 0x4B00},
    {"CSI H home", "\x1b[H", 0x4700},
    {"CSI 1~ home", "\x1b[1~", 0x4700},
    {"CSI 7~ home", "\x1b[7~", 0x4700},
    {"SS3 H home", "\x1bOH", 0x4700},
    {"CSI F end", "\x1b[F", 0x4F00},
    {"CSI 4~ end", "\x1b[4~", 0x4F00},
    {"CSI 8~ end", "\x1b[8~", 0x4F00},
    {"SS3 F end", "\x1bOF", 0x4F00},
    {"CSI 5~ pgup", "\x1b[5~", 0x4900},
    {"CSI 6~ pgdn", "\x1b[6~", 0x5100},
    {"CSI 2~ ins", "\x1b[2~", 0x5200},
    {"CSI 3~ del", "\x1b[3~", 0x5300},
    {"SS3 P f1", "\x1bOP", 0x3B00},
    {"SS3 Q f2", "\x1bOQ", 0x3C00},
    {"SS3 R f3", "\x1bOR", 0x3D00},
    {"SS3 S f4", "\x1bOS", 0x3E00},
    {"CSI 11~ f1", "\x1b[11~", 0x3B00},
    {"CSI 12~ f2", "\x1b[12~", 0x3C00},
    {"CSI 13~ f3", "\x1b[13~", 0x3D00},
    {"CSI 14~ f4", "\x1b[14~", 0x3E00},
    {"console f1", "\x1b[[A", 0x3B00},
    {"console f2", "\x1b[[B", 0x3C00},
    {"console f3", "\x1b[[C", 0x3D00},
    {"console f4", "\x1b[[D", 0x3E00},
    {"console f5", "\x1b[[E", 0x3F00},
    {"CSI 15~ f5", "\x1b[15~", 0x3F00},
    {"CSI 17~ f6", "\x1b[17~", 0x4000},
    {"CSI 18~ f7", "\x1b[18~", 0x4100},
    {"shift-f6", "\x1b[17;2~", 0x5900},
    {"console shift-f6", "\x1b[29~", 0x5900},
    {"alt-f7", "\x1b[18;3~", 0x6E00},
    {"esc prefix alt-f7", "\x1b\x1b[18~", 0x6E00},
    {"shift-f1 CSI 1;2P", "\x1b[1;2P", 0x5400},
    {"ctrl-f1 CSI 1;5P", "\x1b[1;5P", 0x5E00},
    {"alt-f1 CSI 1;3P", "\x1b[1;3P", 0x6800},
    {"shift-f1 CSI 11;2~", "\x1b[11;2~", 0x5400},
    {"ctrl-f1 CSI 11;5~", "\x1b[11;5~", 0x5E00},
    {"alt-f1 CSI 11;3~", "\x1b[11;3~", 0x6800},
    {"enter", "\r", 0x000D},
    {"ctrl-enter LF", "\n", 0x000A},
    {"ctrl-enter kitty", "\x1b[13;5u", 0x000A},
    {"ctrl-enter modifyOtherKeys", "\x1b[27;5;13~", 0x000A},
    {"tab", "\t", 0x0009},
    {"backspace DEL", "\x7f", 0x0008},
    {"backspace BS", "\x08", 0x0008},
    {"lone esc", "\x1b", 0x001B},
    {"ctrl-t", "\x14", 0x0014},
    {"typed a", "a", 0x0061},
    {"typed tilde", "~", 0x007E},
    {"typed u-umlaut", "\xc3\xbc", 0x0081},
    {"typed alpha", "\xce\xb1", 0x00E0},
    {"typed box corner", "\xe2\x95\x94", 0x00C9},
    {"typed nbsp", "\xc2\xa0", 0x00FF},
    // Further forms terminals send.
    {"xterm ctrl-up", "\x1b[1;5A", 0x8D00},
    {"xterm shift-up is up", "\x1b[1;2A", 0x4800},
    {"ctrl-right", "\x1b[1;5C", 0x7400},
    {"ctrl-pgdn", "\x1b[6;5~", 0x7600},
    {"f12", "\x1b[24~", 0x8600},
    {"kitty esc", "\x1b[27u", 0x001B},
    {"kitty f1", "\x1b[P", 0x3B00},
    {"kitty shift-f6 with lock bits", "\x1b[17;66~", 0x5900},
    {"kitty ctrl-t", "\x1b[116;5u", 0x0014},
    {"kitty alt-x", "\x1b[120;3u", 0x2D00},
    {"kitty enter sub-params", "\x1b[13:13;1u", 0x000D},
    {"shift-tab", "\x1b[Z", 0x0F00},
    {"alt-x by esc", "\x1bx", 0x2D00},
    {"rxvt shift-home", "\x1b[7$", 0x4700},
    {"rxvt ctrl-del", "\x1b[3^", 0x9300},
    {"rxvt ctrl-left", "\x1bOd", 0x7300},
    {"keypad enter", "\x1bOM", 0x000D},
    {"keypad 7", "\x1bOw", 0x0037},
    {"ctrl-a", "\x01", 0x0001},
    {"old xterm ctrl-f1", "\x1bO5P", 0x5E00},
};

// The Linux console's and rxvt's own forms of shifted and controlled keys.
const std::vector<Case> ConsoleAndRxvtKeys = {
    {"CSI 23~ stays f11", "\x1b[23~", 0x8500},
    {"CSI 24~ stays f12", "\x1b[24~", 0x8600},
    {"CSI 25~ shift-f3", "\x1b[25~", 0x5600},
    {"CSI 26~ shift-f4", "\x1b[26~", 0x5700},
    {"CSI 28~ shift-f5", "\x1b[28~", 0x5800},
    {"CSI 29~ shift-f6", "\x1b[29~", 0x5900},
    {"CSI 31~ shift-f7", "\x1b[31~", 0x5A00},
    {"CSI 32~ shift-f8", "\x1b[32~", 0x5B00},
    {"CSI 33~ shift-f9", "\x1b[33~", 0x5C00},
    {"CSI 34~ shift-f10", "\x1b[34~", 0x5D00},
    {"rxvt CSI 17$ shift-f6", "\x1b[17$", 0x5900},
    {"rxvt CSI 18^ ctrl-f7", "\x1b[18^", 0x6400},
    {"rxvt ESC CSI 18~ alt-f7", "\x1b\x1b[18~", 0x6E00},
    {"rxvt ESC CSI 29~ alt-shift-f6", "\x1b\x1b[29~", 0x6D00},
    {"rxvt CSI 11^ ctrl-f1", "\x1b[11^", 0x5E00},
    {"rxvt CSI 23$ shift-f11", "\x1b[23$", 0x8700},
    {"rxvt CSI 24^ ctrl-f12", "\x1b[24^", 0x8A00},
    {"rxvt CSI a shift-up", "\x1b[a", 0x4800},
    {"rxvt CSI b shift-down", "\x1b[b", 0x5000},
    {"rxvt CSI c shift-right", "\x1b[c", 0x4D00},
    {"rxvt CSI d shift-left", "\x1b[d", 0x4B00},
    {"rxvt SS3 a ctrl-up", "\x1bOa", 0x8D00},
    {"rxvt SS3 c ctrl-right", "\x1bOc", 0x7400},
    {"rxvt CSI 2$ shift-ins", "\x1b[2$", 0x5200},
    {"rxvt CSI 2^ ctrl-ins", "\x1b[2^", 0x9200},
    {"rxvt CSI 3$ shift-del", "\x1b[3$", 0x5300},
    {"rxvt CSI 5^ ctrl-pgup", "\x1b[5^", 0x8400},
    {"rxvt CSI 6^ ctrl-pgdn", "\x1b[6^", 0x7600},
    {"rxvt CSI 7^ ctrl-home", "\x1b[7^", 0x7700},
    {"rxvt CSI 8^ ctrl-end", "\x1b[8^", 0x7500},
    {"rxvt CSI 7@ ctrl-shift-home", "\x1b[7@", 0x7700},
    {"rxvt ESC CSI 5~ alt-pgup", "\x1b\x1b[5~", 0x9900},
    {"xterm ESC SS3 R alt-f3", "\x1b\x1bOR", 0x6A00},
};

// In rxvt's forms the last byte carries the modifier: '$' is Shift, '^' is Ctrl and '@' is both.
// Where two modifiers meet, one code has to win: Esc before CSI 29~ (Shift-F6) gives the Alt-F6
// code 0x6D00, and Ctrl-Shift-Home gives the Ctrl-Home code 0x7700.
TEST(KeyDecoder, ConsoleAndRxvtSequences) {
    for (const Case& c : ConsoleAndRxvtKeys) {
        std::vector<std::uint16_t> codes = Codes(c.bytes);
        ASSERT_EQ(codes.size(), 1u) << c.name;
        EXPECT_EQ(codes[0], c.code) << c.name << " got " << std::hex << codes[0];
        // The same, a byte at a time.
        KeyDecoder d;
        for (char ch : c.bytes) d.Feed(static_cast<std::uint8_t>(ch));
        // No timeout is signalled here, so the last byte alone must complete the key. A decoder
        // that waited for more after '$' or '^' would fail.
        ASSERT_TRUE(d.HasKey()) << c.name;
        EXPECT_EQ(Code(d.TakeKey()), c.code) << c.name;
        EXPECT_FALSE(d.Incomplete()) << c.name;
    }
}

TEST(KeyDecoder, EveryListedSequence) {
    for (const Case& c : SingleKeys) {
        std::vector<std::uint16_t> codes = Codes(c.bytes);
        ASSERT_EQ(codes.size(), 1u) << c.name;
        EXPECT_EQ(codes[0], c.code) << c.name << " got " << std::hex << codes[0];
    }
}

TEST(KeyDecoder, ByteByByteGivesTheSameKeys) {
    for (const Case& c : SingleKeys) {
        KeyDecoder d;
        for (char ch : c.bytes) d.Feed(static_cast<std::uint8_t>(ch));
        // Esc is the one entry that is also the start of others. Without a timeout it has to stay
        // pending instead of becoming a key.
        if (c.bytes != "\x1b") {
            ASSERT_TRUE(d.HasKey()) << c.name;
            EXPECT_EQ(Code(d.TakeKey()), c.code) << c.name;
        } else {
            EXPECT_FALSE(d.HasKey());
            EXPECT_TRUE(d.Incomplete());
        }
    }
}

// Esc is held back because '[' or 'O' may follow. The first half completes it to an arrow key; the
// second ends the wait, and only then does 0x1B come out.
TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
    KeyDecoder d;
    d.Feed(0x1B);
    EXPECT_FALSE(d.HasKey());
    d.Feed('[');
    EXPECT_FALSE(d.HasKey());
    d.Feed('A');
    EXPECT_EQ(Code(d.TakeKey()), 0x4800);
    d.Feed(0x1B);
    d.TimeoutPassed();
    EXPECT_EQ(Code(d.TakeKey()), 0x001B);
    EXPECT_FALSE(d.Incomplete());
}

TEST(KeyDecoder, SequencesInARow) {
    EXPECT_EQ(Codes("\x1b[A\x1bOB"
                    "ab\r\x1b[18;3~\x1b"),
              (std::vector<std::uint16_t>{0x4800, 0x5000, 0x61, 0x62, 0x0D, 0x6E00, 0x1B}));
    // Two Esc keys pressed quickly; Esc before a sequence is Alt with it.
    EXPECT_EQ(Codes("\x1b\x1b"), (std::vector<std::uint16_t>{0x1B, 0x1B}));
    // Only the Esc directly before the sequence counts as Alt. The first of the three is a key of
    // its own, and the rest is Alt-Left, 0x9B00.
    EXPECT_EQ(Codes("\x1b\x1b\x1b[D"), (std::vector<std::uint16_t>{0x1B, 0x9B00}));
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
    const std::vector<std::string> dropped = {
        "\x1b[99~",      // no such key
        "\x1b[?62;22c",  // a terminal's answer
        "\x1b[?1u",      // keyboard protocol flags answer
        "\x1b[200~",     // bracketed paste marker
        "\x1b[1;5E",     // keypad centre
        "\x1b[57399u",   // private-use key
        "\x1b[[Z",       // not a console key
        "\x1bOZ",
        "\x1b[12 q",     // with intermediates
        "\xc0\xaf",      // overlong
        "\xed\xa0\x80",  // surrogate
        "\xff",         "\x00",
    };
    for (const std::string& bytes : dropped) {
        // The added 'z' shows that the decoder found the exact end. If it stopped too early, the
        // rest of the sequence would appear as typed characters; if it read too far, the 'z' would
        // be lost.
        EXPECT_TRUE(Codes(bytes + "z") == std::vector<std::uint16_t>{'z'}) << "bytes of length " << bytes.size();
    }
}

// Typed characters the code page lacks come as the no-glyph key; controls
// and private-use code points (kitty's functional keys) are dropped.
TEST(KeyDecoder, CharactersOutsideTheCodePage) {
    EXPECT_EQ(Codes("\xe2\x82\xac"
                    "z"),
              (std::vector<std::uint16_t>{0xFF00, 'z'}));                        // euro sign
    EXPECT_EQ(Codes("\xf0\x9f\x98\x80"), (std::vector<std::uint16_t>{0xFF00}));  // emoji
    EXPECT_EQ(Codes("\x1b[8364u"), (std::vector<std::uint16_t>{0xFF00}));        // kitty, euro
    EXPECT_EQ(Codes("\xe2\x96\xba"), (std::vector<std::uint16_t>{0xFF00}));      // only the glyph of 0x10
    EXPECT_TRUE(Codes("\xc2\x85").empty());                                      // C1 control
    EXPECT_TRUE(Codes("\xee\x80\x80").empty());                                  // private use
}

// A single-byte locale: each byte from 0x80 is one character of that set.
TEST(KeyDecoder, SingleByteCharacterSets) {
    const platform::TypedCharset latin1 = platform::TypedCharset::ForCodeset("ISO-8859-1");
    ASSERT_FALSE(latin1.utf8);
    KeyDecoder d({}, latin1);
    // The bytes 0xFC, 0xE9 and 0xBC are u-umlaut, e-acute and one quarter, which the code page has
    // at 0x81, 0x82 and 0xAC. 0xC3 is A-tilde, which it lacks, so that one becomes 0xFF00 like the
    // section sign before it.
    d.Feed("M\xfcller \xe9\xa7\x85\xc3\xbc");
    d.TimeoutPassed();
    std::vector<std::uint16_t> codes;
    while (d.HasKey()) codes.push_back(Code(d.TakeKey()));
    // \xc3\xbc is two Latin-1 characters here, not one UTF-8 one; the
    // code page has the section sign only as a control glyph; 0x85 is a control.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{'M', 0x81, 'l', 'l', 'e', 'r', ' ', 0x82, 0xFF00, 0xFF00, 0xAC}));
    const platform::TypedCharset latin9 = platform::TypedCharset::ForCodeset("ISO-8859-15");
    KeyDecoder e({}, latin9);
    // No timeout is needed before taking these keys: in a single-byte set each of the two bytes is
    // complete by itself.
    e.Feed("\xa4\xfc");
    EXPECT_EQ(Code(e.TakeKey()), 0xFF00);  // the euro sign
    EXPECT_EQ(Code(e.TakeKey()), 0x81);
    // Names not recognised as a single-byte set fall back to UTF-8. That includes ANSI_X3.4-1968,
    // the name glibc reports for plain ASCII in the C locale.
    for (const char* name : {"UTF-8", "utf8", "ANSI_X3.4-1968", "", "no-such-set"}) {
        EXPECT_TRUE(platform::TypedCharset::ForCodeset(name).utf8) << name;
    }
}

// A byte that cannot continue the pending sequence ends it and is then decoded afresh. In "\x1b[1"
// followed by Enter the broken part vanishes, but the Enter must survive, or the user's keystroke
// would be lost.
TEST(KeyDecoder, BrokenSequencesKeepTheFollowingKey) {
    // A UTF-8 lead followed by ASCII, a CSI broken off by Enter.
    EXPECT_EQ(Codes("\xc3"
                    "a"),
              (std::vector<std::uint16_t>{'a'}));
    EXPECT_EQ(Codes("\x1b[1\r"), (std::vector<std::uint16_t>{0x0D}));
    // An unfinished sequence at the timeout is dropped.
    EXPECT_TRUE(Codes("\x1b[1;5").empty());
    EXPECT_TRUE(Codes("\xe2\x95").empty());
}

TEST(KeyDecoder, CtrlCIsABreakRequest) {
    int breaks = 0;
    // The literal is split before the 'b' because "\x03b" would be read as one hexadecimal escape.
    // The break is not a key, so two keys remain.
    EXPECT_EQ(DecodeKeys("a\x03"
                         "b",
                         &breaks)
                  .size(),
              2u);
    EXPECT_EQ(breaks, 1);
    // 99 is the code of 'c' and 5 means Ctrl, so this is Ctrl-C in the kitty form; the
    // modifyOtherKeys form further down carries the same two numbers.
    EXPECT_TRUE(DecodeKeys("\x1b[99;5u", &breaks).empty());
    // Still 1 after a second break: DecodeKeys stores the count of its own call and does not add
    // to the old value.
    EXPECT_EQ(breaks, 1);
    EXPECT_TRUE(DecodeKeys("\x1b[27;5;99~", &breaks).empty());
    EXPECT_EQ(breaks, 1);
    KeyDecoder d;
    d.Feed(0x03);
    d.Feed(0x03);
    // Two presses are counted separately, and taking the count resets it to zero.
    EXPECT_EQ(d.TakeBreaks(), 2);
    EXPECT_EQ(d.TakeBreaks(), 0);
}

TEST(KeyDecoder, ExtraSequencesNameUnknownOnes) {
    // The first sequence is dropped when no extra strings are given, so here its meaning comes
    // from the list alone. The second tries to rename the up arrow and must not succeed.
    KeyDecoder d({{"\x1b[99~", KeyData{0, 0x44}}, {"\x1b[A", KeyData{0, 0x01}}});
    d.Feed("\x1b[99~\x1b[A");
    EXPECT_EQ(Code(d.TakeKey()), 0x4400);
    EXPECT_EQ(Code(d.TakeKey()), 0x4800);  // known sequences keep their meaning
}

TEST(KeyDecoder, ClearDropsPendingAndDecoded) {
    KeyDecoder d;
    d.Feed("ab\x1b[1");
    d.Clear();
    EXPECT_FALSE(d.HasKey());
    EXPECT_FALSE(d.Incomplete());
    // Had the unfinished "\x1b[1" survived Clear, this byte would complete it to "\x1b[1~", which
    // is Home. A plain tilde proves that the decoder started over.
    d.Feed("~");
    EXPECT_EQ(Code(d.TakeKey()), '~');
}

}  // namespace

namespace {

// Any split of the input into writes gives the same keys as one write.
TEST(KeyDecoder, SplittingTheInputChangesNothing) {
    // Bytes that open, extend or end sequences are listed, some more than once so that random
    // picks form sequences more often. UTF-8 leads, continuation bytes and Ctrl-C are mixed in.
    static constexpr char Bytes[] =
        "\x1b\x1b\x1b[[[OOO0123456789;;:~~uPAZ$^@ax\r\n\t\x7f\x03\x00"
        "\xc3\xbc\xe2\x95\x94\xf0\x9f\x80\xff\xc0\x80";
    // The explicit length keeps the NUL inside the array as part of the alphabet; subtracting 1
    // removes only the terminator.
    const std::string alphabet(Bytes, sizeof Bytes - 1);
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so every run tests the same inputs and a
    // reported round can be repeated. The unsigned arithmetic wraps modulo 2^32, and the shift
    // discards the low bits, which vary least. The range must not be zero.
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        const std::uint32_t length = 1 + next(24);
        for (std::uint32_t i = 0; i < length; ++i) input += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];

        KeyDecoder whole;
        whole.Feed(input);
        KeyDecoder pieces;
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t n = 1 + next(4);
            // substr shortens the last piece if n reaches past the end; the position then exceeds
            // the size and the loop stops.
            pieces.Feed(std::string_view(input).substr(at, n));
            at += n;
        }
        // The timeout is signalled only after all the input, at the same point for both decoders.
        // One between the pieces could turn a pending Esc into a key and make the results differ
        // for good reason.
        whole.TimeoutPassed();
        pieces.TimeoutPassed();
        EXPECT_FALSE(whole.Incomplete());
        EXPECT_EQ(whole.TakeBreaks(), pieces.TakeBreaks());
        // The loop runs while either decoder has a key, so an extra key on one side fails the
        // first assertion and is not overlooked.
        while (whole.HasKey() || pieces.HasKey()) {
            ASSERT_EQ(whole.HasKey(), pieces.HasKey()) << "round " << round;
            KeyData a = whole.TakeKey();
            KeyData b = pieces.TakeKey();
            ASSERT_EQ(Code(a), Code(b)) << "round " << round;
        }
    }
}

}  // namespace

#include "platform/terminfo.h"

namespace {

// The keys as a terminal of that type sends them, decoded with its
// description's key strings: whole and a byte at a time.
TEST(KeyDecoder, KeysOfEachTerminalType) {
    // The same bytes can mean different keys on different terminals. "\x1b[32~" is Shift-F6 with
    // the linux description and Shift-F8 with xterm's; "\x1bOw" is F9 on a vt100 and keypad 7 on
    // xterm. So a description's strings can take precedence over the built-in meaning of such
    // sequences, although the arrow keys keep theirs.
    const struct {
        const char* term;
        std::vector<Case> keys;
    } terminals[] = {
        {"vt100",
         {{"f1", "\x1bOP", 0x3B00},
          {"f5", "\x1bOt", 0x3F00},
          {"f6", "\x1bOu", 0x4000},
          {"f7", "\x1bOv", 0x4100},
          {"f8", "\x1bOl", 0x4200},
          {"f9", "\x1bOw", 0x4300},
          {"f10", "\x1bOx", 0x4400},
          {"up", "\x1bOA", 0x4800},
          {"alt-f7", "\x1b\x1bOv", 0x6E00},
          {"csi down", "\x1b[B", 0x5000}}},
        {"linux",
         {{"f1", "\x1b[[A", 0x3B00},
          {"f5", "\x1b[[E", 0x3F00},
          {"f6", "\x1b[17~", 0x4000},
          {"shift-f6, kernel keymap", "\x1b[29~", 0x5900},
          {"shift-f6, loadable keymaps", "\x1b[32~", 0x5900},
          {"shift-f3 stays", "\x1b[25~", 0x5600},
          {"home", "\x1b[1~", 0x4700}}},
        {"xterm-256color",
         {{"f5", "\x1b[15~", 0x3F00},
          {"f8 is not shift-f6", "\x1b[32~", 0x5B00},
          {"keypad 7", "\x1bOw", 0x0037},
          {"shift-f6", "\x1b[17;2~", 0x5900}}},
    };
    for (const auto& t : terminals) {
        platform::TerminalInfo info;
        std::string error;
        // The descriptions are looked up by name when the test runs. If one cannot be read, the
        // assertion ends the whole test, including the terminals after it.
        ASSERT_TRUE(platform::ReadTerminalInfo(t.term, info, error)) << error;
        for (const Case& c : t.keys) {
            SCOPED_TRACE(std::string(t.term) + " " + c.name);
            KeyDecoder whole(info.keys);
            whole.Feed(c.bytes);
            ASSERT_TRUE(whole.HasKey());
            EXPECT_EQ(Code(whole.TakeKey()), c.code);
            EXPECT_FALSE(whole.HasKey());
            KeyDecoder bytes(info.keys);
            for (char ch : c.bytes) bytes.Feed(static_cast<std::uint8_t>(ch));
            ASSERT_TRUE(bytes.HasKey());
            EXPECT_EQ(Code(bytes.TakeKey()), c.code);
        }
    }
}

// The wait took Esc (or broke a sequence off); what comes later and
// continues it as a sequence is no key.
TEST(KeyDecoder, ALateTailIsNoKey) {
    // After a timeout the decoder remembers what it gave up on. Esc has already been delivered as
    // 0x1B, so a late "[B" must not add a Down key or two typed characters. A letter such as 'a'
    // does not continue it and is typed normally, not as Alt-A.
    struct LateCase {
        const char* name;
        std::string first, late;
        std::vector<std::uint16_t> codes;  // from both parts
    };
    const LateCase cases[] = {
        {"esc, then [B", "\x1b", "[B", {0x1B}},
        {"esc, then a lone O", "\x1b", "O", {0x1B}},
        {"broken CSI, then its end", "\x1b[1;", "5A", {}},
        {"esc, then a typed letter", "\x1b", "ab", {0x1B, 'a', 'b'}},
        {"esc, then the tail and a key", "\x1b", "[1;5Ax", {0x1B, 'x'}},
        {"broken CSI, then Enter", "\x1b[1", "\r", {0x0D}},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d;
        d.Feed(c.first);
        d.TimeoutPassed();
        for (char ch : c.late) d.Feed(static_cast<std::uint8_t>(ch));
        // The late part can itself be unfinished, as with the lone 'O', whose final letter never
        // comes.
        if (d.Incomplete()) d.TimeoutPassed();
        std::vector<std::uint16_t> codes;
        while (d.HasKey()) codes.push_back(Code(d.TakeKey()));
        EXPECT_EQ(codes, c.codes);
    }
    // Long after: the bytes are typed keys again.
    KeyDecoder d;
    d.Feed(0x1B);
    d.TimeoutPassed();
    // From here on nothing is treated as a late tail. Without this call "[B" would be swallowed as
    // in the first case above.
    d.ForgetLateTail();
    d.Feed("[B");
    std::vector<std::uint16_t> codes;
    while (d.HasKey()) codes.push_back(Code(d.TakeKey()));
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x1B, '[', 'B'}));
}

TEST(KeyDecoder, EscapeWaitIsLongerForRemoteSessions) {
    EXPECT_LT(platform::EscapeWaitFor(false), platform::EscapeWaitFor(true));
    EXPECT_LE(platform::EscapeWaitFor(false), 100);
    // All three variables are cleared first, since the tests may themselves run in an SSH session.
    // Setting one of them is then enough, and the changed answer shows that the environment is
    // read again on a later call.
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"}) ::unsetenv(name);
    EXPECT_FALSE(platform::RemoteSession());
    ::setenv("SSH_TTY", "/dev/pts/3", 1);
    EXPECT_TRUE(platform::RemoteSession());
    ::unsetenv("SSH_TTY");
}

}  // namespace
