// UTF-8, UTF-16 and Windows-1252 conversions.
#include "CString.h"

#include <cstdint>

#include "FileSystem.h"
#include "WinError.h"

namespace {

// Windows-1252 0x80-0x9F. The five codes Windows leaves undefined keep their C1 control value so
// that every byte string survives a round trip.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Expects a code point up to U+10FFFF that is not a surrogate, which DecodeUtf8 ensures. U+1F600
// leaves 0xF600 after the subtraction, giving 0xD83D from the top bits and 0xDE00 from the low
// ten.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Appends the 8-bit form of s, byte by byte through toByte (negative: not representable). One default
// character per code point that cannot be represented, not per code unit; returns whether any was used.
template <class ToByte>
bool NarrowInto(std::u16string_view s, std::string& out, char chDefault, ToByte toByte) {
  bool usedDefault = false;
  // Each code unit yields at most one byte, so this reservation is enough for the whole loop.
  out.reserve(out.size() + s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    int b = toByte(c);
    if (b < 0) {
      b = static_cast<unsigned char>(chDefault);
      usedDefault = true;
      // Skips the second half of a valid pair, so the pair costs one default character; a lone
      // surrogate also costs one.
      if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) ++i;
    }
    out.push_back(static_cast<char>(b));
  }
  return usedDefault;
}

}  // namespace

WCHAR AnsiCharToUtf16(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) return k1252High[c - 0x80];
  return c;
}

int Utf16CharToAnsi(WCHAR c) {
  // Codes 0x80-0x9F must go on to the table search: U+0081 is found at index 1 and maps to 0x81,
  // while U+0080 is not in the table and gives -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (k1252High[i] == c) return 0x80 + i;
  return -1;
}

