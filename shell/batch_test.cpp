// Whole runs as real child processes: the batch modes with /HIDE, an
// unrecognised switch, the close box during a conversion, and an error that no
// job catches. Each is checked by its exit code, its logs and its tables.
#include <QtTest>

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "engine/exit_control.h"
#include "engine/keyfuncs.h"
#include "engine/notices.h"
#include "platform/base/coding.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/files.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/workarea.h"
#include "shell/error_report.h"
#include "shell/main_window.h"
#include "shell/msgt.h"

using Env = QMap<QString, QString>;
Q_DECLARE_METATYPE(Env)

namespace {

namespace stdfs = std::filesystem;
using kv::testing::ReadFile;

const char kCloseChild[] = "--child-close-during-conversion";
const char kErrorChild[] = "--child-uncaught-error";
const char kIdleCloseChild[] = "--child-idle-close";

// A table folder made from the 7-bit reference set, writable.
void MakeTables(const std::string& folder) {
  kv::testing::CopyGolden("cp437", folder);
  for (const auto& e : stdfs::directory_iterator(folder)) {
    if (e.path().extension() == ".walk") stdfs::remove(e.path());
  }
}

uint32_t RecordCount(const std::string& dbf) {
  const std::string bytes = ReadFile(dbf);
  return kv::base::DecodeLe32(bytes, 4);
}

// A path as the program logs it: with the system's separator.
std::string Sep(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kv::testing::TempDir::kSep;
  }
  return path;
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Run {
  int exit_code = -1;
  bool finished = false;
  QString errors;  // what it wrote on standard error
};

// Runs `program` with no display at all, as an unattended caller would, or
// with the display variables of `display` only.
Run RunHeadless(const QString& program, const QStringList& args, const QString& folder,
                const Env& display = {}, int wait_ms = 120000) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  for (auto it = display.begin(); it != display.end(); ++it) env.insert(it.key(), it.value());
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(folder);
  p.start(program, args);
  Run run;
  run.finished = p.waitForFinished(wait_ms);
  if (!run.finished) p.kill();
  run.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.errors = QString::fromUtf8(p.readAllStandardError());
  return run;
}

// A display number nothing listens on.
QString UnusedDisplay() {
  for (int n = 87;; ++n) {
    if (!QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))) return QString(":%1").arg(n);
  }
}

// Copies the program beside the tables: it searches its own folder.
QString InstallProgram(const std::string& folder) {
#ifdef _WIN32
  const std::string to = folder + "/korvalt.exe";
#else
  const std::string to = folder + "/korvalt";
#endif
  stdfs::copy_file(KORVALT_PROGRAM, to, stdfs::copy_options::overwrite_existing);
  return QString::fromStdString(to);
}

// ---- the children

// A window that presses its own close box as soon as the first table is in
// hand, the way a user would while the conversion walks its tables.
class ClosingWindow : public kv::MainWindow {
 public:
  using MainWindow::MainWindow;
  void SetRow(int n, const kv::FileRow& row) override {
    MainWindow::SetRow(n, row);
    if (n == 1 && row.status == "Radim" && !posted_) {
      posted_ = true;
      QTimer::singleShot(0, this, [this] { close(); });
    }
  }

 private:
  bool posted_ = false;
};

int ChildCloseDuringConversion(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string folder = argv[2];
  static kv::QtNotices notices;
  kv::SetNotices(&notices);
  kv::SetBoxesShowable(false);
  kv::SetExitHandler(kv::RunReleaseHandlers);
  kv::fs::SetProgramFolderForTesting(folder);
  kv::cp::SetCurrent(kv::cp::CodePage::k852);
  kv::RegisterPublicFunctions();
  ClosingWindow w({{"1", folder + "/a/KUPCI.DBF", ""}, {"2", folder + "/b/KUPCI.DBF", ""}}, false);
  w.show();
  w.RunJob(kv::StartJob::kQ852);
  std::fprintf(stderr, "the job went on after the close\n");
  return 3;
}

