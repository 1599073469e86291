#include "engine/indexes.h"

#include "engine/error_entry.h"
#include "engine/log_text.h"
#include "engine/texts.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/files.h"
#include "platform/fs/listing.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/ntx/ntx_index.h"
#include "platform/xbase/workarea.h"

namespace kv {

namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::vector<std::string> Names(const std::string& pattern) {
  std::vector<std::string> out;
  for (auto& e : fs::ListFolder(pattern, fs::ListKind::kFilesWithHidden, fs::Detail::kNames)) {
    out.push_back(std::move(e.name));
  }
  return out;
}

bool EndsWithNtx(const std::string& upper_name) {
  return upper_name.size() >= 4 && upper_name.compare(upper_name.size() - 4, 4, ".NTX") == 0;
}

// Leaves out the index files that belong to another table of the folder whose
// base name is longer than this table's and begins the index file's name.
std::vector<std::string> WithoutOtherTables(std::vector<std::string> names, const std::string& cpath,
                                            const std::string& own_base) {
  if (names.empty()) return names;
  std::vector<std::string> longer;
  for (const auto& table : Names(cpath + "*.DBF")) {
    if (table.size() < 4) continue;
    std::string base = UpperAscii(table.substr(0, table.size() - 4));
    if (base.size() > own_base.size()) longer.push_back(std::move(base));
  }
  if (longer.empty()) return names;
  std::vector<std::string> kept;
  for (auto& name : names) {
    const std::string upper = UpperAscii(name);
    bool other = false;
    for (const auto& base : longer) {
      if (upper == base + ".NTX" ||
          (upper.size() >= base.size() + 5 && upper.compare(0, base.size() + 1, base + "_") == 0 &&
           EndsWithNtx(upper))) {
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
  return UpperAscii(tail) == "DBF";
}

IndexFiles FINDINDEXES(const std::string& table_path) {
  IndexFiles out;
  const size_t slash = table_path.rfind(fs::kSep);
  out.cpath = slash == std::string::npos ? std::string() : table_path.substr(0, slash + 1);
  const std::string base = table_path.size() > 4 ? table_path.substr(0, table_path.size() - 4) : std::string();
  const std::string own_base =
      UpperAscii(base.size() > out.cpath.size() ? base.substr(out.cpath.size()) : std::string());

  out.names = Names(base + ".NTX");
  if (!out.names.empty()) return out;

  out.names = WithoutOtherTables(Names(base + "_*.NTX"), out.cpath, own_base);
  if (!out.names.empty()) return out;

  std::string wild;
  for (size_t i = 0; i < base.size();) {
    if (base.compare(i, 3, "___") == 0) {
      wild += "??_";
      i += 3;
    } else {
      wild += base[i++];
    }
  }
  out.names = WithoutOtherTables(Names(wild + "*.NTX"), out.cpath, own_base);
  return out;
}

namespace {

// The code page of a rebuild made current: exactly "437" is 437, anything
// else 852. The table's own code page for the rebuild; none (the current) in 437.
std::optional<cp::CodePage> MakeRebuildPageCurrent(const std::string& code_page) {
  if (code_page == "437") {
    cp::SetCurrent(cp::CodePage::k437);
    return std::nullopt;
  }
  cp::SetCurrent(cp::CodePage::k852);
  return cp::CodePage::k852;
}

}  // namespace

bool RebuildIndexInto(const std::string& table_path, xb::Table& source, const std::string& index_path,
                      const std::string& code_page, base::TableCommit& commit) {
  source.SetCodePage(MakeRebuildPageCurrent(code_page).value_or(cp::Current()));
  try {
    const std::unique_ptr<xb::ntx::Index> index = xb::ntx::Index::Open(source, index_path);
    index->RebuildInto(commit);
    return true;
  } catch (const xb::Error& e) {
    LogErrorEntry(texts::kTableFailure, table_path, e);
    return false;
  }
}

void REBUILDINDEX(const std::string& table_path, const std::string& index_path, const std::string& code_page) {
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

void REINDEKSIRAJ(JobWindow& window, const std::string& table_path, const std::string& code_page) {
  REINDEKSIRAJ(window, table_path, [&](const std::string& path, const std::string& index_path) {
    REBUILDINDEX(path, index_path, code_page);
  });
}

void REINDEKSIRAJ(JobWindow& window, const std::string& table_path, const IndexStep& rebuild) {
  size_t first = 0;
  while (first < table_path.size() &&
         (table_path[first] == ' ' || table_path[first] == '\t' || table_path[first] == '\r' ||
          table_path[first] == '\n')) {
    ++first;
  }
  size_t last = table_path.size();
  while (last > first && table_path[last - 1] == ' ') --last;
  const std::string path = table_path.substr(first, last - first);

  ForEachIndexOfRow(window, path, std::nullopt, [&](const std::string& index_path) {
    window.ProcessMessages();
    rebuild(path, index_path);
  });
}

std::optional<IndexFiles> ForEachIndexOfRow(JobWindow& window, const std::string& path,
                                            std::optional<RowProgress> row,
                                            const std::function<void(const std::string&)>& on_index) {
  LogWordAndPath(texts::kBaza, path);
  if (!EndsInDbf(path)) return std::nullopt;
  IndexFiles found = FINDINDEXES(path);
  for (const auto& name : found.names) {
    const std::string index_path = found.cpath + name;
    LogWordAndPath(texts::kIndeks, index_path);
    if (row) window.SetLabel1(path);
    window.SetLabel2(texts::Joined({texts::kIndeks, index_path}));
    if (row) window.SetProgress(row->Percent());
    on_index(index_path);
  }
  return found;
}

}  // namespace kv
