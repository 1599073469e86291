// Small tables, index files and log readers for the job tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv::testing {

struct FieldShape {
  std::string name;  // as the header is to hold it (any case)
  char type;         // C N D L M
  int len;
  int dec = 0;
};

struct RecordShape {
  std::vector<std::string> values;  // one per field: C/N/D/L bytes (padded here), M the memo text
  bool deleted = false;
};

// Writes a DBF table (and, when it has memo fields, a DBT beside it with the
// same base name and ".DBT").
void MakeTable(const std::string& dbf_path, const std::vector<FieldShape>& fields,
               const std::vector<RecordShape>& records);

// Writes an NTX file holding no keys, for `key` with the given key size (a
// rebuild fills it).
void MakeEmptyIndex(const std::string& ntx_path, const std::string& key, int key_size,
                    const std::string& condition = "");

// Replaces the key expression stored in an NTX file.
void PatchIndexKey(const std::string& ntx_path, const std::string& key);

// The keys of an NTX file top to bottom: record number and key bytes.
using Walk = std::vector<std::pair<uint32_t, std::string>>;
Walk WalkIndex(const std::string& ntx_path);
// A golden ".walk" file read into the same form.
Walk ReadWalkFile(const std::string& walk_path);

// The lines of a log file without their 20-byte time stamps and CR LF; each
// line's stamp is checked to have the form "dd.mm.yy hh:mm:ss : ". Empty when
// the file is missing.
std::vector<std::string> LogLines(const std::string& path);

// Every record of a table: its deleted flag, then each field's bytes (a memo
// field's memo text). The table is opened in the current code page and closed.
struct RecordBytes {
  bool deleted = false;
  std::vector<std::string> fields;
  bool operator==(const RecordBytes&) const = default;
};
std::vector<RecordBytes> ReadRecords(const std::string& dbf_path);
// The field types of a table, one letter per field.
std::string FieldTypes(const std::string& dbf_path);

// Copies a file (the golden ones are read-only) and makes the copy writable.
void CopyWritable(const std::string& from, const std::string& to);

// Windows-1250 bytes of a UTF-8 text, for comparing log lines.
std::string W(const std::string& utf8);

}  // namespace kv::testing
