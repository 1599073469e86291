// The busy stretch of a job on its window: from disabling the job controls and
// switching to the progress view, to enabling the controls again and bringing
// the grid back. The jobs (and the shell's long row deletion) open it the same
// way and differ only in what they do between enabling the controls and
// showing the grid, so both steps are the caller's to time.
#pragma once

#include <string_view>

#include "engine/job_window.h"

namespace kv {

class JobView {
 public:
  // Disables the job controls (check3 as well when with_memo_option), shows
  // the progress view and then, when one is given, the title of the job.
  JobView(JobWindow& window, bool with_memo_option, std::string_view title = {});
  // Closes the stretch if nobody did. Not while an error passes: the error
  // report ends the process, and showing the grid would dispatch messages
  // under it.
  ~JobView();
  JobView(const JobView&) = delete;
  JobView& operator=(const JobView&) = delete;

  // Enables the job controls again; only the first call does so.
  void EnableControls();
  // Enables the controls if not done yet, shows the grid view and, when the
  // stretch set a title, sets the idle title "Tresk: 16bit -> 32bit ".
  // Only the first call does anything.
  void Close();

 private:
  JobWindow& window_;
  const bool with_memo_option_;
  const bool titled_;
  const int exceptions_at_start_;
  bool enabled_ = false;
  bool closed_ = false;
};

}  // namespace kv
