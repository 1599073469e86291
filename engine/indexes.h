// The index files of one table: their search by name and their rebuild.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/job_window.h"
#include "platform/codepage/codepage.h"

namespace kv::base {
class TableCommit;
}
namespace kv::xb {
class Error;
class Table;
namespace ntx {
class KeyTaps;
}
}

namespace kv {

struct IndexFiles {
  std::string cpath;               // the table path up to and including its last '/'
  std::vector<std::string> names;  // AINDEKSI: file names, in listing order
};

// Tries, in turn, base + ".NTX", base + "_*.NTX", and base with every "___"
// made "??_" + "*.NTX" (base = the path less its last four characters); the
// first pattern that finds a file ends the search. The table's own name is
// taken literally: a '*' or '?' in it matches only itself. An index file that
// the second or third pattern finds but whose name another table of the same
// folder takes as its own (that table's base name + ".NTX", or + "_", any text
// and ".NTX", without regard to case) is left out, unless it is this table's
// own name too and the other table's base name is not the longer one.
IndexFiles FINDINDEXES(const std::string& table_path);

// Makes `page` current (it stays current afterwards), opens the table and the index file in work area 1,
// rebuilds the index and closes the area. A failure to open, or during the
// rebuild, goes to "kvterr.log"; the index file then stays as it was.
void REBUILDINDEX(const std::string& table_path, const std::string& index_path, cp::CodePage page);

// Logs the table and each index file, shows each in status label 2, dispatches
// before each and rebuilds it.
void REINDEKSIRAJ(JobWindow& window, const std::string& table_path, cp::CodePage page);
// The same steps with another rebuild of each index file: `rebuild` gets the
// trimmed table path and the index file's path.
using IndexStep = std::function<void(const std::string& table_path, const std::string& index_path)>;
void REINDEKSIRAJ(JobWindow& window, const std::string& table_path, const IndexStep& rebuild);

// REBUILDINDEX within a table's rewrite: the code page made current as there,
// the index file opened on `source` (the table's new contents) and built into
// a new file of `commit`, with the keys of `taps` where the rewrite took this
// index's. Nothing is logged and no window is touched, so it may run on any
// thread: the failure to open or build that REBUILDINDEX would write to
// "kvterr.log" is returned for the caller to log in its turn.
std::optional<xb::Error> RebuildIndexInto(xb::Table& source, const std::string& index_path, cp::CodePage page,
                                          base::TableCommit& commit, xb::ntx::KeyTaps* taps = nullptr);
// The index files REINDEKSIRAJ would rebuild for `table_path`, in its order,
// found as it finds them but without a log line or a window call: nothing for
// a path that does not end in DBF.
std::optional<IndexFiles> IndexFilesOf(const std::string& table_path);
// The full paths of `found`, in its order.
std::vector<std::string> PathsOf(const IndexFiles& found);

// REINDEKSIRAJ over index files found before (IndexFilesOf of the same path):
// the same log lines, window calls and dispatches, in the same order.
void REINDEKSIRAJ(JobWindow& window, const std::string& table_path, const std::optional<IndexFiles>& found,
                  const IndexStep& rebuild);

// REINDEKSIRAJ in two halves, for a rebuild whose lines may be written only
// once it is on disk. The window's steps: for each index file of `found`,
// shown in label 2 and a dispatch, then `rebuild` with the trimmed table path
// and the index file's path.
void ShowIndexSteps(JobWindow& window, const std::string& table_path, const std::optional<IndexFiles>& found,
                    const IndexStep& rebuild);
// The log lines: "Baza  :" and each "Indeks:" (when `named`), each index
// file's error-log entry (its `errors` entry, when it has one) after its line.
void LogIndexLines(const std::string& table_path, const std::optional<IndexFiles>& found,
                   const std::vector<std::optional<xb::Error>>& errors, bool named);

// The test every job makes before the index search: the last three characters,
// upper-cased, are "DBF".
bool EndsInDbf(const std::string& path);

// Row n of a grid that held count_at_start rows when the job began.
struct RowProgress {
  int n;
  int count_at_start;
  int Percent() const { return count_at_start > 0 ? n * 100 / count_at_start : 100; }
};

// The table step every index walk shares: logs "Baza  :" with the path and,
// for a path ending in DBF, for each of its index files in turn logs
// "Indeks:", shows the index in label 2 (with a row: the table in label 1
// before it and the row's progress after it), then calls on_index with the
// index file's path. Returns the index files found, or nothing for a path that
// does not end in DBF.
std::optional<IndexFiles> ForEachIndexOfRow(JobWindow& window, const std::string& path,
                                            std::optional<RowProgress> row,
                                            const std::function<void(const std::string&)>& on_index);

}  // namespace kv
