#include "ordered_output.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace reporttool {

namespace {

struct Shared {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Buffers;  // one per slot of the window
    std::vector<std::size_t> Holds;    // the stretch a slot holds, or npos while it is made
    std::size_t Next = 0;              // the next stretch to be made
    std::size_t Written = 0;           // stretches written so far
    std::size_t Window = 0;
    bool Stop = false;
    std::exception_ptr Error;
};

constexpr std::size_t Empty = static_cast<std::size_t>(-1);

void Make(Shared& shared, std::size_t stretches, const std::function<void(std::size_t, std::string&)>& format) {
    std::unique_lock<std::mutex> lock(shared.Lock);
    for (;;) {
        shared.Changed.wait(lock, [&] {
            return shared.Stop || shared.Next >= stretches || shared.Next < shared.Written + shared.Window;
        });
        if (shared.Stop || shared.Next >= stretches) return;
        const std::size_t stretch = shared.Next++;
        std::string& out = shared.Buffers[stretch % shared.Window];
        lock.unlock();
        try {
            out.clear();
            format(stretch, out);
        } catch (...) {
            lock.lock();
            if (!shared.Error) shared.Error = std::current_exception();
            shared.Stop = true;
            shared.Changed.notify_all();
            return;
        }
        lock.lock();
        shared.Holds[stretch % shared.Window] = stretch;
        shared.Changed.notify_all();
    }
}

}  // namespace

namespace {

void OneAfterAnother(std::size_t stretches, const std::function<void(std::size_t, std::string&)>& format,
                     const std::function<void(std::string_view)>& write) {
    std::string out;
    for (std::size_t stretch = 0; stretch < stretches; ++stretch) {
        out.clear();
        format(stretch, out);
        write(out);
    }
}

}  // namespace

void WriteInOrder(std::size_t stretches, int threads, const std::function<void(std::size_t, std::string&)>& format,
                  const std::function<void(std::string_view)>& write) {
    if (stretches <= 1 || threads <= 1) {
        OneAfterAnother(stretches, format, write);
        return;
    }
    Shared shared;
    shared.Window = 2 * static_cast<std::size_t>(threads);
    shared.Buffers.resize(shared.Window);
    shared.Holds.assign(shared.Window, Empty);
    std::vector<std::thread> workers;
    // Stops and waits for the workers on every way out.
    struct Joiner {
        Shared& shared;
        std::vector<std::thread>& workers;
        ~Joiner() {
            {
                std::lock_guard<std::mutex> guard(shared.Lock);
                shared.Stop = true;
            }
            shared.Changed.notify_all();
            for (std::thread& worker : workers) worker.join();
        }
    } joiner{shared, workers};
    try {
        for (int t = 0; t < threads; ++t) workers.emplace_back([&] { Make(shared, stretches, format); });
    } catch (const std::system_error&) {
        // The ones started do the work; with none, this thread does it.
        if (workers.empty()) {
            OneAfterAnother(stretches, format, write);
            return;
        }
    }
    for (std::size_t stretch = 0; stretch < stretches; ++stretch) {
        const std::size_t slot = stretch % shared.Window;
        {
            std::unique_lock<std::mutex> lock(shared.Lock);
            shared.Changed.wait(lock, [&] { return shared.Stop || shared.Holds[slot] == stretch; });
            if (shared.Error) std::rethrow_exception(shared.Error);
        }
        // The slot is this thread's until Written moves on.
        write(shared.Buffers[slot]);
        shared.Buffers[slot].clear();
        {
            std::lock_guard<std::mutex> guard(shared.Lock);
            shared.Holds[slot] = Empty;
            ++shared.Written;
        }
        shared.Changed.notify_all();
    }
}

}  // namespace reporttool
