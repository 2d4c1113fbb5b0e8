// Memory for the toolkit's blocks (saved screens, window records): a block
// that cannot be had ends the program with run-time error 216.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "support/run_error.h"

namespace tui::detail {

template <typename T>
void TakeBlock(std::vector<T>& block, std::size_t count) {
    try {
        block.assign(count, T{});
    } catch (const std::bad_alloc&) {
        support::RaiseRunError(216);
    }
}

}  // namespace tui::detail
