#include "engine/keyfuncs.h"

#include <array>
#include <cstdint>

#include "platform/base/croatian.h"
#include "platform/codepage/codepage.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/core/function_registry.h"
#include "platform/xbase/expr/expr_errors.h"

namespace kv {

std::string CKODSTRANA = "437";

namespace {

using ByteTable = std::array<uint8_t, 256>;

// AL_INDEX's order: entry (byte - 40) for 40..5E, (byte - 60) for 60..7E.
constexpr uint8_t kAlOrder[31] = {0x5E, 0x40, 0x41, 0x42, 0x45, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C,
                                  0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x57, 0x58,
                                  0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x56, 0x46, 0x44, 0x43};

constexpr ByteTable Identity() {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
  return t;
}

constexpr ByteTable MakeAlTable() {
  ByteTable t = Identity();
  for (int i = 0; i < 31; ++i) {
    t[0x40 + i] = kAlOrder[i];
    t[0x60 + i] = kAlOrder[i];
  }
  return t;
}

// The foldings replace one byte by another and never produce a byte they also
// look for, so one pass over a table gives what the replace steps in a row would.
constexpr ByteTable MakeC2cTable() {
  ByteTable t = Identity();
  for (const auto* letters : {&base::kCroatianCapitals, &base::kCroatianSmall}) {
    for (const base::CroatianLetter& l : *letters) {
      t[l.cp852] = static_cast<uint8_t>(l.ascii);
      t[l.seven_bit] = static_cast<uint8_t>(l.ascii);
    }
  }
  return t;
}

constexpr ByteTable MakeC2wTable() {
  ByteTable t = Identity();
  for (const auto* letters : {&base::kCroatianCapitals, &base::kCroatianSmall}) {
    for (const base::CroatianLetter& l : *letters) t[l.seven_bit] = l.cp1250;
  }
  return t;
}

constexpr ByteTable kAlTable = MakeAlTable();
constexpr ByteTable kC2cTable = MakeC2cTable();
constexpr ByteTable kC2wTable = MakeC2wTable();

std::string Map(std::string_view text, const ByteTable& table) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
  return out;
}

xb::Value FirstArg(const std::vector<xb::Value>& args) { return args.empty() ? xb::Value() : args[0]; }


// C2C and C2W are a row of STRTRAN() calls, the first for č; that one meets a
// non-text argument, with its search and replacement texts beside it.
xb::Value ReplaceByTable(const std::vector<xb::Value>& args, const ByteTable& table, uint8_t first_search) {
  const xb::Value text = FirstArg(args);
  if (!text.IsString()) {
    xb::expr::ThrowArgError("STRTRAN", xb::expr::kSubStrTran,
                       {text, xb::Value::Char(std::string(1, static_cast<char>(first_search))),
                        xb::Value::Char(std::string(1, static_cast<char>(table[first_search])))});
  }
  return xb::Value::Char(Map(text.str(), table));
}

}  // namespace

std::string AlIndexKey(std::string_view text) {
  const size_t used = text.size() % 151;
  std::string key;
  key.reserve(used);
  for (size_t i = 0; i < used; ++i) {
    const uint8_t b = kAlTable[static_cast<uint8_t>(text[i])];
    if (b == 0) break;  // only zero maps to zero
    key += static_cast<char>(b);
  }
  return key;
}

std::string FoldToAscii(std::string_view text) { return Map(text, kC2cTable); }
std::string SevenBitToW1250(std::string_view text) { return Map(text, kC2wTable); }

xb::Value AL_INDEX(const std::vector<xb::Value>& args) {
  const xb::Value text = FirstArg(args);
  return xb::Value::Char(text.IsString() ? AlIndexKey(text.str()) : std::string());
}

xb::Value YU_INDEX(const std::vector<xb::Value>& args) {
  if (CKODSTRANA == "437") return xb::Value::Char(cp::Upper(AL_INDEX(args).str()));
  const xb::Value text = FirstArg(args);
  if (!text.IsString()) xb::expr::ThrowArgError("UPPER", xb::expr::kSubUpper, {text});
  return xb::Value::Char(cp::Upper(text.str()));
}

xb::Value C2C(const std::vector<xb::Value>& args) { return ReplaceByTable(args, kC2cTable, base::kCroatianSmall[0].cp852); }

xb::Value C2W(const std::vector<xb::Value>& args) { return ReplaceByTable(args, kC2wTable, base::kCroatianSmall[0].seven_bit); }

void RegisterPublicFunctions() {
  xb::RegisterFunction("YU_INDEX", YU_INDEX);
  xb::RegisterFunction("AL_INDEX", AL_INDEX);
  xb::RegisterFunction("C2C", C2C);
  xb::RegisterFunction("C2W", C2W);
  // Outside 437 mode YU_INDEX only upper-cases; C2C and C2W always exchange
  // single bytes. AL_INDEX cuts its text, so it never qualifies.
  xb::RegisterByteMapTest("YU_INDEX", [] { return CKODSTRANA != "437"; });
  xb::RegisterByteMapTest("C2C", [] { return true; });
  xb::RegisterByteMapTest("C2W", [] { return true; });
}

}  // namespace kv
