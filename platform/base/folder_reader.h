// The entries of one folder, read one at a time from an open listing that is
// closed when the reader goes, whatever ends its use (an exception included).
#pragma once

#include <dirent.h>

#include <string>

namespace kv::base {

class FolderReader {
 public:
  explicit FolderReader(const std::string& folder) : dir_(opendir(folder.c_str())) {}
  ~FolderReader() {
    if (dir_ != nullptr) closedir(dir_);
  }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // False when the folder could not be opened; it then has no entries.
  bool ok() const { return dir_ != nullptr; }
  // The open folder's descriptor, for calls relative to it (fstatat).
  int fd() const { return dir_ != nullptr ? dirfd(dir_) : -1; }
  // The next entry, "." and ".." included; nullptr after the last.
  const dirent* Next() { return dir_ != nullptr ? readdir(dir_) : nullptr; }

 private:
  DIR* dir_;
};

}  // namespace kv::base
