// "Notepad" on Windows: the system shell starts notepad.exe with the error log,
// whose path may hold blanks.
#include <windows.h>

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shell/msgt.h"

namespace {

struct Search {
  std::wstring part;
  HWND found = nullptr;
};

BOOL CALLBACK FindTitle(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  wchar_t title[512] = L"";
  GetWindowTextW(window, title, 512);
  if (IsWindowVisible(window) && std::wstring(title).find(search->part) != std::wstring::npos) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

class ShellStartWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void NotepadOpensTheErrorLog();
};

void ShellStartWindowsTest::NotepadOpensTheErrorLog() {
  QTemporaryDir dir(QDir::tempPath() + "/korvalt program XXXXXX");
  QVERIFY(dir.isValid());
  const QString path = QDir::toNativeSeparators(dir.filePath("kvterr.log"));
  QFile log(path);
  QVERIFY(log.open(QIODevice::WriteOnly));
  log.write("16.12.26 09:00:00 : Greška na bazi:C:\\DATA\\KUPCI.DBF\t\r\n");
  log.close();

  kv::QtNotices notices;
  notices.StartProgram("Notepad", path.toStdString());
  Search search{L"kvterr.log"};
  QVERIFY(QTest::qWaitFor([&] {
    EnumWindows(FindTitle, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  }, 60000));
  DWORD process = 0;
  GetWindowThreadProcessId(search.found, &process);
  QVERIFY(process != GetCurrentProcessId());  // a program of its own, not waited for
  PostMessageW(search.found, WM_CLOSE, 0, 0);
}

QTEST_MAIN(ShellStartWindowsTest)
#include "shell_start_windows_test.moc"
