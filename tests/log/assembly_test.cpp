/*
 * Checks how the text of a mailer's log is cut into sessions: where one starts and ends, which
 * lines set its fields, and how calls that lead to no session are counted. The tests mostly build
 * a small log with X and Join, pass it to Assemble and compare the record that comes back. A mail
 * session runs from a start line over an Emsi line and body lines to a closing line; an
 * application call is a second form without Emsi. Tests that call LoadLogText or LoadLogFile
 * directly call ResetRunWide first, because the last "Mailing" name outlives a single load. The
 * last test compares LineTime with the general reading of a line head.
 */
#include "log/assembly.h"
#include "log/logfile.h"

#include <gtest/gtest.h>

#include "log/keywords.h"
#include "log_fixtures.h"
#include "support/datetime.h"
#include "support/fidoaddr.h"

namespace {

using logmodel::ConnectTypes;
using logmodel::ProtocolTypes;
using logtest::Assemble;
using logtest::Jan7;
using logtest::Join;
using logtest::X;

// Gives a std::string that compares with a literal. An address that was not found comes out as "",
// which the lost carrier test relies on.
std::string Addr(const support::FidoAddr& a) { return support::AddrText(a).Str(); }

// This text opens the body of a mail session. As long as it is missing, a connect stays open and
// takes in later calls, see ConnectWithoutEmsiTakesInLaterCalls.
const std::string Emsi = "Emsi receive";

// The complete outgoing path: "Mailing" counts the dial, "Connected" makes it a session, Emsi
// opens the body and "Connection for" closes it. The line after that shows that the session stops
// before the end of the text.
TEST(Assembly, OutgoingSessionFromMailingToConnectionFor) {
    const std::string text = Join({
        X("12:00:00", "Mailing Sample System (2:240/1)"),
        X("12:00:01", "Dialling 49-30-555"),
        X("12:00:30", "Connected at 28800"),
        X("12:00:32", Emsi),
        X("12:00:33", "Address: 2:240/1@fidonet"),
        X("12:00:33", "Sysop: Ingrid Halvorsen"),
        X("12:00:33", "Name: Sample System"),
        X("12:00:33", "City: Berlin"),
        X("12:00:33", "Mailer: Skylark 1.21"),
        X("12:00:33", "Phone: 49-30-555"),
        X("12:00:33", "Flags: CM,XA"),
        X("12:00:34", "Remote time: 12:00:05 (diff +00:00:05)"),
        X("12:00:34", "Hydra mailsession"),
        X("12:02:35", "Connection for 2:05"),
        X("12:02:36", "Something after"),
    });
    const auto entry = Assemble(text);
    ASSERT_EQ(entry.SessionCount, 1u);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    EXPECT_EQ(entry.DialCount, 1u);
    EXPECT_EQ(entry.FailedDials, 0u);
    // Counts the lines of the whole text, not of the session: fourteen session lines and the one
    // after them.
    EXPECT_EQ(entry.LineCount, 15u);
    const auto& s = entry.Sessions[0];
    EXPECT_EQ(s.Kind, ConnectTypes::ConOut);
    EXPECT_EQ(s.Baud, 28800);
    // Taken from the "2:05" of the closing line: 2 * 60 + 5 = 125 seconds.
    EXPECT_EQ(s.Duration, 125);
    // The session's text begins with the "Mailing" line at offset 0, while StartTime below comes
    // from the "Connected" line thirty seconds later.
    EXPECT_EQ(s.TextStart, 0);
    EXPECT_EQ(s.FirstLine, 0u);
    // X with an empty text gives the bare head of a line, so find returns the offset where
    // "Something after" starts. The closing line with its CR LF therefore still belongs to the
    // session.
    EXPECT_EQ(s.TextLength, static_cast<std::int32_t>(text.find(X("12:02:36", ""))));
    EXPECT_EQ(s.StartTime, Jan7(12, 0, 30));
    EXPECT_FALSE(s.Online);
    EXPECT_EQ(Addr(s.Address), "2:240/1");
    EXPECT_EQ(logmodel::SysopText(s), "Ingrid Halvorsen");
    EXPECT_EQ(logmodel::NameText(s), "Sample System");
    EXPECT_EQ(logmodel::CityText(s), "Berlin");
    EXPECT_EQ(logmodel::MailerText(s), "Skylark 1.21");
    EXPECT_EQ(logmodel::PhoneText(s), "49-30-555");
    // The blank after the colon stays in the flags, while the texts above lose theirs.
    EXPECT_EQ(logmodel::FlagsText(s), " CM,XA");
    EXPECT_EQ(logmodel::TimeDiffText(s), "+00:00:05");
    EXPECT_EQ(s.Protocol, ProtocolTypes::Hydra);
}

// One log with the counts it must give. The failed dials are part of the dials, so a dial that
// connects raises one count and a dial that does not raises both.
struct CountCase {
    const char* name;
    std::string text;
    std::uint32_t sessions, dials, failed;
};

// A "Mailing" line opens a wait for the connect. "Dialling" lets the wait go on, but a foreign
// line, a second "Mailing" or the end of the text ends it as a failed dial.
TEST(Assembly, CallAttemptsAndTheirOutcome) {
    // The line that ends a wait is used up by it. In "mailing after mailing" the second "Mailing"
    // is thus no dial of its own, and the "Connected" that follows finds no call to belong to: 0
    // sessions, 1 dial, 1 failed. An incoming call dropped at once counts neither as a session nor
    // as a dial, so the 1 and 1 of that case come from the "Mailing" after it.
    const std::vector<CountCase> cases = {
        {"no connect",
         Join({X("12:00:00", "Mailing A (1:2/3)"), X("12:00:01", "Dialling 123"), X("12:00:40", "No connect"),
               X("12:00:41", "Connected at 2400")}),
         0, 1, 1},
        {"mailing after mailing",
         Join({X("12:00:00", "Mailing A (1:2/3)"), X("12:00:01", "Mailing B (1:2/4)"),
               X("12:00:02", "Connected at 2400"), X("12:00:03", Emsi)}),
         0, 1, 1},
        {"carrier lost while dialling",
         Join({X("12:00:00", "Mailing A (1:2/3)"), X("12:00:01", "Assuming ID 1:2/3"), X("12:00:02", "Carrier lost")}),
         0, 1, 1},
        {"other line ends the wait",
         Join({X("12:00:00", "Mailing A (1:2/3)"), X("12:00:01", "Modem says BUSY"),
               X("12:00:02", "Connected at 2400")}),
         0, 1, 1},
        {"mailing as last line", Join({X("12:00:00", "Mailing A (1:2/3)")}), 0, 1, 1},
        {"incoming dropped at once",
         Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", "Carrier lost"),
               X("12:00:02", "Mailing A (1:2/3)"), X("12:00:03", "No connect")}),
         0, 1, 1},
        {"no session at all", Join({X("12:00:00", "Begin"), "plain text", X("12:00:01", "Sysop: nobody")}), 0, 0, 0},
    };
    for (const CountCase& c : cases) {
        const auto entry = Assemble(c.text);
        EXPECT_EQ(entry.SessionCount, c.sessions) << c.name;
        // SessionCount and the list are kept apart in the entry, so both are held against the same
        // number.
        EXPECT_EQ(entry.Sessions.size(), c.sessions) << c.name;
        EXPECT_EQ(entry.DialCount, c.dials) << c.name;
        EXPECT_EQ(entry.FailedDials, c.failed) << c.name;
    }
}

