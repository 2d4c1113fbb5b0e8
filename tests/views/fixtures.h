// Test fixtures for the browsing views: session records built directly
// (without the assembly), a headless screen with the three base windows, and
// screen snapshots taken on F1 while a view runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../common/screen_snapshot.h"
#include "log/records.h"
#include "platform/headless.h"
#include "support/fidoaddr.h"
#include "tui/keys.h"
#include "tui/msgbox.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/browser.h"

namespace viewsfixture {

// Blocks the helpers below build a session's pool and lists in; kept for the
// whole test program.
inline std::deque<std::vector<std::uint8_t>>& SessionBlocks() {
    static std::deque<std::vector<std::uint8_t>> blocks;
    return blocks;
}

// Writes the session's pool block anew: pool (PoolSize bytes, as set in
// Texts) followed by the request processor and the application.
inline void SetPool(logmodel::SessionRec& session, std::span<const std::uint8_t> pool,
                    std::string_view requestProcessor, std::string_view application) {
    std::vector<std::uint8_t>& block =
        SessionBlocks().emplace_back(logmodel::SessionPoolBytes(pool.size(), requestProcessor, application));
    session.Texts.Pool = logmodel::WriteSessionPool(block.data(), pool, requestProcessor, application);
    session.Texts.PoolSize = static_cast<std::uint16_t>(pool.size());
}

inline std::span<const std::uint8_t> PoolOf(const logmodel::SessionRec& session) {
    if (session.Texts.Pool == nullptr) return {};
    return {session.Texts.Pool, session.Texts.PoolSize};
}

inline void SetRequestProcessor(logmodel::SessionRec& session, std::string_view text) {
    const std::string application(session.Application());
    const std::vector<std::uint8_t> pool(PoolOf(session).begin(), PoolOf(session).end());
    SetPool(session, pool, text, application);
}

inline void SetApplication(logmodel::SessionRec& session, std::string_view text) {
    const std::string requestProcessor(session.RequestProcessor());
    const std::vector<std::uint8_t> pool(PoolOf(session).begin(), PoolOf(session).end());
    SetPool(session, pool, requestProcessor, text);
}

// Writes the session's lists block anew (AkaCount, RecvCount and SentCount
// are set from the lists).
inline void SetLists(logmodel::SessionRec& session, const std::vector<logmodel::AkaNode>& akas,
                     const std::vector<logmodel::TransferRec>& received,
                     const std::vector<logmodel::TransferRec>& sent) {
    std::vector<std::uint8_t>& block = SessionBlocks().emplace_back(
        logmodel::SessionListsBytes(akas.size(), received.size(), sent.size()) + alignof(logmodel::AkaNode));
    void* at = block.data();
    std::size_t space = block.size();
    std::align(alignof(logmodel::AkaNode), 1, at, space);
    logmodel::WriteSessionLists(at, akas, received, sent);
    session.Lists = at;
    session.AkaCount = static_cast<std::uint32_t>(akas.size());
    session.RecvCount = static_cast<std::int32_t>(received.size());
    session.SentCount = static_cast<std::int32_t>(sent.size());
}

template <typename T>
std::vector<T> ListCopy(std::span<const T> list) {
    return {list.begin(), list.end()};
}

// The remote's texts of a session, in the order of SessionTexts.
struct Texts {
    Texts() = default;
    Texts(std::string sysop_, std::string city_ = {}, std::string name_ = {}, std::string mailer_ = {},
          std::string phone_ = {}, std::string flags_ = {}, std::string timeDiff_ = {})
        : sysop(std::move(sysop_)), city(std::move(city_)), name(std::move(name_)), mailer(std::move(mailer_)),
          phone(std::move(phone_)), flags(std::move(flags_)), timeDiff(std::move(timeDiff_)) {}
    Texts(const char* sysop_) : Texts(std::string(sysop_)) {}  // NOLINT: implicit on purpose

    std::string sysop;
    std::string city;
    std::string name;
    std::string mailer;
    std::string phone;
    std::string flags;
    std::string timeDiff;
};

// Owns everything the records of a test point into. Keep it alive as long
// as the records are used; Clear() empties the file table entries it filled.
class ModelStore {
public:
    ModelStore() = default;
    ModelStore(const ModelStore&) = delete;
    ModelStore& operator=(const ModelStore&) = delete;
    ~ModelStore() { Clear(); }