int ChildUncaughtError(int argc, char** argv) {
  QApplication app(argc, argv);
  kv::SetBoxesShowable(false);
  kv::fs::SetProgramFolderForTesting(argv[2]);
  kv::MainWindow w({}, false);
  w.show();
  // Thrown from inside an event handler, as a job's unguarded failure would be.
  QTimer::singleShot(0, &w, [] {
    kv::Guarded([] {
      throw kv::xb::Error("BASE", kv::xb::kEgArg, 1003, kv::xb::Msg852("Greška argumenta"), "", "SUBSTR");
    });
  });
  QApplication::exec();
  return 4;
}

// The close box with no job running: no question (a box here would wait for
// ever, nobody answers it), the process ends with code 0.
int ChildIdleClose(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  static kv::QtNotices notices;
  kv::SetNotices(&notices);
  kv::SetExitHandler(kv::RunReleaseHandlers);
  kv::fs::SetProgramFolderForTesting(argv[2]);
  kv::MainWindow w({{"1", std::string(argv[2]) + "/KUPCI.DBF", ""}}, false);
  w.show();
  kv::xb::Select(1);
  kv::xb::Use(std::string(argv[2]) + "/KUPCI.DBF");
  QTimer::singleShot(100, &w, [&w] { w.close(); });
  QApplication::exec();
  return 5;
}

}  // namespace

class BatchTest : public QObject {
  Q_OBJECT
 private slots:
  void BatchWithHide_data();
  void BatchWithHide();
  void SampleFolderThereAndBack();
  void DataFolderNoticeDoesNotWaitWithoutADisplay();
  void UnrecognisedSwitch();
  void CloseDuringConversionFinishesTheTableInHand();
  void UncaughtErrorIsReported();
  void CloseBoxWithoutAJobEndsAtOnce();
  void ADisplayThatCannotBeOpenedStillRunsTheJob_data();
  void ADisplayThatCannotBeOpenedStillRunsTheJob();
  void QtOptionsAreArgumentsLikeAnyOther_data();
  void QtOptionsAreArgumentsLikeAnyOther();
  void NoDisplayAndNoArgumentsEndsAtOnce_data();
  void NoDisplayAndNoArgumentsEndsAtOnce();
};

void BatchTest::BatchWithHide_data() {
  QTest::addColumn<QString>("job");
  QTest::addColumn<bool>("converts");
  QTest::newRow("/Q852 /HIDE") << "/Q852" << true;
  QTest::newRow("/R437 /HIDE") << "/R437" << false;
  QTest::newRow("/R852 /HIDE") << "r852" << false;
}

void BatchTest::BatchWithHide() {
  QFETCH(QString, job);
  QFETCH(bool, converts);
  kv::testing::TempDir dir;
  MakeTables(dir / "data");
  const std::string before = ReadFile(dir / "data/KUPCI.DBF");
  kv::testing::WriteFile(dir / "Izlaz.log", "previous run\r\n");
  const QString program = InstallProgram(dir.path());

  const Run run = RunHeadless(program, {"/HIDE", job}, QString::fromStdString(dir.path()));
  QVERIFY(run.finished);
  QCOMPARE(run.exit_code, 0);

  // The old log went aside; the new one has the run.
  QCOMPARE(ReadFile(dir / "Izlaz.old"), std::string("previous run\r\n"));
  const std::string log = ReadFile(dir / "Izlaz.log");
  QCOMPARE(CountOf(log, "Baza  :" + dir.path() + Sep("/data/KUPCI.DBF\t")), 1);
  QCOMPARE(CountOf(log, "Indeks:"), 13);
  QCOMPARE(CountOf(log, "Gotovo. Vrijeme:"), converts ? 1 : 0);
  QVERIFY(!kv::fs::FileExists(dir / "kvterr.log"));
  const std::string after = ReadFile(dir / "data/KUPCI.DBF");
  if (converts) {
    QVERIFY(after != before);
    QCOMPARE(RecordCount(dir / "data/KUPCI.DBF"), 19u);  // packed: three were deleted
  } else {
    QCOMPARE(after, before);
  }
}

