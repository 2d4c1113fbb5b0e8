#include "log/report.h"

#include <array>
#include <charconv>
#include <string>

#include "log/assembly.h"
#include "support/cp437.h"
#include "support/datetime.h"
#include "support/fidoaddr.h"
#include "support/text.h"

namespace logmodel {

namespace {

// How each byte reads inside a JSON string: printable ASCII as itself, the
// quote and backslash escaped, control bytes as \u00XX, bytes from 0x80 as
// their code page 437 character in UTF-8. Made once, so that a string is
// written with one copy per run of plain bytes and one per other byte.
struct ByteText {
    std::uint8_t Length;
    char Bytes[7];
};

constexpr std::array<ByteText, 256> MakeByteTexts() {
    std::array<ByteText, 256> table{};
    constexpr char hex[] = "0123456789ABCDEF";
    for (std::uint32_t b = 0; b < 256; ++b) {
        ByteText& t = table[b];
        if (b == '"' || b == '\\') {
            t = {2, {'\\', static_cast<char>(b)}};
        } else if (b < 0x20 || b == 0x7F) {
            t = {6, {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]}};
        } else if (b < 0x80) {
            t = {1, {static_cast<char>(b)}};
        } else {
            const char32_t cp = support::Cp437ToUnicode(static_cast<std::uint8_t>(b));
            if (cp < 0x800)
                t = {2, {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))}};
            else
                t = {3, {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (cp & 0x3F))}};
        }
    }
    return table;
}
constexpr std::array<ByteText, 256> ByteTexts = MakeByteTexts();

// A byte that a JSON string holds as it is.
constexpr bool Plain(std::uint8_t b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

void AppendByte(std::string& out, std::uint8_t b) {
    const ByteText& t = ByteTexts[b];
    out.append(t.Bytes, t.Length);
}

// The string content of bytes (no quotes), every byte after the table.
void AppendContent(std::string& out, std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* run = p;
        while (p < end && Plain(static_cast<std::uint8_t>(*p))) ++p;
        if (p != run) out.append(run, static_cast<std::size_t>(p - run));
        if (p < end) AppendByte(out, static_cast<std::uint8_t>(*p++));
    }
}

// A number in decimal.
void AppendNumber(std::string& out, std::int64_t value) {
    char text[24];
    const auto done = std::to_chars(text, text + sizeof text, value);
    out.append(text, static_cast<std::size_t>(done.ptr - text));
}

// Fields: the key is given with its comma, quotes and colon (",\"index\":"),
// so that each is one copy.
void Number(std::string& out, std::string_view key, std::int64_t value) {
    out += key;
    AppendNumber(out, value);
}
void Bool(std::string& out, std::string_view key, bool value) {
    out += key;
    out += value ? std::string_view("true") : std::string_view("false");
}
void String(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    AppendJsonString(out, value);
}
// A text known to need no escaping (names of kinds, results).
void Word(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '"';
    out += value;
    out += '"';
}

std::string_view KindName(ConnectTypes kind) {
    switch (kind) {
    case ConnectTypes::ConIn: return "in";
    case ConnectTypes::ConOut: return "out";
    case ConnectTypes::ConBbs: return "app";
    default: return "none";
    }
}

std::string_view ProtocolName(ProtocolTypes protocol) {
    switch (protocol) {
    case ProtocolTypes::Hydra: return "hydra";
    case ProtocolTypes::ZedZap: return "zedzap";
    default: return "unknown";
    }
}

void Files(std::string& out, std::span<const TransferRec> files) {
    out += ",\"files\":[";
    bool first = true;
    for (const TransferRec& file : files) {
        out += first ? std::string_view("{\"name\":") : std::string_view(",{\"name\":");
        first = false;
        AppendJsonString(out, TransferName(file).View());
        Number(out, ",\"size\":", file.Size);
        out += '}';
    }
    out += ']';
}

// Two digits of a number below 100.
void TwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// "YYYY-MM-DDThh:mm:ss" of a stamp, as a JSON string.
void AppendIso(std::string& out, std::int32_t stamp) {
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
    char text[21] = "\"0000-00-00T00:00:00";
    TwoDigits(text + 1, static_cast<int>(year / 100));
    TwoDigits(text + 3, static_cast<int>(year % 100));
    TwoDigits(text + 6, static_cast<int>(month));
    TwoDigits(text + 9, static_cast<int>(day));
    TwoDigits(text + 12, static_cast<int>(seconds / 3600));
    TwoDigits(text + 15, static_cast<int>(seconds / 60 % 60));
    TwoDigits(text + 18, static_cast<int>(seconds % 60));
    out.append(text, 20);
    out += '"';
}

}  // namespace


void AppendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    AppendContent(out, bytes);
    out += '"';
}

void AppendJsonPath(std::string& out, std::string_view bytes) {
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            AppendByte(out, b);
            ++i;
        } else if (const std::size_t n = support::Utf8SequenceLength(bytes.substr(i)); n != 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            AppendByte(out, b);
            ++i;
        }
    }
    out += '"';
}

std::string IsoText(std::int32_t stamp) {
    std::string out;
    AppendIso(out, stamp);
    return out.substr(1, out.size() - 2);
}

void AppendFileRecord(std::string& out, int index, std::string_view path, const LogFileRec& entry,
                      const FileFacts& facts) {
    Number(out, "{\"type\":\"file\",\"index\":", index);
    out += ",\"path\":";
    AppendJsonPath(out, path);
    out += ",\"name\":";
    AppendJsonPath(out, entry.FileName.View());  // made of the path, so read as one
    Bool(out, ",\"loaded\":", facts.Loaded);
    Bool(out, ",\"cut\":", facts.Cut);
    Bool(out, ",\"damaged\":", facts.Damaged);
    Number(out, ",\"bytes\":", entry.BufferSize);
    Number(out, ",\"lines\":", entry.LineCount);
    Number(out, ",\"sessions\":", entry.SessionCount);
    Number(out, ",\"apps\":", entry.AppCount);
    Number(out, ",\"dials\":", entry.DialCount);
    Number(out, ",\"failed_dials\":", entry.FailedDials);
    out += "}\n";
}

void AppendSessionRecord(std::string& out, int file, std::uint32_t number, const SessionRec& s) {
    Number(out, "{\"type\":\"session\",\"file\":", file);
    Number(out, ",\"number\":", number);
    Word(out, ",\"kind\":", KindName(s.Kind));
    Number(out, ",\"text_start\":", s.TextStart);
    Number(out, ",\"text_length\":", s.TextLength);
    Number(out, ",\"first_line\":", s.FirstLine);
    Number(out, ",\"start\":", s.StartTime);
    out += ",\"start_iso\":";
    AppendIso(out, s.StartTime);
    String(out, ",\"start_text\":", support::StampText(s.StartTime).View());
    Number(out, ",\"duration\":", s.Duration);
    Bool(out, ",\"online\":", s.Online);
    Bool(out, ",\"password_error\":", s.PasswordError);
    Bool(out, ",\"session_error\":", s.SessionError);
    Bool(out, ",\"protected\":", s.Protected);
    Word(out, ",\"protocol\":", ProtocolName(s.Protocol));
    String(out, ",\"address\":", support::AddrText(s.Address).View());
    out += ",\"akas\":[";
    for (std::size_t i = 0; i < s.AkaList().size(); ++i) {
        if (i != 0) out += ',';
        AppendJsonString(out, support::AddrText(s.AkaList()[i].Address).View());
    }
    out += ']';
    Number(out, ",\"baud\":", s.Baud);
    Bool(out, ",\"external_request\":", s.ExternalRequest);
    String(out, ",\"request_processor\":", s.RequestProcessor());
    String(out, ",\"application\":", s.Application());
    String(out, ",\"sysop\":", SysopText(s).View());
    String(out, ",\"system\":", NameText(s).View());
    String(out, ",\"city\":", CityText(s).View());
    String(out, ",\"mailer\":", MailerText(s).View());
    String(out, ",\"phone\":", PhoneText(s).View());
    String(out, ",\"flags\":", FlagsText(s).View());
    String(out, ",\"time_diff\":", TimeDiffText(s).View());
    Number(out, ",\"received\":{\"count\":", s.RecvCount);
    Number(out, ",\"bytes\":", s.RecvBytes);
    Number(out, ",\"cps\":", s.RecvCps);
    Files(out, s.RecvList());
    Number(out, "},\"sent\":{\"count\":", s.SentCount);
    Number(out, ",\"bytes\":", s.SentBytes);
    Number(out, ",\"cps\":", s.SentCps);
    Number(out, ",\"name_width\":", s.SentNameWidth);
    Files(out, s.SentList());
    out += "}}\n";
}

void AppendDialRecord(std::string& out, int file, const DialAttempt& dial) {
    Number(out, "{\"type\":\"dial\",\"file\":", file);
    Number(out, ",\"line\":", dial.Line);
    Number(out, ",\"start\":", dial.Start);
    out += ",\"start_iso\":";
    AppendIso(out, dial.Start);
    String(out, ",\"name\":", dial.Name);
    String(out, ",\"address\":", support::AddrText(dial.Address).View());
    Word(out, ",\"result\":", dial.Connected ? "connected" : "failed");
    out += "}\n";
}

}  // namespace logmodel
