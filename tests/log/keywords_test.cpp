#include "log/keywords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../../bench/loggen.h"
#include "log/assembly.h"
#include "log/records.h"
#include "log/report.h"
#include "log/runwide.h"
#include "log/storage.h"
#include "log_fixtures.h"
#include "support/datetime.h"

namespace {

using logmodel::FindKeyword;
using logmodel::KeywordHit;
using logmodel::KeywordSlice;

KeywordHit Find(const std::string& text, KeywordSlice slice, bool tag = true, std::int32_t start = 0) {
    return FindKeyword(text.data(), start, static_cast<std::int32_t>(text.size()), slice.First, slice.Count, tag);
}

// FindKeywordInLine; for the body's slice with the tag, the body's own entry
// as well, which must give the same hit and line end.
KeywordHit InLine(const char* text, std::int32_t start, std::int32_t size, int first, int count, bool tag,
                  std::int32_t* cr) {
    const KeywordHit hit = logmodel::FindKeywordInLine(text, start, size, first, count, tag, cr);
    if (tag && first == logmodel::SliceBody.First && count == logmodel::SliceBody.Count) {
        std::int32_t bodyCr = -2;
        const KeywordHit body = logmodel::FindBodyKeywordInLine(text, start, size, &bodyCr);
        EXPECT_EQ(bodyCr, *cr) << std::string_view(text + start, static_cast<std::size_t>(size - start));
        EXPECT_EQ(body.Number, hit.Number) << std::string_view(text + start, static_cast<std::size_t>(size - start));
        EXPECT_EQ(body.Column, hit.Column) << std::string_view(text + start, static_cast<std::size_t>(size - start));
    }
    return hit;
}

// Turns the AVX2 searches off for a scope (on again only where present).
class VectorSearch {
public:
    explicit VectorSearch(bool on) : was_(logmodel::SetVectorSearch(on)) {}
    ~VectorSearch() { logmodel::SetVectorSearch(was_); }
    VectorSearch(const VectorSearch&) = delete;
    VectorSearch& operator=(const VectorSearch&) = delete;

private:
    bool was_;
};

TEST(Keywords, TableHasAllKeywordsInOrder) {
    ASSERT_EQ(logmodel::Keywords.size(), 46u);
    EXPECT_STREQ(logmodel::Keywords[0], "Mailing");
    EXPECT_STREQ(logmodel::Keywords[6], "Carrier lost");
    EXPECT_STREQ(logmodel::Keywords[12], "Bad ");
    EXPECT_STREQ(logmodel::Keywords[20], "Calling external request processor");
    EXPECT_STREQ(logmodel::Keywords[42], "Carrier lost");
    EXPECT_STREQ(logmodel::Keywords[45], " XEN  ");
}

struct FindCase {
    const char* name;
    std::string line;
    KeywordSlice slice;
    bool tag;
    int number;
    int column;
};

TEST(Keywords, FindKeywordCases) {
    const std::string mailing = "+ 12 Jan 12:34:56 XEN  Mailing 2:240/1 (Sample System)\r\n";
    const std::vector<FindCase> cases = {
        {"mailer line", mailing, logmodel::SliceCall, true, 1, 30},
        {"lower-case tag", "+ 12 Jan 12:34:56 xen  Mailing 2:240/1\r\n", logmodel::SliceCall, true, 1, 30},
        {"tag with one blank", "+ 12 Jan 12:34:56 XEN Mailing 2:240/1\r\n", logmodel::SliceCall, true, 3, 0},
        {"request processor line", "+ 12 Jan 12:34:56 MFRQ Mailing 2:240/1\r\n", logmodel::SliceCall, true, 3, 0},
        {"keyword in capitals", "+ 12 Jan 12:34:56 XEN  MAILING x\r\n", logmodel::SliceCall, true, 1, 30},
        {"keyword in small letters", "+ 12 Jan 12:34:56 XEN  mailing x\r\n", logmodel::SliceCall, true, 1, 30},
        {"non-ASCII letter exact", "+ 12 Jan 12:34:56 XEN  M\xC1iling x\r\n", logmodel::SliceCall, true, 3, 0},
        {"high byte is no tag",
         "+ 12 Jan 12:34:56 \xD8"
         "EN  Mailing x\r\n",
         logmodel::SliceCall, true, 3, 0},
        {"earlier table entry wins", "+ 12 Jan 12:34:56 XEN  Sent-H A.PKT Aka: 1:2/3\r\n", logmodel::SliceBody, true, 2,
         0},
        {"keyword before the tag", "Mailing + 12 Jan 12:34:56 XEN  x\r\n", logmodel::SliceCall, true, 3, 0},
        {"first occurrence before the tag", "Mailing 12 Jan XEN  Mailing x\r\n", logmodel::SliceCall, true, 3, 0},
        {"later keyword still found", "Mailing 12 Jan XEN  Mailing Incoming call at\r\n", logmodel::SliceCall, true, 2,
         0},
        {"keyword anywhere after the tag", "+ 12 Jan 12:34:56 XEN  Remote says Sysop: x\r\n", logmodel::SliceBody, true,
         6, 0},
        {"last line without CR LF", "+ 12 Jan 12:34:56 XEN  Mailing 2:240/1", logmodel::SliceCall, true, 3, 0},
        {"lone CR is no line end", "+ 12 Jan 12:34:56 XEN  Mailing 2:240/1\r", logmodel::SliceCall, true, 3, 0},
        {"no tag needed", "+ 12 Jan 12:34:56 MFRQ Begin ReqServ 1.40\r\n", logmodel::SliceWriter, false, 1, 23},
        {"MFR2 before XEN", "x MFR2 y XEN  z\r\n", logmodel::SliceWriter, false, 2, 7},
        {"XEN needs a blank before", "XEN  z\r\n", logmodel::SliceWriter, false, 4, 0},
        {"outcome slice order", "+ 12 Jan 12:34:56 XEN  Dialling, Connected at 9600\r\n", logmodel::SliceOutcome, true,
         1, 0},
        {"carrier lost alone", "+ 12 Jan 12:34:56 XEN  carrier LOST\r\n", logmodel::SliceDropped, true, 1, 35},
        {"keyword reaching the CR", "+ 12 Jan 12:34:56 XEN  Carrier lost\r\n", logmodel::SliceBody, true, 30, 35},
        {"keyword cut by the line end", "+ 12 Jan 12:34:56 XEN  Carrier lo\r\nst\r\n", logmodel::SliceBody, true, 31,
         0},
        {"status texts without tag", "C:\\OUT\\A.PKT End of batch\r\n", logmodel::SliceStatus, false, 2, 19},
        {"bad with its blank", "Badger.pkt\r\n", logmodel::SliceStatus, false, 4, 0},
    };
    for (const FindCase& c : cases) {
        const KeywordHit hit = Find(c.line, c.slice, c.tag);
        EXPECT_EQ(hit.Number, c.number) << c.name;
        if (c.column != 0) {
            EXPECT_EQ(hit.Column, c.column) << c.name;
        }
        if (c.number > c.slice.Count) {
            EXPECT_EQ(hit.Column, 0) << c.name;
        }
    }
    EXPECT_EQ(mailing[30], ' ');
}

TEST(Keywords, SearchStartsAtTheLineStartGiven) {
    const std::string text = "first\r\n+ 12 Jan 12:34:56 XEN  Mailing x\r\n";
    EXPECT_EQ(Find(text, logmodel::SliceCall, true, 0).Number, 3);  // line 1 only
    const KeywordHit hit = Find(text, logmodel::SliceCall, true, 7);
    EXPECT_EQ(hit.Number, 1);
    EXPECT_EQ(hit.Column, 30);
}

// The search as the rules state it, keyword by keyword, for comparison.
KeywordHit Reference(const std::string& text, std::int32_t start, int first, int count, bool tag) {
    const std::size_t cr = text.find("\r\n", static_cast<std::size_t>(start));
    if (cr == std::string::npos) return {count + 1, 0};
    const std::string range = text.substr(static_cast<std::size_t>(start), cr + 1 - static_cast<std::size_t>(start));
    auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return s;
    };
    const std::string folded = fold(range);
    const std::size_t tagAt = folded.find("XEN  ");
    for (int k = first; k < first + count; ++k) {
        const std::size_t at = folded.find(fold(logmodel::Keywords[k]));
        if (at == std::string::npos) continue;
        if (tag && !(tagAt != std::string::npos && tagAt < at)) continue;
        return {k - first + 1, static_cast<int>(at + std::strlen(logmodel::Keywords[k]))};
    }
    return {count + 1, 0};
}

