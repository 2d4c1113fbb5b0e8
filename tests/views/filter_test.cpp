// The session list's filter: what a filter text means and which sessions
// it lets through, field by field.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support/fidoaddr.h"
#include "views/listentries.h"
#include "views/sessionfilter.h"

namespace {

using logmodel::ConnectTypes;

// A filter is a run of marker words followed by free text. Case and surrounding blanks don't
// matter for the markers, and the first word that is no marker ends the run; from there on
// everything is text, even a later "+out".
TEST(SessionFilterParse, MarkerWordsThenText) {
    struct Case {
        const char* text;
        // One bit per marker, from 0x01 for pwerr to 0x40 for app. "+OUT +Err" gives 0x20 + 0x02 =
        // 0x22, and a minus sets the same bit in the other mask.
        std::uint8_t require;
        std::uint8_t exclude;
        const char* rest;
    };
    // Bits in the order pwerr, err, prot, freq, in, out, app.
    const Case cases[] = {
        {"", 0, 0, ""},
        {"   ", 0, 0, ""},
        {"+pwerr", 0x01, 0, ""},
        {"+OUT +Err", 0x22, 0, ""},
        {" +in  -app  Berlin  ", 0x10, 0x40, "Berlin"},
        {"+prot +freq two words", 0x0C, 0, "two words"},
        {"+49 30", 0, 0, "+49 30"},            // not a marker: a phone number to look for
        {"Berlin +out", 0, 0, "Berlin +out"},  // markers only in front
        {"+", 0, 0, "+"},
        {"+outx", 0, 0, "+outx"},
    };
    for (const Case& c : cases) {
        const views::SessionFilter filter = views::ParseFilter(support::ShortString(c.text));
        EXPECT_EQ(filter.Require, c.require) << c.text;
        EXPECT_EQ(filter.Exclude, c.exclude) << c.text;
        EXPECT_EQ(filter.Text.Str(), c.rest) << c.text;
        // A filter counts as empty only if both masks and the text are; blanks alone give such a
        // filter.
        EXPECT_EQ(filter.Empty(), c.require == 0 && c.exclude == 0 && std::string(c.rest).empty()) << c.text;
    }
}

// One outgoing session with a different value in each field, so that a match can be traced to the
// field it came from. The tests change this record and ask again.
class SessionFilterMatch : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = &store_.File(1, "MATCH.LOG");
        // The called name and address differ from the session's own system and address, so finding
        // them proves that the Mailing line was read.
        store_.SetText(*file_,
                       "+ 07 Jan 12:00:00 XEN  Mailing Far Away Hub (2:5020/77)\r\n"
                       "+ 07 Jan 12:00:09 XEN  Connected at 28800\r\n");
        logmodel::SessionRec& s = store_.AddSession(*file_, ConnectTypes::ConOut, 100,
                                                    {"Ingrid Halvorsen", "Bergen, Norway", "Fjord BBS",
                                                     "Skylark 1.21/OS2", "47-55-123456", "CM,XA,V34B", "+01:00"});
        // The session's text is a span of the file's buffer, here all of it. Without the span the
        // Mailing line would not belong to the session.
        s.TextStart = 0;
        s.TextLength = file_->BufferSize;
        s.Address = support::ParseAddr(support::ShortString("2:240/1.7"));
        store_.SetAkas(s, {support::ParseAddr(support::ShortString("21:1/100"))});
        store_.SetReceived(s, {{"NODEDIFF.A12", 1000}});
        store_.SetSent(s, {{"C:\\OUT\\PKT0001.PKT", 500}});
        // The one marker that is set; the tests for the others rely on their being off.
        s.PasswordError = true;
    }

    // Parses the filter and reads the record afresh on each call, so changes made between two
    // calls count. The buffer is passed along because the record holds just a start and a length
    // into it.
    bool Matches(const std::string& filter) const {
        return views::SessionMatches(file_->Sessions[0], views::ParseFilter(support::ShortString(filter)),
                                     file_->Buffer, file_->BufferSize);
    }

    viewsfixture::ModelStore store_;
    logmodel::LogFileRec* file_ = nullptr;
};

