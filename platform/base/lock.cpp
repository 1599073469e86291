/*
 * Thin wrappers over the os file layer: the table lock, a check that a path still names an open
 * file, and a test hook kept in an atomic pointer.
 */
#include "platform/base/lock.h"

#include <atomic>

#include "platform/base/os_file.h"

namespace kv::base {

namespace {

std::atomic<LockSeam> g_seam{nullptr};

}  // namespace

int LockExclusive(int fd) { return os::LockWhole(fd); }

bool StillNamedBy(int fd, const std::string& path) {
  os::Info open_info;
  os::Info named;
  return os::InfoOf(fd, open_info) && os::InfoAt(path, named) && os::SameFile(open_info, named);
}

void SetLockSeamForTesting(LockSeam seam) { g_seam = seam; }

void RunLockSeam(const std::string& path) {
  if (LockSeam seam = g_seam.load()) seam(path);
}

}  // namespace kv::base
