// The two ways the program ends early: an explicit end with an exit code, and
// a run-time error (203: the record heap is exhausted, 216: a memory block
// could not be had). Both unwind to main, which runs the exit handler.
#pragma once

#include <cstdint>

namespace support {

struct ProgramHalt {
    int exitCode = 0;
};

struct RunError {
    int code = 0;
    std::uintptr_t address = 0;  // where the error arose, shown as 8 hex digits
};

[[noreturn]] inline void Halt(int exitCode) { throw ProgramHalt{exitCode}; }

[[noreturn]] __attribute__((noinline)) inline void RaiseRunError(int code) {
    throw RunError{code, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) & 0xFFFFFFFFu};
}

}  // namespace support
