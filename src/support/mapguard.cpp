#include "support/mapguard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "support/signals.h"

namespace support {

namespace {

// The handler only reads this table, with atomic loads, so it may run at any
// moment on any thread. A slot is free while its start is 0.
constexpr int Slots = 256;
struct Range {
    std::atomic<std::uintptr_t> Start{0};
    std::atomic<std::uintptr_t> End{0};
};
Range Ranges[Slots];

std::mutex TableLock;  // between threads that add and remove ranges
bool Installed = false;

SignalAnswer OnBusError(int /*signal*/, siginfo_t* info, void* /*context*/) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (Range& range : Ranges) {
        const std::uintptr_t start = range.Start.load(std::memory_order_acquire);
        const std::uintptr_t end = range.End.load(std::memory_order_acquire);
        if (start == 0 || address < start || address >= end) continue;
        // Every page from the faulting one to the end of the range: the file
        // lost them all, and one replacement saves a fault for each.
        const std::uintptr_t from = address & ~(page - 1);
        void* zero = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zero != MAP_FAILED) return SignalAnswer::Handled;
        break;
    }
    // Not a guarded page: the next handler, or the default action (the
    // faulting access ends the program as it would have without the guard).
    return SignalAnswer::Pass;
}

}  // namespace

bool GuardMapping(void* data, std::size_t size) {
    const std::lock_guard<std::mutex> lock(TableLock);
    for (Range& range : Ranges) {
        if (range.Start.load(std::memory_order_relaxed) != 0) continue;
        const auto start = reinterpret_cast<std::uintptr_t>(data);
        range.End.store(start + size, std::memory_order_release);
        range.Start.store(start, std::memory_order_release);
        if (!Installed) Installed = AddSignalHandler(SIGBUS, SignalOwner::MappingGuard, OnBusError, SA_RESTART);
        return true;
    }
    return false;
}

void ReleaseGuard(void* data) {
    const std::lock_guard<std::mutex> lock(TableLock);
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    for (Range& range : Ranges)
        if (range.Start.load(std::memory_order_relaxed) == start) {
            range.Start.store(0, std::memory_order_release);
            range.End.store(0, std::memory_order_release);
        }
}

}  // namespace support
