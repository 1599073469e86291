#include "platform/xbase/expr/expr_lexer.h"

#include <algorithm>

#include "platform/base/ascii.h"
#include "platform/base/number_text.h"
#include "platform/xbase/expr/expr_internal.h"

namespace kv::xb::expr {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return base::IsAsciiUpper(c) || base::IsAsciiLower(c) || c == '_'; }

}  // namespace

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = text.size();
  auto peek = [&](size_t k) -> char { return i + k < n ? text[i + k] : '\0'; };
  while (true) {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    Token t;
    t.pos = i;
    if (i >= n) {
      t.kind = Tok::kEnd;
      out.push_back(std::move(t));
      return out;
    }
    const char c = text[i];
    if (IsDigit(c) || (c == '.' && IsDigit(peek(1)))) {
      const size_t start = i;
      while (i < n && IsDigit(text[i])) ++i;
      int decimals = 0;
      // "1.AND." is the number 1 followed by .AND., not 1. and a name.
      if (i < n && text[i] == '.' && !IsAlpha(peek(1))) {
        ++i;
        while (i < n && IsDigit(text[i])) {
          ++i;
          ++decimals;
        }
      }
      t.kind = Tok::kNumber;
      t.number = base::ParseNumber(text.substr(start, i - start)).value;
      t.decimals = std::min(decimals, base::kMaxNumberDecimals);
      out.push_back(std::move(t));
      continue;
    }
    if (IsAlpha(c)) {
      const size_t start = i;
      while (i < n && (IsAlpha(text[i]) || IsDigit(text[i]))) ++i;
      t.kind = Tok::kIdent;
      t.text.reserve(i - start);
      for (size_t k = start; k < i; ++k) t.text.push_back(base::AsciiUpper(text[k]));
      out.push_back(std::move(t));
      continue;
    }
    if (c == '"' || c == '\'' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t end = text.find(close, i + 1);
      if (end == std::string_view::npos) ThrowSyntax(text);
      t.kind = Tok::kString;
      t.text.assign(text.substr(i + 1, end - i - 1));
      i = end + 1;
      out.push_back(std::move(t));
      continue;
    }
    if (c == '.') {
      size_t k = i + 1;
      std::string word;
      while (k < n && IsAlpha(text[k]) && word.size() < 8) word.push_back(base::AsciiUpper(text[k++]));
      if (k >= n || text[k] != '.') ThrowSyntax(text);
      if (word == "T" || word == "Y") {
        t.kind = Tok::kTrue;
      } else if (word == "F" || word == "N") {
        t.kind = Tok::kFalse;
      } else if (word == "AND") {
        t.kind = Tok::kAnd;
      } else if (word == "OR") {
        t.kind = Tok::kOr;
      } else if (word == "NOT") {
        t.kind = Tok::kNot;
      } else {
        ThrowSyntax(text);
      }
      i = k + 1;
      out.push_back(std::move(t));
      continue;
    }
    const char d = peek(1);
    size_t len = 1;
    switch (c) {
      case '+': t.kind = Tok::kPlus; break;
      case '-':
        if (d == '>') {
          t.kind = Tok::kArrow;
          len = 2;
        } else {
          t.kind = Tok::kMinus;
        }
        break;
      case '*':
        if (d == '*') {
          t.kind = Tok::kPower;
          len = 2;
        } else {
          t.kind = Tok::kStar;
        }
        break;
      case '/': t.kind = Tok::kSlash; break;
      case '%': t.kind = Tok::kPercent; break;
      case '^': t.kind = Tok::kPower; break;
      case '$': t.kind = Tok::kDollar; break;
      case '#': t.kind = Tok::kNotEqual; break;
      case '(': t.kind = Tok::kLParen; break;
      case ')': t.kind = Tok::kRParen; break;
      case ',': t.kind = Tok::kComma; break;
      case '=':
        if (d == '=') {
          t.kind = Tok::kExactEqual;
          len = 2;
        } else {
          t.kind = Tok::kEqual;
        }
        break;
      case '!':
        if (d == '=') {
          t.kind = Tok::kNotEqual;
          len = 2;
        } else {
          t.kind = Tok::kNot;
        }
        break;
      case '<':
        if (d == '=') {
          t.kind = Tok::kLessEqual;
          len = 2;
        } else if (d == '>') {
          t.kind = Tok::kNotEqual;
          len = 2;
        } else {
          t.kind = Tok::kLess;
        }
        break;
      case '>':
        if (d == '=') {
          t.kind = Tok::kGreaterEqual;
          len = 2;
        } else {
          t.kind = Tok::kGreater;
        }
        break;
      default: ThrowSyntax(text);
    }
    i += len;
    out.push_back(std::move(t));
  }
}

}  // namespace kv::xb::expr
