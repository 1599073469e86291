/*
 * Carries out the kv::base::os file calls on Windows. Paths go through win32::SystemPath to
 * CreateFileW and the other wide-character calls, and Adopt hands each opened HANDLE to the C
 * runtime, so callers work with int descriptors that HandleOf turns back into handles. Every
 * descriptor made by Adopt or Duplicate is recorded in a set guarded by g_held_mu and dropped by
 * Close, which lets HeldDescriptorOf find an open descriptor for a path. File facts flow from
 * BY_HANDLE_FILE_INFORMATION through FillInfo into Info. Renames and removals retry while another
 * program briefly holds the file, and several POSIX-only calls do nothing and report success.
 */
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "platform/base/os_file.h"
#include "platform/base/win32_names.h"

namespace kv::base::os {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Sets which opens other holders are allowed: kRename lets others only open the file for deletion
// or renaming, not for reading or writing, and kNone refuses every other open.
DWORD ShareOf(Share share) {
  switch (share) {
    case Share::kNone: return 0;
    case Share::kRename: return FILE_SHARE_DELETE;
    case Share::kAll: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  // Reached only for a value outside the enum, which then shares nothing.
  return 0;
}

// The descriptors of files open here (HeldDescriptorOf).
std::mutex g_held_mu;
// The set is a function-local static, so it exists on first use; Hold, LetGo and HeldDescriptorOf
// touch it only under g_held_mu.
std::set<int>& Held() {
  static std::set<int> held;
  return held;
}
void Hold(int fd) {
  std::lock_guard<std::mutex> lock(g_held_mu);
  // Because this is a set, holding a descriptor twice (as ReopenAs does) keeps one entry, and one
  // LetGo removes it.
  Held().insert(fd);
}
void LetGo(int fd) {
  std::lock_guard<std::mutex> lock(g_held_mu);
  Held().erase(fd);
}

// A descriptor for the handle `h`, which it then owns; -1 (the handle closed)
// when the runtime has none left.
int Adopt(HANDLE h, int flags) {
  // _O_BINARY is always added so the runtime does no newline translation on these descriptors. On
  // failure the handle is closed here, so the caller never owns it, and errno reads EMFILE
  // whatever the runtime reported.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return fd;
  }
  Hold(fd);
  return fd;
}

// Only symbolic links and mount points count as links; a reparse point with any other tag falls
// through to the folder and file tests. The folder test comes before the device test, so a folder
// carrying the device bit is still kFolder.
Kind KindOfAttributes(DWORD attrs, DWORD reparse_tag) {
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT)) {
    return Kind::kLink;
  }
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return Kind::kFolder;
  if ((attrs & FILE_ATTRIBUTE_DEVICE) != 0) return Kind::kOther;
  return Kind::kFile;
}

// Example: hi 1 and lo 5 give 4294967301.
uint64_t Join32(DWORD hi, DWORD lo) { return (static_cast<uint64_t>(hi) << 32) | lo; }

