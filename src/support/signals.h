// The one owner of the process's signal handlers. Every part that wants a
// signal adds its handler here instead of calling sigaction itself; the
// registry puts one dispatcher on the signal that runs the handlers in their
// owner's order until one has dealt with the signal. When none has, the
// action the process had before the registry took the signal runs: a
// handler installed by someone else before us is called, an ignored signal
// is dropped, and otherwise the signal's default action is carried out.
//
// Removing the last handler of a signal gives the earlier action back, but
// only while the dispatcher is still in place: an action someone installed
// after us is left alone.
//
// It lives in support so that the parts below the platform can use it too
// (support may not use platform).
#pragma once

#include <signal.h>

namespace support {

enum class SignalAnswer { Handled, Pass };
using SignalHandler = SignalAnswer (*)(int signal, siginfo_t* info, void* context);

// Who a handler belongs to; on one signal the handlers run in this order:
// a part of support that answers a fault first, then the terminal (which
// gives the terminal back before the signal goes on), then the report tool.
enum class SignalOwner { Support = 0, Terminal = 1, Report = 2 };
constexpr int SignalOwners = 3;

// Adds owner's handler for signal, or replaces it. flags may hold
// SA_RESTART; held, when not 0, is a further signal held back while the
// handlers run. False for a signal that cannot be caught. Not for use in a
// signal handler.
bool AddSignalHandler(int signal, SignalOwner owner, SignalHandler handler, int flags = 0, int held = 0);

// Removes owner's handler for signal (nothing when it has none).
void RemoveSignalHandler(int signal, SignalOwner owner);

// Carries out the signal's default action in the calling thread: the
// process ends or stops as the signal says (nothing for a signal ignored by
// default); when it goes on, the dispatcher is back in place.
// Async-signal-safe.
void DefaultSignalAction(int signal);

}  // namespace support
