#include "log/transfer.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "log_fixtures.h"

namespace {

using logmodel::ProtocolTypes;
using logtest::Assemble;
using logtest::Join;
using logtest::X;

// One incoming session holding the given body lines (valid until the next call).
logmodel::SessionRec Session(std::initializer_list<std::string> body) {
    static logmodel::LogFileRec entry;
    std::string text = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:00", "Emsi receive")});
    for (const std::string& line : body) text += line + "\r\n";
    text += X("12:30:00", "Incoming session for 30:00") + "\r\n";
    entry = Assemble(text);
    EXPECT_EQ(entry.Sessions.size(), 1u);
    return entry.Sessions.empty() ? logmodel::SessionRec() : entry.Sessions[0];
}

std::string Name(const logmodel::TransferRec& t) { return logmodel::TransferName(t).Str(); }

TEST(Transfer, SentFileWithRate) {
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
    EXPECT_EQ(s.SentCps, 200);

    // A completion with nothing pending, and a second one for the same file.
    s = Session({X("12:00:09", "Sent-H NOTHING"), X("12:00:10", "HSend: A.PKT (100)"), X("12:00:11", "Sent-H A.PKT"),
                 X("12:00:12", "Sent-H A.PKT")});
    EXPECT_EQ(s.SentList().size(), 1u);

    // A completion does not look at the protocol that started the file.
    s = Session({X("12:00:10", "ZSend/32 A.PKT (100)"), X("12:00:11", "Sent-H A.PKT"),
                 X("12:00:12", "HRecv: x:b.mo1 (10)"), X("12:00:13", "Rcvd-Z B.MO1")});
    ASSERT_EQ(s.SentList().size(), 1u);
    ASSERT_EQ(s.RecvList().size(), 1u);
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
    EXPECT_EQ(s.SentNameWidth, 22);
    EXPECT_EQ(s.SentBytes, 150);
    EXPECT_EQ(s.SentCps, 75);
    ASSERT_EQ(s.RecvList().size(), 2u);
    EXPECT_EQ(Name(s.RecvList()[0]), "ONE.ARC");
    EXPECT_EQ(Name(s.RecvList()[1]), "TWO.ARC");
    EXPECT_EQ(s.RecvBytes, 4000000000LL);  // more than 2 GiB stays positive
    EXPECT_EQ(s.RecvCps, 1000000000);
}

TEST(Transfer, PendingFilesDoNotCrossSessions) {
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
    EXPECT_TRUE(entry.Sessions[0].SentList().empty());
    EXPECT_TRUE(entry.Sessions[1].SentList().empty());
}

}  // namespace