// The speed is read as one word. "28800/ARQ" is not a number as a whole, so the speed becomes 0
// and not 28800, but the session is still made and closed as usual.
TEST(Assembly, ConnectSpeedThatIsNoNumber) {
    const auto entry = Assemble(Join({X("12:00:00", "Mailing A (1:2/3)"), X("12:00:30", "Connected at 28800/ARQ"),
                                      X("12:00:31", Emsi), X("12:01:00", "Connection for 0:29")}));
    ASSERT_EQ(entry.Sessions.size(), 1u);
    EXPECT_EQ(entry.Sessions[0].Baud, 0);
    EXPECT_EQ(entry.Sessions[0].Duration, 29);
}

// An incoming call with nothing after it is taken as a call in progress, unlike one followed by
// "Carrier lost", which gives no session at all.
TEST(Assembly, IncomingCallAsLastLineIsOnline) {
    const std::string text = Join({X("11:00:00", "Begin"), X("12:00:00", "Incoming call at 33600")});
    const auto entry = Assemble(text);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    const auto& s = entry.Sessions[0];
    EXPECT_EQ(s.Kind, ConnectTypes::ConIn);
    EXPECT_TRUE(s.Online);
    EXPECT_EQ(s.Baud, 33600);
    EXPECT_EQ(s.FirstLine, 1u);
    EXPECT_EQ(s.TextStart + s.TextLength, static_cast<std::int32_t>(text.size()));
    // A session that is still online has no end to measure to, so its duration stays 0.
    EXPECT_EQ(s.Duration, 0);
    EXPECT_EQ(s.StartTime, Jan7(12, 0, 0));
}

// After a connect the search for Emsi does not stop at a lost carrier or at the start lines of
// other calls. The first connect and the body of the second call thus end up in one session.
TEST(Assembly, ConnectWithoutEmsiTakesInLaterCalls) {
    const std::string text = Join({
        X("12:00:00", "Mailing A (1:2/3)"),
        X("12:00:30", "Connected at 2400"),
        X("12:00:40", "Carrier lost"),
        X("12:05:00", "Incoming call at 9600"),
        X("12:05:01", "Mailing B (1:2/4)"),
        X("12:05:02", "Connected at 9600"),
        X("12:05:03", Emsi),
        X("12:05:04", "Sysop: Bert"),
        X("12:06:00", "Incoming session for 0:56"),
        X("12:07:00", "Mailing C (1:2/5)"),
        X("12:07:01", "No connect"),
    });
    const auto entry = Assemble(text);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    const auto& s = entry.Sessions[0];
    // The time of the first "Connected" line, not of the "Connected at 9600" line nearer to the
    // body.
    EXPECT_EQ(s.StartTime, Jan7(12, 0, 30));
    EXPECT_EQ(logmodel::SysopText(s), "Bert");
    EXPECT_EQ(s.Duration, 56);
    EXPECT_EQ(s.TextStart + s.TextLength, static_cast<std::int32_t>(text.find(X("12:07:00", ""))));
    // The two dials are "Mailing A", which leads to the session, and "Mailing C" after it, which
    // is the failed one.
    EXPECT_EQ(entry.DialCount, 2u);  // "Mailing B" inside the session starts nothing
    EXPECT_EQ(entry.FailedDials, 1u);
}

