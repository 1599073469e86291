// Test support: the golden indexes, their expected walks, and a logical dump
// of an NTX tree that ignores what a fresh build need not reproduce (the
// physical slot order and the bytes of unused slots).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/coding.h"
#include "platform/codepage/codepage.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/testing/temp_dir.h"
#include "platform/xbase/ntx/ntx_format.h"
#include "platform/xbase/ntx/ntx_reader.h"


namespace kv::xb::ntx::testing {

struct WalkEntry {
  uint32_t recno;
  std::string key;
  bool operator==(const WalkEntry&) const = default;
};

struct GoldenIndex {
  std::string set;   // "cp437", "big852" ...
  std::string name;  // "KUPCI_NA" (file stem)
  std::string table; // "KUPCI.DBF"
  cp::CodePage page;
  bool needs_public_functions;  // the key calls YU_INDEX, AL_INDEX, C2C or C2W
};

const std::vector<GoldenIndex>& GoldenIndexes();
void PrintTo(const GoldenIndex& g, std::ostream* os);

std::vector<WalkEntry> ReadWalk(const std::string& walk_path);

// One page as the tree means it: items in key order, then the last child.
struct LogicalPage {
  uint32_t offset;
  uint16_t count;
  std::vector<uint32_t> children;  // count + 1
  std::vector<uint32_t> recnos;
  std::vector<std::string> keys;
  bool operator==(const LogicalPage&) const = default;
};
void PrintTo(const LogicalPage& p, std::ostream* os);
void PrintTo(const WalkEntry& e, std::ostream* os);
// Every page of the file in file order; the pages the tree does not reach are
// left out.
std::vector<LogicalPage> DumpTree(const std::string& ntx_bytes);
// A readable difference for test messages, empty when equal.
std::string DescribeDifference(const std::vector<LogicalPage>& want,
                               const std::vector<LogicalPage>& got);

// Walks an index file with the reader.
std::vector<WalkEntry> WalkFile(const std::string& ntx_path);

// ---- implementation


inline const std::vector<GoldenIndex>& GoldenIndexes() {
  using cp::CodePage;
  static const std::vector<GoldenIndex> all = {
      {"cp437", "KUPCI_NA", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_UP", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_SD", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_DA", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_IZ", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_AK", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_YU", "KUPCI.DBF", CodePage::k437, true},
      {"cp437", "KUPCI_AL", "KUPCI.DBF", CodePage::k437, true},
      {"cp437", "KUPCI_CC", "KUPCI.DBF", CodePage::k437, true},
      {"cp437", "KUPCI_CW", "KUPCI.DBF", CodePage::k437, true},
      {"cp437", "KUPCI_FO", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_UN", "KUPCI.DBF", CodePage::k437, false},
      {"cp437", "KUPCI_DE", "KUPCI.DBF", CodePage::k437, false},
      {"cp852", "KUPCI_NA", "KUPCI.DBF", CodePage::k852, false},
      {"cp852", "KUPCI_UP", "KUPCI.DBF", CodePage::k852, false},
      {"cp852", "KUPCI_YU", "KUPCI.DBF", CodePage::k852, true},
      {"cp852", "KUPCI_AL", "KUPCI.DBF", CodePage::k852, true},
      {"cp852", "KUPCI_CC", "KUPCI.DBF", CodePage::k852, true},
      {"cp852", "KUPCI_FO", "KUPCI.DBF", CodePage::k852, true},
      {"cp852", "KUPCI_UN", "KUPCI.DBF", CodePage::k852, false},
      {"cp852", "KUPCI_DE", "KUPCI.DBF", CodePage::k852, true},
      {"fpt", "KUPCI_NA", "KUPCI.DBF", CodePage::k437, false},
      {"fpt", "KUPCI_YU", "KUPCI.DBF", CodePage::k437, true},
      {"long", "DUGI_SU", "DUGI.DBF", CodePage::k437, false},
      {"big", "VELIKA_NA", "VELIKA.DBF", CodePage::k437, false},
      {"big", "VELIKA_YU", "VELIKA.DBF", CodePage::k437, true},
      {"big", "VELIKA_IZ", "VELIKA.DBF", CodePage::k437, false},
      {"big852", "VELIKA_NA", "VELIKA.DBF", CodePage::k852, false},
      {"big852", "VELIKA_YU", "VELIKA.DBF", CodePage::k852, true},
  };
  return all;
}

inline void PrintTo(const GoldenIndex& g, std::ostream* os) { *os << g.set << "/" << g.name; }

inline void PrintTo(const LogicalPage& p, std::ostream* os) {
  *os << "page@" << p.offset << " n=" << p.count;
}

inline void PrintTo(const WalkEntry& e, std::ostream* os) {
  *os << e.recno << ":";
  for (unsigned char c : e.key) {
    static const char* hex = "0123456789ABCDEF";
    *os << hex[c >> 4] << hex[c & 15];
  }
}

inline std::vector<WalkEntry> ReadWalk(const std::string& walk_path) {
  std::ifstream in(walk_path);
  if (!in) throw std::runtime_error("cannot read " + walk_path);
  std::vector<WalkEntry> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) throw std::runtime_error("bad walk line: " + line);
    WalkEntry e{uint32_t(std::stoul(line.substr(0, tab))), {}};
    std::string hex;
    for (char c : line.substr(tab + 1)) {
      if (c != ' ' && c != '\r') hex += c;
    }
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      e.key += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    out.push_back(std::move(e));
  }
  return out;
}

