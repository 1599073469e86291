// Real `/Q852 /HIDE` runs killed at random moments over some seventy tables
// (DBT, FPT and no memo; the same table under two names by hard links; two
// tables with one index file, one reaching it by a link; tables over 16 MiB): every
// table must be left whole, all old or all new with its memo and index files,
// every table "Izlaz.log" names must be new, and a second run must finish the
// job and leave nothing of ours behind.
#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/testing/temp_dir.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/dbf_format.h"
#include "platform/xbase/dbf/table.h"

namespace {

#ifdef _WIN32
const char kProgram[] = "/korvalt.exe";
#else
const char kProgram[] = "/korvalt";
#endif

namespace stdfs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr int kKills = 16;
// Folders that hold one golden table each, its files one whole: a table with
// a DBT memo and 13 index files, one with an FPT memo, one large table with
// three index files.
const std::pair<const char*, const char*> kGoldenFolders[] = {
    {"cp437", "a"}, {"cp437", "b"}, {"cp437", "c"}, {"fpt", "d"}, {"big", "e"}, {"cp437", "f"}};
// Folders of several tables, each table's files named by its stem.
const char* const kMixedFolders[] = {"g", "h", "s", "l"};
constexpr int kEachKind = 18;  // DBT, FPT and memo-less tables in g
constexpr int kLarge = 2;      // tables over 16 MiB in l

std::string Golden(const std::string& set, const std::string& name) {
  return std::string(KORVALT_GOLDEN_DIR) + "/" + set + "/" + name;
}

void Copy(const std::string& from, const std::string& to) {
  stdfs::copy_file(from, to, stdfs::copy_options::overwrite_existing);
  stdfs::permissions(to, stdfs::perms::owner_write, stdfs::perm_options::add);
}

// NAZIV C 20 (so that a golden NAZIV index serves it), OPIS C 180: 7-bit
// letters throughout, over 16 MiB.
std::string LargeTable() {
  static const std::string bytes = [] {
    std::vector<kv::xb::dbf::FieldDesc> fields(2);
    fields[0].name = "NAZIV";
    fields[0].len = 20;
    fields[1].name = "OPIS";
    fields[1].len = 180;
    constexpr uint32_t kCount = 86000;
    std::string out = kv::xb::dbf::BuildHeader(kv::xb::dbf::kVersionPlain, fields, kCount, 2026, 12, 15);
    const std::string words[] = {"[uma", "~ep", "car", "@aba", "}up", "Zub", "\\ak", "tata"};
    for (uint32_t r = 0; r < kCount; ++r) {
      std::string rec = " " + words[r % 8] + std::to_string(r);
      rec.resize(21, ' ');
      std::string opis = words[(r / 8) % 8] + " {|}~` " + words[r % 3];
      opis.resize(180, ' ');
      out += rec + opis;
    }
    out += '\x1A';
    return out;
  }();
  return bytes;
}

void MakeFolder(const std::string& root) {
  for (const auto& [set, sub] : kGoldenFolders) {
    kv::testing::CopyGolden(set, root + "/" + sub);
    for (const auto& e : stdfs::directory_iterator(root + "/" + sub)) {
      if (e.path().extension() == ".walk") stdfs::remove(e.path());
    }
  }
  for (const char* sub : kMixedFolders) stdfs::create_directories(root + "/" + sub);
  const std::string g = root + "/g/";
  for (int i = 0; i < kEachKind; ++i) {
    const std::string n = std::to_string(i);
    Copy(Golden("cp437", "KUPCI.DBF"), g + "K" + n + ".DBF");
    Copy(Golden("cp437", "KUPCI.DBT"), g + "K" + n + ".DBT");
    Copy(Golden("cp437", "KUPCI_NA.NTX"), g + "K" + n + ".NTX");
    Copy(Golden("fpt", "KUPCI.DBF"), g + "F" + n + ".DBF");
    Copy(Golden("fpt", "KUPCI.FPT"), g + "F" + n + ".FPT");
    Copy(Golden("fpt", "KUPCI_YU.NTX"), g + "F" + n + ".NTX");
    Copy(Golden("long", "DUGI.DBF"), g + "N" + n + ".DBF");
    Copy(Golden("long", "DUGI_SU.NTX"), g + "N" + n + ".NTX");
  }
  // One table under two names.
  const std::string h = root + "/h/";
  Copy(Golden("cp437", "KUPCI.DBF"), h + "H.DBF");
  Copy(Golden("cp437", "KUPCI.DBT"), h + "H.DBT");
  Copy(Golden("cp437", "KUPCI_NA.NTX"), h + "H.NTX");
  for (const char* ext : {".DBF", ".DBT", ".NTX"}) stdfs::create_hard_link(h + "H" + ext, h + "L" + ext);
  // Two equal tables whose index files lead to one file.
  const std::string s = root + "/s/";
  for (const char* t : {"P", "Q"}) {
    Copy(Golden("cp437", "KUPCI.DBF"), s + t + ".DBF");
    Copy(Golden("cp437", "KUPCI.DBT"), s + t + ".DBT");
  }
  Copy(Golden("cp437", "KUPCI_NA.NTX"), s + "Q.NTX");
  stdfs::create_symlink("Q.NTX", s + "P.NTX");
  const std::string l = root + "/l/";
  for (int i = 0; i < kLarge; ++i) {
    kv::testing::WriteFile(l + "V" + std::to_string(i) + ".DBF", LargeTable());
    Copy(Golden("cp437", "KUPCI_NA.NTX"), l + "V" + std::to_string(i) + ".NTX");
  }
  stdfs::copy_file(KORVALT_PROGRAM, root + kProgram, stdfs::copy_options::overwrite_existing);
}

bool IsGolden(const std::string& sub) {
  return std::any_of(std::begin(kGoldenFolders), std::end(kGoldenFolders),
                     [&](const auto& f) { return sub == f.second; });
}

// Which table a file (or a table path) belongs to: a golden folder's one
// table, else the folder and the name up to its first dot. Files of ours
// belong to "ours".
std::string GroupOf(const std::string& sub, const std::string& name) {
  if (!name.empty() && name[0] == '.') return "ours";
  // The index file of s/ that both tables reach counts on its own.
  if (sub == "s" && name == "Q.NTX") return "s/index";
  return IsGolden(sub) ? sub : sub + "/" + name.substr(0, name.find('.'));
}

// Every table's files, hidden ones included, links left out (the file they
// lead to is counted where it lies). A table's date of last change (header
// bytes 1-3) is left out: runs on either side of midnight write different
// ones.
std::map<std::string, Files> Groups(const std::string& root) {
  std::map<std::string, Files> out;
  std::vector<std::string> subs;
  for (const auto& [set, sub] : kGoldenFolders) subs.push_back(sub);
  for (const char* sub : kMixedFolders) subs.push_back(sub);
  for (const std::string& sub : subs) {
    for (const auto& e : stdfs::directory_iterator(root + "/" + sub)) {
      if (e.is_symlink()) continue;
      std::string bytes = kv::testing::ReadFile(e.path().string());
      const std::string name = e.path().filename().string();
      if (e.path().extension() == ".DBF" && bytes.size() > 4) bytes.replace(1, 3, 3, '\0');
      out[GroupOf(sub, name)][sub + "/" + name] = bytes;
    }
  }
  return out;
}

// The tables "Izlaz.log" names, by group.
std::set<std::string> Named(const std::string& root) {
  std::set<std::string> out;
  std::ifstream log(root + "/Izlaz.log", std::ios::binary);
  const std::string baza = "Baza  :";
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find(baza);
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + baza.size());
    path = path.substr(0, path.find('\t'));
    const std::string rel = path.substr(root.size() + 1);
    const size_t slash = rel.find('/');
    out.insert(GroupOf(rel.substr(0, slash), rel.substr(slash + 1)));
  }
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

