#include "log/sessionwalk.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "log/keywords.h"
#include "log/loader.h"
#include "log/storage.h"
#include "log/transfer.h"
#include "support/text.h"

namespace logmodel {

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

// Keyword numbers within the body slice.
enum BodyKeyword {
    KwAddress = 1,
    KwAka,
    KwMailer,
    KwName,
    KwCity,
    KwSysop,
    KwPhone,
    KwRequest,
    KwFlags,
    KwRemoteTime,
    KwProtected,
    KwHydra,
    KwZedZap,
    KwHSend,
    KwZSend,
    KwSentH,
    KwSentZ,
    KwHRecv,
    KwZRecv,
    KwRcvdH,
    KwRcvdZ,
    KwError,
    KwIncomingFor,
    KwConnectionFor,
    KwMailFailed,
    KwEndOfMail,
    KwPasswordViolation,
    KwDirectZap,
    KwProposesPassword,
    KwCarrierLost
};

// Where "(diff" first stands in text, in either case, or npos: at each "(",
// the next four bytes with bit 5 set are "diff" exactly when they are those
// letters in either case.
std::size_t FindDiff(std::string_view text) {
    constexpr std::uint32_t Diff = 'd' | 'i' << 8 | 'f' << 16 | std::uint32_t{'f'} << 24;
    for (std::size_t at = text.find('('); at != std::string_view::npos && text.size() - at >= 5;
         at = text.find('(', at + 1)) {
        std::uint32_t word;
        std::memcpy(&word, text.data() + at + 1, 4);
        if ((word | 0x20202020u) == Diff) return at;
    }
    return std::string_view::npos;
}

}  // namespace

SessionWalk::SessionWalk(const char* text, std::int32_t size, std::int32_t start, std::uint32_t startLine,
                         const RunWideState& run)
    : text_(text), size_(size), pos_(start), lines_(startLine), run_(run), prevStart_(start) {
    work_.Run = &run_;
    work_.Use = &use_;
}

void SessionWalk::SetOutput(LogFileRec& entry, FileStorage& storage) {
    entry_ = &entry;
    storage_ = &storage;
    work_.Names = &storage.Blocks;
}

void SessionWalk::KeepMarks(std::int32_t markEnd, std::uint32_t step) {
    marking_ = true;
    markEnd_ = markEnd;
    markMask_ = step - 1;
    Mark();
}

void SessionWalk::Rebase(std::uint32_t lines) {
    lines_ += lines;
    candidateLine_ += lines;
    if (phase_ != Phase::Idle && phase_ != Phase::Dialing) session_.FirstLine += lines;
    if (marked_ >= 0) marked_ += lines;
}

void SessionWalk::Run(std::int32_t stopAt, bool untilIdle) {
    const std::int32_t limit = std::min(size_, stopAt);
    while (pos_ < limit) {
        if (hold_ != nullptr && hold_->State.load(std::memory_order_relaxed) != 0 && !hold_->Wait()) {
            halted_ = true;
            return;
        }
        const bool ended = phase_ == Phase::Body ? BodyLines(limit) : Step();
        if (ended && untilIdle) return;
    }
    if (pos_ >= size_ && phase_ != Phase::Idle) EndOfText();
    // The notes of a call still open say how far it used the run-wide state.
    if (episodes_ != nullptr && phase_ != Phase::Idle && !episodes_->empty()) episodes_->back().Use = use_;
}

// --- the phases, one line at a time -------------------------------------------
// Each handles the line at pos_ and says whether a call ended with it.

bool SessionWalk::Step() {
    switch (phase_) {
    case Phase::Idle: return IdleLine();
    case Phase::Dialing: return DialingLine();
    case Phase::Handshake: return HandshakeLine();
    case Phase::Application: return ApplicationLine();
    case Phase::Body: return BodyStep();
    }
    return false;
}

