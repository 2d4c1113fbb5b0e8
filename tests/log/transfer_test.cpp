/*
 * Assembles short made-up logs and checks which file transfers each session lists, with their
 * names, sizes, sums and rates. A start line such as HSend or HRecv leaves a file pending, and a
 * later Sent or Rcvd line completes it; the seconds between the two give the rate. Sent names keep
 * their path, while received names lose it and are put in capitals. Names can point into the log's
 * buffer, so a record's names are good only as long as the assembled entry is kept.
 */
#include "log/transfer.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_fixtures.h"

namespace {

using logmodel::ProtocolTypes;
using logtest::Assemble;
using logtest::Join;
using logtest::X;

// One incoming session holding the given body lines (valid until the next call).
logmodel::SessionRec Session(std::initializer_list<std::string> body) {
    // Static because the returned record is a copy whose names can still point into this entry's
    // buffer; with a local entry they would dangle on return. The next call assigns over it, so
    // finish with one result before asking for another.
    static logmodel::LogFileRec entry;
    std::string text = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:00", "Emsi receive")});
    for (const std::string& line : body) text += line + "\r\n";
    text += X("12:30:00", "Incoming session for 30:00") + "\r\n";
    entry = Assemble(text);
    // EXPECT and not ASSERT, which returns without a value and cannot stand in a function that
    // returns a record. The empty record below keeps a failed assembly from indexing an empty
    // list.
    EXPECT_EQ(entry.Sessions.size(), 1u);
    return entry.Sessions.empty() ? logmodel::SessionRec() : entry.Sessions[0];
}

std::string Name(const logmodel::TransferRec& t) { return logmodel::TransferName(t).Str(); }

TEST(Transfer, SentFileWithRate) {
    // 1234 bytes in two seconds give the rate of 617. The name keeps its directory, and its 14
    // characters set the width.
    const auto s = Session({X("12:00:10", "HSend: C:\\OUT\\ABC.PKT (1234 bytes)"), X("12:00:12", "Sent-H ABC.PKT")});
    ASSERT_EQ(s.SentList().size(), 1u);
    EXPECT_EQ(Name(s.SentList()[0]), "C:\\OUT\\ABC.PKT");
    EXPECT_EQ(s.SentList()[0].Size, 1234);
    EXPECT_EQ(s.SentNameWidth, 14);
    EXPECT_EQ(s.SentCount, 1);
    EXPECT_EQ(s.SentBytes, 1234);
    EXPECT_EQ(s.SentCps, 617);
    EXPECT_EQ(s.Protocol, ProtocolTypes::Hydra);
}

TEST(Transfer, ReceivedFileInTheSameSecond) {
    // Start and completion share a second, so there is no time to divide by: the rate stays 0,
    // while count and bytes are still added.
    const auto s = Session({X("12:00:10", "HRecv: c:\\in\\abc.pkt (1000)"), X("12:00:10", "Rcvd-H ABC.PKT")});
    ASSERT_EQ(s.RecvList().size(), 1u);
    EXPECT_EQ(Name(s.RecvList()[0]), "ABC.PKT");
    EXPECT_EQ(s.RecvList()[0].Size, 1000);
    EXPECT_EQ(s.RecvCount, 1);
    EXPECT_EQ(s.RecvBytes, 1000);
    EXPECT_EQ(s.RecvCps, 0);
    EXPECT_EQ(s.SentNameWidth, 0);  // received names are not measured
}

// Names that stand in the log as kept point there; a received name with
// small letters is a copy in capitals.
TEST(Transfer, NamesPointIntoTheLogWhereTheyStandThere) {
    // Assembled here and not through Session because the checks need the entry's buffer. Being
    // static, the entry can be used in the lambda below without a capture.
    static logmodel::LogFileRec entry;
    const std::string text = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:00", "Emsi receive"),
                                   X("12:00:10", "HSend: C:\\OUT\\ABC.PKT (1234 bytes)"),
                                   X("12:00:12", "Sent-H ABC.PKT"), X("12:00:13", "HRecv: D:\\IN\\B.ZIP (10)"),
                                   X("12:00:14", "Rcvd-H B.ZIP"), X("12:00:15", "HRecv: d:\\in\\c.zip (20)"),
                                   X("12:00:16", "Rcvd-H C.ZIP"), X("12:30:00", "Incoming session for 30:00")});
    entry = Assemble(text);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    const auto& s = entry.Sessions[0];
    ASSERT_EQ(s.SentList().size(), 1u);
    ASSERT_EQ(s.RecvList().size(), 2u);
    auto inText = [](const logmodel::TransferRec& t) {
        // Compared as integers, since ordering pointers into unrelated memory has no specified
        // result and a copied name lies outside the buffer. The name's end is tested too, so it
        // must lie in the log as a whole.
        const auto at = reinterpret_cast<std::uintptr_t>(t.FileName);
        const auto start = reinterpret_cast<std::uintptr_t>(entry.Buffer);
        return at >= start && at + t.FileNameLength <= start + static_cast<std::uintptr_t>(entry.BufferSize);
    };
    EXPECT_EQ(Name(s.SentList()[0]), "C:\\OUT\\ABC.PKT");
    EXPECT_TRUE(inText(s.SentList()[0]));
    EXPECT_EQ(Name(s.RecvList()[0]), "B.ZIP");
    EXPECT_TRUE(inText(s.RecvList()[0]));
    EXPECT_EQ(Name(s.RecvList()[1]), "C.ZIP");
    EXPECT_FALSE(inText(s.RecvList()[1]));
}

