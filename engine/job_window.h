// JobWindow: the one interface through which the jobs reach the user interface.
//
// The main window implements it on its controls; tests use a recording fake.
// Rows are numbered from 1 by their current position (not by their Rbr text).
// Texts are UTF-8; paths are the file system's bytes.
#pragma once

#include <string_view>
#include <vector>

#include "engine/file_row.h"
#include "engine/notices.h"

namespace kv {

// The three options, numbered as the window numbers its check boxes.
enum class Option {
  kPack = 1,      // check1 "Pakiranje"
  kReindex = 2,   // check2 "Reindeksiranje"
  kMemoOnly = 3,  // check3 "Samo memo polja"
};

class JobWindow : public Notices {
 public:
  virtual int RowCount() = 0;
  // The three texts of row n, whole, whatever their length.
  virtual FileRow GetRow(int n) = 0;
  // Replaces the texts of row n; colours are worked out afresh, the selection stays.
  virtual void SetRow(int n, const FileRow& row) = 0;
  // Selected row positions, ascending; empty when none.
  virtual std::vector<int> SelectedRows() = 0;
  virtual bool OptionOn(Option option) = 0;
  virtual void SetLabel1(std::string_view text) = 0;
  virtual void SetLabel2(std::string_view text) = 0;
  virtual void SetProgress(int percent) = 0;  // 0..100
  virtual void SetTitle(std::string_view title) = 0;
  // Enables (on) or disables, in this order, button1, button2, button3, button5,
  // button6, check1, check2, and check3 only when with_memo_option.
  virtual void SetJobControlsEnabled(bool on, bool with_memo_option) = 0;
  // True while the recorded state of button1 is disabled.
  virtual bool IsBusy() = 0;
  // Hides the grid (suspending its redraw), then shows progress_1, label2 and
  // label1; each show of a hidden control dispatches the pending messages.
  virtual void ShowProgressView() = 0;
  // Hides progress_1, label2, label1; shows the grid (dispatching), resumes redraw.
  virtual void ShowGridView() = 0;
  // The /HIDE flag of the run.
  virtual bool Hidden() = 0;
};

}  // namespace kv
