#include "platform/xbase/ntx/key_encoding.h"

#include <cmath>

#include "platform/base/number_text.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/ntx/ntx_format.h"

namespace kv::xb::ntx {

namespace {

// Numbers whose width the value does not carry are written as STR() would.
constexpr int kDefaultNumWidth = 10;

bool SameKind(Type a, Type b) {
  auto kind = [](Type t) { return t == Type::kMemo ? Type::kCharacter : t; };
  return kind(a) == kind(b);
}

}  // namespace

Error KeyError(const std::string& path) {
  return dbf::MakeError(dbf::Fault::kKeyType, path);
}

KeyShape ShapeOf(const Value& v, const std::string& path) {
  KeyShape s;
  switch (v.type()) {
    case Type::kCharacter:
    case Type::kMemo:
      s.type = Type::kCharacter;
      s.size = int(std::min<size_t>(v.str().size(), kMaxKeySize));
      if (s.size == 0) throw KeyError(path);
      break;
    case Type::kNumeric:
      s.type = Type::kNumeric;
      s.decimals = v.decimals() > 0 ? v.decimals() : 0;
      // STR() gives such a number ten places before its decimals.
      s.size = v.width() > 0 ? v.width() : kDefaultNumWidth + (s.decimals > 0 ? s.decimals + 1 : 0);
      s.size = std::min(s.size, base::kMaxNumberWidth);
      // A header with more decimals than places is one no reader takes.
      s.decimals = std::min(s.decimals, s.size);
      break;
    case Type::kDate:
      s.type = Type::kDate;
      s.size = 8;
      break;
    case Type::kLogical:
      s.type = Type::kLogical;
      s.size = 1;
      break;
    default:
      throw KeyError(path);
  }
  return s;
}

void EncodeKey(const Value& v, const KeyShape& shape, std::string& out, const std::string& path) {
  if (!SameKind(v.type(), shape.type)) throw KeyError(path);
  const size_t n = size_t(shape.size);
  switch (shape.type) {
    case Type::kCharacter: {
      const std::string& s = v.str();
      out.assign(s, 0, std::min(s.size(), n));
      out.resize(n, ' ');
      return;
    }
    case Type::kNumeric: {
      // Too wide for the key: asterisks, as STR() shows such a number.
      if (!base::FormatFixed(std::fabs(v.num()), shape.size, shape.decimals, out)) return;
      bool zero = true;
      for (char& c : out) {
        if (c == ' ') c = '0';
        if (c >= '1' && c <= '9') zero = false;
      }
      // A negative number that rounds to zero is written as zero.
      if (v.num() < 0 && !zero) {
        for (char& c : out) c = char(0x5C - uint8_t(c));
      }
      return;
    }
    case Type::kDate:
      out = v.date().Dtos();
      return;
    case Type::kLogical:
      out.assign(1, v.log() ? 'T' : 'F');
      return;
    default:
      throw KeyError(path);
  }
}

}  // namespace kv::xb::ntx
