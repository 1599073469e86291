// The golden indexes whose keys call the public index-key functions: opened
// and rebuilt through the work areas, as the index rebuild does it, they must
// give the independent engine's files.
#include <gtest/gtest.h>

#include "engine/keyfuncs.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/ntx/ntx_format.h"
#include "platform/xbase/ntx/testing/golden_ntx.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/workarea.h"

namespace kv {
namespace {

namespace ntx = xb::ntx;
using kv::testing::ReadFile;

class PublicKeyGolden : public ::testing::TestWithParam<ntx::testing::GoldenIndex> {
 protected:
  void SetUp() override { RegisterPublicFunctions(); }
  void TearDown() override {
    xb::Select(1);
    xb::CloseArea();
  }
};

std::vector<ntx::testing::GoldenIndex> WithPublicFunctions() {
  std::vector<ntx::testing::GoldenIndex> out;
  for (const auto& g : ntx::testing::GoldenIndexes()) {
    if (g.needs_public_functions) out.push_back(g);
  }
  return out;
}

void UseMode(cp::CodePage page) {
  CKODSTRANA = cp::Name(page);
  cp::SetCurrent(page);
}

TEST_P(PublicKeyGolden, ReadsAndRebuildsLikeTheEngine) {
  const auto& g = GetParam();
  kv::testing::TempDir tmp;
  kv::testing::CopyGolden(g.set, tmp.path());
  const std::string golden_dir = kv::testing::GoldenDir(g.set);
  const std::string golden = ReadFile(golden_dir + "/" + g.name + ".NTX");
  const auto walk = ntx::testing::ReadWalk(golden_dir + "/" + g.name + ".walk");
  const std::string ntx_path = tmp / (g.name + ".NTX");

  UseMode(g.page);
  xb::Select(1);
  xb::Use(tmp / g.table, g.page);
  xb::SetIndex(ntx_path);
  // Opening went to the first key.
  EXPECT_EQ(xb::CurrentTable().RecNo(), walk.front().recno);
  xb::Reindex();
  xb::CloseArea();

  const std::string built = ReadFile(ntx_path);
  EXPECT_EQ(built.substr(0, ntx::kPageSize), golden.substr(0, ntx::kPageSize));
  const auto want = ntx::testing::DumpTree(golden);
  const auto got = ntx::testing::DumpTree(built);
  EXPECT_EQ(want, got) << ntx::testing::DescribeDifference(want, got);
  EXPECT_EQ(ntx::testing::WalkFile(ntx_path), walk);
}

INSTANTIATE_TEST_SUITE_P(Golden, PublicKeyGolden, ::testing::ValuesIn(WithPublicFunctions()),
                         [](const auto& info) { return info.param.set + "_" + info.param.name; });

// The same file rebuilt in the other mode orders the same table the other
// way: a big852 index rebuilt in 437 mode is the big one.
TEST(PublicKeyModes, YuIndexFollowsTheRebuildsMode) {
  RegisterPublicFunctions();
  kv::testing::TempDir tmp;
  kv::testing::CopyGolden("big852", tmp.path());
  UseMode(cp::CodePage::k437);
  xb::Select(1);
  xb::Use(tmp / "VELIKA.DBF");
  xb::SetIndex(tmp / "VELIKA_YU.NTX");
  xb::Reindex();
  xb::CloseArea();
  EXPECT_EQ(ntx::testing::DumpTree(ReadFile(tmp / "VELIKA_YU.NTX")),
            ntx::testing::DumpTree(ReadFile(kv::testing::GoldenDir("big") + "/VELIKA_YU.NTX")));
}

}  // namespace
}  // namespace kv