bool SessionWalk::IdleLine() {
    const KeywordHit hit = Look(SliceCall);
    if (hit.Number != 1 && hit.Number != 2) {
        Advance();
        return false;
    }
    BeginCall();
    if (hit.Number == 1) {  // "Mailing": the outcome follows
        StartDial(hit.Column);
        phase_ = Phase::Dialing;
        Advance();
        return false;
    }
    // "Incoming call at", unless the next line says the carrier was lost.
    candidateStart_ = pos_;
    candidateLine_ = lines_;
    const std::int32_t next = CurrentCr() + 2;
    if (next < size_ && LookNext(next, SliceDropped).Number == 1) {
        Advance();
        return EndCall();
    }
    state_ = ConnectTypes::ConIn;
    OpenSession(hit.Column);
    phase_ = Phase::Handshake;
    Advance();
    return false;
}

bool SessionWalk::DialingLine() {
    const KeywordHit hit = Look(SliceOutcome);
    if (hit.Number == 2 || hit.Number == 3) {  // "Assuming ID", "Dialling"
        Advance();
        return false;
    }
    if (hit.Number == 1) {  // "Connected at"
        if (dialOf_ != nullptr) dialOf_->back().Connected = true;
        state_ = ConnectTypes::ConOut;
        OpenSession(hit.Column);
        phase_ = Phase::Handshake;
        Advance();
        return false;
    }
    // Any other line ends the wait, and the walk passes over it.
    ++entry_->FailedDials;
    Advance();
    return EndCall();
}

bool SessionWalk::HandshakeLine() {
    const KeywordHit hit = Look(SliceMailStart);
    if (hit.Number == 1) {  // "Emsi receive": this line is the body's first
        phase_ = Phase::Body;
        return BodyStep();
    }
    if (hit.Number == 2) {  // "Calling application"
        application_.Assign(TextAfter(hit.Column));
        phase_ = Phase::Application;
    }
    Advance();
    return false;
}

bool SessionWalk::ApplicationLine() {
    if (Look(SliceAppReturn).Number == 1) {
        session_.Duration = static_cast<std::uint16_t>(StampDiff(TimeHere(), session_.StartTime));
        Advance();
        session_.TextLength = pos_ - session_.TextStart;
        EndApplication();
        return EndCall();
    }
    if (Look(SliceCall).Number <= SliceCall.Count) {
        // The next call's start line ends the application at the line
        // before it, and is the main walk's again.
        session_.Duration =
            static_cast<std::uint16_t>(StampDiff(LineTime(text_, prevStart_, size_), session_.StartTime));
        session_.TextLength = pos_ - session_.TextStart;
        EndApplication();
        return EndCall();
    }
    Advance();
    return false;
}

bool SessionWalk::BodyStep() {
    const KeywordHit hit = LookBody();
    if (hit.Number <= SliceBody.Count) BodyLine(hit.Number, hit.Column);
    Advance();
    if (state_ != ConnectTypes::NoCon) return false;
    Finish(true);
    return EndCall();
}

// Body lines one after another, most of a log's lines, without going back
// to Run for each: up to limit, the session's end or a request of the hold
// (which Run then answers).
bool SessionWalk::BodyLines(std::int32_t limit) {
    do {
        if (BodyStep()) return true;
    } while (pos_ < limit && (hold_ == nullptr || hold_->State.load(std::memory_order_relaxed) == 0));
    return false;
}

// The log ends inside a call.
void SessionWalk::EndOfText() {
    switch (phase_) {
    case Phase::Idle: return;
    case Phase::Dialing: ++entry_->FailedDials; break;
    case Phase::Handshake:
    case Phase::Body:
        session_.Online = !session_.SessionError;
        session_.TextLength = size_ - session_.TextStart;
        state_ = ConnectTypes::NoCon;
        Finish(true);
        break;
    case Phase::Application:
        session_.Duration = 0;
        session_.TextLength = size_ - session_.TextStart;
        session_.Online = true;
        EndApplication();
        break;
    }
    EndCall();
}

void SessionWalk::BeginCall() {
    if (episodes_ == nullptr) return;
    episodes_->push_back({pos_, INT32_MAX, entry_->SessionCount, entry_->DialCount, entry_->FailedDials,
                          entry_->AppCount, RunWideUse()});
    use_ = RunWideUse();
}

bool SessionWalk::EndCall() {
    phase_ = Phase::Idle;
    if (episodes_ != nullptr && !episodes_->empty()) {
        episodes_->back().ResumePos = pos_;
        episodes_->back().Use = use_;
    }
    return true;
}

