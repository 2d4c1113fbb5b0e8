#include "ordered_output.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace reporttool {

namespace {

constexpr std::size_t Empty = static_cast<std::size_t>(-1);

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

struct OrderedOutput::Shared {
    std::mutex Lock;
    std::condition_variable Work;      // the makers wait here for a stretch to make
    std::condition_variable Ready;     // the writer waits here for its stretch
    std::vector<std::string> Buffers;  // one per slot of the window, kept from output to output
    std::size_t BufferBytes = 0;
    std::vector<std::size_t> Holds;  // the stretch a slot holds, or Empty
    // The output being made: its format, its stretches, the next to be made,
    // those written so far, and the makers inside format.
    const std::function<void(std::size_t, std::string&)>* Format = nullptr;
    std::size_t Stretches = 0;
    std::size_t Next = 0;
    std::size_t Written = 0;
    std::size_t Busy = 0;
    std::size_t Window = 0;
    bool Stop = false;  // the output ends early: no more stretches are begun
    bool Closing = false;
    std::exception_ptr Error;
    int Threads = 1;  // the most makers; they are started as outputs want them
    std::vector<std::thread> Workers;

    void Grow(std::size_t want);

    bool CanMake() const { return Format != nullptr && !Stop && Next < Stretches && Next < Written + Window; }

    void Make() {
        std::unique_lock<std::mutex> lock(Lock);
        for (;;) {
            Work.wait(lock, [&] { return Closing || CanMake(); });
            if (Closing) return;
            const std::size_t stretch = Next++;
            std::string& out = Buffers[stretch % Window];
            const auto& format = *Format;
            ++Busy;
            lock.unlock();
            bool made = true;
            try {
                out.clear();
                format(stretch, out);
            } catch (...) {
                made = false;
                lock.lock();
                if (!Error) Error = std::current_exception();
                Stop = true;
            }
            if (made) lock.lock();
            --Busy;
            if (made) Holds[stretch % Window] = stretch;
            // The writer waits for the oldest stretch, or, once stopped, for
            // the makers to leave.
            if (stretch == Written || Stop) Ready.notify_all();
        }
    }
};

OrderedOutput::OrderedOutput(int threads, std::size_t bufferBytes) : shared_(new Shared) {
    shared_->Threads = threads;
    shared_->BufferBytes = bufferBytes;
}

void OrderedOutput::Shared::Grow(std::size_t want) {
    if (Window == 0) {
        // A slot for each maker and two more: the writer only copies a
        // stretch out, so it is seldom more than a stretch or two behind,
        // and every slot more is a buffer's worth of memory touched.
        Window = static_cast<std::size_t>(Threads) + 2;
        Buffers.resize(Window);
        for (std::string& buffer : Buffers) buffer.reserve(BufferBytes);
        Holds.assign(Window, Empty);
    }
    // The makers take no signals: those are for the main thread.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    try {
        while (Workers.size() < want) Workers.emplace_back([this] { Make(); });
    } catch (const std::system_error&) {
        // The ones started do the work; with none, the writing thread does it.
        Threads = static_cast<int>(Workers.size());
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

OrderedOutput::~OrderedOutput() {
    Shared& shared = *shared_;
    {
        std::lock_guard<std::mutex> guard(shared.Lock);
        shared.Closing = true;
    }
    shared.Work.notify_all();
    for (std::thread& worker : shared.Workers) worker.join();
}

void OrderedOutput::Write(std::size_t stretches, const std::function<void(std::size_t, std::string&)>& format,
                          const std::function<void(std::string_view)>& write) {
    Shared& shared = *shared_;
    // A maker for each stretch, up to the threads given.
    const std::size_t want = std::min(stretches, static_cast<std::size_t>(std::max(shared.Threads, 0)));
    if (want > 1 && shared.Workers.size() < want) shared.Grow(want);
    if (stretches <= 1 || shared.Workers.empty()) {
        OneAfterAnother(stretches, format, write);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(shared.Lock);
        shared.Format = &format;
        shared.Stretches = stretches;
        shared.Next = 0;
        shared.Written = 0;
        shared.Stop = false;
        shared.Error = nullptr;
        shared.Holds.assign(shared.Window, Empty);
    }
    shared.Work.notify_all();
    // However the output ends, no maker is left inside format on return.
    struct Ending {
        Shared& shared;
        ~Ending() {
            std::unique_lock<std::mutex> lock(shared.Lock);
            shared.Stop = true;
            shared.Ready.wait(lock, [&] { return shared.Busy == 0; });
            shared.Format = nullptr;
        }
    } ending{shared};
    for (std::size_t stretch = 0; stretch < stretches; ++stretch) {
        const std::size_t slot = stretch % shared.Window;
        {
            std::unique_lock<std::mutex> lock(shared.Lock);
            shared.Ready.wait(lock, [&] { return shared.Stop || shared.Holds[slot] == stretch; });
            if (shared.Error) std::rethrow_exception(shared.Error);
        }
        // The slot is this thread's until Written moves on.
        write(shared.Buffers[slot]);
        {
            std::lock_guard<std::mutex> guard(shared.Lock);
            shared.Holds[slot] = Empty;
            ++shared.Written;
        }
        shared.Work.notify_one();
    }
}

void WriteInOrder(std::size_t stretches, int threads, const std::function<void(std::size_t, std::string&)>& format,
                  const std::function<void(std::string_view)>& write) {
    if (stretches <= 1 || threads <= 1) {
        OneAfterAnother(stretches, format, write);
        return;
    }
    OrderedOutput(threads).Write(stretches, format, write);
}

}  // namespace reporttool
