#include "log/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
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
// their code page 437 character in UTF-8. Eight bytes an entry, so that a
// byte is written with one fixed-size copy and a step by its length.
struct ByteText {
    char Bytes[7];
    std::uint8_t Length;
};
static_assert(sizeof(ByteText) == 8);

constexpr std::array<ByteText, 256> MakeByteTexts() {
    std::array<ByteText, 256> table{};
    constexpr char hex[] = "0123456789ABCDEF";
    for (std::uint32_t b = 0; b < 256; ++b) {
        ByteText& t = table[b];
        if (b == '"' || b == '\\') {
            t = {{'\\', static_cast<char>(b)}, 2};
        } else if (b < 0x20 || b == 0x7F) {
            t = {{'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]}, 6};
        } else if (b < 0x80) {
            t = {{static_cast<char>(b)}, 1};
        } else {
            const char32_t cp = support::Cp437ToUnicode(static_cast<std::uint8_t>(b));
            if (cp < 0x800)
                t = {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))}, 2};
            else
                t = {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (cp & 0x3F))},
                     3};
        }
    }
    return table;
}
constexpr std::array<ByteText, 256> ByteTexts = MakeByteTexts();

// A stamp's wall-clock date and time.
struct Civil {
    int Year, Month, Day, Hours, Minutes, Seconds;
};

Civil CivilTime(std::int32_t stamp) {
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
    return {static_cast<int>(year),
            static_cast<int>(month),
            static_cast<int>(day),
            static_cast<int>(seconds / 3600),
            static_cast<int>(seconds / 60 % 60),
            static_cast<int>(seconds % 60)};
}

// Writes a record into a small buffer of its own and appends that to the
// output in large pieces: a field is a copy and a pointer step, not a call
// into std::string.
class RecordWriter {
public:
    explicit RecordWriter(std::string& out) : out_(out) {}
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    ~RecordWriter() { Flush(); }

    // A literal: keys with their comma, quotes and colon (",\"index\":").
    template <std::size_t N>
    void Text(const char (&text)[N]) {
        Need(N - 1);
        std::memcpy(at_, text, N - 1);
        at_ += N - 1;
    }
    void Text(std::string_view text) {
        for (std::size_t from = 0; from < text.size(); from += Capacity) {
            const std::size_t n = std::min(Capacity, text.size() - from);
            Need(n);
            std::memcpy(at_, text.data() + from, n);
            at_ += n;
        }
    }
    void Char(char c) {
        Need(1);
        *at_++ = c;
    }
    void Number(std::int64_t value) {
        Need(20);
        at_ = std::to_chars(at_, at_ + 20, value).ptr;
    }
    void Bool(bool value) {
        if (value)
            Text("true");
        else
            Text("false");
    }
    // bytes as a JSON string, quotes included.
    void String(std::string_view bytes) {
        Char('"');
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const std::size_t n = std::min<std::size_t>(left, Capacity / 8);
            Need(n * 6);
            for (const char* end = p + n; p < end;) {
                std::uint64_t word = 0;
                if (end - p >= 8 && (std::memcpy(&word, p, 8), PlainWord(word))) {
                    std::memcpy(at_, p, 8);
                    at_ += 8;
                    p += 8;
                    continue;
                }
                const ByteText& t = ByteTexts[static_cast<std::uint8_t>(*p++)];
                std::memcpy(at_, &t, 8);  // the buffer has room beyond its end for this
                at_ += t.Length;
            }
            left -= n;
        }
        Char('"');
    }
    // "YYYY-MM-DDThh:mm:ss" of a stamp, as a JSON string.
    void Iso(std::int32_t stamp) { Iso(CivilTime(stamp)); }
    void Iso(const Civil& t) {
        // A 32-bit stamp keeps every part small: the year within 1901-2038.
        Need(21);
        std::memcpy(at_, "\"0000-00-00T00:00:00\"", 21);
        TwoDigits(at_ + 1, t.Year / 100);
        TwoDigits(at_ + 3, t.Year % 100);
        TwoDigits(at_ + 6, t.Month);
        TwoDigits(at_ + 9, t.Day);
        TwoDigits(at_ + 12, t.Hours);
        TwoDigits(at_ + 15, t.Minutes);
        TwoDigits(at_ + 18, t.Seconds);
        at_ += 21;
    }
    // The stamp as the list shows it ("Mon, 07. Jan 12:00"), as a JSON
    // string; t is the stamp's civil time.
    void Stamp(std::int32_t stamp, const Civil& t) {
        if (stamp < 0) {
            // Before 1970 the list's reading of a stamp is its own.
            Char('"');
            Text(support::StampText(stamp).View());
            Char('"');
            return;
        }
        // From 1970 to 2038 its every-fourth-year rule is the calendar's.
        Need(20);
        std::memcpy(at_, "\"Thu, 00. Jan 00:00\"", 20);
        std::memcpy(at_ + 1, support::DayNames[static_cast<std::size_t>(stamp / 86400 % 7)].data(), 3);
        TwoDigits(at_ + 6, t.Day);
        std::memcpy(at_ + 10, support::MonthNames[static_cast<std::size_t>(t.Month - 1)].data(), 3);
        TwoDigits(at_ + 14, t.Hours);
        TwoDigits(at_ + 17, t.Minutes);
        at_ += 20;
    }
    // A FidoNet address as the list shows it ("2:5020/1042.5", empty for
    // none), as a JSON string: each part's digits are the nibbles of its
    // low 20 bits, 0xA a wildcard, without leading zeros.
    void Address(const support::FidoAddr& addr) {
        Need(2 + 4 * 6);
        *at_++ = '"';
        if (addr.Zone != 0 || addr.Net != 0 || addr.Node != 0 || addr.Point != 0) {
            AddressPart(addr.Zone);
            *at_++ = ':';
            AddressPart(addr.Net);
            *at_++ = '/';
            AddressPart(addr.Node);
            if (addr.Point != 0) {
                *at_++ = '.';
                AddressPart(addr.Point);
            }
        }
        *at_++ = '"';
    }

    template <std::size_t N>
    void Number(const char (&key)[N], std::int64_t value) {
        Text(key);
        Number(value);
    }
    template <std::size_t N>
    void Bool(const char (&key)[N], bool value) {
        Text(key);
        Bool(value);
    }
    template <std::size_t N>
    void String(const char (&key)[N], std::string_view value) {
        Text(key);
        String(value);
    }
    // A text known to need no escaping (names of kinds, results).
    template <std::size_t N>
    void Word(const char (&key)[N], std::string_view value) {
        Text(key);
        Char('"');
        Text(value);
        Char('"');
    }