// Folders, links and devices report size 0 whatever the system says; unreadable is always false,
// and uid, gid and mode are always zero here.
void FillInfo(const BY_HANDLE_FILE_INFORMATION& fi, DWORD reparse_tag, Info& info) {
  info.kind = KindOfAttributes(fi.dwFileAttributes, reparse_tag);
  info.size = info.kind == Kind::kFile ? Join32(fi.nFileSizeHigh, fi.nFileSizeLow) : 0;
  win32::UnixTimeOf(Join32(fi.ftLastWriteTime.dwHighDateTime, fi.ftLastWriteTime.dwLowDateTime), info.mtime_sec,
                    info.mtime_nsec);
  info.read_only = (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.unreadable = false;
  info.hidden = (fi.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  info.system = (fi.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  // The volume's serial number and the file's index on it, filled from the open handle rather than
  // the path.
  info.device = fi.dwVolumeSerialNumber;
  info.file_id = Join32(fi.nFileIndexHigh, fi.nFileIndexLow);
  info.uid = info.gid = info.mode = 0;
}

// link_itself asks for the reparse tag, which GetFileInformationByHandle does not give. Without
// it, or when the tag lookup fails, tag stays 0 and KindOfAttributes never reports kLink.
bool InfoOfHandle(HANDLE h, Info& info, bool link_itself) {
  BY_HANDLE_FILE_INFORMATION fi{};
  if (!GetFileInformationByHandle(h, &fi)) {
    win32::SetErrnoFromLastError();
    return false;
  }
  DWORD tag = 0;
  if (link_itself && (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO ti{};
    if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &ti, sizeof ti)) tag = ti.ReparseTag;
  }
  FillInfo(fi, tag, info);
  return true;
}

// Another program (an indexer, a virus scanner, a backup) may hold a file
// without sharing for a moment: the rename or removal is tried again, for up
// to about a second, before it counts as failed.
constexpr int kBusyRetries = 20;  // about a second in all
// This allows at most 21 calls with 20 waits of 50 ms between them, so a busy file gets about 1000
// ms in all.
constexpr DWORD kBusyWaitMs = 50;

// Only these two errors count as another holder's brief use; anything else, such as a missing file
// or denied access, fails at once.
bool Busy(DWORD err) { return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION; }

template <typename Call>
bool WithRetries(Call call) {
  // Trace: attempt 0 fails as busy, so the loop waits and tries again. Attempt 20 fails as busy,
  // and since 20 >= kBusyRetries the loop ends. errno is set only on that final failure, from the
  // last error.
  for (int attempt = 0;; ++attempt) {
    if (call()) return true;
    const DWORD err = GetLastError();
    if (!Busy(err) || attempt >= kBusyRetries) {
      errno = win32::ErrnoOf(err);
      return false;
    }
    Sleep(kBusyWaitMs);
  }
}

}  // namespace

// Opens a file that must already exist, with runtime flags matching access. A folder gives EISDIR,
// and anything not on disk (a pipe, a console, the null device) gives ENODEV after its handle is
// closed.
int OpenExisting(const std::string& path, Access access, Share share) {
  DWORD want = 0;
  int flags = 0;
  switch (access) {
    case Access::kRead:
      want = GENERIC_READ;
      flags = _O_RDONLY;
      break;
    case Access::kReadWrite:
      want = GENERIC_READ | GENERIC_WRITE;
      flags = _O_RDWR;
      break;
    // kAppend also asks for FILE_READ_ATTRIBUTES, so InfoOf works on the descriptor, and for
    // SYNCHRONIZE, which synchronous I/O on the handle waits on.
    case Access::kAppend:
      // Only appending: every write lands at the end as the file then is.
      want = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
      flags = _O_WRONLY | _O_APPEND;
      break;
  }
  const std::wstring name = win32::SystemPath(path);
  HANDLE h = CreateFileW(name.c_str(), want, ShareOf(share), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The error is saved before GetFileAttributesW runs, because that call would overwrite it.
    const DWORD err = GetLastError();
    // A folder of that name: the open of a file cannot take it.
    const DWORD attrs = GetFileAttributesW(name.c_str());
    errno = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : win32::ErrnoOf(err);
    return -1;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    errno = ENODEV;
    return -1;
  }
  return Adopt(h, flags);
}

// CREATE_NEW fails when the name exists, so of two callers racing for one name only one succeeds.
// mode is unused, and the file gets plain attributes.
int CreateExclusive(const std::string& path, unsigned /*mode*/, Share share) {
  const std::wstring name = win32::SystemPath(path);
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, ShareOf(share), nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    win32::SetErrnoFromLastError();
    return -1;
  }
  return Adopt(h, _O_RDWR);
}

