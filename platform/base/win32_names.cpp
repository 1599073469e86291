/*
 * Converts between the UTF-8 strings the rest of the code uses and the wide strings of the Windows
 * calls, turns a path into the absolute long form the wide file calls accept, maps GetLastError
 * codes to errno values, and converts file times to Unix time. Each string converter calls the
 * system twice: once to measure, once to fill.
 */
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>

#include "platform/base/os_errors.h"
#include "platform/base/win32_names.h"

namespace kv::base::win32 {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // With no buffer, the first call returns the count of wide characters needed; the second fills
  // exactly that many. The length is passed explicitly, so no terminator is read or written.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const wchar_t* wide, size_t n) {
  if (n == 0) return std::string();
  const int len = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), out.data(), len, nullptr, nullptr);
  return out;
}

std::wstring SystemPath(const std::string& path) {
  std::wstring w = Wide(path);
  // Slashes are swapped before the prefix test, so "//?/C:/x" is also seen as already long.
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  if (w.empty()) return w;
  if (w.rfind(L"\\\\?\\", 0) == 0) return w;  // already in the long form
  // The long form takes the path as it stands: no "." or "..", no current
  // folder, no current drive. GetFullPathNameW does what the system would.
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  // With no buffer, GetFullPathNameW returns the size needed including the terminator; zero means
  // it failed, and the path goes back unresolved.
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  // On success the second call returns the length without the terminator, so it is below
  // full.size(); anything at or above that means the buffer fell short, and the unresolved path is
  // returned.
  if (n == 0 || n >= full.size()) return w;
  full.resize(n);
  if (full.rfind(L"\\\\.\\", 0) == 0) return full;  // a device: as it is
  // \\server\share\f becomes \\?\UNC\server\share\f, while C:\data\x.db becomes \\?\C:\data\x.db.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

int ErrnoOf(uint32_t win_error) {
  switch (win_error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case 1295: return os::kQuotaExceeded;  // ERROR_DISK_QUOTA_EXCEEDED
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOTSUP;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    // Any code not listed reports EIO.
    default: return EIO;
  }
}

// GetLastError is per thread and later calls may overwrite it, so this must run right after the
// failing call.
void SetErrnoFromLastError() { errno = ErrnoOf(GetLastError()); }

void UnixTimeOf(uint64_t filetime, int64_t& sec, uint32_t& nsec) {
  // 100-nanosecond steps since 1601.
  constexpr uint64_t kFrom1601 = 116444736000000000ULL;
  const int64_t t = static_cast<int64_t>(filetime - kFrom1601);
  sec = t / 10000000;
  int64_t rest = t % 10000000;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder; borrowing a
  // second keeps nsec in 0..999999900. For t = -1: sec becomes -1, rest 9999999, nsec 999999900.
  if (rest < 0) {
    rest += 10000000;
    --sec;
  }
  nsec = static_cast<uint32_t>(rest * 100);
}

}  // namespace kv::base::win32

#endif  // _WIN32
