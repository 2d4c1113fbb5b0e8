// Where a text of unknown length goes while it comes in (a pipe read to its
// end, a compressed log unpacked): a block that grows as it fills, up to a
// limit. Once the limit is reached a one-byte probe takes the next byte, if
// there is one, to tell a text cut at the limit from one that ends there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/memory.h"

namespace logmodel {

class TextSink {
public:
    // firstRoom: the block's size at first (at most limit). progress, when
    // given, is called after every progressStep bytes taken, so that a long
    // load can be broken off (it may throw); the room handed out at a time is
    // at most one step, so that it is called as the text comes.
    TextSink(std::int64_t limit, std::size_t firstRoom, std::size_t progressStep, void (*progress)() = nullptr);
    ~TextSink();  // gives the block back unless it was handed on
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Room for the next bytes, room set to its size: in the block, or the
    // probe once the limit is reached. Null when the block cannot grow for
    // want of memory (nothing is lost: the bytes so far stay).
    char* Room(std::size_t& room);
    // bytes of the room last handed out were filled.
    void Took(std::size_t bytes);
    // Drops every byte after the first bytes (ones that turned out bad).
    void KeepOnly(std::size_t bytes);

    bool Cut() const { return cut_; }  // a byte came beyond the limit
    std::size_t Used() const { return used_; }

    // The text, its block trimmed to it; empty when there is none.
    support::Block Release();

private:
    support::Block block_;
    std::int64_t limit_;
    std::size_t next_;  // the block's size at its next growth
    std::size_t step_;
    void (*progress_)();
    std::size_t used_ = 0;
    std::size_t reported_ = 0;  // progress steps passed
    bool cut_ = false;
    char probe_ = 0;
};

}  // namespace logmodel
