// A small generator of realistic mailer log text for benchmarks: outgoing and
// incoming mail sessions with EMSI data and file transfers, failed dials, now
// and then a file request handed to a request processor. Lines end with CR LF.
// The text depends only on the seed (its own random source, no library one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace loggen {

// Builds mailer log text of a wanted size from a seed and returns it as a string or writes it to a
// file. A Random supplies the draws, and a Writer turns them into events (outgoing session, failed
// dial, incoming call, idle notice) appended to one output string until it is long enough. The
// Writer keeps one clock: Pass moves it between lines and Line stamps its current value, so times
// run forward through the text. Because the events share one Random, adding, dropping or
// reordering a draw changes the text that follows for a given seed.
class Random {
public:
    // The xor gives different seeds different starting states and keeps seed 0 from starting at
    // zero.
    explicit Random(std::uint32_t seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {}
    std::uint64_t Next() {  // splitmix64
        // The state steps by an odd constant, so it runs through all 2^64 values before it
        // repeats; the lines below mix a copy and leave the state itself alone.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
    // Uses up one draw whatever p is; 0 gives false for certain, 100 or more gives true.
    bool Percent(std::uint32_t p) { return Below(100) < p; }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(static_cast<std::uint32_t>(N))];
    }

private:
    std::uint64_t state_;
};

namespace detail {

inline const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by month_ like Months, so both tables must keep the same order. February has 28 days, as
// the clock carries no year.
inline const int MonthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Pick takes the length of these tables from their type, so entries can be added without touching
// a count, but a longer or reordered table changes the text a seed gives.
inline const char* const FirstNames[] = {"John",  "Maria", "Sergey", "Klaus", "Anna",   "Pieter",
                                         "Jukka", "Olga",  "Bernd",  "Alex",  "Tomasz", "Ingrid"};
inline const char* const LastNames[] = {"Smith",  "Mueller", "Ivanov", "de Vries", "Virtanen", "Kowalski",
                                        "Larsen", "Rossi",   "Novak",  "Schmidt",  "Petrov",   "Berg"};
inline const char* const SystemWords[] = {"Sample", "Midnight", "Harbour", "Nordic",   "Crystal", "Lighthouse",
                                          "Iron",   "Garden",   "Polar",   "Twilight", "Amber",   "Echo"};
inline const char* const SystemKinds[] = {"System", "BBS", "Point", "Node", "Station", "Board"};
inline const char* const Cities[] = {"Berlin, Germany", "Moscow", "Helsinki", "Amsterdam",    "Krakow", "Oslo",
                                     "Milano",          "Praha",  "Hamburg",  "St.Petersburg"};
inline const char* const Mailers[] = {"NetLink 2.26/OS2",   "PacketPost 1.42/OS2", "Relay 3.20/Win32",
                                      "Courier 0.49/Linux", "Nodex 1.0",           "Tidewater 2.1/DOS"};
inline const char* const FlagSets[] = {"CM,XA,V34,V42B", "XX,V32B,V42B", "CM,IBN,ITN,V34",
                                       "XA,H16,V32T",    "MO,XW",        "CM,XA,VFC,ZYX"};
inline const char* const Speeds[] = {"2400", "9600", "14400", "19200", "28800", "31200", "33600", "64000"};
inline const char* const Extensions[] = {"PKT", "MO1", "TU3", "WE0", "FR5", "ZIP", "TIC", "SA2"};

// Joins texts by appending (the operator+ chains trip a false warning of g++ 12).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

// The public entry is Generate; the private methods append lines to the string they are given and
// share the clock and the random source.
class Writer {
public:
    explicit Writer(std::uint32_t seed) : rng_(seed) {
        // Day 1 to 28 exists in any month, so the start date needs no check against MonthLength.
        month_ = static_cast<int>(rng_.Below(12));
        day_ = 1 + static_cast<int>(rng_.Below(28));
        seconds_ = static_cast<int>(rng_.Below(86400));
    }

    // The size is tested between events, not between lines, so the text runs past `bytes` by the
    // rest of the last event; the extra 4096 leaves room for that. Text already in `out` counts
    // towards the size. Of 100 draws, 45 mean an outgoing session, 20 a failed dial, 27 an
    // incoming call and 8 an idle notice.
    void Generate(std::string& out, std::size_t bytes) {
        out.reserve(bytes + 4096);
        while (out.size() < bytes) {
            const std::uint32_t kind = rng_.Below(100);
            if (kind < 45)
                Outgoing(out);
            else if (kind < 65)
                FailedDial(out);
            else if (kind < 92)
                Incoming(out);
            else
                Idle(out);
            Pass(30 + rng_.Below(900));
        }
    }

private:
    // Keeps seconds_ below 86400 and carries into day and month. From 86390 on 31 Dec, 30 seconds
    // give 86420, so 20 on 1 Jan. The loop also copes with steps longer than a day.
    void Pass(std::uint32_t s) {
        seconds_ += static_cast<int>(s);
        while (seconds_ >= 86400) {
            seconds_ -= 86400;
            if (++day_ > MonthLength[month_]) {
                day_ = 1;
                month_ = (month_ + 1) % 12;
            }
        }
    }

