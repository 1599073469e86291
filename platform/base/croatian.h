// The bytes of the ten Croatian letters in every form the tables and the
// program use: code page 852, the 7-bit national form of ISO 646 (where ten
// ASCII punctuation characters stand for them), Windows-1250, and the plain
// ASCII letter each one folds to.
#pragma once

#include <cstdint>

namespace kv::base {

struct CroatianLetter {
  uint8_t cp852;
  uint8_t seven_bit;
  uint8_t cp1250;
  char ascii;
};

// In alphabetical order: Č Ć Đ Š Ž, each after its plain letter (C C D S Z).
inline constexpr CroatianLetter kCroatianCapitals[5] = {
    {0xAC, 0x5E, 0xC8, 'C'},  // Č
    {0x8F, 0x5D, 0xC6, 'C'},  // Ć
    {0xD1, 0x5C, 0xD0, 'D'},  // Đ
    {0xE6, 0x5B, 0x8A, 'S'},  // Š
    {0xA6, 0x40, 0x8E, 'Z'},  // Ž
};
// The same letters small, in the same order: č ć đ š ž.
inline constexpr CroatianLetter kCroatianSmall[5] = {
    {0x9F, 0x7E, 0xE8, 'c'},  // č
    {0x86, 0x7D, 0xE6, 'c'},  // ć
    {0xD0, 0x7C, 0xF0, 'd'},  // đ
    {0xE7, 0x7B, 0x9A, 's'},  // š
    {0xA7, 0x60, 0x9E, 'z'},  // ž
};

}  // namespace kv::base
