/*
 * Lists a folder on Windows with FindFirstFileExW, which already fills in the first entry when the
 * reader is built; Next hands that entry out and calls FindNextFileW only after it. State keeps
 * the last record, so InfoOfEntry can answer for that same entry without opening the file. For any
 * other entry it opens the path through InfoAt.
 */
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/base/os_folder.h"
#include "platform/base/win32_names.h"

namespace kv::base::os {

struct FolderReader::State {
  std::string folder;
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool first = true;
  std::string last_name;  // the entry `data` describes
};

FolderReader::FolderReader(const std::string& folder) : s_(new State) {
  // An empty name lists the current folder. The pattern is the folder, a backslash unless it
  // already ends in one, and then *, which matches every entry.
  s_->folder = folder.empty() ? std::string(".") : folder;
  std::wstring pattern = win32::SystemPath(s_->folder);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  // FindExInfoBasic leaves out short names, and FIND_FIRST_EX_LARGE_FETCH asks for larger batches
  // per call.
  s_->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &s_->data, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
}

FolderReader::~FolderReader() {
  if (s_->find != INVALID_HANDLE_VALUE) FindClose(s_->find);
}

bool FolderReader::ok() const { return s_->find != INVALID_HANDLE_VALUE; }

bool FolderReader::Next(FolderEntry& entry) {
  if (s_->find == INVALID_HANDLE_VALUE) return false;
  // The first call uses the record that FindFirstFileExW filled. After that, a failed
  // FindNextFileW, including the end of the listing, ends the listing.
  if (!s_->first && !FindNextFileW(s_->find, &s_->data)) return false;
  s_->first = false;
  const WIN32_FIND_DATAW& d = s_->data;
  entry.name = win32::Utf8(d.cFileName, wcslen(d.cFileName));
  s_->last_name = entry.name;
  entry.known = true;
  // dwReserved0 holds the reparse tag when the reparse-point attribute is set; only symbolic links
  // and mount points count as links.
  if ((d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (d.dwReserved0 == IO_REPARSE_TAG_SYMLINK || d.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
    entry.kind = Kind::kLink;
  } else if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.kind = Kind::kFolder;
  } else if ((d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    entry.kind = Kind::kOther;
  } else {
    entry.kind = Kind::kFile;
  }
  return true;
}

bool FolderReader::InfoOfEntry(const std::string& name, Info& info, bool follow) {
  if (s_->find == INVALID_HANDLE_VALUE) return false;
  const WIN32_FIND_DATAW& d = s_->data;
  const bool link = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // The kept record fits only the entry Next last returned, and for a link it describes the link
  // rather than its target. Both a different name and a followed link therefore open the path
  // instead.
  if (name != s_->last_name || (link && follow)) {
    std::string path = s_->folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return InfoAt(path + name, info, follow);
  }
  // The listing's own record of the entry: no open of the file.
  info.kind = link ? Kind::kLink
              : (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kFolder
                                                                    : Kind::kFile;
  info.size = info.kind == Kind::kFile ? (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow : 0;
  win32::UnixTimeOf((static_cast<uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime,
                    info.mtime_sec, info.mtime_nsec);
  info.read_only = (d.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.unreadable = false;
  info.hidden = (d.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  info.system = (d.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  info.device = 0;  // a listing gives no identity
  info.file_id = 0;
  info.uid = info.gid = info.mode = 0;
  return true;
}

}  // namespace kv::base::os

#endif  // _WIN32
