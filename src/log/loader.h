// Reading a log file whole into one memory block, and the line cursor that
// walks the loaded text (lines end with a CR directly followed by LF).
#pragma once

#include <cstdint>
#include <string>

#include "support/memory.h"
#include "support/short_string.h"

namespace logmodel {

// What one load found, for the messages given after the screen is restored.
// Reason is empty when the file was read whole; otherwise it says why the file
// was not read ("No such file or directory", "Is a directory", ...) or why
// only part of it was (Cut, Damaged).
struct LoadOutcome {
    bool Read = false;     // opened and read (an empty file counts as read)
    bool Cut = false;      // longer than 2147483647 bytes: only that much was taken
    bool Damaged = false;  // its data broke off: what came before the fault was taken
    std::string Reason;
};

// Reads the file at path (never created, opened read-only while others may
// write to it) into a new block. Returns the bytes read (at most the size the
// file had when opened; the block's Size may be larger if the read came up
// short), 0 for an empty file and -1 when it cannot be opened or read. On 0 and
// -1 no block is left in block (Data stays null). The caller owns the block.
// When outcome is given it is filled for every end.
std::int32_t LoadFile(const support::ShortString& path, support::Block& block, LoadOutcome* outcome = nullptr);

// Start of the line that the cursor last left by NextLine; the caller sets it
// to 0 before each file is walked.
extern std::int32_t PrevLineStart;

// From position (a line start) with remaining bytes up to the end of text:
// the start of the next line, counting the CR LF passed in counter and
// leaving position in PrevLineStart; position + remaining when no CR LF is left.
std::int32_t NextLine(const char* text, std::int32_t position, std::int32_t remaining, std::uint32_t& counter);

}  // namespace logmodel