private:
    static constexpr std::size_t Capacity = 4096;

    // Whether eight bytes are all printable ASCII other than the quote and
    // the backslash, so that they go out as they are. (The zero-byte tests
    // may say no for a plain word, never yes for one that is not.)
    static constexpr bool PlainWord(std::uint64_t x) {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        const auto zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        const std::uint64_t below = (x - 0x20 * ones) & ~x;  // a byte below 0x20 (x has no high bits here)
        return ((x | below | zero(x ^ ('"' * ones)) | zero(x ^ ('\\' * ones)) | zero(x ^ (0x7F * ones))) & highs) == 0;
    }

    void AddressPart(std::uint32_t value) {
        int top = 4;
        while (top > 0 && ((value >> (4 * top)) & 0xF) == 0) --top;
        for (int k = top; k >= 0; --k) {
            const unsigned nibble = (value >> (4 * k)) & 0xF;
            *at_++ = nibble == 0xA ? '*' : static_cast<char>('0' + nibble);
        }
    }
    static void TwoDigits(char* at, int value) {
        at[0] = static_cast<char>('0' + value / 10);
        at[1] = static_cast<char>('0' + value % 10);
    }
    void Need(std::size_t n) {
        if (static_cast<std::size_t>(buffer_ + Capacity - at_) < n) Flush();
    }
    void Flush() {
        out_.append(buffer_, static_cast<std::size_t>(at_ - buffer_));
        at_ = buffer_;
    }

    std::string& out_;
    char buffer_[Capacity + 8];  // 8 beyond: a string byte is copied eight at a time
    char* at_ = buffer_;
};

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

void Files(RecordWriter& w, std::span<const TransferRec> files) {
    w.Text(",\"files\":[");
    bool first = true;
    for (const TransferRec& file : files) {
        if (!first) w.Char(',');
        first = false;
        w.String("{\"name\":",
                 file.FileName == nullptr ? std::string_view() : std::string_view(file.FileName, file.FileNameLength));
        w.Number(",\"size\":", file.Size);
        w.Char('}');
    }
    w.Char(']');
}

// bytes as JSON string content after the table (for paths' non-UTF-8 bytes).
void AppendByte(std::string& out, std::uint8_t b) {
    const ByteText& t = ByteTexts[b];
    out.append(t.Bytes, t.Length);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) { RecordWriter(out).String(bytes); }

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
    RecordWriter(out).Iso(stamp);
    return out.substr(1, out.size() - 2);
}

