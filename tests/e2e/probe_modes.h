// What the shell probe and the end-to-end driver agree on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace probe {

// What the probe's out-of-memory mode asks operator new for: more than any
// heap gives, 32-bit or 64-bit, and yet a size an object may have.
constexpr std::size_t kTooMuch = static_cast<std::size_t>(PTRDIFF_MAX) - 0xFFFF;

}  // namespace probe
