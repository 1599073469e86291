#include "engine/table_work.h"

#include "engine/convert_job.h"
#include "engine/texts.h"
#include "platform/xbase/ntx/key_taps.h"

namespace kv {

namespace {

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

void Rewrite(TableWork& work, cp::CodePage target, const xb::dbf::ByteMap& map,
             const std::optional<IndexFiles>* indexes) {
  xb::Table& table = *work.table;
  table.GoTop();
  xb::RewriteOptions options;
  if (!work.plan.memo_only || table.header().HasMemoFields()) options.fields = ConvertedFields(table);
  if (!options.fields.empty()) options.map = &map;
  work.converts = options.map != nullptr;
  options.drop_deleted = work.plan.pack;
  // The conversion and the pack in one pass into new files; the index files
  // are built from those; nothing of the originals changes before the
  // commit, which puts the whole set in place.
  work.commit = std::make_unique<base::TableCommit>(table.path());
  const bool rewrite = options.map != nullptr || options.drop_deleted;
  if (work.plan.reindex) work.indexes = indexes ? *indexes : IndexFilesOf(work.path);
  // The rewrite takes the keys of the index files to be built from the new
  // table as it writes the records, where they come straight from the
  // record bytes, as the rebuild would take them: with its code page current.
  std::optional<xb::ntx::KeyTaps> taps;
  if (rewrite && work.indexes) {
    const std::vector<std::string> paths = PathsOf(*work.indexes);
    taps.emplace(table, paths);
    if (!taps->empty()) options.written = &*taps;
  }
  std::unique_ptr<xb::Table> fresh;
  if (rewrite) fresh = table.RewriteInto(*work.commit, options);
  work.failed_at = TableWork::Stage::kIndex;
  if (work.indexes) {
    xb::ntx::KeyTaps* keys = taps ? &*taps : nullptr;
    for (const std::string& index : PathsOf(*work.indexes)) {
      work.index_errors.push_back(RebuildIndexInto(fresh ? *fresh : table, index, target, *work.commit, keys));
    }
  }
  work.failed_at = TableWork::Stage::kNone;
}

}  // namespace

TableWork DoTableWork(const std::string& path, const TablePlan& plan, cp::CodePage target,
                      const xb::dbf::ByteMap& map, const std::optional<IndexFiles>* indexes) {
  TableWork work;
  work.path = path;
  work.plan = plan;
  work.failed_at = TableWork::Stage::kOpen;
  // The table is opened in the process's code page, as the job's open would;
  // the keys and rebuilds go by the target, on this thread only.
  const cp::CodePage open_page = cp::Current();
  try {
    try {
      work.table = xb::Table::Open(path, open_page);
    } catch (const xb::Error& e) {
      work.open_error = e;
      work.failed_at = TableWork::Stage::kNone;
      return work;
    }
    work.failed_at = TableWork::Stage::kRewrite;
    const cp::ThreadPage page(target);
    Rewrite(work, target, map, indexes);
  } catch (...) {
    work.failure = std::current_exception();
  }
  return work;
}

}  // namespace kv