TEST(Transfer, RatesRoundHalfAwayFromZero) {
    // Two exact halves tell this rounding from rounding to even: 500.5 gives 501 and 250.5 gives
    // 251, where the latter would give 500 and 250. The last call has 6442450944 bytes in one
    // second, too many for a 32-bit rate.
    EXPECT_EQ(logmodel::TransferRate(1000, 3), 333);
    EXPECT_EQ(logmodel::TransferRate(1001, 2), 501);
    EXPECT_EQ(logmodel::TransferRate(1002, 4), 251);
    EXPECT_EQ(logmodel::TransferRate(0, 5), 0);
    EXPECT_EQ(logmodel::TransferRate(std::int64_t{6} << 30, 1), 2147483647);  // held at the largest rate
    const auto s = Session({X("12:00:10", "ZRecv/32 D:\\IN\\A.ZIP (1000 bytes)"), X("12:00:13", "Rcvd-Z A.ZIP")});
    EXPECT_EQ(s.RecvCps, 333);
    EXPECT_EQ(s.Protocol, ProtocolTypes::ZedZap);
}

TEST(Transfer, SizesThatListNothing) {
    // A size of zero, none at all, a negative one, one with a second number after it and one
    // without digits. A completion follows each, so the list is empty because of the size and not
    // for want of an end.
    for (const char* start : {"HSend: A.PKT (0)", "HSend: A.PKT", "HSend: A.PKT (1234 bytes, 3 sec)",
                              "HSend: A.PKT (-5)", "HSend: A.PKT (bytes)"}) {
        const auto s = Session({X("12:00:10", start), X("12:00:12", "Sent-H A.PKT")});
        EXPECT_TRUE(s.SentList().empty()) << start;
        EXPECT_EQ(s.SentCount, 0) << start;
        EXPECT_EQ(s.SentCps, 0) << start;
    }
}

