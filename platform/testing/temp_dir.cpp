#include "platform/testing/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <random>
#include <stdexcept>

#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"
#include "platform/base/path.h"

namespace kv::testing {

namespace os = base::os;

namespace {

// Removes `path` and, for a folder, everything in it; links are removed, never followed.
void RemoveTree(const std::string& path) {
  os::Info info;
  if (!os::InfoAt(path, info, false)) return;
  os::GrantOwnerAll(path);
  if (info.kind == os::Kind::kFolder) {
    std::vector<std::string> names;
    {
      os::FolderReader dir(path);
      os::FolderEntry e;
      while (dir.Next(e)) {
        if (e.name != "." && e.name != "..") names.push_back(e.name);
      }
    }
    for (const std::string& n : names) RemoveTree(base::Join(path, n));
    os::RemoveFolder(path);
  } else if (!os::Remove(path)) {
    os::RemoveFolder(path);  // a Windows link to a folder
  }
}

}  // namespace

TempDir::TempDir() {
  static std::mt19937_64 gen{std::random_device{}() ^ static_cast<uint64_t>(os::ProcessId())};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "korvalt-test-";
    for (int i = 0; i < 8; ++i) name += kChars[gen() % (sizeof(kChars) - 1)];
    const std::string path = base::Join(os::TempFolder(), name);
    if (os::MakeFolder(path)) {
      path_ = path;
      return;
    }
    if (errno != EEXIST) break;
  }
  throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() { RemoveTree(path_); }

void RemovePath(const std::string& path) { RemoveTree(path); }

int Unlink(const std::string& path) { return os::Remove(path) ? 0 : -1; }

int Rename(const std::string& from, const std::string& to) { return os::RenameReplace(from, to) ? 0 : -1; }

std::string GoldenDir(const std::string& set) { return base::Join(KORVALT_GOLDEN_DIR, set); }

void CopyGolden(const std::string& set, const std::string& dest) {
  MakeDirs(dest);
  const std::string from = GoldenDir(set);
  std::vector<std::string> files;
  {
    os::FolderReader dir(from);
    if (!dir.ok()) throw std::runtime_error("no golden set " + set);
    os::FolderEntry e;
    while (dir.Next(e)) {
      os::Info info;
      if (dir.InfoOfEntry(e.name, info) && info.kind == os::Kind::kFile) files.push_back(e.name);
    }
  }
  for (const std::string& name : files) {
    const std::string to = base::Join(dest, name);
    os::GrantOwnerAll(to);
    WriteFile(to, ReadFile(base::Join(from, name)));
  }
}

std::string ReadFile(const std::string& path) {
  const int fd = OpenForReading(path);
  if (fd < 0) throw std::runtime_error("cannot read " + path);
  std::string out;
  char buf[65536];
  for (;;) {
    const int64_t n = os::ReadOnceAt(fd, buf, sizeof buf, out.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      os::Close(fd);
      throw std::runtime_error("cannot read " + path);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  os::Close(fd);
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  int fd = os::CreateExclusive(path, 0666, os::Share::kAll);
  if (fd < 0 && errno == EEXIST) {
    fd = os::OpenExisting(path, os::Access::kReadWrite, os::Share::kAll);
    if (fd >= 0 && !os::Truncate(fd, 0)) {
      os::Close(fd);
      fd = -1;
    }
  }
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  size_t done = 0;
  while (done < bytes.size()) {
    const int64_t n = os::WriteOnceAt(fd, bytes.data() + done, bytes.size() - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      os::Close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    done += static_cast<size_t>(n);
  }
  os::Close(fd);
}

void MakeDirs(const std::string& path) {
  // Each folder from the root down; those that are there already stay.
  for (size_t at = base::RootLength(path); at <= path.size(); ++at) {
    if (at != path.size() && !base::IsSep(path[at])) continue;
    const std::string part = path.substr(0, at);
    if (part.empty() || part.size() == base::RootLength(path)) continue;
    os::Info info;
    if (os::InfoAt(part, info) && info.kind == os::Kind::kFolder) continue;
    if (!os::MakeFolder(part) && errno != EEXIST) throw std::runtime_error("cannot make " + part);
  }
}

int CreateEmpty(const std::string& path) {
  int fd = os::CreateExclusive(path, 0644, os::Share::kAll);
  if (fd < 0 && errno == EEXIST) {
    fd = os::OpenExisting(path, os::Access::kReadWrite, os::Share::kAll);
    if (fd >= 0 && !os::Truncate(fd, 0)) {
      os::Close(fd);
      fd = -1;
    }
  }
  return fd;
}

int OpenForWriting(const std::string& path) {
  return os::OpenExisting(path, os::Access::kReadWrite, os::Share::kAll);
}

int OpenForReading(const std::string& path) {
  const int fd = os::OpenExisting(path, os::Access::kRead, os::Share::kAll);
  if (fd >= 0 || errno != EWOULDBLOCK) return fd;
  // Held by the engine in this process without sharing (Windows): a second
  // descriptor of its own open, read at offsets only.
  const int held = os::HeldDescriptorOf(path);
  return held >= 0 ? os::Duplicate(held) : -1;
}

void CloseFile(int fd) { os::Close(fd); }

void SetTempFolderForTesting(const std::string& folder) {
#ifdef _WIN32
  static const std::string saved = std::getenv("TMP") != nullptr ? std::getenv("TMP") : "";
  _putenv_s("TMP", folder.empty() ? saved.c_str() : folder.c_str());
#else
  if (folder.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", folder.c_str(), 1);
  }
#endif
}

bool Exists(const std::string& path) {
  os::Info info;
  return os::InfoAt(path, info, false);
}

bool SetMode(const std::string& path, unsigned mode) { return os::SetMode(path, mode); }

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> out;
  os::FolderReader dir(folder);
  os::FolderEntry e;
  while (dir.Next(e)) {
    if (e.name != "." && e.name != "..") out.push_back(e.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> OurFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& n : FolderNames(folder)) {
    if (n.rfind(".kvTMP", 0) == 0) out.push_back(n);
  }
  return out;
}

// The holder is this program started again (HoldMain below): another process,
// as another program is, on every system.
LockHolder::LockHolder(const std::string& path, LockKind kind) {
  os::Child child;
  // A start may fail for a moment on a machine busy with other tests (wine's
  // server among them): tried a few times.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    started = os::StartThisProgram({kHoldSwitch, kind == LockKind::kFlock ? "whole" : "record", path}, child);
  }
  if (!started) throw std::runtime_error("cannot start the lock holder: " + std::string(std::strerror(errno)));
  child_ = child.id;
  to_ = child.to;
  from_ = child.from;
  char ok = '0';
  while (os::ReadOnce(from_, &ok, 1) < 0 && errno == EINTR) {
  }
  held_ = ok == '1';
}

void LockHolder::Release() {
  if (child_ == -1) return;
  os::Child child;
  child.id = child_;
  child.to = to_;
  child.from = from_;
  os::WaitForChild(child);
  child_ = -1;
  to_ = from_ = -1;
  held_ = false;
}

LockHolder::~LockHolder() { Release(); }

int HoldMain(int argc, char** argv) {
  if (argc < 4) return 2;
  const os::ForeignHold how = std::string(argv[2]) == "whole" ? os::ForeignHold::kWholeFile : os::ForeignHold::kRecord;
  const int fd = os::HoldAsAnotherProgram(argv[3], how);
  const char ok = fd >= 0 ? '1' : '0';
  os::WriteOnce(1, &ok, 1);
  // Held until our input ends: the test let go, or ended.
  char c;
  while (os::ReadOnce(0, &c, 1) > 0 || errno == EINTR) {
  }
  return 0;
}

}  // namespace kv::testing
