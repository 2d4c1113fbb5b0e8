// The signal registry: handlers in their owners' order, the action the
// process had before chained and given back only while the registry's
// dispatcher is still in place.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <string>

#include "support/signals.h"

namespace {

std::string Calls;

void Foreign(int) { Calls += "foreign "; }
void Later(int) { Calls += "later "; }
support::SignalAnswer SupportPasses(int, siginfo_t*, void*) {
    Calls += "support ";
    return support::SignalAnswer::Pass;
}
support::SignalAnswer SupportTakes(int, siginfo_t*, void*) {
    Calls += "support ";
    return support::SignalAnswer::Handled;
}
support::SignalAnswer TerminalPasses(int, siginfo_t*, void*) {
    Calls += "terminal ";
    return support::SignalAnswer::Pass;
}

void SetPlain(int signal, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void (*PlainHandler(int signal))(int) {
    struct sigaction now;
    ::sigaction(signal, nullptr, &now);
    return (now.sa_flags & SA_SIGINFO) != 0 ? nullptr : now.sa_handler;
}

using support::SignalOwner;

TEST(SignalRegistry, HandlersRunInOwnerOrderThenTheEarlierHandler) {
    SetPlain(SIGUSR1, Foreign);
    // Added in the opposite order: support's still runs first.
    ASSERT_TRUE(support::AddSignalHandler(SIGUSR1, SignalOwner::Terminal, TerminalPasses));
    ASSERT_TRUE(support::AddSignalHandler(SIGUSR1, SignalOwner::Support, SupportPasses));
    Calls.clear();
    ::raise(SIGUSR1);
    EXPECT_EQ(Calls, "support terminal foreign ");

    ASSERT_TRUE(support::AddSignalHandler(SIGUSR1, SignalOwner::Support, SupportTakes));
    Calls.clear();
    ::raise(SIGUSR1);
    EXPECT_EQ(Calls, "support ");

    // The terminal's going leaves support's; the last one's going gives the earlier one back.
    support::RemoveSignalHandler(SIGUSR1, SignalOwner::Terminal);
    EXPECT_EQ(PlainHandler(SIGUSR1), nullptr);
    support::RemoveSignalHandler(SIGUSR1, SignalOwner::Support);
    EXPECT_EQ(PlainHandler(SIGUSR1), Foreign);
    SetPlain(SIGUSR1, SIG_DFL);
}

TEST(SignalRegistry, AHandlerInstalledAfterTheRegistryIsLeftInPlace) {
    SetPlain(SIGUSR2, SIG_IGN);
    ASSERT_TRUE(support::AddSignalHandler(SIGUSR2, SignalOwner::Terminal, TerminalPasses));
    Calls.clear();
    ::raise(SIGUSR2);  // passed on to the earlier action: ignored
    EXPECT_EQ(Calls, "terminal ");
    SetPlain(SIGUSR2, Later);
    support::RemoveSignalHandler(SIGUSR2, SignalOwner::Terminal);
    EXPECT_EQ(PlainHandler(SIGUSR2), Later);
    SetPlain(SIGUSR2, SIG_DFL);
}

TEST(SignalRegistry, SignalsThatCannotBeCaughtAreRefused) {
    EXPECT_FALSE(support::AddSignalHandler(SIGKILL, SignalOwner::Terminal, TerminalPasses));
    EXPECT_FALSE(support::AddSignalHandler(SIGSTOP, SignalOwner::Terminal, TerminalPasses));
    EXPECT_FALSE(support::AddSignalHandler(0, SignalOwner::Terminal, TerminalPasses));
}

}  // namespace
