// Recursive descent over the token list, lowest precedence first:
//   .OR.  <  .AND.  <  .NOT.  <  comparisons and $  <  + -  <  * / %  <
//   unary + -  <  ** ^  <  operands.
#include <algorithm>

#include "platform/xbase/core/error.h"
#include "platform/xbase/expr/expr_errors.h"
#include "platform/xbase/expr/expr_internal.h"
#include "platform/xbase/expr/expr_lexer.h"

namespace kv::xb::expr {

namespace {

class Parser {
 public:
  Parser(std::string_view text, std::vector<Token> tokens) : text_(text), tokens_(std::move(tokens)) {}

  Program Run() {
    program_.text.assign(text_);
    program_.root = ParseOr();
    if (Peek().kind != Tok::kEnd) ThrowSyntax(text_);
    return std::move(program_);
  }

 private:
  const Token& Peek() const { return tokens_[pos_]; }
  const Token& Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  bool Accept(Tok kind) {
    if (Peek().kind != kind) return false;
    ++pos_;
    return true;
  }
  void Expect(Tok kind) {
    if (!Accept(kind)) ThrowSyntax(text_);
  }

  // Guards the parser's own recursion and, through each node's depth, the
  // evaluator's: "1+1+...+1" nests as deep as it is long.
  struct DepthGuard {
    explicit DepthGuard(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxDepth) ThrowComplexity();
    }
    ~DepthGuard() { --parser.depth_; }
    Parser& parser;
  };

  [[noreturn]] static void ThrowComplexity() {
    throw TooComplex();
  }

  int32_t Add(Node node, std::initializer_list<int32_t> children) {
    int depth = 1;
    for (int32_t c : children) depth = std::max(depth, depths_[static_cast<size_t>(c)] + 1);
    for (int32_t c : node.args) depth = std::max(depth, depths_[static_cast<size_t>(c)] + 1);
    if (depth > kMaxDepth) ThrowComplexity();
    program_.nodes.push_back(std::move(node));
    depths_.push_back(depth);
    return static_cast<int32_t>(program_.nodes.size() - 1);
  }

  int32_t Binary(Op op, int32_t lhs, int32_t rhs) {
    Node n;
    n.op = op;
    n.lhs = lhs;
    n.rhs = rhs;
    return Add(std::move(n), {lhs, rhs});
  }

  int32_t Unary(Op op, int32_t operand) {
    Node n;
    n.op = op;
    n.lhs = operand;
    return Add(std::move(n), {operand});
  }

  int32_t Const(Value v) {
    Node n;
    n.op = Op::kConst;
    n.constant = std::move(v);
    return Add(std::move(n), {});
  }

  int32_t ParseOr() {
    DepthGuard guard(*this);
    int32_t lhs = ParseAnd();
    while (Accept(Tok::kOr)) lhs = Binary(Op::kOr, lhs, ParseAnd());
    return lhs;
  }

  int32_t ParseAnd() {
    int32_t lhs = ParseNot();
    while (Accept(Tok::kAnd)) lhs = Binary(Op::kAnd, lhs, ParseNot());
    return lhs;
  }

  int32_t ParseNot() {
    if (Accept(Tok::kNot)) {
      DepthGuard guard(*this);
      return Unary(Op::kNot, ParseNot());
    }
    return ParseComparison();
  }

  int32_t ParseComparison() {
    int32_t lhs = ParseAdditive();
    while (true) {
      Op op;
      switch (Peek().kind) {
        case Tok::kEqual: op = Op::kEqual; break;
        case Tok::kExactEqual: op = Op::kExactEqual; break;
        case Tok::kNotEqual: op = Op::kNotEqual; break;
        case Tok::kLess: op = Op::kLess; break;
        case Tok::kLessEqual: op = Op::kLessEqual; break;
        case Tok::kGreater: op = Op::kGreater; break;
        case Tok::kGreaterEqual: op = Op::kGreaterEqual; break;
        case Tok::kDollar: op = Op::kContains; break;
        default: return lhs;
      }
      ++pos_;
      lhs = Binary(op, lhs, ParseAdditive());
    }
  }

