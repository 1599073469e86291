// Keys for the index files of a table that is being written anew, taken from
// the records as the rewrite writes them (RecordSink), so that the rebuilds
// that follow need not read the new table again.
//
// Only keys that are a text field as it stands or byte-mapped
// (Expression::AsFieldMap), without a condition, can be taken so; every other
// index reads the table as before. The taps are planned from the index files'
// headers, read without a lock before the rewrite; the rebuild opens each file
// itself and takes the keys only where they are what it would read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/expr/expression.h"
#include "platform/xbase/ntx/key_sort.h"

namespace kv::xb::ntx {

class KeyTaps : public RecordSink {
 public:
  // A tap for each of `index_paths` whose stored key allows one on `table`
  // (the table before its rewrite, whose fields the new one keeps), with the
  // code page and the key functions as they stand now, which must be as they
  // will stand at the rebuild. Nothing is reported: a file that cannot be
  // read or compiled gets no tap. No taps at all when their keys would not
  // fit in `budget` bytes together.
  KeyTaps(Table& table, const std::vector<std::string>& index_paths, size_t budget = kDefaultSortBudget);
  ~KeyTaps() override;

  bool empty() const { return taps_.empty(); }

  void Take(const char* records, uint32_t n, uint32_t first) override;

  // The keys taken for `index_path`, given over once, when they are those of
  // `direct` in `key_size` bytes, ordered `descending` or not by `page`, one
  // for each of `count` records; null otherwise.
  std::unique_ptr<KeySorter> Keys(const std::string& index_path, const Expression::FieldMap& direct,
                                  size_t key_size, bool descending, cp::CodePage page, uint32_t count);

 private:
  struct Tap {
    std::string index_path;
    Expression::FieldMap direct;
    size_t offset = 0;  // of the field within a record
    size_t width = 0;
    bool descending = false;
    cp::CodePage page = cp::CodePage::k437;
    uint32_t taken = 0;
    std::unique_ptr<KeySorter> sorter;
  };

  size_t reclen_;
  std::vector<Tap> taps_;
};

}  // namespace kv::xb::ntx
