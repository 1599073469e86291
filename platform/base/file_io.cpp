#include "platform/base/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kv::base {

namespace {

class PosixFileSystem final : public FileSystem {
 public:
  int CreateNew(const std::string& path, uint32_t mode) override {
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
  }
  int64_t Write(int fd, const char* data, size_t n, uint64_t offset) override {
    return offset == kAtPosition ? write(fd, data, n) : pwrite(fd, data, n, static_cast<off_t>(offset));
  }
  bool Truncate(int fd, uint64_t size) override { return ftruncate(fd, static_cast<off_t>(size)) == 0; }
  bool SyncFile(int fd) override { return fsync(fd) == 0; }
  bool SyncFolder(const std::string& folder) override {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const int r = fsync(fd);
    const int err = errno;
    close(fd);
    if (r != 0 && err != EINVAL && err != ENOTSUP) {
      errno = err;
      return false;
    }
    return true;
  }
  bool RenameOver(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str()) == 0;
  }
  bool RenameNoReplace(const std::string& from, const std::string& to) override {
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
  bool Remove(const std::string& path) override { return unlink(path.c_str()) == 0; }
};

std::atomic<FileSystem*> g_fs{nullptr};

// Index rebuilds write from several threads: the count is atomic.
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_calls{0};
struct Planned {
  uint64_t at = 0;
  Fault fault = Fault::kFail;
  int err = EIO;
};
constexpr int kMaxPlanned = 4;
Planned g_plan[kMaxPlanned];
std::atomic<int> g_planned{0};

// True when this call is the one to fail (errno set); a kill never returns.
bool Injected() {
  if (!g_counting.load(std::memory_order_relaxed)) return false;
  const uint64_t n = g_calls.fetch_add(1) + 1;
  for (int i = 0; i < g_planned.load(); ++i) {
    if (g_plan[i].at != n) continue;
    if (g_plan[i].fault == Fault::kKill) {
      kill(getpid(), SIGKILL);
      for (;;) pause();
    }
    errno = g_plan[i].err;
    return true;
  }
  return false;
}

// Hands the file system what is still to write until all `n` bytes are down;
// a call that writes nothing counts as a full disk.
bool WriteEvery(int fd, const char* data, size_t n, uint64_t offset) {
  FileSystem& fs = CurrentFileSystem();
  uint64_t done = 0;
  while (n > 0) {
    const uint64_t at = offset == FileSystem::kAtPosition ? offset : offset + done;
    const int64_t w = fs.Write(fd, data, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
    done += static_cast<uint64_t>(w);
  }
  return true;
}

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

FileSystem& CurrentFileSystem() {
  FileSystem* fs = g_fs.load();
  return fs != nullptr ? *fs : SystemFileSystem();
}

void UseFileSystem(FileSystem* fs) { g_fs = fs; }

int CreateNew(const std::string& path, uint32_t mode) {
  if (Injected()) return -1;
  return CurrentFileSystem().CreateNew(path, mode);
}

bool WriteAt(int fd, const char* data, size_t n, uint64_t offset) {
  if (Injected()) return false;
  return WriteEvery(fd, data, n, offset);
}

bool WriteAll(int fd, const char* data, size_t n) {
  if (Injected()) return false;
  return WriteEvery(fd, data, n, FileSystem::kAtPosition);
}

bool Truncate(int fd, uint64_t size) {
  if (Injected()) return false;
  return CurrentFileSystem().Truncate(fd, size);
}

bool SyncFile(int fd) {
  if (Injected()) return false;
  return CurrentFileSystem().SyncFile(fd);
}

bool SyncFolder(const std::string& folder) {
  if (Injected()) return false;
  return CurrentFileSystem().SyncFolder(folder);
}

bool RenameOver(const std::string& from, const std::string& to) {
  if (Injected()) return false;
  return CurrentFileSystem().RenameOver(from, to);
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (Injected()) return false;
  return CurrentFileSystem().RenameNoReplace(from, to);
}

bool Remove(const std::string& path) {
  if (Injected()) return false;
  return CurrentFileSystem().Remove(path);
}

void InjectFault(uint64_t n, Fault fault, int err) {
  g_counting = false;
  g_planned = 0;
  g_calls = 0;
  AddFault(n, fault, err);
  g_counting = true;
}

void AddFault(uint64_t n, Fault fault, int err) {
  const int i = g_planned.load();
  if (n == 0 || i >= kMaxPlanned) return;
  g_plan[i] = {n, fault, err};
  g_planned = i + 1;
}

void ClearFault() {
  g_counting = false;
  g_planned = 0;
}

uint64_t CountedCalls() { return g_calls.load(); }

}  // namespace kv::base
