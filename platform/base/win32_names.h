// Windows backends only: UTF-8 paths to the wide names of the system calls and
// back, and the system's error codes as errno values.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <string>

namespace kv::base::win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide, size_t n);
inline std::string Utf8(const std::wstring& wide) { return Utf8(wide.data(), wide.size()); }

// The name a system call takes for `path`: absolute, '\' throughout, in the
// "\\?\" form that lifts the 260-character limit (drive paths and UNC paths
// alike). A relative path is taken from the current folder, as the system
// would.
std::wstring SystemPath(const std::string& path);

// errno for a Windows error code (GetLastError()); sets errno to it.
int ErrnoOf(uint32_t win_error);
void SetErrnoFromLastError();

// Seconds (and nanoseconds) since 1970 of a Windows file time.
void UnixTimeOf(uint64_t filetime, int64_t& sec, uint32_t& nsec);

}  // namespace kv::base::win32

#endif  // _WIN32