void BatchTest::SampleFolderThereAndBack() {
  kv::testing::TempDir dir;
  stdfs::copy(KORVALT_SAMPLES_DIR, dir.path(), stdfs::copy_options::recursive);
  const QString program = InstallProgram(dir.path());
  const QString folder = QString::fromStdString(dir.path());

  Run run = RunHeadless(program, {"/Q852", "/HIDE"}, folder);
  QVERIFY(run.finished);
  QCOMPARE(run.exit_code, 0);
  std::string log = ReadFile(dir / "Izlaz.log");
  QCOMPARE(CountOf(log, "Baza  :"), 2);
  QCOMPARE(CountOf(log, "Indeks:"), 3);
  QCOMPARE(CountOf(log, "Gotovo. Vrijeme:"), 1);
  QVERIFY(!kv::fs::FileExists(dir / "kvterr.log"));
  // Š and č as code page 852 letters, in a character field and in a memo.
  QVERIFY(ReadFile(dir / "KUPCI.DBF").find("\xE6IBENIK") != std::string::npos);
  QVERIFY(ReadFile(dir / "skladiste/ARTIKLI.FPT").find("ru\x9Fna") != std::string::npos);

  // And back: the 7-bit text as the sample has it.
  run = RunHeadless(program, {"q437", "hide"}, folder);
  QCOMPARE(run.exit_code, 0);
  QVERIFY(ReadFile(dir / "KUPCI.DBF").find("[IBENIK") != std::string::npos);
  QVERIFY(ReadFile(dir / "skladiste/ARTIKLI.FPT").find("ru~na") != std::string::npos);
  // The first run's log went aside at the second start.
  QCOMPARE(ReadFile(dir / "Izlaz.old"), log);
}

void BatchTest::DataFolderNoticeDoesNotWaitWithoutADisplay() {
#ifdef _WIN32
  QSKIP("Windows always has its desktop: there is no start without a display");
#endif
  // Started in a "DATA" folder the program shows a notice that waits for OK,
  // also with /HIDE; with no display nobody could press it, so it returns.
  kv::testing::TempDir dir;
  MakeTables(dir / "DATA");
  const QString program = InstallProgram(dir.path());
  const Run run = RunHeadless(program, {"/R852", "/HIDE"}, QString::fromStdString(dir / "DATA"));
  QVERIFY(run.finished);
  QCOMPARE(run.exit_code, 0);
  const std::string log = ReadFile(dir / "Izlaz.log");
  QCOMPARE(CountOf(log, "Baza  :"), 1);
  QCOMPARE(CountOf(log, Sep("/DATA/KUPCI.DBF")), 1);
}

void BatchTest::UnrecognisedSwitch() {
  kv::testing::TempDir dir;
  MakeTables(dir / "data");
  const std::string before = ReadFile(dir / "data/KUPCI.DBF");
  const QString program = InstallProgram(dir.path());
  const Run run = RunHeadless(program, {"/hide"}, QString::fromStdString(dir.path()));
  QVERIFY(run.finished);
  QCOMPARE(run.exit_code, 0);
  const std::string log = ReadFile(dir / "Izlaz.log");
  // "dd.mm.yy hh:mm:ss : " then the one item and its tab.
  QVERIFY(log.size() > 20);
  QCOMPARE(QByteArray::fromStdString(log.substr(20)),
           QByteArray("Parametar /HIDE je nepoznat."
                      "\r\nKorvalt mogu\xE6i parametri"
                      "\r\n/Q437 - konverzija 852 u 437"
                      "\r\n/Q852 - konverzija 437 u 852"
                      "\r\n/R437 - reindeksiranje 437"
                      "\r\n/R852 - reindeksiranje 852"
                      "\r\n/HIDE - program nije vidljiv\t\r\n"));
  QCOMPARE(ReadFile(dir / "data/KUPCI.DBF"), before);
}

