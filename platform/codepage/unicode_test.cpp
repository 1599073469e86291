#include "platform/codepage/unicode.h"

#include <gtest/gtest.h>

namespace kv::cp {
namespace {

struct LetterCase {
  const char* utf8;
  unsigned char cp852;
  unsigned char cp1250;
};

// The ten Croatian letters in both single-byte code pages.
const LetterCase kLetters[] = {
    {"Š", 0xE6, 0x8A}, {"Đ", 0xD1, 0xD0}, {"Č", 0xAC, 0xC8}, {"Ć", 0x8F, 0xC6}, {"Ž", 0xA6, 0x8E},
    {"š", 0xE7, 0x9A}, {"đ", 0xD0, 0xF0}, {"č", 0x9F, 0xE8}, {"ć", 0x86, 0xE6}, {"ž", 0xA7, 0x9E},
};

TEST(UnicodeTest, CroatianLettersInBothDirections) {
  for (const LetterCase& c : kLetters) {
    SCOPED_TRACE(c.utf8);
    const std::string b852(1, static_cast<char>(c.cp852));
    const std::string b1250(1, static_cast<char>(c.cp1250));
    EXPECT_EQ(ToUtf8(b852, Encoding::kCp852), c.utf8);
    EXPECT_EQ(ToUtf8(b1250, Encoding::kCp1250), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8, Encoding::kCp852), b852);
    EXPECT_EQ(FromUtf8(c.utf8, Encoding::kCp1250), b1250);
    // 437 has none of them.
    EXPECT_EQ(FromUtf8(c.utf8, Encoding::kCp437), "?");
  }
}

TEST(UnicodeTest, KnownBytesOfEachPage) {
  const struct {
    Encoding enc;
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {Encoding::kCp437, 0x80, "Ç"}, {Encoding::kCp437, 0xE1, "ß"}, {Encoding::kCp437, 0x9F, "ƒ"},
      {Encoding::kCp852, 0x8E, "Ä"}, {Encoding::kCp852, 0x84, "ä"}, {Encoding::kCp1250, 0x80, "€"},
      {Encoding::kCp1250, 0xE8, "č"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToUtf8(std::string(1, static_cast<char>(c.byte)), c.enc), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8, c.enc), std::string(1, static_cast<char>(c.byte)));
  }
}

class RoundTripTest : public ::testing::TestWithParam<Encoding> {};

TEST_P(RoundTripTest, EveryDefinedByteComesBack) {
  const Encoding enc = GetParam();
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string in(1, static_cast<char>(b));
    const std::string utf8 = ToUtf8(in, enc);
    ASSERT_FALSE(utf8.empty());
    if (b < 0x80) {
      EXPECT_EQ(utf8, in);  // ASCII, control bytes and zero pass as themselves
    }
    if (utf8 == "\xEF\xBF\xBD") {
      // Only Windows-1250 leaves bytes undefined; they read as the replacement
      // character and cannot come back.
      EXPECT_EQ(enc, Encoding::kCp1250);
      EXPECT_EQ(FromUtf8(utf8, enc), "?");
    } else {
      EXPECT_EQ(FromUtf8(utf8, enc), in);
    }
  }
}

TEST_P(RoundTripTest, WholeTextsWithZeroBytes) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    if (ToUtf8(one, GetParam()) != "\xEF\xBF\xBD") all += one;
  }
  all += std::string("\0\0", 2);
  EXPECT_EQ(FromUtf8(ToUtf8(all, GetParam()), GetParam()), all);
}

INSTANTIATE_TEST_SUITE_P(Pages, RoundTripTest,
                         ::testing::Values(Encoding::kCp437, Encoding::kCp852, Encoding::kCp1250),
                         [](const auto& info) {
                           switch (info.param) {
                             case Encoding::kCp437: return "cp437";
                             case Encoding::kCp852: return "cp852";
                             case Encoding::kCp1250: return "cp1250";
                           }
                           return "unknown";
                         });

TEST(UnicodeTest, UndefinedWindows1250BytesAreExactlyTheFiveGaps) {
  std::string gaps;
  for (int b = 0; b < 256; ++b) {
    if (ToUtf8(std::string(1, static_cast<char>(b)), Encoding::kCp1250) == "\xEF\xBF\xBD") gaps += static_cast<char>(b);
  }
  EXPECT_EQ(gaps, "\x81\x83\x88\x90\x98");
}

// Text gets the substitute for a character the page lacks and for broken
// UTF-8; a file name keeps its broken bytes as they are (a name already in a
// code page, such as 852 Šuma, is no UTF-8).
TEST(UnicodeTest, SubstituteForMissingCharactersAndBrokenUtf8) {
  const struct {
    std::string utf8;
    Encoding enc;
    char substitute;
    std::string expected;
    std::string as_name;  // NameFromUtf8
  } cases[] = {
      {"a€b", Encoding::kCp852, '?', "a?b", "a?b"},                  // a character the page lacks
      {"a€b", Encoding::kCp437, '#', "a#b", "a#b"},                  // the caller's substitute
      {"😀", Encoding::kCp1250, '?', "?", "?"},                        // four-byte sequence, one character
      {"a\xFF" "b", Encoding::kCp852, '?', "a?b", "a\xFF" "b"},      // a byte that starts nothing
      {"a\x80" "b", Encoding::kCp852, '?', "a?b", "a\x80" "b"},      // a lone continuation byte
      {"\xC5", Encoding::kCp852, '?', "?", "\xC5"},                  // a sequence cut short at the end
      {"\xC5" "a", Encoding::kCp852, '?', "?a", "\xC5" "a"},         // a sequence cut short by ASCII
      {"\xE2\x82", Encoding::kCp1250, '?', "??", "\xE2\x82"},       // three-byte start cut short
      {"/d/\xE6uma.DBF", Encoding::kCp852, '?', "/d/?uma.DBF", "/d/\xE6uma.DBF"},
      {"/d/Šuma.DBF", Encoding::kCp852, '?', "/d/\xE6uma.DBF", "/d/\xE6uma.DBF"},
      {"", Encoding::kCp852, '?', "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.utf8));
    EXPECT_EQ(FromUtf8(c.utf8, c.enc, c.substitute), c.expected);
    EXPECT_EQ(NameFromUtf8(c.utf8, c.enc, c.substitute), c.as_name);
  }
}

TEST(UnicodeTest, OverlongAndSurrogateSequencesNeverDecodeToAsciiOrZero) {
  for (const std::string bad : {"\xC0\x80", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80"}) {
    SCOPED_TRACE(::testing::PrintToString(bad));
    const std::string out = FromUtf8(bad, Encoding::kCp852);
    ASSERT_FALSE(out.empty());
    for (char c : out) EXPECT_EQ(c, '?');
  }
}

TEST(UnicodeTest, ProgramWordsGoToFilesAsWindows1250) {
  EXPECT_EQ(W1250("Preskočeno"), "Presko\xE8" "eno");
  EXPECT_EQ(W1250("Greška na bazi:"), "Gre\x9A" "ka na bazi:");
  EXPECT_EQ(W1250("Baza  :"), "Baza  :");
}

}  // namespace
}  // namespace kv::cp
