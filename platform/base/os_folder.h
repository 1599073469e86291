// The entries of one folder, read one at a time from an open listing that is
// closed when the reader goes, whatever ends its use (an exception included).
// Backends: os_folder_posix.cpp (readdir) and os_folder_win32.cpp
// (FindFirstFileExW, attributes from the file system).
#pragma once

#include <memory>
#include <string>

#include "platform/base/os_file.h"

namespace kv::base::os {

struct FolderEntry {
  std::string name;  // without folder; "." and ".." included
  // The entry's own kind (kLink for a link, whatever it points to); kOther
  // also where the listing does not say (POSIX: InfoOfEntry then does).
  Kind kind = Kind::kOther;
  bool known = false;  // whether `kind` came with the entry
};

class FolderReader {
 public:
  explicit FolderReader(const std::string& folder);
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // False when the folder could not be opened; it then has no entries.
  bool ok() const;
  // The next entry; false after the last.
  bool Next(FolderEntry& entry);
  // Of the entry named `name` in this folder; `follow`: of a link's target.
  bool InfoOfEntry(const std::string& name, Info& info, bool follow = true);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace kv::base::os
