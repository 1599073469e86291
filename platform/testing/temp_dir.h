// Test helpers shared by every test program: fresh temporary folders, copies
// of the golden fixtures, small file utilities, and a child process that holds
// a lock on a file the way another program would.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

namespace kv::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The folder of a golden set ("cp437", "cp852", "fpt", "long", "big", "big852").
std::string GoldenDir(const std::string& set);
// Copies every file of a golden set into `dest` (created when missing), writable.
void CopyGolden(const std::string& set, const std::string& dest);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
void MakeDirs(const std::string& path);
// The names in `folder` but "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);
// Those of them that are files of ours: new files, commit records and
// leftovers, named from a table's tag (".kvTMP...").
std::vector<std::string> OurFiles(const std::string& folder);

// A child process that takes an exclusive lock on `path` and keeps it until
// the object goes (or Release()). The constructor returns once the lock is held.
// kFlock as most local programs take it; kRecord a POSIX record lock (fcntl)
// on one byte far past the end, as file servers and other xBase engines take it.
enum class LockKind { kFlock, kRecord };

class LockHolder {
 public:
  explicit LockHolder(const std::string& path, LockKind kind = LockKind::kFlock);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }
  void Release();

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool held_ = false;
};

}  // namespace kv::testing
