// printf-style formatting with the Windows conventions: in wide formats %s is a wide string and %S a
// narrow one, in narrow formats the other way round; h/l/w force narrow/wide; %ld is 32 bits (long is
// 32 bits on Windows), %I64d/%lld/%Id 64 bits. Numbers always use '.' whatever the C locale says.
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

#include "CString.h"

namespace {

// Created once, on first use, and kept for the life of the program. If newlocale fails the result
// is null and CLocaleScope leaves the thread's locale alone.
locale_t CNumericLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Switches this thread to the "C" locale while a number is formatted.
class CLocaleScope {
 public:
  // uselocale returns the thread's previous locale, which the destructor puts back; other threads
  // are not affected.
  CLocaleScope() : m_old(CNumericLocale() ? uselocale(CNumericLocale()) : static_cast<locale_t>(0)) {}
  ~CLocaleScope() {
    if (m_old) uselocale(m_old);
  }
  // A copy would restore the old locale a second time, possibly in the middle of another scope.
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_old;
};

// Tries a stack buffer first and allocates only when the reported length does not fit. For
// example, 1.0 with "%.200f" needs 202 characters, so a 203-byte string is filled, terminator
// included, and then cut to 202. An error from snprintf gives an empty string.
template <class... A>
std::string Snprintf(const char* spec, A... args) {
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, spec, args...);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec, args...);
  big.resize(static_cast<size_t>(n));
  return big;
}

// The argument size named by the length modifier. Long means 32 bits here, and LongLong also
// serves I64, z, t and j.
enum class Size { Default, Char, Short, Long, LongLong, LongDouble, Wide, Narrow };

// One parsed conversion. A precision of 0 is not the same as none: "%.0s" prints nothing, "%s" the
// whole text.
struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  Size size = Size::Default;
};

// Going through unsigned char keeps a negative char from turning into a 0xFFxx code unit.
void AppendAscii(std::u16string& out, const std::string& s) {
  for (char c : s) out.push_back(static_cast<unsigned char>(c));
}
void AppendAscii(std::string& out, const std::string& s) { out += s; }

// Text into the output's character type.
void AppendWide(std::u16string& out, std::u16string_view s) { out.append(s); }
// These overloads let FormatInto have one body for both output types; text passes through the ANSI
// code page only when its width differs from the output's.
void AppendWide(std::string& out, std::u16string_view s) { out += Utf16ToAnsi(s); }
void AppendNarrow(std::u16string& out, std::string_view s) { out += AnsiToUtf16(s); }
void AppendNarrow(std::string& out, std::string_view s) { out.append(s); }

template <class C>
void Pad(std::basic_string<C>& out, int count, C fill) {
  if (count > 0) out.append(static_cast<size_t>(count), fill);
}

// Appends an already converted piece, padded to the field width.
template <class C>
void AppendField(std::basic_string<C>& out, const std::basic_string<C>& piece, const Spec& sp, bool zeroAllowed) {
  // The width counts units of the output, after any conversion: width 5 and "ab" give three fill
  // characters. A piece that is too long is never cut. Left alignment wins over the zero flag,
  // since zeros on the right would change the text.
  int pad = sp.width - static_cast<int>(piece.size());
  if (pad <= 0) {
    out += piece;
  } else if (sp.left) {
    out += piece;
    Pad(out, pad, static_cast<C>(' '));
  } else {
    Pad(out, pad, static_cast<C>(sp.zero && zeroAllowed ? '0' : ' '));
    out += piece;
  }
}

// Rebuilds a specification for the C library, with the length modifier replaced by the one that
// fits the value actually passed. "%08ld" becomes "%08lld", for instance. Width and flags go
// along, so numbers are padded by snprintf and not by AppendField.
std::string NumberSpec(const Spec& sp, const char* length, char conv) {
  std::string f = "%";
  if (sp.left) f += '-';
  if (sp.plus) f += '+';
  if (sp.space) f += ' ';
  if (sp.alt) f += '#';
  if (sp.zero) f += '0';
  if (sp.width >= 0) f += std::to_string(sp.width);
  if (sp.precision >= 0) f += '.' + std::to_string(sp.precision);
  f += length;
  f += conv;
  return f;
}

