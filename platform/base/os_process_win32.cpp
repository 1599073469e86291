#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/os_process.h"
#include "platform/base/win32_names.h"

namespace kv::base::os {

namespace {

// A folder as the system gives it, without the trailing '\' but in a root.
std::string FolderText(std::wstring w) {
  if (w.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    w = L"\\\\" + w.substr(8);
  } else if (w.rfind(L"\\\\?\\", 0) == 0) {
    w = w.substr(4);
  }
  while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  if (w.size() == 2 && w[1] == L':') w += L'\\';
  return win32::Utf8(w);
}

}  // namespace

std::string ProgramPath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) {
      std::wstring w(buf.data(), n);
      if (w.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        w = L"\\\\" + w.substr(8);
      } else if (w.rfind(L"\\\\?\\", 0) == 0) {
        w = w.substr(4);
      }
      return win32::Utf8(w);
    }
    buf.resize(buf.size() * 2);  // cut short: a longer buffer
  }
}

std::string CurrentFolder() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::string();
  std::wstring w(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, w.data());
  if (got == 0 || got >= n) return std::string();
  w.resize(got);
  return FolderText(w);
}

bool ChangeCurrentFolder(const std::string& path) {
  // Not the long form: the current folder is kept as the user would name it.
  std::wstring w = win32::Wide(path);
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  if (!SetCurrentDirectoryW(w.c_str())) {
    win32::SetErrnoFromLastError();
    return false;
  }
  return true;
}

std::string TempFolder() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return CurrentFolder();
  return FolderText(std::wstring(buf, n));
}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

// Our descriptors are the C runtime's (a handle each, wrapped by
// _open_osfhandle), whose table holds 2048 of them and cannot grow.
int OpenFileLimit() { return 2048; }
int RaiseOpenFileLimit() { return OpenFileLimit(); }

uint32_t EffectiveUser() { return 0; }

void KillNow() {
  // The exit code a POSIX shell reports for a SIGKILL.
  TerminateProcess(GetCurrentProcess(), 137);
  for (;;) Sleep(INFINITE);
}

void ExitNow(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  for (;;) Sleep(INFINITE);
}

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') out.append(slashes * 2 + 1, L'\\');
    else out.append(slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

bool StartThisProgram(const std::vector<std::string>& args, Child& child) {
  const std::wstring exe = win32::Wide(ProgramPath());
  if (exe.empty()) return false;
  std::wstring line = Quoted(exe);
  for (const std::string& a : args) line += L" " + Quoted(win32::Wide(a));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return false;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
    CloseHandle(in_read);
    CloseHandle(in_write);
    return false;
  }
  // Our ends stay ours.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out_write;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(in_read);
  CloseHandle(out_write);
  if (!started) {
    win32::SetErrnoFromLastError();
    CloseHandle(in_write);
    CloseHandle(out_read);
    return false;
  }
  CloseHandle(pi.hThread);
  child.id = reinterpret_cast<intptr_t>(pi.hProcess);
  child.to = _open_osfhandle(reinterpret_cast<intptr_t>(in_write), _O_WRONLY | _O_BINARY);
  child.from = _open_osfhandle(reinterpret_cast<intptr_t>(out_read), _O_RDONLY | _O_BINARY);
  return true;
}

int WaitForChild(Child& child) {
  if (child.to >= 0) _close(child.to);
  if (child.from >= 0) _close(child.from);
  child.to = child.from = -1;
  if (child.id == -1) return -1;
  HANDLE h = reinterpret_cast<HANDLE>(child.id);
  WaitForSingleObject(h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  child.id = -1;
  return static_cast<int>(code);
}

int RunForked(const std::function<void()>& /*body*/) { return -1; }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

void* MapPages(size_t bytes) {
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) errno = ENOMEM;
  return p;
}

void UnmapPages(void* p, size_t /*bytes*/) {
  if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
}

void DropPages(void* p, size_t bytes) {
  // Decommitted and committed again: the pages go back, and read as zero.
  if (p == nullptr || bytes == 0) return;
  VirtualFree(p, bytes, MEM_DECOMMIT);
  VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE);
}

void* GrowPages(void* p, size_t old_bytes, size_t new_bytes) {
  void* q = MapPages(new_bytes);
  if (q == nullptr) return nullptr;
  std::memcpy(q, p, old_bytes < new_bytes ? old_bytes : new_bytes);
  UnmapPages(p, old_bytes);
  return q;
}

// Large pages need a privilege ordinary users lack; the normal ones serve.
void PreferHugePages(void* /*p*/, size_t /*bytes*/) {}

}  // namespace kv::base::os

#endif  // _WIN32
