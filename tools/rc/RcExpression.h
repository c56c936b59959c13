// Integer expressions of #if lines and of statement values.
#pragma once

#include <cstdint>
#include <vector>

#include "RcLexer.h"

namespace rc {

struct ExprValue {
  std::int64_t value = 0;
  bool isLong = false;  // some operand was written with an L suffix
};

// Evaluates a C integer expression (?:, ||, &&, |, ^, &, == !=, < <= > >=, << >>, + -, * / %,
// unary - + ~ !, parentheses) starting at tokens[pos]; stops at the first token that cannot continue
// it and leaves pos there. Macros are already expanded: an identifier left over counts 0 on #if lines
// (identifiersAreZero) and is an undefined symbol elsewhere. Arithmetic wraps at 64 bits.
// minLevel skips the operators of lower precedence: kAboveOr stops at a '|' outside parentheses, so
// that style lists can handle "| NOT x" themselves.
constexpr int kAboveOr = 3;
ExprValue EvaluateExpression(const std::vector<Token>& tokens, size_t& pos, bool identifiersAreZero,
                             int minLevel = 0);

// True when tokens[pos] can start an expression.
bool StartsExpression(const std::vector<Token>& tokens, size_t pos);

}  // namespace rc
