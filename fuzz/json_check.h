// Whether each line of a text is a JSON object with a string "type". Built
// without the fuzzer's coverage, so the parser's own branches do not count
// as progress of the fuzz run.
#pragma once

#include <string_view>

bool EveryLineIsAJsonRecord(std::string_view text);
