#include "log/assembly.h"

#include <sched.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "log/cmdline.h"
#include "log/keywords.h"
#include "log/loader.h"
#include "log/storage.h"
#include "log/transfer.h"
#include "support/datetime.h"
#include "support/text.h"

namespace logmodel {

RunWideState RunWide;

void ResetRunWide() { RunWide = RunWideState(); }

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 1-12 for a three-letter month name (a-z folded), 0 otherwise.
int MonthOf(const char* p) {
    auto up = [](char c) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 32 : c));
    };
    constexpr auto key = [](const char* m) {
        return static_cast<std::uint32_t>(m[0]) << 16 | static_cast<std::uint32_t>(m[1]) << 8 |
               static_cast<std::uint32_t>(m[2]);
    };
    switch (up(p[0]) << 16 | up(p[1]) << 8 | up(p[2])) {
    case key("JAN"): return 1;
    case key("FEB"): return 2;
    case key("MAR"): return 3;
    case key("APR"): return 4;
    case key("MAY"): return 5;
    case key("JUN"): return 6;
    case key("JUL"): return 7;
    case key("AUG"): return 8;
    case key("SEP"): return 9;
    case key("OCT"): return 10;
    case key("NOV"): return 11;
    case key("DEC"): return 12;
    default: return 0;
    }
}

// The stamp of midnight of the day last asked for: the lines of a log come
// day by day, and a stamp is that plus the time of day (the packing is a sum
// in 32-bit arithmetic).
struct DayStart {
    int Year = -1;
    int Month = 0;
    int Day = 0;
    std::uint32_t Stamp = 0;
};
thread_local DayStart LastDay;

std::uint32_t MidnightOf(int year, int month, int day) {
    if (year != LastDay.Year || month != LastDay.Month || day != LastDay.Day) {
        support::DATETIME dt;
        dt.year = static_cast<std::uint16_t>(year - 1970);
        dt.month = static_cast<std::uint8_t>(month - 1);
        dt.day = static_cast<std::uint8_t>(day - 1);
        LastDay = {year, month, day, static_cast<std::uint32_t>(support::PackTime(dt))};
    }
    return LastDay.Stamp;
}

}  // namespace

std::int32_t LineTime(const char* text, std::int32_t lineStart, std::int32_t textLength) {
    // The usual head, "F DD Mon hh:mm:ss " or "DD Mon hh:mm:ss ", is read here
    // directly; anything else goes through the general reading of the head.
    std::int32_t p = lineStart;
    while (p < textLength && (text[p] == ' ' || text[p] == '\t')) ++p;
    // Bounds as distances from p, so that a line near the 32-bit limit cannot wrap them.
    if (textLength - p > 2 && !IsDigit(text[p]) && text[p] != '\r' && text[p] != '\n' && text[p + 1] == ' ' &&
        IsDigit(text[p + 2]))
        p += 2;  // a one-character flag
    if (textLength - p >= 16 && IsDigit(text[p]) && IsDigit(text[p + 1]) && text[p + 2] == ' ' && text[p + 6] == ' ' &&
        IsDigit(text[p + 7]) && IsDigit(text[p + 8]) && text[p + 9] == ':' && IsDigit(text[p + 10]) &&
        IsDigit(text[p + 11]) && text[p + 12] == ':' && IsDigit(text[p + 13]) && IsDigit(text[p + 14]) &&
        text[p + 15] == ' ') {
        const int day = (text[p] - '0') * 10 + (text[p + 1] - '0');
        const int month = MonthOf(text + p + 3);
        if (day != 0 && month != 0) {
            int year = support::Today.Year;
            if (month == 12 && support::Today.Month == 1) --year;
            const auto hours = static_cast<std::uint32_t>((text[p + 7] - '0') * 10 + (text[p + 8] - '0'));
            const auto minutes = static_cast<std::uint32_t>((text[p + 10] - '0') * 10 + (text[p + 11] - '0'));
            const auto seconds = static_cast<std::uint32_t>((text[p + 13] - '0') * 10 + (text[p + 14] - '0'));
            return static_cast<std::int32_t>(MidnightOf(year, month, day) + 3600u * hours + 60u * minutes + seconds);
        }
    }
    return support::ParseLogTime(RestOfLine(text, lineStart, textLength, true));
}

namespace {

constexpr std::uint32_t PoolLimit = 65535;
// The pool of a session without texts: byte 0 alone, then an empty request
// processor and application.
const std::uint8_t* EmptyPool() {
    static const auto block = [] {
        std::array<std::uint8_t, PoolHeaderBytes + 3> out{};
        const std::uint8_t empty[1] = {0};
        WriteSessionPool(out.data(), empty, {}, {});
        return out;
    }();
    return block.data() + PoolHeaderBytes;
}

// Pool entries that refer to the loaded text: the length byte and a 4-byte
// offset, used for texts longer than that offset.
constexpr std::size_t ReferenceBytes = 5;

// A short string of at most N characters, kept in N + 1 bytes.
template <std::size_t N>
struct BoundedString {
    std::uint8_t Length = 0;
    std::array<char, N> Bytes{};

