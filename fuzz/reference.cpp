/*
 * Byte-at-a-time scanners and a JSON line check, with no state shared between them. The searches
 * give a zero-based index, or -1 when nothing is found, while LineLength falls back to the whole
 * size.
 */
#include "reference.h"

#include <nlohmann/json.hpp>

namespace reference {

bool EveryLineIsAJsonRecord(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return false;
        const nlohmann::json record = nlohmann::json::parse(text.substr(0, end), nullptr, false);
        if (record.is_discarded() || !record.is_object()) return false;
        const auto type = record.find("type");
        if (type == record.end() || !type->is_string()) return false;
        text.remove_prefix(end + 1);
    }
    return true;
}

std::int32_t FindLineEnd(std::string_view bytes) {
    // Written as i + 1 < size because size() - 1 would wrap around on empty input.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n') return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t LineLength(std::string_view bytes) {
    // A carriage return anywhere wins over an earlier line feed: "a\nb\r" gives 3, not 1.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\r') return static_cast<std::int32_t>(i);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') return static_cast<std::int32_t>(i);
    return static_cast<std::int32_t>(bytes.size());
}

std::int32_t SkipBlanks(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    return static_cast<std::int32_t>(i);
}

std::int32_t FindByte(std::string_view bytes, char byte) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == byte) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t LineBreakLength(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\r' && bytes[1] == '\n') return 2;
    if (!bytes.empty() && (bytes[0] == '\r' || bytes[0] == '\n')) return 1;
    return 0;
}

std::int32_t FindText(std::string_view bytes, std::string_view pattern) {
    // Only a to z are folded, so bytes outside ASCII must match exactly.
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (pattern.empty()) return -1;
    // The sum keeps a pattern longer than the text from matching, where a subtraction would wrap.
    for (std::size_t i = 0; i + pattern.size() <= bytes.size(); ++i) {
        std::size_t k = 0;
        while (k < pattern.size() && fold(bytes[i + k]) == fold(pattern[k])) ++k;
        if (k == pattern.size()) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// The column counts from 0: in "ab\ncd" with at 4 the line feed is met at d = 2, which gives 1.
// The result is -1 when bytes[at] is itself a line feed, and also when none lies within maxBack
// bytes, even on the first line. The caller must keep at below bytes.size().
std::int32_t LineColumn(std::string_view bytes, std::size_t at, std::int32_t maxBack) {
    for (std::int32_t d = 0; d < maxBack && static_cast<std::size_t>(d) <= at; ++d)
        if (bytes[at - static_cast<std::size_t>(d)] == '\n') return d - 1;
    return -1;
}

std::uint32_t CrLfPairs(std::string_view bytes) {
    std::uint32_t pairs = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) pairs += bytes[i] == '\r' && bytes[i + 1] == '\n';
    return pairs;
}

}  // namespace reference
