/*
 * Rebuilds, in the mode of page, every index file of each grid row's table, then restores the
 * controls, shows a ten-second notice unless the window is hidden, and closes the view.
 */
#include "engine/reindex_job.h"

#include "engine/indexes.h"
#include "engine/job_view.h"
#include "engine/keyfuncs.h"
#include "engine/notices.h"
#include "engine/texts.h"

namespace kv {

void SVEREINDEKSIRAJ(JobWindow& w, cp::CodePage page) {
  // Kept from the start so every progress value is measured against the grid as it was.
  const int count_at_start = w.RowCount();
  CKODSTRANA = cp::Name(page);
  JobView view(w, false, texts::Joined({texts::kTitleReindexOpen, cp::Name(page), ")"}));

  for (int n = 1; n <= w.RowCount(); ++n) {
    const std::string path = w.GetRow(n).datoteka;
    ForEachIndexOfRow(w, path, RowProgress{n, count_at_start}, [&](const std::string& index_path) {
      w.ProcessMessages();
      REBUILDINDEX(path, index_path, page);
    });
  }

  // The controls come back before the notice, the grid only after it.
  view.EnableControls();
  if (!w.Hidden()) MSGT(10, texts::kReindexDone);
  view.Close();
}

}  // namespace kv
