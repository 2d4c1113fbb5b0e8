/*
 * Takes one line at a time off the front of the text and stops at the first that fails.
 */
#include "json_check.h"

#include <nlohmann/json.hpp>

bool EveryLineIsAJsonRecord(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without its line feed fails; an empty text passes.
        if (end == std::string_view::npos) return false;
        const nlohmann::json record = nlohmann::json::parse(text.substr(0, end), nullptr, false);
        if (record.is_discarded() || !record.is_object()) return false;
        const auto type = record.find("type");
        if (type == record.end() || !type->is_string()) return false;
        text.remove_prefix(end + 1);
    }
    return true;
}