    // Entry n (from 1) of LogFileTable, cleared and named.
    logmodel::LogFileRec& File(int number, std::string_view fileName) {
        logmodel::LogFileRec& file = logmodel::LogFileTable[static_cast<std::size_t>(number - 1)];
        logmodel::ClearLogFile(file);
        file.FileName = support::ShortString(fileName);
        used_.push_back(number);
        return file;
    }

    // A loaded text for the file (kept here).
    void SetText(logmodel::LogFileRec& file, std::string text) {
        texts_.push_back(std::move(text));
        file.Buffer = texts_.back().data();
        file.BufferSize = static_cast<std::int32_t>(texts_.back().size());
        std::uint32_t lines = 0;
        for (std::size_t i = 0; i + 1 < texts_.back().size(); ++i) {
            if (texts_.back()[i] == '\r' && texts_.back()[i + 1] == '\n') ++lines;
        }
        file.LineCount = lines;
    }

    // Appends a session and keeps the file's counters in step.
    logmodel::SessionRec& AddSession(logmodel::LogFileRec& file, logmodel::ConnectTypes kind, std::int32_t startTime,
                                     const Texts& texts = {}) {
        logmodel::SessionRec& session = file.Sessions.emplace_back();
        session.Kind = kind;
        session.StartTime = startTime;
        SetTexts(session, texts);
        file.SessionCount = static_cast<std::uint32_t>(file.Sessions.size());
        if (kind == logmodel::ConnectTypes::ConBbs) ++file.AppCount;
        return session;
    }

