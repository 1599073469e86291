#include "platform/xbase/dbf/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/file_io.h"
#include "platform/base/lock.h"
#include "platform/base/os_file.h"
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

namespace os = base::os;

// The file's own marks decide, root included: a file the owner may not read
// cannot be opened; one marked read-only (no owner write bit, or Windows'
// attribute) is read-only.
void RefuseByMarks(const os::Info& info, const std::string& path) {
  if (info.unreadable) Raise(Fault::kOpenFailed, path, EACCES);
  if (info.read_only) Raise(Fault::kReadOnly, path);
}

// Opens `path` and takes both locks. Sets `replaced` (and returns a closed
// file) when the name was given to another file meanwhile.
File OpenAndLock(const std::string& path, bool& replaced) {
  replaced = false;
  os::Info info;
  if (!os::InfoAt(path, info)) {
    const int err = errno;
    Raise(err == ENOENT || err == ENOTDIR ? Fault::kNotFound : Fault::kOpenFailed, path, err);
  }
  // Refused by type before any open: opening a device or FIFO may block or act.
  if (info.kind != os::Kind::kFile) Raise(Fault::kNotRegular, path);
  RefuseByMarks(info, path);

  // Others shut out for as long as we hold it (on Windows the open itself does
  // that: theirs fails; on POSIX the locks below).
  const int fd = os::OpenExisting(path, os::Access::kReadWrite, os::Share::kNone);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) Raise(Fault::kNotFound, path, err);
    if (err == EWOULDBLOCK) Raise(Fault::kInUse, path, err);
    // Refused for want of write permission, read-only; for want of read permission, closed.
    if (err == EACCES || err == EPERM) {
      const int r = os::OpenExisting(path, os::Access::kRead, os::Share::kAll);
      if (r >= 0) os::Close(r);
      Raise(r >= 0 ? Fault::kReadOnly : Fault::kOpenFailed, path, err);
    }
    if (err == EROFS) Raise(Fault::kReadOnly, path, err);
    Raise(Fault::kOpenFailed, path, err);
  }
  File file(fd, path);
  // The name may have been swapped between the look and the open: check what was opened.
  if (!os::InfoOf(fd, info)) Raise(Fault::kRead, path, errno);
  if (info.kind != os::Kind::kFile) Raise(Fault::kNotRegular, path);
  RefuseByMarks(info, path);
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
  os::Info info;
  if (!os::InfoOf(fd_, info)) Raise(Fault::kRead, path_, errno);
  return info.size;
}

size_t File::ReadAt(uint64_t offset, char* buf, size_t n) const {
  const int64_t got = base::ReadAt(fd_, buf, n, offset);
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
    os::Close(fd_);  // also drops the locks
    fd_ = -1;
  }
}

void FileWindow::Fill(uint64_t offset) {
  Flush();
  start_ = offset;
  n_ = 0;  // nothing valid should the read fail
  n_ = file_.ReadAt(offset, buf_.data(), cap_);
  to_eof_ = n_ < cap_;
}

void FileWindow::ZeroTo(size_t upto) {
  if (upto > n_) std::memset(buf_.data() + n_, 0, upto - n_);
}

size_t FileWindow::Read(uint64_t offset, char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    if (at < start_ || at >= start_ + n_) {
      // The window reaches the end of the file (ours alone, being locked).
      if (at == start_ + n_ && to_eof_) break;
      if (n - done >= cap_) {
        Flush();
        const size_t got = file_.ReadAt(at, buf + done, n - done);
        return done + got;
      }
      Fill(at);
      if (n_ == 0) break;
      continue;
    }
    const size_t in = static_cast<size_t>(at - start_);
    const size_t take = std::min(n - done, n_ - in);
    std::memcpy(buf + done, buf_.data() + in, take);
    done += take;
  }
  return done;
}

void FileWindow::Write(uint64_t offset, std::string_view bytes) {
  const uint64_t end = offset + bytes.size();
  const uint64_t valid_end = start_ + n_;
  const bool inside = offset >= start_ && end <= valid_end;
  // Past the valid bytes is room only when they reach the end of the file:
  // the gap, if any, then lies past the end and reads as zero bytes.
  const bool appends = to_eof_ && offset >= start_ && end <= start_ + cap_;
  if (inside || appends) {
    const size_t at = static_cast<size_t>(offset - start_);
    ZeroTo(at);
    std::memcpy(buf_.data() + at, bytes.data(), bytes.size());
    n_ = std::max(n_, at + bytes.size());
    dirty_lo_ = std::min(dirty_lo_, at);
    dirty_hi_ = std::max(dirty_hi_, at + bytes.size());
    return;
  }
  if (to_eof_ && offset >= valid_end && bytes.size() <= cap_) {
    // Further past the end: a new window from here, still at the end.
    Flush();
    start_ = offset;
    std::memcpy(buf_.data(), bytes.data(), bytes.size());
    n_ = bytes.size();
    dirty_lo_ = 0;
    dirty_hi_ = n_;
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
  n_ = 0;
  start_ = 0;
  to_eof_ = false;
  dirty_lo_ = SIZE_MAX;
  dirty_hi_ = 0;
}

}  // namespace kv::xb::dbf
