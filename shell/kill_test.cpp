// Real `/Q852 /HIDE` runs killed at random moments: every table must be left
// whole, all old or all new with its memo and index files, and a second run
// must finish the job and leave nothing of ours behind.
#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <filesystem>
#include <map>

#include "platform/testing/temp_dir.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/table.h"

namespace {

#ifdef _WIN32
const char kProgram[] = "/korvalt.exe";
#else
const char kProgram[] = "/korvalt";
#endif

namespace stdfs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr int kKills = 20;
// A table folder for each: a table with a DBT memo and 13 index files, one
// with an FPT memo, one large table with three index files.
const std::pair<const char*, const char*> kTables[] = {
    {"cp437", "a"}, {"cp437", "b"}, {"cp437", "c"}, {"fpt", "d"}, {"big", "e"}, {"cp437", "f"}};

void MakeFolder(const std::string& root) {
  for (const auto& [set, sub] : kTables) {
    kv::testing::CopyGolden(set, root + "/" + sub);
    for (const auto& e : stdfs::directory_iterator(root + "/" + sub)) {
      if (e.path().extension() == ".walk") stdfs::remove(e.path());
    }
  }
  stdfs::copy_file(KORVALT_PROGRAM, root + kProgram, stdfs::copy_options::overwrite_existing);
}

// Everything in one table's folder, hidden files included. A table's date of
// last change (header bytes 1-3) is left out: runs on either side of midnight
// write different ones.
Files FolderFiles(const std::string& folder) {
  Files out;
  for (const auto& e : stdfs::directory_iterator(folder)) {
    std::string bytes = kv::testing::ReadFile(e.path().string());
    if (e.path().extension() == ".DBF" && bytes.size() > 4) bytes.replace(1, 3, 3, '\0');
    out[e.path().filename().string()] = bytes;
  }
  return out;
}

// Which files differ from the expected set, for the failure message.
std::string Differences(const Files& now, const Files& expected, const Files& old_set) {
  std::string out;
  for (const auto& [name, bytes] : now) {
    const auto e = expected.find(name);
    if (e != expected.end() && e->second == bytes) continue;
    const auto o = old_set.find(name);
    out += " " + name + (e == expected.end() ? "(extra" : "(differs") +
           (o != old_set.end() && o->second == bytes ? ", old)" : ")");
  }
  for (const auto& [name, bytes] : expected) {
    if (now.find(name) == now.end()) out += " " + name + "(missing)";
  }
  return out;
}

std::map<std::string, Files> Tables(const std::string& root) {
  std::map<std::string, Files> out;
  for (const auto& [set, sub] : kTables) out[sub] = FolderFiles(root + "/" + sub);
  return out;
}

QProcess* Start(const std::string& root) {
  auto* p = new QProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  p->setProcessEnvironment(env);
  p->setWorkingDirectory(QString::fromStdString(root));
  p->start(QString::fromStdString(root + kProgram), {"/Q852", "/HIDE"});
  return p;
}

bool RunToEnd(const std::string& root) {
  std::unique_ptr<QProcess> p(Start(root));
  return p->waitForFinished(120000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
}

}  // namespace

class KillTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryTableIsWholeAfterAKillAndARerunFinishes();
};

void KillTest::EveryTableIsWholeAfterAKillAndARerunFinishes() {
  kv::testing::TempDir ref;
  MakeFolder(ref.path());
  const auto old_tables = Tables(ref.path());
  QElapsedTimer clock;
  clock.start();
  QVERIFY(RunToEnd(ref.path()));
  const qint64 run_ms = std::max<qint64>(clock.elapsed(), 20);
  const auto new_tables = Tables(ref.path());
  for (const auto& [sub, files] : new_tables) QVERIFY2(files != old_tables.at(sub), sub.c_str());

  const quint32 seed = QRandomGenerator::global()->generate();
  qInfo("kill points from seed %u over a run of %lld ms", seed, run_ms);
  QRandomGenerator random(seed);
  int interrupted = 0;
  for (int k = 0; k < kKills; ++k) {
    kv::testing::TempDir dir;
    MakeFolder(dir.path());
    std::unique_ptr<QProcess> p(Start(dir.path()));
    QVERIFY(p->waitForStarted());
    QThread::usleep(random.bounded(quint32(run_ms * 1000)));
    p->kill();
    p->waitForFinished();
    if (p->exitStatus() == QProcess::CrashExit) ++interrupted;

    // The next open of a table completes or removes what the kill left: then
    // each table's own files are all old or all new.
    for (const auto& [set, sub] : kTables) {
      const std::string folder = dir / sub;
      for (const auto& e : stdfs::directory_iterator(folder)) {
        if (e.path().extension() != ".DBF") continue;
        try {
          kv::xb::Table::Open(e.path().string(), std::nullopt)->Close();
        } catch (const kv::xb::Error& err) {
          QFAIL(("cannot open " + e.path().string() + " after a kill").c_str());
        }
      }
      const Files now = FolderFiles(folder);
      const std::string what = "kill " + std::to_string(k) + " table " + sub;
      QVERIFY2(now == old_tables.at(sub) || now == new_tables.at(sub), what.c_str());
    }
    QVERIFY(RunToEnd(dir.path()));
    for (const auto& [sub, files] : Tables(dir.path())) {
      const std::string what = "kill " + std::to_string(k) + " table " + sub + ":" +
                               Differences(files, new_tables.at(sub), old_tables.at(sub));
      QVERIFY2(files == new_tables.at(sub), what.c_str());
    }
  }
  qInfo("%d of %d runs were cut off", interrupted, kKills);
  QVERIFY(interrupted > 0);
}

QTEST_GUILESS_MAIN(KillTest)
#include "kill_test.moc"
