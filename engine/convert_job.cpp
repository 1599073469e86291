#include "engine/convert_job.h"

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
#include "engine/texts.h"
#include "platform/base/table_commit.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/dbf/byte_map.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/ntx/key_taps.h"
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

// The character and memo fields the conversion rewrites: all but the skip list.
std::vector<int> ConvertedFields(const xb::Table& table) {
  std::vector<int> targets;
  for (int f = 1; f <= table.FieldCount(); ++f) {
    const char type = table.FieldType(f);
    if (type != 'C' && type != 'M') continue;
    const std::string bar_name = "|" + table.FieldName(f) + "|";
    if (kSkipFields.find(bar_name) != std::string_view::npos) continue;
    targets.push_back(f);
  }
  return targets;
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

  for (int p = start_row; p <= w.RowCount(); ++p) {
    const FileRow row = w.GetRow(p);
    const std::string& cbaza = row.datoteka;
    w.SetRow(p, row.WithStatus(texts::kRadim));
    w.SetLabel1(cbaza);
    w.SetProgress(RowProgress{p, count_at_start}.Percent());
    xb::Select(1);

    if (IsSkippedTable(cbaza)) {
      w.SetRow(p, row.WithStatus(texts::kPreskoceno));
      if (w.OptionOn(Option::kReindex) && !EndsWith(cbaza, "PROGRAM.DBF")) {
        w.SetLabel1(cbaza);
        w.SetLabel2(texts::kIndeks);
        w.ProcessMessages();
        REINDEKSIRAJ(w, cbaza, target);
      }
      w.ProcessMessages();
      continue;
    }

    try {
      xb::Use(cbaza);
    } catch (const xb::Error& e) {
      LogErrorEntry(texts::kOpenFailure, cbaza, e);
      continue;
    }

    xb::Table& table = xb::CurrentTable();
    table.GoTop();
    w.SetLabel1(cbaza);
    w.SetLabel2(texts::kPregledavam);
    bool convert = true;
    if (w.OptionOn(Option::kMemoOnly)) {
      convert = false;
      for (int f = 1; f <= table.FieldCount(); ++f) {
        if (table.FieldType(f) == 'M') convert = true;
      }
    }
    xb::RewriteSpec spec;
    if (convert) spec.fields = ConvertedFields(table);
    if (!spec.fields.empty()) spec.map = &map;
    // A table to convert is in hand from here to its commit: a close of the
    // window meanwhile takes effect once the table is finished.
    std::optional<TableInHand> in_hand;
    if (spec.map != nullptr) in_hand.emplace();
    w.SetRow(p, row.WithStatus(texts::kOk));
    spec.drop_deleted = w.OptionOn(Option::kPack);
    if (spec.drop_deleted) {
      w.SetLabel1(cbaza);
      w.SetLabel2(texts::Joined({texts::kPakiram, cbaza}));
      w.ProcessMessages();
    }
    // The conversion and the pack in one pass into new files; the index files
    // are built from those; nothing of the originals changes before the
    // commit, which puts the whole set in place.
    base::TableCommit commit(table.real_path());
    const bool rewrite = spec.map != nullptr || spec.drop_deleted;
    const bool reindex = w.OptionOn(Option::kReindex);
    // The rewrite takes the keys of the index files to be built from the new
    // table as it writes the records, where they come straight from the
    // record bytes, as the rebuild would take them: with its code page current.
    std::optional<xb::ntx::KeyTaps> taps;
    if (rewrite && reindex) {
      const cp::CodePage was = cp::Current();
      cp::SetCurrent(target);
      taps.emplace(table, IndexPathsOf(cbaza));
      cp::SetCurrent(was);
      if (!taps->empty()) spec.written = &*taps;
    }
    std::unique_ptr<xb::Table> fresh;
    if (rewrite) fresh = table.RewriteInto(commit, spec);
    bool whole = true;
    if (reindex) {
      w.SetLabel1(cbaza);
      w.SetLabel2(texts::kIndeks);
      w.ProcessMessages();
      REINDEKSIRAJ(w, cbaza, [&](const std::string& path, const std::string& index_path) {
        xb::ntx::KeyTaps* keys = taps ? &*taps : nullptr;
        if (!RebuildIndexInto(path, fresh ? *fresh : table, index_path, target, commit, keys)) whole = false;
      });
    }
    taps.reset();
    fresh.reset();
    if (whole) {
      const base::IoResult r = commit.Commit();
      if (!r.ok()) throw xb::dbf::MakeError(xb::dbf::Fault::kWrite, r.path, r.err);
    } else {
      // An index file that could not be rebuilt keeps the whole table as it
      // was: a converted table must not stand beside an index of its old text.
      commit.Abandon();
      w.SetRow(p, row.WithStatus(texts::kRadim));
    }
    xb::Select(1);
    xb::CloseArea();
    // The table is finished: a close recorded meanwhile ends the process here.
    in_hand.reset();
    w.ProcessMessages();
  }

  LOGFILE(texts::kOutputLog,
          {LogWord(texts::kGotovoVrijeme) + ElapsedText(start_time, SecondsOfDay())});
  if (!w.Hidden()) {
    MSGT(10, texts::Joined({texts::kConvertDone, ElapsedText(start_time, SecondsOfDay())}));
  }
  view.Close();
}

}  // namespace kv
