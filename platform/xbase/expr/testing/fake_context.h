// A table of a few fields for the expression tests, and a compact rendering
// of values for case tables.
#pragma once

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/expr/eval_context.h"
#include "platform/xbase/expr/expression.h"

namespace kv::testing {

class FakeContext : public xb::EvalContext {
 public:
  // NAZIV C 10 "Car       ", GRAD C 12 "Zagreb      ", IZNOS N 10,2 1234.5,
  // SIFRA N 5,0 70, DATUM D 2024-01-31, PRAZAN D empty, AKTIVAN L .T.,
  // NAPOMENA M "memo text", TEKST C 300.
  FakeContext() {
    Add("NAZIV", xb::Value::Char("Car       "));
    Add("GRAD", xb::Value::Char("Zagreb      "));
    Add("IZNOS", xb::Value::Num(1234.5, 10, 2));
    Add("SIFRA", xb::Value::Num(70, 5, 0));
    Add("DATUM", xb::Value::Dat(xb::Date::FromYmd(2024, 1, 31)));
    Add("PRAZAN", xb::Value::Dat(xb::Date()));
    Add("AKTIVAN", xb::Value::Log(true));
    Add("NAPOMENA", xb::Value::Memo("memo text"));
    std::string tekst(300, '-');
    tekst[0] = 'A';
    tekst.replace(250, 8, "zadnjih ");
    tekst[299] = '1';
    Add("TEKST", xb::Value::Char(tekst));
  }

  void Add(std::string name, xb::Value v) { fields_.emplace_back(std::move(name), std::move(v)); }
  void Set(std::string_view name, xb::Value v) {
    for (auto& f : fields_) {
      if (f.first == name) f.second = std::move(v);
    }
  }

  int FieldPos(std::string_view upper_name) const override {
    ++lookups;
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].first == upper_name) return static_cast<int>(i + 1);
    }
    return 0;
  }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  xb::Value FieldGet(int pos) const override { return fields_.at(static_cast<size_t>(pos - 1)).second; }
  uint32_t RecNo() const override { return recno; }
  uint32_t RecCount() const override { return reccount; }
  bool Deleted() const override { return deleted; }
  std::string_view Alias() const override { return alias; }

  uint32_t recno = 7;
  uint32_t reccount = 22;
  bool deleted = false;
  std::string alias = "Kupci";
  mutable int lookups = 0;

 private:
  std::vector<std::pair<std::string, xb::Value>> fields_;
};

// Compiles `text`, binds it to `ctx` and evaluates it there.
inline xb::Value Evaluate(std::string_view text, const xb::EvalContext& ctx) {
  xb::Expression e = xb::Expression::Compile(text);
  e.Bind(ctx);
  return e.Evaluate(ctx);
}

// "C:text", "M:text", "N:1234.5/2" (value/decimals), "D:20240131", "L:T",
// "U" for NIL.
inline std::string Show(const xb::Value& v) {
  switch (v.type()) {
    case xb::Type::kCharacter: return "C:" + v.str();
    case xb::Type::kMemo: return "M:" + v.str();
    case xb::Type::kNumeric: {
      char buf[64];
      const auto end = std::to_chars(buf, buf + sizeof buf, v.num(), std::chars_format::general, 12).ptr;
      return "N:" + std::string(buf, end) + "/" + std::to_string(v.decimals());
    }
    case xb::Type::kDate: return "D:" + v.date().Dtos();
    case xb::Type::kLogical: return v.log() ? "L:T" : "L:F";
    case xb::Type::kNil: return "U";
    case xb::Type::kArray: return "A";
  }
  return "?";
}

}  // namespace kv::testing
