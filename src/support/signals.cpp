/*
 * Keeps one table entry per signal number, with a handler slot for each owner and the action found
 * when the signal was taken. Adding and removing change the entry under a lock and rebuild the
 * installed action from it, while the dispatcher, running inside a signal handler, takes no lock
 * and loads the slots as atomics. A signal that no handler deals with goes to the saved action or,
 * where that is the default, to DefaultSignalAction, which puts the dispatcher aside while it
 * raises the signal again.
 */
#include "support/signals.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace support {

namespace {

constexpr int Slots = 65;  // signal numbers 1..64

// The arrays are indexed by SignalOwner, so their order is the running order. Flags and Held are
// used only under TableLock; Handlers is atomic because Dispatch reads it without the lock.
struct Owned {
    std::atomic<SignalHandler> Handlers[SignalOwners] = {};
    int Flags[SignalOwners] = {};
    int Held[SignalOwners] = {};
    bool Taken = false;          // the registry has put its dispatcher on the signal
    struct sigaction Before {};  // the action in place when it did
};
Owned Table[Slots];
std::mutex TableLock;

bool IgnoredByDefault(int signal) {
    return signal == SIGCHLD || signal == SIGCONT || signal == SIGURG || signal == SIGWINCH;
}

void Dispatch(int signal, siginfo_t* info, void* context) {
    // The interrupted code may be about to read errno, so every way out puts it back.
    const int saved = errno;
    Owned& owned = Table[signal];
    for (std::atomic<SignalHandler>& slot : owned.Handlers) {
        const SignalHandler handler = slot.load(std::memory_order_acquire);
        if (handler != nullptr && handler(signal, info, context) == SignalAnswer::Handled) {
            errno = saved;
            return;
        }
    }
    const struct sigaction& before = owned.Before;
    // SA_SIGINFO tells which of the two handler fields is valid; they may share storage.
    if ((before.sa_flags & SA_SIGINFO) != 0) {
        if (before.sa_sigaction != nullptr) before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler == SIG_DFL) {
        DefaultSignalAction(signal);
    } else if (before.sa_handler != SIG_IGN && before.sa_handler != nullptr) {
        before.sa_handler(signal);
    }
    errno = saved;
}

bool IsDispatcher(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == Dispatch;
}

// The dispatcher's action for the handlers the signal has now.
struct sigaction DispatcherFor(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = Dispatch;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    const Owned& owned = Table[signal];
    for (int owner = 0; owner < SignalOwners; ++owner) {
        if (owned.Handlers[owner].load(std::memory_order_relaxed) == nullptr) continue;
        // One handler asking for SA_RESTART sets it for the whole signal; other bits in Flags are
        // dropped.
        action.sa_flags |= owned.Flags[owner] & SA_RESTART;
        if (owned.Held[owner] > 0) sigaddset(&action.sa_mask, owned.Held[owner]);
    }
    return action;
}

// Runs change with every signal held in this thread and the table locked.
template <typename Change>
void Locked(Change change) {
    // Signals are blocked before the lock is taken and let in again after it is released, so no
    // asynchronous handler interrupts this thread halfway through a change.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    {
        const std::lock_guard<std::mutex> lock(TableLock);
        change();
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

bool AddSignalHandler(int signal, SignalOwner owner, SignalHandler handler, int flags, int held) {
    if (signal <= 0 || signal >= Slots || signal == SIGKILL || signal == SIGSTOP || handler == nullptr) return false;
    bool done = false;
    Locked([&] {
        Owned& owned = Table[signal];
        const int index = static_cast<int>(owner);
        struct sigaction now;
        if (::sigaction(signal, nullptr, &now) != 0) return;
        owned.Flags[index] = flags;
        owned.Held[index] = held;
        owned.Handlers[index].store(handler, std::memory_order_release);
        // Before is recorded only when the signal is first taken. Recording it again with the
        // dispatcher in place would make Dispatch its own predecessor and call itself without end.
        if (!owned.Taken) {
            owned.Before = now;
            owned.Taken = true;
        } else if (!IsDispatcher(now)) {
            done = true;  // someone installed over ours: theirs stays
            return;
        }
        const struct sigaction action = DispatcherFor(signal);
        done = ::sigaction(signal, &action, nullptr) == 0;
        if (!done) owned.Handlers[index].store(nullptr, std::memory_order_release);
    });
    return done;
}

void RemoveSignalHandler(int signal, SignalOwner owner) {
    if (signal <= 0 || signal >= Slots) return;
    Locked([&] {
        Owned& owned = Table[signal];
        owned.Handlers[static_cast<int>(owner)].store(nullptr, std::memory_order_release);
        if (!owned.Taken) return;
        struct sigaction now;
        if (::sigaction(signal, nullptr, &now) != 0 || !IsDispatcher(now)) return;
        // With a handler left, the action is rebuilt so that the removed owner's restart flag and
        // held signal no longer count.
        for (const std::atomic<SignalHandler>& slot : owned.Handlers) {
            if (slot.load(std::memory_order_relaxed) != nullptr) {
                const struct sigaction action = DispatcherFor(signal);
                ::sigaction(signal, &action, nullptr);
                return;
            }
        }
        ::sigaction(signal, &owned.Before, nullptr);
        owned.Taken = false;
    });
}

void DefaultSignalAction(int signal) {
    if (signal <= 0 || signal >= Slots || IgnoredByDefault(signal)) return;
    const int saved = errno;
    struct sigaction fallback, mine;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, &mine);
    sigset_t one, previous;
    sigemptyset(&one);
    // A signal is normally blocked while its handler runs, so without unblocking it the raise
    // would stay pending past the restoring of the earlier action. The default action must be in
    // place before the unblocking, or a pending signal would reach the dispatcher again.
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, &previous);
    ::raise(signal);
    // Still here: the signal stopped the process and it was continued.
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::sigaction(signal, &mine, nullptr);
    errno = saved;
}

}  // namespace support
