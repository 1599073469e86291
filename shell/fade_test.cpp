// The fade as the display server sees it: a window of a child process on an X
// server of the test's own (Xvfb) fades out, and the test, another client of
// that server, counts the opacities that reached it while it faded.
#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "shell/fade.h"

#ifdef KORVALT_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

const char kChild[] = "--child-fade";

// The child: shows a window, says its X window id, waits for a line on its
// standard input and fades the window out.
int Child() {
  int argc = 1;
  char name[] = "fade";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != "xcb") return 2;
  QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  window.setGeometry(20, 20, 200, 200);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 3;
  std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 4;
  kv::FADE(&window);
  return window.isHidden() ? 0 : 5;
}

#ifdef KORVALT_HAVE_XCB
// An X server for this test alone, on a display number nobody uses.
class OwnXServer {
 public:
  OwnXServer() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return;
    for (int n = 171; n < 230 && connection_ == nullptr; ++n) {
      if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QString("/tmp/.X%1-lock").arg(n))) {
        continue;
      }
      server_.start(xvfb, {QString(":%1").arg(n), "-screen", "0", "640x480x24", "-nolisten", "tcp"});
      if (!server_.waitForStarted(10000)) return;
      display_ = QString(":%1").arg(n);
      for (int tries = 0; tries < 200 && server_.state() == QProcess::Running; ++tries) {
        xcb_connection_t* c = xcb_connect(display_.toLatin1().constData(), nullptr);
        if (!xcb_connection_has_error(c)) {
          connection_ = c;
          break;
        }
        xcb_disconnect(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (connection_ == nullptr) server_.kill(), server_.waitForFinished(5000);  // the number was taken
    }
  }
  ~OwnXServer() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill(), server_.waitForFinished(5000);
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  xcb_connection_t* connection() const { return connection_; }
  const QString& display() const { return display_; }

 private:
  QProcess server_;
  QString display_;
  xcb_connection_t* connection_ = nullptr;
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The opacity the window has on the server now, as a share of 1; 1 when unset.
double OpacityOn(xcb_connection_t* c, xcb_window_t window, xcb_atom_t opacity) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, opacity, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  double value = 1.0;
  if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
    value = *static_cast<const uint32_t*>(xcb_get_property_value(reply)) / double(0xffffffffu);
  }
  std::free(reply);
  return value;
}
#endif

}  // namespace

class FadeTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryStepReachesTheDisplayServer();
  void AWindowWithoutOpacityIsPaintedTransparent();
};

void FadeTest::EveryStepReachesTheDisplayServer() {
#ifndef KORVALT_HAVE_XCB
  QSKIP("built without the X client library");
#else
  OwnXServer server;
  QVERIFY2(server.connection() != nullptr, "Xvfb (Debian's xvfb) could not be started");
  xcb_connection_t* c = server.connection();
  const xcb_atom_t opacity = Atom(c, "_NET_WM_WINDOW_OPACITY");

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("WAYLAND_DISPLAY");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", server.display());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {kChild});
  QVERIFY(child.waitForStarted(10000));
  while (!child.canReadLine() && child.waitForReadyRead(20000)) {
  }
  bool ok = false;
  const xcb_window_t window = static_cast<xcb_window_t>(child.readLine().trimmed().toULongLong(&ok));
  QVERIFY2(ok, qPrintable(QString::fromUtf8(child.readAllStandardError())));

  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // in place before the fade
  child.write("go\n");
  child.waitForBytesWritten(5000);

  // Each new value of the property, read as it comes: the steps of the fade.
  std::vector<double> steps;
  const auto take_events = [&] {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->atom == opacity && notify->state == XCB_PROPERTY_NEW_VALUE) {
          steps.push_back(OpacityOn(c, window, opacity));
        }
      }
      std::free(event);
    }
  };
  while (!child.waitForFinished(1)) take_events();
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // all that was sent has come
  take_events();
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), 0);

  // 200 ms in steps of about 15 ms: a dozen or so reach the server, each on
  // its own, before the window goes. Counted with room for a slow machine.
  const QString seen = [&] {
    QStringList all;
    for (double s : steps) all << QString::number(s, 'f', 3);
    return all.join(' ');
  }();
  std::vector<double> intermediate;
  for (double s : steps) {
    if (s > 0.0 && s < 1.0) intermediate.push_back(s);
  }
  QVERIFY2(intermediate.size() >= 5, qPrintable(seen));
  // Fading, not flickering: each step below the one before.
  QVERIFY2(std::is_sorted(intermediate.rbegin(), intermediate.rend()), qPrintable(seen));
#endif
}

void FadeTest::AWindowWithoutOpacityIsPaintedTransparent() {
  // Where the window system has no window opacity (here offscreen; Wayland
  // for the user), a window that can be transparent fades by its own pixels.
  class Grey : public QWidget {
   public:
    Grey() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {}

   protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(100, 100, 100)); }
  } window;
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.setGeometry(20, 20, 120, 80);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // What the window shows at its middle, as grey weighed by its coverage.
  const auto shown = [&window] {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
    const QRgb p = image.pixel(image.width() / 2, image.height() / 2);
    return qGray(p) * (image.hasAlphaChannel() ? qAlpha(p) : 255) / 255;
  };
  QTRY_COMPARE(shown(), 100);
  const int before = shown();
  std::vector<int> during;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (window.isVisible()) during.push_back(shown());
  });
  sampler.start(20);
  kv::FADE(&window);
  sampler.stop();
  QVERIFY(window.isHidden());
  std::vector<int> intermediate;
  for (int v : during) {
    if (v < before && v > 0) intermediate.push_back(v);
  }
  const QString seen = [&] {
    QStringList all;
    for (int v : during) all << QString::number(v);
    return all.join(' ');
  }();
  QVERIFY2(intermediate.size() >= 3, qPrintable(seen));
  QVERIFY2(std::is_sorted(intermediate.rbegin(), intermediate.rend()), qPrintable(seen));
  // Nothing of the fade is left on the window for a later show.
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTRY_COMPARE(shown(), before);
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == kChild) return Child();
  QApplication app(argc, argv);
  FadeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "fade_test.moc"