// Which name stands in for a missing "Sysop:" line depends on the direction: an outgoing call
// takes the name and address from its "Mailing" line, an incoming one has no such line and gets
// the fixed text with an empty address.
TEST(Assembly, LostCarrierBeforeTheSysopLine) {
    const std::string outgoing =
        Join({X("12:00:00", "Mailing Fjord Point (2:246/1107)"), X("12:00:30", "Connected at 2400"),
              X("12:00:31", Emsi), X("12:00:40", "Carrier lost"), X("12:00:41", "Mail failed 0:11")});
    auto entry = Assemble(outgoing);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    EXPECT_EQ(logmodel::SysopText(entry.Sessions[0]), "Fjord Point");
    EXPECT_EQ(Addr(entry.Sessions[0].Address), "2:246/1107");
    EXPECT_TRUE(entry.Sessions[0].SessionError);
    // The lost carrier marks the error but does not end the session when lines follow. The closing
    // line is still read, and its 0:11 gives the duration.
    EXPECT_EQ(entry.Sessions[0].Duration, 11);

    const std::string incoming = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:31", Emsi),
                                       X("12:00:40", "Carrier lost"), X("12:00:41", "Mail failed 0:41")});
    entry = Assemble(incoming);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    EXPECT_EQ(logmodel::SysopText(entry.Sessions[0]), "* Unknown *");
    EXPECT_EQ(Addr(entry.Sessions[0].Address), "");
    EXPECT_TRUE(entry.Sessions[0].SessionError);

    // With a Sysop: line the name stays.
    const std::string named = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:31", Emsi),
                                    X("12:00:32", "Sysop: Carol"), X("12:00:40", "Carrier lost")});
    entry = Assemble(named);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    EXPECT_EQ(logmodel::SysopText(entry.Sessions[0]), "Carol");
}

// When one of these lines is the last of the text there is no closing line to give a duration, so
// it is worked out from the clock: 12:01:40 less 12:00:00 is 100 seconds. Both end the online
// state, but only the lost carrier counts as an error.
TEST(Assembly, EndOfMailSessionAndCarrierLostOnTheLastLine) {
    struct Case {
        const char* name;
        std::string last;
        bool online, error;
        std::uint16_t duration;
    };
    const std::vector<Case> cases = {
        {"end of mail session", X("12:01:40", "End of mail session"), false, false, 100},
        {"carrier lost", X("12:01:40", "Carrier lost"), false, true, 100},
    };
    for (const Case& c : cases) {
        const std::string text =
            Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi), X("12:00:02", "Sysop: A"), c.last});
        const auto entry = Assemble(text);
        ASSERT_EQ(entry.Sessions.size(), 1u) << c.name;
        const auto& s = entry.Sessions[0];
        EXPECT_EQ(s.Online, c.online) << c.name;
        EXPECT_EQ(s.SessionError, c.error) << c.name;
        EXPECT_EQ(s.Duration, c.duration) << c.name;
        EXPECT_EQ(s.TextStart + s.TextLength, static_cast<std::int32_t>(text.size())) << c.name;
    }
}

// With more text to come, "End of mail session" is not the end: the "Sysop:" line after it still
// sets the name, and the closing line gives the duration and the end.
TEST(Assembly, EndOfMailSessionKeepsLookingUntilTheClosingLine) {
    const std::string text =
        Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi), X("12:00:02", "End of mail session"),
              X("12:00:03", "Sysop: Late"), X("12:00:05", "Incoming session for 0:05"), X("12:00:06", "after")});
    const auto entry = Assemble(text);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    EXPECT_EQ(logmodel::SysopText(entry.Sessions[0]), "Late");
    EXPECT_EQ(entry.Sessions[0].Duration, 5);
    EXPECT_FALSE(entry.Sessions[0].Online);
}

// The text stops before a closing line. The session then counts as online unless an error or a
// lost carrier was seen in the body.
TEST(Assembly, EndOfTextInsideTheBody) {
    struct Case {
        const char* name;
        std::string extra;
        bool online;
    };
    const std::vector<Case> cases = {
        {"plain", X("12:00:05", "Sysop: A"), true},
        {"after an error", X("12:00:05", "Error during mail session"), false},
        {"after a carrier loss", X("12:00:05", "Carrier lost") + "\r\n" + X("12:00:06", "more"), false},
    };
    for (const Case& c : cases) {
        const std::string text = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi), c.extra});
        const auto entry = Assemble(text);
        ASSERT_EQ(entry.Sessions.size(), 1u) << c.name;
        EXPECT_EQ(entry.Sessions[0].Online, c.online) << c.name;
        EXPECT_EQ(entry.Sessions[0].Duration, 0) << c.name;
        // The session starts at offset 0 and reaches to the end of the text, so the two sizes are
        // equal.
        EXPECT_EQ(entry.Sessions[0].TextLength, static_cast<std::int32_t>(text.size())) << c.name;
    }
}

