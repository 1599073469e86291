// An NTX index opened on an open table.
//
// Opening takes the file like its table (exclusive, read and write), checks
// its header, compiles the stored key and condition and binds them to the
// table, evaluates the key once on the current record, and positions the
// table on the record of the first key. Rebuilding writes the whole index
// anew beside the old file and puts it in place only once it is complete.
#pragma once

#include <memory>
#include <string>

#include "platform/xbase/dbf/file.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/expr/expression.h"
#include "platform/xbase/ntx/key_sort.h"
#include "platform/xbase/ntx/ntx_format.h"
#include "platform/xbase/ntx/table_context.h"

namespace kv::base {
class TableCommit;
}

namespace kv::xb::ntx {

class KeyTaps;

class Index {
 public:
  // Every failure is an xb::Error naming the index file: the open's own
  // (missing, locked, read-only), a damaged header or tree (corruption; a
  // stored expression that does not compile counts as damage and keeps the
  // compiler's description), a call of a function that does not exist (the
  // compiler's own error, the function's name its operation), or the key's
  // own error on the current record.
  // `table` must outlive the index.
  static std::unique_ptr<Index> Open(Table& table, const std::string& path);

  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  const std::string& path() const { return path_; }
  const Header& header() const { return header_; }

  // Evaluates the key (and condition) on every record, deleted ones included,
  // orders the keys by the code page current now and writes a fresh tree.
  // The key size is taken anew from the key's value on the empty record, as a
  // fresh index takes it. A failure leaves the old file untouched. Positions
  // the table on the first key afterwards. `threads`: how many the reading
  // and sorting of keys may use; the file is the same for any number.
  void Rebuild(size_t sort_budget = kDefaultSortBudget, unsigned threads = WorkerCount());
  // The same into a new file of `commit`, which puts it in place with the
  // rest of the table's files; this index keeps the old file meanwhile.
  // `taps`: keys the table's rewrite took, used where they are this index's.
  // Returns the new file's header.
  Header RebuildInto(base::TableCommit& commit, size_t sort_budget = kDefaultSortBudget,
                     unsigned threads = WorkerCount(), KeyTaps* taps = nullptr);

  // Positions the table on the record of the first key, or past the end when
  // the index is empty.
  void GoFirst();

 private:
  Index(Table& table, std::string path) : table_(&table), ctx_(table), path_(std::move(path)) {}
  void ReadHeader();
  void Compile();
  void ReadFieldKeys(const Expression::FieldMap& direct, KeySorter& sorter);
  // Gives `e` this index's file name when it names none.
  Error Named(Error e) const;

  Table* table_;
  TableContext ctx_;
  std::string path_;
  dbf::File file_;
  Header header_;
  Expression key_;
  Expression cond_;
  bool has_cond_ = false;
};

}  // namespace kv::xb::ntx