  int32_t ParseAdditive() {
    int32_t lhs = ParseMultiplicative();
    while (true) {
      if (Accept(Tok::kPlus)) {
        lhs = Binary(Op::kAdd, lhs, ParseMultiplicative());
      } else if (Accept(Tok::kMinus)) {
        lhs = Binary(Op::kSubtract, lhs, ParseMultiplicative());
      } else {
        return lhs;
      }
    }
  }

  int32_t ParseMultiplicative() {
    int32_t lhs = ParseUnary();
    while (true) {
      Op op;
      switch (Peek().kind) {
        case Tok::kStar: op = Op::kMultiply; break;
        case Tok::kSlash: op = Op::kDivide; break;
        case Tok::kPercent: op = Op::kModulo; break;
        default: return lhs;
      }
      ++pos_;
      lhs = Binary(op, lhs, ParseUnary());
    }
  }

  int32_t ParseUnary() {
    if (Accept(Tok::kMinus)) {
      DepthGuard guard(*this);
      return Unary(Op::kNegate, ParseUnary());
    }
    if (Accept(Tok::kPlus)) {
      DepthGuard guard(*this);
      return Unary(Op::kUnaryPlus, ParseUnary());
    }
    return ParsePower();
  }

  // Power binds tighter than the sign of its left operand (-2^2 is -4) and
  // runs left to right (2^3^2 is 64); its right operand may carry a sign.
  int32_t ParsePower() {
    int32_t lhs = ParseOperand();
    while (Accept(Tok::kPower)) lhs = Binary(Op::kPower, lhs, ParseExponent());
    return lhs;
  }

  int32_t ParseExponent() {
    if (Accept(Tok::kMinus)) {
      DepthGuard guard(*this);
      return Unary(Op::kNegate, ParseExponent());
    }
    if (Accept(Tok::kPlus)) {
      DepthGuard guard(*this);
      return Unary(Op::kUnaryPlus, ParseExponent());
    }
    return ParseOperand();
  }

  int32_t ParseOperand() {
    const Token& t = Next();
    switch (t.kind) {
      case Tok::kNumber: return Const(NumberOf(t.number, t.decimals));
      case Tok::kString: return Const(Value::Char(t.text));
      case Tok::kTrue: return Const(Value::Log(true));
      case Tok::kFalse: return Const(Value::Log(false));
      case Tok::kLParen: {
        const int32_t inner = ParseOr();
        Expect(Tok::kRParen);
        return inner;
      }
      case Tok::kIdent: return ParseName(t.text);
      default: ThrowSyntax(text_);
    }
  }

  int32_t ParseName(const std::string& name) {
    if (Accept(Tok::kLParen)) return ParseCall(name);
    if (Accept(Tok::kArrow)) {
      const Token& field = Next();
      if (field.kind != Tok::kIdent) ThrowSyntax(text_);
      Node n;
      n.op = Op::kField;
      n.name = field.text;
      if (name != "FIELD" && name != "_FIELD") n.alias = name;
      return Add(std::move(n), {});
    }
    if (name == "NIL") return Const(Value());
    Node n;
    n.op = Op::kField;
    n.name = name;
    return Add(std::move(n), {});
  }

  int32_t ParseCall(const std::string& name) {
    DepthGuard guard(*this);
    Node n;
    n.name = name;
    if (const StdFunction* fn = FindStandard(name)) {
      n.op = Op::kCall;
      n.std_fn = fn;
    } else if (const PublicFunction* pub = FindFunction(name)) {
      n.op = Op::kPublicCall;
      n.public_fn = pub;
    } else {
      throw NoFunction(name);
    }
    if (!Accept(Tok::kRParen)) {
      // An argument left out between commas is NIL, as in F(a,,c).
      while (true) {
        const Tok k = Peek().kind;
        n.args.push_back(k == Tok::kComma || k == Tok::kRParen ? Const(Value()) : ParseOr());
        if (Accept(Tok::kComma)) continue;
        Expect(Tok::kRParen);
        break;
      }
    }
    return Add(std::move(n), {});
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int depth_ = 0;
  Program program_;
  std::vector<int> depths_;
};

}  // namespace

void ThrowSyntax(std::string_view text) {
  throw SyntaxError(text);
}

Program Parse(std::string_view text) { return Parser(text, Tokenize(text)).Run(); }

}  // namespace kv::xb::expr
