#include "platform/base/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

namespace kv::base {

namespace {

std::atomic<LockSeam> g_seam{nullptr};

}  // namespace

int LockExclusive(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EAGAIN ? EWOULDBLOCK : errno;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    int err = errno;
    if (err == EAGAIN || err == EACCES) err = EWOULDBLOCK;
    flock(fd, LOCK_UN);
    return err;
  }
  return 0;
}

bool StillNamedBy(int fd, const std::string& path) {
  struct stat open_st {};
  struct stat named {};
  if (fstat(fd, &open_st) != 0 || stat(path.c_str(), &named) != 0) return false;
  return open_st.st_dev == named.st_dev && open_st.st_ino == named.st_ino;
}

void SetLockSeamForTesting(LockSeam seam) { g_seam = seam; }

void RunLockSeam(const std::string& path) {
  if (LockSeam seam = g_seam.load()) seam(path);
}

}  // namespace kv::base
