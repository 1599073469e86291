#include <windows.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <string>

#include "shell/windows_shell.h"

namespace kv::win {

namespace {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

// The time is up: ask the thread to quit. The box's own loop ends on it and
// leaves it pending, for SystemBox to take back.
void CALLBACK TimeOut(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); }

// A box's quit request that another message loop of the thread takes first (a
// job's dispatching, the information panel's loop) would reach Qt as a quit of
// the whole program. Nothing in the program quits that way, so the request is
// dropped there, and the box closes at its timer's next turn.
class DropQuit : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::Quit && watched == QCoreApplication::instance();
  }
};

void DropQuitRequestsInQt() {
  static DropQuit* filter = nullptr;
  if (filter == nullptr && QCoreApplication::instance() != nullptr) {
    filter = new DropQuit;
    QCoreApplication::instance()->installEventFilter(filter);
  }
}

}  // namespace

int SystemBox(QWidget* owner, std::string_view text, std::string_view title, uint32_t flags, int milliseconds) {
  // The program's texts are UTF-8: the wide box shows the Croatian letters
  // whatever the system's ANSI code page.
  DropQuitRequestsInQt();
  const UINT_PTR timer = milliseconds >= 0 ? SetTimer(nullptr, 0, UINT(milliseconds), TimeOut) : 0;
  const HWND owner_window = owner != nullptr ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
  const int button = MessageBoxW(owner_window, Wide(text).c_str(), Wide(title).c_str(), UINT(flags));
  if (timer != 0) KillTimer(nullptr, timer);
  MSG quit;
  if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return 0;
  return button;
}

}  // namespace kv::win