void AppendFileRecord(std::string& out, int index, std::string_view path, const LogFileRec& entry,
                      const FileFacts& facts) {
    out += "{\"type\":\"file\",\"index\":";
    out += std::to_string(index);
    out += ",\"path\":";
    AppendJsonPath(out, path);
    out += ",\"name\":";
    AppendJsonPath(out, entry.FileName.View());  // made of the path, so read as one
    RecordWriter w(out);
    w.Bool(",\"loaded\":", facts.Loaded);
    w.Bool(",\"cut\":", facts.Cut);
    w.Bool(",\"damaged\":", facts.Damaged);
    w.Number(",\"bytes\":", entry.BufferSize);
    w.Number(",\"lines\":", entry.LineCount);
    w.Number(",\"sessions\":", entry.SessionCount);
    w.Number(",\"apps\":", entry.AppCount);
    w.Number(",\"dials\":", entry.DialCount);
    w.Number(",\"failed_dials\":", entry.FailedDials);
    w.Text("}\n");
}

void AppendSessionRecord(std::string& out, int file, std::uint32_t number, const SessionRec& s) {
    RecordWriter w(out);
    w.Number("{\"type\":\"session\",\"file\":", file);
    w.Number(",\"number\":", number);
    w.Word(",\"kind\":", KindName(s.Kind));
    w.Number(",\"text_start\":", s.TextStart);
    w.Number(",\"text_length\":", s.TextLength);
    w.Number(",\"first_line\":", s.FirstLine);
    w.Number(",\"start\":", s.StartTime);
    const Civil start = CivilTime(s.StartTime);
    w.Text(",\"start_iso\":");
    w.Iso(start);
    w.Text(",\"start_text\":");
    w.Stamp(s.StartTime, start);
    w.Number(",\"duration\":", s.Duration);
    w.Bool(",\"online\":", s.Online);
    w.Bool(",\"password_error\":", s.PasswordError);
    w.Bool(",\"session_error\":", s.SessionError);
    w.Bool(",\"protected\":", s.Protected);
    w.Word(",\"protocol\":", ProtocolName(s.Protocol));
    w.Text(",\"address\":");
    w.Address(s.Address);
    w.Text(",\"akas\":[");
    for (std::size_t i = 0; i < s.AkaList().size(); ++i) {
        if (i != 0) w.Char(',');
        w.Address(s.AkaList()[i].Address);
    }
    w.Char(']');
    w.Number(",\"baud\":", s.Baud);
    w.Bool(",\"external_request\":", s.ExternalRequest);
    w.String(",\"request_processor\":", s.RequestProcessor());
    w.String(",\"application\":", s.Application());
    w.String(",\"sysop\":", SessionTextView(s.Texts, TextField::Sysop));
    w.String(",\"system\":", SessionTextView(s.Texts, TextField::Name));
    w.String(",\"city\":", SessionTextView(s.Texts, TextField::City));
    w.String(",\"mailer\":", SessionTextView(s.Texts, TextField::Mailer));
    w.String(",\"phone\":", SessionTextView(s.Texts, TextField::Phone));
    w.String(",\"flags\":", SessionTextView(s.Texts, TextField::Flags));
    w.String(",\"time_diff\":", SessionTextView(s.Texts, TextField::TimeDiff));
    w.Number(",\"received\":{\"count\":", s.RecvCount);
    w.Number(",\"bytes\":", s.RecvBytes);
    w.Number(",\"cps\":", s.RecvCps);
    Files(w, s.RecvList());
    w.Number("},\"sent\":{\"count\":", s.SentCount);
    w.Number(",\"bytes\":", s.SentBytes);
    w.Number(",\"cps\":", s.SentCps);
    w.Number(",\"name_width\":", s.SentNameWidth);
    Files(w, s.SentList());
    w.Text("}}\n");
}

void PrefetchSessionRecord(const SessionRec& s, const char* text) {
    // The session's own lines (its texts and file names stand there), at
    // most the first 4 KiB, its lists and its text pool.
    if (text != nullptr && s.TextStart >= 0) {
        const char* from = text + s.TextStart;
        const std::int32_t length = std::min(s.TextLength, 4096);
        for (std::int32_t at = 0; at < length; at += 64) __builtin_prefetch(from + at);
    }
    if (s.Lists != nullptr) __builtin_prefetch(s.Lists);
    if (s.Texts.Pool != nullptr) __builtin_prefetch(s.Texts.Pool);
}

void AppendDialRecord(std::string& out, int file, const DialAttempt& dial) {
    RecordWriter w(out);
    w.Number("{\"type\":\"dial\",\"file\":", file);
    w.Number(",\"line\":", dial.Line);
    w.Number(",\"start\":", dial.Start);
    w.Text(",\"start_iso\":");
    w.Iso(dial.Start);
    w.String(",\"name\":", dial.Name);
    w.Text(",\"address\":");
    w.Address(dial.Address);
    w.Word(",\"result\":", dial.Connected ? "connected" : "failed");
    w.Text("}\n");
}

}  // namespace logmodel
