// The frame of the job tests: a program folder for the logs, a data folder, the
// recording window installed as the notices, the public functions registered,
// code page 852 current and a clock that stands still.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/fake_window.h"
#include "platform/testing/temp_dir.h"

namespace kv::testing {

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::vector<std::string> OutLog() const;  // Izlaz.log lines without stamps
  std::vector<std::string> ErrLog() const;  // kvterr.log lines without stamps
  std::string ErrLogPath() const { return prog_ / "kvterr.log"; }
  // Copies a golden set into data_/<sub> and returns that folder.
  std::string Golden(const std::string& set, const std::string& sub = "");
  // A copy of the 437 KUPCI table (and its memo) in data_ as <name>.DBF, with
  // index files copied from golden ones: {file name, golden file}. Returns
  // the table's path.
  std::string KupciTable(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& indexes);

  TempDir prog_;
  TempDir data_;
  FakeWindow w_;
};

}  // namespace kv::testing
