/*
 * Tests the log-line format and the LOGFILE, LOGFILE_PISI, LOGFILE_OTVORI and VMAT functions.
 * LogTimeStamp and LogLine are checked as pure functions of a fixed local time. The LogFileTest
 * fixture points the program folder at a temporary directory and reads std::time on both sides of
 * each LOGFILE call, so a written line can be matched against any second the call may have
 * stamped. The file cases cover missing, existing, read-only, held-open, folder, FIFO and
 * missing-folder targets. The VMAT cases render lists element by element and must give the same
 * text under each locale InEachLocale sets.
 */
#include "engine/logfile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cmath>
#include <limits>

#include "platform/base/clock.h"
#include "platform/base/path.h"
#include "platform/base/os_process.h"
#include "platform/fs/files.h"
#include "platform/testing/locale.h"
#include "platform/testing/temp_dir.h"

namespace kv {
namespace {

using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::WriteFile;
using xb::Value;

// The cases call it as Local(year, month, day, hour, minute, second), as each stamp below shows.
constexpr auto Local = base::MakeLocalTime;

// The stamp is day.month.year with the year cut to two digits, a blank, hours:minutes:seconds,
// then " : ": 8 + 1 + 8 + 3 = 20 bytes. Every field is zero-padded, and 2105 prints as "05", the
// same as 2005 would.
TEST(LogLineTest, TimeStampIsTwentyBytes) {
  const struct {
    std::tm when;
    const char* stamp;
  } cases[] = {
      {Local(2013, 12, 30, 14, 5, 9), "30.12.13 14:05:09 : "},
      {Local(2000, 1, 1, 0, 0, 0), "01.01.00 00:00:00 : "},
      {Local(1999, 12, 31, 23, 59, 59), "31.12.99 23:59:59 : "},
      {Local(2024, 2, 29, 9, 7, 3), "29.02.24 09:07:03 : "},
      {Local(2105, 6, 1, 12, 0, 0), "01.06.05 12:00:00 : "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogTimeStamp(c.when), c.stamp);
    EXPECT_EQ(LogTimeStamp(c.when).size(), 20u);
  }
}

// Every item, empty ones too, gets its own tab, so n items give n tabs before the CRLF. An empty
// list gives the stamp and CRLF alone.
TEST(LogLineTest, ItemsEachFollowedByATabThenCrLf) {
  const std::tm when = Local(2013, 12, 30, 14, 5, 9);
  const struct {
    std::vector<std::string> items;
    std::string line;
  } cases[] = {
      {{"Provjera podataka"}, "30.12.13 14:05:09 : Provjera podataka\t\r\n"},
      {{}, "30.12.13 14:05:09 : \r\n"},
      {{"", ""}, "30.12.13 14:05:09 : \t\t\r\n"},
      {{"a", "", "", "b"}, "30.12.13 14:05:09 : a\t\t\tb\t\r\n"},
      // Items go out as they are: line breaks, tabs, zero and high bytes.
      {{"x\r\ny", "t\tt", std::string("\0\xE8", 2)},
       std::string("30.12.13 14:05:09 : x\r\ny\tt\tt\t\0\xE8\t\r\n", 34)},
  };
  // The byte case needs the length constructor because of the embedded zero byte. Its length is 20
  // stamp + 4 + 1 + 3 + 1 + 2 + 1 tabs and items + 2 CRLF = 34.
  for (const auto& c : cases) {
    EXPECT_EQ(LogLine(when, c.items), c.line);
  }
  // 20 stamp + 17 text + 1 tab + 2 CRLF = 40; with no items, 20 + 2 = 22.
  EXPECT_EQ(LogLine(when, {"Provjera podataka"}).size(), 40u);
  EXPECT_EQ(LogLine(when, {}).size(), 22u);
}

// LOGFILE in a temporary program folder. The clock is real, so a written line
// is checked against every second the call may have read.
class LogFileTest : public ::testing::Test {
 protected:
  // LOGFILE resolves its name against this folder, so every file these tests write lands in dir_.
  // TearDown clears it so no later test writes there.
  void SetUp() override { fs::SetProgramFolderForTesting(dir_.path()); }
  void TearDown() override { fs::SetProgramFolderForTesting(""); }