// Opens a file only if it is not a link. FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself
// instead of its target, and any reparse point, whatever its tag, is turned away with ELOOP. The
// share mode leaves out write, so the open fails while another handle has the file open for
// writing.
int OpenNoLink(const std::string& path, Access access) {
  const DWORD want = access == Access::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  HANDLE h = CreateFileW(win32::SystemPath(path).c_str(), want, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    win32::SetErrnoFromLastError();
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION fi{};
  // A failed information lookup is also reported as ELOOP.
  if (!GetFileInformationByHandle(h, &fi) || (fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(h);
    errno = ELOOP;
    return -1;
  }
  return Adopt(h, access == Access::kRead ? _O_RDONLY : _O_RDWR);
}

// The descriptor leaves the held set before it is closed. Once closed, its number can go to
// another thread's open, which records it, and erasing afterwards would drop that new entry.
bool Close(int fd) {
  LetGo(fd);
  return _close(fd) == 0;
}

// Makes a hidden temporary file that the system deletes when its last handle closes, and returns
// its descriptor with its full name in path. The name is prefix plus six characters drawn from
// letters and digits. Up to 16 names are tried, and only ERROR_FILE_EXISTS leads to another try.
int CreateScratch(const std::string& folder, const std::string& prefix, std::string& path) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  // The seed mixes the performance counter, the process id shifted up by 40 bits and the address
  // of path, so callers starting together still start from different values.
  uint64_t x = static_cast<uint64_t>(seed.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 40) ^
               reinterpret_cast<uintptr_t>(&path);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      // sizeof(kChars) - 1 is 36, which leaves out the terminating zero. The bits from bit 33 up
      // are used because the low bits of this multiply-and-add step repeat quickly.
      name += kChars[(x >> 33) % (sizeof(kChars) - 1)];
    }
    path = folder;
    // An empty folder gives a bare name, relative to the current folder.
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    // Sharing only FILE_SHARE_DELETE refuses other opens for reading or writing while this
    // descriptor is open.
    HANDLE h = CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) return Adopt(h, _O_RDWR);
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  // If all 16 names were taken, the last error is still ERROR_FILE_EXISTS, so errno reports a name
  // clash.
  win32::SetErrnoFromLastError();
  return -1;
}

// Reads at offset through an OVERLAPPED on a handle opened without FILE_FLAG_OVERLAPPED, so the
// call returns only when the read is done. A read at or past the end gives ERROR_HANDLE_EOF, which
// becomes 0.
int64_t ReadOnceAt(int fd, char* buf, size_t n, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // Requests over 0x40000000 bytes (1 GiB) are cut to 1 GiB, which also fits a DWORD. For example,
  // n of 3 GiB reads at most 1 GiB, and the caller must call again for the rest.
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!ReadFile(HandleOf(fd), buf, want, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    win32::SetErrnoFromLastError();
    return -1;
  }
  return got;
}

// Uses the same offset split and 1 GiB cap as ReadOnceAt; a short count is returned as it is.
int64_t WriteOnceAt(int fd, const char* data, size_t n, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!WriteFile(HandleOf(fd), data, want, &put, &at)) {
    win32::SetErrnoFromLastError();
    return -1;
  }
  return put;
}

// Reads from the handle's current position, with the same cap and end-of-file handling as
// ReadOnceAt.
int64_t ReadOnce(int fd, char* buf, size_t n) {
  DWORD got = 0;
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!ReadFile(HandleOf(fd), buf, want, &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    win32::SetErrnoFromLastError();
    return -1;
  }
  return got;
}

int64_t WriteOnce(int fd, const char* data, size_t n) {
  DWORD put = 0;
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!WriteFile(HandleOf(fd), data, want, &put, nullptr)) {
    win32::SetErrnoFromLastError();
    return -1;
  }
  return put;
}

// Moves to an absolute offset; an offset past the end is allowed.
bool SeekTo(int fd, uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(HandleOf(fd), to, nullptr, FILE_BEGIN)) {
    win32::SetErrnoFromLastError();
    return false;
  }
  return true;
}

