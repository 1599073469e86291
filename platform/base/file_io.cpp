#include "platform/base/file_io.h"

#include <atomic>
#include <cerrno>

#include "platform/base/os_file.h"
#include "platform/base/os_process.h"

namespace kv::base {

namespace {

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

}  // namespace

int CreateNew(const std::string& path, unsigned mode) {
  if (Injected()) return -1;
  return os::CreateExclusive(path, mode, os::Share::kRename);
}

namespace {

// Hands `put` what is still to write until all `n` bytes are down; a call
// that writes nothing counts as a full disk.
template <typename Put>
bool WriteEvery(const char* data, size_t n, Put put) {
  uint64_t done = 0;
  while (n > 0) {
    const int64_t w = put(data, n, done);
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

bool WriteAt(int fd, const char* data, size_t n, uint64_t offset) {
  if (Injected()) return false;
  return WriteEvery(data, n, [&](const char* d, size_t k, uint64_t done) {
    return os::WriteOnceAt(fd, d, k, offset + done);
  });
}

bool WriteAll(int fd, const char* data, size_t n) {
  if (Injected()) return false;
  return WriteEvery(data, n, [&](const char* d, size_t k, uint64_t) { return os::WriteOnce(fd, d, k); });
}

bool SyncFile(int fd) {
  if (Injected()) return false;
  return os::Sync(fd);
}

bool SyncFolder(const std::string& folder) {
  if (Injected()) return false;
  return os::SyncFolder(folder);
}

bool RenameOver(const std::string& from, const std::string& to) {
  if (Injected()) return false;
  return os::RenameReplace(from, to);
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (Injected()) return false;
  return os::RenameNoReplace(from, to);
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
