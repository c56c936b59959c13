// Tokens of a resource script line (comments already removed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RcSupport.h"

namespace rc {

enum class TokenKind { Identifier, Number, String, Punct, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;            // identifier, punctuator or number as written
  std::int64_t number = 0;     // Number
  bool isLong = false;         // Number written with an L suffix (a 32-bit item in raw data)
  std::u16string wide;         // String: its text in UTF-16
  std::string narrow;          // String: the bytes of a narrow literal (UTF-8 text, escapes as raw bytes)
  bool isWideLiteral = false;  // String written L"..."
  Location where;

  bool Is(TokenKind k, std::string_view s) const { return kind == k && text == s; }
  bool IsPunct(std::string_view s) const { return Is(TokenKind::Punct, s); }
  bool IsIdent(std::string_view s) const { return Is(TokenKind::Identifier, s); }
};

// Splits one line into tokens, appending them to out. Strings follow the script rules: "" stands for
// a quote, C escapes (\n \t \r \a \b \f \v \\ \" \' \? \ooo \xhh) are decoded, L"..." is a wide
// literal (\x takes up to four digits there, two in a narrow one). Narrow text is UTF-8; a \x or
// octal escape in a narrow literal gives the byte in raw data and the Latin-1 character in text.
// Characters that start no token become one-character punctuators; the parser rejects them.
void LexLine(std::string_view line, const Location& where, std::vector<Token>& out);

bool IsIdentifierStart(char c);
bool IsIdentifierChar(char c);

}  // namespace rc
