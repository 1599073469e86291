#include "engine/error_entry.h"

#include <gtest/gtest.h>

#include "engine/log_text.h"
#include "engine/testing/job_files.h"
#include "engine/testing/job_fixture.h"
#include "platform/base/path.h"
#include "platform/codepage/codepage.h"

namespace kv {
namespace {

using kv::testing::JobTest;
// A path as the log shows it: with the system's separator ('\\' on Windows).
using base::Shown;

// "Čačak" and "Šuma" in UTF-8, as a path on this platform spells them.
const std::string kPath = "/d/\xC4\x8C" "a\xC4\x8D" "ak/\xC5\xA0UMA.DBF";

TEST(LogPath, PathsGoToTheLogInTheCurrentCodePage) {
  struct Case {
    cp::CodePage page;
    std::string expected;
  } cases[] = {
      {cp::CodePage::k852, "/d/\xAC" "a\x9F" "ak/\xE6UMA.DBF"},
      {cp::CodePage::k437, "/d/?a?ak/?UMA.DBF"},  // 437 has none of these letters
  };
  for (const auto& c : cases) {
    cp::SetCurrent(c.page);
    EXPECT_EQ(LogPath(kPath), Shown(c.expected));
    // Bytes that are no UTF-8 (a name in a code page already) go as they are.
    EXPECT_EQ(LogPath("/d/\xFF\xFE.DBF"), Shown("/d/\xFF\xFE.DBF"));
    EXPECT_EQ(LogPath("/d/\xE6uma.DBF"), Shown("/d/\xE6uma.DBF"));
  }
  cp::SetCurrent(cp::CodePage::k852);
}

class ErrorEntryTest : public JobTest {};

TEST_F(ErrorEntryTest, FourItemsByteForByte) {
  xb::Error own("DBFNTX", xb::kEgOpen, 1001, "\x9F" "ita", kPath);  // description in 852 bytes
  xb::Error with_args("BASE", xb::kEgArg, 1102, "Gre\xE7ka argumenta", "", "UPPER");
  with_args.WithArgs({xb::Value::Num(5), xb::Value::Log(true), xb::Value::Char("X")});

  struct Case {
    const char* prefix;
    const xb::Error* error;
    std::vector<std::string> items;
  } cases[] = {
      {"Greška otvaranja baze:", &own,
       {"Gre\x9Aka otvaranja baze:/d/\xAC" "a\x9F" "ak/\xE6UMA.DBF", "Operacija: -",
        "Opis: \x9F" "ita /d/\xAC" "a\x9F" "ak/\xE6UMA.DBF", ""}},
      {"Greška na bazi:", &with_args,
       {"Gre\x9Aka na bazi:/d/\xAC" "a\x9F" "ak/\xE6UMA.DBF", "Operacija: UPPER-", "Opis: Gre\xE7ka argumenta ",
        "         5 .T. X "}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> shown;
    for (const std::string& item : c.items) shown.push_back(Shown(item));
    EXPECT_EQ(ErrorEntryItems(c.prefix, kPath, *c.error), shown);
  }
  LogErrorEntry("Greška na bazi:", kPath, own);
  EXPECT_EQ(ErrLog(), std::vector<std::string>{Shown("Gre\x9Aka na bazi:/d/\xAC" "a\x9F" "ak/\xE6UMA.DBF\tOperacija: -\t"
                                                     "Opis: \x9F" "ita /d/\xAC" "a\x9F" "ak/\xE6UMA.DBF\t\t")});
}

}  // namespace
}  // namespace kv
