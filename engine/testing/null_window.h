// A window nobody sees, for tests and benchmarks that need a JobWindow but
// watch none of it: it holds a grid of rows and the busy flag, and is what a
// batch run with /HIDE finds. Nothing is selected, the options stand at their
// start values, no box is shown (a question is answered No, a timed one gives
// no value), nothing is dispatched and no program is started. Derive from it
// and override what a test watches.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/job_window.h"

namespace kv::testing {

class NullWindow : public JobWindow {
 public:
  std::vector<FileRow> rows;
  bool busy = false;

  int RowCount() override { return static_cast<int>(rows.size()); }
  FileRow GetRow(int n) override { return rows.at(n - 1); }
  void SetRow(int n, const FileRow& row) override { rows.at(n - 1) = row; }
  std::vector<int> SelectedRows() override { return {}; }
  bool OptionOn(Option option) override { return option != Option::kMemoOnly; }
  void SetLabel1(std::string_view) override {}
  void SetLabel2(std::string_view) override {}
  void SetProgress(int) override {}
  void SetTitle(std::string_view) override {}
  void SetJobControlsEnabled(bool on, bool) override { busy = !on; }
  bool IsBusy() override { return busy; }
  void ShowProgressView() override {}
  void ShowGridView() override {}
  bool Hidden() override { return true; }

  std::optional<int> Msgt(int, std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  bool AskYesNo(std::string_view) override { return false; }
  void ShowInfo(std::string_view) override {}
  void ShowStop(std::string_view) override {}
  void StartProgram(std::string_view, std::string_view) override {}
  void ProcessMessages() override {}
};

}  // namespace kv::testing