std::u16string AnsiToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  // The cast matters where char is signed: byte 0x80 would otherwise be negative instead of an
  // index into the high block.
  for (char c : s) out.push_back(AnsiCharToUtf16(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf16ToAnsi(std::u16string_view s, char chDefault) {
  std::string out;
  NarrowInto(s, out, chDefault, Utf16CharToAnsi);
  return out;
}

namespace {

// Ill-formed input: each maximal subpart of an ill-formed sequence becomes one U+FFFD. Returns false
// when there was any.
bool DecodeUtf8(std::string_view s, std::u16string& out) {
  bool valid = true;
  // UTF-16 never needs more units than there are input bytes: four bytes make at most a pair, and
  // each replacement consumes at least one byte.
  out.reserve(out.size() + s.size());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    char32_t cp;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms; they fall to the
    // last branch together with stray continuation bytes and 0xF5-0xFF.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;  // no overlongs
      if (b == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      // Rejects four-byte forms of code points below U+10000.
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out.push_back(kReplacement);
      valid = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      unsigned char c = static_cast<unsigned char>(s[j]);
      // The narrowed range applies to the first continuation byte alone; later ones take the full
      // 0x80-0xBF.
      unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
      if (c < l || c > h) {
        ok = false;
        break;
      }
      // For E2 82 AC, cp goes from 0x02 to 0x82 and then to 0x20AC.
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      AppendUtf16(out, cp);
    } else {
      out.push_back(kReplacement);
      valid = false;
    }
    // On failure j stands at the byte that did not fit, which is decoded again as a possible lead
    // byte: E2 82 41 gives one U+FFFD and then 'A'. Since j is at least i + 1, the loop always
    // advances.
    i = j;
  }
  return valid;
}

// Unpaired surrogates become U+FFFD; returns false when there was any.
bool EncodeUtf8(std::u16string_view s, std::string& out) {
  bool valid = true;
  // Only a starting size, since a single code unit can need three bytes and the string then grows.
  out.reserve(out.size() + s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      // Reverses AppendUtf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      cp = 0x10000 + ((static_cast<char32_t>(s[i]) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(s[i]) || IsLowSurrogate(s[i])) {
      cp = kReplacement;
      valid = false;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // U+20AC becomes E2 82 AC: the top four bits go in the lead byte and six bits in each of the
      // others.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return valid;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // The validity result is dropped, so callers see ill-formed input only as U+FFFD in the text.
  DecodeUtf8(s, out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  EncodeUtf8(s, out);
  return out;
}

// --- Win32 code-page calls ---------------------------------------------------------------------------

namespace {

enum class Page { Ansi1252, Utf8, Ascii, Latin1, Unknown };

// CP_OEMCP and CP_MACCP have no case here and so count as unknown, which both conversion calls
// reject.
Page PageOf(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case 1252:
      return Page::Ansi1252;
    case CP_UTF8:
      return Page::Utf8;
    case 20127:
      return Page::Ascii;
    case 28591:
      return Page::Latin1;
    default:
      return Page::Unknown;
  }
}

template <class C>
size_t InputLength(const C* s, int n) {
  // A negative length includes the terminator, so "abc" gives 4. Both callers have already refused
  // zero and anything below -1.
  return n < 0 ? std::char_traits<C>::length(s) + 1 : static_cast<size_t>(n);
}

// Copies the result out as Win32 does: size query, or full copy, or ERROR_INSUFFICIENT_BUFFER.
template <class C>
int Deliver(const std::basic_string<C>& result, C* dst, int dstSize) {
  // The size is returned as an int, so a longer result could not be reported even to a size query.
  if (result.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Must come before the capacity test, which would otherwise turn a size query into an
  // insufficient-buffer error.
  if (dstSize == 0) return static_cast<int>(result.size());
  if (result.size() > static_cast<size_t>(dstSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // No terminator is added: the output ends in NUL only if the converted input did. When the
  // buffer is too small, nothing is written to it.
  std::char_traits<C>::copy(dst, result.data(), result.size());
  return static_cast<int>(result.size());
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR src, int cbMultiByte, LPWSTR dst, int cchWideChar) {
  // A null dst is accepted only with a zero output size, the size query.
  if (!src || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Page page = PageOf(CodePage);
  if (page == Page::Unknown) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Has an effect for UTF-8 and US-ASCII only, as the other two pages accept every byte and leave
  // valid true.
  const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  std::string_view in(src, InputLength(src, cbMultiByte));
  std::u16string out;
  bool valid = true;
  switch (page) {
    case Page::Utf8:
      valid = DecodeUtf8(in, out);
      break;
    case Page::Ansi1252:
      out = AnsiToUtf16(in);
      break;
    case Page::Ascii:
      for (char c : in) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x80) valid = false;
        // Without the strict flag a high byte loses its top bit, so 0xC1 comes out as 'A'.
        out.push_back(b < 0x80 ? b : static_cast<char16_t>(b & 0x7F));
      }
      break;
    default:  // Latin-1
      for (char c : in) out.push_back(static_cast<unsigned char>(c));
      break;
  }
  // Checked before Deliver, so a strict size query fails on bad input as well.
  if (strict && !valid) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return Deliver(out, dst, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR src, int cchWideChar, LPSTR dst, int cbMultiByte,
                        LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (!src || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Page page = PageOf(CodePage);
  // UTF-8 can encode every code point, so asking for a default character or its flag is an error,
  // as in Win32.
  if (page == Page::Unknown || (page == Page::Utf8 && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view in(src, InputLength(src, cchWideChar));
  std::string out;
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  if (page == Page::Utf8) {
    // Without the flag, unpaired surrogates stay in the output as U+FFFD and the call succeeds.
    if (!EncodeUtf8(in, out) && (dwFlags & WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    return Deliver(out, dst, cbMultiByte);
  }
  // Only the first byte is read, so a longer default string has no further effect.
  const char def = lpDefaultChar ? *lpDefaultChar : '?';
  // The first code the page cannot hold; below it, US-ASCII and Latin-1 bytes equal their code
  // points, so the lambda returns c itself.
  const int limit = page == Page::Ascii ? 0x80 : 0x100;
  const bool usedDefault = page == Page::Ansi1252
                               ? NarrowInto(in, out, def, Utf16CharToAnsi)
                               : NarrowInto(in, out, def, [limit](char16_t c) { return c < limit ? c : -1; });
  // Set before Deliver, so the caller learns of substitutions even from a size query or when the
  // buffer is too small.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return Deliver(out, dst, cbMultiByte);
}
