// The session state machine: a walk over a loaded log text, line by line,
// that cuts it into sessions. A walk can stop at any line and go on later
// from there, so that a text can be walked in pieces; the parallel assembly
// hands walks from piece to piece this way.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "log/assembly.h"
#include "log/keywords.h"
#include "log/records.h"
#include "log/runwide.h"
#include "log/storage.h"
#include "log/transfer.h"

namespace logmodel {

// One call a walk handled: where it started and where the walk went on
// (INT32_MAX while the call is still open), the counters of the walk's output
// before it, and how it used the run-wide state.
struct Episode {
    std::int32_t StartPos = 0;
    std::int32_t ResumePos = INT32_MAX;
    std::uint32_t SessionsBefore = 0;
    std::uint32_t DialsBefore = 0;
    std::uint32_t FailedBefore = 0;
    std::uint32_t AppsBefore = 0;
    RunWideUse Use;
};

// Lets the owner of walks pause or stop them between two lines: while State
// is not 0, a walk asks Wait before its next line, which returns when it may
// go on (true) or must stop (false).
class WalkHold {
public:
    // On a cache line of its own: every walk reads it at every line.
    alignas(64) std::atomic<int> State{0};
    virtual bool Wait() = 0;

protected:
    ~WalkHold() = default;

    // Keeps what follows State off its cache line.
    char pad_[64 - sizeof(std::atomic<int>)] = {};
};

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

class SessionWalk {
public:
    // A walk of text[0, size) from the line that starts at start, numbered
    // startLine, between calls, against run. Its output must be set before
    // it runs.
    SessionWalk(const char* text, std::int32_t size, std::int32_t start, std::uint32_t startLine,
                const RunWideState& run);
    // The walk keeps pointers to its own members: it stays where it was made.
    SessionWalk(const SessionWalk&) = delete;
    SessionWalk& operator=(const SessionWalk&) = delete;

    // Where finished sessions and counters go, and where their pools and
    // names are kept. May change between two runs.
    void SetOutput(LogFileRec& entry, FileStorage& storage);
    // Only where sessions and counters go; pools and names stay where they were.
    void SetEntry(LogFileRec& entry) { entry_ = &entry; }
    // Keeps the start of every step-th line (step a power of two) before
    // markEnd in the output's LineMarks (none when never called).
    void KeepMarks(std::int32_t markEnd, std::uint32_t step = LineMarkStep);
    void DropMarks() { marking_ = false; }
    // Notes each call in episodes from now on (null: no more notes). While
    // notes are kept, the run-wide use is that of the call in hand only.
    void NoteEpisodes(std::vector<Episode>* episodes) { episodes_ = episodes; }
    // Appends each call attempt to dials from now on (null: no more).
    void CollectDials(std::vector<DialAttempt>* dials) { dials_ = dials; }
    // Leaves the line cursor's PrevLineStart as the one walk of a file does.
    void SetPrevLineStart() { setsPrevLineStart_ = true; }
    void HoldBy(WalkHold* hold) { hold_ = hold; }

    // Walks until the line at stopAt (a line start) or the end of the text;
    // at the end of the text a call still open is finished as the end of a
    // log finishes it. With untilIdle it returns as well just after a call
    // has ended. A walk stopped by its hold returns at once (Halted).
    void Run(std::int32_t stopAt = INT32_MAX, bool untilIdle = false);

    bool InCall() const { return phase_ != Phase::Idle; }
    bool Halted() const { return halted_; }
    // Whether a request processor look-ahead found no writer line before the
    // end of the text: what it made may change when the text grows.
    bool LookedToEnd() const { return lookedToEnd_; }
    std::int32_t Position() const { return pos_; }
    std::uint32_t Line() const { return lines_; }
    RunWideState& RunState() { return run_; }
    RunWideUse& Use() { return use_; }
    // Adds lines to every line number the walk holds: for a walk that was
    // started on line 0 of a piece whose true first line is now known.
    void Rebase(std::uint32_t lines);

private:
    // Where the walk stands: between calls, waiting for the outcome of a
    // "Mailing" line, in an opened session before its mail starts, in an
    // application, or in the session's body.
    enum class Phase : std::uint8_t { Idle, Dialing, Handshake, Application, Body };