void SessionWalk::EndApplication() {
    ++entry_->AppCount;
    session_.Kind = ConnectTypes::ConBbs;
    Store(TextField::Sysop, "[Application]");
    Finish(false);
}

// --- the line cursor ----------------------------------------------------------
// CR of the CR LF pair that ends the line at start, or -1 (cached for the
// line last asked about, as every line is looked at and then left).
std::int32_t SessionWalk::CrOf(std::int32_t start) {
    if (start != crFor_) {
        crFor_ = start;
        cr_ = FindCrLf(text_, start, size_);
    }
    return cr_;
}

// The line at pos_ starts a stretch of marked lines: its start is kept
// (once).
void SessionWalk::Mark() {
    if (marking_ && (lines_ & markMask_) == 0 && pos_ < markEnd_ && std::int64_t{lines_} > marked_) {
        entry_->LineMarks.push_back(pos_);
        marked_ = lines_;
    }
}

void SessionWalk::Advance() {
    const std::int32_t cr = CurrentCr();
    if (cr < 0) {
        pos_ = size_;
        return;
    }
    if (setsPrevLineStart_) PrevLineStart = pos_;
    prevStart_ = pos_;
    ++lines_;
    pos_ = cr + 2;
    Mark();
}

KeywordHit SessionWalk::LookAt(std::int32_t start, const KeywordSlice& slice) {
    if (start != crFor_) {
        // A line not looked at yet: its end and the keyword in one pass.
        crFor_ = start;
        return FindKeywordInLine(text_, start, size_, slice.First, slice.Count, true, &cr_);
    }
    if (cr_ < 0) return {slice.Count + 1, 0};
    return FindKeywordInText(text_, start, cr_ + 1, size_, slice.First, slice.Count, true);
}

// LookAt(pos_, SliceBody), the body's new lines searched by their own entry.
KeywordHit SessionWalk::LookBody() {
    if (pos_ != crFor_) {
        crFor_ = pos_;
        return FindBodyKeywordInLine(text_, pos_, size_, &cr_);
    }
    return LookAt(pos_, SliceBody);
}

// The same for the line after the current one, which starts at next.
KeywordHit SessionWalk::LookNext(std::int32_t next, const KeywordSlice& slice) {
    const std::int32_t here = pos_;
    const KeywordHit hit = LookAt(next, slice);
    CrOf(here);
    return hit;
}

std::string_view SessionWalk::TextAfter(int column, bool skipBlanks) {
    return RestOfLineView(text_, pos_ + column, size_, skipBlanks);
}

// FirstWord of a part of the walk's text. Where 32 bytes from the word's
// start may be read, one test finds its end (the first blank) when it lies
// within them; anything else goes to FirstWord.
std::string_view SessionWalk::WordOf(std::string_view text, std::string_view* rest) {
    std::size_t s = 0;
    while (s < text.size() && (text[s] == ' ' || text[s] == '\t')) ++s;
    const auto at = reinterpret_cast<std::uintptr_t>(text.data() + s);
    const auto start = reinterpret_cast<std::uintptr_t>(text_);
    const std::size_t n = text.size() - s;
    if (at >= start && start + static_cast<std::uintptr_t>(size_) - at >= 32) {
        const char* p = text.data() + s;
        const __m128i blank = _mm_set1_epi8(' ');
        const unsigned low = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), blank)));
        const unsigned high = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), blank)));
        unsigned bits = low | high << 16;
        if (n < 32) bits &= (1u << n) - 1;
        if (bits != 0 || n <= 32) {
            const std::size_t e = bits != 0 ? static_cast<std::size_t>(__builtin_ctz(bits)) : n;
            if (rest != nullptr) *rest = e < n ? text.substr(s + e + 1) : std::string_view();
            return text.substr(s, e);
        }
    }
    return FirstWord(text, rest);
}

std::int32_t SessionWalk::TimeHere() { return LineTime(text_, pos_, size_); }

bool SessionWalk::IsLastLine() {
    const std::int32_t cr = CurrentCr();
    return cr >= 0 && cr + 2 >= size_;
}

// --- calls and sessions -----------------------------------------------------------