// An application call needs no Emsi line. It ends with "Returned from application", with the start
// line of the next call or with the end of the text, and the three logs go through these in turn.
TEST(Assembly, ApplicationSessions) {
    const std::string returned = Join({X("12:00:00", "Incoming call at 2400"),
                                       X("12:00:05", "Calling application BBS.CMD 2400 with a long tail"),
                                       X("12:10:00", "Returned from application"), X("12:10:01", "after")});
    auto entry = Assemble(returned);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    EXPECT_EQ(entry.AppCount, 1u);
    // A copy and not a reference: entry is assigned again below, and s then takes the session of
    // the next log.
    auto s = entry.Sessions[0];
    EXPECT_EQ(s.Kind, ConnectTypes::ConBbs);
    // Counted from the incoming call at 12:00:00, not from the "Calling application" line five
    // seconds later: 12:10:00 less 12:00:00 is 600.
    EXPECT_EQ(s.Duration, 600);
    EXPECT_EQ(logmodel::SysopText(s), "[Application]");
    EXPECT_EQ(s.Application(), "BBS.CMD 2400 with a ");  // cut to 20
    EXPECT_FALSE(s.Online);
    EXPECT_EQ(s.TextLength, static_cast<std::int32_t>(returned.find(X("12:10:01", ""))));

    const std::string running = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:05", "Calling application DOOR"),
                                      X("12:05:00", "still in there")});
    entry = Assemble(running);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    s = entry.Sessions[0];
    EXPECT_TRUE(s.Online);
    EXPECT_EQ(s.Duration, 0);
    EXPECT_EQ(s.TextLength, static_cast<std::int32_t>(running.size()));

    // The next call's start line ends it and is looked at again.
    const std::string next =
        Join({X("12:00:00", "Incoming call at 2400"), X("12:00:05", "Calling application DOOR"), X("12:03:00", "bye"),
              X("12:04:00", "Mailing A (1:2/3)"), X("12:04:01", "No connect")});
    entry = Assemble(next);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    EXPECT_EQ(entry.Sessions[0].Duration, 180);  // time of the line before the next call
    EXPECT_EQ(entry.Sessions[0].TextLength, static_cast<std::int32_t>(next.find(X("12:04:00", ""))));
    // The "Mailing" line that ended the application session is read a second time as a start line.
    // Were it used up, as in a failed wait, this dial would be lost.
    EXPECT_EQ(entry.DialCount, 1u);
    EXPECT_EQ(entry.FailedDials, 1u);
    // The line looked at twice still counts once.
    EXPECT_EQ(entry.LineCount, 5u);
}

// Repeated lines behave in two ways: each "Aka:" line adds its addresses to the list, while a
// later "Sysop:" line replaces the name before it.
TEST(Assembly, BodyTexts) {
    const std::string text = Join({
        X("12:00:00", "Incoming call at 2400"),
        X("12:00:01", Emsi),
        X("12:00:02", "Aka: 2:240/1 2:240/2.5"),
        X("12:00:02", "Aka: 39:100/1  "),
        X("12:00:02", "Sysop: First"),
        X("12:00:02", "Sysop: Second"),
        X("12:00:03", "Remote time: 12:00:05"),
        X("12:00:03", "Password protected session"),
        X("12:00:03", "ZedZap mailsession"),
        X("12:00:04", "Remote proposes password SECRET"),
        X("12:01:00", "Incoming session for 123"),
    });
    const auto entry = Assemble(text);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    const auto& s = entry.Sessions[0];
    ASSERT_EQ(s.AkaList().size(), 3u);
    EXPECT_EQ(Addr(s.AkaList()[0].Address), "2:240/1");
    EXPECT_EQ(Addr(s.AkaList()[1].Address), "2:240/2.5");
    EXPECT_EQ(Addr(s.AkaList()[2].Address), "39:100/1");
    EXPECT_EQ(logmodel::SysopText(s), "Second");
    // Each text takes its length plus one byte, after one byte at the start of the pool: "First"
    // is 6, "Second" 7, the empty text 1. The replaced name keeps its share of the count.
    EXPECT_EQ(s.Texts.PoolSize, 1 + 6 + 7 + 1);  // both names and the empty time difference
    EXPECT_EQ(logmodel::TimeDiffText(s), "");
    // A time line without a difference still stores an empty text, so the offset is not 0. An
    // offset of 0 means that no such line was read, see SessionWithoutEmsiLinesHasNoTexts.
    EXPECT_NE(s.Texts.TimeDiffText, 0);
    EXPECT_TRUE(s.Protected);
    EXPECT_TRUE(s.PasswordError);
    EXPECT_EQ(s.Protocol, ProtocolTypes::ZedZap);
    EXPECT_EQ(s.Duration, 720);  // "123": minutes 12, seconds 0
}