// Which files of a group differ from the expected set, for the failure message.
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

}  // namespace

class KillTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryTableIsWholeAfterAKillAndARerunFinishes();
};

void KillTest::EveryTableIsWholeAfterAKillAndARerunFinishes() {
#ifdef _WIN32
  QSKIP("the folder's symbolic link: the mingw runtime's std::filesystem cannot make one");
#endif
  kv::testing::TempDir ref;
  MakeFolder(ref.path());
  auto old_groups = Groups(ref.path());
  QVERIFY(old_groups.size() > 60);
  QElapsedTimer clock;
  clock.start();
  QVERIFY(RunToEnd(ref.path()));
  const qint64 run_ms = std::max<qint64>(clock.elapsed(), 20);
  auto new_groups = Groups(ref.path());
  QVERIFY(new_groups.count("ours") == 0);
  const std::string errors = stdfs::exists(ref / "kvterr.log") ? kv::testing::ReadFile(ref / "kvterr.log") : "";
  QVERIFY2(errors.empty(), errors.c_str());
  for (const auto& [group, files] : new_groups) QVERIFY2(files != old_groups.at(group), group.c_str());
  // Every table named, the index file of s/ aside.
  QCOMPARE(Named(ref.path()).size(), new_groups.size() - 1);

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
    const std::set<std::string> named = Named(dir.path());

    // The next open of a table completes or removes what the kill left: then
    // each table's own files are all old or all new, and every table the log
    // names is new.
    for (const auto& e : stdfs::recursive_directory_iterator(dir.path())) {
      if (e.path().extension() != ".DBF") continue;
      try {
        kv::xb::Table::Open(e.path().string(), std::nullopt)->Close();
      } catch (const kv::xb::Error& err) {
        QFAIL(("cannot open " + e.path().string() + " after a kill").c_str());
      }
    }
    const auto now = Groups(dir.path());
    QVERIFY2(now.count("ours") == 0, ("kill " + std::to_string(k) + ": files of ours left").c_str());
    for (const auto& [group, files] : now) {
      const std::string what = "kill " + std::to_string(k) + " table " + group + ":" +
                               Differences(files, new_groups.at(group), old_groups.at(group));
      if (named.count(group)) QVERIFY2(files == new_groups.at(group), ("named, " + what).c_str());
      QVERIFY2(files == old_groups.at(group) || files == new_groups.at(group), what.c_str());
    }
    QVERIFY(RunToEnd(dir.path()));
    for (const auto& [group, files] : Groups(dir.path())) {
      const std::string what = "kill " + std::to_string(k) + " table " + group + ":" +
                               Differences(files, new_groups.at(group), old_groups.at(group));
      QVERIFY2(files == new_groups.at(group), what.c_str());
    }
  }
  qInfo("%d of %d runs were cut off", interrupted, kKills);
  QVERIFY(interrupted > 0);
}

QTEST_GUILESS_MAIN(KillTest)
#include "kill_test.moc"
