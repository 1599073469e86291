// A child process killed at a counted file call, for the kill sweeps.
#pragma once

#include <cstdint>
#include <functional>

namespace kv::testing {

// Runs `work` in a child process that the n-th counted file call (write,
// fsync, rename: platform/base/file_io.h) kills; the child's wait status. A
// child that makes fewer calls exits with 0. A forked child: POSIX only (the
// Windows build leaves the sweeps that use it out, cmake/windows_left_out.cmake).
int KilledAtCall(uint64_t n, const std::function<void()>& work);
// Whether a wait status of KilledAtCall is of a child a signal ended.
bool Killed(int status);

}  // namespace kv::testing