// The line search over text, whose first line is lineEnd bytes before its
// CR LF, gives the rule's keyword and column and the line's end.
testing::AssertionResult LineSearchAgreesWithTheRule(const std::string& text, std::size_t lineEnd, KeywordSlice slice,
                                                     bool tag) {
    const KeywordHit want = Reference(text, 0, slice.First, slice.Count, tag);
    std::int32_t cr = -2;
    const KeywordHit got =
        InLine(text.data(), 0, static_cast<std::int32_t>(text.size()), slice.First, slice.Count, tag, &cr);
    if (cr == static_cast<std::int32_t>(lineEnd) && got.Number == want.Number && got.Column == want.Column)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "line end " << cr << " (" << lineEnd << "), keyword " << got.Number << " at "
                                       << got.Column << " (" << want.Number << " at " << want.Column << "), tag " << tag
                                       << ", slice " << slice.First << ": " << text;
}

TEST(Keywords, AgreesWithTheRuleOnMixedLines) {
    std::mt19937 random(20250101);
    const std::vector<std::string> parts = {"XEN  ",
                                            "xen ",
                                            " XEN  ",
                                            "Sysop:",
                                            "sent-h",
                                            "Aka:",
                                            "Carrier lost",
                                            "Carrier",
                                            " lost",
                                            "Mail",
                                            "ing",
                                            "Mailing",
                                            "MFRQ",
                                            " MFR2 ",
                                            "End of",
                                            "End of mail session",
                                            "Bad ",
                                            "Bad",
                                            "Connected at",
                                            "Dialling",
                                            "Hydra",
                                            " mailsession",
                                            "ZSend/32",
                                            "Zsend/3",
                                            "HRecv:",
                                            "(",
                                            ")",
                                            " ",
                                            "\t",
                                            "x",
                                            "\r",
                                            "\n",
                                            "\xE9",
                                            "Incoming call at",
                                            "Remote time:",
                                            "Rcvd-Z",
                                            ":",
                                            "-",
                                            "/",
                                            "q",
                                            "Z",
                                            "Sysop",
                                            "Hydra mailsession",
                                            "Error during",
                                            "\x1A",
                                            "\x0D"};
    const std::vector<KeywordSlice> slices = {
        logmodel::SliceCall,      logmodel::SliceOutcome, logmodel::SliceDropped, logmodel::SliceMailStart,
        logmodel::SliceAppReturn, logmodel::SliceStatus,  logmodel::SliceBody,    logmodel::SliceWriter};
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const int n = static_cast<int>(random() % 9);
        for (int i = 0; i < n; ++i) line += parts[random() % parts.size()];
        const std::string text = line + (random() % 8 == 0 ? "" : "\r\n") + "tail";
        for (const KeywordSlice& slice : slices) {
            for (const bool tag : {true, false}) {
                const KeywordHit want = Reference(text, 0, slice.First, slice.Count, tag);
                const KeywordHit got = Find(text, slice, tag);
                ASSERT_EQ(got.Number, want.Number) << "line '" << line << "' slice " << slice.First << " tag " << tag;
                ASSERT_EQ(got.Column, want.Column) << "line '" << line << "' slice " << slice.First << " tag " << tag;
            }
        }
    }
}

