/*
 * Builds the frame for the job tests and gives them log lines and copied golden files. SetUp
 * points the program folder at prog_, installs w_ as the notices, registers the public functions,
 * makes 852 current with CKODSTRANA "437", and fixes the clock at 10 * 3600. TearDown puts the
 * same code page and CKODSTRANA back, so every test starts from the same globals.
 */
#include "engine/testing/job_fixture.h"

#include "engine/clock.h"
#include "engine/keyfuncs.h"
#include "engine/notices.h"
#include "engine/testing/job_files.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/files.h"
#include "platform/xbase/workarea.h"

namespace kv::testing {

void JobTest::SetUp() {
  kv::fs::SetProgramFolderForTesting(prog_.path());
  SetNotices(&w_);
  RegisterPublicFunctions();
  cp::SetCurrent(cp::CodePage::k852);
  CKODSTRANA = "437";
  SetClockForTesting([] { return 10 * 3600; });
}

void JobTest::TearDown() {
  // Work areas are closed first, while the test's clock and notices are still installed.
  xb::CloseAll();
  SetClockForTesting({});
  SetNotices(nullptr);
  kv::fs::SetProgramFolderForTesting("");
  cp::SetCurrent(cp::CodePage::k852);
  CKODSTRANA = "437";
}

std::vector<std::string> JobTest::OutLog() const { return LogLines(prog_ / "Izlaz.log"); }
std::vector<std::string> JobTest::ErrLog() const { return LogLines(prog_ / "kvterr.log"); }

std::string JobTest::Golden(const std::string& set, const std::string& sub) {
  // An empty sub copies straight into data_ itself.
  const std::string dest = sub.empty() ? data_.path() : data_ / sub;
  CopyGolden(set, dest);
  return dest;
}

std::string JobTest::KupciTable(const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& indexes) {
  const auto golden = GoldenDir("cp437");
  const std::string path = data_ / (name + ".DBF");
  CopyWritable(golden + "/KUPCI.DBF", path);
  CopyWritable(golden + "/KUPCI.DBT", data_ / (name + ".DBT"));
  for (const auto& [file, from] : indexes) CopyWritable(golden + "/" + from, data_ / file);
  return path;
}

}  // namespace kv::testing
