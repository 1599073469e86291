#include "engine/convert_job.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/base/os_file.h"
#include "platform/base/path.h"

#include "engine/clock.h"
#include "engine/exit_control.h"
#include "engine/indexes.h"
#include "engine/keyfuncs.h"
#include "engine/letters.h"
#include "engine/log_text.h"
#include "engine/testing/job_files.h"
#include "engine/testing/job_fixture.h"
#include "platform/base/table_commit.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/files.h"
#include "platform/testing/temp_dir.h"

namespace kv {
namespace {

using kv::testing::FieldShape;
using kv::testing::JobTest;
using kv::testing::LockHolder;
using kv::testing::ReadFile;
using kv::testing::ReadRecords;
using kv::testing::RecordBytes;
using kv::testing::RecordShape;
using kv::testing::W;

const char kSevenBit[] = "[\\]^@{|}~`";

bool HasSevenBitLetters(const std::string& s) { return s.find_first_of(kSevenBit) != std::string::npos; }

// The records a conversion must leave: C and M fields converted (those named in
// `kept` excepted), everything else as it was; deleted records gone when packed.
std::vector<RecordBytes> Converted(const std::vector<RecordBytes>& before, const std::string& types,
                                   const std::string& target, bool packed, const std::set<int>& kept = {}) {
  std::vector<RecordBytes> out;
  for (const auto& r : before) {
    if (packed && r.deleted) continue;
    RecordBytes c = r;
    for (size_t f = 0; f < types.size(); ++f) {
      if ((types[f] == 'C' || types[f] == 'M') && !kept.count(static_cast<int>(f) + 1)) {
        c.fields[f] = target == "852" ? YUSK2LATIN(r.fields[f]) : KORVALT(r.fields[f]);
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The walk a fresh index on one character field must give: keys in the order of
// the code page, equal keys by record number.
kv::testing::Walk SortedWalk(const std::vector<RecordBytes>& records, int field, cp::CodePage page) {
  kv::testing::Walk walk;
  for (size_t i = 0; i < records.size(); ++i) walk.emplace_back(i + 1, records[i].fields[field - 1]);
  std::stable_sort(walk.begin(), walk.end(),
                   [&](const auto& a, const auto& b) { return cp::CompareKeys(a.second, b.second, page) < 0; });
  return walk;
}

class ConvertJobTest : public JobTest {
 protected:
  // What the last table of a job shows, from its "Radim" to its "OK", which
  // comes once it is on disk: after its closing dispatch.
  std::vector<std::string> RowCalls(int p, int count, const std::string& path, bool pack, bool reindex) {
    const std::string rbr = w_.rows[p - 1].rbr;
    std::vector<std::string> c{"SetRow(" + std::to_string(p) + "|" + rbr + "|" + path + "|Radim)",
                               "SetLabel1(" + path + ")",
                               "SetProgress(" + std::to_string(p * 100 / count) + ")",
                               "SetLabel1(" + path + ")",
                               "SetLabel2(Pregledavam bazu ...)"};
    if (pack) {
      c.insert(c.end(), {"SetLabel1(" + path + ")", "SetLabel2(Pakiram:" + path + ")", "ProcessMessages"});
    }
    if (reindex) {
      c.insert(c.end(), {"SetLabel1(" + path + ")", "SetLabel2(Indeks:)", "ProcessMessages"});
      const IndexFiles found = FINDINDEXES(path);
      for (const auto& n : found.names) {
        c.push_back("SetLabel2(Indeks:" + found.cpath + n + ")");
        c.push_back("ProcessMessages");
      }
    }
    c.push_back("ProcessMessages");
    c.push_back("SetRow(" + std::to_string(p) + "|" + rbr + "|" + path + "|OK)");
    return c;
  }

  static std::vector<std::string> StartCalls(const std::string& title) {
    return {"SetJobControlsEnabled(false|true)", "ShowProgressView", "SetTitle(" + title + ")"};
  }
  static std::vector<std::string> EndCalls(bool notice) {
    std::vector<std::string> c;
    if (notice) c.push_back("Msgt(10|Gotovo ...\r\n\r\nVrijeme : 00:00:00||MSGBOX)");
    c.insert(c.end(), {"SetJobControlsEnabled(true|true)", "ShowGridView", "SetTitle(Tresk: 16bit -> 32bit )"});
    return c;
  }
};

TEST_F(ConvertJobTest, MainRoadConvertsPacksAndReindexesEveryTable) {
  const std::string dir = Golden("cp437");
  const std::string table = dir + "/KUPCI.DBF";
  const auto before = ReadRecords(table);
  const std::string types = kv::testing::FieldTypes(table);
  ASSERT_EQ(types, "NCCNDLM");
  w_.SetPaths({table});

  RADI(w_, cp::CodePage::k852);

  std::vector<std::string> expected = StartCalls("Prebacivanje 437->852");
  for (const auto& c : RowCalls(1, 1, table, true, true)) expected.push_back(c);
  for (const auto& c : EndCalls(true)) expected.push_back(c);
  EXPECT_EQ(w_.calls, expected);
  EXPECT_EQ(w_.RowTexts(), std::vector<std::string>{"1|" + table + "|OK"});
  EXPECT_EQ(CKODSTRANA, "852");

  const auto after = ReadRecords(table);
  EXPECT_EQ(after, Converted(before, types, "852", true));
  ASSERT_EQ(after.size(), 19u);
  // Every index file was rebuilt from the new text in 852 order.
  EXPECT_EQ(kv::testing::WalkIndex(dir + "/KUPCI_NA.NTX"), SortedWalk(after, 2, cp::CodePage::k852));
  for (const auto& n : FINDINDEXES(table).names) {
    for (const auto& [recno, key] : kv::testing::WalkIndex(dir + "/" + n)) EXPECT_LE(recno, 19u) << n;
  }

  std::vector<std::string> log{W("Baza  :") + LogPath(table)};
  for (const auto& n : FINDINDEXES(table).names) log.push_back(W("Indeks:") + LogPath(dir + "/" + n));
  log.push_back("Gotovo. Vrijeme:00:00:00\t");
  for (size_t i = 0; i + 1 < log.size(); ++i) log[i] += "\t";
  EXPECT_EQ(OutLog(), log);
  EXPECT_TRUE(ErrLog().empty());
}

TEST_F(ConvertJobTest, To437AndBackRestoresEveryFieldThatHeldNoSevenBitLetter) {
  const std::string dir = Golden("cp852");
  const std::string table = dir + "/KUPCI.DBF";
  const auto before = ReadRecords(table);
  const std::string types = kv::testing::FieldTypes(table);
  w_.SetPaths({table});
  w_.options = {false, true, false};

  RADI(w_, cp::CodePage::k437);
  EXPECT_EQ(ReadRecords(table), Converted(before, types, "437", false));
  EXPECT_EQ(cp::Current(), cp::CodePage::k437);  // the last rebuild's code page stays
  EXPECT_EQ(kv::testing::WalkIndex(dir + "/KUPCI_NA.NTX"),
            SortedWalk(ReadRecords(table), 2, cp::CodePage::k437));
  RADI(w_, cp::CodePage::k852);

  const auto after = ReadRecords(table);
  ASSERT_EQ(after.size(), before.size());
  int restored = 0;
  for (size_t r = 0; r < before.size(); ++r) {
    EXPECT_EQ(after[r].deleted, before[r].deleted);
    for (size_t f = 0; f < types.size(); ++f) {
      const std::string& was = before[r].fields[f];
      if ((types[f] != 'C' && types[f] != 'M') || !HasSevenBitLetters(was)) {
        EXPECT_EQ(after[r].fields[f], was) << "record " << r + 1 << " field " << f + 1;
        ++restored;
      } else {
        EXPECT_EQ(after[r].fields[f], YUSK2LATIN(KORVALT(was)));
      }
    }
  }
  EXPECT_GT(restored, 100);
  EXPECT_EQ(cp::Current(), cp::CodePage::k852);
}

class SkipListTest : public ConvertJobTest {
 protected:
  std::string Make(const std::string& name, const std::vector<FieldShape>& fields, const std::string& value) {
    std::vector<RecordShape> records;
    for (int i = 0; i < 3; ++i) {
      RecordShape r;
      for (const auto& f : fields) r.values.push_back(f.type == 'N' ? "42" : value);
      r.deleted = i == 1;
      records.push_back(r);
    }
    const std::string path = data_ / name;
    kv::testing::MakeTable(path, fields, records);
    return path;
  }
};

TEST_F(SkipListTest, FieldsOnTheListAndTablesTheMemoOptionPassOverStayAsTheyWere) {
  const std::string text = "[uma @aba ~ep";
  const std::vector<FieldShape> mixed{{"NAZIV", 'C', 16}, {"datum", 'C', 16}, {"RBR_U", 'C', 16},
                                     {"DNEVNIK", 'M', 10}, {"OPIS", 'M', 10},  {"IZNOS", 'N', 5}};
  const std::vector<FieldShape> chars_only{{"NAZIV", 'C', 16}, {"RBR", 'C', 16}};
  const std::vector<FieldShape> dnevnik_only{{"NAZIV", 'C', 16}, {"DNEVNIK", 'M', 10}};
  const std::vector<FieldShape> numbers_only{{"IZNOS", 'N', 5}, {"KOLICINA", 'N', 5}};
  struct Case {
    const char* label;
    std::vector<FieldShape> fields;
    bool memo_only;
    bool converted;
    std::set<int> kept;  // fields left alone although C or M
  } cases[] = {
      {"mixed", mixed, false, true, {2, 4}},
      {"mixed_memo_only", mixed, true, true, {2, 4}},
      {"chars", chars_only, false, true, {2}},
      {"chars_memo_only", chars_only, true, false, {}},
      {"dnevnik_memo_only", dnevnik_only, true, true, {2}},
      {"numbers", numbers_only, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Make(std::string(c.label) + ".DBF", c.fields, text);
    const std::string file_before = ReadFile(path);
    const auto before = ReadRecords(path);
    std::string types;
    for (const auto& f : c.fields) types += f.type;
    w_.rows.clear();
    w_.SetPaths({path});
    w_.options = {false, false, c.memo_only};
    RADI(w_, cp::CodePage::k852);
    EXPECT_EQ(w_.rows[0].status, "OK");
    const auto after = ReadRecords(path);
    if (c.converted) {
      EXPECT_EQ(after, Converted(before, types, "852", false, c.kept));
    } else {
      EXPECT_EQ(after, before);
    }
    if (!c.converted || types.find_first_of("CM") == std::string::npos) {
      EXPECT_EQ(ReadFile(path), file_before);  // nothing written at all
    }
  }
}

TEST_F(SkipListTest, APackedTableLosesItsDeletedRecordsAfterTheyWereConverted) {
  const std::string path = Make("T.DBF", {{"NAZIV", 'C', 8}}, "[uma");
  w_.SetPaths({path});
  w_.options = {false, false, false};
  RADI(w_, cp::CodePage::k852);
  auto unpacked = ReadRecords(path);
  ASSERT_EQ(unpacked.size(), 3u);
  EXPECT_TRUE(unpacked[1].deleted);
  EXPECT_EQ(unpacked[1].fields[0], "\xE6uma    ");
  w_.options = {true, false, false};
  RADI(w_, cp::CodePage::k437);
  const auto packed = ReadRecords(path);
  ASSERT_EQ(packed.size(), 2u);
  EXPECT_EQ(packed[0].fields[0], "[uma    ");
}

// The index files a conversion builds from the keys its rewrite takes as it
// writes the records are, byte for byte, those a rebuild reading the converted
// table writes: keys taken so and keys that are not, both targets, packed or not.
TEST_F(ConvertJobTest, IndexesFromTheRewritesKeysAreThoseARebuildReadingTheTableWrites) {
  const char* const words[] = {"[uma", "{uma", "@aba", "`aba", "^a~ak", "\\ak", "Ivan", "ivan", "}up",
                               "\xE6uma", "\xE7uma", "\xAC" "a\x9F" "ak", "Zagreb", "zagreb", "ra~un", "RA^UN"};
  std::vector<RecordShape> records;
  for (int r = 0; r < 60; ++r) {
    RecordShape rec;
    rec.values = {std::string(words[r % 16]) + " " + words[(r * 7) % 16], words[(r * 5) % 16],
                  std::to_string(r % 23)};
    rec.deleted = r % 9 == 4;
    records.push_back(std::move(rec));
  }
  struct Key {
    const char* file;
    const char* key;
    int size;
    const char* condition;
    bool unique, descending;
  } const keys[] = {
      {"T_1.NTX", "NAZIV", 16, "", false, false},
      {"T_2.NTX", "UPPER(NAZIV)", 16, "", false, true},
      {"T_3.NTX", "YU_INDEX(NAZIV)", 16, "", true, false},
      {"T_4.NTX", "C2C(GRAD)", 8, "", false, false},
      {"T_5.NTX", "GRAD", 8, "", true, true},
      {"T_6.NTX", "NAZIV", 16, "IZNOS > 10", false, false},  // a condition: keys read from the table
      {"T_7.NTX", "NAZIV+GRAD", 24, "", false, false},
      {"T_8.NTX", "IZNOS", 3, "", false, false},
  };
  for (const cp::CodePage target : {cp::CodePage::k852, cp::CodePage::k437}) {
    for (const bool pack : {true, false}) {
      SCOPED_TRACE(std::string(cp::Name(target)) + (pack ? " packed" : " unpacked"));
      const std::string dir = data_ / (std::string(cp::Name(target)) + (pack ? "p" : "u"));
      std::filesystem::create_directories(dir);
      const std::string table = dir + "/T.DBF";
      kv::testing::MakeTable(table, {{"NAZIV", 'C', 16}, {"GRAD", 'C', 8}, {"IZNOS", 'N', 3}}, records);
      for (const Key& k : keys) {
        const std::string path = dir + "/" + k.file;
        kv::testing::MakeEmptyIndex(path, k.key, k.size, k.condition);
        std::string bytes = ReadFile(path);
        bytes[278] = k.unique ? 1 : 0;
        bytes[280] = k.descending ? 1 : 0;
        kv::testing::WriteFile(path, bytes);
      }
      w_.rows.clear();
      w_.SetPaths({table});
      w_.options = {pack, true, false};
      RADI(w_, target);
      ASSERT_EQ(w_.rows[0].status, "OK");
      ASSERT_TRUE(ErrLog().empty());
      for (const Key& k : keys) {
        const std::string path = dir + "/" + k.file;
        const std::string built = ReadFile(path);
        REBUILDINDEX(table, path, target);
        EXPECT_EQ(built, ReadFile(path)) << k.file;
      }
    }
  }
  EXPECT_TRUE(ErrLog().empty());
}

TEST_F(ConvertJobTest, SkippedTablesAreNeverOpenedAndOnlySomeAreReindexed) {
  const auto golden = kv::testing::GoldenDir("cp437");
  const std::string d = data_.path();
  auto copy_kupci = [&](const std::string& base, const std::string& dbt) {
    kv::testing::CopyWritable(golden + "/KUPCI.DBF", d + "/" + base);
    kv::testing::CopyWritable(golden + "/KUPCI.DBT", d + "/" + dbt);
  };
  copy_kupci("XPRINTER.DBF", "XPRINTER.DBT");
  kv::testing::CopyWritable(golden + "/KUPCI_NA.NTX", d + "/XPRINTER.NTX");
  copy_kupci("PROGRAM.DBF", "PROGRAM.DBT");
  kv::testing::CopyWritable(golden + "/KUPCI_NA.NTX", d + "/PROGRAM.NTX");
  copy_kupci("kl__stat.dbf", "kl__stat.dbt");
  copy_kupci("AGL__STAT.DBF", "AGL__STAT.DBT");
  const std::map<std::string, std::string> status{{"XPRINTER.DBF", "Preskočeno"},
                                                  {"PROGRAM.DBF", "Preskočeno"},
                                                  {"kl__stat.dbf", "OK"},
                                                  {"AGL__STAT.DBF", "Preskočeno"}};
  std::map<std::string, std::string> bytes;
  for (const std::string name : {"XPRINTER.DBF", "PROGRAM.DBF", "kl__stat.dbf", "AGL__STAT.DBF"}) {
    w_.SetPaths({d + "/" + name});
    bytes[name] = ReadFile(d + "/" + name);
  }
  const std::string program_index = ReadFile(d + "/PROGRAM.NTX");
  w_.options = {true, true, false};
  RADI(w_, cp::CodePage::k852);

  for (const auto& row : w_.rows) {
    const std::string name = kv::fs::BaseName(row.datoteka);
    EXPECT_EQ(row.status, status.at(name)) << name;
    if (status.at(name) != "OK") {
      EXPECT_EQ(ReadFile(row.datoteka), bytes[name]) << name;
    }
  }
  EXPECT_NE(ReadFile(d + "/kl__stat.dbf"), bytes["kl__stat.dbf"]);
  EXPECT_EQ(ReadFile(d + "/PROGRAM.NTX"), program_index);
  // The skipped PRINTER table is reindexed in 852 order from its unconverted text.
  EXPECT_EQ(kv::testing::WalkIndex(d + "/XPRINTER.NTX"),
            kv::testing::ReadWalkFile(kv::testing::GoldenDir("cp852") + "/KUPCI_NA.walk"));
  const auto log = OutLog();
  auto logged = [&](const std::string& name) {
    return std::count(log.begin(), log.end(), W("Baza  :") + LogPath(d + "/" + name) + "\t");
  };
  EXPECT_EQ(logged("XPRINTER.DBF"), 1);
  EXPECT_EQ(logged("AGL__STAT.DBF"), 1);
  EXPECT_EQ(logged("PROGRAM.DBF"), 0);

  // What the skipped PRINTER table, row 1, shows.
  const auto& c = w_.calls;
  const std::string p = d + "/XPRINTER.DBF";
  const auto first = std::find(c.begin(), c.end(), "SetRow(1|1|" + p + "|Radim)");
  ASSERT_NE(first, c.end());
  const std::vector<std::string> row1{"SetRow(1|1|" + p + "|Radim)",
                                      "SetLabel1(" + p + ")",
                                      "SetProgress(25)",
                                      "SetRow(1|1|" + p + "|Preskočeno)",
                                      "SetLabel1(" + p + ")",
                                      "SetLabel2(Indeks:)",
                                      "ProcessMessages",
                                      "SetLabel2(Indeks:" + d + "/XPRINTER.NTX)",
                                      "ProcessMessages",
                                      "ProcessMessages",
                                      "SetRow(2|2|" + d + "/PROGRAM.DBF|Radim)"};
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(row1.size())), row1);
}

struct StartRowCase {
  const char* label;
  std::vector<int> selection;
  std::vector<bool> answers;
  std::vector<std::string> questions;
  int first_worked;  // 0: the job declined
};

class StartRowTest : public ConvertJobTest, public ::testing::WithParamInterface<StartRowCase> {};

TEST_P(StartRowTest, TheSelectionOnlyChoosesTheStart) {
  const auto& c = GetParam();
  // Rows whose Rbr no longer matches their position, as after deletions; the
  // tables are skipped ones, so no file is needed.
  for (int i = 1; i <= 7; ++i) w_.rows.push_back({std::to_string(i + 4), "/nirgdje/T" + std::to_string(i) + "PROGRAM.DBF", "staro"});
  w_.selection = c.selection;
  w_.answers.assign(c.answers.begin(), c.answers.end());
  RADI(w_, cp::CodePage::k852);
  EXPECT_EQ(w_.CallsStartingWith("AskYesNo"), c.questions);
  for (int i = 1; i <= 7; ++i) {
    const bool worked = c.first_worked != 0 && i >= c.first_worked;
    EXPECT_EQ(w_.rows[i - 1].status, worked ? "Preskočeno" : "staro") << i;
  }
  if (c.first_worked == 0) {
    EXPECT_EQ(w_.calls.back(), c.questions.back());
    EXPECT_EQ(CKODSTRANA, "437");
    EXPECT_TRUE(OutLog().empty());
  } else {
    EXPECT_EQ(CKODSTRANA, "852");
    EXPECT_EQ(w_.title, "Tresk: 16bit -> 32bit ");
  }
}

const std::string kQ1 = "AskYesNo(Želiš li započeti od označenog podatka?\n\nRedni broj : 3)";
const std::string kQ2 = "AskYesNo(Želiš li započeti od početka?)";

INSTANTIATE_TEST_SUITE_P(Cases, StartRowTest,
                         ::testing::Values(StartRowCase{"NoSelection", {}, {}, {}, 1},
                                           StartRowCase{"SelectionAtRowOne", {1, 5}, {}, {}, 1},
                                           StartRowCase{"YesStartsAtTheSelection", {3, 7}, {true}, {kQ1}, 3},
                                           StartRowCase{"NoThenYesStartsAtTheTop", {3, 7}, {false, true}, {kQ1, kQ2}, 1},
                                           StartRowCase{"NoThenNoDeclines", {3, 7}, {false, false}, {kQ1, kQ2}, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ConvertJobTest, ProgressIsTheRowShareOfTheRowCountAtStart) {
  struct Case {
    int rows;
    std::vector<std::pair<int, int>> row_progress;
  } cases[] = {{3, {{1, 33}, {2, 66}, {3, 100}}}, {100, {{1, 1}, {29, 29}, {100, 100}}}};
  for (const auto& c : cases) {
    w_.rows.clear();
    w_.calls.clear();
    for (int i = 1; i <= c.rows; ++i) w_.SetPaths({"/nirgdje/" + std::to_string(i) + "PRINTER.DBF"});
    w_.options = {true, false, false};
    RADI(w_, cp::CodePage::k437);
    const auto progress = w_.CallsStartingWith("SetProgress");
    ASSERT_EQ(progress.size(), static_cast<size_t>(c.rows));
    for (const auto& [row, value] : c.row_progress) {
      EXPECT_EQ(progress[row - 1], "SetProgress(" + std::to_string(value) + ")");
    }
  }
}

TEST_F(ConvertJobTest, AnEmptyGridStillRunsTheFrameAndLogsTheTime) {
  for (bool hidden : {false, true}) {
    w_.calls.clear();
    w_.hidden = hidden;
    std::remove((prog_ / "Izlaz.log").c_str());
    RADI(w_, cp::CodePage::k437);
    std::vector<std::string> expected = StartCalls("Prebacivanje 852->437");
    for (const auto& c : EndCalls(!hidden)) expected.push_back(c);
    EXPECT_EQ(w_.calls, expected);
    EXPECT_EQ(OutLog(), std::vector<std::string>{"Gotovo. Vrijeme:00:00:00\t"});
  }
}

TEST_F(ConvertJobTest, ElapsedTimeOverMidnight) {
  int calls = 0;
  SetClockForTesting([&] { return calls++ == 0 ? 23 * 3600 + 59 * 60 + 50 : 10; });
  RADI(w_, cp::CodePage::k852);
  EXPECT_EQ(OutLog(), std::vector<std::string>{"Gotovo. Vrijeme:00:00:20\t"});
  EXPECT_EQ(w_.CallsStartingWith("Msgt"),
            std::vector<std::string>{"Msgt(10|Gotovo ...\r\n\r\nVrijeme : 00:00:20||MSGBOX)"});
}

TEST_F(ConvertJobTest, ATableHeldElsewhereKeepsRadimAndTheNextIsWorkedOn) {
  const std::string a = Golden("cp437", "a") + "/KUPCI.DBF";
  const std::string b = Golden("cp437", "b") + "/KUPCI.DBF";
  const std::string a_before = ReadFile(a);
  const auto b_records = ReadRecords(b);
  w_.SetPaths({a, b});
  w_.options = {true, false, false};
  {
    LockHolder lock(a);
    ASSERT_TRUE(lock.held());
    RADI(w_, cp::CodePage::k852);
  }
  EXPECT_EQ(w_.RowTexts(), (std::vector<std::string>{"1|" + a + "|Radim", "2|" + b + "|OK"}));
  EXPECT_EQ(ReadFile(a), a_before);
  EXPECT_EQ(ReadRecords(b), Converted(b_records, "NCCNDLM", "852", true));
  const auto err = ErrLog();
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err[0].substr(0, err[0].find('\t')), W("Greška otvaranja baze:") + LogPath(a));
  EXPECT_EQ(err[0].substr(err[0].find('\t') + 1, W("Operacija: -").size() + 1), W("Operacija: -") + "\t");
  EXPECT_EQ(err[0].substr(err[0].size() - 2), "\t\t");  // no argument list
  // No dispatch for the failed row: its progress is followed by the next row at once.
  const auto& c = w_.calls;
  const auto at = std::find(c.begin(), c.end(), "SetProgress(50)");
  ASSERT_NE(at, c.end());
  EXPECT_EQ(*(at + 1), "SetRow(2|2|" + b + "|Radim)");
}

// The tables to come are worked on while earlier ones are still being
// committed: a table reached twice (here once through a linked folder) waits for its
// first turn to be committed, rather than finding itself in use.
#ifndef _WIN32
// Links: POSIX only (Windows' need a privilege).
TEST_F(ConvertJobTest, ATableNamedTwiceIsWorkedOnOneTurnAfterTheOther) {
  const std::string a = Golden("cp437", "a") + "/KUPCI.DBF";
  ASSERT_EQ(symlink(kv::fs::DirName(a).c_str(), (data_ / "LINK").c_str()), 0);
  const std::string link = data_ / "LINK/KUPCI.DBF";
  const auto before = ReadRecords(a);
  w_.SetPaths({a, link, a});
  w_.options = {true, true, false};
  RADI(w_, cp::CodePage::k852);
  for (const auto& l : ErrLog()) ADD_FAILURE() << l;
  EXPECT_EQ(w_.RowTexts(), (std::vector<std::string>{"1|" + a + "|OK", "2|" + link + "|OK", "3|" + a + "|OK"}));
  // The letter conversion changes nothing the second time.
  const auto after = ReadRecords(a);
  EXPECT_EQ(after, Converted(before, "NCCNDLM", "852", true));
  EXPECT_EQ(kv::testing::WalkIndex(kv::fs::DirName(a) + "/KUPCI_NA.NTX"), SortedWalk(after, 2, cp::CodePage::k852));
}
#endif

// The same through hard links, which no real path shows: the table, its memo
// and its index file under a second name in the same folder.
TEST_F(ConvertJobTest, ATableUnderTwoHardLinkedNamesIsWorkedOnOneTurnAfterTheOther) {
  const std::string dir = Golden("cp437", "a");
  const std::string a = dir + "/KUPCI.DBF";
  const std::string b = dir + "/DRUGI.DBF";
  for (const auto& [from, to] : {std::pair{"KUPCI.DBF", "DRUGI.DBF"}, std::pair{"KUPCI.DBT", "DRUGI.DBT"},
                                 std::pair{"KUPCI_NA.NTX", "DRUGI.NTX"}}) {
    ASSERT_TRUE(base::os::HardLink(dir + "/" + from, dir + "/" + to));
  }
  const auto before = ReadRecords(a);
  w_.SetPaths({a, b});
  w_.options = {true, true, false};
  RADI(w_, cp::CodePage::k852);
  for (const auto& l : ErrLog()) ADD_FAILURE() << l;
  EXPECT_EQ(w_.RowTexts(), (std::vector<std::string>{"1|" + a + "|OK", "2|" + b + "|OK"}));
  for (const std::string& t : {a, b}) EXPECT_EQ(ReadRecords(t), Converted(before, "NCCNDLM", "852", true)) << t;
  EXPECT_EQ(kv::testing::WalkIndex(dir + "/DRUGI.NTX"), SortedWalk(ReadRecords(b), 2, cp::CodePage::k852));
}

// A table too large to be worked on ahead is the job's own in its turn; one
// that then fails to open frees its files for the rows after it all the same
// (here a table whose index file is a link to the large one's).
#ifndef _WIN32
TEST_F(ConvertJobTest, ALargeTableThatFailsToOpenHoldsUpNoLaterRow) {
  const std::string big = data_ / "BIG.DBF";
  kv::testing::WriteFile(big, std::string(17 << 20, '\0'));
  const std::string small = KupciTable("SMALL", {{"BIG_NA.NTX", "KUPCI_NA.NTX"}});
  ASSERT_EQ(symlink((data_ / "BIG_NA.NTX").c_str(), (data_ / "SMALL_NA.NTX").c_str()), 0);
  w_.SetPaths({big, small});
  w_.options = {true, true, false};
  RADI(w_, cp::CodePage::k852);
  EXPECT_EQ(w_.RowTexts(), (std::vector<std::string>{"1|" + big + "|Radim", "2|" + small + "|OK"}));
  EXPECT_EQ(ErrLog().size(), 1u);
}
#endif

// Options changed while the job runs count from the next table on, as when
// each table was started only in its turn.
TEST_F(ConvertJobTest, OptionsChangedDuringTheJobTakeEffectAtTheNextTable) {
  const std::string a = Golden("cp437", "a") + "/KUPCI.DBF";
  const std::string b = Golden("cp437", "b") + "/KUPCI.DBF";
  const auto b_records = ReadRecords(b);
  const std::string b_index = ReadFile(kv::fs::DirName(b) + "/KUPCI_NA.NTX");
  w_.SetPaths({a, b});
  w_.options = {true, true, false};
  w_.on_process_messages = [&](int) {
    // Row 1 in hand.
    if (w_.rows[1].status.empty()) w_.options = {false, false, false};
  };
  RADI(w_, cp::CodePage::k852);
  EXPECT_TRUE(ErrLog().empty());
  // Neither packed nor reindexed: every record kept, the index file as it was.
  EXPECT_EQ(ReadRecords(b), Converted(b_records, "NCCNDLM", "852", false));
  EXPECT_EQ(ReadFile(kv::fs::DirName(b) + "/KUPCI_NA.NTX"), b_index);
}

// A header that counts 12 of its 22 records: converting, packing and
// reindexing it would leave a 10-record-short table and call it done.
TEST_F(ConvertJobTest, ATableWithRecordsBeyondItsCountIsLeftWholeWithAnEntry) {
  const std::string dir = Golden("cp437");
  const std::string table = dir + "/KUPCI.DBF";
  std::string bytes = ReadFile(table);
  bytes[4] = 12;
  kv::testing::WriteFile(table, bytes);
  const std::string index_before = ReadFile(dir + "/KUPCI_NA.NTX");
  w_.SetPaths({table});

  RADI(w_, cp::CodePage::k852);

  EXPECT_EQ(w_.RowTexts(), std::vector<std::string>{"1|" + table + "|Radim"});
  EXPECT_EQ(ReadFile(table), bytes);
  EXPECT_EQ(ReadFile(dir + "/KUPCI_NA.NTX"), index_before);
  const auto err = ErrLog();
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err[0], W("Greška otvaranja baze:") + LogPath(table) + "\t" + W("Operacija: -") + "\t" +
                        W("Opis: ") + "Zaglavlje broji manje zapisa nego \xE7to ih tablica ima " + LogPath(table) +
                        "\t\t");
}

TEST_F(ConvertJobTest, APathWithCroatianLettersStillOpensAfterA437Job) {
  // "Čakovec" in UTF-8, as this platform names the folder.
  const std::string dir = Golden("cp852", "\xC4\x8C" "akovec");
  const std::string table = dir + "/KUPCI.DBF";
  w_.SetPaths({table});
  w_.options = {false, true, false};
  RADI(w_, cp::CodePage::k437);
  ASSERT_EQ(cp::Current(), cp::CodePage::k437);
  RADI(w_, cp::CodePage::k852);
  EXPECT_EQ(w_.rows[0].status, "OK");
  EXPECT_TRUE(ErrLog().empty());
  // The logs hold the path in the code page current when each line was written:
  // 852 has the letter, 437 gets a substitute.
  const auto log = OutLog();
  EXPECT_NE(std::find(log.begin(), log.end(), W("Baza  :") + LogPath(table) + "\t"), log.end());
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [&](const std::string& l) { return l.find(base::Shown("/\xAC" "akovec/")) != std::string::npos; }));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [&](const std::string& l) { return l.find(base::Shown("/?akovec/")) != std::string::npos; }));
}

// A close of the window while a converted table is in hand ends the process
// only once that table is packed and every index file rebuilt.
struct CloseCase {
  const char* label;
  int close_at_dispatch;     // which ProcessMessages requests the close
  bool memo_only;            // with it on the table (it has a memo) is converted all the same
  bool first_finished;       // the first table packed and reindexed
};

class CloseDeferralTest : public ConvertJobTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDeferralTest, TheTableInHandIsFinishedAndTheNextNeverStarted) {
  const auto& c = GetParam();
  const std::string a = Golden("cp437", "a") + "/KUPCI.DBF";
  const std::string b = Golden("cp437", "b") + "/KUPCI.DBF";
  const auto a_before = ReadRecords(a);
  const std::string b_before = ReadFile(b);
  const std::string a_index_before = ReadFile(kv::fs::DirName(a) + "/KUPCI_NA.NTX");
  w_.SetPaths({a, b});
  w_.options = {true, true, c.memo_only};
  w_.on_process_messages = [&](int n) {
    if (n == c.close_at_dispatch) RequestExit();
  };
  EXPECT_EXIT(
      {
        SetExitHandler([] { _exit(3); });
        RADI(w_, cp::CodePage::k852);
        _exit(1);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadFile(b), b_before);
  const auto a_after = ReadRecords(a);
  if (c.first_finished) {
    EXPECT_EQ(a_after, Converted(a_before, "NCCNDLM", "852", true));
    EXPECT_EQ(kv::testing::WalkIndex(kv::fs::DirName(a) + "/KUPCI_NA.NTX"), SortedWalk(a_after, 2, cp::CodePage::k852));
  } else {
    EXPECT_EQ(ReadFile(kv::fs::DirName(a) + "/KUPCI_NA.NTX"), a_index_before);
  }
  const auto log = OutLog();
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Gotovo", 0) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseDeferralTest,
                         ::testing::Values(CloseCase{"BeforeThePack", 1, false, true},
                                           CloseCase{"BeforeTheReindex", 2, false, true},
                                           CloseCase{"BetweenIndexFiles", 4, false, true},
                                           CloseCase{"AtTheEndOfTheRow", 16, false, true},
                                           CloseCase{"MemoOnlyStillConverts", 1, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ConvertJobTest, ACloseBeforeAnyFieldIsConvertedEndsAtOnce) {
  const std::string a = data_ / "T.DBF";
  kv::testing::MakeTable(a, {{"NAZIV", 'C', 8}}, {{{"[uma"}, true}, {{"@aba"}}});
  const std::string a_before = ReadFile(a);
  w_.SetPaths({a});
  w_.options = {true, false, true};  // memo only: this table is not converted
  w_.on_process_messages = [](int n) {
    if (n == 1) RequestExit();
  };
  EXPECT_EXIT(
      {
        SetExitHandler([] { _exit(3); });
        RADI(w_, cp::CodePage::k852);
        _exit(1);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadFile(a), a_before);  // not packed: the close came first
}

#ifndef _WIN32
// POSIX only: Windows' table of descriptors is fixed, with no limit to lower.
// Many tables, or tables with many index files, under a low limit of open
// files: the works ahead and behind the window hold no more descriptors than
// the limit leaves, so the job completes where one table at a time would.
struct LimitCase {
  const char* label;
  int tables;
  int indexes;  // per table
  int limit;    // RLIMIT_NOFILE, soft and hard
};

class OpenFileLimitTest : public ConvertJobTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(OpenFileLimitTest, TheJobCompletesWithinTheLimit) {
  const LimitCase& c = GetParam();
  std::vector<std::string> paths;
  for (int t = 0; t < c.tables; ++t) {
    const std::string folder = data_ / ("D" + std::to_string(t / 200));
    std::filesystem::create_directories(folder);
    const std::string stem = folder + "/T" + std::to_string(t);
    kv::testing::MakeTable(stem + ".DBF", {{"NAZIV", 'C', 8}, {"OPIS", 'M', 10}},
                           {RecordShape{{"[uma", "memo {"}}, RecordShape{{"~ep", ""}, true}});
    for (int i = 0; i < c.indexes; ++i) {
      kv::testing::MakeEmptyIndex(stem + "_" + std::to_string(i) + ".NTX", "NAZIV", 8);
    }
    paths.push_back(stem + ".DBF");
  }
  w_.SetPaths(paths);
  w_.hidden = true;
  w_.options = {true, true, false};
  EXPECT_EXIT(
      {
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = rlim_t(c.limit);
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(2);
        try {
          RADI(w_, cp::CodePage::k852);
        } catch (...) {
          _exit(3);
        }
        for (const FileRow& r : w_.rows) {
          if (r.status != "OK") _exit(4);
        }
        _exit(std::filesystem::exists(ErrLogPath()) ? 5 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // Every table converted and packed, with its memo.
  for (const std::string& p : {paths.front(), paths.back()}) {
    const auto records = ReadRecords(p);
    ASSERT_EQ(records.size(), 1u) << p;
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"\xE6uma    ", "memo \xE7"})) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFileLimitTest,
                         ::testing::Values(LimitCase{"ManyTables", 2000, 1, 256},
                                           LimitCase{"ManyIndexFiles", 60, 8, 96}),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

// A run over what a killed run left beside its tables (new files of
// unfinished rewrites): each table's go as it is opened, on the threads that
// work ahead, while other tables' new files are being made on others.
TEST_F(ConvertJobTest, TheLeftoversOfAKilledRunGoAsEachTableIsOpened) {
  std::vector<std::string> paths;
  for (int t = 0; t < 12; ++t) {
    const std::string stem = data_ / ("T" + std::to_string(t));
    kv::testing::MakeTable(stem + ".DBF", {{"NAZIV", 'C', 8}, {"OPIS", 'M', 10}},
                           {RecordShape{{"[uma", "memo {"}}, RecordShape{{"~ep", ""}, true}});
    kv::testing::MakeEmptyIndex(stem + ".NTX", "NAZIV", 8);
    paths.push_back(stem + ".DBF");
    const std::string tag = base::OwnTag(base::RealPath(paths.back()));
    for (const char* left : {".AbCdEfGh.new", ".IjKlMnOp.new"}) {
      kv::testing::WriteFile(data_ / (tag + left), "part of a rewrite");
    }
  }
  ASSERT_EQ(kv::testing::OurFiles(data_.path()).size(), 24u);
  w_.SetPaths(paths);
  w_.hidden = true;
  w_.options = {true, true, false};
  RADI(w_, cp::CodePage::k852);
  for (const FileRow& r : w_.rows) EXPECT_EQ(r.status, "OK") << r.datoteka;
  EXPECT_EQ(kv::testing::OurFiles(data_.path()), std::vector<std::string>());
  EXPECT_TRUE(ErrLog().empty());
}

}  // namespace
}  // namespace kv
