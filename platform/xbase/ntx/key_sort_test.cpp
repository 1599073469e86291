#include "platform/xbase/ntx/key_sort.h"

#include <dirent.h>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "platform/xbase/core/error.h"

namespace kv::xb::ntx {
namespace {

using cp::CodePage;

struct Got {
  std::string key;
  uint32_t recno;
  bool operator==(const Got&) const = default;
};

class Collect : public KeySink {
 public:
  void Put(std::string_view key, uint32_t recno) override { out.push_back({std::string(key), recno}); }
  std::vector<Got> out;
};

// The order an index must have, computed the slow obvious way.
std::vector<Got> Expected(std::vector<Got> in, CodePage page, bool descending, bool unique) {
  std::stable_sort(in.begin(), in.end(), [&](const Got& a, const Got& b) {
    int c = cp::CompareKeys(a.key, b.key, page);
    if (c != 0) return descending ? c > 0 : c < 0;
    return a.recno < b.recno;
  });
  if (unique) {
    std::vector<Got> u;
    for (auto& g : in) {
      if (u.empty() || u.back().key != g.key) u.push_back(g);
    }
    in = u;
  }
  return in;
}

size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.' || std::string(e->d_name).size() > 2;
  closedir(d);
  return n;
}

struct SortCase {
  const char* name;
  CodePage page;
  bool descending;
  bool unique;
  size_t budget;  // bytes; small values force runs on disk
  size_t keys;
  unsigned threads = 1;
  size_t key_size = 6;
  size_t prefix = 0;  // leading bytes every key shares
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class Sorting : public ::testing::TestWithParam<SortCase> {};

TEST_P(Sorting, MatchesTheKeyOrder) {
  const auto& c = GetParam();
  const size_t ksz = c.key_size;
  // Few distinct values and an alphabet around the letters whose 852 places
  // differ from byte order, so ties, case and Croatian letters all matter.
  const std::string alphabet = std::string("AaBbCcZz@[\\]^`{|}~ 09") + "\xAC\x9F\x8F\x86\xD1\xD0\xE6\xE7\xA6\xA7\x8E\xFF";
  std::mt19937 rng(7);
  std::vector<Got> in;
  for (size_t i = 0; i < c.keys; ++i) {
    std::string k(ksz, ' ');
    const size_t len = c.prefix + 1 + rng() % (ksz - c.prefix);
    for (size_t j = 0; j < len; ++j) {
      k[j] = j < c.prefix ? 'P' : alphabet[rng() % (j < c.prefix + 2 ? 4 : alphabet.size())];
    }
    in.push_back({k, uint32_t(i + 1)});
  }
  kv::testing::TempDir tmp;
  KeySorter s(ksz, c.descending, c.page, tmp.path(), c.budget, c.threads);
  s.Reserve(in.size());
  for (const auto& g : in) s.Add(g.key, g.recno);
  Collect out;
  s.Finish(out, c.unique);
  const auto want = Expected(in, c.page, c.descending, c.unique);
  ASSERT_EQ(out.out.size(), want.size());
  EXPECT_TRUE(out.out == want);
  if (c.budget < in.size() * (ksz + 32)) {
    EXPECT_GT(s.runs(), 1u);
  }
}

TEST_P(Sorting, LeavesNoRunFilesBehind) {
  const auto& c = GetParam();
  kv::testing::TempDir tmp;
  {
    KeySorter s(4, c.descending, c.page, tmp.path(), c.budget);
    for (size_t i = 0; i < 3000; ++i) s.Add(std::to_string(1000 + (i * 7919) % 9000), uint32_t(i));
    Collect out;
    s.Finish(out, c.unique);
  }
  EXPECT_EQ(FilesIn(tmp.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sorting,
    ::testing::Values(SortCase{"b437", CodePage::k437, false, false, 1 << 20, 5000},
                      SortCase{"b852", CodePage::k852, false, false, 1 << 20, 5000},
                      SortCase{"desc437", CodePage::k437, true, false, 1 << 20, 5000},
                      SortCase{"desc852", CodePage::k852, true, false, 1 << 20, 5000},
                      SortCase{"uniq852", CodePage::k852, false, true, 1 << 20, 5000},
                      SortCase{"uniqdesc852", CodePage::k852, true, true, 1 << 20, 5000},
                      SortCase{"runs437", CodePage::k437, false, false, 400, 5000},
                      SortCase{"runs852desc", CodePage::k852, true, false, 1000, 5000},
                      SortCase{"runs852uniq", CodePage::k852, false, true, 333, 5000},
                      SortCase{"empty", CodePage::k852, false, false, 1 << 20, 0},
                      // Enough keys for several threads; the groups of the
                      // split, the order between them and ties across them.
                      SortCase{"threads852", CodePage::k852, false, false, 64 << 20, 40000, 4},
                      SortCase{"threads437desc", CodePage::k437, true, false, 64 << 20, 40000, 3},
                      SortCase{"threads852uniq", CodePage::k852, false, true, 64 << 20, 40000, 4},
                      SortCase{"threadsprefix", CodePage::k852, false, false, 64 << 20, 40000, 4, 9, 3},
                      SortCase{"threadsonechunk", CodePage::k437, true, true, 64 << 20, 40000, 4, 14, 8},
                      SortCase{"threadsruns", CodePage::k852, false, true, 380000, 40000, 4},
                      SortCase{"one", CodePage::k437, false, false, 1 << 20, 1},
                      // Past kPassesMin keys on one thread: the 16-bit passes, then the
                      // runs of equal leading chunks by the rest of their keys.
                      SortCase{"passes852", CodePage::k852, false, false, 64 << 20, 70000},
                      SortCase{"passes437descuniq", CodePage::k437, true, true, 64 << 20, 70000, 1, 12, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SortRecords, WholeRecordsAndLargeRecordNumbers) {
  KeySorter s(2, false, CodePage::k437, "/nonexistent");
  const uint32_t big[] = {0x01000000u, 0x00FFFFFFu, 0xFFFFFFFFu, 1u};
  for (uint32_t r : big) s.Add("AB", r);
  Collect out;
  s.Finish(out, false);
  ASSERT_EQ(out.out.size(), 4u);
  EXPECT_EQ(out.out[0].recno, 1u);
  EXPECT_EQ(out.out[1].recno, 0x00FFFFFFu);
  EXPECT_EQ(out.out[2].recno, 0x01000000u);
  EXPECT_EQ(out.out[3].recno, 0xFFFFFFFFu);
}

TEST(SortRecords, RunFolderThatCannotBeWrittenIsAnError) {
  KeySorter s(2, false, CodePage::k437, "/nonexistent-folder", 8);
  auto add_many = [&] {
    for (int i = 0; i < 10; ++i) s.Add("AB", uint32_t(i));
  };
  EXPECT_THROW(add_many(), Error);
}

}  // namespace
}  // namespace kv::xb::ntx
