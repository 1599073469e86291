// A recording JobWindow for the tests: every call in order with its arguments,
// scripted answers to the questions, a grid of rows, a selection and options.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/job_window.h"

namespace kv::testing {

class FakeWindow : public JobWindow {
 public:
  // Every call that changes what the user sees or is asked (rows, labels,
  // progress, title, controls, views, boxes, dispatches, programs started), in
  // order, rendered as its name and, in brackets, its arguments joined by "|".
  // The reads (RowCount, GetRow, SelectedRows, OptionOn, IsBusy, Hidden) are
  // answered and not recorded: how often a job looks is its own business.
  std::vector<std::string> calls;

  std::vector<FileRow> rows;
  std::vector<int> selection;
  std::array<bool, 3> options{true, true, false};
  bool hidden = false;
  std::deque<bool> answers;  // AskYesNo; No when none is left

  // Runs at every ProcessMessages, after recording it, with its 1-based count.
  std::function<void(int)> on_process_messages;

  // The controls' states in the order button1 button2 button3 button5 button6
  // check1 check2 check3.
  std::array<bool, 8> enabled{true, true, true, true, true, true, true, true};
  bool progress_view = false;
  std::string title;
  std::string label1, label2;
  int progress = 0;

  // The calls whose rendering begins with `prefix`, in order.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
  // Rows as "rbr|datoteka|status".
  std::vector<std::string> RowTexts() const;
  // Adds rows numbered from 1 with empty statuses.
  void SetPaths(const std::vector<std::string>& paths);

  int RowCount() override;
  FileRow GetRow(int n) override;
  void SetRow(int n, const FileRow& row) override;
  std::vector<int> SelectedRows() override;
  bool OptionOn(Option option) override;
  void SetLabel1(std::string_view text) override;
  void SetLabel2(std::string_view text) override;
  void SetProgress(int percent) override;
  void SetTitle(std::string_view text) override;
  void SetJobControlsEnabled(bool on, bool with_memo_option) override;
  bool IsBusy() override;
  void ShowProgressView() override;
  void ShowGridView() override;
  bool Hidden() override;

  std::optional<int> Msgt(int seconds, std::string_view text, std::string_view title,
                          std::string_view kind) override;
  bool AskYesNo(std::string_view text) override;
  void ShowInfo(std::string_view text) override;
  void ShowStop(std::string_view text) override;
  void StartProgram(std::string_view program, std::string_view parameter) override;
  void ProcessMessages() override;

 private:
  void Record(std::string_view name, const std::vector<std::string>& args = {});
  int dispatches_ = 0;
};

}  // namespace kv::testing