// The words of a line: split at blanks only (a tab stays in its word),
// blanks and tabs before a word skipped, with words that end on either
// side of 32 bytes from their start, in the middle of a log and at the end
// of its text.
TEST(Assembly, WordsOfEveryLength) {
    // The lengths lie on both sides of 32. With 6 nothing follows the point's dot, and from 30 on
    // the word is filled up with "x", which must not change the address.
    for (const std::size_t length : {6u, 30u, 31u, 32u, 33u, 40u, 70u}) {
        const std::string first = "3:4/5." + std::string(length - 6, 'x');  // 3:4/5, the point cut by "x"
        for (const bool atEnd : {false, true}) {
            std::string text = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi),
                                     X("12:00:02", "Aka: \t " + first + "  \t 7:8/9 1:2/3\t4:5/6 ")});
            // Left out for atEnd, so that the "Aka:" line is the last one and a search for the end
            // of a word meets the end of the text.
            if (!atEnd) text += X("12:00:03", "Incoming session for 0:03") + "\r\n";
            const auto entry = Assemble(text);
            ASSERT_EQ(entry.Sessions.size(), 1u) << length << " " << atEnd;
            const auto akas = entry.Sessions[0].AkaList();
            ASSERT_EQ(akas.size(), 3u) << length << " " << atEnd;
            EXPECT_EQ(Addr(akas[0].Address), "3:4/5") << length << " " << atEnd;
            EXPECT_EQ(Addr(akas[1].Address), "7:8/9") << length << " " << atEnd;
            // The tab does not split the third word, so "1:2/3" and "4:5/6" stay together and read
            // as the one address 1:2/3.4. Split at the tab, there would be four entries in the
            // list.
            EXPECT_EQ(Addr(akas[2].Address), "1:2/3.4") << length << " " << atEnd;
        }
    }
    // The connect speed, a word of digits: a blank after it, read as part
    // of it, would leave no number.
    for (const std::size_t length : {5u, 31u, 32u, 33u, 40u})
        for (const char* after : {"", " ", " x", "  \t"}) {
            // Leading zeros bring the word to the wanted length without changing its value, so
            // even 40 digits must read as 33600.
            const std::string speed = std::string(length - 5, '0') + "33600";
            const auto entry = Assemble(Join({X("12:00:00", "Incoming call at " + speed + after), X("12:00:01", Emsi),
                                              X("12:00:03", "Incoming session for 0:03")}));
            ASSERT_EQ(entry.Sessions.size(), 1u) << length << " '" << after << "'";
            EXPECT_EQ(entry.Sessions[0].Baud, 33600) << length << " '" << after << "'";
        }
}

// The six EMSI texts: Flags keeps what follows its keyword as it stands
// (blanks, tabs and all, cut to 255 characters from there), the other five
// start after the blanks and tabs.
TEST(Assembly, EmsiTextsAfterTheirKeyword) {
    using TextOf = std::string (*)(const logmodel::SessionRec&);
    const struct {
        const char* keyword;
        TextOf text;
        bool keepsBlanks;
    } rows[] = {
        {"Mailer:", [](const logmodel::SessionRec& s) { return logmodel::MailerText(s).Str(); }, false},
        {"Name:", [](const logmodel::SessionRec& s) { return logmodel::NameText(s).Str(); }, false},
        {"City:", [](const logmodel::SessionRec& s) { return logmodel::CityText(s).Str(); }, false},
        {"Sysop:", [](const logmodel::SessionRec& s) { return logmodel::SysopText(s).Str(); }, false},
        {"Phone:", [](const logmodel::SessionRec& s) { return logmodel::PhoneText(s).Str(); }, false},
        {"Flags:", [](const logmodel::SessionRec& s) { return logmodel::FlagsText(s).Str(); }, true},
    };
    // The tail of distinct letters shows where the cut falls. With two blanks before it, Flags
    // keeps 2 + 250 + 3 characters and ends in "ABC"; the other texts skip the blanks first and
    // end in "ABCDE", 250 + 5.
    const std::string longValue = std::string(250, 'v') + "ABCDEFGHIJ";  // 260 characters
    const struct {
        const char* name;
        std::string after;    // what follows the keyword on the line
        std::string skipped;  // the text with the leading blanks skipped
    } forms[] = {
        {"one blank", " CM,XA  V34B", "CM,XA  V34B"},
        {"a tab", "\tCM,XA\tV34B", "CM,XA\tV34B"},
        {"blank and tab", " \t CM", "CM"},
        {"long line", "  " + longValue, longValue.substr(0, 255)},
    };
    for (const auto& row : rows) {
        for (const auto& form : forms) {
            const auto entry =
                Assemble(Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi),
                               X("12:00:02", row.keyword + form.after), X("12:00:03", "Incoming session for 0:03")}));
            ASSERT_EQ(entry.Sessions.size(), 1u) << row.keyword << " " << form.name;
            // For Flags the 255 characters are counted from the blanks on, for the others from the
            // first character after them.
            const std::string want = row.keepsBlanks ? form.after.substr(0, 255) : form.skipped;
            EXPECT_EQ(row.text(entry.Sessions[0]), want) << row.keyword << " " << form.name;
        }
    }
}

