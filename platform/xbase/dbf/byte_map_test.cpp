// The byte map against a plain table lookup, on every way it takes through a
// text: by pairs of bytes, by half-byte tables, by a lookup per byte. The same
// cases run against the build without the vector paths (kv_byte_map_scalar_tests).
#include "platform/xbase/dbf/byte_map.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "platform/xbase/dbf/testing/byte_tables.h"

namespace kv::xb {
namespace {

using dbf::ByteMap;
using testing::Identity;
using testing::LetterSwap;
using testing::Map;

struct MapCase {
  const char* name;
  std::string table;
};

// The 7-bit letters to code page 852 only: ten bytes in four high halves.
std::string SevenBitTo852() {
  std::string t = LetterSwap();
  for (size_t b = 0x80; b < 256; ++b) t[b] = static_cast<char>(b);
  return t;
}

const MapCase kMaps[] = {
    {"Identity", Identity()},
    {"SevenBitTo852", SevenBitTo852()},
    {"OneByte", [] { std::string t = Identity(); t['a'] = 'b'; return t; }()},
    {"LetterSwap", LetterSwap()},
    {"EveryByte", [] { std::string t = Identity(); for (char& c : t) c = static_cast<char>(c + 1); return t; }()},
};

class ByteMapTest : public ::testing::TestWithParam<MapCase> {};

// Every length and alignment the vector paths split differently, with guard
// bytes either side that must stay as they were.
TEST_P(ByteMapTest, MapsEveryByteAsTheTableSaysAndNothingOutside) {
  const std::string& table = GetParam().table;
  const ByteMap map(table);
  std::mt19937 rng(7);
  const std::string swap = LetterSwap();
  for (size_t len = 0; len <= 100; ++len) {
    for (size_t at = 0; at < 4; ++at) {
      std::string text(len, '\0');
      // Mostly the bytes the maps move, so that every lane sees them.
      for (char& c : text) c = rng() % 3 == 0 ? static_cast<char>(rng()) : swap[rng() % 2 ? 'a' : "[\\]^@{|}~`"[rng() % 10]];
      std::string buf = std::string(at, 'G') + text + std::string(40, 'G');
      const std::string want = Map(table, text);
      const bool changed = map.Apply(buf.data() + at, len);
      ASSERT_EQ(buf, std::string(at, 'G') + want + std::string(40, 'G')) << "len " << len << " at " << at;
      EXPECT_EQ(changed, want != text) << "len " << len << " at " << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, ByteMapTest, ::testing::ValuesIn(kMaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ByteMapTest, RefusesATableOfAnyOtherSize) {
  EXPECT_THROW(ByteMap(std::string(255, 'a')), std::invalid_argument);
}

}  // namespace
}  // namespace kv::xb
