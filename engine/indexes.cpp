#include "engine/indexes.h"

#include "engine/error_entry.h"
#include "engine/log_text.h"
#include "engine/texts.h"
#include "platform/base/ascii.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/files.h"
#include "platform/fs/listing.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/ntx/key_sort.h"
#include "platform/xbase/ntx/ntx_index.h"
#include "platform/xbase/workarea.h"

namespace kv {

namespace {

// The names of the files of `folder` ("" is the current one), hidden ones
// included, that `names` matches, in listing order.
std::vector<std::string> Names(const std::string& folder, const fs::NamePattern& names) {
  std::vector<std::string> out;
  for (auto& e : fs::ListFolder(folder, names, fs::ListKind::kFilesWithHidden, fs::Detail::kNames)) {
    out.push_back(std::move(e.name));
  }
  return out;
}

// Whether an index file's name (upper-cased) is one a table with this base
// name (upper-cased) takes as its own: base + ".NTX", or base + "_", any text
// and ".NTX".
bool Claims(const std::string& base, const std::string& upper_name) {
  if (upper_name.size() < base.size() + 4 || upper_name.compare(0, base.size(), base) != 0) return false;
  if (upper_name.compare(upper_name.size() - 4, 4, ".NTX") != 0) return false;
  return upper_name.size() == base.size() + 4 || (upper_name.size() >= base.size() + 5 && upper_name[base.size()] == '_');
}

// Leaves out the index files that another table of the folder takes as its
// own by name. Where the name is this table's own as well, the table with the
// longer base name is the more particular claim and keeps it, so that every
// such file still belongs to exactly one table.
std::vector<std::string> WithoutOtherTables(std::vector<std::string> names, const std::string& folder,
                                            const std::string& own_base) {
  if (names.empty()) return names;
  std::vector<std::string> others;
  for (const auto& table : Names(folder, fs::NamePattern("*.DBF"))) {
    std::string base = base::AsciiUpper(table.substr(0, table.size() - 4));
    if (base != own_base) others.push_back(std::move(base));
  }
  if (others.empty()) return names;
  std::vector<std::string> kept;
  for (auto& name : names) {
    const std::string upper = base::AsciiUpper(name);
    const bool own = Claims(own_base, upper);
    bool other = false;
    for (const auto& base : others) {
      if (Claims(base, upper) && (!own || base.size() > own_base.size())) {
        other = true;
        break;
      }
    }
    if (!other) kept.push_back(std::move(name));
  }
  return kept;
}

}  // namespace

bool EndsInDbf(const std::string& path) {
  const std::string tail = path.size() > 3 ? path.substr(path.size() - 3) : path;
  return base::AsciiUpper(tail) == "DBF";
}

IndexFiles FINDINDEXES(const std::string& table_path) {
  IndexFiles out;
  // The folder part with its last separator.
  out.cpath = table_path.substr(0, table_path.size() - fs::BaseName(table_path).size());
  // The patterns hang on the base (the path less its last four characters):
  // the folder it names, and its last part, the table's own name, whose '*'
  // and '?' are characters of that name and never wildcards.
  const std::string base = table_path.size() > 4 ? table_path.substr(0, table_path.size() - 4) : std::string();
  const std::string folder = fs::DirName(base);
  const std::string stem = fs::BaseName(base);
  const std::string own_base = base::AsciiUpper(stem);

  out.names = Names(folder, fs::NamePattern().Literal(stem + ".NTX"));
  if (!out.names.empty()) return out;

  out.names = WithoutOtherTables(Names(folder, fs::NamePattern().Literal(stem + "_").Wild("*.NTX")), folder,
                                 own_base);
  if (!out.names.empty()) return out;

  // Every "___" of the base becomes "??_"; in the folder part that leaves a
  // folder name no folder has, and nothing is found.
  if (folder.find("___") != std::string::npos) return out;
  fs::NamePattern wild;
  size_t from = 0;
  for (size_t at; (at = stem.find("___", from)) != std::string::npos; from = at + 3) {
    wild.Literal(std::string_view(stem).substr(from, at - from)).Wild("??_");
  }
  wild.Literal(std::string_view(stem).substr(from)).Wild("*.NTX");
  out.names = WithoutOtherTables(Names(folder, wild), folder, own_base);
  return out;
}

namespace {

// The table path as REINDEKSIRAJ takes it: without leading white space (blank,
// tab, CR, LF) and trailing blanks.
std::string TrimmedTablePath(const std::string& table_path) {
  size_t first = 0;
  while (first < table_path.size() &&
         (table_path[first] == ' ' || table_path[first] == '\t' || table_path[first] == '\r' ||
          table_path[first] == '\n')) {
    ++first;
  }
  size_t last = table_path.size();
  while (last > first && table_path[last - 1] == ' ') --last;
  return table_path.substr(first, last - first);
}

// The code page of a rebuild made current. The table's own code page for the
// rebuild: 852 named, in 437 none (the current one).
std::optional<cp::CodePage> MakeRebuildPageCurrent(cp::CodePage page) {
  cp::SetCurrent(page);
  if (page == cp::CodePage::k437) return std::nullopt;
  return page;
}

}  // namespace

std::optional<xb::Error> RebuildIndexInto(xb::Table& source, const std::string& index_path, cp::CodePage page,
                                          base::TableCommit& commit, xb::ntx::KeyTaps* taps) {
  // The page for this thread alone: works run on several at once.
  const cp::ThreadPage current(page);
  source.SetCodePage(page);
  try {
    const std::unique_ptr<xb::ntx::Index> index = xb::ntx::Index::Open(source, index_path);
    index->RebuildInto(commit, xb::ntx::kDefaultSortBudget, xb::ntx::WorkerCount(), taps);
    return std::nullopt;
  } catch (const xb::Error& e) {
    return e;
  }
}

void REBUILDINDEX(const std::string& table_path, const std::string& index_path, cp::CodePage code_page) {
  const std::optional<cp::CodePage> page = MakeRebuildPageCurrent(code_page);
  xb::Select(1);
  bool opened = false;
  try {
    xb::Use(table_path, page);
    xb::SetIndex(index_path);
    opened = true;
  } catch (const xb::Error& e) {
    LogErrorEntry(texts::kTableFailure, table_path, e);
  }
  if (opened) {
    // The engine replaces the index file only once the new one is complete, so
    // a failure here leaves the old file; it is logged like a failed open and
    // the caller goes on with the next index file.
    try {
      xb::Reindex();
    } catch (const xb::Error& e) {
      LogErrorEntry(texts::kTableFailure, table_path, e);
    }
  }
  xb::Select(1);
  xb::CloseArea();
}

void REINDEKSIRAJ(JobWindow& window, const std::string& table_path, cp::CodePage page) {
  REINDEKSIRAJ(window, table_path, [&](const std::string& path, const std::string& index_path) {
    REBUILDINDEX(path, index_path, page);
  });
}

namespace {

// ForEachIndexOfRow over the index files `found` for `path`.
void WalkIndexes(JobWindow& window, const std::string& path, const std::optional<IndexFiles>& found,
                 std::optional<RowProgress> row, const std::function<void(const std::string&)>& on_index) {
  LogWordAndPath(texts::kBaza, path);
  if (!found) return;
  for (const std::string& index_path : PathsOf(*found)) {
    LogWordAndPath(texts::kIndeks, index_path);
    if (row) window.SetLabel1(path);
    window.SetLabel2(texts::Joined({texts::kIndeks, index_path}));
    if (row) window.SetProgress(row->Percent());
    on_index(index_path);
  }
}

std::optional<IndexFiles> FoundFor(const std::string& path) {
  if (!EndsInDbf(path)) return std::nullopt;
  return FINDINDEXES(path);
}

}  // namespace

void REINDEKSIRAJ(JobWindow& window, const std::string& table_path, const IndexStep& rebuild) {
  REINDEKSIRAJ(window, table_path, IndexFilesOf(table_path), rebuild);
}

void REINDEKSIRAJ(JobWindow& window, const std::string& table_path, const std::optional<IndexFiles>& found,
                  const IndexStep& rebuild) {
  const std::string path = TrimmedTablePath(table_path);
  WalkIndexes(window, path, found, std::nullopt, [&](const std::string& index_path) {
    window.ProcessMessages();
    rebuild(path, index_path);
  });
}

void ShowIndexSteps(JobWindow& window, const std::string& table_path, const std::optional<IndexFiles>& found,
                    const IndexStep& rebuild) {
  if (!found) return;
  const std::string path = TrimmedTablePath(table_path);
  for (const std::string& index_path : PathsOf(*found)) {
    window.SetLabel2(texts::Joined({texts::kIndeks, index_path}));
    window.ProcessMessages();
    rebuild(path, index_path);
  }
}

void LogIndexLines(const std::string& table_path, const std::optional<IndexFiles>& found,
                   const std::vector<std::optional<xb::Error>>& errors, bool named) {
  const std::string path = TrimmedTablePath(table_path);
  if (named) LogWordAndPath(texts::kBaza, path);
  if (!found) return;
  size_t i = 0;
  for (const std::string& index_path : PathsOf(*found)) {
    if (named) LogWordAndPath(texts::kIndeks, index_path);
    if (i < errors.size() && errors[i]) LogErrorEntry(texts::kTableFailure, path, *errors[i]);
    ++i;
  }
}

std::optional<IndexFiles> IndexFilesOf(const std::string& table_path) { return FoundFor(TrimmedTablePath(table_path)); }

std::vector<std::string> PathsOf(const IndexFiles& found) {
  std::vector<std::string> out;
  for (const auto& name : found.names) out.push_back(found.cpath + name);
  return out;
}

std::optional<IndexFiles> ForEachIndexOfRow(JobWindow& window, const std::string& path,
                                            std::optional<RowProgress> row,
                                            const std::function<void(const std::string&)>& on_index) {
  std::optional<IndexFiles> found = FoundFor(path);
  WalkIndexes(window, path, found, row, on_index);
  return found;
}

}  // namespace kv
