#include "RcExpression.h"

namespace rc {

namespace {

constexpr int kMaxNesting = 256;

class ExpressionParser {
 public:
  ExpressionParser(const std::vector<Token>& tokens, size_t& pos, bool identifiersAreZero)
      : m_tokens(tokens), m_pos(pos), m_identifiersAreZero(identifiersAreZero) {}

  ExprValue Conditional() {
    ExprValue cond = Binary(0);
    if (!Peek().IsPunct("?")) return cond;
    const Location where = Peek().where;
    ++m_pos;
    ExprValue a = Conditional();
    if (!Peek().IsPunct(":")) throw CompileError(where, "':' expected in conditional expression");
    ++m_pos;
    ExprValue b = Conditional();
    ExprValue r = cond.value ? a : b;
    r.isLong = cond.isLong || a.isLong || b.isLong;
    return r;
  }

  ExprValue Binary(int minLevel) {
    ExprValue left = Unary();
    for (;;) {
      const Token& op = Peek();
      const int level = Level(op);
      if (level < minLevel || level < 0) return left;
      ++m_pos;
      const ExprValue right = Binary(level + 1);
      left.value = Apply(op, left.value, right.value);
      left.isLong = left.isLong || right.isLong;
    }
  }

 private:
  const Token& Peek() const {
    static const Token end;
    return m_pos < m_tokens.size() ? m_tokens[m_pos] : end;
  }

  Location HereOrLast() const {
    if (m_pos < m_tokens.size()) return m_tokens[m_pos].where;
    return m_tokens.empty() ? Location{} : m_tokens.back().where;
  }

  // Binary operators by precedence level, lowest first.
  static int Level(const Token& t) {
    if (t.kind != TokenKind::Punct) return -1;
    const std::string& s = t.text;
    if (s == "||") return 0;
    if (s == "&&") return 1;
    if (s == "|") return 2;
    if (s == "^") return 3;
    if (s == "&") return 4;
    if (s == "==" || s == "!=") return 5;
    if (s == "<" || s == "<=" || s == ">" || s == ">=") return 6;
    if (s == "<<" || s == ">>") return 7;
    if (s == "+" || s == "-") return 8;
    if (s == "*" || s == "/" || s == "%") return 9;
    return -1;
  }

  static std::int64_t Apply(const Token& op, std::int64_t a, std::int64_t b) {
    const std::uint64_t ua = static_cast<std::uint64_t>(a);
    const std::uint64_t ub = static_cast<std::uint64_t>(b);
    const std::string& s = op.text;
    if (s == "||") return (a || b) ? 1 : 0;
    if (s == "&&") return (a && b) ? 1 : 0;
    if (s == "|") return static_cast<std::int64_t>(ua | ub);
    if (s == "^") return static_cast<std::int64_t>(ua ^ ub);
    if (s == "&") return static_cast<std::int64_t>(ua & ub);
    if (s == "==") return a == b;
    if (s == "!=") return a != b;
    if (s == "<") return a < b;
    if (s == "<=") return a <= b;
    if (s == ">") return a > b;
    if (s == ">=") return a >= b;
    if (s == "<<") return static_cast<std::int64_t>(ua << (ub & 63));
    if (s == ">>") return a >> (ub & 63);
    if (s == "+") return static_cast<std::int64_t>(ua + ub);
    if (s == "-") return static_cast<std::int64_t>(ua - ub);
    if (s == "*") return static_cast<std::int64_t>(ua * ub);
    if (b == 0) throw CompileError(op.where, "division by zero in expression");
    if (a == INT64_MIN && b == -1) return s == "/" ? a : 0;
    return s == "/" ? a / b : a % b;
  }

  ExprValue Unary() {
    const Token& t = Peek();
    // Parentheses and unary operators recurse; a hostile line must not exhaust the stack.
    struct Depth {
      int& d;
      explicit Depth(int& depth) : d(depth) { ++d; }
      ~Depth() { --d; }
    } depth(m_depth);
    if (m_depth > kMaxNesting) throw CompileError(t.where, "expression nested too deeply");
    if (t.kind == TokenKind::Punct && (t.text == "-" || t.text == "+" || t.text == "~" || t.text == "!")) {
      const std::string op = t.text;
      ++m_pos;
      ExprValue v = Unary();
      const std::uint64_t u = static_cast<std::uint64_t>(v.value);
      if (op == "-") v.value = static_cast<std::int64_t>(0 - u);
      if (op == "~") v.value = static_cast<std::int64_t>(~u);
      if (op == "!") v.value = v.value == 0;
      return v;
    }
    return Primary();
  }

  ExprValue Primary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::Number:
        ++m_pos;
        return ExprValue{t.number, t.isLong};
      case TokenKind::Identifier:
        if (m_identifiersAreZero) {
          ++m_pos;
          return ExprValue{};
        }
        throw CompileError(t.where, "undefined symbol '" + t.text + "'");
      case TokenKind::Punct:
        if (t.text == "(") {
          ++m_pos;
          ExprValue v = Conditional();
          if (!Peek().IsPunct(")")) throw CompileError(HereOrLast(), "')' expected in expression");
          ++m_pos;
          return v;
        }
        throw CompileError(t.where, "number expected, found '" + t.text + "'");
      case TokenKind::String:
        throw CompileError(t.where, "number expected, found a string");
      case TokenKind::End:
        break;
    }
    throw CompileError(HereOrLast(), "number expected at the end of the line");
  }

  const std::vector<Token>& m_tokens;
  size_t& m_pos;
  bool m_identifiersAreZero;
  int m_depth = 0;
};

}  // namespace

ExprValue EvaluateExpression(const std::vector<Token>& tokens, size_t& pos, bool identifiersAreZero,
                             int minLevel) {
  ExpressionParser parser(tokens, pos, identifiersAreZero);
  return minLevel == 0 ? parser.Conditional() : parser.Binary(minLevel);
}

bool StartsExpression(const std::vector<Token>& tokens, size_t pos) {
  if (pos >= tokens.size()) return false;
  const Token& t = tokens[pos];
  if (t.kind == TokenKind::Number) return true;
  return t.kind == TokenKind::Punct && (t.text == "(" || t.text == "-" || t.text == "+" || t.text == "~" || t.text == "!");
}

}  // namespace rc
