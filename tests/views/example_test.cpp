// The browser on an example log read through the real loader and assembly.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "log/assembly.h"
#include "log/logfile.h"
#include "support/datetime.h"
#include "views/browser.h"

namespace {

using namespace tui;

TEST(ExampleLog, FirstSessionOfTheHubLog) {
    viewsfixture::ModelStore store;
    logmodel::LogFileRec& file = store.File(1, "");
    // The current date is shared by the whole program. It is set to March 1997 for the load, so
    // that the result doesn't depend on the day the test runs, and put back afterwards.
    const support::TodayDate saved = support::Today;
    support::Today.Year = 1997;
    support::Today.Month = 3;
    ASSERT_TRUE(logmodel::LoadLogFile(QUILLOG_SOURCE_DIR "/examples/HUB.LOG", file));
    support::Today = saved;
    ASSERT_GT(file.SessionCount, 1u);
    viewsfixture::Screen screen;
    // The keys are queued before the browser starts. F1 takes a picture of the screen: first of
    // the list, then of the box opened by F4, then of the one opened by F5. Escape closes each
    // box, and the last one leaves the browser.
    screen.Keys({KeyF1, KeyF4, KeyF1, KeyEsc, KeyF5, KeyF1, KeyEsc, KeyEsc});
    screen.Browse(1);
    ASSERT_EQ(screen.shots().size(), 3u);
    const auto& list = screen.shots()[0];
    EXPECT_NE(list.Text(2, 2, 30).find(" HUB.LOG "), std::string::npos);
    // Date and time with their blanks take 16 of the 28 cells read, so 12 letters of the name are
    // seen.
    EXPECT_EQ(list.Text(3, 3, 28), " 14. Feb 03:24  Ingrid Halvo");
    EXPECT_EQ(list.Text(35, 4, 20), "Aka:    2:240/1     ");
    EXPECT_EQ(list.Text(35, 5, 20), "Protoc: Hydra       ");
    EXPECT_EQ(list.Text(35, 6, 20), "Baud:   28800       ");
    EXPECT_NE(list.Text(34, 4, 46).find("(Protected session)"), std::string::npos);
    EXPECT_EQ(list.Text(35, 10, 29), "System: Sample System        ");
    EXPECT_EQ(list.Text(58, 18, 22), " Files:  2            ");  // Outbound
    EXPECT_EQ(list.Text(58, 19, 22), " Bytes:  6.479        ");
    // F4: the two sent packets with their sizes.
    const auto& sent = screen.shots()[1];
    // The whole row is read and searched, so the test doesn't fix the column of the box.
    const std::string row = sent.Text(1, 12, 80);
    EXPECT_NE(row.find("C:\\XEN\\OUT\\563EBC38.PKT"), std::string::npos);
    EXPECT_NE(row.find("2.285 "), std::string::npos);
    EXPECT_NE(sent.Text(1, 11, 80).find(" Sent "), std::string::npos);
    // F5: the remote's two further addresses.
    const auto& akas = screen.shots()[2];
    EXPECT_EQ(akas.Text(32, 12, 17), " 2:240/100       ");
    EXPECT_EQ(akas.Text(32, 13, 17), " 39:100/1        ");
}

}  // namespace
