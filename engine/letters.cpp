#include "engine/letters.h"

#include <array>
#include <cstdint>

#include "platform/base/croatian.h"

namespace kv {

namespace {

using ByteTable = std::array<uint8_t, 256>;

// The letters of the old single-byte table, in the base layer's order:
// Č Ć Đ Š Ž, then č ć đ š ž.
constexpr uint8_t kOldCapitals[5] = {0xD4, 0x92, 0xD1, 0x53, 0xAF};
constexpr uint8_t kOldSmall[5] = {0x87, 0x90, 0xD0, 0x73, 0xA8};

enum class Form { k852, k7Bit, kOld };

constexpr uint8_t ByteOf(Form form, bool capital, int i) {
  const base::CroatianLetter& l = capital ? base::kCroatianCapitals[i] : base::kCroatianSmall[i];
  switch (form) {
    case Form::k852: return l.cp852;
    case Form::k7Bit: return l.seven_bit;
    case Form::kOld: return capital ? kOldCapitals[i] : kOldSmall[i];
  }
  return 0;
}

// No byte any of these mappings produces is one it also looks for, so one pass
// through a table gives what ten replace-all steps in a row would.
constexpr ByteTable MakeTable(Form from, Form to) {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
  for (const bool capital : {false, true}) {
    for (int i = 0; i < 5; ++i) t[ByteOf(from, capital, i)] = ByteOf(to, capital, i);
  }
  return t;
}

constexpr ByteTable kTo7Bit = MakeTable(Form::k852, Form::k7Bit);
constexpr ByteTable kTo852 = MakeTable(Form::k7Bit, Form::k852);
constexpr ByteTable kToOld = MakeTable(Form::k7Bit, Form::kOld);
constexpr ByteTable kFromOld = MakeTable(Form::kOld, Form::k7Bit);

std::string Map(const std::string& text, const ByteTable& table) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
  return out;
}

}  // namespace

std::string KORVALT(const std::string& text) { return Map(text, kTo7Bit); }
std::string YUSK2LATIN(const std::string& text) { return Map(text, kTo852); }
std::string YUSK2W(const std::string& text) { return Map(text, kToOld); }
std::string W2YUSK(const std::string& text) { return Map(text, kFromOld); }

}  // namespace kv
