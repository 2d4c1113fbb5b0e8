#include "log/report.h"

#include <array>
#include <cstdio>
#include <string>

#include "log/assembly.h"
#include "support/cp437.h"
#include "support/datetime.h"
#include "support/fidoaddr.h"
#include "support/text.h"

namespace logmodel {

namespace {

void Key(std::string& out, const char* key) {
    out += ',';
    out += '"';
    out += key;
    out += "\":";
}
void Number(std::string& out, const char* key, std::int64_t value) {
    Key(out, key);
    out += std::to_string(value);
}
void Bool(std::string& out, const char* key, bool value) {
    Key(out, key);
    out += value ? "true" : "false";
}
void String(std::string& out, const char* key, std::string_view value) {
    Key(out, key);
    AppendJsonString(out, value);
}

const char* KindName(ConnectTypes kind) {
    switch (kind) {
    case ConnectTypes::ConIn: return "in";
    case ConnectTypes::ConOut: return "out";
    case ConnectTypes::ConBbs: return "app";
    default: return "none";
    }
}

const char* ProtocolName(ProtocolTypes protocol) {
    switch (protocol) {
    case ProtocolTypes::Hydra: return "hydra";
    case ProtocolTypes::ZedZap: return "zedzap";
    default: return "unknown";
    }
}

void Files(std::string& out, std::span<const TransferRec> files) {
    Key(out, "files");
    out += '[';
    bool first = true;
    for (const TransferRec& file : files) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":";
        AppendJsonString(out, TransferName(file).View());
        out += ",\"size\":";
        out += std::to_string(file.Size);
        out += '}';
    }
    out += ']';
}

}  // namespace

namespace {

// One byte below 0x80 as JSON string content.
void AppendAsciiByte(std::string& out, char c) {
    static const char hex[] = "0123456789ABCDEF";
    const auto b = static_cast<std::uint8_t>(c);
    if (b == '"' || b == '\\') {
        out += '\\';
        out += c;
    } else if (b < 0x20 || b == 0x7F) {
        out += "\\u00";
        out += hex[b >> 4];
        out += hex[b & 15];
    } else {
        out += c;
    }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80)
            AppendAsciiByte(out, c);
        else
            support::AppendUtf8(out, support::Cp437ToUnicode(b));
    }
    out += '"';
}

void AppendJsonPath(std::string& out, std::string_view bytes) {
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            AppendAsciiByte(out, bytes[i]);
            ++i;
        } else if (const std::size_t n = support::Utf8SequenceLength(bytes.substr(i)); n != 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            support::AppendUtf8(out, support::Cp437ToUnicode(b));
            ++i;
        }
    }
    out += '"';
}

std::string IsoText(std::int32_t stamp) {
    // Days since 1970 to the civil date (the proleptic Gregorian calendar,
    // which agrees with the stamps' every-fourth-year rule from 1901 to 2099).
    std::int64_t days = stamp / 86400;
    std::int64_t seconds = stamp % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // A 32-bit stamp keeps every part small: the year within 1901-2038.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day), static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

void AppendFileRecord(std::string& out, int index, std::string_view path, const LogFileRec& entry,
                      const FileFacts& facts) {
    out += "{\"type\":\"file\"";
    Number(out, "index", index);
    Key(out, "path");
    AppendJsonPath(out, path);
    Key(out, "name");
    AppendJsonPath(out, entry.FileName.View());  // made of the path, so read as one
    Bool(out, "loaded", facts.Loaded);
    Bool(out, "cut", facts.Cut);
    Bool(out, "damaged", facts.Damaged);
    Number(out, "bytes", entry.BufferSize);
    Number(out, "lines", entry.LineCount);
    Number(out, "sessions", entry.SessionCount);
    Number(out, "apps", entry.AppCount);
    Number(out, "dials", entry.DialCount);
    Number(out, "failed_dials", entry.FailedDials);
    out += "}\n";
}

void AppendSessionRecord(std::string& out, int file, std::uint32_t number, const SessionRec& s) {
    out += "{\"type\":\"session\"";
    Number(out, "file", file);
    Number(out, "number", number);
    String(out, "kind", KindName(s.Kind));
    Number(out, "text_start", s.TextStart);
    Number(out, "text_length", s.TextLength);
    Number(out, "first_line", s.FirstLine);
    Number(out, "start", s.StartTime);
    String(out, "start_iso", IsoText(s.StartTime));
    String(out, "start_text", support::StampText(s.StartTime).View());
    Number(out, "duration", s.Duration);
    Bool(out, "online", s.Online);
    Bool(out, "password_error", s.PasswordError);
    Bool(out, "session_error", s.SessionError);
    Bool(out, "protected", s.Protected);
    String(out, "protocol", ProtocolName(s.Protocol));
    String(out, "address", support::AddrText(s.Address).View());
    Key(out, "akas");
    out += '[';
    for (std::size_t i = 0; i < s.AkaList().size(); ++i) {
        if (i != 0) out += ',';
        AppendJsonString(out, support::AddrText(s.AkaList()[i].Address).View());
    }
    out += ']';
    Number(out, "baud", s.Baud);
    Bool(out, "external_request", s.ExternalRequest);
    String(out, "request_processor", s.RequestProcessor());
    String(out, "application", s.Application());
    String(out, "sysop", SysopText(s).View());
    String(out, "system", NameText(s).View());
    String(out, "city", CityText(s).View());
    String(out, "mailer", MailerText(s).View());
    String(out, "phone", PhoneText(s).View());
    String(out, "flags", FlagsText(s).View());
    String(out, "time_diff", TimeDiffText(s).View());
    Key(out, "received");
    out += "{\"count\":" + std::to_string(s.RecvCount);
    Number(out, "bytes", s.RecvBytes);
    Number(out, "cps", s.RecvCps);
    Files(out, s.RecvList());
    out += '}';
    Key(out, "sent");
    out += "{\"count\":" + std::to_string(s.SentCount);
    Number(out, "bytes", s.SentBytes);
    Number(out, "cps", s.SentCps);
    Number(out, "name_width", s.SentNameWidth);
    Files(out, s.SentList());
    out += "}}\n";
}

void AppendDialRecord(std::string& out, int file, const DialAttempt& dial) {
    out += "{\"type\":\"dial\"";
    Number(out, "file", file);
    Number(out, "line", dial.Line);
    Number(out, "start", dial.Start);
    String(out, "start_iso", IsoText(dial.Start));
    String(out, "name", dial.Name);
    String(out, "address", support::AddrText(dial.Address).View());
    String(out, "result", dial.Connected ? "connected" : "failed");
    out += "}\n";
}

}  // namespace logmodel
