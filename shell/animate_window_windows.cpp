#include <windows.h>

#include <QWidget>

#include "shell/windows_shell.h"

namespace kv::win {

std::optional<int> AnimateWindowByName(QWidget* window, int milliseconds, int flags) {
  HMODULE user32 = LoadLibraryW(L"USER32.DLL");
  if (user32 == nullptr) return std::nullopt;
  using Animate = BOOL(WINAPI*)(HWND, DWORD, DWORD);
  const auto animate = reinterpret_cast<Animate>(reinterpret_cast<void*>(GetProcAddress(user32, "AnimateWindow")));
  std::optional<int> result;
  if (animate != nullptr) {
    const HWND hwnd = window != nullptr ? reinterpret_cast<HWND>(window->winId()) : nullptr;
    result = int(animate(hwnd, DWORD(milliseconds), DWORD(flags)));
  }
  FreeLibrary(user32);
  return result;
}

}  // namespace kv::win