    void Assign(std::string_view text) {
        Length = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
        for (std::size_t i = 0; i < Length; ++i) Bytes[i] = text[i];
    }
    std::string_view View() const { return {Bytes.data(), Length}; }
};

// Keyword numbers within the body slice.
enum BodyKeyword {
    KwAddress = 1, KwAka, KwMailer, KwName, KwCity, KwSysop, KwPhone, KwRequest, KwFlags, KwRemoteTime,
    KwProtected, KwHydra, KwZedZap, KwHSend, KwZSend, KwSentH, KwSentZ, KwHRecv, KwZRecv, KwRcvdH, KwRcvdZ,
    KwError, KwIncomingFor, KwConnectionFor, KwMailFailed, KwEndOfMail, KwPasswordViolation, KwDirectZap,
    KwProposesPassword, KwCarrierLost
};

// Case-insensitive (a-z only) position of pattern in text, or npos.
std::size_t FindFolded(std::string_view text, std::string_view pattern) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (pattern.empty() || text.size() < pattern.size()) return std::string_view::npos;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < pattern.size() && fold(text[i + j]) == fold(pattern[j])) ++j;
        if (j == pattern.size()) return i;
    }
    return std::string_view::npos;
}

// One call handled by the main walk: where it started and where the walk
// went on, the file counters before it, and how it used the run-wide state.
struct Episode {
    std::int32_t StartPos;
    std::int32_t ResumePos;
    std::uint32_t SessionsBefore;
    std::uint32_t DialsBefore;
    std::uint32_t FailedBefore;
    std::uint32_t AppsBefore;
    RunWideUse Use;
};

// Where a walk starts and stops: it starts at a line start with that line's
// number, in the main walk, and stops when the main walk reaches stopAt or
// beyond. Line marks are kept for the lines before markEnd. With episodes
// given, each call is noted there with its own use of the run-wide state.
struct WalkRange {
    std::int32_t Start = 0;
    std::uint32_t StartLine = 0;
    std::int32_t StopAt = INT32_MAX;
    std::int32_t MarkEnd = INT32_MAX;
    std::vector<Episode>* Episodes = nullptr;
    bool SetsPrevLineStart = false;  // the line cursor's global, for the one walk of a file only
};

class Assembler {
public:
    Assembler(const char* text, std::int32_t size, LogFileRec& entry, FileStorage& storage, RunWideState& run,
              RunWideUse& use, const WalkRange& range, std::vector<DialAttempt>* dials = nullptr)
        : text_(text), size_(size), entry_(entry), storage_(storage), run_(run), use_(use), range_(range),
          dials_(dials) {
        work_.Names = &storage_.Blocks;
        work_.Run = &run_;
        work_.Use = &use_;
        pos_ = range.Start;
        lines_ = range.StartLine;
        prevStart_ = range.Start;
    }

    void Run() {
        if (range_.SetsPrevLineStart) PrevLineStart = 0;
        entry_.LineMarks.clear();
        Mark();
        std::vector<Episode>* episodes = range_.Episodes;
        while (pos_ < size_ && pos_ < range_.StopAt) {
            const KeywordHit hit = Look(SliceCall);
            if (hit.Number != 1 && hit.Number != 2) {
                Advance();
                continue;
            }
            if (episodes != nullptr) {
                episodes->push_back({pos_, 0, entry_.SessionCount, entry_.DialCount, entry_.FailedDials,
                                     entry_.AppCount, RunWideUse()});
                use_ = RunWideUse();
            }
            const bool opened = hit.Number == 1 ? OutgoingAttempt(hit.Column) : IncomingCall(hit.Column);
            if (!opened) Advance();
            if (episodes != nullptr) {
                episodes->back().ResumePos = pos_;
                episodes->back().Use = use_;
            }
        }
        stoppedAt_ = pos_;
        entry_.LineCount = lines_;
        entry_.LineMarks.shrink_to_fit();
    }

    // Where the walk stopped and the number of its line.
    std::int32_t StoppedAt() const { return stoppedAt_; }
    std::uint32_t StopLine() const { return lines_; }

private:
    // --- line cursor -------------------------------------------------------
    // CR of the CR LF pair that ends the line at start, or -1 (cached for the
    // line last asked about, as every line is looked at and then left).
    std::int32_t CrOf(std::int32_t start) {
        if (start != crFor_) {
            crFor_ = start;
            cr_ = FindCrLf(text_, start, size_);
        }
        return cr_;
    }
    // The CR of the current line's CR LF pair, or -1.
    std::int32_t CurrentCr() { return CrOf(pos_); }

    // The line at pos_ starts a stretch of LineMarkStep lines: its start is
    // kept (once: a line stepped over again after a step back is not).
    void Mark() {
        if (lines_ % LineMarkStep == 0 && pos_ < range_.MarkEnd && static_cast<std::int64_t>(lines_) > marked_) {
            entry_.LineMarks.push_back(pos_);
            marked_ = lines_;
        }
    }

    void Advance() {
        const std::int32_t cr = CurrentCr();
        if (cr < 0) {
            pos_ = size_;
            return;
        }
        if (range_.SetsPrevLineStart) PrevLineStart = pos_;
        prevStart_ = pos_;
        ++lines_;
        pos_ = cr + 2;
        Mark();
    }

    void StepBack() {
        pos_ = prevStart_;
        --lines_;
    }

    KeywordHit LookAt(std::int32_t start, const KeywordSlice& slice) {
        const std::int32_t cr = CrOf(start);
        if (cr < 0) return {slice.Count + 1, 0};
        return FindKeywordInText(text_, start, cr + 1, size_, slice.First, slice.Count, true);
    }
    KeywordHit Look(const KeywordSlice& slice) { return LookAt(pos_, slice); }
    // The same for the line after the current one, which starts at next.
    KeywordHit LookNext(std::int32_t next, const KeywordSlice& slice) {
        const std::int32_t here = pos_;
        const KeywordHit hit = LookAt(next, slice);
        CrOf(here);
        return hit;
    }

