// The DBF table header and field descriptors, and the text forms of field values.
//
// Accepted version bytes: 0x03 (no memo), 0x83 (memo fields in a DBT file) and
// 0xF5 (memo fields in an FPT file). Other families (0x8B and the
// like, whose memo blocks carry their own length header, or the 0x30 family with
// its extra header area) store things this engine would misread, so they are
// refused as "not a table" rather than read wrongly and written back damaged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::xb::dbf {

inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kVersionDbt = 0x83;
inline constexpr uint8_t kVersionFpt = 0xF5;

inline constexpr size_t kHeaderFixed = 32;
inline constexpr size_t kDescriptorSize = 32;
inline constexpr char kDescriptorEnd = 0x0D;
inline constexpr char kEndOfFile = 0x1A;
inline constexpr char kLive = ' ';
inline constexpr char kDeletedMark = '*';

enum class MemoKind { kNone, kDbt, kFpt };

struct FieldDesc {
  std::string name;    // a-z raised, no trailing blanks or NUL bytes
  char type = 'C';
  uint32_t len = 0;    // C: byte 16 + 256 * byte 17
  uint8_t dec = 0;     // 0 for C
  uint32_t offset = 0; // within the record, the deleted flag being byte 0
};

struct TableHeader {
  uint8_t version = kVersionPlain;
  uint8_t year = 0;  // years since 1900
  uint8_t month = 0;
  uint8_t day = 0;
  uint32_t count = 0;
  uint16_t header_len = 0;
  uint16_t record_len = 0;
  std::vector<FieldDesc> fields;

  bool HasMemoFields() const;
  // The kind of memo file this table needs: none without memo fields, FPT for
  // version 0xF5, otherwise DBT (the default of this table family).
  MemoKind memo_kind() const;
};

// The outcome of parsing, so that the caller can name its own file in the error.
enum class HeaderProblem { kNone, kNotTable, kTruncated };

// Parses the header in `bytes` (at least the 32 fixed bytes; the whole header
// when the first 32 say how long it is). On success fills `out`.
HeaderProblem ParseHeader(std::string_view bytes, TableHeader& out);

// Reads the header length out of the fixed 32 bytes (0 when fewer bytes).
uint16_t HeaderLength(std::string_view fixed);

// Writes the record count and the date of last update into a header image.
void PatchHeader(std::string& header_bytes, uint32_t count, int year, int month, int day);

// A whole header image for a new table, as the golden files lay it out:
// descriptors, 0x0D, 0x00. Used by tools that make tables (benchmarks, tests).
std::string BuildHeader(uint8_t version, const std::vector<FieldDesc>& fields, uint32_t count, int year,
                        int month, int day);

// The number an N or F field holds (written with base::FormatFixed): blanks or
// NUL bytes before it are skipped; a field without a number, or one past a
// double's range, reads 0.
double ParseNumber(std::string_view text);

// Memo block numbers in M fields: ten (field width) ASCII digits right-aligned
// with blanks. Blank, or 0, is no memo. Returns false for anything else.
bool ParseBlock(std::string_view text, uint64_t& block);
bool FormatBlock(uint64_t block, uint32_t len, std::string& out);

}  // namespace kv::xb::dbf
