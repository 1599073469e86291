/*
 * Implements the recording test window. Each call that changes the view or asks the user is first
 * rendered into `calls` by Record and then sets its state field, while the reads answer straight
 * from the public fields a test fills in. ProcessMessages counts its own calls and hands that
 * count to the test's hook, so a test can act at a chosen dispatch.
 */
#include "engine/testing/fake_window.h"

#include <stdexcept>

namespace kv::testing {

// Renders as name(arg1|arg2|…), or as the bare name when there are no arguments: SetProgress(40)
// gives "SetProgress(40)" and ShowGridView gives "ShowGridView".
void FakeWindow::Record(std::string_view name, const std::vector<std::string>& args) {
  std::string s(name);
  if (!args.empty()) {
    s += "(";
    for (size_t i = 0; i < args.size(); ++i) s += (i ? "|" : "") + args[i];
    s += ")";
  }
  calls.push_back(std::move(s));
}

std::vector<std::string> FakeWindow::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    // A call shorter than the prefix compares unequal here, so it never matches.
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  }
  return out;
}

std::vector<std::string> FakeWindow::RowTexts() const {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.rbr + "|" + r.datoteka + "|" + r.status);
  return out;
}

void FakeWindow::SetPaths(const std::vector<std::string>& paths) {
  // Numbering continues from the rows already there: two paths added to a grid of three become
  // rows 4 and 5.
  for (const auto& p : paths) rows.push_back({std::to_string(rows.size() + 1), p, ""});
}

int FakeWindow::RowCount() {
  return static_cast<int>(rows.size());
}

FileRow FakeWindow::GetRow(int n) {
  if (n < 1 || n > static_cast<int>(rows.size())) throw std::out_of_range("GetRow");
  return rows[n - 1];
}

void FakeWindow::SetRow(int n, const FileRow& row) {
  // The call is recorded before the bounds check, so an out-of-range row still appears in `calls`
  // before std::out_of_range is thrown.
  Record("SetRow", {std::to_string(n), row.rbr, row.datoteka, row.status});
  if (n < 1 || n > static_cast<int>(rows.size())) throw std::out_of_range("SetRow");
  rows[n - 1] = row;
}

std::vector<int> FakeWindow::SelectedRows() {
  return selection;
}

bool FakeWindow::OptionOn(Option option) {
  // Option values are taken as 1-based positions in the three-entry array; any other value throws
  // std::out_of_range from at().
  return options.at(static_cast<size_t>(option) - 1);
}

void FakeWindow::SetLabel1(std::string_view text) {
  Record("SetLabel1", {std::string(text)});
  label1 = text;
}

void FakeWindow::SetLabel2(std::string_view text) {
  Record("SetLabel2", {std::string(text)});
  label2 = text;
}

void FakeWindow::SetProgress(int percent) {
  Record("SetProgress", {std::to_string(percent)});
  progress = percent;
}

void FakeWindow::SetTitle(std::string_view text) {
  Record("SetTitle", {std::string(text)});
  title = text;
}

void FakeWindow::SetJobControlsEnabled(bool on, bool with_memo_option) {
  Record("SetJobControlsEnabled", {on ? "true" : "false", with_memo_option ? "true" : "false"});
  // The first seven controls follow `on`; the eighth changes only when with_memo_option is set and
  // otherwise keeps its last state.
  for (int i = 0; i < 7; ++i) enabled[i] = on;
  if (with_memo_option) enabled[7] = on;
}

bool FakeWindow::IsBusy() {
  // Busy is judged from the first control alone.
  return !enabled[0];
}

void FakeWindow::ShowProgressView() {
  Record("ShowProgressView");
  progress_view = true;
}

void FakeWindow::ShowGridView() {
  Record("ShowGridView");
  progress_view = false;
}

bool FakeWindow::Hidden() {
  return hidden;
}

std::optional<int> FakeWindow::Msgt(int seconds, std::string_view text, std::string_view title_text,
                                    std::string_view kind) {
  Record("Msgt", {std::to_string(seconds), std::string(text), std::string(title_text), std::string(kind)});
  // No choice is ever reported back.
  return std::nullopt;
}

bool FakeWindow::AskYesNo(std::string_view text) {
  Record("AskYesNo", {std::string(text)});
  if (answers.empty()) return false;
  const bool a = answers.front();
  answers.pop_front();
  return a;
}

void FakeWindow::ShowInfo(std::string_view text) { Record("ShowInfo", {std::string(text)}); }

void FakeWindow::ShowStop(std::string_view text) { Record("ShowStop", {std::string(text)}); }

void FakeWindow::StartProgram(std::string_view program, std::string_view parameter) {
  Record("StartProgram", {std::string(program), std::string(parameter)});
}

void FakeWindow::ProcessMessages() {
  Record("ProcessMessages");
  ++dispatches_;
  if (on_process_messages) on_process_messages(dispatches_);
}

}  // namespace kv::testing