    std::string_view TextAfter(int column, bool skipBlanks = true) {
        return RestOfLineView(text_, pos_ + column, size_, skipBlanks);
    }
    std::int32_t TimeHere() { return LineTime(text_, pos_, size_); }
    bool IsLastLine() {
        const std::int32_t cr = CurrentCr();
        return cr >= 0 && cr + 2 >= size_;
    }

    // --- calls ---------------------------------------------------------------
    bool OutgoingAttempt(int column) {
        ++entry_.DialCount;
        candidateStart_ = pos_;
        candidateLine_ = lines_;

        const std::string_view rest = TextAfter(column);
        const std::size_t open = rest.rfind('(');
        if (open != std::string_view::npos) {
            run_.MailingAddress = support::ParseAddr(support::ShortString(rest.substr(open + 1)));
            std::size_t n = open;
            while (n > 0 && rest[n - 1] == ' ') --n;
            run_.MailingName.Assign(rest.substr(0, n));
        } else {
            run_.MailingAddress = support::ParseAddr(support::ShortString(rest));
            run_.MailingName.Assign({});
        }
        use_.MailingSet = true;
        if (dials_ != nullptr)
            dials_->push_back({candidateLine_, TimeHere(), run_.MailingName.Str(), run_.MailingAddress, false});

        for (;;) {
            Advance();
            if (pos_ >= size_) break;
            const KeywordHit hit = Look(SliceOutcome);
            if (hit.Number == 2 || hit.Number == 3) continue;  // "Assuming ID", "Dialling"
            if (hit.Number == 1) {                             // "Connected at"
                if (dials_ != nullptr) dials_->back().Connected = true;
                state_ = ConnectTypes::ConOut;
                OpenSession(hit.Column);
                return true;
            }
            break;
        }
        ++entry_.FailedDials;
        return false;  // the walk passes over the line that ended the wait
    }

    bool IncomingCall(int column) {
        candidateStart_ = pos_;
        candidateLine_ = lines_;
        const std::int32_t cr = CurrentCr();
        const std::int32_t next = cr + 2;
        if (next < size_ && LookNext(next, SliceDropped).Number == 1) return false;
        state_ = ConnectTypes::ConIn;
        OpenSession(column);
        return true;
    }

    // --- sessions ------------------------------------------------------------
    void OpenSession(int column) {
        const std::string_view speed = FirstWord(TextAfter(column));

        session_ = SessionRec();
        pool_.assign(1, 0);
        textLengths_ = {};
        inText_ = 0;
        requestProcessor_ = {};
        application_ = {};
        akas_.clear();
        work_.Clear();

        session_.TextStart = candidateStart_;
        session_.FirstLine = candidateLine_;
        session_.Baud = support::NumberOr(speed, 0);
        session_.Kind = state_;
        session_.StartTime = TimeHere();

        for (;;) {
            Advance();
            if (pos_ >= size_) break;
            const KeywordHit hit = Look(SliceMailStart);
            if (hit.Number == 1) break;  // "Emsi receive"
            if (hit.Number == 2) {       // "Calling application"
                ApplicationSession(hit.Column);
                return;
            }
        }
        Body();
    }

    void ApplicationSession(int column) {
        application_.Assign(TextAfter(column));
        bool stopped = false;
        for (;;) {
            Advance();
            if (pos_ >= size_) break;
            if (Look(SliceAppReturn).Number == 1) {
                stopped = true;
                break;
            }
            if (Look(SliceCall).Number <= SliceCall.Count) {
                StepBack();  // the next call's start line is the main walk's again
                stopped = true;
                break;
            }
        }
        ++entry_.AppCount;
        session_.Kind = ConnectTypes::ConBbs;
        Store(TextField::Sysop, "[Application]");
        if (stopped) {
            session_.Duration = static_cast<std::uint16_t>(StampDiff(TimeHere(), session_.StartTime));
            Advance();
            session_.TextLength = pos_ - session_.TextStart;
        } else {
            session_.Duration = 0;
            session_.TextLength = size_ - session_.TextStart;
            session_.Online = true;
        }
        Finish(false);
    }

    void Body() {
        while (pos_ < size_ && state_ != ConnectTypes::NoCon) {
            const KeywordHit hit = Look(SliceBody);
            if (hit.Number <= SliceBody.Count) BodyLine(hit.Number, hit.Column);
            Advance();
        }
        if (state_ != ConnectTypes::NoCon) {
            session_.Online = !session_.SessionError;
            session_.TextLength = size_ - session_.TextStart;
            state_ = ConnectTypes::NoCon;
        }
        Finish(true);
    }

