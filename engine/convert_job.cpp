#include "engine/convert_job.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/clock.h"
#include "engine/committer.h"
#include "engine/error_entry.h"
#include "engine/exit_control.h"
#include "engine/indexes.h"
#include "engine/job_view.h"
#include "engine/keyfuncs.h"
#include "engine/letters.h"
#include "engine/log_text.h"
#include "engine/logfile.h"
#include "engine/tables_ahead.h"
#include "engine/table_work.h"
#include "engine/texts.h"
#include "platform/base/open_files.h"
#include "platform/base/table_commit.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/dbf/byte_map.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/ntx/parallel.h"
#include "platform/xbase/workarea.h"

namespace kv {

namespace {

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The letter conversion as a table of bytes. Both directions exchange each byte
// on its own, whatever surrounds it, and keep every other one, so passing the
// 256 bytes through once gives the whole conversion; the table engine then
// applies it as it writes the records, without a value per field.
xb::dbf::ByteMap LetterMap(bool to_852) {
  std::string all(256, '\0');
  for (size_t b = 0; b < all.size(); ++b) all[b] = static_cast<char>(b);
  return xb::dbf::ByteMap(to_852 ? YUSK2LATIN(all) : KORVALT(all));
}

// How many tables are worked on ahead of the one in the window. (Beyond
// three they gain nothing: they then wait on each other's disk.)
unsigned AheadWorkers() {
  const unsigned cores = xb::ntx::WorkerCount();
  return cores >= 8 ? 3 : cores >= 4 ? 2 : 1;
}

TablePlan PlanOf(JobWindow& w) {
  TablePlan plan;
  plan.memo_only = w.OptionOn(Option::kMemoOnly);
  plan.pack = w.OptionOn(Option::kPack);
  plan.reindex = w.OptionOn(Option::kReindex);
  return plan;
}

// The descriptors the job's works may hold at once: the process's limit less
// what the rest of the program may need meanwhile.
int DescriptorBudgetTotal() {
  const int limit = base::OpenFileLimit();
  return limit - std::max(16, limit / 8);
}

// Throws what the work met at `stage`, if it met it there.
void ThrowIfFailedAt(const TableWork& work, TableWork::Stage stage) {
  if (work.failure && work.failed_at == stage) std::rethrow_exception(work.failure);
}

}  // namespace

bool IsSkippedTable(const std::string& path) {
  return EndsWith(path, "KL__STAT.DBF") || EndsWith(path, "GL__STAT.DBF") || EndsWith(path, "PRINTER.DBF") ||
         EndsWith(path, "PROGRAM.DBF");
}

void RADI(JobWindow& w, cp::CodePage target) { RADI(w, target, PipelineStages{}); }

void RADI(JobWindow& w, cp::CodePage target, const PipelineStages& stages) {
  const int count_at_start = w.RowCount();
  const int start_time = SecondsOfDay();

  int start_row = 1;
  const std::vector<int> selected = w.SelectedRows();
  if (!selected.empty() && selected.front() != 1) {
    const int s = selected.front();
    if (w.AskYesNo(texts::Joined({texts::kAskStartAtSelection, std::to_string(s)}))) {
      start_row = s;
    } else if (!w.AskYesNo(texts::kAskStartAtFirst)) {
      return;
    }
  }

  CKODSTRANA = cp::Name(target);
  const bool to_852 = target == cp::CodePage::k852;
  const xb::dbf::ByteMap map = LetterMap(to_852);
  JobView view(w, true, to_852 ? texts::kTitleTo852 : texts::kTitleTo437);

  // The work on the tables to come goes on ahead of the window and every
  // table is committed behind it; the window still shows each table's steps
  // in its turn, and its "OK" and log lines once it is on disk.
  const TablePlan plan = PlanOf(w);
  // Rebuilds make the target current, and it stays so.
  if (plan.reindex) cp::SetCurrent(target);
  base::DescriptorBudget budget(DescriptorBudgetTotal());
  // The rows begun and not yet shown, as they were before: after a failure
  // behind the window, those after it are put back.
  std::map<int, FileRow> begun;
  TablesAhead ahead(plan, target, map, stages.ahead ? AheadWorkers() : 0, budget);
  Committer committer(stages, budget, [&ahead](int row) { ahead.Release(row); });
  // A close of the window: the work ahead dropped, everything handed on
  // disk, its rows shown; a failure goes to the error report.
  SetBeforeEnd([&] {
    ahead.Stop();
    committer.Drain();
  });
  struct ClearBeforeEnd {
    ~ClearBeforeEnd() { SetBeforeEnd(nullptr); }
  } clear_before_end;

  try {
    for (int p = start_row; p <= w.RowCount(); ++p) {
      committer.Publish();
      // Options changed meanwhile: the work ahead was planned on the old ones.
      const TablePlan now = PlanOf(w);
      if (now != ahead.plan()) ahead.Stop();
      while (!ahead.stopped() && ahead.last_offered() < std::min(w.RowCount(), p + int(AheadWorkers()))) {
        const int q = std::max(ahead.last_offered() + 1, p);
        const std::string path = w.GetRow(q).datoteka;
        ahead.Offer(q, path, IsSkippedTable(path));
      }

      const FileRow row = w.GetRow(p);
      const std::string& cbaza = row.datoteka;
      begun.emplace(p, row);
      w.SetRow(p, row.WithStatus(texts::kRadim));
      w.SetLabel1(cbaza);
      w.SetProgress(RowProgress{p, count_at_start}.Percent());
      xb::Select(1);

      std::optional<TableWork> work;
      int descriptors = 0;
      if (!ahead.stopped()) {
        TablesAhead::Taken taken = ahead.Take(p, cbaza);
        if (taken.mismatch) ahead.Stop();
        work = std::move(taken.work);
        descriptors = taken.descriptors;
      }
      const bool in_hand_row = !work.has_value();
      // Done here: every earlier row closed first, so its files are free.
      if (in_hand_row) committer.Drain();

      if (IsSkippedTable(cbaza)) {
        w.SetRow(p, row.WithStatus(texts::kPreskoceno));
        begun.erase(p);
        if (w.OptionOn(Option::kReindex) && !EndsWith(cbaza, "PROGRAM.DBF")) {
          w.SetLabel1(cbaza);
          w.SetLabel2(texts::kIndeks);
          w.ProcessMessages();
          // Its lines too once its index files are on disk.
          const std::optional<IndexFiles> found = IndexFilesOf(cbaza);
          ShowIndexSteps(w, cbaza, found, [&](const std::string& path, const std::string& index) {
            REBUILDINDEX(path, index, target);
          });
          LogIndexLines(cbaza, found, {}, true);
        }
        committer.Hand(p, cbaza, std::nullopt, false, 0, nullptr);
        w.ProcessMessages();
        continue;
      }

      if (in_hand_row) {
        std::optional<IndexFiles> found;
        if (now.reindex) {
          found = IndexFilesOf(cbaza);
          cp::SetCurrent(target);
        }
        descriptors = DescriptorsFor(FilesOf(cbaza, found));
        if (!budget.TryTake(descriptors)) {
          // The works ahead hold what this table needs: it goes first.
          ahead.Stop();
          committer.Drain();
          budget.Take(descriptors);
        }
        work = DoTableWork(cbaza, now, target, map, &found);
      }
      ThrowIfFailedAt(*work, TableWork::Stage::kOpen);
      if (work->open_error) {
        const xb::Error error = *work->open_error;
        committer.Hand(p, cbaza, std::move(work), false, descriptors, [&begun, p, cbaza, error] {
          LogErrorEntry(texts::kOpenFailure, cbaza, error);
          begun.erase(p);
        });
        continue;
      }

      w.SetLabel1(cbaza);
      w.SetLabel2(texts::kPregledavam);
      // A table to convert is in hand from here until it is handed to be
      // committed: a close of the window meanwhile takes effect then, and the
      // close puts it on disk before the process ends.
      std::optional<TableInHand> in_hand;
      if (work->converts) in_hand.emplace();
      if (work->plan.pack) {
        w.SetLabel1(cbaza);
        w.SetLabel2(texts::Joined({texts::kPakiram, cbaza}));
        w.ProcessMessages();
      }
      ThrowIfFailedAt(*work, TableWork::Stage::kRewrite);
      if (work->plan.reindex) {
        w.SetLabel1(cbaza);
        w.SetLabel2(texts::kIndeks);
        w.ProcessMessages();
        size_t i = 0;
        ShowIndexSteps(w, cbaza, work->indexes, [&](const std::string&, const std::string&) {
          if (i == work->index_errors.size()) ThrowIfFailedAt(*work, TableWork::Stage::kIndex);
          ++i;
        });
      }
      // An index file that could not be rebuilt keeps the whole table as it
      // was: a converted table must not stand beside an index of its old text.
      const bool whole = work->whole();
      if (!whole) work->commit->Abandon();
      xb::Select(1);
      xb::CloseArea();
      const bool reindex = work->plan.reindex;
      std::optional<IndexFiles> indexes = work->indexes;
      std::vector<std::optional<xb::Error>> errors = work->index_errors;
      committer.Hand(p, cbaza, std::move(work), whole, descriptors,
                     [&w, &begun, p, row, whole, reindex, indexes = std::move(indexes), errors = std::move(errors)] {
                       if (whole) w.SetRow(p, row.WithStatus(texts::kOk));
                       if (reindex) LogIndexLines(row.datoteka, indexes, errors, whole);
                       begun.erase(p);
                     });
      // The table is handed over: a close recorded meanwhile ends the process here.
      in_hand.reset();
      w.ProcessMessages();
    }
    // Every table on disk, and shown, before the job says it is done.
    ahead.Stop();
    committer.Drain();
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    ahead.Stop();
    // A failure behind the window comes before this one: it is the earlier row's.
    try {
      committer.Drain();
    } catch (...) {
      failure = std::current_exception();
    }
    if (const int failed = committer.failed_row(); failed != 0) {
      // As if the rows had been done one after the other: the rows after the
      // failing one never begun, the failing one in hand.
      for (const auto& [r, before] : begun) {
        if (r > failed) w.SetRow(r, before);
      }
      if (const auto it = begun.find(failed); it != begun.end()) {
        w.SetRow(failed, it->second.WithStatus(texts::kRadim));
        w.SetLabel1(it->second.datoteka);
      }
    }
    std::rethrow_exception(failure);
  }

  LOGFILE(texts::kOutputLog,
          {LogWord(texts::kGotovoVrijeme) + ElapsedText(start_time, SecondsOfDay())});
  if (!w.Hidden()) {
    MSGT(10, texts::Joined({texts::kConvertDone, ElapsedText(start_time, SecondsOfDay())}));
  }
  view.Close();
}

}  // namespace kv
