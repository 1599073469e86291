// Byte tables for the tests of text conversions: 256 bytes, entry b being
// what byte b becomes.
#pragma once

#include <string>

#include "platform/base/croatian.h"

namespace kv::xb::testing {

inline std::string Identity() {
  std::string t(256, '\0');
  for (size_t b = 0; b < t.size(); ++b) t[b] = static_cast<char>(b);
  return t;
}

// The 7-bit letters and their code page 852 forms, exchanged both ways.
inline std::string LetterSwap() {
  std::string t = Identity();
  for (const auto* letters : {&base::kCroatianCapitals, &base::kCroatianSmall}) {
    for (const base::CroatianLetter& l : *letters) {
      t[l.seven_bit] = static_cast<char>(l.cp852);
      t[l.cp852] = static_cast<char>(l.seven_bit);
    }
  }
  return t;
}

// `s` with every byte looked up in `table`, one at a time.
inline std::string Map(const std::string& table, std::string s) {
  for (char& c : s) c = table[static_cast<unsigned char>(c)];
  return s;
}

}  // namespace kv::xb::testing