void BatchTest::CloseDuringConversionFinishesTheTableInHand() {
  kv::testing::TempDir dir;
  MakeTables(dir / "a");
  MakeTables(dir / "b");
  const std::string original = ReadFile(dir / "b/KUPCI.DBF");
  const std::string original_index = ReadFile(dir / "b/KUPCI_NA.NTX");

  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {kCloseChild, QString::fromStdString(dir.path())});
  QVERIFY(child.waitForFinished(120000));
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), 0);

  // The table in hand: converted, packed and every index rebuilt.
  QVERIFY(ReadFile(dir / "a/KUPCI.DBF") != original);
  QCOMPARE(RecordCount(dir / "a/KUPCI.DBF"), 19u);
  const std::string log = ReadFile(dir / "Izlaz.log");
  QCOMPARE(CountOf(log, "Indeks:" + dir.path() + Sep("/a/")), 13);
  // The next table is untouched; no end line.
  QCOMPARE(ReadFile(dir / "b/KUPCI.DBF"), original);
  QCOMPARE(ReadFile(dir / "b/KUPCI_NA.NTX"), original_index);
  QCOMPARE(CountOf(log, dir.path() + Sep("/b/")), 0);
  QCOMPARE(CountOf(log, "Gotovo"), 0);
}

void BatchTest::UncaughtErrorIsReported() {
  kv::testing::TempDir dir;
  kv::testing::WriteFile(dir / "ErrorLog.htm", "<p>earlier</p>\n");
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {kErrorChild, QString::fromStdString(dir.path())});
  QVERIFY(child.waitForFinished(60000));
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), 0);
  const QString report = QString::fromStdString(ReadFile(dir / "ErrorLog.htm"));
  QVERIFY(report.startsWith("<p>earlier</p>\n"));  // appended
  QVERIFY(report.contains(QString::fromUtf8("Error BASE/1/1003  Greška argumenta: SUBSTR")));
  QVERIFY(report.contains("Call chain"));
  QVERIFY(report.contains("Called from"));
  // The calls by name, not as bare addresses; with file and line where the
  // walk has them (on Windows the names come from the program's symbols alone).
  QVERIFY(report.contains("Called from kv::ReportUncaughtError("));
#ifdef _WIN32
  // The handler that raised the error: the slot made of ChildUncaughtError's lambda
  // (inlined calls have no frames of their own here).
  QVERIFY2(report.contains("ChildUncaughtError(int, char**)::{lambda()#1}"), qPrintable(report));
#else
  QVERIFY(report.contains(QRegularExpression("Called from ChildUncaughtError \\(\\S*shell/batch_test\\.cpp:\\d+\\)")));
#endif
  QVERIFY(!report.contains("(+0x"));
  QVERIFY(report.contains(QRegularExpression("Date:</b> \\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d")));
}

void BatchTest::CloseBoxWithoutAJobEndsAtOnce() {
  kv::testing::TempDir dir;
  MakeTables(dir.path());
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {kIdleCloseChild, QString::fromStdString(dir.path())});
  QVERIFY(child.waitForFinished(30000));
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), 0);
  QVERIFY(!kv::fs::FileExists(dir / "ErrorLog.htm"));
}

void BatchTest::ADisplayThatCannotBeOpenedStillRunsTheJob_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<Env>("display");
  const QString runtime = QDir::tempPath();
  QTest::newRow("DISPLAY, nothing there") << QStringList{"/Q852", "/HIDE"} << Env{{"DISPLAY", UnusedDisplay()}};
  QTest::newRow("WAYLAND_DISPLAY, no compositor")
      << QStringList{"/Q852", "/HIDE"} << Env{{"WAYLAND_DISPLAY", "korvalt-none"}, {"XDG_RUNTIME_DIR", runtime}};
  QTest::newRow("xcb asked for, nothing there")
      << QStringList{"/Q852", "/HIDE"} << Env{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", UnusedDisplay()}};
  // Without /HIDE the window would show, and the end notice wait for OK.
  QTest::newRow("shown window, DISPLAY nothing there") << QStringList{"/Q852"} << Env{{"DISPLAY", UnusedDisplay()}};
}