// With a precision, no more than that many units are read, so the text need not have a terminator
// within or after them.
template <class T>
size_t BoundedLength(const T* s, int precision) {
  if (precision < 0) return std::char_traits<T>::length(s);
  size_t n = 0;
  while (n < static_cast<size_t>(precision) && s[n]) ++n;
  return n;
}

template <class C>
bool IsDigit(C c) {
  return c >= static_cast<C>('0') && c <= static_cast<C>('9');
}

// Reads a decimal field, saturating instead of overflowing.
template <class C>
int ReadNumber(const C*& p) {
  // Moves p past the digits. The value is held to INT_MAX / 2 after each digit, so the next
  // multiplication by ten cannot overflow. Without digits the result is 0, which makes "%.f" the
  // same as "%.0f".
  long long v = 0;
  while (IsDigit(*p)) {
    v = v * 10 + (*p - static_cast<C>('0'));
    if (v > INT_MAX / 2) v = INT_MAX / 2;
    ++p;
  }
  return static_cast<int>(v);
}

// FC: character type of format and output. Wide formats read %s as wide, narrow formats as narrow.
template <class C>
void FormatInto(std::basic_string<C>& out, const C* fmt, va_list args) {
  // The size of the character type decides at compile time whether the format is wide.
  constexpr bool kWideFormat = sizeof(C) == 2;
  if (!fmt) return;
  const C* p = fmt;
  while (*p) {
    if (*p != static_cast<C>('%')) {
      out.push_back(*p++);
      continue;
    }
    // Keeps the position of the percent sign, so that an unfinished or unknown conversion can be
    // copied out as written.
    const C* start = p++;
    Spec sp;
    // Flags may come in any order and repeat. A leading 0 is taken here and not as part of the
    // width: "%08d" gives the zero flag and width 8.
    for (;; ++p) {
      if (*p == '-') sp.left = true;
      else if (*p == '+') sp.plus = true;
      else if (*p == ' ') sp.space = true;
      else if (*p == '#') sp.alt = true;
      else if (*p == '0') sp.zero = true;
      else break;
    }
    if (*p == '*') {
      ++p;
      int w = va_arg(args, int);
      // A negative width argument means left alignment: -5 acts as "-" with width 5. INT_MIN has
      // no positive counterpart and is replaced before it can be negated.
      if (w < 0) {
        sp.left = true;
        w = (w == INT_MIN) ? INT_MAX / 2 : -w;
      }
      sp.width = w;
    } else if (IsDigit(*p)) {
      sp.width = ReadNumber(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        int pr = va_arg(args, int);
        // A negative precision argument counts as no precision at all.
        sp.precision = pr < 0 ? -1 : pr;
      } else {
        sp.precision = ReadNumber(p);
      }
    }
    // length modifiers
    if (*p == 'h') {
      ++p;
      sp.size = Size::Short;
      if (*p == 'h') {
        ++p;
        sp.size = Size::Char;
      }
    } else if (*p == 'l') {
      ++p;
      sp.size = Size::Long;
      if (*p == 'l') {
        ++p;
        sp.size = Size::LongLong;
      }
    } else if (*p == 'w') {
      ++p;
      sp.size = Size::Wide;
    } else if (*p == 'L') {
      ++p;
      sp.size = Size::LongDouble;
    } else if (*p == 'I') {
      if (p[1] == '6' && p[2] == '4') {
        p += 3;
        sp.size = Size::LongLong;
      } else if (p[1] == '3' && p[2] == '2') {
        p += 3;
        sp.size = Size::Long;
      } else {
        ++p;
        sp.size = sizeof(void*) == 8 ? Size::LongLong : Size::Long;
      }
    } else if (*p == 'z' || *p == 't' || *p == 'j') {
      ++p;
      sp.size = Size::LongLong;
    }
    const C conv = *p;
    if (conv == 0) {  // format ends inside a conversion: keep it as text
      out.append(start, p);
      break;
    }
    // Past the conversion letter, so the default case below copies that letter too.
    ++p;
    switch (static_cast<char16_t>(conv)) {
      case '%':
        out.push_back(static_cast<C>('%'));
        break;
      case 'd':
      case 'i': {
        // Small types arrive promoted to int, so they are fetched as int and then narrowed: 65537
        // with "%hd" prints 1. The rest is widened to long long, which suits the "ll" given to
        // NumberSpec.
        long long v;
        if (sp.size == Size::LongLong) v = va_arg(args, long long);
        else if (sp.size == Size::Short) v = static_cast<short>(va_arg(args, int));
        else if (sp.size == Size::Char) v = static_cast<signed char>(va_arg(args, int));
        else v = va_arg(args, int);
        AppendAscii(out, Snprintf(NumberSpec(sp, "ll", 'd').c_str(), v));
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        // Fetching as 32-bit unsigned before widening keeps the high half zero: -1 with "%x"
        // prints ffffffff and not sixteen digits.
        unsigned long long v;
        if (sp.size == Size::LongLong) v = va_arg(args, unsigned long long);
        else if (sp.size == Size::Short) v = static_cast<unsigned short>(va_arg(args, unsigned));
        else if (sp.size == Size::Char) v = static_cast<unsigned char>(va_arg(args, unsigned));
        else v = va_arg(args, unsigned);
        // The sign flags apply to signed conversions only.
        sp.plus = sp.space = false;
        AppendAscii(out, Snprintf(NumberSpec(sp, "ll", static_cast<char>(conv)).c_str(), v));
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        // Must outlive the Snprintf call, which would otherwise take the decimal separator from
        // the thread's locale, such as "1,5" for 1.5.
        CLocaleScope cLocale;
        if (sp.size == Size::LongDouble) {
          long double v = va_arg(args, long double);
          AppendAscii(out, Snprintf(NumberSpec(sp, "L", static_cast<char>(conv)).c_str(), v));
        } else {
          double v = va_arg(args, double);
          AppendAscii(out, Snprintf(NumberSpec(sp, "", static_cast<char>(conv)).c_str(), v));
        }
        break;
      }
      case 'p': {
        // upper-case hex, zero-filled to the width of a pointer
        const void* v = va_arg(args, const void*);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
        std::basic_string<C> piece;
        AppendAscii(piece, buf);
        // The digits already carry their own zeros, so extra width is filled with spaces even when
        // the zero flag is set.
        AppendField(out, piece, sp, false);
        break;
      }
      case 'c':
      case 'C': {
        int v = va_arg(args, int);
        // Lower-case c follows the format's width and C is the opposite: in a wide format c is
        // wide and C narrow, in a narrow format the reverse. The size modifiers below override
        // this.
        bool wide = (conv == 'c') == kWideFormat;
        if (sp.size == Size::Short || sp.size == Size::Char) wide = false;
        if (sp.size == Size::Long || sp.size == Size::Wide) wide = true;
        std::basic_string<C> piece;
        if (wide) {
          char16_t ch = static_cast<char16_t>(v);
          // The explicit length of 1 passes on a zero character too, which would otherwise look
          // like an empty text.
          AppendWide(piece, std::u16string_view(&ch, 1));
        } else {
          char ch = static_cast<char>(v);
          AppendNarrow(piece, std::string_view(&ch, 1));
        }
        AppendField(out, piece, sp, true);
        break;
      }
      case 's':
      case 'S':
      case 'Z': {
        // Z is treated like s; only S switches to the other width.
        bool wide = (conv != 'S') == kWideFormat;
        if (sp.size == Size::Short || sp.size == Size::Char) wide = false;
        if (sp.size == Size::Long || sp.size == Size::Wide) wide = true;
        std::basic_string<C> piece;
        if (wide) {
          const char16_t* s = va_arg(args, const char16_t*);
          // The precision applies to this replacement as well: "%.3s" with a null pointer prints
          // "(nu".
          if (!s) s = u"(null)";
          // The precision counts units of the source text, before conversion, while the field
          // width counts units of the result.
          AppendWide(piece, std::u16string_view(s, BoundedLength(s, sp.precision)));
        } else {
          const char* s = va_arg(args, const char*);
          if (!s) s = "(null)";
          AppendNarrow(piece, std::string_view(s, BoundedLength(s, sp.precision)));
        }
        AppendField(out, piece, sp, true);
        break;
      }
      case 'n':
        // writing through %n is refused, as the Windows runtime refuses it; the argument is skipped
        (void)va_arg(args, void*);
        break;
      // No argument is fetched here, so one passed for the unknown conversion goes to the next
      // conversion instead.
      default:
        // unknown conversion: keep the text as written
        out.append(start, p);
        break;
    }
  }
}

