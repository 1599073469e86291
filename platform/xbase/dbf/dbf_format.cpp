#include "platform/xbase/dbf/dbf_format.h"

#include <algorithm>
#include <cmath>

#include "platform/base/ascii.h"
#include "platform/base/coding.h"
#include "platform/base/number_text.h"

namespace kv::xb::dbf {

namespace {

bool KnownVersion(uint8_t v) { return v == kVersionPlain || v == kVersionDbt || v == kVersionFpt; }

}  // namespace

bool TableHeader::HasMemoFields() const {
  for (const auto& f : fields) {
    if (f.type == 'M') return true;
  }
  return false;
}

MemoKind TableHeader::memo_kind() const {
  if (!HasMemoFields()) return MemoKind::kNone;
  return version == kVersionFpt ? MemoKind::kFpt : MemoKind::kDbt;
}

uint16_t HeaderLength(std::string_view fixed) { return fixed.size() < kHeaderFixed ? 0 : base::DecodeLe16(fixed, 8); }

HeaderProblem ParseHeader(std::string_view bytes, TableHeader& out) {
  if (bytes.size() < kHeaderFixed) return HeaderProblem::kNotTable;
  TableHeader h;
  h.version = static_cast<uint8_t>(bytes[0]);
  h.year = static_cast<uint8_t>(bytes[1]);
  h.month = static_cast<uint8_t>(bytes[2]);
  h.day = static_cast<uint8_t>(bytes[3]);
  h.count = base::DecodeLe32(bytes, 4);
  h.header_len = base::DecodeLe16(bytes, 8);
  h.record_len = base::DecodeLe16(bytes, 10);
  if (!KnownVersion(h.version)) return HeaderProblem::kNotTable;
  // At least one descriptor and the terminator.
  if (h.header_len < kHeaderFixed + kDescriptorSize + 1) return HeaderProblem::kNotTable;
  if (bytes.size() < h.header_len) return HeaderProblem::kTruncated;

  uint32_t record_len = 1;
  size_t at = kHeaderFixed;
  bool terminated = false;
  while (at < h.header_len) {
    if (bytes[at] == kDescriptorEnd) {
      terminated = true;
      break;
    }
    if (at + kDescriptorSize > h.header_len) break;
    const std::string_view d = bytes.substr(at, kDescriptorSize);
    FieldDesc f;
    size_t n = 0;
    while (n < 11 && d[n] != '\0') ++n;
    while (n > 0 && d[n - 1] == ' ') --n;
    if (n == 0) return HeaderProblem::kNotTable;
    f.name = base::AsciiUpper(d.substr(0, n));
    f.type = base::AsciiUpper(d[11]);
    const uint8_t lo = static_cast<uint8_t>(d[16]);
    const uint8_t hi = static_cast<uint8_t>(d[17]);
    if (f.type == 'C') {
      f.len = lo + 256u * hi;
    } else {
      f.len = lo;
      f.dec = hi;
    }
    if (f.len == 0) return HeaderProblem::kNotTable;
    f.offset = record_len;
    record_len += f.len;
    h.fields.push_back(std::move(f));
    at += kDescriptorSize;
  }
  if (!terminated || h.fields.empty()) return HeaderProblem::kNotTable;
  if (record_len != h.record_len) return HeaderProblem::kNotTable;
  out = std::move(h);
  return HeaderProblem::kNone;
}

void PatchHeader(std::string& header_bytes, uint32_t count, int year, int month, int day) {
  header_bytes[1] = static_cast<char>(year - 1900);
  header_bytes[2] = static_cast<char>(month);
  header_bytes[3] = static_cast<char>(day);
  base::EncodeLe32(header_bytes, 4, count);
}

std::string BuildHeader(uint8_t version, const std::vector<FieldDesc>& fields, uint32_t count, int year,
                        int month, int day) {
  const size_t header_len = kHeaderFixed + kDescriptorSize * fields.size() + 2;
  std::string h(header_len, '\0');
  h[0] = static_cast<char>(version);
  uint32_t record_len = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDesc& f = fields[i];
    const size_t at = kHeaderFixed + kDescriptorSize * i;
    for (size_t k = 0; k < f.name.size() && k < 11; ++k) h[at + k] = f.name[k];
    h[at + 11] = f.type;
    // A C field's length takes both bytes; other types keep their decimals in the second.
    if (f.type == 'C') {
      base::EncodeLe16(h, at + 16, static_cast<uint16_t>(f.len));
    } else {
      h[at + 16] = static_cast<char>(f.len & 0xFF);
      h[at + 17] = static_cast<char>(f.dec);
    }
    record_len += f.len;
  }
  h[header_len - 2] = kDescriptorEnd;
  base::EncodeLe16(h, 8, static_cast<uint16_t>(header_len));
  base::EncodeLe16(h, 10, static_cast<uint16_t>(record_len));
  PatchHeader(h, count, year, month, day);
  return h;
}

double ParseNumber(std::string_view text) {
  const size_t b = std::min(text.find_first_not_of(std::string_view(" \0", 2)), text.size());
  const double v = base::ParseNumber(text.substr(b)).value;
  return std::isfinite(v) ? v : 0;
}

bool ParseBlock(std::string_view text, uint64_t& block) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  block = 0;
  if (b == e) return true;
  if (e - b > 19) return false;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    block = block * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return true;
}

bool FormatBlock(uint64_t block, uint32_t len, std::string& out) {
  if (block == 0) {
    out.assign(len, ' ');
    return true;
  }
  const std::string digits = std::to_string(block);
  if (digits.size() > len) return false;
  out.assign(len - digits.size(), ' ');
  out.append(digits);
  return true;
}

}  // namespace kv::xb::dbf