    // One line: flag, "07 Jan 12:34:56", the tag, the message.
    void Line(std::string& out, char flag, const char* tag, const std::string& message) {
        char head[40];
        const int h = seconds_ / 3600, m = seconds_ / 60 % 60, s = seconds_ % 60;
        int n;
        // Flag 0 drops the flag and its blank altogether, so the line begins with the day; a ' '
        // flag keeps the two columns.
        if (flag == 0)
            n = std::snprintf(head, sizeof head, "%02d %s %02d:%02d:%02d %s ", day_, Months[month_], h, m, s, tag);
        else
            n = std::snprintf(head, sizeof head, "%c %02d %s %02d:%02d:%02d %s ", flag, day_, Months[month_], h, m, s,
                              tag);
        // n is the length without the closing zero. The longest head, with a flag and a
        // four-character tag, is 23 characters, well within the buffer.
        out.append(head, static_cast<std::size_t>(n));
        out += message;
        out += "\r\n";
    }
    // The tag is padded to four characters, as wide as "MFRQ", so messages line up under either
    // tag.
    void Mailer(std::string& out, char flag, const std::string& message) { Line(out, flag, "XEN ", message); }

    std::string Address() {
        // Each draw sits in its own statement, which fixes their order. The result is like
        // 2:240/15, with a point such as .7 in about a quarter of cases.
        std::string a = std::to_string(1 + rng_.Below(6));
        a += ':';
        a += std::to_string(20 + rng_.Below(5100));
        a += '/';
        a += std::to_string(rng_.Below(900));
        if (rng_.Percent(25)) {
            a += '.';
            a += std::to_string(1 + rng_.Below(40));
        }
        return a;
    }
    std::string Phone() {
        return Cat(std::to_string(7 + rng_.Below(60)), "-", std::to_string(10 + rng_.Below(900)), "-",
                   std::to_string(100000 + rng_.Below(900000)));
    }
    std::string SystemName() { return std::string(rng_.Pick(SystemWords)) + " " + rng_.Pick(SystemKinds); }

    void Emsi(std::string& out, const std::string& address, const std::string& system) {
        Mailer(out, ':', "Emsi receive");
        Mailer(out, ' ', "Address: " + address + "@fidonet");
        if (rng_.Percent(60)) {
            std::string akas = "Aka:";
            const std::uint32_t count = 1 + rng_.Below(4);
            for (std::uint32_t i = 0; i < count; ++i) akas += Cat(" ", Address());
            Mailer(out, ' ', akas);
        }
        Mailer(out, ' ', std::string("Sysop: ") + rng_.Pick(FirstNames) + " " + rng_.Pick(LastNames));
        Mailer(out, ' ', "Name: " + system);
        Mailer(out, ' ', std::string("City: ") + rng_.Pick(Cities));
        Mailer(out, ' ', std::string("Mailer: ") + rng_.Pick(Mailers));
        Mailer(out, ' ', Cat("Phone: ", Phone()));
        Mailer(out, ' ', std::string("Flags: ") + rng_.Pick(FlagSets));
        char remote[64];
        // Below 120, so the minutes are 0 or 1 and the fixed "+00" hours hold: 95 prints as
        // +00:01:35.
        const int diff = static_cast<int>(rng_.Below(120));
        std::snprintf(remote, sizeof remote, "Remote time: %02d:%02d:%02d (diff +00:%02d:%02d)", seconds_ / 3600,
                      seconds_ / 60 % 60, seconds_ % 60, diff / 60, diff % 60);
        Mailer(out, ' ', remote);
        if (rng_.Percent(30)) Mailer(out, '*', "Password protected session");
    }

    std::string FileName() {
        char name[32];
        // The mask keeps 32 bits, so the name part has exactly eight hex digits.
        std::snprintf(name, sizeof name, "%08X.%s", static_cast<unsigned>(rng_.Next() & 0xFFFFFFFFu),
                      rng_.Pick(Extensions));
        return name;
    }

    // Writes 0 to 3 sends, then 0 to 3 receives. The start line is stamped before Pass and the
    // result line after it, so their times differ by the seconds the result line reports.
    void Transfers(std::string& out, bool hydra) {
        const std::uint32_t sends = rng_.Below(4), receives = rng_.Below(4);
        for (std::uint32_t i = 0; i < sends + receives; ++i) {
            const bool sending = i < sends;
            const std::string name = FileName();
            const std::uint32_t size = 200 + rng_.Below(rng_.Percent(20) ? 2000000 : 60000);
            // The added 1 keeps secs above zero for the division below. A size of 10000 at a drawn
            // rate of 2500 gives 5 seconds, logged as 2000 cps.
            const std::uint32_t secs = 1 + size / (1000 + rng_.Below(3000));
            const std::string path = sending ? "C:\\FIDO\\OUT\\" + name : "c:\\fido\\in\\" + name;
            const std::string sizeText = Cat(" (", std::to_string(size), " bytes)");
            if (sending)
                Mailer(out, ' ', std::string(hydra ? "HSend: " : "ZSend/32 ") + path + sizeText);
            else
                Mailer(out, ' ', std::string(hydra ? "HRecv: " : "ZRecv/32 ") + path + sizeText);
            Pass(secs);
            const std::string done = Cat(name, ", ", std::to_string(size), " bytes, ", std::to_string(secs), " sec, ",
                                         std::to_string(size / secs), " cps");
            if (sending)
                Mailer(out, '+', std::string(hydra ? "Sent-H " : "Sent-Z ") + done);
            else
                Mailer(out, '+', std::string(hydra ? "Rcvd-H " : "Rcvd-Z ") + done);
        }
        // The second draw is made for Hydra sessions alone, since && stops early.
        if (hydra && rng_.Percent(50)) Mailer(out, ' ', "HSend: End of batch");
    }