// The time difference: the first word after the first "(diff" in either
// case, without a closing ")"; empty where no "(diff" follows the keyword.
TEST(Assembly, RemoteTimeDifference) {
    // In "((diff 7) (diff 8)" the match starts at the second bracket and the first hit wins,
    // giving "7". A blank after the bracket is no match. The byte C4 is "D" with bit 7 set and
    // must not pass for it, so that row goes on to the later "(Diff" and gives "+2", which also
    // shows that the closing bracket may be missing.
    const struct {
        const char* after;  // what follows "Remote time:"
        const char* want;
    } cases[] = {
        {" 12:00:05 (diff +00:00:05)", "+00:00:05"},
        {" 12:00:05 (DIFF -0:01:00)", "-0:01:00"},
        {" 12:00:05 (dIfF   +1)", "+1"},
        {" (x) ((diff 7) (diff 8)", "7"},
        {" 12:00:05 ( diff +1)", ""},
        {" 12:00:05 (dif", ""},
        {" 12:00:05 (diff", ""},
        {" 12:00:05 (diff)", ""},
        {" 12:00:05 (\xC4iff +1) (Diff +2", "+2"},
        {" 12:00:05 (diff +00:00:05) tail", "+00:00:05"},
        {" 12:00:05", ""},
    };
    for (const auto& c : cases) {
        const auto entry = Assemble(
            Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi),
                  X("12:00:02", std::string("Remote time:") + c.after), X("12:00:03", "Incoming session for 0:03")}));
        ASSERT_EQ(entry.Sessions.size(), 1u) << c.after;
        EXPECT_EQ(logmodel::TimeDiffText(entry.Sessions[0]), c.want) << c.after;
    }
}

// The word is split into minutes and seconds. Seconds above 59 are taken as they are, so "12:345"
// is 720 + 345 = 1065. Seconds that are no number count as 0, so "10:5x" is 600 and "1:2:3" is 60.
// Missing minutes leave the seconds, ":30" being 30, but minutes that are no number make the whole
// 0, as in "x:05".
TEST(Assembly, ClosingLineDurations) {
    const struct {
        const char* word;
        // Sixteen bits hold up to 65535 seconds: "1000:00" is 60000 and fits, "1200:00" is 72000
        // and comes out as 72000 - 65536 = 6464.
        std::uint16_t duration;
    } cases[] = {{"2:05", 125},      {"123", 720},      {"0:59", 59}, {"10:5x", 600}, {"", 0},
                 {"1000:00", 60000}, {"1200:00", 6464}, {"7", 0},     {":30", 30},    {"5:", 300},
                 {"1:2:3", 60},      {"12:345", 1065},  {"x:05", 0}};
    for (const auto& c : cases) {
        const auto entry = Assemble(Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi),
                                          X("12:00:02", std::string("Mail failed ") + c.word)}));
        ASSERT_EQ(entry.Sessions.size(), 1u) << c.word;
        EXPECT_EQ(entry.Sessions[0].Duration, c.duration) << c.word;
    }
}

// After "Calling external request processor" the lines that follow are searched for the
// processor's own "Begin" line, which names it. Lines of other form are passed over, but a line of
// the mailer itself ends the search and leaves the name empty.
TEST(Assembly, RequestProcessorLookAhead) {
    const struct {
        const char* name;
        std::string following;
        const char* want;
    } cases[] = {
        {"MFRQ line", "+ 07 Jan 12:00:03 MFRQ Begin ReqServ 1.40/OS2 for 2:240/1", "ReqServ 1.40/OS2"},
        {"MFR2 after other lines", "some line\r\n+ 07 Jan 12:00:03 MFR2 Begin Fetch 2.1", "Fetch 2.1"},
        {"mailer line first", X("12:00:03", "HSend: x") + "\r\n+ 07 Jan 12:00:03 MFRQ Begin ReqServ 1.40", ""},
        {"name cut to 20", "+ 07 Jan 12:00:03 MFRQ Begin ReqServerWithLongName 1.40", "ReqServerWithLongNam"},
    };
    for (const auto& c : cases) {
        const auto entry = Assemble(Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi),
                                          X("12:00:02", "Calling external request processor"), c.following,
                                          X("12:00:09", "Incoming session for 0:09")}));
        ASSERT_EQ(entry.Sessions.size(), 1u) << c.name;
        // Set by the "Calling external request processor" line alone, so it holds in the case
        // without a name too.
        EXPECT_TRUE(entry.Sessions[0].ExternalRequest) << c.name;
        EXPECT_EQ(entry.Sessions[0].RequestProcessor(), c.want) << c.name;
        // The look ahead does not use up the lines after it: the closing line is still found and
        // gives 9 seconds.
        EXPECT_EQ(entry.Sessions[0].Duration, 9) << c.name;
    }
}

