#include <windows.h>
#include <shellapi.h>

#include <QApplication>
#include <QGuiApplication>
#include <QString>
#include <QWidget>

#include "shell/windows_shell.h"

namespace kv::win {

bool OnSystemWindows() { return QGuiApplication::platformName() == QLatin1String("windows"); }

void ShellStart(std::string_view program, std::string_view parameter) {
  QString word = QString::fromUtf8(parameter.data(), qsizetype(parameter.size()));
  // One word for the program, also a path with blanks in it.
  if (word.contains(QLatin1Char(' ')) && !word.startsWith(QLatin1Char('"'))) word = '"' + word + '"';
  const QString exe = QString::fromUtf8(program.data(), qsizetype(program.size()));
  QWidget* active = QApplication::activeWindow();
  const HWND owner = active != nullptr && OnSystemWindows() ? reinterpret_cast<HWND>(active->winId()) : nullptr;
  ShellExecuteW(owner, L"open", reinterpret_cast<const wchar_t*>(exe.utf16()),
                reinterpret_cast<const wchar_t*>(word.utf16()), nullptr, SW_SHOWNORMAL);
}

}  // namespace kv::win