// If the query fails, at stays zero, so a failure reads as position 0.
uint64_t Position(int fd) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  SetFilePointerEx(HandleOf(fd), zero, &at, FILE_CURRENT);
  return static_cast<uint64_t>(at.QuadPart);
}

bool Sync(int fd) {
  if (!FlushFileBuffers(HandleOf(fd))) {
    win32::SetErrnoFromLastError();
    return false;
  }
  return true;
}

// Does nothing here.
void StartWriteback(int /*fd*/, uint64_t /*offset*/, uint64_t /*len*/) {}

// Sets the end of file directly, without moving the file pointer; a larger size extends the file.
bool Truncate(int fd, uint64_t size) {
  FILE_END_OF_FILE_INFO eof{};
  eof.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(HandleOf(fd), FileEndOfFileInfo, &eof, sizeof eof)) {
    win32::SetErrnoFromLastError();
    return false;
  }
  return true;
}

// The copy is recorded like an opened descriptor, so Close can drop it and HeldDescriptorOf can
// find it.
int Duplicate(int fd) {
  const int d = _dup(fd);
  if (d >= 0) Hold(d);
  return d;
}

// Returns an open descriptor of ours for the file at path, or -1. Held descriptors are compared in
// ascending order through SameFile, so the lowest match wins. The lock stays held through every
// InfoOf, so Hold, LetGo and Close in other threads wait meanwhile.
int HeldDescriptorOf(const std::string& path) {
  Info named;
  if (!InfoAt(path, named)) return -1;
  std::lock_guard<std::mutex> lock(g_held_mu);
  for (const int fd : Held()) {
    Info held;
    if (InfoOf(fd, held) && SameFile(held, named)) return fd;
  }
  return -1;
}

// Never asks for the reparse tag, so a descriptor is reported by its own attributes and never as
// kLink.
bool InfoOf(int fd, Info& info) { return InfoOfHandle(HandleOf(fd), info, false); }

bool InfoAt(const std::string& path, Info& info, bool follow) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder. Without follow,
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, and InfoOfHandle is then asked for its tag.
  const std::wstring name = win32::SystemPath(path);
  // Attributes only: no share mode of another holder refuses this open.
  HANDLE h = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // Some files cannot be opened even so (a page file): their attributes
    // still say what they are, without an identity.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // This fallback is taken only for sharing or lock violations. Because fi was zeroed, the Info
    // it fills has device and file_id 0 and never reports kLink.
    if (!Busy(err) || !GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
      errno = win32::ErrnoOf(err);
      return false;
    }
    BY_HANDLE_FILE_INFORMATION fi{};
    fi.dwFileAttributes = data.dwFileAttributes;
    fi.ftLastWriteTime = data.ftLastWriteTime;
    fi.nFileSizeHigh = data.nFileSizeHigh;
    fi.nFileSizeLow = data.nFileSizeLow;
    FillInfo(fi, 0, info);
    return true;
  }
  const bool ok = InfoOfHandle(h, info, !follow);
  CloseHandle(h);
  return ok;
}

bool RenameReplace(const std::string& from, const std::string& to) {
  const std::wstring f = win32::SystemPath(from);
  const std::wstring t = win32::SystemPath(to);
  // The file put in another's place takes the marks the replaced one had, as
  // ReplaceFileW would keep them: the user's read-only, hidden and system
  // marks stay, and the hidden mark of a new file of ours goes.
  const DWORD before = GetFileAttributesW(t.c_str());
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
  if (!WithRetries([&] { return MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0; })) {
    return false;
  }
  // Example: a replaced file marked READONLY|ARCHIVE keeps exactly those marks. One with only
  // NORMAL, which is outside kSettable, gives keep 0, so NORMAL is set and a hidden mark on the
  // moved file is cleared. If the target did not exist, before is invalid and this step is
  // skipped.
  if (before != INVALID_FILE_ATTRIBUTES && (before & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD keep = before & kSettable;
    SetFileAttributesW(t.c_str(), keep != 0 ? keep : FILE_ATTRIBUTE_NORMAL);
  }
  return true;
}

// Without MOVEFILE_REPLACE_EXISTING, the move fails when to already exists.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::wstring f = win32::SystemPath(from);
  const std::wstring t = win32::SystemPath(to);
  return WithRetries([&] { return MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH) != 0; });
}

