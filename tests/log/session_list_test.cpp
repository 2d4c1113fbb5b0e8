#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "log/records.h"

namespace {

using logmodel::SessionList;
using logmodel::SessionRec;

constexpr std::size_t Chunk = SessionList::ChunkSize;

SessionRec Numbered(std::size_t n) {
    SessionRec session;
    session.TextStart = static_cast<std::int32_t>(n);
    session.FirstLine = static_cast<std::uint32_t>(n * 3);
    session.RecvBytes = static_cast<std::int64_t>(n) << 33;
    session.Online = (n % 2) != 0;
    return session;
}

// The list holds exactly the numbered records of want, in order, by index
// and by iteration.
void ExpectNumbers(const SessionList& list, const std::vector<std::size_t>& want) {
    ASSERT_EQ(list.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(list[i].TextStart, static_cast<std::int32_t>(want[i])) << i;
        ASSERT_EQ(list[i].RecvBytes, static_cast<std::int64_t>(want[i]) << 33) << i;
    }
    std::size_t i = 0;
    for (const SessionRec& session : list) ASSERT_EQ(session.FirstLine, want[i++] * 3);
    EXPECT_EQ(i, want.size());
}

}  // namespace

// Records are made where they are appended, not when their chunk is taken:
// a chunk that comes back from the pool still holds the bytes of the records
// it held, and a record appended there must be a fresh one all the same.
TEST(SessionListTest, RecordsAppendedIntoReusedChunksAreFresh) {
    for (int round = 0; round < 3; ++round) {
        SessionList list;
        for (std::size_t n = 0; n < 3 * Chunk + 5; ++n) {
            SessionRec& session = list.emplace_back();
            EXPECT_EQ(session.TextStart, 0);
            EXPECT_EQ(session.RecvBytes, 0);
            EXPECT_FALSE(session.Online);
            EXPECT_EQ(session.Lists, nullptr);
            EXPECT_EQ(session.Texts.Pool, nullptr);
            session = Numbered(n + 1);
        }
        std::vector<std::size_t> want;
        for (std::size_t n = 0; n < 3 * Chunk + 5; ++n) want.push_back(n + 1);
        ExpectNumbers(list, want);
    }
}

// Truncate inside a chunk, at a chunk's start and past the end, each followed
// by appends; and lists joined from partly filled pieces (from 0: the chunks
// are taken over; from a later index: the records are copied).
TEST(SessionListTest, TruncateAndTakeFromKeepTheRecordsInOrder) {
    const struct {
        std::size_t Count, KeepTo, Append;
    } truncates[] = {{Chunk * 2 + 7, Chunk + 3, Chunk}, {Chunk * 2, Chunk, 2}, {5, 9, Chunk + 1}, {Chunk, 0, 3}};
    for (const auto& c : truncates) {
        SessionList list;
        std::vector<std::size_t> want;
        for (std::size_t n = 0; n < c.Count; ++n) list.push_back(Numbered(n));
        list.Truncate(c.KeepTo);
        for (std::size_t n = 0; n < std::min(c.Count, c.KeepTo); ++n) want.push_back(n);
        for (std::size_t n = 0; n < c.Append; ++n) {
            list.push_back(Numbered(1000 + n));
            want.push_back(1000 + n);
        }
        ExpectNumbers(list, want);
    }

    const struct {
        std::size_t Size, From;
    } pieces[] = {{Chunk + 10, 0}, {3, 0}, {Chunk * 2, 0}, {Chunk + 40, 30}, {0, 0}, {7, 0}};
    SessionList joined;
    std::vector<std::size_t> want;
    std::size_t next = 0;
    for (const auto& piece : pieces) {
        SessionList part;
        for (std::size_t n = 0; n < piece.Size; ++n) {
            part.push_back(Numbered(next + n));
            if (n >= piece.From) want.push_back(next + n);
        }
        next += piece.Size;
        joined.TakeFrom(part, piece.From);
        EXPECT_TRUE(part.empty());
    }
    ExpectNumbers(joined, want);
    joined.push_back(Numbered(next));
    want.push_back(next);
    ExpectNumbers(joined, want);
    EXPECT_EQ(joined.back().TextStart, static_cast<std::int32_t>(next));
}
