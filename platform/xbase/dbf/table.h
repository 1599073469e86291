// An open DBF table: exclusive, read and write, with its memo file when it has
// memo fields. Records in physical order; deleted records are not hidden.
//
// Records are read and written back in bounded chunks, so that walking and
// rewriting a table of any size takes the same memory. A record changed by
// PutField goes back to the file when the chunk is left, on Flush and on Close;
// memo values likewise through a window over the memo file.
//
// Field bytes are never translated between code pages; the code page given at
// the open only says how the table's text is to be compared and upper-cased.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/xbase/core/value.h"
#include "platform/xbase/dbf/byte_map.h"
#include "platform/xbase/dbf/dbf_format.h"
#include "platform/xbase/dbf/file.h"
#include "platform/xbase/dbf/memo_file.h"

namespace kv::base {
class TableCommit;
}

namespace kv::xb {

// Is handed the records a rewrite writes, as they are written: runs of whole
// records of the table's record length, numbered as in the new table.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // `n` records one after another at `records`, the first of them number `first`.
  virtual void Take(const char* records, uint32_t n, uint32_t first) = 0;
};

namespace dbf {
// The memo file beside the table at `table_path` with extension `memo_ext`
// ("DBT", "FPT"), found as the table's open finds it, without regard to the
// extension's case; the name reported missing when there is none.
std::string FindMemoFile(const std::string& table_path, std::string_view memo_ext);
}  // namespace dbf

// How a table is written anew (Table::RewriteInto).
struct RewriteOptions {
  // A pack: deleted records dropped, memo values compacted in record order.
  // Otherwise every record is kept and every memo value stays at its block.
  bool drop_deleted = false;
  // Passed over the text of `fields` (C and M fields, by position), when set.
  const dbf::ByteMap* map = nullptr;
  std::vector<int> fields;
  // Handed every record written, when set.
  RecordSink* written = nullptr;
};

class Table {
 public:
  // Opens the table at `path`; without a code page it takes the current one.
  // Positions on the first record. Raises xb::Error (see dbf_errors.h).
  static std::unique_ptr<Table> Open(const std::string& path, std::optional<cp::CodePage> page);

  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& path() const { return path_; }
  // The file the path names, every link resolved: what a rewrite replaces.
  const std::string& real_path() const { return real_path_; }
  const std::string& alias() const { return alias_; }  // base name upper-cased, no extension
  cp::CodePage code_page() const { return page_; }
  void SetCodePage(cp::CodePage page) { page_ = page; }
  // The memo file's full path, empty when the table has no memo fields.
  std::string memo_path() const;

  uint32_t RecCount() const { return header_.count; }
  uint32_t RecNo() const { return recno_; }
  void GoTop();
  void GoTo(uint32_t recno);  // out of range: the end-of-file position
  void Skip(int n = 1);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool Deleted() const;

  int FieldCount() const { return static_cast<int>(header_.fields.size()); }
  char FieldType(int pos) const { return Field(pos).type; }
  const std::string& FieldName(int pos) const { return Field(pos).name; }
  int FieldLen(int pos) const { return static_cast<int>(Field(pos).len); }
  int FieldDec(int pos) const { return Field(pos).dec; }
  int FieldPos(std::string_view upper_name) const;  // 0 if none

  // C: whole width; M: whole memo ("" if none); N, F: number (blank is 0);
  // D: date; L: T/t/Y/y true, else false; other types: the raw bytes as C.
  xb::Value GetField(int pos);
  // C: cut or padded with blanks; M: replaces the memo; N, F, D, L formatted as
  // the files hold them. A value of the wrong type raises kEgDataType.
  void PutField(int pos, const xb::Value& v);
  // The field's bytes in the current record.
  std::string_view RawField(int pos) const;
  // Where the field's bytes begin within a record.
  size_t FieldOffset(int pos) const { return Field(pos).offset; }
  // Records [first, first + n) as they stand, changes not yet written back
  // included: n * record_len bytes at `out`. For readers that walk the table
  // in large pieces, several threads at once: nothing else may use the table
  // meanwhile. Records outside 1..RecCount() raise kTruncated.
  void ReadRecords(uint32_t first, uint32_t n, char* out) const;
  // A C or M field's text passed through `map`, as PutField(pos, GetField(pos)
  // with every byte mapped) would leave it, but without building values: a C
  // field is mapped where it lies in the record, a memo through a buffer kept
  // for the next one. The table counts as changed even when no byte did (as
  // after any PutField); a record whose bytes stay the same is not written.
  // Other types raise kEgDataType.
  void MapText(int pos, const dbf::ByteMap& map);

  // Writes the table and its memo file anew, in one pass over the records,
  // into new files of `commit` (which puts them in place when it commits; the
  // originals are not written). Returns a table open over the new files, with
  // this table's names and code page, for index files to be built from before
  // the commit.
  std::unique_ptr<Table> RewriteInto(base::TableCommit& commit, const RewriteOptions& options);

  // Removes the deleted records and compacts the memo file: a rewrite whose
  // table and memo file are committed together.
  void Pack();
  // Writes back changed records, the header and the memo header.
  void Flush();
  void Close();
  bool is_open() const { return table_.is_open(); }

  const dbf::TableHeader& header() const { return header_; }

 private:
  Table() = default;
  static std::unique_ptr<Table> Load(const std::string& path, const std::string& real,
                                     std::optional<cp::CodePage> page, dbf::File file, dbf::File* memo);
  // Reads the header of `file` and opens the memo file (`memo`, else found by
  // name and opened exclusively); positions on the first record.
  void Attach(dbf::File file, dbf::File* memo);
  const dbf::FieldDesc& Field(int pos) const {
    if (pos < 1 || pos > FieldCount()) [[unlikely]] NoSuchField();
    return header_.fields[static_cast<size_t>(pos - 1)];
  }
  [[noreturn]] void NoSuchField() const;
  const char* Record() const { return record_; }
  char* MutableRecord();
  void MarkDirty();  // the current record, which is in the chunk
  void Position(uint32_t recno);  // 1..count, or count + 1 for end of file
  void Load(uint32_t recno);
  void WriteBack();
  void RequireOpen() const;
  uint64_t RecordOffset(uint32_t recno) const {
    return header_.header_len + static_cast<uint64_t>(recno - 1) * header_.record_len;
  }
  void FinishWrite();  // header, end-of-file byte, memo header
  uint32_t WriteRecords(dbf::File& out, dbf::MemoFile* new_memo, const RewriteOptions& options);

  std::string path_;
  std::string real_path_;
  std::string alias_;
  cp::CodePage page_ = cp::CodePage::k437;
  dbf::File table_;
  std::unique_ptr<dbf::MemoFile> memo_;
  std::string memo_text_;  // MapText's buffer for memo values
  dbf::TableHeader header_;
  std::string header_bytes_;  // the header as found, patched on write

  // The chunk of records in memory: records [chunk_first_, chunk_first_ + chunk_n_).
  std::vector<char> chunk_;
  uint32_t chunk_first_ = 0;
  uint32_t chunk_n_ = 0;
  uint32_t chunk_cap_ = 1;
  uint32_t dirty_lo_ = UINT32_MAX;  // chunk indexes of changed records
  uint32_t dirty_hi_ = 0;
  std::string blank_;  // the end-of-file record: all blanks
  const char* record_ = nullptr;

  uint32_t recno_ = 1;
  bool eof_ = true;
  bool bof_ = true;
  bool modified_ = false;  // anything written since the open
};

}  // namespace kv::xb
