// Compiles arbitrary text as a key or condition expression and evaluates it on
// a small fixed record, in both code pages. Every failure must be an xb::Error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/core/function_registry.h"
#include "platform/xbase/expr/expression.h"

namespace {

using kv::xb::Date;
using kv::xb::Value;

// An evaluation context with nine fixed fields and constant record facts: record 3 of 22, marked
// deleted, alias KUPCI.
class FixedRecord : public kv::xb::EvalContext {
 public:
  FixedRecord() {
    fields_ = {
        {"NAZIV", Value::Char("\xAC" "a\x9F" "ak ^a~ak  ")},
        {"GRAD", Value::Char("Zagreb      ")},
        {"IZNOS", Value::Num(-1234.5, 10, 2)},
        {"SIFRA", Value::Num(70, 5, 0)},
        {"DATUM", Value::Dat(Date::FromYmd(2024, 2, 29))},
        {"PRAZAN", Value::Dat(Date())},
        {"AKTIVAN", Value::Log(true)},
        {"NAPOMENA", Value::Memo(std::string("A\0B\x1A memo", 9))},
        {"TEKST", Value::Char(std::string(300, 'x'))},
    };
  }
  // The name is compared exactly, so the caller must pass it upper-case. Gives the 1-based
  // position, or 0 when no field has that name.
  int FieldPos(std::string_view upper_name) const override {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].first == upper_name) return static_cast<int>(i + 1);
    }
    return 0;
  }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  // pos is 1-based, matching FieldPos, and at() checks the range.
  Value FieldGet(int pos) const override { return fields_.at(static_cast<size_t>(pos - 1)).second; }
  uint32_t RecNo() const override { return 3; }
  uint32_t RecCount() const override { return 22; }
  bool Deleted() const override { return true; }
  std::string_view Alias() const override { return "KUPCI"; }

 private:
  std::vector<std::pair<std::string, Value>> fields_;
};

// Registers KV_FUZZ once, during static initialization, so compiled texts can call a registered
// function. It returns its last argument, or an empty Value when it has none.
const bool kRegistered = [] {
  kv::xb::RegisterFunction("KV_FUZZ", [](const std::vector<Value>& args) {
    return args.empty() ? Value() : args.back();
  });
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kRegistered;
  // Built once and shared by every input.
  static const FixedRecord record;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::xb::Expression expression;
  try {
    expression = kv::xb::Expression::Compile(text);
  } catch (const kv::xb::Error&) {
    // Text that does not compile ends this input here.
    return 0;
  }
  // Each compiled expression runs under code page 437 and then 852, so 852 stays current after the
  // call.
  for (kv::cp::CodePage page : {kv::cp::CodePage::k437, kv::cp::CodePage::k852}) {
    kv::cp::SetCurrent(page);
    try {
      (void)expression.Evaluate(record);  // unbound: names looked up on the way
      expression.Bind(record);
      (void)expression.Evaluate(record);
    } catch (const kv::xb::Error&) {
    }
  }
  return 0;
}
