#include "platform/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace kv::fs {

namespace {

std::mutex g_override_mu;
std::string g_program_folder_override;

// readlink() does not say how long the target is; grow until it fits.
bool ReadLink(const char* link, std::string& out) {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = readlink(link, buf.data(), buf.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buf.size()) {
      out.assign(buf.data(), static_cast<size_t>(n));
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

bool Stat(const std::string& path, struct stat& st) { return !path.empty() && stat(path.c_str(), &st) == 0; }

// Moves `from` to `to` through a second hard link, for file systems without an
// atomic no-replace rename. link() itself refuses an existing `to`.
bool RenameByLink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) != 0) {
    // Leave the one name we started with rather than two names for one file.
    unlink(to.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lock(g_override_mu);
    if (!g_program_folder_override.empty()) return g_program_folder_override;
  }
  std::string exe;
  // Without /proc (or with the executable unreachable) the logs go to the
  // folder the program was started in rather than nowhere.
  if (!ReadLink("/proc/self/exe", exe) || exe.empty() || exe[0] != kSep) return CurrentFolder();
  return DirName(exe);
}

void SetProgramFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_override_mu);
  g_program_folder_override = folder;
}

std::string CurrentFolder() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) return std::string();  // the folder is gone or unreadable
    buf.resize(buf.size() * 2);
  }
}

bool FileExists(const std::string& path) {
  struct stat st;
  return Stat(path, st) && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return Stat(path, st) && S_ISDIR(st.st_mode);
}

bool IsReadOnly(const std::string& path) {
  struct stat st;
  return Stat(path, st) && (st.st_mode & S_IWUSR) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  return RenameByLink(from, to);
}

bool DeleteFile(const std::string& path) {
  struct stat st;
  if (Stat(path, st) && (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) return false;
  return !path.empty() && unlink(path.c_str()) == 0;
}

}  // namespace kv::fs
