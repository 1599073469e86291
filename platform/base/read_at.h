// Reading a file at an offset, whole: over interrupted calls and short reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::base {

// Reads up to `n` bytes at `offset` into `buf`. Returns how many were read,
// fewer than `n` only at the end of the file; -1 with errno on failure.
int64_t ReadAt(int fd, char* buf, size_t n, uint64_t offset);

}  // namespace kv::base