TEST_F(SessionFilterMatch, EachFieldInItsShownForm) {
    struct Case {
        const char* filter;
        bool match;
    };
    // Markers and text must all hold together: "+pwerr -out" fails on the kind although the
    // password error is there. Exclusions alone, as in "-in -app -err", let through what has none
    // of them.
    const Case cases[] = {
        {"ingrid", true},        // sysop, any case
        {"FJORD", true},         // system name
        {"bergen, nor", true},   // city
        {"skylark 1.21", true},  // mailer
        {"55-123", true},        // phone
        {"v34b", true},          // flags
        {"2:240/1.7", true},     // address as shown
        {"21:1/100", true},      // an AKA as shown
        {"far away hub", true},  // the name an outgoing call went to
        {"2:5020/77", true},     // and its address
        {"nodediff.a12", true},  // a received file
        {"pkt0001", true},       // a sent file, path as logged
        {"+01:00", false},       // the clock difference is not searched
        {"12:00", false},        // nor the line heads of the session's text
        {"Connected", false},    // nor the rest of its lines
        {"Oslo", false},        {"+pwerr +out ingrid", true}, {"+pwerr -out", false},
        {"+in", false},         {"-in -app -err", true},      {"+prot", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Matches(c.filter), c.match) << c.filter;
}

TEST_F(SessionFilterMatch, OnlyAsciiLettersFoldCodePage437LettersMatchThemselves) {
    logmodel::SessionRec& s = file_->Sessions[0];
    // The hex escape ends at the "l", which is no hex digit, so it stays a single byte.
    store_.SetTexts(s, {"Beate M\x81ller"});  // u umlaut, 0x81
    EXPECT_TRUE(Matches("m\x81ller"));
    EXPECT_TRUE(Matches("BEATE M\x81LLER"));
    // Folding 0x81 to 0x9A would need the code page's own table; a byte outside the ASCII letters
    // has to be equal.
    EXPECT_FALSE(Matches("M\x9aLLER"));  // the upper-case U umlaut, 0x9A, is another byte
    EXPECT_FALSE(Matches("muller"));
}

TEST_F(SessionFilterMatch, EachMarkerAndKind) {
    logmodel::SessionRec& s = file_->Sessions[0];
    // The fixture sets this flag, and "+pwerr" would otherwise match before its case has set
    // anything.
    s.PasswordError = false;
    struct Case {
        void (*set)(logmodel::SessionRec&);
        const char* marker;
    };
    const Case cases[] = {
        {[](logmodel::SessionRec& r) { r.PasswordError = true; }, "+pwerr"},
        {[](logmodel::SessionRec& r) { r.SessionError = true; }, "+err"},
        {[](logmodel::SessionRec& r) { r.Protected = true; }, "+prot"},
        {[](logmodel::SessionRec& r) { r.ExternalRequest = true; }, "+freq"},
        {[](logmodel::SessionRec& r) { r.Kind = ConnectTypes::ConIn; }, "+in"},
        {[](logmodel::SessionRec& r) { r.Kind = ConnectTypes::ConOut; }, "+out"},
        {[](logmodel::SessionRec& r) { r.Kind = ConnectTypes::ConBbs; }, "+app"},
    };
    for (const Case& c : cases) {
        // Resets the kind at the start of each pass, as the flags are reset at its end, so one
        // marker at a time is in effect.
        s.Kind = ConnectTypes::ConEnd;  // a kind no marker names
        EXPECT_FALSE(Matches(c.marker)) << c.marker;
        c.set(s);
        EXPECT_TRUE(Matches(c.marker)) << c.marker;
        std::string negated = c.marker;
        // Turns "+err" into "-err": the same session must now be kept out.
        negated[0] = '-';
        EXPECT_FALSE(Matches(negated)) << negated;
        s.PasswordError = s.SessionError = s.Protected = s.ExternalRequest = false;
    }
}

TEST_F(SessionFilterMatch, ApplicationSessionMatchesItsApplicationNotItsAddress) {
    logmodel::SessionRec& s = file_->Sessions[0];
    // Only the kind changes. Address and Mailing line are still there from the set-up, so the
    // failed matches below come from the kind alone.
    s.Kind = ConnectTypes::ConBbs;
    viewsfixture::SetApplication(s, "DOORWAY");
    EXPECT_TRUE(Matches("doorway"));
    EXPECT_FALSE(Matches("2:240/1.7"));
    EXPECT_FALSE(Matches("far away"));  // the Mailing line counts only for outgoing calls
}

// An entry is a position in the visible list, a session an index in the file. Both reasons for
// leaving a session out go through the same mapping between the two.
TEST(ListEntries, HiddenApplicationsAndFilterShareOneIndex) {
    viewsfixture::ModelStore store;
    logmodel::LogFileRec& file = store.File(1, "E.LOG");
    const ConnectTypes kinds[] = {ConnectTypes::ConIn, ConnectTypes::ConBbs, ConnectTypes::ConOut, ConnectTypes::ConBbs,
                                  ConnectTypes::ConIn};
    for (int i = 0; i < 5; ++i) store.AddSession(file, kinds[i], i, {i % 2 == 0 ? "even" : "odd"});

    views::ListEntries entries;
    entries.Select(file, true, support::ShortString());
    EXPECT_EQ(entries.Count(), 5);
    EXPECT_EQ(entries.SessionAt(3), 3u);
    // False hides the applications, sessions 1 and 3, which leaves entries 0, 1, 2 for sessions 0,
    // 2, 4.
    entries.Select(file, false, support::ShortString());
    ASSERT_EQ(entries.Count(), 3);
    EXPECT_EQ(entries.SessionAt(1), 2u);
    EXPECT_EQ(entries.SessionAt(2), 4u);
    // Session 3 is hidden, so the next visible one is meant: session 4 at entry 2. Past the last
    // session the answer is the number of entries.
    EXPECT_EQ(entries.EntryAtOrAfter(3), 2);
    EXPECT_EQ(entries.EntryAtOrAfter(5), 3);
    entries.Select(file, true, support::ShortString("+in"));
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(entries.SessionAt(1), 4u);

    // Sessions appended later are taken in without a new Select.
    store.AddSession(file, ConnectTypes::ConIn, 9, {"late"});
    // The update keeps the filter chosen before: the new session 5 is an incoming one and becomes
    // the third entry.
    entries.Update();
    ASSERT_EQ(entries.Count(), 3);
    EXPECT_EQ(entries.SessionAt(2), 5u);
}

// The entries against the list written out, for hidden applications (built
// from either end as asked) and a filter, under random look-ups and appends.
TEST(ListEntries, AnyOrderOfLookUpsGivesTheWrittenOutList) {
    // A fixed seed gives the same sequence in each run, so the round and step in a failure message
    // can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        viewsfixture::ModelStore store;
        logmodel::LogFileRec& file = store.File(1, "R.LOG");
        // About a quarter become applications and a third carry the text that the filter looks
        // for, independently of each other.
        const auto add = [&](int n) {
            for (int i = 0; i < n; ++i) {
                const bool app = random() % 4 == 0;
                store.AddSession(file, app ? ConnectTypes::ConBbs : ConnectTypes::ConIn, 0,
                                 {random() % 3 == 0 ? "hit" : "x"});
            }
        };
        // From 0 to 59 sessions, so an empty file can occur too.
        add(static_cast<int>(random() % 60));
        const bool filtered = round % 3 == 0;
        views::ListEntries entries;
        entries.Select(file, false, support::ShortString(filtered ? "hit" : ""));
        for (int step = 0; step < 40; ++step) {
            // Written out anew in each step by the plain rule, so it also takes in what the
            // previous step appended.
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < file.Sessions.size(); ++i) {
                const logmodel::SessionRec& s = file.Sessions[i];
                if (s.Kind != ConnectTypes::ConBbs && (!filtered || logmodel::SysopText(s) == "hit"))
                    expected.push_back(i);
            }
            const auto count = static_cast<std::int32_t>(expected.size());
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
            ASSERT_EQ(entries.Count(), count);
            // One draw in five appends, one looks up a session, and the other three look up an
            // entry.
            switch (random() % 5) {
            case 0:
                add(static_cast<int>(random() % 5));
                entries.Update();
                break;
            case 1: {
                // Reaches up to one beyond the file's end, where the position found must equal the
                // count.
                const std::size_t session = random() % (file.Sessions.size() + 2);
                const auto at = std::lower_bound(expected.begin(), expected.end(), session) - expected.begin();
                ASSERT_EQ(entries.EntryAtOrAfter(session), at) << "session " << session;
                break;
            }
            default: {
                // An empty list has no entry to ask for, and the remainder below would divide by
                // zero.
                if (count == 0) break;
                // Near either end or anywhere.
                const std::int32_t pick = static_cast<std::int32_t>(random() % static_cast<unsigned>(count));
                // Stays in range even for short lists, because pick % 3 is never more than pick,
                // which is at most count - 1. With two entries and pick 1, the look-up from the
                // end gives 2 - 1 - 1 = 0.
                const std::int32_t entry =
                    random() % 2 == 0 ? pick : (random() % 2 == 0 ? count - 1 - pick % 3 : pick % 3);
                ASSERT_EQ(entries.SessionAt(entry), expected[static_cast<std::size_t>(entry)]) << "entry " << entry;
            }
            }
        }
        // One past the last entry stands for the end of the file, also when the last sessions are
        // hidden.
        ASSERT_EQ(entries.SessionAt(entries.Count()), file.Sessions.size());
    }
}

TEST(ListEntries, ApplicationsArrivingInAListThatShowedEverything) {
    viewsfixture::ModelStore store;
    logmodel::LogFileRec& file = store.File(1, "G.LOG");
    store.AddSession(file, ConnectTypes::ConIn, 0);
    views::ListEntries entries;
    // At this point hiding applications leaves nothing out, and entry and session numbers are the
    // same. The application that arrives next ends that: it takes session 1, so entry 1 must move
    // on to session 2.
    entries.Select(file, false, support::ShortString());
    store.AddSession(file, ConnectTypes::ConBbs, 1);
    store.AddSession(file, ConnectTypes::ConOut, 2);
    entries.Update();
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(entries.SessionAt(1), 2u);
}

}  // namespace