    void Close(std::string& out, bool incoming, int opened) {
        Mailer(out, '+', "End of mail session");
        Pass(1 + rng_.Below(3));
        // Both values are seconds of the day, so a session over midnight comes out negative:
        // opened at 86390 and closed at 20 gives -86370, then 30, printed as 0:30. This relies on
        // sessions shorter than a day.
        int length = seconds_ - opened;
        if (length < 0) length += 86400;
        char text[64];
        // Minutes are not split into hours: 3700 seconds print as 61:40.
        std::snprintf(text, sizeof text, "%s %d:%02d", incoming ? "Incoming session for" : "Connection for",
                      length / 60, length % 60);
        Mailer(out, '+', text);
    }

    void Body(std::string& out, bool incoming, int opened, const std::string& address, const std::string& system) {
        Emsi(out, address, system);
        const bool hydra = rng_.Percent(70);
        Mailer(out, '*', hydra ? "Hydra mailsession" : "ZedZap mailsession");
        Pass(1 + rng_.Below(5));
        if (rng_.Percent(8)) {
            Mailer(out, '*', "Calling external request processor");
            Line(out, ':', "MFRQ", "Request from " + address + ": FILES, NODELIST");
            Line(out, ':', "MFRQ", "Request processor 1.12: 2 files sent");
        }
        Transfers(out, hydra);
        // A lost carrier adds its two lines, but Close still follows, so the session keeps its end
        // and duration lines.
        if (rng_.Percent(5)) {
            Mailer(out, '!', "Carrier lost");
            Mailer(out, '!', "Error during mail session");
        }
        Close(out, incoming, opened);
    }

    void Outgoing(std::string& out) {
        const std::string address = Address(), system = SystemName();
        Mailer(out, '+', Cat("Mailing ", address, " (", system, ")"));
        Mailer(out, ':', Cat("Dialling ", Phone()));
        Pass(10 + rng_.Below(30));
        Mailer(out, '#', std::string("Connected at ") + rng_.Pick(Speeds));
        // seconds_ is copied here, after the dialling wait, so the logged duration counts from the
        // connect line.
        Body(out, false, seconds_, address, system);
    }

    // Ends on the error line with no Close, so this dial has no session data or duration.
    void FailedDial(std::string& out) {
        Mailer(out, '+', Cat("Mailing ", Address(), " (", SystemName(), ")"));
        Mailer(out, ':', Cat("Dialling ", Phone()));
        Pass(20 + rng_.Below(40));
        Mailer(out, '!', rng_.Percent(80) ? "No connect" : "Carrier lost");
    }

    void Incoming(std::string& out) {
        const int opened = seconds_;
        Mailer(out, '+', std::string("Incoming call at ") + rng_.Pick(Speeds));
        // One call in ten or so drops before any session data; it returns without the closing
        // lines.
        if (rng_.Percent(10)) {
            Mailer(out, '!', "Carrier lost");
            return;
        }
        Body(out, true, opened, Address(), SystemName());
    }

    void Idle(std::string& out) {
        Line(out, 0, "XEN ", "Waiting for calls");
        if (rng_.Percent(30)) Mailer(out, ':', "Scanning outbound, 12 nodes queued");
    }

    // The constructor draws the start time from rng_, so rng_ must be initialised first. month_
    // counts from 0, day_ from 1, and seconds_ stays within 0 to 86399 between calls.
    Random rng_;
    int month_, day_, seconds_;
};

}  // namespace detail

// At least `bytes` bytes of log text (whole lines; it stops after the line
// that reaches the size), the same for the same seed.
inline std::string GenerateLog(std::size_t bytes, std::uint32_t seed) {
    std::string out;
    detail::Writer(seed).Generate(out, bytes);
    return out;
}

// Writes GenerateLog(bytes, seed) to path; false when the file cannot be written.
inline bool WriteLog(const std::string& path, std::size_t bytes, std::uint32_t seed) {
    // The whole text is held in memory before the file is opened, so `bytes` is also roughly the
    // memory needed.
    const std::string text = GenerateLog(bytes, seed);
    // Binary mode keeps the CR LF pairs as they are on platforms that translate line ends.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write, and a failure to
    // flush the last data also gives false. A partly written file stays on disk.
    return std::fclose(f) == 0 && ok;
}

}  // namespace loggen