void SessionWalk::StartDial(int column) {
    ++entry_->DialCount;
    candidateStart_ = pos_;
    candidateLine_ = lines_;

    const std::string_view rest = TextAfter(column);
    const std::size_t open = rest.rfind('(');
    if (open != std::string_view::npos) {
        run_.MailingAddress = support::ParseAddr(rest.substr(open + 1));
        std::size_t n = open;
        while (n > 0 && rest[n - 1] == ' ') --n;
        run_.MailingName.Assign(rest.substr(0, n));
    } else {
        run_.MailingAddress = support::ParseAddr(rest);
        run_.MailingName.Assign({});
    }
    use_.Set(RunWidePart::Mailing);
    dialOf_ = dials_;
    if (dials_ != nullptr)
        dials_->push_back({candidateLine_, TimeHere(), run_.MailingName.Str(), run_.MailingAddress, false});
}

void SessionWalk::OpenSession(int column) {
    const std::string_view speed = WordOf(TextAfter(column));

    // Copied from a record made once, whose bytes the compiler is not
    // shown: it would clear the record with a slow-starting string
    // instruction instead of copying it in a few moves.
    static const SessionRec Fresh{};
    const SessionRec* fresh = &Fresh;
    asm("" : "+r"(fresh));
    session_ = *fresh;
    // The pool's byte 0, which no text's offset is.
    if (pool_.empty()) pool_.resize(1024);
    pool_[0] = 0;
    poolUsed_ = 1;
    textLengths_ = {};
    inText_ = 0;
    requestProcessor_.Length = 0;
    application_.Length = 0;
    akas_.clear();
    work_.Clear();

    session_.TextStart = candidateStart_;
    session_.FirstLine = candidateLine_;
    session_.Baud = support::NumberOr(speed, 0);
    session_.Kind = state_;
    session_.StartTime = TimeHere();
}

// The body line's handling by its keyword. Every case that does more than
// set a field is a call of its own in tail position, so that the dispatch
// itself saves no registers.
void SessionWalk::BodyLine(int keyword, int column) {
    switch (keyword) {
    case KwAddress: return AddressLine(column);
    case KwAka: return AkaLine(column);
    case KwMailer: return TextLine(TextField::Mailer, column, true);
    case KwName: return TextLine(TextField::Name, column, true);
    case KwCity: return TextLine(TextField::City, column, true);
    case KwSysop: return TextLine(TextField::Sysop, column, true);
    case KwPhone: return TextLine(TextField::Phone, column, true);
    case KwRequest: session_.ExternalRequest = true; return RequestProcessorLookAhead();
    // The flags keep what follows the keyword as it stands, blanks and
    // tabs included; the other EMSI texts start at their first word.
    case KwFlags: return TextLine(TextField::Flags, column, false);
    case KwRemoteTime: return TimeDifference(column);
    case KwProtected: session_.Protected = true; return;
    case KwHydra: session_.Protocol = ProtocolTypes::Hydra; return;
    case KwZedZap:
    case KwDirectZap: session_.Protocol = ProtocolTypes::ZedZap; return;
    case KwHSend:
    case KwZSend:
    case KwHRecv:
    case KwZRecv: return StartLine(keyword, column);
    case KwSentH:
    case KwSentZ: return TransferCompletionLine(session_, work_, Direction::Send, text_, pos_, size_);
    case KwRcvdH:
    case KwRcvdZ: return TransferCompletionLine(session_, work_, Direction::Receive, text_, pos_, size_);
    case KwError: session_.SessionError = true; return;
    case KwIncomingFor:
    case KwConnectionFor:
    case KwMailFailed: return ClosingLine(column);
    case KwEndOfMail: state_ = ConnectTypes::ConEnd; return LastLineRule();
    case KwPasswordViolation:
    case KwProposesPassword: session_.PasswordError = true; return;
    case KwCarrierLost: return LostCarrier();
    default: return;
    }
}

__attribute__((noinline)) void SessionWalk::AddressLine(int column) {
    session_.Address = support::ParseAddr(WordOf(TextAfter(column)));
}

__attribute__((noinline)) void SessionWalk::AkaLine(int column) {
    std::string_view rest = TextAfter(column);
    while (!rest.empty()) {
        const std::string_view word = WordOf(rest, &rest);
        if (!word.empty()) akas_.push_back(AkaNode{support::ParseAddr(word)});
    }
}