  // before_ and after_ bound the seconds LOGFILE can have read for its stamp; IsPrefixPlusLine
  // relies on them.
  void Log(const std::string& name, const std::vector<std::string>& items) {
    before_ = std::time(nullptr);
    LOGFILE(name, items);
    after_ = std::time(nullptr);
  }
  // True when `bytes` is `prefix` followed by the line for `items` at a time
  // between the call's start and end.
  bool IsPrefixPlusLine(const std::string& bytes, const std::string& prefix,
                        const std::vector<std::string>& items) const {
    // A call that crosses a second boundary gives two candidate lines. Each second in the range is
    // tried, and any exact match is enough.
    for (std::time_t t = before_; t <= after_; ++t) {
      if (bytes == prefix + LogLine(base::os::LocalTime(t), items)) return true;
    }
    return false;
  }
  static void MakeReadOnly(const std::string& path) { ASSERT_TRUE(kv::testing::SetMode(path, 0444)); }

  // Owns the folder SetUp installs; every path below is built from it.
  TempDir dir_;
  std::time_t before_ = 0;
  std::time_t after_ = 0;
};

// 40 bytes, exactly one line: nothing is written before the first line of a new file.
TEST_F(LogFileTest, CreatesAMissingFileAndStartsAtItsFirstByte) {
  Log("Izlaz.log", {"Provjera podataka"});
  const std::string bytes = ReadFile(dir_ / "Izlaz.log");
  EXPECT_EQ(bytes.size(), 40u);
  EXPECT_TRUE(IsPrefixPlusLine(bytes, "", {"Provjera podataka"})) << bytes;
}

// The old contents range from empty and CRLF-ended to unterminated and containing a zero byte and
// another control byte. The line must follow the last byte as is, with no line break added and
// nothing cut at those bytes. SCOPED_TRACE names the content when a round fails.
TEST_F(LogFileTest, AppendsAfterTheLastByteOfAnExistingFile) {
  const std::vector<std::string> existing = {"", "earlier line\r\n", "no line end", std::string("\0\x1A", 2)};
  for (const std::string& old : existing) {
    SCOPED_TRACE(::testing::PrintToString(old));
    WriteFile(dir_ / "kvterr.log", old);
    Log("kvterr.log", {"Gre\x9Aka na bazi:/d/A.DBF", "Operacija: -", "Opis: x", ""});
    EXPECT_TRUE(IsPrefixPlusLine(ReadFile(dir_ / "kvterr.log"), old,
                                 {"Gre\x9Aka na bazi:/d/A.DBF", "Operacija: -", "Opis: x", ""}));
  }
}

// The second line starts right after the first call's bytes, so entries keep call order.
TEST_F(LogFileTest, LinesFollowEachOtherInCallOrder) {
  Log("Izlaz.log", {"one"});
  const std::string first = ReadFile(dir_ / "Izlaz.log");
  Log("Izlaz.log", {"two"});
  EXPECT_TRUE(IsPrefixPlusLine(ReadFile(dir_ / "Izlaz.log"), first, {"two"}));
}

// substr(20) drops the stamp, so b can be compared without bracketing the time: three empty items
// give three tabs and the CRLF.
TEST_F(LogFileTest, EmptyListAndEmptyItems) {
  Log("a.log", {});
  EXPECT_TRUE(IsPrefixPlusLine(ReadFile(dir_ / "a.log"), "", {}));
  EXPECT_EQ(ReadFile(dir_ / "a.log").size(), 22u);
  Log("b.log", {"", "", ""});
  const std::string b = ReadFile(dir_ / "b.log");
  EXPECT_EQ(b.substr(20), "\t\t\t\r\n");
}

// Besides the bytes, the mode must still be 0444, so the logger may not change permissions to
// write. The mask 07777 keeps the permission and special bits and drops the file-type bits of
// st_mode.
TEST_F(LogFileTest, AReadOnlyFileIsLeftExactlyAsItWas) {
  WriteFile(dir_ / "kvterr.log", "old entry\r\n");
  MakeReadOnly(dir_ / "kvterr.log");
  Log("kvterr.log", {"new entry"});
  EXPECT_EQ(ReadFile(dir_ / "kvterr.log"), "old entry\r\n");
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "kvterr.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// The holder keeps the file open with a lock of the kind the platform uses, record on Windows
// paths and flock elsewhere. The append must still land after the held bytes.
TEST_F(LogFileTest, AFileHeldOpenByAnotherProcessStillGetsTheLine) {
  WriteFile(dir_ / "Izlaz.log", "held\r\n");
  // Held as a viewer or editor holds it: open, sharing it with others (on
  // Windows an open that shares nothing shuts the log out, and the line is lost).
  kv::testing::LockHolder holder(dir_ / "Izlaz.log",
                                 base::kWindowsPaths ? kv::testing::LockKind::kRecord : kv::testing::LockKind::kFlock);
  ASSERT_TRUE(holder.held());
  Log("Izlaz.log", {"while held"});
  EXPECT_TRUE(IsPrefixPlusLine(ReadFile(dir_ / "Izlaz.log"), "held\r\n", {"while held"}));
}

// A folder with the log's name stays a folder, and the call returns normally.
TEST_F(LogFileTest, NamesThatAreNoFileGetNothingAndNothingBreaks) {
  kv::testing::MakeDirs(dir_ / "Izlaz.log");
  Log("Izlaz.log", {"x"});
  EXPECT_TRUE(fs::FolderExists(dir_ / "Izlaz.log"));

#ifndef _WIN32
  // A FIFO of that name must neither block the program nor receive the line.
  ASSERT_EQ(mkfifo((dir_ / "fifo.log").c_str(), 0644), 0);
  // A blocking open of a FIFO with no reader would hang this call, so returning at all is part of
  // the check. The name must then not be a regular file.
  Log("fifo.log", {"x"});
  EXPECT_FALSE(fs::FileExists(dir_ / "fifo.log"));
#endif

  // Pointed at a folder that does not exist, LOGFILE must not create it. TearDown resets the
  // folder afterwards.
  fs::SetProgramFolderForTesting(dir_ / "missing");
  Log("Izlaz.log", {"x"});
  EXPECT_FALSE(fs::FolderExists(dir_ / "missing"));
}

// The first line stays alone in the old folder and the second starts a new file in the new one, so
// the folder is looked up per call and not kept from the first.
TEST_F(LogFileTest, TheProgramFolderIsReadAnewOnEveryCall) {
  kv::testing::MakeDirs(dir_ / "second");
  Log("Izlaz.log", {"first"});
  fs::SetProgramFolderForTesting(dir_ / "second");
  Log("Izlaz.log", {"second"});
  EXPECT_TRUE(IsPrefixPlusLine(ReadFile(dir_ / "second/Izlaz.log"), "", {"second"}));
  EXPECT_EQ(ReadFile(dir_ / "Izlaz.log").substr(20), "first\t\r\n");
}

// before_ and after_ are set by hand because Log wraps only LOGFILE. The file is appended after
// "old" with no line break, nothing appears in the program folder, and a read-only target is left
// byte for byte.
TEST_F(LogFileTest, PisiWritesToTheFullPathItIsGiven) {
  kv::testing::MakeDirs(dir_ / "elsewhere");
  WriteFile(dir_ / "elsewhere/x.log", "old");
  before_ = std::time(nullptr);
  LOGFILE_PISI(dir_ / "elsewhere/x.log", {"a", "b"});
  after_ = std::time(nullptr);
  EXPECT_TRUE(IsPrefixPlusLine(ReadFile(dir_ / "elsewhere/x.log"), "old", {"a", "b"}));
  EXPECT_FALSE(fs::FileExists(dir_ / "x.log"));
  MakeReadOnly(dir_ / "elsewhere/x.log");
  const std::string kept = ReadFile(dir_ / "elsewhere/x.log");
  LOGFILE_PISI(dir_ / "elsewhere/x.log", {"c"});
  EXPECT_EQ(ReadFile(dir_ / "elsewhere/x.log"), kept);
}

// The file is created empty, existing bytes are kept, and a folder of that name stays a folder.
// The call works with and without the second argument.
TEST_F(LogFileTest, OtvoriCreatesAMissingFileAndNeverTruncates) {
  LOGFILE_OTVORI(dir_ / "new.log", Value::Num(1));
  EXPECT_TRUE(fs::FileExists(dir_ / "new.log"));
  EXPECT_EQ(ReadFile(dir_ / "new.log"), "");
  WriteFile(dir_ / "old.log", "keep me");
  LOGFILE_OTVORI(dir_ / "old.log");
  EXPECT_EQ(ReadFile(dir_ / "old.log"), "keep me");
  kv::testing::MakeDirs(dir_ / "folder.log");
  LOGFILE_OTVORI(dir_ / "folder.log");
  EXPECT_TRUE(fs::FolderExists(dir_ / "folder.log"));
}

// One VMAT case: its name for SCOPED_TRACE, the value, and the expected text.
struct VmatCase {
  const char* name;
  Value value;
  std::string text;
};

// Each element is followed by one blank, and a value that is no list gives "". Numbers are
// right-aligned in ten columns: 5 gives nine blanks and "5". Known decimals are printed with
// rounding half away from zero, so 0.125 and -0.125 give 0.13 and -0.13. A negative zero, or a
// value that rounds to zero, shows no sign. 1000000000 fills all ten columns. Num(42, 5, 0) still
// gets ten columns.
TEST(VmatTest, RendersEachElementFollowedByABlank) {
  const xb::Date date = xb::Date::FromYmd(2013, 12, 30);
  const VmatCase cases[] = {
      {"the example", Value::Arr({Value::Num(5), Value::Log(true), Value::Char("X")}), "         5 .T. X "},
      {"no list", Value(), ""},
      {"a text is no list", Value::Char("X"), ""},
      {"empty list", Value::Arr({}), ""},
      {"false", Value::Arr({Value::Log(false)}), ".F. "},
      {"date", Value::Arr({Value::Dat(date)}), "30.12.13 "},
      {"empty date", Value::Arr({Value::Dat(xb::Date())}), "  .  .  "
                                                           " "},
      {"NIL element", Value::Arr({Value()}), "NIL "},
      {"nested list", Value::Arr({Value::Arr({Value::Num(1)}), Value::Char("a")}), "{...} a "},
      {"memo with line breaks", Value::Arr({Value::Memo("a\r\nb")}), "a\r\nb "},
      {"text with zero bytes", Value::Arr({Value::Char(std::string("\0\xE7", 2))}), std::string("\0\xE7 ", 3)},
      {"empty text", Value::Arr({Value::Char(""), Value::Char("")}), "  "},
      {"negative whole", Value::Arr({Value::Num(-5)}), "        -5 "},
      {"zero", Value::Arr({Value::Num(0)}), "         0 "},
      {"negative zero", Value::Arr({Value::Num(-0.0)}), "         0 "},
      {"largest in ten", Value::Arr({Value::Num(999999999)}), " 999999999 "},
      {"smallest in ten", Value::Arr({Value::Num(-999999999)}), "-999999999 "},
      {"ten digits", Value::Arr({Value::Num(1000000000)}), "1000000000 "},
      {"known decimals", Value::Arr({Value::Num(5, 10, 2)}), "      5.00 "},
      {"negative with decimals", Value::Arr({Value::Num(-12.5, 10, 2)}), "    -12.50 "},
      {"rounds to zero", Value::Arr({Value::Num(-0.001, 10, 2)}), "      0.00 "},
      {"known zero decimals", Value::Arr({Value::Num(42, 5, 0)}), "        42 "},
      {"fraction, decimals unknown", Value::Arr({Value::Num(0.5)}), "       0.5 "},
      {"huge", Value::Arr({Value::Num(1e20)}), "     1e+20 "},
      {"half away from zero", Value::Arr({Value::Num(0.125, 10, 2), Value::Num(-0.125, 10, 2)}), "      0.13      -0.13 "},
  };
  // The same texts are expected under each locale, so the decimal separator never follows the
  // locale.
  kv::testing::InEachLocale([&] {
    for (const VmatCase& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(VMAT(c.value), c.text);
    }
  });
  // 10 + 1 for the number, 3 + 1 for .T., 1 + 1 for X: 17.
  EXPECT_EQ(VMAT(cases[0].value).size(), 17u);
}

// Only the shape is checked for these values: something is printed, it ends in the separating
// blank, and it is at least ten columns plus that blank.
TEST(VmatTest, NumbersThatAreNoNumbersStillRender) {
  for (double n : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::denorm_min()}) {
    for (int decimals : {-1, 0, 2}) {
      const std::string text = VMAT(Value::Arr({Value::Num(n, 10, decimals)}));
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.back(), ' ');
      EXPECT_GE(text.size(), 11u);
    }
  }
}

}  // namespace
}  // namespace kv
