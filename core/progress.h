#pragma once

#include <cstdint>
#include <functional>

namespace kestrow {

// Told how far a long read or write has come, in bytes; answers false to cancel it, which the
// operation then reports as a CancelledError after undoing what it did.
using ProgressCallback = std::function<bool(std::int64_t done, std::int64_t total)>;

}  // namespace kestrow
