#include "RcLexer.h"

namespace rc {

bool IsIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Token LexNumber(std::string_view line, size_t& pos, const Location& where) {
  const size_t start = pos;
  std::uint64_t value = 0;
  bool overflow = false;
  const auto accumulate = [&](unsigned base, unsigned digit) {
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) overflow = true;
  };
  if (line[pos] == '0' && pos + 1 < line.size() && (line[pos + 1] == 'x' || line[pos + 1] == 'X')) {
    pos += 2;
    const size_t digits = pos;
    while (pos < line.size() && HexValue(line[pos]) >= 0) accumulate(16, HexValue(line[pos++]));
    if (pos == digits) throw CompileError(where, "hexadecimal number without digits");
  } else {
    const unsigned base = line[pos] == '0' ? 8 : 10;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
      const unsigned digit = line[pos] - '0';
      if (digit >= base) throw CompileError(where, "invalid digit in octal number '" + std::string(line.substr(start, pos - start + 1)) + "'");
      accumulate(base, digit);
      ++pos;
    }
  }
  Token t;
  t.kind = TokenKind::Number;
  t.where = where;
  while (pos < line.size() && (line[pos] == 'l' || line[pos] == 'L' || line[pos] == 'u' || line[pos] == 'U')) {
    if (line[pos] == 'l' || line[pos] == 'L') t.isLong = true;
    ++pos;
  }
  if (pos < line.size() && IsIdentifierChar(line[pos]))
    throw CompileError(where, "invalid number '" + std::string(line.substr(start, pos - start + 1)) + "'");
  if (overflow) throw CompileError(where, "number '" + std::string(line.substr(start, pos - start)) + "' does not fit in 32 bits");
  t.text = std::string(line.substr(start, pos - start));
  t.number = static_cast<std::int64_t>(value);
  return t;
}

// pos is at the opening quote.
Token LexString(std::string_view line, size_t& pos, bool wideLiteral, const Location& where) {
  Token t;
  t.kind = TokenKind::String;
  t.isWideLiteral = wideLiteral;
  t.where = where;
  const auto unit = [&](unsigned value) {
    t.wide.push_back(static_cast<char16_t>(value));
    if (value < 0x100) {
      t.narrow.push_back(static_cast<char>(value));
    } else {
      std::u16string one(1, static_cast<char16_t>(value));
      t.narrow += Utf16ToUtf8(one);
    }
  };
  ++pos;
  for (;;) {
    if (pos >= line.size()) throw CompileError(where, "unterminated string");
    const char c = line[pos];
    if (c == '"') {
      if (pos + 1 < line.size() && line[pos + 1] == '"') {
        unit('"');
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    if (c == '\\') {
      if (pos + 1 >= line.size()) throw CompileError(where, "unterminated string");
      const char e = line[pos + 1];
      pos += 2;
      switch (e) {
        case 'n': unit('\n'); break;
        case 't': unit('\t'); break;
        case 'r': unit('\r'); break;
        case 'a': unit('\a'); break;
        case 'b': unit('\b'); break;
        case 'f': unit('\f'); break;
        case 'v': unit('\v'); break;
        case '\\': unit('\\'); break;
        case '"': unit('"'); break;
        case '\'': unit('\''); break;
        case '?': unit('?'); break;
        case 'x':
        case 'X': {
          const int maxDigits = wideLiteral ? 4 : 2;
          unsigned value = 0;
          int digits = 0;
          while (digits < maxDigits && pos < line.size() && HexValue(line[pos]) >= 0) {
            value = value * 16 + HexValue(line[pos++]);
            ++digits;
          }
          if (digits == 0) throw CompileError(where, "\\x escape without hexadecimal digits");
          unit(value);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = e - '0';
            int digits = 1;
            while (digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7') {
              value = value * 8 + (line[pos++] - '0');
              ++digits;
            }
            if (!wideLiteral && value > 0xFF) throw CompileError(where, "octal escape out of range in a narrow string");
            unit(value);
            break;
          }
          throw CompileError(where, std::string("unknown escape sequence '\\") + e +
                                        "' in string (write \\\\ for a backslash)");
      }
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      t.wide.push_back(static_cast<char16_t>(c));
      t.narrow.push_back(c);
      ++pos;
      continue;
    }
    const size_t start = pos;
    const auto cp = DecodeUtf8(line, pos);
    if (!cp) throw CompileError(where, "string is not valid UTF-8");
    AppendCodePoint(t.wide, *cp);
    t.narrow.append(line.substr(start, pos - start));
  }
  t.text = "\"" + Utf16ToUtf8(t.wide) + "\"";
  return t;
}

}  // namespace

void LexLine(std::string_view line, const Location& where, std::vector<Token>& out) {
  static const char* const kTwoCharPuncts[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>"};
  size_t pos = 0;
  while (pos < line.size()) {
    const char c = line[pos];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos;
      continue;
    }
    if (c == 'L' && pos + 1 < line.size() && line[pos + 1] == '"') {
      ++pos;
      out.push_back(LexString(line, pos, true, where));
      continue;
    }
    if (c == '"') {
      out.push_back(LexString(line, pos, false, where));
      continue;
    }
    if (IsIdentifierStart(c)) {
      const size_t start = pos;
      while (pos < line.size() && IsIdentifierChar(line[pos])) ++pos;
      Token t;
      t.kind = TokenKind::Identifier;
      t.text = std::string(line.substr(start, pos - start));
      t.where = where;
      out.push_back(std::move(t));
      continue;
    }
    if (c >= '0' && c <= '9') {
      out.push_back(LexNumber(line, pos, where));
      continue;
    }
    Token t;
    t.kind = TokenKind::Punct;
    t.where = where;
    t.text = std::string(1, c);
    for (const char* two : kTwoCharPuncts) {
      if (line.substr(pos, 2) == two) {
        t.text = two;
        break;
      }
    }
    pos += t.text.size();
    out.push_back(std::move(t));
  }
}

}  // namespace rc
