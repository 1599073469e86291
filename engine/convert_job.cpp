#include "engine/convert_job.h"

#include <algorithm>
#include <optional>

#include "engine/clock.h"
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

// Throws what the work met at `stage`, if it met it there.
void ThrowIfFailedAt(const TableWork& work, TableWork::Stage stage) {
  if (work.failure && work.failed_at == stage) std::rethrow_exception(work.failure);
}

}  // namespace

bool IsSkippedTable(const std::string& path) {
  return EndsWith(path, "KL__STAT.DBF") || EndsWith(path, "GL__STAT.DBF") || EndsWith(path, "PRINTER.DBF") ||
         EndsWith(path, "PROGRAM.DBF");
}

void RADI(JobWindow& w, cp::CodePage target) {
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

  // The work on the tables to come goes on ahead of the window; the window
  // still shows each table's steps in its turn, as they would come one table
  // after the other, and each table is committed only once its turn came.
  const TablePlan plan = PlanOf(w);
  // Rebuilds make the target current, and it stays so: made current before
  // any of them runs, no rebuild ahead sees another.
  if (plan.reindex) cp::SetCurrent(target);
  TablesAhead ahead(plan, target, map, AheadWorkers());
  SetBeforeEnd([&ahead] { ahead.Stop(); });
  struct ClearBeforeEnd {
    ~ClearBeforeEnd() { SetBeforeEnd(nullptr); }
  } clear_before_end;

  for (int p = start_row; p <= w.RowCount(); ++p) {
    // Options changed meanwhile: the work ahead was planned on the old ones.
    const TablePlan now = PlanOf(w);
    if (now != ahead.plan()) ahead.Stop();
    while (!ahead.stopped() && ahead.last_offered() < std::min(w.RowCount(), p + int(AheadWorkers()))) {
      const int q = std::max(ahead.last_offered() + 1, p);
      const std::string path = w.GetRow(q).datoteka;
      ahead.Offer(q, path, IsSkippedTable(path));
    }
    ahead.ThrowFailure();

    const FileRow row = w.GetRow(p);
    const std::string& cbaza = row.datoteka;
    w.SetRow(p, row.WithStatus(texts::kRadim));
    w.SetLabel1(cbaza);
    w.SetProgress(RowProgress{p, count_at_start}.Percent());
    xb::Select(1);

    std::optional<TableWork> work;
    if (!ahead.stopped()) {
      TablesAhead::Taken taken = ahead.Take(p, cbaza);
      if (taken.mismatch) ahead.Stop();
      work = std::move(taken.work);
    }
    // Done here: after every commit before it.
    const bool in_hand_row = !work.has_value();
    if (in_hand_row && !ahead.stopped()) ahead.Drain();

    if (IsSkippedTable(cbaza)) {
      w.SetRow(p, row.WithStatus(texts::kPreskoceno));
      if (w.OptionOn(Option::kReindex) && !EndsWith(cbaza, "PROGRAM.DBF")) {
        w.SetLabel1(cbaza);
        w.SetLabel2(texts::kIndeks);
        w.ProcessMessages();
        REINDEKSIRAJ(w, cbaza, target);
      }
      ahead.Release(p);
      w.ProcessMessages();
      continue;
    }

    if (!work) work = DoTableWork(cbaza, now, target, map);
    ThrowIfFailedAt(*work, TableWork::Stage::kOpen);
    // The row is done with: its work committed (or only closed) behind the
    // job, or here; its files free again.
    auto done_with = [&](bool commit) {
      if (in_hand_row) {
        work.reset();
        ahead.Release(p);
      } else {
        ahead.Commit(p, std::move(*work), commit);
      }
    };
    if (work->open_error) {
      LogErrorEntry(texts::kOpenFailure, cbaza, *work->open_error);
      done_with(false);
      continue;
    }

    w.SetLabel1(cbaza);
    w.SetLabel2(texts::kPregledavam);
    // A table to convert is in hand from here to its commit: a close of the
    // window meanwhile takes effect once the table is finished.
    std::optional<TableInHand> in_hand;
    if (work->converts) in_hand.emplace();
    w.SetRow(p, row.WithStatus(texts::kOk));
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
      REINDEKSIRAJ(w, cbaza, work->indexes, [&](const std::string& path, const std::string&) {
        if (i == work->index_errors.size()) ThrowIfFailedAt(*work, TableWork::Stage::kIndex);
        if (const std::optional<xb::Error>& e = work->index_errors.at(i++)) {
          LogErrorEntry(texts::kTableFailure, path, *e);
        }
      });
    }
    if (work->whole()) {
      if (in_hand_row) {
        const base::IoResult r = work->commit->Commit();
        if (!r.ok()) throw xb::dbf::MakeError(xb::dbf::Fault::kWrite, r.path, r.err);
      }
    } else {
      // An index file that could not be rebuilt keeps the whole table as it
      // was: a converted table must not stand beside an index of its old text.
      work->commit->Abandon();
      w.SetRow(p, row.WithStatus(texts::kRadim));
    }
    xb::Select(1);
    xb::CloseArea();
    done_with(work->whole());
    // The table is finished: a close recorded meanwhile ends the process here.
    in_hand.reset();
    w.ProcessMessages();
  }
  // Every table committed before the job says it is done.
  ahead.Stop();
  ahead.ThrowFailure();

  LOGFILE(texts::kOutputLog,
          {LogWord(texts::kGotovoVrijeme) + ElapsedText(start_time, SecondsOfDay())});
  if (!w.Hidden()) {
    MSGT(10, texts::Joined({texts::kConvertDone, ElapsedText(start_time, SecondsOfDay())}));
  }
  view.Close();
}

}  // namespace kv
