// Small log fixtures for the session model tests: mailer lines with the
// usual head, joined with CR LF, assembled against a fixed Today.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "log/assembly.h"
#include "log/logfile.h"
#include "log/records.h"
#include "support/datetime.h"

namespace logtest {

// "+ 07 Jan hh:mm:ss XEN  message"
inline std::string X(std::string_view time, std::string_view message, std::string_view day = "07 Jan") {
    return "+ " + std::string(day) + " " + std::string(time) + " XEN  " + std::string(message);
}

inline std::string Join(std::initializer_list<std::string> lines, bool finalCrLf = true) {
    std::string text;
    bool first = true;
    for (const std::string& line : lines) {
        if (!first) text += "\r\n";
        first = false;
        text += line;
    }
    if (finalCrLf) text += "\r\n";
    return text;
}

// Assembles text as the first file of a run dated January 1997.
inline logmodel::LogFileRec Assemble(const std::string& text) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    logmodel::ResetRunWide();
    logmodel::LogFileRec entry;
    logmodel::LoadLogText(text, "TEST.LOG", entry);
    return entry;
}

// Stamp of 07 Jan 1997 hh:mm:ss.
inline std::int32_t Jan7(int h, int m, int s) { return 852595200 + h * 3600 + m * 60 + s; }

}  // namespace logtest