// Texts that stand in the log as kept are referred to there, short ones and
// the stand-in names are copied; each field reads what was logged last, and
// PoolSize still counts the texts as logged.
TEST(Assembly, TextsReferredToInTheLogReadAsLogged) {
    const std::string text = Join({
        X("12:00:00", "Incoming call at 2400"),
        X("12:00:01", Emsi),
        X("12:00:02", "Sysop: A Long Sysop Name"),
        X("12:00:02", "Sysop: Bob"),
        X("12:00:02", "Name: Tiny"),
        X("12:00:02", "Name: Tiny then a longer name"),
        X("12:00:02", "City: \tTabbed City"),
        X("12:00:02", "Mailer: M"),
        X("12:00:02", "Flags: \t CM,XA,V34 "),
        X("12:00:03", "Remote time: 12:00:05 (diff +0:02:00)"),
        X("12:01:00", "Incoming session for 1:00"),
    });
    const auto entry = Assemble(text);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    const auto& s = entry.Sessions[0];
    EXPECT_EQ(logmodel::SysopText(s), "Bob");
    EXPECT_EQ(logmodel::NameText(s), "Tiny then a longer name");
    EXPECT_EQ(logmodel::CityText(s), "Tabbed City");
    EXPECT_EQ(logmodel::MailerText(s), "M");
    EXPECT_EQ(logmodel::FlagsText(s), " \t CM,XA,V34 ");  // as logged, blanks included
    EXPECT_EQ(logmodel::TimeDiffText(s), "+0:02:00");
    // One byte at the start, then length plus one for each text in the order logged: "A Long Sysop
    // Name" has 17 characters and counts 18, and the flags with their blanks and tab have 13 and
    // count 14. Replaced texts stay in the sum, which is 89.
    EXPECT_EQ(s.Texts.PoolSize, 1 + 18 + 4 + 5 + 24 + 12 + 2 + 14 + 9);
    // The bytes really held in the pool are fewer than the count, because the longer texts are
    // left in the log.
    EXPECT_LT(logmodel::ReadPoolHeader(s.Texts.Pool).Size, s.Texts.PoolSize);
    EXPECT_EQ(s.Texts.Pool[0], 0);
}

// Each name of 200 characters counts 201, so 326 of them give 1 + 65526 = 65527. One more would
// make 65728, beyond what sixteen bits can count, so it and the "Sysop:" text after it are
// dropped.
TEST(Assembly, TextsBeyondThePoolLimitAreDropped) {
    std::string text = Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi)});
    const std::string name(200, 'n');
    for (int i = 0; i < 400; ++i) text += X("12:00:02", "Name: " + name) + "\r\n";
    text += X("12:00:02", "Sysop: " + name) + "\r\n";
    const auto entry = Assemble(text);
    ASSERT_EQ(entry.Sessions.size(), 1u);
    const auto& s = entry.Sessions[0];
    EXPECT_EQ(s.Texts.PoolSize, 1 + 326 * 201);  // the last text that still fit
    // All the names are the same, so this reads right whichever of them was kept last.
    EXPECT_EQ(logmodel::NameText(s), name);
    // A dropped text leaves its field empty; the session itself is kept.
    EXPECT_EQ(logmodel::SysopText(s), "");
}

TEST(Assembly, RunWideMailingNameCarriesOverFiles) {
    // The line heads carry no year, so the date is fixed before the logs are read.
    support::Today.Year = 1997;
    support::Today.Month = 1;
    // Clears what earlier loads left behind. There is no second reset before B.LOG, since the name
    // must pass from one load to the next.
    logmodel::ResetRunWide();
    logmodel::LogFileRec first;
    logmodel::LoadLogText(Join({X("12:00:00", "Mailing Old Friend (1:1/1)"), X("12:00:01", "No connect")}), "A.LOG",
                          first);
    logmodel::LogFileRec second;
    logmodel::LoadLogText(
        Join({X("12:10:00", "Incoming call at 2400"), X("12:10:01", Emsi), X("12:10:02", "End of mail session"),
              X("12:10:03", "Carrier lost"), X("12:10:04", "x")}),
        "B.LOG", second);
    ASSERT_EQ(second.Sessions.size(), 1u);
    // The carrier goes after "End of mail session" (not as incoming any more):
    // the name and address of the run's last "Mailing" line stand in.
    EXPECT_EQ(logmodel::SysopText(second.Sessions[0]), "Old Friend");
    EXPECT_EQ(Addr(second.Sessions[0].Address), "1:1/1");
}

TEST(Assembly, SessionWithoutEmsiLinesHasNoTexts) {
    const auto entry = Assemble(Join(
        {X("12:00:00", "Incoming call at 2400"), X("12:00:01", Emsi), X("12:00:02", "Incoming session for 0:02")}));
    ASSERT_EQ(entry.Sessions.size(), 1u);
    const auto& s = entry.Sessions[0];
    // With no text stored, just the one byte at the start of the pool is counted.
    EXPECT_EQ(s.Texts.PoolSize, 1);
    // The seven offsets are added up so that a single check covers them; 0 stands for a text that
    // was not logged.
    EXPECT_EQ(s.Texts.SysopText + s.Texts.CityText + s.Texts.NameText + s.Texts.MailerText + s.Texts.PhoneText +
                  s.Texts.FlagsText + s.Texts.TimeDiffText,
              0);
    EXPECT_TRUE(s.AkaList().empty());
}