void BatchTest::ADisplayThatCannotBeOpenedStillRunsTheJob() {
  QFETCH(QStringList, args);
  QFETCH(Env, display);
  kv::testing::TempDir dir;
  MakeTables(dir / "data");
  kv::testing::WriteFile(dir / "Izlaz.log", "previous run\r\n");
  const QString program = InstallProgram(dir.path());
  const Run run = RunHeadless(program, args, QString::fromStdString(dir.path()), display);
  QVERIFY(run.finished);
  QCOMPARE(run.exit_code, 0);
  QCOMPARE(ReadFile(dir / "Izlaz.old"), std::string("previous run\r\n"));
  QCOMPARE(CountOf(ReadFile(dir / "Izlaz.log"), "Gotovo. Vrijeme:"), 1);
  QCOMPARE(RecordCount(dir / "data/KUPCI.DBF"), 19u);  // converted and packed
}

void BatchTest::QtOptionsAreArgumentsLikeAnyOther_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("logged");  // the unrecognised word, or "" when the job ran
  QTest::newRow("-platform foo") << QStringList{"-platform", "foo"} << "-PLATFORM";
  QTest::newRow("-style x") << QStringList{"-style", "x"} << "-STYLE";
  QTest::newRow("-reverse") << QStringList{"-reverse"} << "-REVERSE";
  QTest::newRow("/Q852 -reverse") << QStringList{"/Q852", "-reverse"} << "";
  QTest::newRow("-platform then /Q852") << QStringList{"-platform", "/Q852"} << "";
}

void BatchTest::QtOptionsAreArgumentsLikeAnyOther() {
  QFETCH(QStringList, args);
  QFETCH(QString, logged);
  kv::testing::TempDir dir;
  MakeTables(dir / "data");
  const QString program = InstallProgram(dir.path());
  const Run run = RunHeadless(program, args, QString::fromStdString(dir.path()));
  QVERIFY(run.finished);
  QCOMPARE(run.exit_code, 0);
  QVERIFY2(!run.errors.contains("style", Qt::CaseInsensitive), qPrintable(run.errors));
  const std::string log = ReadFile(dir / "Izlaz.log");
  if (logged.isEmpty()) {
    QCOMPARE(CountOf(log, "Gotovo. Vrijeme:"), 1);
  } else {
    QCOMPARE(CountOf(log, "Parametar " + logged.toStdString() + " je nepoznat."), 1);
    QCOMPARE(CountOf(log, "Baza  :"), 0);
  }
}

void BatchTest::NoDisplayAndNoArgumentsEndsAtOnce_data() {
  QTest::addColumn<Env>("display");
  QTest::newRow("no display at all") << Env{};
  QTest::newRow("a DISPLAY nothing listens on") << Env{{"DISPLAY", UnusedDisplay()}};
  QTest::newRow("the offscreen platform asked for") << Env{{"QT_QPA_PLATFORM", "offscreen"}};
}

void BatchTest::NoDisplayAndNoArgumentsEndsAtOnce() {
  QFETCH(Env, display);
#ifdef _WIN32
  QSKIP("Windows always has its desktop: there is no start without a display");
#endif
  kv::testing::TempDir dir;
  MakeTables(dir / "data");
  kv::testing::WriteFile(dir / "Izlaz.log", "previous run\r\n");
  const QString program = InstallProgram(dir.path());
  // The window would open where nobody can see or close it: the run must not
  // wait for that.
  const Run run = RunHeadless(program, {}, QString::fromStdString(dir.path()), display, 10000);
  QVERIFY(run.finished);
  QCOMPARE(run.exit_code, 0);
  const QStringList lines = run.errors.split('\n', Qt::SkipEmptyParts).filter("korvalt");
  QCOMPARE(lines.size(), 1);
  QVERIFY(lines[0].contains("display") && lines[0].contains("/Q852") && lines[0].contains("/HIDE"));
  // Nothing else happened: the log was not even moved aside.
  QCOMPARE(ReadFile(dir / "Izlaz.log"), std::string("previous run\r\n"));
  QVERIFY(!kv::fs::FileExists(dir / "Izlaz.old"));
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == kCloseChild) return ChildCloseDuringConversion(argc, argv);
  if (argc >= 3 && std::string(argv[1]) == kErrorChild) return ChildUncaughtError(argc, argv);
  if (argc >= 3 && std::string(argv[1]) == kIdleCloseChild) return ChildIdleClose(argc, argv);
  QApplication app(argc, argv);
  BatchTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "batch_test.moc"