    void BodyLine(int keyword, int column) {
        switch (keyword) {
        case KwAddress:
            session_.Address = support::ParseAddr(support::ShortString(FirstWord(TextAfter(column))));
            break;
        case KwAka: {
            std::string_view rest = TextAfter(column);
            while (!rest.empty()) {
                const std::string_view word = FirstWord(rest, &rest);
                if (!word.empty()) akas_.push_back(AkaNode{support::ParseAddr(support::ShortString(word))});
            }
            break;
        }
        case KwMailer: Store(TextField::Mailer, TextAfter(column)); break;
        case KwName: Store(TextField::Name, TextAfter(column)); break;
        case KwCity: Store(TextField::City, TextAfter(column)); break;
        case KwSysop: Store(TextField::Sysop, TextAfter(column)); break;
        case KwPhone: Store(TextField::Phone, TextAfter(column)); break;
        case KwRequest:
            session_.ExternalRequest = true;
            RequestProcessorLookAhead();
            break;
        // The flags keep what follows the keyword as it stands, blanks and
        // tabs included; the other EMSI texts start at their first word.
        case KwFlags: Store(TextField::Flags, TextAfter(column, false)); break;
        case KwRemoteTime: TimeDifference(column); break;
        case KwProtected: session_.Protected = true; break;
        case KwHydra: session_.Protocol = ProtocolTypes::Hydra; break;
        case KwZedZap:
        case KwDirectZap: session_.Protocol = ProtocolTypes::ZedZap; break;
        case KwHSend:
        case KwZSend:
        case KwHRecv:
        case KwZRecv: {
            const bool send = keyword == KwHSend || keyword == KwZSend;
            const bool hydra = keyword == KwHSend || keyword == KwHRecv;
            TransferStartLine(session_, work_, send ? Direction::Send : Direction::Receive,
                              hydra ? ProtocolTypes::Hydra : ProtocolTypes::ZedZap, text_, pos_, pos_ + column,
                              CurrentCr() + 1, size_);
            break;
        }
        case KwSentH:
        case KwSentZ: TransferCompletionLine(session_, work_, Direction::Send, text_, pos_, size_); break;
        case KwRcvdH:
        case KwRcvdZ: TransferCompletionLine(session_, work_, Direction::Receive, text_, pos_, size_); break;
        case KwError: session_.SessionError = true; break;
        case KwIncomingFor:
        case KwConnectionFor:
        case KwMailFailed: ClosingLine(column); break;
        case KwEndOfMail:
            state_ = ConnectTypes::ConEnd;
            LastLineRule();
            break;
        case KwPasswordViolation:
        case KwProposesPassword: session_.PasswordError = true; break;
        case KwCarrierLost: LostCarrier(); break;
        default: break;
        }
    }

    void RequestProcessorLookAhead() {
        const std::int32_t from = CurrentCr() + 2;
        // Whether the last look-ahead already covered this stretch: it found
        // no writer line between its start and its hit.
        if (!(lookFrom_ >= 0 && from >= lookFrom_ && from <= lookHit_)) {
            lookFrom_ = from;
            lookHit_ = size_;
            lookNumber_ = 0;
            for (std::int32_t at = from; at < size_;) {
                const std::int32_t cr = FindCrLf(text_, at, size_);
                if (cr < 0) break;
                const KeywordHit hit = FindKeywordInText(text_, at, cr + 1, size_, SliceWriter.First, SliceWriter.Count, false);
                if (hit.Number <= SliceWriter.Count) {
                    lookHit_ = at;
                    lookNumber_ = hit.Number;
                    lookColumn_ = hit.Column;
                    break;
                }
                at = cr + 2;
            }
        }
        if (lookNumber_ == 1 || lookNumber_ == 2) {  // " MFRQ ", " MFR2 "
            std::string_view rest = RestOfLineView(text_, lookHit_ + lookColumn_, size_, true);
            FirstWord(rest, &rest);
            support::ShortString name(FirstWord(rest, &rest));
            name += ' ';
            name += FirstWord(rest);
            requestProcessor_.Assign(name.View());
        }
    }

    void TimeDifference(int column) {
        const std::string_view rest = TextAfter(column);
        const std::size_t at = FindFolded(rest, "(diff");
        if (at == std::string_view::npos) {
            Store(TextField::TimeDiff, {});
            return;
        }
        std::string_view word = FirstWord(rest.substr(at + 5));
        if (!word.empty() && word.back() == ')') word.remove_suffix(1);
        Store(TextField::TimeDiff, word);
    }

    void ClosingLine(int column) {
        state_ = ConnectTypes::NoCon;
        support::ShortString w(FirstWord(TextAfter(column)));
        std::size_t i = 1;
        while (i < w.size() && w.At(i) >= '0' && w.At(i) <= '9') ++i;
        const std::int32_t minutes = support::NumberOr(w.Copy(1, i - 1), 0);
        w.Delete(1, i);
        std::size_t j = 1;
        while (j < w.size() && w.At(j) >= '0' && w.At(j) <= '9') ++j;
        const std::int32_t seconds = support::NumberOr(w.Copy(1, j), 0);
        session_.Duration = static_cast<std::uint16_t>(static_cast<std::uint32_t>(minutes) * 60u +
                                                       static_cast<std::uint32_t>(seconds));
        const std::int32_t cr = CurrentCr();
        session_.TextLength = (cr < 0 ? size_ : cr + 2) - session_.TextStart;
    }

    void LastLineRule() {
        if (!IsLastLine()) return;  // stays open in ConEnd
        session_.Duration = static_cast<std::uint16_t>(StampDiff(TimeHere(), session_.StartTime));
        session_.TextLength = size_ - session_.TextStart;
        state_ = ConnectTypes::NoCon;
    }

    void LostCarrier() {
        if (textLengths_[static_cast<std::size_t>(TextField::Sysop)] == 0) {
            if (state_ == ConnectTypes::ConIn) {
                Store(TextField::Sysop, "* Unknown *");
            } else {
                if (!use_.MailingSet) use_.MailingInherited = true;
                Store(TextField::Sysop, run_.MailingName.View());
                session_.Address = run_.MailingAddress;
            }
        }
        session_.SessionError = true;
        state_ = ConnectTypes::ConEnd;
        LastLineRule();
    }

    // --- texts and finishing ----------------------------------------------------
    std::uint16_t& OffsetOf(TextField field) {
        switch (field) {
        case TextField::Sysop: return session_.Texts.SysopText;
        case TextField::City: return session_.Texts.CityText;
        case TextField::Name: return session_.Texts.NameText;
        case TextField::Mailer: return session_.Texts.MailerText;
        case TextField::Phone: return session_.Texts.PhoneText;
        case TextField::Flags: return session_.Texts.FlagsText;
        case TextField::TimeDiff: break;
        }
        return session_.Texts.TimeDiffText;
    }

