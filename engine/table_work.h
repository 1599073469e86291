// The part of the conversion job's work on one table that needs no window:
// the table opened, written anew (converted, packed) into new files and its
// index files rebuilt into the same commit, nothing of the originals changed. It touches neither the window nor the logs, so it can be
// done on any thread, ahead of the table's turn; the job then shows the
// table's steps, logs what went wrong where it would have gone wrong, and
// commits or drops the whole.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/indexes.h"
#include "platform/base/table_commit.h"
#include "platform/codepage/codepage.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/byte_map.h"
#include "platform/xbase/dbf/table.h"

namespace kv {

// What the window's options ask of each table.
struct TablePlan {
  bool memo_only = false;  // only tables with a memo field are converted
  bool pack = false;
  bool reindex = false;
  bool operator==(const TablePlan&) const = default;
};

struct TableWork {
  // Where a failure that the job does not catch came: it is thrown again
  // there, in the table's turn.
  enum class Stage { kNone, kOpen, kRewrite, kIndex };

  std::string path;  // the row's table path as the job read it
  TablePlan plan;

  // The open failed with this error (logged in the table's turn): nothing else
  // was done.
  std::optional<xb::Error> open_error;
  std::unique_ptr<xb::Table> table;
  // Whether the table's text is converted (the "in hand" stretch of the job).
  bool converts = false;
  std::unique_ptr<base::TableCommit> commit;
  // With reindexing: the index files found, and for each one rebuilt so far the
  // failure that its rebuild logs, if any.
  std::optional<IndexFiles> indexes;
  std::vector<std::optional<xb::Error>> index_errors;

  // Every index file rebuilt: the commit may go ahead.
  bool whole() const {
    for (const auto& e : index_errors) {
      if (e) return false;
    }
    return true;
  }

  std::exception_ptr failure;
  Stage failed_at = Stage::kNone;
};

// Does the work for the table at `path` (as the row names it) on this thread:
// with `plan`, converting with `map`, rebuilding in code page `target`.
// With reindexing, the index files are those `indexes` holds when given (found
// for `path` a moment before), else found now. Exceptions that the job does
// not catch end up in `failure`.
TableWork DoTableWork(const std::string& path, const TablePlan& plan, cp::CodePage target,
                      const xb::dbf::ByteMap& map, const std::optional<IndexFiles>* indexes = nullptr);

}  // namespace kv