TEST(Transfer, StatusStartLinesOnlySetTheProtocol) {
    for (const char* status :
         {"HSend: End of batch", "HSend: Transmitting from offset 0", "HSend: bad crc, retrying"}) {
        // The status line stands between a ZedZap start and its completion. It switches the
        // protocol to Hydra, yet must neither replace nor drop the pending A.PKT.
        const auto s = Session({X("12:00:01", "ZedZap mailsession"), X("12:00:10", "ZSend/32 A.PKT (500)"),
                                X("12:00:11", status), X("12:00:12", "Sent-Z A.PKT")});
        EXPECT_EQ(s.Protocol, ProtocolTypes::Hydra) << status;
        ASSERT_EQ(s.SentList().size(), 1u) << status;  // the pending file is untouched
        EXPECT_EQ(Name(s.SentList()[0]), "A.PKT") << status;
    }
}

TEST(Transfer, PairingRules) {
    // Two start lines before one completion: only the second file.
    auto s = Session({X("12:00:10", "HSend: FIRST.PKT (100)"), X("12:00:11", "HSend: SECOND.PKT (200)"),
                      X("12:00:12", "Sent-H SECOND.PKT")});
    ASSERT_EQ(s.SentList().size(), 1u);
    EXPECT_EQ(Name(s.SentList()[0]), "SECOND.PKT");
    // 200 bytes over the one second since the second start line; timed from the first start it
    // would be 100.
    EXPECT_EQ(s.SentCps, 200);

    // A completion with nothing pending, and a second one for the same file.
    s = Session({X("12:00:09", "Sent-H NOTHING"), X("12:00:10", "HSend: A.PKT (100)"), X("12:00:11", "Sent-H A.PKT"),
                 X("12:00:12", "Sent-H A.PKT")});
    // Three completions but one start line: the first finds nothing pending, and the second uses
    // the file up, so the third has nothing left to list.
    EXPECT_EQ(s.SentList().size(), 1u);

    // A completion does not look at the protocol that started the file.
    s = Session({X("12:00:10", "ZSend/32 A.PKT (100)"), X("12:00:11", "Sent-H A.PKT"),
                 X("12:00:12", "HRecv: x:b.mo1 (10)"), X("12:00:13", "Rcvd-Z B.MO1")});
    ASSERT_EQ(s.SentList().size(), 1u);
    ASSERT_EQ(s.RecvList().size(), 1u);
    // A drive with no backslash after it is cut off like a directory.
    EXPECT_EQ(Name(s.RecvList()[0]), "B.MO1");
}

TEST(Transfer, ListsKeepLogOrderAndSums) {
    const auto s = Session({
        X("12:00:10", "HSend: C:\\OUT\\LONGER_NAME.PKT (100)"),
        X("12:00:11", "Sent-H x"),
        X("12:00:11", "HSend: B.PKT (50)"),
        X("12:00:12", "Sent-H x"),
        X("12:00:12", "HRecv: D:\\IN\\sub\\one.arc (2000000000)"),
        X("12:00:14", "Rcvd-H x"),
        X("12:00:14", "HRecv: two.arc (2000000000)"),
        X("12:00:16", "Rcvd-H x"),
    });
    ASSERT_EQ(s.SentList().size(), 2u);
    EXPECT_EQ(Name(s.SentList()[0]), "C:\\OUT\\LONGER_NAME.PKT");
    EXPECT_EQ(Name(s.SentList()[1]), "B.PKT");
    // The width is that of the longest sent name, not the last: 7 characters of path and 15 of
    // name.
    EXPECT_EQ(s.SentNameWidth, 22);
    EXPECT_EQ(s.SentBytes, 150);
    // The rate covers the whole direction: 150 bytes over 1 + 1 seconds. The received files below
    // likewise take 2 + 2 seconds for 4000000000 bytes.
    EXPECT_EQ(s.SentCps, 75);
    ASSERT_EQ(s.RecvList().size(), 2u);
    EXPECT_EQ(Name(s.RecvList()[0]), "ONE.ARC");
    EXPECT_EQ(Name(s.RecvList()[1]), "TWO.ARC");
    EXPECT_EQ(s.RecvBytes, 4000000000LL);  // more than 2 GiB stays positive
    EXPECT_EQ(s.RecvCps, 1000000000);
}