    // A text goes into the pool only while the texts as logged stay within
    // 65535 bytes; otherwise it is dropped and the field keeps its earlier
    // value. A text that stands in the loaded text is referred to there when
    // that takes fewer bytes than a copy, so the pool never outgrows PoolSize.
    void Store(TextField field, std::string_view text) {
        const std::size_t length = text.size();
        if (session_.Texts.PoolSize + length + 1 > PoolLimit) return;
        const auto n = static_cast<std::size_t>(field);
        OffsetOf(field) = static_cast<std::uint16_t>(pool_.size());
        textLengths_[n] = static_cast<std::uint8_t>(length);
        pool_.push_back(static_cast<std::uint8_t>(length));
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        const auto start = reinterpret_cast<std::uintptr_t>(text_);
        const bool inText = length + 1 > ReferenceBytes && at >= start && at + length <= start + static_cast<std::uintptr_t>(size_);
        if (inText) {
            const auto from = static_cast<std::uint32_t>(text.data() - text_);
            std::uint8_t bytes[4];
            std::memcpy(bytes, &from, 4);
            pool_.insert(pool_.end(), bytes, bytes + 4);
            inText_ = static_cast<std::uint8_t>(inText_ | 1u << n);
        } else {
            pool_.insert(pool_.end(), text.data(), text.data() + length);
            inText_ = static_cast<std::uint8_t>(inText_ & ~(1u << n));
        }
        session_.Texts.PoolSize = static_cast<std::uint16_t>(session_.Texts.PoolSize + length + 1);
    }

    void Finish(bool rates) {
        if (rates) TransferRates(session_);
        if (pool_.size() <= 1 && requestProcessor_.Length == 0 && application_.Length == 0) {
            session_.Texts.Pool = EmptyPool();
        } else {
            auto* block = static_cast<std::uint8_t*>(storage_.Blocks.Allocate(
                SessionPoolBytes(pool_.size(), requestProcessor_.View(), application_.View()), 1));
            session_.Texts.Pool = WriteSessionPool(block, pool_, requestProcessor_.View(), application_.View(),
                                                   inText_ != 0 ? text_ : nullptr, inText_);
        }
        session_.AkaCount = static_cast<std::uint32_t>(akas_.size());
        if (akas_.empty() && work_.Recv.empty() && work_.Sent.empty()) {
            session_.Lists = nullptr;
        } else {
            void* lists = storage_.Records.Allocate(SessionListsBytes(akas_.size(), work_.Recv.size(), work_.Sent.size()),
                                                    alignof(AkaNode));
            WriteSessionLists(lists, akas_, work_.Recv, work_.Sent);
            session_.Lists = lists;
        }
        entry_.Sessions.push_back(session_);
        ++entry_.SessionCount;
        state_ = ConnectTypes::NoCon;
    }

    const char* text_;
    std::int32_t size_;
    LogFileRec& entry_;
    FileStorage& storage_;
    RunWideState& run_;
    RunWideUse& use_;
    const WalkRange range_;
    std::vector<DialAttempt>* dials_;  // the attempts one by one, when asked for
    std::int32_t stoppedAt_ = 0;
    std::int64_t marked_ = -1;  // number of the line last marked

    std::int32_t pos_ = 0;
    std::uint32_t lines_ = 0;
    std::int32_t prevStart_ = 0;
    std::int32_t crFor_ = -1;
    std::int32_t cr_ = -1;

    ConnectTypes state_ = ConnectTypes::NoCon;
    std::int32_t candidateStart_ = 0;
    std::uint32_t candidateLine_ = 0;

    SessionRec session_;
    std::vector<std::uint8_t> pool_;
    std::array<std::uint8_t, 7> textLengths_{};  // of each field's text, by TextField
    std::uint8_t inText_ = 0;                    // bit n: field n refers to the text
    BoundedString<ShortFieldLength> requestProcessor_;
    BoundedString<ShortFieldLength> application_;
    std::vector<AkaNode> akas_;
    TransferWork work_;

    std::int32_t lookFrom_ = -1;
    std::int32_t lookHit_ = -1;
    int lookNumber_ = 0;
    int lookColumn_ = 0;
};

}  // namespace

namespace {

void ClearCounters(LogFileRec& entry) {
    entry.Sessions = SessionList();
    entry.SessionCount = 0;
    entry.LineCount = 0;
    entry.LineMarks = std::vector<std::int32_t>();
    entry.AppCount = 0;
    entry.DialCount = 0;
    entry.FailedDials = 0;
    if (!entry.Storage) entry.Storage.reset(new FileStorage);
}

// The one-thread walk against a given run-wide state.
void AssembleAgainst(const char* text, std::int32_t size, LogFileRec& entry, RunWideState& run, RunWideUse& use,
                     bool setsPrevLineStart, std::vector<DialAttempt>* dials = nullptr) {
    ClearCounters(entry);
    if (text == nullptr || size <= 0) return;
    WalkRange range;
    range.SetsPrevLineStart = setsPrevLineStart;
    Assembler(text, size, entry, *entry.Storage, run, use, range, dials).Run();
}

}  // namespace

void AssembleSessions(const char* text, std::int32_t size, LogFileRec& entry, std::vector<DialAttempt>* dials) {
    RunWideUse use;
    AssembleAgainst(text, size, entry, RunWide, use, true, dials);
}

