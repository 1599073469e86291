// Case tables for the expression tests: an expression and Show() of its value
// on the fake record, with code page 437 current, in the "C" locale and in a
// decimal-comma one; and the error an expression throws.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "platform/testing/locale.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/expr/testing/fake_context.h"

namespace kv::testing {

struct Case {
  const char* text;
  std::string expected;  // Show() of the result
};

inline std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.text; }

// Derive one fixture per group and TEST_P(Group, Evaluates) { ExpectCase(); }.
class CaseTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { cp::SetCurrent(cp::CodePage::k437); }
  void TearDown() override { cp::SetCurrent(cp::CodePage::k437); }
  // In both locales: no function's number text may follow LC_NUMERIC.
  void ExpectCase() {
    InEachLocale([&] { EXPECT_EQ(Show(Evaluate(GetParam().text, ctx)), GetParam().expected); });
  }
  FakeContext ctx;
};

// The error evaluating `text` on `ctx` throws; a test failure when it throws none.
inline xb::Error Failure(std::string_view text, const xb::EvalContext& ctx) {
  try {
    Evaluate(text, ctx);
  } catch (const xb::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << text;
  return xb::Error();
}

}  // namespace kv::testing
