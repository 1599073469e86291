/*
 * Checks the byte-order helpers by encoding and decoding known values.
 */
#include "platform/base/coding.h"

#include <gtest/gtest.h>

namespace kv::base {
namespace {

TEST(CodingTest, LittleAndBigEndianRoundTripAtAnOffset) {
  struct Case {
    uint32_t value;
    const char* le;  // the four bytes as stored little-endian
  };
  const Case cases[] = {
      {0, "\x00\x00\x00\x00"}, {1, "\x01\x00\x00\x00"}, {0x12345678, "\x78\x56\x34\x12"},
      {0xFFFFFFFF, "\xFF\xFF\xFF\xFF"}, {0x80000001, "\x01\x00\x00\x80"}};
  for (const Case& c : cases) {
    // The value is written at offset 1 of six '?' bytes, so bytes 0 and 5 show that nothing
    // outside the four is touched.
    std::string b(6, '?');
    EncodeLe32(b, 1, c.value);
    EXPECT_EQ(b.substr(1, 4), std::string(c.le, 4)) << c.value;
    EXPECT_EQ(DecodeLe32(b, 1), c.value);
    EXPECT_EQ(b[0], '?');
    EXPECT_EQ(b[5], '?');

    const std::string le(c.le, 4);
    EncodeBe32(b, 1, c.value);
    // The big-endian bytes are the little-endian ones reversed: 0x12345678 gives 12 34 56 78.
    EXPECT_EQ(b.substr(1, 4), std::string(le.rbegin(), le.rend()));
    EXPECT_EQ(DecodeBe32(b, 1), c.value);
  }
  std::string b(2, '\0');
  EncodeLe16(b, 0, 0xBEEF);
  EXPECT_EQ(b, "\xEF\xBE");
  EXPECT_EQ(DecodeLe16(b, 0), 0xBEEF);
  char le64[8];
  EncodeLe64(le64, 0x0123456789ABCDEFull);
  EXPECT_EQ(std::string(le64, 8), "\xEF\xCD\xAB\x89\x67\x45\x23\x01");
  EXPECT_EQ(DecodeLe64(le64), 0x0123456789ABCDEFull);
  // Reuses the same two bytes and overwrites the little-endian 0xBEEF.
  EncodeBe16(b, 0, 0xBEEF);
  EXPECT_EQ(b, "\xBE\xEF");
  EXPECT_EQ(DecodeBe16(b, 0), 0xBEEF);
}

}  // namespace
}  // namespace kv::base