    bool Step();
    bool IdleLine();
    bool DialingLine();
    bool HandshakeLine();
    bool ApplicationLine();
    bool BodyStep();
    bool BodyLines(std::int32_t limit);
    void EndOfText();
    void BeginCall();
    bool EndCall();

    std::int32_t CrOf(std::int32_t start);
    std::int32_t CurrentCr() { return CrOf(pos_); }
    void Mark();
    void Advance();
    KeywordHit LookAt(std::int32_t start, const KeywordSlice& slice);
    KeywordHit Look(const KeywordSlice& slice) { return LookAt(pos_, slice); }
    KeywordHit LookBody();
    KeywordHit LookNext(std::int32_t next, const KeywordSlice& slice);
    std::string_view TextAfter(int column, bool skipBlanks = true);
    std::string_view WordOf(std::string_view text, std::string_view* rest = nullptr);
    std::int32_t TimeHere();
    bool IsLastLine();

    void StartDial(int column);
    void OpenSession(int column);
    void EndApplication();
    void BodyLine(int keyword, int column);
    void AddressLine(int column);
    void AkaLine(int column);
    void TextLine(TextField field, int column, bool skipBlanks);
    void StartLine(int keyword, int column);
    void RequestProcessorLookAhead();
    void TimeDifference(int column);
    void ClosingLine(int column);
    void LastLineRule();
    void LostCarrier();
    void Store(TextField field, std::string_view text);
    void GrowPool(std::size_t bytes);
    void Finish(bool rates);

    const char* text_;
    std::int32_t size_;
    LogFileRec* entry_ = nullptr;
    FileStorage* storage_ = nullptr;
    std::vector<Episode>* episodes_ = nullptr;
    std::vector<DialAttempt>* dials_ = nullptr;
    std::vector<DialAttempt>* dialOf_ = nullptr;  // holds the attempt in hand last (when collected)
    WalkHold* hold_ = nullptr;
    bool setsPrevLineStart_ = false;
    bool marking_ = false;
    bool halted_ = false;
    bool lookedToEnd_ = false;
    std::int32_t markEnd_ = 0;
    std::uint32_t markMask_ = LineMarkStep - 1;  // the mark step less one
    std::int64_t marked_ = -1;                   // number of the line last marked

    // Between two calls (phase_ Idle) the walk's outcome depends on nothing
    // but these: the line it stands at, that line's number and the run-wide
    // state. A walk started anywhere between calls with the same three goes
    // on exactly as this one; the parallel assembly rests on that. Everything
    // below them is either set afresh when a call starts or a cache that is
    // a function of the text alone.
    std::int32_t pos_ = 0;
    std::uint32_t lines_ = 0;
    RunWideState run_;
    RunWideUse use_;  // what the walk set and read of run_ (the call in hand, with episodes)

    // The call in hand.
    Phase phase_ = Phase::Idle;
    std::int32_t prevStart_ = 0;  // start of the line before pos_
    ConnectTypes state_ = ConnectTypes::NoCon;
    std::int32_t candidateStart_ = 0;
    std::uint32_t candidateLine_ = 0;
    SessionRec session_;
    std::vector<std::uint8_t> pool_;  // the session's text pool: its first poolUsed_ bytes
    std::size_t poolUsed_ = 0;
    std::array<std::uint8_t, 7> textLengths_{};  // of each field's text, by TextField
    std::uint8_t inText_ = 0;                    // bit n: field n refers to the text
    BoundedString<ShortFieldLength> requestProcessor_;
    BoundedString<ShortFieldLength> application_;
    std::vector<AkaNode> akas_;
    TransferWork work_;

    // Caches over the text alone: the CR of the line last asked about, and
    // the last request processor look-ahead (its stretch had no writer line
    // between lookFrom_ and lookHit_).
    std::int32_t crFor_ = -1;
    std::int32_t cr_ = -1;
    std::int32_t lookFrom_ = -1;
    std::int32_t lookHit_ = -1;
    int lookNumber_ = 0;
    int lookColumn_ = 0;
};

}  // namespace logmodel