int AssemblyThreads() {
    constexpr int MaxThreads = 16;
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int usable = CPU_COUNT(&allowed);
        if (usable > 0 && (cores <= 0 || usable < cores)) cores = usable;
    }
    return std::clamp(cores, 1, MaxThreads);
}

// --- several threads ---------------------------------------------------------
//
// A file is cut into pieces of whole lines. Every piece is walked on its own,
// from its first line as if no call were open there, on whatever thread is
// free, and its calls are noted. Then the pieces are joined in order: the
// walk that ended the piece before stopped at a line where its main walk
// stood; when the next piece's walk also stood there (outside any call it
// handled), both walks go on alike from that line, and the next piece's
// calls from there on are taken. Otherwise, or when such a call read a part
// of the run-wide state that the piece had not set itself, the piece is
// walked again from that line with the true state. Line numbers and line
// marks need no joining: the lines of every piece are counted first.

struct ParallelAssembly::Pool {
    struct Piece {
        std::int32_t Start = 0;
        std::int32_t End = 0;
        std::uint32_t Lines = 0;      // CR LF pairs in [Start, End)
        std::uint32_t FirstLine = 0;  // number of its first line in the file
        // The walk's outcome.
        std::unique_ptr<LogFileRec> Out;
        std::vector<Episode> Episodes;
        RunWideState Run;
        std::int32_t StoppedAt = 0;
        std::uint32_t StopLine = 0;
    };
    struct Job {
        LogFileRec* Entry = nullptr;
        const char* Text = nullptr;
        std::int32_t Size = 0;
        std::vector<Piece> Pieces;
        std::size_t CountsLeft = 0;
        RunWideState Run;
        RunWideUse Use;
        std::deque<Piece> Again;  // pieces walked again while joining
    };
    // One step of work: counting or walking a piece.
    struct Task {
        Job* Of;
        std::size_t Piece;
        bool Walk;
    };

    int Threads = 1;
    std::int32_t PieceBytes = 4 << 20;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<Job> Jobs;    // elements never move
    std::deque<Task> Tasks;  // counts of a file come before its walks
    std::size_t Running = 0;
    bool Closing = false;
    bool Stop = false;
    std::exception_ptr Error;
    RunWideState Start;
    std::vector<RunWideState> Starts;
    std::vector<std::thread> Workers;

    void Count(Job& job, Piece& piece) { piece.Lines = CountCrLf(job.Text, piece.Start, piece.End); }

    void Walk(Job& job, Piece& piece, std::unique_lock<std::mutex>& lock) {
        // The walk needs the number of its first line: the pieces before it
        // are counted first (their counts come earlier in the task list).
        lock.lock();
        while (job.CountsLeft > 0 && !Stop) Changed.wait(lock);
        if (Stop) return;
        lock.unlock();
        piece.Out.reset(new LogFileRec);
        piece.Out->Storage.reset(new FileStorage);
        piece.Run = Start;
        RunWideUse use;
        WalkRange range;
        range.Start = piece.Start;
        range.StartLine = piece.FirstLine;
        range.StopAt = piece.End;
        // The line at a piece's end is the next piece's first; the last
        // piece also marks the empty line at the end of the text.
        range.MarkEnd = piece.End < job.Size ? piece.End : INT32_MAX;
        range.Episodes = &piece.Episodes;
        Assembler walk(job.Text, job.Size, *piece.Out, *piece.Out->Storage, piece.Run, use, range);
        walk.Run();
        piece.StoppedAt = walk.StoppedAt();
        piece.StopLine = walk.StopLine();
    }

    // One thread's share: tasks in order until the work is stopped, or until
    // it is closed and nothing is left.
    void Work() {
        std::unique_lock<std::mutex> lock(Lock);
        for (;;) {
            if (Stop) return;
            if (Tasks.empty()) {
                if (Closing && Running == 0) return;
                Changed.wait(lock);
                continue;
            }
            const Task task = Tasks.front();
            Tasks.pop_front();
            ++Running;
            lock.unlock();
            Job& job = *task.Of;
            Piece& piece = job.Pieces[task.Piece];
            try {
                if (task.Walk)
                    Walk(job, piece, lock);
                else
                    Count(job, piece);
            } catch (...) {
                if (!lock.owns_lock()) lock.lock();
                if (!Error) Error = std::current_exception();
                Stop = true;
            }
            if (!lock.owns_lock()) lock.lock();
            --Running;
            if (!task.Walk) {
                if (--job.CountsLeft == 0) {
                    std::uint32_t line = 0;
                    for (Piece& each : job.Pieces) {
                        each.FirstLine = line;
                        line += each.Lines;
                    }
                }
            }
            Changed.notify_all();
        }
    }

