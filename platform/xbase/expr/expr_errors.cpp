#include "platform/xbase/expr/expr_errors.h"

#include <string>

namespace kv::xb::expr {

namespace {

constexpr const char* kSubsystem = "BASE";

}  // namespace

void ThrowArgError(std::string_view operation, int sub_code, Array args) {
  throw Error(kSubsystem, kEgArg, sub_code, Msg852("Greška argumenta"), {}, std::string(operation))
      .WithArgs(std::move(args));
}

void ThrowZeroDivide(std::string_view operation, int sub_code, Array args) {
  throw Error(kSubsystem, kEgZeroDiv, sub_code, Msg852("Dijeljenje s nulom"), {}, std::string(operation))
      .WithArgs(std::move(args));
}

void ThrowStringOverflow(std::string_view operation, int sub_code, Array args) {
  throw Error(kSubsystem, kEgStrOverflow, sub_code, Msg852("Prekoračenje duljine niza"), {},
              std::string(operation))
      .WithArgs(std::move(args));
}

Error NoFunction(std::string_view name) {
  return Error(kSubsystem, kEgNoFunc, kSubNoFunc, Msg852("Nedefinirana funkcija"), {}, std::string(name));
}

Error NoAlias(std::string_view alias) {
  return Error(kSubsystem, kEgNoAlias, kSubNoAlias, Msg852("Alias ne postoji"), {}, std::string(alias));
}

Error NoVariable(std::string_view name) {
  return Error(kSubsystem, kEgNoVar, kSubNoVar, Msg852("Varijabla ne postoji"), {}, std::string(name));
}

Error SyntaxError(std::string_view text) {
  return Error(kSubsystem, kEgSyntax, kSubSyntax, Msg852("Sintaksna greška")).WithArgs({Value::Char(std::string(text))});
}

Error TooComplex() { return Error(kSubsystem, kEgComplexity, kSubComplexity, Msg852("Izraz je presložen")); }

}  // namespace kv::xb::expr
