// The command-line rules for naming log files: a first argument that ends in
// a directory separator names the log directory, and bare names after it are
// joined to it. On the command line "/", "\" and ":" all end a directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/short_string.h"

namespace logmodel {

// Position (1-based) of the last "/", "\" or ":" in path; 0 when none.
std::size_t CommandDirEnd(std::string_view path);

// path up to and including its directory end ("" when none).
support::ShortString CommandDirPart(std::string_view path);

// What follows the directory end.
support::ShortString CommandNamePart(std::string_view path);

// The FileName of a loaded path: its name part without a compression suffix
// (".gz", ".bz2", ".xz", ".zst" in any case), in upper case (a to z only),
// cut to 12 characters. "/var/log/mailer.log" and "/var/log/mailer.log.gz"
// give "MAILER.LOG".
support::ShortString LogFileName(std::string_view path);

// One path to load. Path is cut to 255 characters; Whole is false when that
// cut lost any (the argument, the log directory or both joined were longer),
// and such a path is not loaded: the cut text could name some other file.
struct LogPath {
    support::ShortString Path;
    bool Whole = true;
    std::string Given;  // the same path uncut, for messages
};

// The paths to load, in argument order: the directory rule (only argument 1,
// only when its name part is empty) and the path rule (an argument without
// any separator is joined to the log directory).
std::vector<LogPath> LogPaths(const std::vector<std::string_view>& args);

}  // namespace logmodel
