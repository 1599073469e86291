/*
 * Lists a folder on POSIX with opendir and readdir, takes each entry's kind from d_type, and reads
 * an entry's full Info with fstatat relative to the open listing. State holds only the DIR*, which
 * the constructor opens and the destructor closes. A failed open leaves it null, and every call
 * then returns false.
 */
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/base/os_folder.h"

namespace kv::base::os {

struct FolderReader::State {
  DIR* dir = nullptr;
};

FolderReader::FolderReader(const std::string& folder) : s_(new State) {
  // An empty name lists the current folder.
  s_->dir = opendir(folder.empty() ? "." : folder.c_str());
}

FolderReader::~FolderReader() {
  if (s_->dir != nullptr) closedir(s_->dir);
}

bool FolderReader::ok() const { return s_->dir != nullptr; }

bool FolderReader::Next(FolderEntry& entry) {
  if (s_->dir == nullptr) return false;
  const dirent* e = readdir(s_->dir);
  if (e == nullptr) return false;
  entry.name = e->d_name;
  entry.known = true;
  switch (e->d_type) {
    case DT_REG: entry.kind = Kind::kFile; break;
    case DT_DIR: entry.kind = Kind::kFolder; break;
    case DT_LNK: entry.kind = Kind::kLink; break;
    // The file system gave no type here, so known is false and the caller can ask InfoOfEntry.
    case DT_UNKNOWN:
      entry.kind = Kind::kOther;
      entry.known = false;
      break;
    default: entry.kind = Kind::kOther; break;
  }
  return true;
}

bool FolderReader::InfoOfEntry(const std::string& name, Info& info, bool follow) {
  if (s_->dir == nullptr) return false;
  struct stat st {};
  // fstatat looks the name up relative to the listing's descriptor, so it finds the entry in this
  // folder even if the current folder changes. hidden and system are left untouched.
  if (fstatat(dirfd(s_->dir), name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
  info.kind = S_ISREG(st.st_mode) ? Kind::kFile : S_ISDIR(st.st_mode) ? Kind::kFolder
              : S_ISLNK(st.st_mode) ? Kind::kLink : Kind::kOther;
  info.size = static_cast<uint64_t>(st.st_size);
  info.mtime_sec = st.st_mtim.tv_sec;
  info.mtime_nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  info.read_only = (st.st_mode & S_IWUSR) == 0;
  info.unreadable = (st.st_mode & S_IRUSR) == 0;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.file_id = static_cast<uint64_t>(st.st_ino);
  info.uid = st.st_uid;
  info.gid = st.st_gid;
  info.mode = st.st_mode;
  return true;
}

}  // namespace kv::base::os

#endif  // !_WIN32
