#include "shell/row_deletion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "engine/job_view.h"
#include "engine/job_window.h"
#include "shell/grid_ops.h"

namespace kv {
namespace {

// Above this many rows the deletion takes the progress view and disables the jobs.
constexpr int kProgressViewAbove = 50;
// The bar moves when this many deletions have passed since it last moved.
constexpr int kProgressPeriodAbove = 100;

std::string Question(std::size_t selected) {
  return "Želite obrisati označene redove?\r\n\r\nOznačeno:" + std::to_string(selected);
}

}  // namespace

void BRISIREDOVE(JobWindow& window, GridOps& grid) {
  if (window.IsBusy()) return;
  const std::vector<int> asked_for = window.SelectedRows();
  if (asked_for.empty()) return;
  if (!window.AskYesNo(Question(asked_for.size()))) return;

  grid.SuspendGridRedraw();
  const int total = static_cast<int>(window.SelectedRows().size());
  std::optional<JobView> view;
  if (total > kProgressViewAbove) {
    view.emplace(window, false);
    window.SetLabel1("Brišem označene redove...");
  }

  int since_progress = 0;
  for (int w = 1; w <= total; ++w) {
    // Up to 50 rows nothing is disabled, so the user may have changed the
    // selection, or a second Delete may have taken the rows, while messages
    // were dispatched: what is no longer selected is not deleted.
    const std::vector<int> selected = window.SelectedRows();
    if (selected.empty()) break;
    grid.DeleteRow(selected.front());
    if (++since_progress > kProgressPeriodAbove) {
      since_progress = 0;
      window.SetProgress(static_cast<int>(static_cast<long long>(w) * 100 / total));
    }
    window.ProcessMessages();
  }

  if (view) {
    view->Close();
    window.SetLabel1("");
  }
  grid.ResumeGridRedraw();
  grid.RefreshGrid();
}

bool DeleteKeyApplies(QWidget* form, QKeyEvent* event) {
  if (form == nullptr || event == nullptr) return false;
  if (event->type() != QEvent::KeyPress || event->key() != Qt::Key_Delete) return false;
  if ((event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) != Qt::NoModifier) return false;
  return QApplication::activeWindow() == form;
}

}  // namespace kv