    void StopAndJoin() {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Stop = true;
            Closing = true;
        }
        Changed.notify_all();
        for (std::thread& worker : Workers)
            if (worker.joinable()) worker.join();
        Workers.clear();
    }

    // Takes piece's outcome into the file from its first call at or after
    // from: sessions, counters, the run-wide state and its use.
    static void Take(Job& job, Piece& piece, std::size_t first) {
        LogFileRec& entry = *job.Entry;
        LogFileRec& out = *piece.Out;
        if (first < piece.Episodes.size()) {
            const Episode& from = piece.Episodes[first];
            entry.Sessions.TakeFrom(out.Sessions, from.SessionsBefore);
            entry.SessionCount += out.SessionCount - from.SessionsBefore;
            entry.DialCount += out.DialCount - from.DialsBefore;
            entry.FailedDials += out.FailedDials - from.FailedBefore;
            entry.AppCount += out.AppCount - from.AppsBefore;
        }
        bool mailing = false, send = false, recv = false;
        for (std::size_t e = first; e < piece.Episodes.size(); ++e) {
            const RunWideUse& use = piece.Episodes[e].Use;
            if (use.MailingInherited && !job.Use.MailingSet) job.Use.MailingInherited = true;
            if (use.SendInherited && !job.Use.SendSet) job.Use.SendInherited = true;
            if (use.RecvInherited && !job.Use.RecvSet) job.Use.RecvInherited = true;
            job.Use.MailingSet |= use.MailingSet;
            job.Use.SendSet |= use.SendSet;
            job.Use.RecvSet |= use.RecvSet;
            mailing |= use.MailingSet;
            send |= use.SendSet;
            recv |= use.RecvSet;
        }
        if (mailing) {
            job.Run.MailingName = piece.Run.MailingName;
            job.Run.MailingAddress = piece.Run.MailingAddress;
        }
        if (send) job.Run.PendingSendLine = piece.Run.PendingSendLine;
        if (recv) job.Run.PendingRecvLine = piece.Run.PendingRecvLine;
        // The pools and arrays the sessions point into stay with the file.
        entry.Storage->Parts.push_back(std::move(out.Storage));
    }

    // Whether the calls of piece from first on read a part of the run-wide
    // state before the piece set that part itself.
    static bool ReadsOwnStart(const Piece& piece, std::size_t first) {
        bool mailing = false, send = false, recv = false;  // settled for that part
        for (std::size_t e = first; e < piece.Episodes.size(); ++e) {
            const RunWideUse& use = piece.Episodes[e].Use;
            if ((!mailing && use.MailingInherited) || (!send && use.SendInherited) || (!recv && use.RecvInherited))
                return true;
            mailing |= use.MailingSet;
            send |= use.SendSet;
            recv |= use.RecvSet;
        }
        return false;
    }

    // Joins the walked pieces of job into its entry, against the run-wide
    // state job.Run (the state the file starts from).
    void Join(Job& job) {
        LogFileRec& entry = *job.Entry;
        ClearCounters(entry);
        job.Use = RunWideUse();
        std::int32_t at = 0;         // where the true main walk stands
        std::uint32_t atLine = 0;
        std::uint32_t lines = 0;
        for (std::size_t i = 0; i < job.Pieces.size(); ++i) {
            Piece& piece = job.Pieces[i];
            lines += piece.Lines;
            entry.LineMarks.insert(entry.LineMarks.end(), piece.Out->LineMarks.begin(), piece.Out->LineMarks.end());
            if (at >= piece.StoppedAt) continue;  // a call of the pieces before covered all of it
            const auto later = std::lower_bound(piece.Episodes.begin(), piece.Episodes.end(), at,
                                                [](const Episode& e, std::int32_t pos) { return e.StartPos < pos; });
            const std::size_t first = static_cast<std::size_t>(later - piece.Episodes.begin());
            const bool standsThere = first == 0 || piece.Episodes[first - 1].ResumePos <= at;
            // The first piece starts where the file does, with the state the
            // file starts from: its walk is the true one.
            if (i == 0 || (standsThere && !ReadsOwnStart(piece, first))) {
                Take(job, piece, first);
                at = piece.StoppedAt;
                atLine = piece.StopLine;
                continue;
            }
            // Walked again from where the true walk stands.
            Piece& again = job.Again.emplace_back();
            again.Out.reset(new LogFileRec);
            again.Out->Storage.reset(new FileStorage);
            again.Run = job.Run;
            RunWideUse use;
            WalkRange range;
            range.Start = at;
            range.StartLine = atLine;
            range.StopAt = piece.End;
            range.MarkEnd = at;  // the marks are the piece's own
            range.Episodes = &again.Episodes;
            Assembler walk(job.Text, job.Size, *again.Out, *again.Out->Storage, again.Run, use, range);
            walk.Run();
            again.StoppedAt = walk.StoppedAt();
            again.StopLine = walk.StopLine();
            Take(job, again, 0);
            at = again.StoppedAt;
            atLine = again.StopLine;
        }
        entry.LineCount = lines;
        entry.LineMarks.shrink_to_fit();
        job.Pieces.clear();
        job.Again.clear();
    }

};

ParallelAssembly::ParallelAssembly(int threads, std::int32_t pieceBytes) : pool_(new Pool) {
    pool_->Threads = threads < 1 ? 1 : threads;
    pool_->PieceBytes = pieceBytes < 1 ? 1 : pieceBytes;
    pool_->Start = RunWide;
}

ParallelAssembly::~ParallelAssembly() { pool_->StopAndJoin(); }

