#include "platform/fs/files.h"

#include <cerrno>
#include <mutex>

#include "platform/base/os_file.h"
#include "platform/base/os_process.h"

namespace kv::fs {

namespace {

std::mutex g_override_mu;
std::string g_program_folder_override;

bool Info(const std::string& path, base::os::Info& info) { return !path.empty() && base::os::InfoAt(path, info); }

}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lock(g_override_mu);
    if (!g_program_folder_override.empty()) return g_program_folder_override;
  }
  // Without the program's own path (no /proc, the executable unreachable) the
  // logs go to the folder the program was started in rather than nowhere.
  const std::string exe = base::os::ProgramPath();
  if (exe.empty() || base::RootLength(exe) == 0) return CurrentFolder();
  return DirName(exe);
}

void SetProgramFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_override_mu);
  g_program_folder_override = folder;
}

std::string CurrentFolder() { return base::os::CurrentFolder(); }

bool FileExists(const std::string& path) {
  base::os::Info info;
  return Info(path, info) && info.kind == base::os::Kind::kFile;
}

bool FolderExists(const std::string& path) {
  base::os::Info info;
  return Info(path, info) && info.kind == base::os::Kind::kFolder;
}

bool SizeOf(const std::string& path, uint64_t& size) {
  base::os::Info info;
  if (!Info(path, info) || info.kind != base::os::Kind::kFile) return false;
  size = info.size;
  return true;
}

bool IsReadOnly(const std::string& path) {
  base::os::Info info;
  return Info(path, info) && info.read_only;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  return base::os::RenameNoReplace(from, to);
}

bool RemoveFile(const std::string& path) {
  base::os::Info info;
  if (Info(path, info) && (info.kind == base::os::Kind::kFolder || info.read_only)) return false;
  return !path.empty() && base::os::Remove(path);
}

}  // namespace kv::fs