TEST(Assembly, LoadLogFileFillsTheEntry) {
    const std::string path = std::string(QUILLOG_SOURCE_DIR) + "/examples/NODE.LOG";
    logmodel::ResetRunWide();
    logmodel::LogFileRec entry;
    // Any value but 0 will do: the check below shows that a load resets the list position left by
    // an earlier use of the entry.
    entry.ListTop = 7;
    ASSERT_TRUE(logmodel::LoadLogFile(support::ShortString(path), entry));
    // The name is kept without its directory.
    EXPECT_EQ(entry.FileName, "NODE.LOG");
    EXPECT_GT(entry.BufferSize, 0);
    EXPECT_NE(entry.Buffer, nullptr);
    EXPECT_GT(entry.SessionCount, 0u);
    EXPECT_EQ(entry.ListTop, 0u);
    EXPECT_EQ(entry.ListOrigin, 1);
    EXPECT_EQ(entry.ListRow, 1);

    // The same entry is used again while it still holds NODE.LOG. A failed load must leave it
    // empty and not with the old sessions or buffer, while ListOrigin goes back to its start value
    // 1.
    EXPECT_FALSE(
        logmodel::LoadLogFile(support::ShortString(std::string(QUILLOG_SOURCE_DIR) + "/examples/missing.log"), entry));
    EXPECT_EQ(entry.FileName, "");
    EXPECT_EQ(entry.Buffer, nullptr);
    EXPECT_EQ(entry.SessionCount, 0u);
    EXPECT_TRUE(entry.Sessions.empty());
    EXPECT_EQ(entry.ListOrigin, 1);
}

}  // namespace

namespace {

// The line head read fast must give what the general reading gives.
TEST(Assembly, LineTimeAgreesWithTheGeneralReading) {
    const char* lines[] = {
        "+ 07 Jan 12:34:56 XEN  x",
        "07 Jan 12:34:56 XEN  x",
        "  \t+ 07 jan 12:34:56 XEN  x",
        "+ 31 Dec 23:59:59 x",
        "+ 00 Jan 12:34:56 x",
        "+ 07 Foo 12:34:56 x",
        "+ 7 Jan 12:34:56 x",
        "++ 07 Jan 12:34:56 x",
        "+  07 Jan 12:34:56 x",
        "+ 07  Jan 12:34:56 x",
        "+ 07 Jan 1:23:45 x",
        "+ 07 Jan 12.34.56 x",
        "+ 07 Jan 12:34:56",
        "\r 07 Jan 12:34:56 x",
        "\n 07 Jan 12:34:56 x",
        "+ 99 Feb 99:99:99 x",
        "+ 07 Jan 12:34:56x y",
        "* 29 Feb 10:11:12 x",
        "",
    };
    // The same lines are read again under each date, so a day kept from the round before would
    // show up if it were used with the wrong year.
    for (const auto& [year, month] : {std::pair{1997, 1}, std::pair{2000, 3}, std::pair{1970, 12}}) {
        support::Today.Year = static_cast<std::uint16_t>(year);
        support::Today.Month = static_cast<std::uint16_t>(month);
        std::vector<std::string> texts(std::begin(lines), std::end(lines));
        // Each byte of a usual head in turn replaced by bytes next to the
        // digits and the marks, or with bit 7 set, and days that follow each
        // other or come back (the day read last is kept).
        const std::string usual = "+ 07 Jan 12:34:56 x";
        // The 18 positions are the head up to and including the blank after the time; the "x"
        // after it is left alone.
        for (std::size_t at = 0; at < 18; ++at)
            for (const char c :
                 {'0', '9', '/', ':', ';', ' ', 'J', '\xB0', '\xBA', '\x10', '\x3F', '\x69', '\t', '\r', '\n', '+'}) {
                std::string line = usual;
                line[at] = c;
                texts.push_back(line);
                // The unchanged head follows each changed one, so a day wrongly kept from the
                // changed line would spoil the next result.
                texts.push_back(usual);
            }
        // Goes one day on, back again, then to the same day in other letters and to the same day
        // number in another month; a kept day may be used again only where day and month both
        // match.
        for (const char* line :
             {"+ 08 Jan 00:00:00 x", "+ 07 Jan 00:00:01 x", "+ 07 JAN 23:59:59 x", "+ 07 Feb 01:02:03 x"})
            texts.push_back(line);
        for (const std::string& line : texts) {
            const std::string text = line + "\r\n";
            const auto size = static_cast<std::int32_t>(text.size());
            EXPECT_EQ(logmodel::LineTime(text.data(), 0, size),
                      support::ParseLogTime(logmodel::RestOfLine(text.data(), 0, size, true)))
                << line << " " << year;
        }
        // A text that ends within the head or just after it.
        for (const std::string_view text :
             {"+ 07 Jan 12:34:56 ", "+ 07 Jan 12:34:56", "  07 Jan 12:34:56 ", "07 Jan 12:34:56 ", "07 Jan 12:34:5"}) {
            // There is no CR LF here, so the size alone marks the end. A reading that takes the
            // whole head at once must notice that it is too short; the last text even lacks a
            // digit of the seconds.
            const auto size = static_cast<std::int32_t>(text.size());
            EXPECT_EQ(logmodel::LineTime(text.data(), 0, size),
                      support::ParseLogTime(logmodel::RestOfLine(text.data(), 0, size, true)))
                << text << " " << year;
        }
    }
}

}  // namespace
