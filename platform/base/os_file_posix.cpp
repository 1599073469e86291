/*
 * POSIX backend of os_file.h, using several Linux calls (renameat2, sync_file_range,
 * open-file-description locks, /proc/self/fd). Most functions wrap one system call and return
 * false or -1 with that call's errno. Share is ignored because sharing is left to LockWhole's
 * locks. The Windows-only operations (hiding, system mark, parking, reopening, held descriptors)
 * do nothing and report success or none.
 */
#ifndef _WIN32

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/os_file.h"

namespace kv::base::os {

namespace {

// Sockets, FIFOs and devices all fall to kOther.
Kind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return Kind::kFile;
  if (S_ISDIR(mode)) return Kind::kFolder;
  if (S_ISLNK(mode)) return Kind::kLink;
  return Kind::kOther;
}

// Hidden and system are always false here, and the read-only and unreadable flags look only at the
// owner's bits. `mode` keeps all of st_mode, type bits included.
void FillInfo(const struct stat& st, Info& info) {
  info.kind = KindOfMode(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  info.mtime_sec = st.st_mtim.tv_sec;
  info.mtime_nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  info.read_only = (st.st_mode & S_IWUSR) == 0;
  info.unreadable = (st.st_mode & S_IRUSR) == 0;
  info.hidden = false;
  info.system = false;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.file_id = static_cast<uint64_t>(st.st_ino);
  info.uid = st.st_uid;
  info.gid = st.st_gid;
  info.mode = st.st_mode;
}

}  // namespace

int OpenExisting(const std::string& path, Access access, Share /*share*/) {
  // O_NONBLOCK keeps the open of a FIFO with no writer from blocking, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (access) {
    case Access::kRead: flags |= O_RDONLY; break;
    case Access::kReadWrite: flags |= O_RDWR; break;
    case Access::kAppend: flags |= O_WRONLY | O_APPEND; break;
  }
  const int fd = open(path.c_str(), flags);
  if (fd < 0) return -1;
  struct stat st {};
  // open accepts a folder read-only, so the fstat check is what refuses it, with EISDIR. The error
  // is saved before close can change errno.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    errno = err;
    return -1;
  }
  // Blocking again for a regular file (no effect, but honest); a FIFO or
  // device opened this far is the caller's to refuse by its kind.
  if (S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int CreateExclusive(const std::string& path, unsigned mode, Share /*share*/) {
  // With O_EXCL an existing name fails with EEXIST, a dangling link included.
  return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
}

int OpenNoLink(const std::string& path, Access access) {
  const int how = access == Access::kRead ? O_RDONLY : O_RDWR;
  // Any access other than kRead opens read-write, without O_APPEND. A link fails with ELOOP
  // because of O_NOFOLLOW, and O_NONBLOCK stays set.
  return open(path.c_str(), how | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

bool Close(int fd) { return close(fd) == 0; }

int CreateScratch(const std::string& folder, const std::string& prefix, std::string& path) {
  // mkostemp writes its suffix over the six X's in `path`; the unlink below then leaves the file
  // with no name while `path` still reports the one it had.
  path = folder + "/" + prefix + "XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  unlink(path.c_str());
  return fd;
}

int64_t ReadOnceAt(int fd, char* buf, size_t n, uint64_t offset) {
  return pread(fd, buf, n, static_cast<off_t>(offset));
}

int64_t WriteOnceAt(int fd, const char* data, size_t n, uint64_t offset) {
  return pwrite(fd, data, n, static_cast<off_t>(offset));
}

int64_t ReadOnce(int fd, char* buf, size_t n) { return read(fd, buf, n); }

int64_t WriteOnce(int fd, const char* data, size_t n) { return write(fd, data, n); }

bool SeekTo(int fd, uint64_t offset) {
  // Succeeds only when the new position is exactly `offset`.
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// An lseek failure (-1) comes back as the largest uint64_t.
uint64_t Position(int fd) { return static_cast<uint64_t>(lseek(fd, 0, SEEK_CUR)); }

bool Sync(int fd) { return fsync(fd) == 0; }

void StartWriteback(int fd, uint64_t offset, uint64_t len) {
  // A hint only: its result is ignored, and a length of 0 reaches to the end of the file.
  sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(len), SYNC_FILE_RANGE_WRITE);
}

bool Truncate(int fd, uint64_t size) { return ftruncate(fd, static_cast<off_t>(size)) == 0; }

int Duplicate(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

bool InfoOf(int fd, Info& info) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  FillInfo(st, info);
  return true;
}

bool InfoAt(const std::string& path, Info& info, bool follow) {
  struct stat st {};
  // An empty path fails with ENOENT before any system call.
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return false;
  FillInfo(st, info);
  return true;
}

bool RenameReplace(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) {
    errno = ENOENT;
    return false;
  }
  // The atomic no-replace rename. Only a refusal of the flag itself (EINVAL, ENOSYS, ENOTSUP)
  // falls through to the link-then-unlink fallback; EEXIST and every other error return here.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // Without an atomic no-replace rename: a second link, which refuses an
  // existing name, then the first name goes.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) != 0) {
    const int err = errno;
    unlink(to.c_str());  // one name for the file, as we started
    errno = err;
    return false;
  }
  return true;
}

bool Remove(const std::string& path) { return unlink(path.c_str()) == 0; }

bool HardLink(const std::string& existing, const std::string& name) {
  return link(existing.c_str(), name.c_str()) == 0;
}

std::string PathOf(int fd) {
  char buf[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // readlink writes no terminator, so the length comes from its count. A failure or an empty link
  // gives "".
  const ssize_t n = readlink(proc.c_str(), buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool RemoveFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool SyncFolder(const std::string& folder) {
  // An empty folder means the current one.
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const int r = fsync(fd);
  const int err = errno;
  close(fd);
  // A file system that cannot sync folders passes.
  if (r != 0 && err != EINVAL && err != ENOTSUP) {
    errno = err;
    return false;
  }
  return true;
}

void HideFile(const std::string& /*path*/) {}

void MarkSystem(const std::string& /*path*/) {}

bool SetModifiedTime(const std::string& path, int64_t sec) {
  // Access and change times both become `sec`, with zero nanoseconds.
  const timespec times[2] = {{static_cast<time_t>(sec), 0}, {static_cast<time_t>(sec), 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool SetMode(const std::string& path, unsigned mode) { return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0; }

bool GrantOwnerAll(const std::string& path) {
  struct stat st {};
  // lstat with the link check refuses a link, since chmod would follow it to its target. The &
  // 07777 drops the type bits from the mode.
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  return chmod(path.c_str(), (st.st_mode | S_IRWXU) & 07777) == 0;
}

bool SetReadOnly(const std::string& path, bool read_only) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // Setting read-only clears the write bits of owner, group and others; clearing it gives back
  // only the owner's.
  const mode_t mode = read_only ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  return chmod(path.c_str(), mode & 07777) == 0;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  // realpath needs the path to exist; otherwise the path comes back as given.
  if (realpath(path.c_str(), buf) == nullptr) return path;
  return std::string(buf);
}

bool ChangeOwner(int fd, uint32_t uid, uint32_t gid) { return fchown(fd, uid, gid) == 0; }

bool ChangeMode(int fd, uint32_t mode) { return fchmod(fd, static_cast<mode_t>(mode)) == 0; }

bool OursAlone(const Info& info) {
  // A regular file, owned by the effective user, that neither group nor others may write (bits
  // 022).
  return info.kind == Kind::kFile && info.uid == geteuid() && (info.mode & 022) == 0;
}

int LockWhole(int fd) {
  // Taken without waiting; a holder elsewhere shows as EWOULDBLOCK.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EAGAIN ? EWOULDBLOCK : errno;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  // An open-file-description lock over the whole file also conflicts with the fcntl record locks
  // of other programs. On failure the flock is let go, so nothing stays half held.
  if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    int err = errno;
    if (err == EAGAIN || err == EACCES) err = EWOULDBLOCK;
    flock(fd, LOCK_UN);
    return err;
  }
  return 0;
}

// Lets go of the flock only; the open-file-description lock lasts until the description's last
// descriptor closes.
void UnlockWhole(int fd) { flock(fd, LOCK_UN); }

// POSIX renames open files, so there is nothing to park or reopen.
bool Park(int /*fd*/) { return true; }

int HeldDescriptorOf(const std::string& /*path*/) { return -1; }

bool ReopenAs(int /*fd*/, const std::string& /*path*/, Access /*access*/, Share /*share*/) { return true; }

int HoldAsAnotherProgram(const std::string& path, ForeignHold how) {
  // Falls back to read-only so that a file without write permission can still be held by flock.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  bool held;
  if (how == ForeignHold::kWholeFile) {
    held = flock(fd, LOCK_EX | LOCK_NB) == 0;
  } else {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    // A process-associated record lock on one byte far past the end, covering none of the file's
    // data.
    range.l_start = 1000000000;
    range.l_len = 1;
    held = fcntl(fd, F_SETLK, &range) == 0;
  }
  // A failed hold closes the descriptor and returns -1.
  if (!held) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace kv::base::os

#endif  // !_WIN32
