// The application object as the program makes it, each case in a child
// process of its own (one application a process): the platform it lands on for
// each display state, and what it makes of Qt's own options on the command line.
#include <QtTest>

#include <QApplication>
#include <QProcess>
#include <QStyle>

#include <cstdio>
#include <string>

#include "shell/application.h"

using Env = QMap<QString, QString>;
Q_DECLARE_METATYPE(Env)

namespace {

const char kChild[] = "--child-application";

// The child: makes the application from a command line full of Qt's own
// options and prints what it got, one "name=value" a line.
int Child(int argc, char** argv) {
  kv::Application app(argc, argv);
  const auto say = [](const char* name, const QString& value) {
    std::printf("%s=%s\n", name, value.toUtf8().constData());
  };
  say("platform", QGuiApplication::platformName());
  say("showable", app.Showable() ? "yes" : "no");
  say("direction", QGuiApplication::layoutDirection() == Qt::RightToLeft ? "mirrored" : "normal");
  say("style", QApplication::style()->name());
  // What the window systems show for a window whose title is empty.
  say("name", QGuiApplication::applicationDisplayName());
  say("arguments", QCoreApplication::arguments().mid(1).join(' '));
  return 0;
}

struct Outcome {
  bool finished = false;
  int exit_code = -1;
  Env said;
  QString errors;  // standard error, whole
};

// Runs `program` with `arguments` in an environment without any display but
// the ones `env` names.
Outcome Run(const QString& program, const QStringList& arguments, const Env& env) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
    e.remove(var);
  }
  for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
  p.setProcessEnvironment(e);
  p.start(program, arguments);
  Outcome out;
  out.finished = p.waitForFinished(30000);
  if (!out.finished) p.kill();
  out.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  out.errors = QString::fromUtf8(p.readAllStandardError());
  for (QString line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    if (line.endsWith('\r')) line.chop(1);  // a Windows child's text output
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) out.said.insert(line.left(eq), line.mid(eq + 1));
  }
  return out;
}

Outcome RunChild(const Env& env) {
  return Run(QCoreApplication::applicationFilePath(),
             {kChild, "-platform", "minimal", "-reverse", "-style", "windows", "-name", "x", "-qwindowtitle", "t"},
             env);
}

// A display number nothing listens on.
QString UnusedDisplay() {
  for (int n = 87;; ++n) {
    if (!QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))) return QString(":%1").arg(n);
  }
}

}  // namespace


class ApplicationTest : public QObject {
  Q_OBJECT
 private slots:
  void PlatformForEachDisplayState_data();
  void PlatformForEachDisplayState();
  void AStartWithoutADisplaySaysOneLine_data();
  void AStartWithoutADisplaySaysOneLine();
};

void ApplicationTest::PlatformForEachDisplayState_data() {
  QTest::addColumn<Env>("env");
  QTest::addColumn<QString>("platform");
  const QString runtime = QDir::tempPath();
#ifdef _WIN32
  // Windows always has its desktop: the display variables are X11's and Wayland's.
  const QString without = "windows";
#else
  const QString without = "offscreen";
#endif
  QTest::newRow("no display at all") << Env{} << without;
  QTest::newRow("a DISPLAY nothing listens on") << Env{{"DISPLAY", UnusedDisplay()}} << without;
  QTest::newRow("a WAYLAND_DISPLAY without a compositor")
      << Env{{"WAYLAND_DISPLAY", "korvalt-none"}, {"XDG_RUNTIME_DIR", runtime}} << without;
  QTest::newRow("a WAYLAND_DISPLAY and no XDG_RUNTIME_DIR") << Env{{"WAYLAND_DISPLAY", "korvalt-none"}} << without;
  QTest::newRow("a WAYLAND_DISPLAY path without a compositor")
      << Env{{"WAYLAND_DISPLAY", runtime + "/korvalt-none"}} << without;
  QTest::newRow("both, neither there")
      << Env{{"DISPLAY", UnusedDisplay()}, {"WAYLAND_DISPLAY", "korvalt-none"}, {"XDG_RUNTIME_DIR", runtime}}
      << without;
  QTest::newRow("a platform plugin that does not exist")
      << Env{{"QT_QPA_PLATFORM", "korvalt-none"}} << QString("offscreen");
  QTest::newRow("offscreen asked for") << Env{{"QT_QPA_PLATFORM", "offscreen"}} << QString("offscreen");
}

void ApplicationTest::PlatformForEachDisplayState() {
  QFETCH(Env, env);
  QFETCH(QString, platform);
  const Outcome out = RunChild(env);
  QVERIFY(out.finished);
  QCOMPARE(out.exit_code, 0);
  QCOMPARE(out.said.value("platform"), platform);
  // Nobody sees the offscreen platform: no window or box waits there.
  QCOMPARE(out.said.value("showable"), QString(platform == "offscreen" ? "no" : "yes"));
  // Qt's own options on the command line are not Qt's.
  QCOMPARE(out.said.value("direction"), QString("normal"));
  QVERIFY(out.said.value("style").compare("windows", Qt::CaseInsensitive) != 0);
  QCOMPARE(out.said.value("arguments"), QString());
  // A box without a title shows none: no name stands in for it. (On Windows
  // Qt names the application after its file whatever it is given; the boxes
  // there are the system's own, which show the empty title.)
#ifndef _WIN32
  QCOMPARE(out.said.value("name"), QString());
#endif
  // Trying what could not be opened says nothing.
  QCOMPARE(out.errors, QString());
}

void ApplicationTest::AStartWithoutADisplaySaysOneLine_data() {
  QTest::addColumn<Env>("env");
  QTest::newRow("a DISPLAY nothing listens on") << Env{{"DISPLAY", UnusedDisplay()}};
  QTest::newRow("a WAYLAND_DISPLAY without a compositor")
      << Env{{"WAYLAND_DISPLAY", "korvalt-none"}, {"XDG_RUNTIME_DIR", QDir::tempPath()}};
  QTest::newRow("a WAYLAND_DISPLAY and no XDG_RUNTIME_DIR") << Env{{"WAYLAND_DISPLAY", "korvalt-none"}};
}

void ApplicationTest::AStartWithoutADisplaySaysOneLine() {
  QFETCH(Env, env);
#ifdef _WIN32
  QSKIP("Windows always has its desktop: the display variables are X11's and Wayland's");
#endif
  // Without arguments the program would open its window; it ends at once,
  // before it looks at any file.
  const Outcome out = Run(KORVALT_PROGRAM, {}, env);
  QVERIFY(out.finished);
  QCOMPARE(out.exit_code, 0);
  const QStringList lines = out.errors.split('\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines[0].startsWith("korvalt: the window needs a display"), qPrintable(out.errors));
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == kChild) return Child(argc, argv);
  QApplication app(argc, argv);
  ApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "application_test.moc"
