// Output made in stretches on several threads and written in order: a large
// file's records are formatted side by side, and standard output still gets
// them one after another.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace reporttool {

// Formatting threads that live as long as the object (each started when an
// output first has a stretch for it), with their buffers, so that a run of
// many outputs starts no threads and touches no new memory for each of them.
class OrderedOutput {
public:
    // bufferBytes: about what one stretch makes; each buffer is made that
    // large once, so that it does not grow (and leave its smaller copies
    // behind in the heap) stretch by stretch.
    explicit OrderedOutput(int threads, std::size_t bufferBytes = 0);
    OrderedOutput(const OrderedOutput&) = delete;
    OrderedOutput& operator=(const OrderedOutput&) = delete;
    ~OrderedOutput();

    // Calls format(stretch, out) for every stretch from 0 to stretches - 1,
    // on the threads, each into a buffer of its own, and hands the buffers to
    // write in stretch order on the calling thread. Only a few stretches are
    // ahead of the one written, so memory stays bounded. With one stretch or
    // one thread everything runs on the calling thread. An exception from
    // format or write stops the others and is thrown again here. One call at
    // a time.
    void Write(std::size_t stretches, const std::function<void(std::size_t, std::string&)>& format,
               const std::function<void(std::string_view)>& write);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The same with threads of its own for this one output.
void WriteInOrder(std::size_t stretches, int threads, const std::function<void(std::size_t, std::string&)>& format,
                  const std::function<void(std::string_view)>& write);

}  // namespace reporttool