__attribute__((noinline)) void SessionWalk::TextLine(TextField field, int column, bool skipBlanks) {
    Store(field, TextAfter(column, skipBlanks));
}

__attribute__((noinline)) void SessionWalk::StartLine(int keyword, int column) {
    const bool send = keyword == KwHSend || keyword == KwZSend;
    const bool hydra = keyword == KwHSend || keyword == KwHRecv;
    TransferStartLine(session_, work_, send ? Direction::Send : Direction::Receive,
                      hydra ? ProtocolTypes::Hydra : ProtocolTypes::ZedZap, text_, pos_, pos_ + column, CurrentCr() + 1,
                      size_);
}

__attribute__((noinline)) void SessionWalk::RequestProcessorLookAhead() {
    const std::int32_t from = CurrentCr() + 2;
    // Whether the last look-ahead already covered this stretch: it found
    // no writer line between its start and its hit.
    if (!(lookFrom_ >= 0 && from >= lookFrom_ && from <= lookHit_)) {
        lookFrom_ = from;
        lookHit_ = size_;
        lookNumber_ = 0;
        for (std::int32_t at = from; at < size_;) {
            std::int32_t cr = -1;
            const KeywordHit hit =
                FindKeywordInLine(text_, at, size_, SliceWriter.First, SliceWriter.Count, false, &cr);
            if (cr < 0) break;
            if (hit.Number <= SliceWriter.Count) {
                lookHit_ = at;
                lookNumber_ = hit.Number;
                lookColumn_ = hit.Column;
                break;
            }
            at = cr + 2;
        }
    }
    if (lookHit_ >= size_) lookedToEnd_ = true;
    if (lookNumber_ == 1 || lookNumber_ == 2) {  // " MFRQ ", " MFR2 "
        std::string_view rest = RestOfLineView(text_, lookHit_ + lookColumn_, size_, true);
        WordOf(rest, &rest);
        support::ShortString name(WordOf(rest, &rest));
        name += ' ';
        name += WordOf(rest);
        requestProcessor_.Assign(name.View());
    }
}

__attribute__((noinline)) void SessionWalk::TimeDifference(int column) {
    const std::string_view rest = TextAfter(column);
    const std::size_t at = FindDiff(rest);
    if (at == std::string_view::npos) {
        Store(TextField::TimeDiff, {});
        return;
    }
    std::string_view word = WordOf(rest.substr(static_cast<std::size_t>(at) + 5));
    if (!word.empty() && word.back() == ')') word.remove_suffix(1);
    Store(TextField::TimeDiff, word);
}

__attribute__((noinline)) void SessionWalk::ClosingLine(int column) {
    state_ = ConnectTypes::NoCon;
    // "m:ss": the digits before the first other byte (the word's last byte
    // is never looked at), then, after that byte, the digits before the next
    // other byte, or the rest of the word. Views into the line, no copies.
    const std::string_view w = WordOf(TextAfter(column));
    std::size_t i = 1;
    while (i < w.size() && w[i - 1] >= '0' && w[i - 1] <= '9') ++i;
    const std::int32_t minutes = support::NumberOr(w.substr(0, std::min(i - 1, w.size())), 0);
    const std::string_view rest = w.substr(std::min(i, w.size()));
    std::size_t j = 1;
    while (j < rest.size() && rest[j - 1] >= '0' && rest[j - 1] <= '9') ++j;
    const std::int32_t seconds = support::NumberOr(rest.substr(0, std::min(j, rest.size())), 0);
    session_.Duration =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(minutes) * 60u + static_cast<std::uint32_t>(seconds));
    const std::int32_t cr = CurrentCr();
    session_.TextLength = (cr < 0 ? size_ : cr + 2) - session_.TextStart;
}

__attribute__((noinline)) void SessionWalk::LastLineRule() {
    if (!IsLastLine()) return;  // stays open in ConEnd
    session_.Duration = static_cast<std::uint16_t>(StampDiff(TimeHere(), session_.StartTime));
    session_.TextLength = size_ - session_.TextStart;
    state_ = ConnectTypes::NoCon;
}

