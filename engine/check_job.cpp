#include "engine/check_job.h"

#include <optional>

#include "engine/error_entry.h"
#include "engine/indexes.h"
#include "engine/job_view.h"
#include "engine/keyfuncs.h"
#include "engine/log_text.h"
#include "engine/logfile.h"
#include "engine/texts.h"
#include "platform/fs/files.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/workarea.h"

namespace kv {

namespace {

// Opens the table, and the index file when one is given, in work area 1; a
// failure becomes an error-log entry. The area is closed afterwards either way.
bool TryOpen(const std::string& table_path, const std::optional<std::string>& index_path) {
  bool ok = true;
  try {
    xb::Use(table_path);
    if (index_path) xb::SetIndex(*index_path);
  } catch (const xb::Error& e) {
    LogErrorEntry(texts::kTableFailure, table_path, e);
    ok = false;
  }
  xb::Select(1);
  xb::CloseArea();
  return ok;
}

}  // namespace

void PROVJERI(JobWindow& w, cp::CodePage page) {
  const int count_at_start = w.RowCount();
  const std::string error_log = ProgramFilePath(texts::kErrorLog);
  fs::RemoveFile(error_log);
  CKODSTRANA = cp::Name(page);
  JobView view(w, false, texts::kTitleCheck);
  LOGFILE(texts::kOutputLog, {LogWord(texts::kProvjeraPodataka)});

  int errors = 0;
  for (int n = 1; n <= w.RowCount(); ++n) {
    const std::string path = w.GetRow(n).datoteka;
    const std::optional<IndexFiles> found =
        ForEachIndexOfRow(w, path, RowProgress{n, count_at_start}, [&](const std::string& index_path) {
          xb::Select(1);
          w.ProcessMessages();
          xb::Select(1);
          if (!TryOpen(path, index_path)) ++errors;
        });
    if (found && found->names.empty()) {
      xb::Select(1);
      if (!TryOpen(path, std::nullopt)) ++errors;
    }
  }

  // The result box waits with the controls enabled and the progress view up.
  view.EnableControls();
  if (errors == 0) {
    w.ShowInfo(texts::kCheckClean);
  } else {
    w.ShowStop(texts::kCheckErrors);
  }
  view.Close();
  if (fs::FileExists(error_log)) w.StartProgram(texts::kNotepad, error_log);
}

}  // namespace kv
