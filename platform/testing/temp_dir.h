// Test helpers shared by every test program: fresh temporary folders, copies
// of the golden fixtures, small file utilities, and a child process that holds
// a lock on a file the way another program would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  std::string operator/(const std::string& name) const { return path_ + kSep + name; }
#ifdef _WIN32
  static constexpr char kSep = '\\';
#else
  static constexpr char kSep = '/';
#endif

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
// Removes a file, or a folder with everything in it.
void RemovePath(const std::string& path);
// unlink() and rename() (replacing the target) on every system: 0 on success.
int Unlink(const std::string& path);
int Rename(const std::string& from, const std::string& to);
// `path` made empty (created when missing) and open for reading and writing;
// -1 on failure.
int CreateEmpty(const std::string& path);
// `path` open for reading and writing; -1 on failure.
int OpenForWriting(const std::string& path);
// `path` open for reading; -1 on failure.
int OpenForReading(const std::string& path);
void CloseFile(int fd);
// The temporary folder the program uses (TMPDIR; TMP on Windows) set to
// `folder`, or back to the system's own for "".
void SetTempFolderForTesting(const std::string& folder);
// Whether anything (a link too) has that name.
bool Exists(const std::string& path);
// chmod on POSIX; on Windows the read-only mark when the owner may not write.
// False on failure.
bool SetMode(const std::string& path, unsigned mode);
// The names in `folder` but "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);
// Those of them that are files of ours: new files, commit records and
// leftovers, named from a table's tag (".kvTMP...").
std::vector<std::string> OurFiles(const std::string& folder);

// A child process that takes an exclusive lock on `path` and keeps it until
// the object goes (or Release()). The constructor returns once the lock is held.
// kFlock as most local programs take it (POSIX: a flock; Windows: an open that
// shares nothing); kRecord a record lock on one byte far past the end, as file
// servers and other xBase engines take it (fcntl; LockFileEx).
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
  intptr_t child_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool held_ = false;
};

// The test programs' main hands a run started with this first argument to
// HoldMain: the lock holder's side (argv: switch, "whole" or "record", path).
inline constexpr char kHoldSwitch[] = "--korvalt-hold-lock";
int HoldMain(int argc, char** argv);

}  // namespace kv::testing