    void SetTexts(logmodel::SessionRec& session, const Texts& texts) {
        std::vector<std::uint8_t> pool(1, 0);
        auto put = [&pool](const std::string& text) -> std::uint16_t {
            if (text.empty()) return 0;
            const auto offset = static_cast<std::uint16_t>(pool.size());
            const std::size_t length = text.size() < 255 ? text.size() : 255;
            pool.push_back(static_cast<std::uint8_t>(length));
            pool.insert(pool.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
            return offset;
        };
        logmodel::SessionTexts& t = session.Texts;
        t.SysopText = put(texts.sysop);
        t.CityText = put(texts.city);
        t.NameText = put(texts.name);
        t.MailerText = put(texts.mailer);
        t.PhoneText = put(texts.phone);
        t.FlagsText = put(texts.flags);
        t.TimeDiffText = put(texts.timeDiff);
        SetPool(session, pool, session.RequestProcessor(), session.Application());
    }

    // Received or sent files (name, size); sets the count and, for sent
    // files, SentNameWidth as the longest name.
    void SetReceived(logmodel::SessionRec& session, const std::vector<std::pair<std::string, std::int32_t>>& files) {
        SetLists(session, ListCopy(session.AkaList()), Transfers(files), ListCopy(session.SentList()));
        session.RecvBytes = 0;
        for (const auto& f : files) session.RecvBytes += f.second;
    }
    void SetSent(logmodel::SessionRec& session, const std::vector<std::pair<std::string, std::int32_t>>& files) {
        SetLists(session, ListCopy(session.AkaList()), ListCopy(session.RecvList()), Transfers(files));
        session.SentBytes = 0;
        session.SentNameWidth = 0;
        for (const auto& f : files) {
            session.SentBytes += f.second;
            if (f.first.size() > session.SentNameWidth)
                session.SentNameWidth = static_cast<std::uint16_t>(f.first.size());
        }
    }

    void SetAkas(logmodel::SessionRec& session, const std::vector<support::FidoAddr>& addresses) {
        std::vector<logmodel::AkaNode> nodes;
        for (const auto& a : addresses) nodes.push_back(logmodel::AkaNode{a});
        SetLists(session, nodes, ListCopy(session.RecvList()), ListCopy(session.SentList()));
    }

    void Clear() {
        for (int number : used_) logmodel::ClearLogFile(logmodel::LogFileTable[static_cast<std::size_t>(number - 1)]);
        used_.clear();
    }

private:
    std::vector<logmodel::TransferRec> Transfers(const std::vector<std::pair<std::string, std::int32_t>>& files) {
        std::vector<logmodel::TransferRec> list;
        for (const auto& f : files) {
            std::vector<std::uint8_t>& name = names_.emplace_back();
            const std::size_t length = f.first.size() < 255 ? f.first.size() : 255;
            name.push_back(static_cast<std::uint8_t>(length));
            name.insert(name.end(), f.first.begin(), f.first.begin() + static_cast<std::ptrdiff_t>(length));
            list.push_back(logmodel::TransferRec{reinterpret_cast<const char*>(name.data() + 1), f.second,
                                                 static_cast<std::uint8_t>(length)});
        }
        return list;
    }

    std::vector<int> used_;
    std::deque<std::string> texts_;
    std::deque<std::vector<std::uint8_t>> names_;
};

// A headless 80 x 25 screen with the toolkit started, the palettes reset and
// the three base windows open (title line 1, work area 2, status line 3).
// F1 takes a snapshot of the screen instead of opening the help box.
class Screen {
public:
    Screen() : scope_(backend_) {
        current_ = this;
        tui::ResetPalettes();
        tui::TuiInit();
        tui::HelpHandler = &Screen::Snap;
        tui::OpenWindow(tui::WindowRects[tui::RectTitleBar], tui::FrameBar, tui::PalBar);
        tui::OpenWindow(tui::WindowRects[tui::RectWorkArea], tui::FrameNone, tui::PalDesktop);
        statusWindow_ = tui::OpenWindow(tui::WindowRects[tui::RectStatusLine], tui::FrameBar, tui::PalBar);
    }
    ~Screen() {
        tui::TuiDone();
        tui::ResetPalettes();
        tui::HelpHandler = &tui::NoHelp;
        current_ = nullptr;
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    platform::HeadlessBackend& backend() { return backend_; }
    int statusWindow() const { return statusWindow_; }

    // Runs the browser over the first files entries of the file table.
    void Browse(int files) {
        views::Browser.FileCount = files;
        views::Browser.StatusWindow = statusWindow_;
        views::BrowseLogs();
    }

    void Keys(std::initializer_list<std::uint16_t> codes) { backend_.PushKeys(codes); }
    // A snapshot point: F1 in the key script.
    void Snapshot() { backend_.PushKey(tui::KeyF1); }

    // Screen contents (column, row from 1 as the screen counts them).
    std::string Text(int column, int row, int count) const { return backend_.Text(column - 1, row - 1, count); }
    std::uint8_t Char(int column, int row) const { return backend_.Char(column - 1, row - 1); }
    std::uint8_t Attr(int column, int row) const { return backend_.Attr(column - 1, row - 1); }

    // Snapshots taken so far, in order.
    struct Shot {
        std::vector<std::uint8_t> cells;
        std::string Text(int column, int row, int count) const {
            std::string text;
            for (int i = 0; i < count; ++i) text += static_cast<char>(cells[Index(column + i, row)]);
            return text;
        }
        std::uint8_t Char(int column, int row) const { return cells[Index(column, row)]; }
        std::uint8_t Attr(int column, int row) const { return cells[Index(column, row) + 1]; }
        // The whole screen, to search or compare as one.
        testscreen::Snapshot Whole() const { return testscreen::Snapshot(cells); }
        static std::size_t Index(int column, int row) {
            return static_cast<std::size_t>(((row - 1) * platform::ScreenColumns + (column - 1)) * 2);
        }
    };
    const std::vector<Shot>& shots() const { return shots_; }

private:
    static void Snap(tui::KeyCode) {
        if (current_ != nullptr) current_->shots_.push_back(Shot{current_->backend_.Cells()});
    }

    platform::HeadlessBackend backend_;
    platform::ScopedBackend scope_;
    int statusWindow_ = 0;
    std::vector<Shot> shots_;
    static inline Screen* current_ = nullptr;
};

// The session list in a snapshot: its rows 1 to 21 stand on screen rows 3
// to 23, a session's name from column 19, the highlight bar light grey.
inline bool Highlighted(const Screen::Shot& shot, int column, int row) {
    return (shot.Attr(column, row) & 0xF0) == 0x70;
}

// The highlighted list row (0 when none); two highlighted rows fail the test.
inline int HighlightRow(const Screen::Shot& shot) {
    int found = 0;
    for (int r = 1; r <= 21; ++r) {
        if (Highlighted(shot, 2, 2 + r)) {
            EXPECT_EQ(found, 0) << "two highlighted rows";
            found = r;
        }
    }
    return found;
}

// The name on the highlighted list row, without trailing blanks.
inline std::string HighlightName(const Screen::Shot& shot) {
    const int r = HighlightRow(shot);
    if (r == 0) return {};
    std::string name = shot.Text(19, 2 + r, 12);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The name the tests give session k: "Op kkk".
inline std::string OpName(int k) {
    char text[16];
    std::snprintf(text, sizeof text, "Op %03d", k);
    return text;
}

}  // namespace viewsfixture
