/*
 * Builds and reads back the files the engine tests work on: tables with their memo files, empty
 * index files, and the logs and walk listings a job writes. MakeTable lays out the header,
 * fixed-width records and memo blocks in memory and writes each file once at the end. WalkIndex
 * reads an index through the same offsets MakeEmptyIndex writes, so an empty index walks to
 * nothing. ReadRecords and FieldTypes go through the xbase table reader, so they see the files as
 * that reader opens them.
 */
#include "engine/testing/job_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/base/coding.h"
#include "platform/codepage/unicode.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/table.h"

namespace kv::testing {

namespace {

// Cuts to len or pads with spaces, on the left when right_align: ("7", 3, true) gives "  7", and
// ("abcd", 3, false) gives "abc".
std::string Padded(std::string v, int len, bool right_align) {
  if (static_cast<int>(v.size()) >= len) return v.substr(0, len);
  return right_align ? std::string(len - v.size(), ' ') + v : v + std::string(len - v.size(), ' ');
}

}  // namespace

void MakeTable(const std::string& dbf_path, const std::vector<FieldShape>& fields,
               const std::vector<RecordShape>& records) {
  bool has_memo = false;
  for (const auto& f : fields) has_memo |= f.type == 'M';
  std::vector<xb::dbf::FieldDesc> descs;
  for (const auto& f : fields) {
    xb::dbf::FieldDesc d;
    // Field names over ten characters are cut to ten.
    d.name = f.name.substr(0, 10);
    d.type = f.type;
    d.len = static_cast<uint32_t>(f.len);
    d.dec = static_cast<uint8_t>(f.dec);
    descs.push_back(std::move(d));
  }
  const std::string h = xb::dbf::BuildHeader(has_memo ? xb::dbf::kVersionDbt : xb::dbf::kVersionPlain, descs,
                                             static_cast<uint32_t>(records.size()), 2026, 12, 15);

  // The memo starts as one zeroed 512-byte block, so texts begin at block 1; at the end that
  // block's first bytes get the next free block number and the block size.
  std::string memo(512, '\0');
  uint32_t next_block = 1;
  std::string body;
  for (const auto& r : records) {
    // Each record opens with its deletion byte: '*' for deleted, a space otherwise.
    body += r.deleted ? '*' : ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& f = fields[i];
      const std::string v = i < r.values.size() ? r.values[i] : std::string();
      if (f.type == 'M') {
        if (v.empty()) {
          // An empty memo value gets ten spaces and takes no block.
          body += std::string(10, ' ');
          continue;
        }
        body += Padded(std::to_string(next_block), 10, true);
        // Each text starts on a block boundary because the memo is first zero-padded up to
        // next_block * 512; a 10-byte text takes (10 + 1 + 511) / 512 = 1 block, and a 600-byte
        // one takes 2.
        memo.resize(static_cast<size_t>(next_block) * 512, '\0');
        memo += v + "\x1A\x1A";
        next_block += static_cast<uint32_t>((v.size() + 1 + 511) / 512);
      } else {
        body += Padded(v, f.len, f.type == 'N');
      }
    }
  }
  body += '\x1A';
  WriteFile(dbf_path, h + body);
  if (has_memo) {
    base::EncodeLe32(memo, 0, next_block);
    base::EncodeLe16(memo, 4, 512);
    // The memo path replaces the table path's last four characters, so dbf_path is expected to end
    // in a four-character extension such as ".DBF".
    WriteFile(dbf_path.substr(0, dbf_path.size() - 4) + ".DBT", memo);
  }
}

void MakeEmptyIndex(const std::string& ntx_path, const std::string& key, int key_size,
                    const std::string& condition) {
  const uint32_t item = static_cast<uint32_t>(key_size) + 8;
  // Worked for key_size 10: item is 18, and 1022 / 20 - 1 = 50, already even; the slot offsets
  // then start at 2 + 2 * 51 = 104.
  uint32_t max = 1022 / (item + 2) - 1;
  max -= max % 2;
  std::string f(2048, '\0');
  base::EncodeLe16(f, 0, condition.empty() ? 6 : 7);
  base::EncodeLe16(f, 2, 1);
  base::EncodeLe32(f, 4, 1024);
  base::EncodeLe16(f, 12, item);
  base::EncodeLe16(f, 14, static_cast<uint32_t>(key_size));
  base::EncodeLe16(f, 18, max);
  base::EncodeLe16(f, 20, max / 2);
  f.replace(22, key.size(), key);
  f.replace(282, condition.size(), condition);
  const uint32_t first_slot = 2 + 2 * (max + 1);
  // The page at 1024 holds a count of zero but max + 1 slot offsets. WalkIndex starts from the
  // 1024 written at offset 4, follows the first slot to a zero child and returns an empty walk.
  for (uint32_t i = 0; i <= max; ++i) base::EncodeLe16(f, 1024 + 2 + 2 * i, first_slot + i * item);
  WriteFile(ntx_path, f);
}

