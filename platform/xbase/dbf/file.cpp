#include "platform/xbase/dbf/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/file_io.h"
#include "platform/base/lock.h"
#include "platform/base/read_at.h"

namespace kv::xb::dbf {

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

namespace {

// The owner's permission bits decide, root included: a file the owner may not
// read cannot be opened; one the owner may not write is read-only.
void RefuseByMode(mode_t mode, const std::string& path) {
  if ((mode & S_IRUSR) == 0) Raise(Fault::kOpenFailed, path, EACCES);
  if ((mode & S_IWUSR) == 0) Raise(Fault::kReadOnly, path);
}

// Opens `path` and takes both locks. Sets `replaced` (and returns a closed
// file) when the name was given to another file meanwhile.
File OpenAndLock(const std::string& path, bool& replaced) {
  replaced = false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    const int err = errno;
    Raise(err == ENOENT || err == ENOTDIR ? Fault::kNotFound : Fault::kOpenFailed, path, err);
  }
  // Refused by type before any open: opening a device or FIFO may block or act.
  if (!S_ISREG(st.st_mode)) Raise(Fault::kNotRegular, path);
  RefuseByMode(st.st_mode, path);

  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) Raise(Fault::kNotFound, path, err);
    // Refused for want of write permission, read-only; for want of read permission, closed.
    if (err == EACCES || err == EPERM) {
      Raise(access(path.c_str(), R_OK) == 0 ? Fault::kReadOnly : Fault::kOpenFailed, path, err);
    }
    if (err == EROFS) Raise(Fault::kReadOnly, path, err);
    Raise(Fault::kOpenFailed, path, err);
  }
  File file(fd, path);
  // The name may have been swapped between stat and open: check what was opened.
  if (fstat(fd, &st) != 0) Raise(Fault::kRead, path, errno);
  if (!S_ISREG(st.st_mode)) Raise(Fault::kNotRegular, path);
  RefuseByMode(st.st_mode, path);
  // Back to blocking reads and writes for a regular file (no effect, but honest).
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  base::RunLockSeam(path);
  if (const int err = base::LockExclusive(fd); err != 0) {
    Raise(err == EWOULDBLOCK ? Fault::kInUse : Fault::kOpenFailed, path, err);
  }
  // A file put in the name's place between our open and our lock (a pack of
  // another copy) is what others open now: the lock must be on that one.
  if (!base::StillNamedBy(fd, path)) {
    replaced = true;
    file.Close();
  }
  return file;
}

}  // namespace

File File::OpenExclusive(const std::string& path) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    bool replaced = false;
    File file = OpenAndLock(path, replaced);
    if (!replaced) return file;
  }
  // Replaced under us again and again: another program is busy with it.
  Raise(Fault::kInUse, path, EWOULDBLOCK);
}

uint64_t File::Size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) Raise(Fault::kRead, path_, errno);
  return static_cast<uint64_t>(st.st_size);
}

size_t File::ReadAt(uint64_t offset, char* buf, size_t n) const {
  const ssize_t got = base::ReadAt(fd_, buf, n, offset);
  if (got < 0) Raise(Fault::kRead, path_, errno);
  return static_cast<size_t>(got);
}

void File::ReadExact(uint64_t offset, char* buf, size_t n, Fault short_fault) const {
  if (ReadAt(offset, buf, n) != n) Raise(short_fault, path_);
}

void File::WriteAt(uint64_t offset, std::string_view bytes) {
  if (!base::WriteAt(fd_, bytes.data(), bytes.size(), offset)) Raise(Fault::kWrite, path_, errno);
}

void File::Sync() {
  if (!base::SyncFile(fd_)) Raise(Fault::kWrite, path_, errno);
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // also drops both locks
    fd_ = -1;
  }
}

void FileWindow::Fill(uint64_t offset) {
  Flush();
  buf_.resize(cap_);
  start_ = offset;
  const size_t got = file_.ReadAt(offset, buf_.data(), cap_);
  buf_.resize(got);
  to_eof_ = got < cap_;
}

size_t FileWindow::Read(uint64_t offset, char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    if (at < start_ || at >= start_ + buf_.size()) {
      // The window reaches the end of the file (ours alone, being locked).
      if (at == start_ + buf_.size() && to_eof_) break;
      if (n - done >= cap_) {
        Flush();
        const size_t got = file_.ReadAt(at, buf + done, n - done);
        return done + got;
      }
      Fill(at);
      if (buf_.empty()) break;
      continue;
    }
    const size_t in = static_cast<size_t>(at - start_);
    const size_t take = std::min(n - done, buf_.size() - in);
    std::memcpy(buf + done, buf_.data() + in, take);
    done += take;
  }
  return done;
}

void FileWindow::Write(uint64_t offset, std::string_view bytes) {
  const uint64_t end = offset + bytes.size();
  const uint64_t valid_end = start_ + buf_.size();
  const bool inside = offset >= start_ && end <= valid_end;
  // Past the valid bytes is room only when they reach the end of the file:
  // the gap, if any, then lies past the end and reads as zero bytes.
  const bool appends = to_eof_ && offset >= start_ && end <= start_ + cap_;
  if (inside || appends) {
    const size_t at = static_cast<size_t>(offset - start_);
    if (at + bytes.size() > buf_.size()) buf_.resize(at + bytes.size(), '\0');
    std::memcpy(buf_.data() + at, bytes.data(), bytes.size());
    dirty_lo_ = std::min(dirty_lo_, at);
    dirty_hi_ = std::max(dirty_hi_, at + bytes.size());
    return;
  }
  if (to_eof_ && offset >= valid_end && bytes.size() <= cap_) {
    // Further past the end: a new window from here, still at the end.
    Flush();
    start_ = offset;
    buf_.assign(bytes);
    dirty_lo_ = 0;
    dirty_hi_ = buf_.size();
    return;
  }
  if (offset < valid_end && end > start_) {
    Flush();
    file_.WriteAt(offset, bytes);
    Drop();
    return;
  }
  file_.WriteAt(offset, bytes);
  if (to_eof_ && offset >= valid_end) {
    to_eof_ = false;  // the file grew past the window
  }
}

void FileWindow::Flush() {
  if (dirty_lo_ >= dirty_hi_) return;
  const size_t lo = dirty_lo_;
  const size_t hi = dirty_hi_;
  dirty_lo_ = SIZE_MAX;
  dirty_hi_ = 0;
  file_.WriteAt(start_ + lo, std::string_view(buf_.data() + lo, hi - lo));
}

void FileWindow::StartEmpty() {
  Drop();
  to_eof_ = true;
}

void FileWindow::Drop() {
  buf_.clear();
  start_ = 0;
  to_eof_ = false;
  dirty_lo_ = SIZE_MAX;
  dirty_hi_ = 0;
}

}  // namespace kv::xb::dbf
