// The process-wide current code page and the rules that follow it: upper-casing
// and the order in which index keys compare.
//
// Two code pages exist for table text: 437 (plain ASCII rules, byte order) and
// 852 (Croatian letters raised too, Croatian letter order). Start-up makes 852
// current; the reindex step switches between them and leaves its choice current.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::cp {

enum class CodePage { k437 = 437, k852 = 852 };

// "437" or "852", the code page as the program names it in texts.
std::string_view Name(CodePage page);

// The engine starts with whatever the caller sets; until then 437 is current.
void SetCurrent(CodePage page);
CodePage Current();

// While it lives, Current() on this thread alone gives `page`: the code page
// of a work done on a thread of its own, whatever the process's is.
class ThreadPage {
 public:
  explicit ThreadPage(CodePage page);
  ~ThreadPage();
  ThreadPage(const ThreadPage&) = delete;
  ThreadPage& operator=(const ThreadPage&) = delete;

 private:
  std::optional<CodePage> was_;
};

// Upper-casing by a code page: 437 raises a-z only; 852 raises a-z and the five
// small Croatian letters (9F 86 D0 E7 A7 -> AC 8F D1 E6 A6). Nothing else changes.
unsigned char UpperByte(unsigned char c, CodePage page);
std::string Upper(std::string_view text, CodePage page);
std::string Upper(std::string_view text);  // by the current code page
// Lower-casing, the inverse mapping (used by LOWER()).
std::string Lower(std::string_view text, CodePage page);
std::string Lower(std::string_view text);

// The key order: one weight per byte, all 256 weights distinct. 437 is byte
// order; 852 puts 00-40, then the thirty capitals A..Z with Č Ć Đ Š Ž in their
// alphabetical places, then 5B-60, then the thirty small letters, then the rest.
using Weights = std::array<uint8_t, 256>;
const Weights& KeyWeights(CodePage page);

// Compares two byte strings position by position by the weights of `page`;
// a proper prefix sorts first. Returns <0, 0 or >0.
int CompareKeys(std::string_view a, std::string_view b, CodePage page);

}  // namespace kv::cp
