// The builder against the golden trees: fed the keys of each golden walk in
// order, it must lay out the same pages, in the same file order, with the
// same items, as the independent engine did.
#include "platform/base/coding.h"
#include "platform/xbase/ntx/ntx_builder.h"


#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/ntx/ntx_reader.h"
#include "platform/xbase/ntx/testing/golden_ntx.h"

namespace kv::xb::ntx {
namespace {

using kv::testing::ReadFile;
using kv::testing::TempDir;
using testing::DumpTree;
using testing::WalkEntry;

// Builds a file from `keys` (already in index order) with `header`'s settings.
std::string BuildFile(const std::string& path, const Header& header,
                      const std::vector<WalkEntry>& keys) {
  int fd = kv::testing::CreateEmpty(path);
  EXPECT_GE(fd, 0);
  Builder b(fd, path, header);
  for (const auto& k : keys) b.Put(k.key, k.recno);
  b.Finish();
  kv::testing::CloseFile(fd);
  return ReadFile(path);
}

class GoldenTree : public ::testing::TestWithParam<testing::GoldenIndex> {};

TEST_P(GoldenTree, SameHeaderAndPagesAsTheEngine) {
  const auto& g = GetParam();
  const std::string dir = kv::testing::GoldenDir(g.set);
  const std::string golden = ReadFile(dir + "/" + g.name + ".NTX");
  const auto walk = testing::ReadWalk(dir + "/" + g.name + ".walk");
  Header gh = ParseHeader(golden, golden.size(), g.name);
  Header h = NewHeader(gh.key_expr, gh.for_expr, gh.key_size, gh.decimals, gh.unique, gh.descending);

  TempDir tmp;
  const std::string built = BuildFile(tmp / "out.ntx", h, walk);
  ASSERT_EQ(built.size(), golden.size());
  // The header is byte for byte the engine's.
  EXPECT_EQ(built.substr(0, kPageSize), golden.substr(0, kPageSize));
  auto want = DumpTree(golden);
  auto got = DumpTree(built);
  EXPECT_EQ(want, got) << testing::DescribeDifference(want, got);
  EXPECT_EQ(testing::WalkFile(tmp / "out.ntx"), walk);
  EXPECT_EQ(PagesFor(walk.size(), h.max_items), built.size() / kPageSize - 1);
}

INSTANTIATE_TEST_SUITE_P(All, GoldenTree, ::testing::ValuesIn(testing::GoldenIndexes()),
                         [](const auto& info) { return info.param.set + "_" + info.param.name; });

// Tree shapes of a fresh build for key size 10 (max 50, half 25): the number
// of keys per page in file order, root last.
struct ShapeCase {
  int keys;
  int key_size;
  std::vector<int> counts;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.keys << " keys of " << c.key_size; }

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, PagesAndBalancing) {
  const auto& c = GetParam();
  std::vector<WalkEntry> keys;
  for (int i = 0; i < c.keys; ++i) {
    std::string key(size_t(c.key_size), '0');
    std::string digits = std::to_string(i);
    key.replace(key.size() - digits.size(), digits.size(), digits);
    keys.push_back({uint32_t(i + 1), key});
  }
  TempDir tmp;
  Header h = NewHeader("K", "", c.key_size, 0, false, false);
  const std::string built = BuildFile(tmp / "s.ntx", h, keys);
  std::vector<int> counts;
  for (size_t off = kPageSize; off < built.size(); off += kPageSize) {
    counts.push_back(base::DecodeLe16(built, off));
  }
  EXPECT_EQ(counts, c.counts);
  EXPECT_EQ(PagesFor(uint64_t(c.keys), h.max_items), counts.size());
  // The root is the last page.
  EXPECT_EQ(base::DecodeLe32(built, 4), built.size() - kPageSize);
  EXPECT_EQ(testing::WalkFile(tmp / "s.ntx"), keys);
}

std::vector<int> Repeat(int count, int times, std::vector<int> tail) {
  std::vector<int> v(size_t(times), count);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Fresh, Shapes,
    ::testing::Values(ShapeCase{0, 10, {0}}, ShapeCase{1, 10, {1}}, ShapeCase{50, 10, {50}},
                      ShapeCase{51, 10, {25, 25, 1}}, ShapeCase{52, 10, {26, 25, 1}},
                      ShapeCase{75, 10, {37, 37, 1}}, ShapeCase{76, 10, {50, 25, 1}},
                      ShapeCase{101, 10, {50, 50, 1}}, ShapeCase{102, 10, {50, 25, 25, 2}},
                      // 51 full leaves fill the first interior page; the next
                      // key starts a third level, and both the empty last leaf
                      // and the empty last interior page share with their
                      // left neighbours across the new root.
                      ShapeCase{2601, 10, Repeat(50, 50, {25, 25, 25, 25, 1})},
                      // Key size 256: two keys per page.
                      ShapeCase{3, 256, {1, 1, 1}}, ShapeCase{5, 256, {2, 2, 1}}));

// The format's page offsets are 32-bit: the last page starts 1 KiB before
// 4 GiB. 8.6 million keys of 256 bytes (two a page) need more pages than that;
// as many keys of 10 bytes do not.
TEST(PageLimit, FourGiBOfPagesAndNoMore) {
  EXPECT_EQ((uint64_t(kLastPage) + 1) * kPageSize, uint64_t(4) << 30);
  EXPECT_NO_THROW(CheckFits(8'600'000, MaxItemsFor(10), "X.NTX"));
  try {
    CheckFits(8'600'000, MaxItemsFor(256), "X.NTX");
    FAIL() << "fits";
  } catch (const Error& e) {
    EXPECT_EQ(e.sub_code, dbf::SubCode(dbf::Fault::kTooLarge));
    EXPECT_EQ(e.filename, "X.NTX");
  }
}

// The builder holds to the same arithmetic: with the last page lowered, a
// build that needs more pages stops before it writes one past it.
TEST(PageLimit, TheBuilderStopsAtTheLastPage) {
  constexpr uint32_t kLast = 7;
  ScopedLastPage limit(kLast);
  const Header h = NewHeader("K", "", 256, 0, false, false);
  TempDir tmp;
  for (int n = 0; n <= 24; ++n) {
    const std::string path = tmp / "L.NTX";
    int fd = kv::testing::CreateEmpty(path);
    ASSERT_GE(fd, 0);
    Builder b(fd, path, h);
    bool fitted = true;
    try {
      for (int i = 0; i < n; ++i) b.Put(std::string(256, char('A' + i)), uint32_t(i + 1));
      b.Finish();
    } catch (const Error& e) {
      EXPECT_EQ(e.sub_code, dbf::SubCode(dbf::Fault::kTooLarge)) << n;
      fitted = false;
    }
    kv::testing::CloseFile(fd);
    EXPECT_EQ(fitted, PagesFor(uint64_t(n), h.max_items) <= kLast) << n;
    if (!fitted) {
      EXPECT_LE(ReadFile(path).size(), size_t(kLast + 1) * kPageSize) << n;
    }
  }
}

}  // namespace
}  // namespace kv::xb::ntx