// A busy delete is retried the same way a busy rename is.
bool Remove(const std::string& path) {
  const std::wstring name = win32::SystemPath(path);
  return WithRetries([&] { return DeleteFileW(name.c_str()) != 0; });
}

// CreateHardLinkW takes the new name first and the existing file second.
bool HardLink(const std::string& existing, const std::string& name) {
  if (!CreateHardLinkW(win32::SystemPath(name).c_str(), win32::SystemPath(existing).c_str(), nullptr)) {
    win32::SetErrnoFromLastError();
    return false;
  }
  return true;
}

namespace {

// The path the system holds for an open handle, in the form paths are shown
// (without the \\?\ prefix); "" when it cannot say.
std::string FinalPathOf(HANDLE h) {
  // The first try uses MAX_PATH characters. When that is too small, the call returns the size
  // needed with the terminator included, so the buffer grows to that size and the call repeats. n
  // of 0 means failure, and n still too large means the path grew between the two calls.
  std::wstring w(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, w.data(), static_cast<DWORD>(w.size()), FILE_NAME_NORMALIZED);
  if (n >= w.size()) {
    w.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, w.data(), static_cast<DWORD>(w.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= w.size()) return std::string();
  w.resize(n);
  // Example: \\?\UNC\server\share\a becomes \\server\share\a, with the 8-character prefix replaced
  // by two backslashes, and \\?\C:\a becomes C:\a.
  if (w.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    w = L"\\\\" + w.substr(8);
  } else if (w.rfind(L"\\\\?\\", 0) == 0) {
    w = w.substr(4);
  }
  return win32::Utf8(w);
}

}  // namespace

std::string PathOf(int fd) { return FinalPathOf(HandleOf(fd)); }

bool MakeFolder(const std::string& path) {
  if (!CreateDirectoryW(win32::SystemPath(path).c_str(), nullptr)) {
    win32::SetErrnoFromLastError();
    return false;
  }
  return true;
}

bool RemoveFolder(const std::string& path) {
  const std::wstring name = win32::SystemPath(path);
  return WithRetries([&] { return RemoveDirectoryW(name.c_str()) != 0; });
}

// There is nothing to do here, so it always reports success.
bool SyncFolder(const std::string& /*folder*/) { return true; }

// Adds the mark and keeps the other attributes; if the attributes cannot be read, the file is left
// as it is and no error is reported.
void HideFile(const std::string& path) {
  const std::wstring name = win32::SystemPath(path);
  const DWORD attrs = GetFileAttributesW(name.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(name.c_str(), attrs | FILE_ATTRIBUTE_HIDDEN);
}

void MarkSystem(const std::string& path) {
  const std::wstring name = win32::SystemPath(path);
  const DWORD attrs = GetFileAttributesW(name.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(name.c_str(), attrs | FILE_ATTRIBUTE_SYSTEM);
}

bool SetModifiedTime(const std::string& path, int64_t sec) {
  HANDLE h = CreateFileW(win32::SystemPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    win32::SetErrnoFromLastError();
    return false;
  }
  // FILETIME counts 100-nanosecond ticks, hence seconds times 10,000,000, plus a constant that
  // moves the count to FILETIME's starting point. The 64 bits are then split into two DWORDs.
  const uint64_t t = static_cast<uint64_t>(sec) * 10000000ULL + 116444736000000000ULL;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  // Sets last access and last write to the same time and leaves creation time unchanged.
  const BOOL ok = SetFileTime(h, nullptr, &ft, &ft);
  if (!ok) win32::SetErrnoFromLastError();
  CloseHandle(h);
  return ok != 0;
}

bool GrantOwnerAll(const std::string& path) { return SetReadOnly(path, false); }

// 0200 is the owner's write bit, and without it the file becomes read-only. Example: 0644 stays
// writable, while 0444 becomes read-only.
bool SetMode(const std::string& path, unsigned mode) { return SetReadOnly(path, (mode & 0200) == 0); }

bool SetReadOnly(const std::string& path, bool read_only) {
  const std::wstring name = win32::SystemPath(path);
  DWORD attrs = GetFileAttributesW(name.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    win32::SetErrnoFromLastError();
    return false;
  }
  attrs = read_only ? (attrs | FILE_ATTRIBUTE_READONLY) : (attrs & ~DWORD{FILE_ATTRIBUTE_READONLY});
  // Clearing the only attribute leaves 0, so FILE_ATTRIBUTE_NORMAL, the value for no attribute, is
  // passed instead.
  if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileAttributesW(name.c_str(), attrs)) {
    win32::SetErrnoFromLastError();
    return false;
  }
  return true;
}

// Follows links, since FILE_FLAG_OPEN_REPARSE_POINT is not set, to the path the system reports.
// path comes back unchanged when it cannot be opened or named.
std::string RealPath(const std::string& path) {
  HANDLE h = CreateFileW(win32::SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::string real = FinalPathOf(h);
  CloseHandle(h);
  return real.empty() ? path : real;
}

// These POSIX-only calls do nothing here and report success.
bool ChangeOwner(int /*fd*/, uint32_t /*uid*/, uint32_t /*gid*/) { return true; }

bool ChangeMode(int /*fd*/, uint32_t /*mode*/) { return true; }

// Only regular files count.
bool OursAlone(const Info& info) { return info.kind == Kind::kFile; }

int LockWhole(int /*fd*/) { return 0; }

void UnlockWhole(int /*fd*/) {}

bool Park(int fd) {
  // The null device, for reading only: a write through a parked descriptor
  // fails rather than vanishing.
  HANDLE h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    win32::SetErrnoFromLastError();
    return false;
  }
  // Adopt records nul, and Close below removes it again. fd stays recorded, now naming the null
  // device.
  const int nul = Adopt(h, _O_RDONLY);
  if (nul < 0) return false;
  const bool ok = _dup2(nul, fd) == 0;  // closes the file's own handle
  Close(nul);
  return ok;
}

// Opens path anew and puts it under the number fd, so holders of fd continue on the new file.
// errno is saved across Close so the caller sees the result of dup2.
bool ReopenAs(int fd, const std::string& path, Access access, Share share) {
  const int opened = OpenExisting(path, access, share);
  if (opened < 0) return false;
  const bool ok = _dup2(opened, fd) == 0;
  const int err = errno;
  Close(opened);
  if (ok) Hold(fd);
  errno = err;
  return ok;
}

// Opens path as another program would. kWholeFile shares nothing, so every other open fails.
// Otherwise everything is shared, and kRecord also takes an exclusive lock on one byte at offset
// 1000000000, failing at once when that byte is already locked. Read and write are asked for
// first, then reading alone if that is refused.
int HoldAsAnotherProgram(const std::string& path, ForeignHold how) {
  const std::wstring name = win32::SystemPath(path);
  const DWORD share = how == ForeignHold::kWholeFile ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    h = CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    win32::SetErrnoFromLastError();
    return -1;
  }
  if (how == ForeignHold::kRecord) {
    OVERLAPPED at{};
    at.Offset = 1000000000;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      win32::SetErrnoFromLastError();
      CloseHandle(h);
      return -1;
    }
  }
  return Adopt(h, _O_RDWR);
}

}  // namespace kv::base::os

#endif  // _WIN32