namespace detail {

// `n` bytes at `at`, checked: a damaged file throws rather than being read past its end.
inline std::string_view Bytes(const std::string& b, size_t at, size_t n) {
  if (at > b.size() || b.size() - at < n) throw std::out_of_range("index bytes past the end");
  return std::string_view(b).substr(at, n);
}
inline uint16_t G16(const std::string& b, size_t at) { return base::DecodeLe16(Bytes(b, at, 2), 0); }
inline uint32_t G32(const std::string& b, size_t at) { return base::DecodeLe32(Bytes(b, at, 4), 0); }

}  // namespace detail

inline std::vector<LogicalPage> DumpTree(const std::string& bytes) {
  const uint32_t root = detail::G32(bytes, 4);
  const uint16_t isz = detail::G16(bytes, 12), ksz = detail::G16(bytes, 14);
  std::map<uint32_t, LogicalPage> pages;
  std::vector<uint32_t> todo{root};
  while (!todo.empty()) {
    uint32_t off = todo.back();
    todo.pop_back();
    if (pages.count(off) || off + kPageSize > bytes.size()) continue;
    LogicalPage p{off, detail::G16(bytes, off), {}, {}, {}};
    for (uint16_t i = 0; i <= p.count; ++i) {
      uint32_t slot = off + detail::G16(bytes, off + 2 + 2u * i);
      uint32_t child = detail::G32(bytes, slot);
      p.children.push_back(child);
      if (child) todo.push_back(child);
      if (i < p.count) {
        p.recnos.push_back(detail::G32(bytes, slot + 4));
        p.keys.push_back(bytes.substr(slot + 8, ksz));
      }
    }
    (void)isz;
    pages.emplace(off, std::move(p));
  }
  std::vector<LogicalPage> out;
  for (auto& [off, p] : pages) out.push_back(std::move(p));
  return out;
}

inline std::string DescribeDifference(const std::vector<LogicalPage>& want,
                               const std::vector<LogicalPage>& got) {
  std::ostringstream s;
  if (want.size() != got.size()) s << "pages: want " << want.size() << " got " << got.size() << "\n";
  for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
    const auto& w = want[i];
    const auto& g = got[i];
    if (w == g) continue;
    s << "page #" << i << " want offset " << w.offset << " n=" << w.count << ", got offset "
      << g.offset << " n=" << g.count;
    if (w.children != g.children) s << " (children differ)";
    if (w.recnos != g.recnos) s << " (records differ)";
    if (w.keys != g.keys) s << " (keys differ)";
    s << "\n";
    break;
  }
  return s.str();
}

inline std::vector<WalkEntry> WalkFile(const std::string& ntx_path) {
  int fd = kv::testing::OpenForReading(ntx_path);
  if (fd < 0) throw std::runtime_error("cannot open " + ntx_path);
  std::vector<WalkEntry> out;
  try {
    Reader r(fd, ntx_path);
    for (bool ok = r.First(); ok; ok = r.Next()) out.push_back({r.RecNo(), std::string(r.Key())});
  } catch (...) {
    kv::testing::CloseFile(fd);
    throw;
  }
  kv::testing::CloseFile(fd);
  return out;
}

}  // namespace kv::xb::ntx::testing