__attribute__((noinline)) void SessionWalk::LostCarrier() {
    if (textLengths_[static_cast<std::size_t>(TextField::Sysop)] == 0) {
        if (state_ == ConnectTypes::ConIn) {
            Store(TextField::Sysop, "* Unknown *");
        } else {
            use_.Read(RunWidePart::Mailing);
            Store(TextField::Sysop, run_.MailingName.View());
            session_.Address = run_.MailingAddress;
        }
    }
    session_.SessionError = true;
    state_ = ConnectTypes::ConEnd;
    LastLineRule();
}

// A text goes into the pool only while the texts as logged stay within
// 65535 bytes; otherwise it is dropped and the field keeps its earlier
// value. A text that stands in the loaded text is referred to there when
// that takes fewer bytes than a copy, so the pool never outgrows PoolSize.
void SessionWalk::Store(TextField field, std::string_view text) {
    static constexpr std::uint16_t SessionTexts::*Offsets[] = {
        &SessionTexts::SysopText, &SessionTexts::CityText,  &SessionTexts::NameText,    &SessionTexts::MailerText,
        &SessionTexts::PhoneText, &SessionTexts::FlagsText, &SessionTexts::TimeDiffText};
    const std::size_t length = text.size();
    if (session_.Texts.PoolSize + length + 1 > PoolLimit) return;
    const auto n = static_cast<std::size_t>(field);
    session_.Texts.*Offsets[n] = static_cast<std::uint16_t>(poolUsed_);
    textLengths_[n] = static_cast<std::uint8_t>(length);
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    const auto start = reinterpret_cast<std::uintptr_t>(text_);
    const bool inText =
        length + 1 > ReferenceBytes && at >= start && at + length <= start + static_cast<std::uintptr_t>(size_);
    const std::size_t bytes = inText ? ReferenceBytes : length + 1;
    if (poolUsed_ + bytes > pool_.size()) GrowPool(bytes);
    std::uint8_t* out = pool_.data() + poolUsed_;
    out[0] = static_cast<std::uint8_t>(length);
    if (inText) {
        const auto from = static_cast<std::uint32_t>(text.data() - text_);
        std::memcpy(out + 1, &from, 4);
        inText_ = static_cast<std::uint8_t>(inText_ | 1u << n);
    } else {
        if (length != 0) std::memcpy(out + 1, text.data(), length);
        inText_ = static_cast<std::uint8_t>(inText_ & ~(1u << n));
    }
    poolUsed_ += bytes;
    session_.Texts.PoolSize = static_cast<std::uint16_t>(session_.Texts.PoolSize + length + 1);
}

// Kept out of line: Store saves no registers for it.
__attribute__((noinline)) void SessionWalk::GrowPool(std::size_t bytes) {
    pool_.resize(std::max(2 * pool_.size(), poolUsed_ + bytes));
}

void SessionWalk::Finish(bool rates) {
    if (rates) TransferRates(session_);
    const std::span<const std::uint8_t> pool(pool_.data(), poolUsed_);
    if (pool.size() <= 1 && requestProcessor_.Length == 0 && application_.Length == 0) {
        session_.Texts.Pool = EmptyPool();
    } else {
        auto* block = static_cast<std::uint8_t*>(
            storage_->Blocks.Allocate(SessionPoolBytes(pool.size(), requestProcessor_.View(), application_.View()), 1));
        session_.Texts.Pool = WriteSessionPool(block, pool, requestProcessor_.View(), application_.View(),
                                               inText_ != 0 ? text_ : nullptr, inText_);
    }
    session_.AkaCount = static_cast<std::uint32_t>(akas_.size());
    if (akas_.empty() && work_.Recv.empty() && work_.Sent.empty()) {
        session_.Lists = nullptr;
    } else {
        void* lists = storage_->Records.Allocate(SessionListsBytes(akas_.size(), work_.Recv.size(), work_.Sent.size()),
                                                 alignof(AkaNode));
        WriteSessionLists(lists, akas_, work_.Recv, work_.Sent);
        session_.Lists = lists;
    }
    entry_->Sessions.push_back(session_);
    ++entry_->SessionCount;
    state_ = ConnectTypes::NoCon;
}

}  // namespace logmodel
