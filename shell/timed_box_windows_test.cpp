// The system's timed box, driven as a user would: a timer of the same thread
// finds the box among the thread's windows while it waits and presses a button.
#include <windows.h>

#include <QtTest>

#include "shell/msgt.h"
#include "shell/windows_shell.h"

namespace {

struct Seen {
  bool found = false;
  int focused = 0;  // the control that has the focus as the box opens: its default button
  std::wstring title;
};

Seen g_seen;
UINT g_press = 0;  // 0: press nothing
bool g_quit_while_open = false;

BOOL CALLBACK FindBox(HWND window, LPARAM out) {
  wchar_t name[16];
  GetClassNameW(window, name, 16);
  if (std::wstring(name) != L"#32770") return TRUE;
  *reinterpret_cast<HWND*>(out) = window;
  return FALSE;
}

// Runs inside the box's loop, once.
void CALLBACK Act(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;  // not open yet: try again at the next turn
  KillTimer(nullptr, id);
  g_seen.found = true;
  g_seen.focused = GetDlgCtrlID(GetFocus());
  wchar_t title[64] = L"?";
  GetWindowTextW(box, title, 64);
  g_seen.title = title;
  if (g_quit_while_open) PostQuitMessage(0);
  if (g_press != 0) PostMessageW(box, WM_COMMAND, g_press, 0);
}

bool QuitPending() {
  MSG quit;
  return PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

}  // namespace

class TimedBoxWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void EndsByButtonOrTimeOut_data();
  void EndsByButtonOrTimeOut();
  void QuitPendingAtOpenClosesItAtOnce();
  void QuitTakenByAnotherLoopEndsNothing();
};

void TimedBoxWindowsTest::EndsByButtonOrTimeOut_data() {
  QTest::addColumn<uint>("flags");
  QTest::addColumn<uint>("press");  // 0: let the time run out
  QTest::addColumn<bool>("quit_while_open");
  QTest::addColumn<int>("result");
  QTest::addColumn<int>("default_button");
  const uint yes_no = kv::kMbSystemModal | kv::kMbIconQuestion | kv::kMbYesNo;
  QTest::newRow("Yes") << yes_no << uint(IDYES) << false << IDYES << IDYES;
  QTest::newRow("No") << yes_no << uint(IDNO) << false << IDNO << IDYES;
  QTest::newRow("YESNO_ID opens on No") << (yes_no | kv::kMbDefButton2) << uint(IDYES) << false << IDYES << IDNO;
  QTest::newRow("RETRYCANCEL, Cancel")
      << (kv::kMbSystemModal | kv::kMbIconQuestion | kv::kMbRetryCancel) << uint(IDCANCEL) << false << IDCANCEL
      << IDRETRY;
  QTest::newRow("plain box, time-out") << kv::kMbSystemModal << 0u << false << 0 << IDOK;
  QTest::newRow("OKCANCEL, time-out")
      << (kv::kMbSystemModal | kv::kMbIconQuestion | kv::kMbOkCancel) << 0u << false << 0 << IDOK;
  // Whatever asks the thread to quit while the box waits ends it as a time-out,
  // also when a button is pressed at the same time.
  QTest::newRow("a quit request while open") << yes_no << 0u << true << 0 << IDYES;
  QTest::newRow("a quit request with Yes") << yes_no << uint(IDYES) << true << 0 << IDYES;
}

void TimedBoxWindowsTest::EndsByButtonOrTimeOut() {
  QFETCH(uint, flags);
  QFETCH(uint, press);
  QFETCH(bool, quit_while_open);
  QFETCH(int, result);
  QFETCH(int, default_button);
  g_seen = {};
  g_press = press;
  g_quit_while_open = quit_while_open;
  SetTimer(nullptr, 0, 50, Act);
  // Long enough for the first box of a process to open; a button ends it far sooner.
  const int ms = press != 0 || quit_while_open ? 60000 : 3000;
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(kv::win::SystemBox(nullptr, "Gotovo. Vrijeme: 00:00:01 \xC5\xA1\xC4\x91", "", flags, ms), result);
  QVERIFY(g_seen.found);
  QCOMPARE(g_seen.focused, default_button);
  QVERIFY(g_seen.title.empty());
  if (press == 0 && !quit_while_open) QVERIFY(clock.elapsed() >= ms);
  QVERIFY2(!QuitPending(), "the box's quit request must not reach any other loop");
}

void TimedBoxWindowsTest::QuitPendingAtOpenClosesItAtOnce() {
  g_seen = {};
  g_press = 0;
  g_quit_while_open = false;
  PostQuitMessage(0);
  // No timer: only the pending request can end this box.
  QCOMPARE(kv::win::SystemBox(nullptr, "pending", "", kv::kMbSystemModal | kv::kMbYesNo, -1), 0);
  QVERIFY(!QuitPending());
}

// The time runs out while a Qt loop of the program runs inside the box (a job
// started from the main window, the information panel): that loop takes the
// quit request. The program must go on, and the box close at the next turn.
void TimedBoxWindowsTest::QuitTakenByAnotherLoopEndsNothing() {
  QWidget window;  // Qt closes every window when it takes a request as its own quit
  window.show();
  int result = -1;
  bool nested_ran = false;
  QTimer::singleShot(0, [&] {
    QTimer start_nested;
    start_nested.setSingleShot(true);
    QObject::connect(&start_nested, &QTimer::timeout, [&] {
      QEventLoop nested;
      QTimer::singleShot(1500, &nested, &QEventLoop::quit);
      nested.exec();
      nested_ran = true;
    });
    start_nested.start(10);
    result = kv::win::SystemBox(nullptr, "notice", "", kv::kMbSystemModal, 300);
    QCoreApplication::exit(0);
  });
  QCoreApplication::exec();  // the program's main loop
  QVERIFY(nested_ran);
  QCOMPARE(result, 0);
  QVERIFY(window.isVisible());
  QVERIFY(!QuitPending());
}

QTEST_MAIN(TimedBoxWindowsTest)
#include "timed_box_windows_test.moc"
