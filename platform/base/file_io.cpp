#include "platform/base/file_io.h"

#include <atomic>
#include <cerrno>

#include "platform/base/os_file.h"
#include "platform/base/os_process.h"

namespace kv::base {

namespace {

// The system's own calls, through the file layer's backend (POSIX or Win32).
class OwnFileSystem final : public FileSystem {
 public:
  // Our new files may be renamed while open (the commit puts them in place);
  // nobody else may read or write them meanwhile.
  int CreateNew(const std::string& path, uint32_t mode) override {
    return os::CreateExclusive(path, mode, os::Share::kRename);
  }
  int64_t Write(int fd, const char* data, size_t n, uint64_t offset) override {
    return offset == kAtPosition ? os::WriteOnce(fd, data, n) : os::WriteOnceAt(fd, data, n, offset);
  }
  bool Truncate(int fd, uint64_t size) override { return os::Truncate(fd, size); }
  bool SyncFile(int fd) override { return os::Sync(fd); }
  bool SyncFolder(const std::string& folder) override { return os::SyncFolder(folder); }
  bool RenameOver(const std::string& from, const std::string& to) override { return os::RenameReplace(from, to); }
  bool RenameNoReplace(const std::string& from, const std::string& to) override {
    return os::RenameNoReplace(from, to);
  }
  bool Remove(const std::string& path) override { return os::Remove(path); }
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
    if (g_plan[i].fault == Fault::kKill) os::KillNow();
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
  static OwnFileSystem fs;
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
