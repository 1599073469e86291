// The fade on the system's own windows: the window animation looked up by name.
// Runs on Qt's windows platform, whatever the environment names.
#include <windows.h>

#include <QtTest>

#include <QApplication>
#include <QWidget>

#include "shell/fade.h"

class AnimateWindowWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void FadeHidesAShownWindow();
  void HiddenWindowFails();
};

void AnimateWindowWindowsTest::FadeHidesAShownWindow() {
  QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint);
  panel.resize(340, 490);
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&panel));
  const HWND hwnd = reinterpret_cast<HWND>(panel.winId());
  const std::optional<int> result = kv::ANIMATEWND(&panel, 200, kv::kAwHide | kv::kAwBlend);
  QVERIFY(result.has_value());
  QVERIFY(*result != 0);
  QVERIFY(!IsWindowVisible(hwnd));
  QVERIFY(panel.isHidden());
  // Shown again, it can be faded again.
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&panel));
  kv::FADE(&panel);
  QVERIFY(!IsWindowVisible(hwnd));
  QVERIFY(panel.isHidden());
}

void AnimateWindowWindowsTest::HiddenWindowFails() {
  QWidget panel;
  QCOMPARE(kv::ANIMATEWND(&panel, 200, kv::kAwHide | kv::kAwBlend), std::optional<int>(0));
  QCOMPARE(kv::ANIMATEWND(nullptr, 200, kv::kAwHide | kv::kAwBlend), std::optional<int>(0));
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "windows");
  QApplication app(argc, argv);
  AnimateWindowWindowsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "animate_window_windows_test.moc"
