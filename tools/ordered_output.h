// Output made in stretches on several threads and written in order: a large
// file's records are formatted side by side, and standard output still gets
// them one after another.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace reporttool {

// Calls format(stretch, out) for every stretch from 0 to stretches - 1, on up
// to threads threads, each into a buffer of its own, and hands the buffers to
// write in stretch order on the calling thread. Only a few stretches are
// ahead of the one written, so memory stays bounded. With one stretch or one
// thread everything runs on the calling thread. An exception from format or
// write stops the others and is thrown again here.
void WriteInOrder(std::size_t stretches, int threads, const std::function<void(std::size_t, std::string&)>& format,
                  const std::function<void(std::string_view)>& write);

}  // namespace reporttool