void ParallelAssembly::Add(LogFileRec& entry) {
    Pool& pool = *pool_;
    if (pool.Threads <= 1) {
        pool.Starts.push_back(RunWide);
        AssembleSessions(entry.Buffer, entry.BufferSize, entry);
        return;
    }
    if (!entry.Storage) entry.Storage.reset(new FileStorage);
    Pool::Job job;
    job.Entry = &entry;
    job.Text = entry.Buffer;
    job.Size = entry.Buffer == nullptr || entry.BufferSize < 0 ? 0 : entry.BufferSize;
    job.Run = pool.Start;
    // Pieces end just after a CR LF pair near each multiple of the piece
    // size; a stretch without one joins the next piece.
    for (std::int32_t start = 0; start < job.Size;) {
        std::int32_t end = job.Size;
        if (job.Size - start > pool.PieceBytes) {
            for (std::int64_t at = std::int64_t{start} + pool.PieceBytes; at < job.Size; at += pool.PieceBytes) {
                const std::int32_t from = static_cast<std::int32_t>(at) - 1;
                const std::int32_t limit = static_cast<std::int32_t>(std::min<std::int64_t>(at + pool.PieceBytes, job.Size));
                const std::int32_t cr = FindCrLf(job.Text, from, limit);
                if (cr >= 0) {
                    end = cr + 2;
                    break;
                }
            }
        }
        Pool::Piece piece;
        piece.Start = start;
        piece.End = end;
        job.Pieces.push_back(std::move(piece));
        start = end;
    }
    job.CountsLeft = job.Pieces.size();
    {
        std::lock_guard<std::mutex> guard(pool.Lock);
        pool.Jobs.push_back(std::move(job));
        Pool::Job& added = pool.Jobs.back();
        for (std::size_t i = 0; i < added.Pieces.size(); ++i) pool.Tasks.push_back({&added, i, false});
        for (std::size_t i = 0; i < added.Pieces.size(); ++i) pool.Tasks.push_back({&added, i, true});
        if (pool.Workers.empty()) {
            // The calling thread helps in Finish, so one thread fewer is
            // started; when no more can be had, the ones there do the work.
            try {
                for (int t = 1; t < pool.Threads; ++t) pool.Workers.emplace_back([&pool] { pool.Work(); });
            } catch (const std::system_error&) {
            }
        }
    }
    pool.Changed.notify_all();
}

void ParallelAssembly::Finish() {
    Pool& pool = *pool_;
    if (pool.Threads <= 1) return;
    {
        std::lock_guard<std::mutex> guard(pool.Lock);
        pool.Closing = true;
    }
    pool.Changed.notify_all();
    pool.Work();
    for (std::thread& worker : pool.Workers) worker.join();
    pool.Workers.clear();
    if (pool.Error) std::rethrow_exception(pool.Error);

    // The files joined and the run-wide state settled, in the order added.
    RunWideState state = pool.Start;
    const RunWideState& start = pool.Start;
    for (Pool::Job& job : pool.Jobs) {
        pool.Starts.push_back(state);
        job.Run = pool.Start;
        pool.Join(job);
        const bool again =
            (job.Use.MailingInherited &&
             !(state.MailingName == start.MailingName && state.MailingAddress == start.MailingAddress)) ||
            (job.Use.SendInherited && !(state.PendingSendLine == start.PendingSendLine)) ||
            (job.Use.RecvInherited && !(state.PendingRecvLine == start.PendingRecvLine));
        if (again) {
            // It read what an earlier file changed: walked again, whole.
            job.Run = state;
            job.Use = RunWideUse();
            FileStorage& storage = *job.Entry->Storage;
            storage.Blocks.Release();
            storage.Records.Release();
            storage.Parts.clear();
            AssembleAgainst(job.Text, job.Size, *job.Entry, job.Run, job.Use, false);
        }
        if (job.Use.MailingSet) {
            state.MailingName = job.Run.MailingName;
            state.MailingAddress = job.Run.MailingAddress;
        }
        if (job.Use.SendSet) state.PendingSendLine = job.Run.PendingSendLine;
        if (job.Use.RecvSet) state.PendingRecvLine = job.Run.PendingRecvLine;
    }
    RunWide = state;
    pool.Jobs.clear();
#ifdef __GLIBC__
    // The walks' scratch (call notes, results of pieces) was freed on many
    // threads, and the heap keeps such pages for reuse; they are given back,
    // as nothing of that size is asked for again.
    ::malloc_trim(0);
#endif
}

const std::vector<RunWideState>& ParallelAssembly::StartStates() const { return pool_->Starts; }

namespace {
void FillEntry(const support::ShortString& path, LogFileRec& entry) {
    entry.FileName = LogFileName(path);
    entry.ShowApps = false;
    entry.ListTop = 0;
    entry.ListOrigin = 1;
    entry.ListRow = 1;
}
}  // namespace

bool ReadLogFile(const support::ShortString& path, LogFileRec& entry, LoadOutcome* outcome) {
    ClearLogFile(entry);
    support::Block block;
    const std::int32_t read = LoadFile(path, block, outcome);
    if (read <= 0) {
        if (block.Data != nullptr) support::FreeBlock(block);
        return false;
    }
    entry.Storage.reset(new FileStorage);
    entry.Storage->BlockData = static_cast<char*>(block.Data);
    entry.Storage->BlockSize = block.Size;
    entry.Buffer = entry.Storage->BlockData;
    entry.BufferSize = read;
    FillEntry(path, entry);
    return true;
}

bool LoadLogFile(const support::ShortString& path, LogFileRec& entry, LoadOutcome* outcome,
                 std::vector<DialAttempt>* dials) {
    if (!ReadLogFile(path, entry, outcome)) return false;
    AssembleSessions(entry.Buffer, entry.BufferSize, entry, dials);
    return true;
}

bool LoadLogText(std::string_view bytes, const support::ShortString& path, LogFileRec& entry,
                 std::vector<DialAttempt>* dials) {
    ClearLogFile(entry);
    if (bytes.empty()) return false;
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) bytes = bytes.substr(0, static_cast<std::size_t>(INT32_MAX));
    entry.Storage.reset(new FileStorage);
    entry.Storage->Copy.assign(bytes.begin(), bytes.end());
    entry.Buffer = entry.Storage->Copy.data();
    entry.BufferSize = static_cast<std::int32_t>(entry.Storage->Copy.size());
    AssembleSessions(entry.Buffer, entry.BufferSize, entry, dials);
    FillEntry(path, entry);
    return true;
}

}  // namespace logmodel