void PatchIndexKey(const std::string& ntx_path, const std::string& key) {
  std::string f = ReadFile(ntx_path);
  // The old key area is zeroed first, so a shorter new key leaves no tail of the old one.
  f.replace(22, 256, std::string(256, '\0'));
  f.replace(22, key.size(), key);
  WriteFile(ntx_path, f);
}

Walk WalkIndex(const std::string& ntx_path) {
  const std::string f = ReadFile(ntx_path);
  const uint32_t key_size = base::DecodeLe16(f, 14);
  Walk out;
  std::set<uint32_t> seen;
  std::function<void(uint32_t)> walk = [&](uint32_t page) {
    if (page == 0) return;
    // A page seen twice, or one running past the file, ends the walk with an exception instead of
    // looping or reading out of range.
    if (!seen.insert(page).second || page + 1024 > f.size()) throw std::runtime_error("bad index tree");
    const uint32_t n = base::DecodeLe16(f, page);
    // Children and keys interleave: n keys have n + 1 children, so each (number at item + 4, key
    // bytes) pair comes out in tree order.
    for (uint32_t i = 0; i <= n; ++i) {
      const uint32_t item = page + base::DecodeLe16(f, page + 2 + 2 * i);
      walk(base::DecodeLe32(f, item));
      if (i < n) out.emplace_back(base::DecodeLe32(f, item + 4), f.substr(item + 8, key_size));
    }
  };
  walk(base::DecodeLe32(f, 4));
  return out;
}

Walk ReadWalkFile(const std::string& walk_path) {
  std::istringstream in(ReadFile(walk_path));
  Walk out;
  std::string line;
  while (std::getline(in, line)) {
    // Lines may end in CRLF or LF, and blank lines are skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    std::string hex;
    // The text after the tab is hex with spaces between byte pairs. The spaces are dropped, each
    // pair becomes one byte, and a trailing odd digit is ignored.
    for (char c : line.substr(tab + 1)) {
      if (c != ' ') hex += c;
    }
    std::string key;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    out.emplace_back(static_cast<uint32_t>(std::stoul(line.substr(0, tab))), key);
  }
  return out;
}

std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream probe(path, std::ios::binary);
  // A missing log reads as no lines.
  if (!probe) return out;
  const std::string all = ReadFile(path);
  // Every line must begin with this 20-character stamp and is returned without it; a shorter line
  // fails the expectation and is kept whole.
  static const std::regex stamp(R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d : )");
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find("\r\n", pos);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(pos, end - pos);
    EXPECT_TRUE(line.size() >= 20 && std::regex_match(line.substr(0, 20), stamp)) << line;
    out.push_back(line.size() >= 20 ? line.substr(20) : line);
    // Lines end in CRLF; after the last line, pos passes the end and the loop stops.
    pos = end + 2;
  }
  return out;
}

std::vector<RecordBytes> ReadRecords(const std::string& dbf_path) {
  auto table = xb::Table::Open(dbf_path, std::nullopt);
  std::vector<RecordBytes> out;
  for (table->GoTop(); !table->Eof(); table->Skip(1)) {
    RecordBytes r;
    r.deleted = table->Deleted();
    for (int f = 1; f <= table->FieldCount(); ++f) {
      // Memo fields come back as their text and all other fields as their raw record bytes,
      // padding included; deleted records are kept, with their flag.
      r.fields.push_back(table->FieldType(f) == 'M' ? table->GetField(f).str()
                                                    : std::string(table->RawField(f)));
    }
    out.push_back(std::move(r));
  }
  table->Close();
  return out;
}

std::string FieldTypes(const std::string& dbf_path) {
  auto table = xb::Table::Open(dbf_path, std::nullopt);
  std::string out;
  for (int f = 1; f <= table->FieldCount(); ++f) out += table->FieldType(f);
  table->Close();
  return out;
}

void CopyWritable(const std::string& from, const std::string& to) {
  WriteFile(to, ReadFile(from));
  // The copy is made writable, so a read-only source still yields a file the test can change.
  chmod(to.c_str(), 0644);
}

std::string W(const std::string& utf8) { return kv::cp::W1250(utf8); }

}  // namespace kv::testing