// The start line's rest, its parenthesised size and its file name, read
// in one pass where the rest ends within 64 bytes at its CR LF and the
// general way otherwise: each line once in the middle of a log and once at
// its very end (where the pass may not read 64 bytes ahead), with rests
// about 64 bytes long and the bytes the pass looks for in every place.
TEST(Transfer, StartLinesReadTheSameInOnePassAndAtTheTextsEnd) {
    struct Case {
        std::string start;  // after the head; "HSend:" or "HRecv:" first
        std::string name;   // the listed name ("" with size 0: nothing listed)
        std::int32_t size;
        // Whether the listed name points into the log. It is false where small letters in the name
        // itself forced a copy in capitals; small letters in a directory that is cut off do not
        // matter.
        bool inText;
    };
    auto nameOf = [](std::size_t n) { return std::string(n - 4, 'N') + ".PKT"; };  // n bytes
    // The size is read at the first opening parenthesis, even one inside the name: A(1).PKT (7
    // bytes) lists 1 byte. A tab before the parenthesis does not end the name as a space does.
    // Text after the number is ignored if it holds no digit, so 5x gives 5, but 5x6 and 12 34 list
    // nothing. A $ makes the number hexadecimal, so $10 is 16. The largest size taken is
    // 2147483647; one more lists nothing.
    std::vector<Case> cases = {
        {"HSend: C:\\OUT\\ABC.PKT (1234 bytes)", "C:\\OUT\\ABC.PKT", 1234, true},
        {"HRecv: c:\\fido\\in\\ABC.PKT (99 bytes)", "ABC.PKT", 99, true},
        {"HRecv: c:\\fido\\in\\abc.Pkt (5)", "ABC.PKT", 5, false},
        {"HRecv: x\\y:Z.PKT (5)", "Z.PKT", 5, true},
        {"HRecv: x:y\\Z.PKT (5)", "Z.PKT", 5, true},
        {"HRecv: C:\\IN\\ (3)", "", 3, true},
        {"HSend: A(1).PKT (7 bytes)", "A(1).PKT", 1, true},
        {"HSend: A.PKT (12) (34 bytes)", "A.PKT", 12, true},
        {"HSend: A.PKT\rB (8)", "A.PKT", 8, true},
        {"HSend:\t \tA.PKT (8)", "A.PKT", 8, true},
        {"HSend: A.PKT\t(8)", "A.PKT\t(8)", 8, true},
        {"HSend: A.PKT (2147483647 bytes)", "A.PKT", 2147483647, true},
        {"HSend: A.PKT (2147483648 bytes)", "", 0, true},
        {"HSend: A.PKT (1234 bytes", "", 0, true},
        {"HSend: A.PKT (1234 byte)", "A.PKT", 1234, true},
        {"HSend: A.PKT (12 34)", "", 0, true},
        // Sizes of eight digits and more, and sizes that are not plain digits.
        {"HSend: ABCDEFGH.PKT (12345678 bytes)", "ABCDEFGH.PKT", 12345678, true},
        {"HSend: ABCDEFGH.PKT (123456789 bytes)", "ABCDEFGH.PKT", 123456789, true},
        {"HSend: ABCDEFGH.PKT (00000042 bytes)", "ABCDEFGH.PKT", 42, true},
        {"HSend: ABCDEFGH.PKT (5x)", "ABCDEFGH.PKT", 5, true},
        {"HSend: ABCDEFGH.PKT (5x6)", "", 0, true},
        {"HSend: ABCDEFGH.PKT ( 5 bytes)", "ABCDEFGH.PKT", 5, true},
        {"HSend: ABCDEFGH.PKT (+7)", "ABCDEFGH.PKT", 7, true},
        {"HSend: ABCDEFGH.PKT ($10)", "ABCDEFGH.PKT", 16, true},
        {"HSend: ABCDEFGH.PKT (9:)", "ABCDEFGH.PKT", 9, true},
        {"HSend: ABCDEFGH.PKT (/9)", "", 0, true},
    };
    // Here rest counts from the name's first byte to the closing parenthesis: rest - 4 bytes of
    // name, then the 4 of " (5)". 62 to 65 lie around the 64-byte reach of the one pass, and 300
    // goes past the 255 that are kept.
    for (const std::size_t rest : {62u, 63u, 64u, 65u, 200u, 300u}) {
        const std::string name = nameOf(rest - 4);
        // A rest beyond 255 bytes is kept cut to 255, and so is its name.
        cases.push_back({"HSend: " + name + " (5)", name.substr(0, 255), 5, true});
        cases.push_back({"HRecv: d:\\" + name.substr(3) + " (5)", name.substr(3, 252), 5, true});
    }
    for (const Case& c : cases) {
        // The second letter tells HSend from HRecv. The completion has to be of the same
        // direction, but its name is not compared, so a plain x will do.
        const bool send = c.start[1] == 'S';
        const std::string completion = send ? "Sent-H x" : "Rcvd-H x";
        const std::string head = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:00", "Emsi receive")});
        for (const bool atEnd : {false, true}) {
            std::string text = head + X("12:00:10", c.start) + "\r\n" + X("12:00:12", completion) + "\r\n";
            // Without this line the log stops after the completion, and the unclosed session must
            // still be assembled with its transfer.
            if (!atEnd) text += X("12:30:00", "Incoming session for 30:00") + "\r\n";
            static logmodel::LogFileRec entry;
            entry = Assemble(text);
            ASSERT_EQ(entry.Sessions.size(), 1u) << c.start;
            const auto& s = entry.Sessions[0];
            const auto list = send ? s.SentList() : s.RecvList();
            const std::string where = c.start + (atEnd ? " (at the end)" : "");
            if (c.size == 0) {
                EXPECT_TRUE(list.empty()) << where;
                continue;
            }
            ASSERT_EQ(list.size(), 1u) << where;
            EXPECT_EQ(Name(list[0]), c.name) << where;
            EXPECT_EQ(list[0].Size, c.size) << where;
            const auto at = reinterpret_cast<std::uintptr_t>(list[0].FileName);
            const auto start = reinterpret_cast<std::uintptr_t>(entry.Buffer);
            EXPECT_EQ(at >= start && at < start + static_cast<std::uintptr_t>(entry.BufferSize), c.inText) << where;
            // Half a byte rounds up, so 5 bytes in 2 seconds give 3. The sum is done in 64 bits
            // because 2147483647 + 1 does not fit in 32.
            EXPECT_EQ(send ? s.SentCps : s.RecvCps, (std::int64_t{c.size} + 1) / 2) << where;  // in 2 seconds
        }
    }
}

TEST(Transfer, PendingFilesDoNotCrossSessions) {
    // Session expects exactly one session, so this log of two is assembled directly.
    const std::string text = Join({
        X("12:00:00", "Incoming call at 2400"),
        X("12:00:00", "Emsi receive"),
        X("12:00:01", "HSend: A.PKT (100)"),
        X("12:00:05", "Incoming session for 0:05"),
        X("12:01:00", "Incoming call at 2400"),
        X("12:01:00", "Emsi receive"),
        X("12:01:01", "Sent-H A.PKT"),
        X("12:01:05", "Incoming session for 0:05"),
    });
    const auto entry = Assemble(text);
    ASSERT_EQ(entry.Sessions.size(), 2u);
    // A.PKT is still pending when the first session closes and is dropped with it. The completion
    // in the second session then finds nothing to complete, although it names the same file.
    EXPECT_TRUE(entry.Sessions[0].SentList().empty());
    EXPECT_TRUE(entry.Sessions[1].SentList().empty());
}

}  // namespace
