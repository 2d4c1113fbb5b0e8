// Reading a log file whole into one memory block, and the line cursor that
// walks the loaded text (lines end with a CR directly followed by LF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory.h"
#include "support/short_string.h"

namespace logmodel {

// What one load found, for the messages given after the screen is restored.
// Reason is empty when the file was read whole; otherwise it says why the file
// was not read ("No such file or directory", "Is a directory", ...) or why
// only part of it was (Cut, Damaged).
struct LoadOutcome {
    bool Read = false;     // opened and read (an empty file counts as read)
    bool Cut = false;      // longer than 2147483647 bytes (unpacked): only that much was taken
    bool Damaged = false;  // its packed data broke off or is corrupt: what came before the fault was taken
    std::string Reason;
    bool LfOnly = false;  // holds LF but not one CR LF: its text is one line
};

// The most a loaded text holds; the rest of a longer file is not taken.
inline constexpr std::int64_t LargestText = 2147483647;

// Reads the file at path (never created, opened read-only while others may
// write to it) into a new block of the program's own: a regular file is
// copied as it is at that moment, a pipe or a character device is read to its
// end (a terminal is not read). A gzip, bzip2, xz or zstd file (known by its
// first bytes) is unpacked whole, so the block holds the plain text.
// Returns the bytes in the text (at most the size the file had when opened;
// the block's Size may be larger if the read came up short), 0 for an empty
// file and -1 when it cannot be opened or read. On 0 and -1 no block is left
// in block (Data stays null). The caller owns the block. When outcome is
// given it is filled for every end.
std::int32_t LoadFile(const support::ShortString& path, support::Block& block, LoadOutcome* outcome = nullptr);

// Called about ten times a second while a pipe keeps the loader waiting for
// data (a named pipe nobody writes to yet), and after every 8 MiB read from a
// pipe or unpacked from a compressed file, so that the program can offer its
// break prompt during a long load; it may end the load by throwing (nothing
// of that file is kept). Null: nothing is called.
using WaitHook = void (*)();
extern WaitHook LoadWaitHook;

// Where the copy of a regular file goes: a block of at least size bytes made
// by support::AllocBlockToFill, given back with support::FreeBlock as any
// other (its Size may be larger than size). Null, as by default: a fresh
// block. A program that reads many files once each may hand out the blocks
// of files it is done with instead, whose pages it already has: copying into
// fresh memory costs several times what copying into touched memory does.
// Called on the loading thread only.
using FillBlockSource = void (*)(std::size_t size, support::Block& block);
extern FillBlockSource LoadFillBlock;

// The outcome of a path that the 255-character cut shortened: it is not opened.
LoadOutcome PathCutOutcome();

// The lines (without line ends) that tell the user what went wrong with one
// file, each "program: ...": "cannot read PATH: REASON" when it was not read
// or only in part, and "PATH: no CR LF line ends (lines end with LF only); it
// shows as one line". None for a file read whole with CR LF line ends or empty.
std::vector<std::string> LoadNotices(std::string_view program, std::string_view path, const LoadOutcome& outcome);

// Start of the line that the cursor last left by NextLine; the caller sets it
// to 0 before each file is walked.
extern std::int32_t PrevLineStart;

// From position (a line start) with remaining bytes up to the end of text:
// the start of the next line, counting the CR LF passed in counter and
// leaving position in PrevLineStart; position + remaining when no CR LF is left.
std::int32_t NextLine(const char* text, std::int32_t position, std::int32_t remaining, std::uint32_t& counter);

}  // namespace logmodel