// Formats into a separate buffer (an argument may point into the target), then replaces or appends.
template <class C>
void FormatTo(std::basic_string<C>& target, bool bAppend, const C* fmt, va_list args) {
  // The target changes only after formatting has finished, so an exception on the way leaves it as
  // it was.
  std::basic_string<C> out;
  FormatInto(out, fmt, args);
  if (bAppend)
    target += out;
  else
    target.swap(out);
}

}  // namespace

// The variadic CString calls below end in this function or in AppendFormatV. The caller keeps
// ownership of args and must call va_end; after the call the list must not be read again without a
// new va_start.
void CString::FormatV(const WCHAR* pszFormat, va_list args) { FormatTo(m_s, false, pszFormat, args); }
void CString::AppendFormatV(const WCHAR* pszFormat, va_list args) { FormatTo(m_s, true, pszFormat, args); }

void CString::Format(const WCHAR* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::AppendFormat(const WCHAR* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  AppendFormatV(pszFormat, args);
  va_end(args);
}

// Takes the format from the string resources. If it cannot be loaded, the string becomes empty and
// the arguments are not read.
void CString::Format(UINT nFormatID, ...) {
  CString fmt;
  if (!fmt.LoadString(nFormatID)) {
    m_s.clear();
    return;
  }
  va_list args;
  va_start(args, nFormatID);
  FormatV(fmt.GetString(), args);
  va_end(args);
}

// Has the same body as the Format call that takes a text, so a change in behaviour belongs in
// FormatV, where both pick it up.
void CString::FormatVa_(const WCHAR* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::AppendFormatVa_(const WCHAR* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  AppendFormatV(pszFormat, args);
  va_end(args);
}

// Handles a missing resource as the Format call with an ID does; keep the two alike.
void CString::FormatIdVa_(UINT nFormatID, ...) {
  CString fmt;
  if (!fmt.LoadString(nFormatID)) {
    m_s.clear();
    return;
  }
  va_list args;
  va_start(args, nFormatID);
  FormatV(fmt.GetString(), args);
  va_end(args);
}

// Here the character type is char, so "%s" expects a char pointer and "%S" a UTF-16 one.
void CStringA::FormatV(const char* pszFormat, va_list args) { FormatTo(m_s, false, pszFormat, args); }
void CStringA::AppendFormatV(const char* pszFormat, va_list args) { FormatTo(m_s, true, pszFormat, args); }

void CStringA::Format(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CStringA::AppendFormat(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  AppendFormatV(pszFormat, args);
  va_end(args);
}

void CStringA::FormatVa_(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

// Appends through the same path as AppendFormat, so an argument may point into this string's own
// text.
void CStringA::AppendFormatVa_(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  AppendFormatV(pszFormat, args);
  va_end(args);
}
