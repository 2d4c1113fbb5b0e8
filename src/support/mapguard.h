// The guard over mapped log files. A file that is truncated while it is
// mapped (log rotation) makes every access to its lost pages raise SIGBUS.
// The guard's handler answers that for the ranges it knows: it puts zero
// pages in place of the lost ones and lets the access go on, so the text
// reads as zeros from there on and the program keeps running. A SIGBUS
// anywhere else goes on to the other handlers of the signal registry
// (support/signals.h), which stays in place after the terminal is closed.
#pragma once

#include <cstddef>

namespace support {

// Guards [data, data + size) (page aligned); installs the handler on first
// use. False when no more ranges can be guarded (the caller does not map).
bool GuardMapping(void* data, std::size_t size);

// Forgets the range starting at data, before it is unmapped.
void ReleaseGuard(void* data);

}  // namespace support