// Counting CR LF pairs over any range agrees with counting them one by one.
TEST(Keywords, CountCrLfAgreesWithAPlainCount) {
    std::mt19937 random(5);
    const char bytes[] = {'\r', '\n', 'x', '\r', '\n', '\0'};
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 9000, 'x');
        for (char& c : text) c = bytes[random() % 6];
        const auto size = static_cast<std::int32_t>(text.size());
        const std::int32_t from = size == 0 ? 0 : static_cast<std::int32_t>(random() % static_cast<unsigned>(size));
        const std::int32_t end = from + static_cast<std::int32_t>(random() % static_cast<unsigned>(size - from + 1));
        std::uint32_t want = 0;
        for (std::int32_t p = from; p + 1 < end; ++p) want += text[p] == '\r' && text[p + 1] == '\n';
        ASSERT_EQ(logmodel::CountCrLf(text.data(), from, end), want) << round;
    }
}

TEST(Keywords, RestOfLine) {
    const std::string longLine = "Sysop: " + std::string(300, 'a') + "\r\n";
    const auto len = [](const std::string& s) { return static_cast<std::int32_t>(s.size()); };
    EXPECT_EQ(logmodel::RestOfLine(longLine.data(), 6, len(longLine), true).View(), std::string(255, 'a'));
    const struct {
        std::string text;
        std::int32_t position;
        bool skip;
        std::string want;
    } cases[] = {
        {"ab: \t text\r\nnext", 3, true, "text"},
        {"ab: \t text\r\nnext", 3, false, " \t text"},
        {"ab: x\ry\r\n", 4, false, "x"},   // a lone CR ends it
        {"ab: x\ny", 4, false, "x"},       // without any CR, the first LF
        {"ab: x\ny\r", 4, false, "x\ny"},  // a CR after an LF wins
        {"ab: xy", 4, false, "xy"},        // to the end of the text
        {"ab:   ", 3, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logmodel::RestOfLine(c.text.data(), c.position, len(c.text), c.skip).View(), c.want) << c.text;
    // With the text going on, the CR on either side of the first 32 bytes;
    // a lone CR, or an LF and a CR only after them.
    const std::string more(40, 'z');
    for (const std::size_t k : {0u, 1u, 15u, 16u, 31u, 32u, 33u, 100u}) {
        const std::string x(k, 'x');
        for (const auto& [text, want] :
             {std::pair{"ab: " + x + "\r\n" + more, x}, std::pair{"ab: " + x + "\ry\r\n" + more, x},
              std::pair{"ab: " + x + "\ny" + more + "\r\n", x + "\ny" + more}}) {
            const std::string cut = want.substr(0, 255);
            EXPECT_EQ(logmodel::RestOfLineView(text.data(), 3, len(text), true), cut) << text;
        }
    }
}

TEST(Keywords, ParenText) {
    const auto paren = [](const std::string& s, std::int32_t position) {
        return logmodel::ParenText(s.data(), position, static_cast<std::int32_t>(s.size())).Str();
    };
    const std::string line = logtest::X("12:00:00", "HSend: C:\\OUT\\X.PKT (1234 bytes)") + "\r\n";
    EXPECT_EQ(paren(line, static_cast<std::int32_t>(line.find(':', 23) + 1)), "1234 bytes");
    EXPECT_EQ(paren("HSend: X.PKT (1234 bytes\r\n", 6), "");
    EXPECT_EQ(paren("HSend: X.PKT (12\r\n34)\r\n", 6), "");  // ")" on the next line
    EXPECT_EQ(paren("HSend: X.PKT (1234)", 6), "");          // last line without CR LF
    EXPECT_EQ(paren("a (b) (c)\r\n", 0), "b");
    EXPECT_EQ(paren("a ) (c)\r\n", 0), "c");
    EXPECT_EQ(paren("a (x" + std::string(300, 'y') + ")\r\n", 0).size(), 255u);
}

}  // namespace

