#include "engine/job_view.h"

#include <exception>

#include "engine/texts.h"

namespace kv {

JobView::JobView(JobWindow& window, bool with_memo_option, std::string_view title)
    : window_(window),
      with_memo_option_(with_memo_option),
      titled_(!title.empty()),
      exceptions_at_start_(std::uncaught_exceptions()) {
  window_.SetJobControlsEnabled(false, with_memo_option_);
  window_.ShowProgressView();
  if (titled_) window_.SetTitle(title);
}

JobView::~JobView() {
  if (std::uncaught_exceptions() == exceptions_at_start_) Close();
}

void JobView::EnableControls() {
  if (enabled_) return;
  enabled_ = true;
  window_.SetJobControlsEnabled(true, with_memo_option_);
}

void JobView::Close() {
  if (closed_) return;
  closed_ = true;
  EnableControls();
  window_.ShowGridView();
  if (titled_) window_.SetTitle(texts::kTitleIdle);
}

}  // namespace kv
