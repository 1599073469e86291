/*
 * Reads a whole range at an offset by repeating single reads, retrying on EINTR, and stopping
 * early only at the end of the file.
 */
#include "platform/base/read_at.h"

#include <cerrno>

#include "platform/base/os_file.h"

namespace kv::base {

int64_t ReadAt(int fd, char* buf, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    const int64_t r = os::ReadOnceAt(fd, buf + done, n - done, offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A zero-byte read means end of file, so the short count is returned.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

}  // namespace kv::base