namespace {

// No keyword can start inside the tag's last bytes, which the search skips.
TEST(Keywords, NoKeywordStartsLikeTheTagsTail) {
    for (const char* keyword : logmodel::Keywords) {
        std::string folded(keyword);
        for (char& c : folded)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        EXPECT_NE(folded.rfind("EN ", 0), 0u) << keyword;
        EXPECT_NE(folded.rfind("N ", 0), 0u) << keyword;
        EXPECT_NE(folded.rfind("  ", 0), 0u) << keyword;
    }
}

}  // namespace

namespace {

// Keywords right after the usual head, for every month and some flags, and
// keywords hidden in heads that only look usual or are usual but for a
// byte, after the tag and near tags that are not it, agree with the rule,
// in the one-pass search too.
TEST(Keywords, KeywordsAfterEveryKindOfHead) {
    const char* months[] = {"Jan", "feb", "MAR", "Apr", "May", "Jun", "Jul",
                            "Aug", "Sep", "Oct", "Nov", "Dec", "Bad", "Aka"};
    std::vector<std::string> heads;
    for (const char* month : months) {
        for (const char* flag : {"", "+ ", "  ", "A ", "M ", "\xE9 "})
            heads.push_back(std::string(flag) + "07 " + month + " 12:34:56 ");
    }
    heads.push_back("+ 07 Jan 12:Sysop: ");
    heads.push_back("Bad Jan 12:34:56 ");
    // Heads that are usual but for one byte, or hold a line end.
    for (const char* head : {"+ 07 J4n 12:34:56 ", "+ 07 J\r\n 12:34:56 ", "+ 0x Jan 12:34:56 ", "+ 07 Jan 12:34:5  ",
                             "+ 07 Jan 12 34:56 ", "\r\n07 Jan 12:34:56 ", "+\r07 Jan 12:34:56 "})
        heads.push_back(head);
    // Tags that are not the exact one a usual head is followed by.
    std::vector<std::string> tags = {"XEN  ", "xen  ", "XEN ", "XEN  XEN  ", "XXEN  "};
    for (const std::string& head : heads) {
        for (const std::string& tag : tags) {
            for (int k = 0; k < logmodel::KeywordCount; ++k) {
                // The keyword right after the tag, alone or before another
                // one (earlier in the table or later), on one line or across
                // the 32-byte step from the line start.
                const std::string other = logmodel::Keywords[(k * 7 + 3) % logmodel::KeywordCount];
                for (const std::string& rest : {std::string(" tail"), " " + other, std::string(20, '.') + other}) {
                    const std::string text = head + tag + logmodel::Keywords[k] + rest + "\r\nSysop: x\r\n";
                    const auto size = static_cast<std::int32_t>(text.size());
                    for (const KeywordSlice& slice :
                         {logmodel::SliceCall, logmodel::SliceOutcome, logmodel::SliceMailStart, logmodel::SliceStatus,
                          logmodel::SliceBody, logmodel::SliceWriter, KeywordSlice{0, 46}, KeywordSlice{40, 6}}) {
                        const KeywordHit want = Reference(text, 0, slice.First, slice.Count, true);
                        const KeywordHit got = Find(text, slice, true);
                        std::int32_t cr = -2;
                        const KeywordHit inLine = InLine(text.data(), 0, size, slice.First, slice.Count, true, &cr);
                        ASSERT_EQ(got.Number, want.Number) << text << " slice " << slice.First;
                        ASSERT_EQ(got.Column, want.Column) << text << " slice " << slice.First;
                        ASSERT_EQ(inLine.Number, want.Number) << text << " slice " << slice.First;
                        ASSERT_EQ(inLine.Column, want.Column) << text << " slice " << slice.First;
                        ASSERT_EQ(cr, logmodel::FindCrLf(text.data(), 0, size)) << text;
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// The pieces dense lines are made of: every keyword, its first bytes, the
// keyword with the case of its letters turned, tags and near tags, bytes
// with bit 7 set (some a letter but for it), NUL and other control bytes.
std::vector<std::string> DenseParts() {
    std::vector<std::string> parts;
    for (const char* keyword : logmodel::Keywords) {
        const std::string k(keyword);
        parts.push_back(k);
        for (std::size_t n = 1; n < k.size() && n <= 4; ++n) parts.push_back(k.substr(0, n));
        std::string flipped = k;
        for (char& c : flipped)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
        parts.push_back(flipped);
    }
    for (const char* other : {"XEN  ", "xEn  ", "XEN ", "\xC1", "\xE9", "\xFF", "\xA0", "\x01", "\x1A", "\r", "\n", " ",
                              "@", "`", "{", "[", "0"})
        parts.push_back(other);
    parts.push_back(std::string(1, '\0'));
    parts.push_back(std::string("Sy\0op:", 6));
    return parts;
}

// Lines packed with keywords, their beginnings in either case, bytes with bit
// 7 set, NUL and other control bytes, at every offset from the line start,
// searched where the text ends just after the line or a few bytes later:
// every slice agrees with the rule, and nothing past the text is read (the
// text lies in a block of its exact size). The test whether any keyword
// stands in a line agrees with the search.
TEST(Keywords, AgreesWithTheRuleOnDenseLinesAtTheEndOfTheText) {
    for (const bool vector : {true, false}) {
        const VectorSearch use(vector);
        std::mt19937 random(777);
        const std::vector<std::string> parts = DenseParts();
        const std::vector<KeywordSlice> slices = {
            logmodel::SliceCall,      logmodel::SliceOutcome, logmodel::SliceDropped, logmodel::SliceMailStart,
            logmodel::SliceAppReturn, logmodel::SliceStatus,  logmodel::SliceBody,    logmodel::SliceWriter,
            KeywordSlice{0, 46},      KeywordSlice{13, 29}};
        for (int round = 0; round < 6000; ++round) {
            std::string line(random() % 40, 'x');
            for (char& c : line)
                c = static_cast<char>(
                    "x-:/ \xE9"
                    "Aa"[random() % 8]);
            const int n = 1 + static_cast<int>(random() % 10);
            for (int i = 0; i < n; ++i) line += parts[random() % parts.size()];
            line += "\r\n";
            const std::string after = std::string("Carrier lost  Sysop: ").substr(0, random() % 22);
            const std::size_t size = line.size() + after.size();
            const std::unique_ptr<char[]> block(new char[size]);
            std::memcpy(block.get(), line.data(), line.size());
            std::memcpy(block.get() + line.size(), after.data(), after.size());
            // The line ends at its first CR LF (the parts may make one early).
            const auto end = static_cast<std::int32_t>(line.find("\r\n") + 1);
            const auto limit = static_cast<std::int32_t>(size);
            const std::string text(block.get(), size);
            for (const KeywordSlice& slice : slices) {
                for (const bool tag : {true, false}) {
                    const KeywordHit want = Reference(text, 0, slice.First, slice.Count, tag);
                    const KeywordHit inText =
                        logmodel::FindKeywordInText(block.get(), 0, end, limit, slice.First, slice.Count, tag);
                    const KeywordHit inRange =
                        logmodel::FindKeywordInRange(block.get(), 0, end, slice.First, slice.Count, tag);
                    const KeywordHit found = FindKeyword(block.get(), 0, limit, slice.First, slice.Count, tag);
                    std::int32_t cr = -2;
                    const KeywordHit inLine = InLine(block.get(), 0, limit, slice.First, slice.Count, tag, &cr);
                    ASSERT_EQ(cr, end - 1) << round;
                    for (const KeywordHit& got : {inText, inRange, found, inLine}) {
                        ASSERT_EQ(got.Number, want.Number) << round << " slice " << slice.First << " tag " << tag;
                        ASSERT_EQ(got.Column, want.Column) << round << " slice " << slice.First << " tag " << tag;
                    }
                    // Whether any keyword stands in the line, from its start
                    // or from a place inside it.
                    if (!tag)
                        for (const std::int32_t from : {0, static_cast<std::int32_t>(round % 9)}) {
                            const bool any =
                                logmodel::AnyKeywordInText(block.get(), from, end, limit, slice.First, slice.Count);
                            const KeywordHit rule = logmodel::FindKeywordInText(block.get(), from, end, limit,
                                                                                slice.First, slice.Count, false);
                            ASSERT_EQ(any, rule.Number <= slice.Count) << round << " slice " << slice.First;
                        }
                }
            }
        }
    }
}

}  // namespace

namespace {

// The one-pass search over lines built around each keyword of the slices
// the assembly uses: the keyword at every offset across the 32- and 64-byte
// steps, the tag before it, after it or missing, a second keyword of the
// slice behind it, the line's CR LF right after it or across a step, and the
// text ending at the line end or going on. Both with and without AVX2.
TEST(Keywords, OnePassAgreesWithTheRuleAroundEveryStep) {
    const std::vector<KeywordSlice> slices = {
        logmodel::SliceCall,      logmodel::SliceOutcome, logmodel::SliceDropped, logmodel::SliceMailStart,
        logmodel::SliceAppReturn, logmodel::SliceStatus,  logmodel::SliceBody,    logmodel::SliceWriter};
    for (const bool vector : {true, false}) {
        const VectorSearch use(vector);
        for (const KeywordSlice& slice : slices) {
            for (int k = slice.First; k < slice.First + slice.Count; ++k) {
                const std::string keyword = logmodel::Keywords[k];
                const std::string other = logmodel::Keywords[slice.First + (k - slice.First + 1) % slice.Count];
                for (int offset = 0; offset <= 70; ++offset) {
                    for (int variant = 0; variant < 12; ++variant) {
                        const int tagPlace = variant % 3;  // 0 before, 1 after the keyword, 2 none
                        const int tail = variant / 3;      // what follows the keyword on its line
                        std::string line(static_cast<std::size_t>(offset), 'q');
                        if (tagPlace == 0)
                            line.replace(0, std::min<std::size_t>(5, line.size()), "XEN  ", 0, std::min(5, offset));
                        line += keyword;
                        if (tagPlace == 1) line += "xen  ";
                        if (tail == 1) line += other;
                        if (tail == 2) line += std::string(31 - line.size() % 32, '.');  // CR at a step's last byte
                        if (tail == 3) line += " " + keyword;
                        for (const std::string& after : {std::string(), std::string("Sysop:"), std::string("\r")}) {
                            const std::string text = line + "\r\n" + after;
                            for (const bool tag : {true, false})
                                ASSERT_TRUE(LineSearchAgreesWithTheRule(text, line.size(), slice, tag))
                                    << "avx2 " << vector;
                        }
                        // Without its CR LF, the line (the text's last) has no keyword and no end.
                        std::int32_t cr = -2;
                        const KeywordHit got = InLine(line.data(), 0, static_cast<std::int32_t>(line.size()),
                                                      slice.First, slice.Count, false, &cr);
                        ASSERT_EQ(cr, -1) << line;
                        ASSERT_EQ(got.Number, slice.Count + 1) << line;
                    }
                }
            }
        }
    }
}

// Lines with the usual head and tag, searched from just after the tag: each
// keyword of the slices at every offset from there across the 32-byte
// steps, with an earlier or later keyword of its slice behind it, the line
// end right after it or on a step's last byte, and the text ending at the
// line end or a little after (where the general pass takes over).
TEST(Keywords, AfterTheUsualHeadAgreesWithTheRuleAroundEveryStep) {
    const std::string head = "+ 07 Jan 12:34:56 XEN  ";
    const std::vector<KeywordSlice> slices = {logmodel::SliceCall,      logmodel::SliceOutcome,
                                              logmodel::SliceDropped,   logmodel::SliceMailStart,
                                              logmodel::SliceAppReturn, logmodel::SliceBody};
    for (const KeywordSlice& slice : slices) {
        for (int k = slice.First; k < slice.First + slice.Count; ++k) {
            const std::string keyword = logmodel::Keywords[k];
            const std::string earlier = logmodel::Keywords[slice.First];
            const std::string later = logmodel::Keywords[slice.First + slice.Count - 1];
            for (int offset = 0; offset <= 70; ++offset) {
                for (int tail = 0; tail < 4; ++tail) {
                    std::string line = head + std::string(static_cast<std::size_t>(offset), 'q') + keyword;
                    if (tail == 1) line += " " + earlier;
                    if (tail == 2) line += "(" + later;
                    if (tail == 3) line += std::string(31 - (line.size() - head.size()) % 32, '.');
                    for (const std::string& after :
                         {std::string(), std::string("\r"), std::string("Sysop: x\r\n"), std::string(40, '.')}) {
                        const std::string text = line + "\r\n" + after;
                        ASSERT_TRUE(LineSearchAgreesWithTheRule(text, line.size(), slice, true));
                    }
                }
            }
        }
    }
}

// Lines with the usual head and tag whose first word is each keyword of the
// slice, a keyword with its last byte changed, or a byte with bit 7 set that
// is a keyword's first letter but for it; behind it each keyword of the
// slice at offsets across the 32-byte steps, so that one found first must
// give way to one earlier in the table wherever it comes, and one later in
// the table changes nothing.
TEST(Keywords, AfterTheUsualHeadTheFirstWordGivesWayToEarlierKeywords) {
    const std::string head = "  07 Jan 12:34:56 XEN  ";
    for (const KeywordSlice& slice : {logmodel::SliceBody, logmodel::SliceOutcome, logmodel::SliceCall}) {
        std::vector<std::string> firsts;
        for (int k = slice.First; k < slice.First + slice.Count; ++k) {
            const std::string keyword = logmodel::Keywords[k];
            firsts.push_back(keyword);
            firsts.push_back(keyword.substr(0, keyword.size() - 1) + "#");
            firsts.push_back(static_cast<char>(keyword[0] | 0x80) + keyword.substr(1));
        }
        for (const std::string& first : firsts) {
            for (int k = slice.First; k < slice.First + slice.Count; ++k) {
                for (const int offset : {0, 1, 5, 8, 9, 27, 28, 31, 32, 33, 40, 59, 63, 64, 70}) {
                    const std::string line =
                        head + first + std::string(static_cast<std::size_t>(offset), '.') + logmodel::Keywords[k];
                    const std::string text = line + "\r\n" + std::string(40, '.');
                    ASSERT_TRUE(LineSearchAgreesWithTheRule(text, line.size(), slice, true));
                }
            }
        }
    }
}

// Dense lines (as above) after the usual head and tag, the text ending at
// the line end or a few bytes to a few steps later: every slice the walk
// searches agrees with the rule, and nothing past the text is read.
TEST(Keywords, AfterTheUsualHeadAgreesWithTheRuleOnDenseLines) {
    std::mt19937 random(4242);
    const std::vector<std::string> parts = DenseParts();
    const std::vector<KeywordSlice> slices = {
        logmodel::SliceCall,      logmodel::SliceOutcome, logmodel::SliceDropped, logmodel::SliceMailStart,
        logmodel::SliceAppReturn, logmodel::SliceStatus,  logmodel::SliceBody,    logmodel::SliceWriter};
    for (int round = 0; round < 20000; ++round) {
        std::string line = "+ 07 Jan 12:34:56 XEN  ";
        const int n = static_cast<int>(random() % 8);
        for (int i = 0; i < n; ++i)
            line += random() % 3 == 0 ? std::string(random() % 12, "x. \xE9"[random() % 4])
                                      : parts[random() % parts.size()];
        line += "\r\n";
        const std::string after = std::string(80, 'S').substr(0, random() % 80);
        const std::size_t size = line.size() + after.size();
        const std::unique_ptr<char[]> block(new char[size]);
        std::memcpy(block.get(), line.data(), line.size());
        std::memcpy(block.get() + line.size(), after.data(), after.size());
        const std::string text(block.get(), size);
        const auto limit = static_cast<std::int32_t>(size);
        for (const KeywordSlice& slice : slices) {
            const KeywordHit want = Reference(text, 0, slice.First, slice.Count, true);
            std::int32_t cr = -2;
            const KeywordHit got = InLine(block.get(), 0, limit, slice.First, slice.Count, true, &cr);
            ASSERT_EQ(cr, static_cast<std::int32_t>(line.find("\r\n"))) << round;
            ASSERT_EQ(got.Number, want.Number) << round << " slice " << slice.First << " " << text;
            ASSERT_EQ(got.Column, want.Column) << round << " slice " << slice.First << " " << text;
        }
    }
}

// A CR LF pair split over a step, lone CRs and LFs before it, and lines
// that start anywhere in the text: the line end found is the first pair.
TEST(Keywords, OnePassFindsTheFirstCrLf) {
    for (const bool vector : {true, false}) {
        const VectorSearch use(vector);
        for (int length = 0; length < 100; ++length) {
            std::string text(static_cast<std::size_t>(length), 'a');
            for (int i = 0; i < length; i += 7) text[static_cast<std::size_t>(i)] = i % 2 == 0 ? '\r' : '\n';
            text += "\r\nMailing";
            for (std::int32_t start = 0; start < static_cast<std::int32_t>(text.size()); start += 13) {
                std::int32_t cr = -2;
                InLine(text.data(), start, static_cast<std::int32_t>(text.size()), 0, 2, true, &cr);
                ASSERT_EQ(cr, logmodel::FindCrLf(text.data(), start, static_cast<std::int32_t>(text.size())))
                    << length << " " << start;
            }
        }
    }
}

}  // namespace

namespace {

// The whole session model of a text, as the report writes it.
std::string Model(const std::string& text) {
    logmodel::ResetRunWide();
    logmodel::LogFileRec entry;
    entry.Storage.reset(new logmodel::FileStorage);
    entry.Storage->Copy.assign(text.begin(), text.end());
    entry.Buffer = entry.Storage->Copy.data();
    entry.BufferSize = static_cast<std::int32_t>(text.size());
    std::vector<logmodel::DialAttempt> dials;
    logmodel::AssembleSessions(entry.Buffer, entry.BufferSize, entry, &dials);
    std::string out;
    logmodel::AppendFileRecord(out, 1, "F", entry, logmodel::FileFacts{true});
    std::uint32_t number = 0;
    for (const logmodel::SessionRec& session : entry.Sessions) logmodel::AppendSessionRecord(out, 1, ++number, session);
    for (const logmodel::DialAttempt& dial : dials) logmodel::AppendDialRecord(out, 1, dial);
    return out;
}

// The walk over generated logs and over lines cut and mixed at random
// builds the same sessions with the AVX2 search and without it.
TEST(Keywords, SessionsAreTheSameWithAndWithoutAvx2) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    std::vector<std::string> texts;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) texts.push_back(loggen::GenerateLog(150000, seed));
    std::mt19937 random(99);
    const std::string generated = loggen::GenerateLog(60000, 9);
    for (int round = 0; round < 20; ++round) {
        // Whole lines in a random order, some cut short or joined.
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < generated.size();) {
            const std::size_t end = generated.find("\r\n", at);
            if (end == std::string::npos) break;
            lines.push_back(generated.substr(at, end + 2 - at));
            at = end + 2;
        }
        std::string text;
        for (int i = 0; i < 400; ++i) {
            std::string line = lines[random() % lines.size()];
            if (random() % 15 == 0) line = line.substr(0, random() % line.size());
            text += line;
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const std::string with = [&] {
            const VectorSearch use(true);
            return Model(text);
        }();
        const VectorSearch use(false);
        ASSERT_EQ(Model(text), with);
    }
}

}  // namespace
