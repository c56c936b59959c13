/*
 * Rewrites result keys of older spellings into the current one by splitting the bracketed part at
 * blanks and building it again token by token. A bracket that does not fit the expected pattern
 * gives the key back untouched, so a caller can pass in a key of any form. The isotropy rename is
 * separate and decided from a pair of neighbouring keys.
 */
#include "ResultKeys.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The whole text must parse: "0.8" passes, "0.8mm" and the empty text do not.
bool IsNumber(const CString& s) {
  const std::string t = s.ToUtf8();
  if (t.empty()) return false;
  char* end = nullptr;
  std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size();
}

// The filter code a token starts with (the longest), or empty.
CString FilterCodeOf(const CString& token) {
  // "RC-PC" has to stand before "RC", which is a prefix of it, because the first match wins.
  static const WCHAR* const kCodes[] = {u"RC-PC", u"RGS", u"DIN", u"SPL", u"GS", u"RC"};
  for (const WCHAR* code : kCodes)
    if (token.Left(CString(code).GetLength()) == code) return CString(code);
  return CString();
}

}  // namespace

CString CurrentResultKey(const CString& strKey) {
  const int open = strKey.ReverseFind(u'(');
  // The test on `open` comes first: it covers a missing "(" and keeps `open - 1` a valid index.
  if (open < 1 || strKey[open - 1] != u' ' || strKey.Right(1) != u")") return strKey;
  const CString inner = strKey.Mid(open + 1, strKey.GetLength() - open - 2);
  std::vector<CString> tokens;
  for (int at = 0; at < inner.GetLength();) {
    while (at < inner.GetLength() && inner[at] == u' ') ++at;
    int end = at;
    while (end < inner.GetLength() && inner[end] != u' ') ++end;
    if (end > at) tokens.push_back(inner.Mid(at, end - at));
    at = end;
  }
  if (tokens.empty()) return strKey;
  std::vector<CString> out;
  size_t next = 0;
  const CString code = FilterCodeOf(tokens[0]);
  if (!code.IsEmpty()) {
    out.push_back(code);
    // Without a cut-off the first setting followed the code with no blank.
    if (tokens[0].GetLength() > code.GetLength()) {
      // "Sa (GS5 )" gives the tokens "GS5", then "GS" and "5", and so "Sa (GS 5)".
      if (!IsNumber(tokens[0].Mid(code.GetLength()))) return strKey;
      tokens[0] = tokens[0].Mid(code.GetLength());
    } else {
      next = 1;
      // A number followed by a non-number is a cut-off with its unit, and the unit is replaced:
      // "GS 0.8 µm 5" becomes "GS 0.8 mm 5". In "GS 0.8 5" both numbers are plain settings.
      if (next < tokens.size() && IsNumber(tokens[next]) && next + 1 < tokens.size() && !IsNumber(tokens[next + 1])) {
        out.push_back(tokens[next]);
        out.push_back(CString(u"mm"));
        next += 2;
      }
    }
  }
  for (; next < tokens.size(); ++next) {
    if (!IsNumber(tokens[next])) return strKey;
    out.push_back(tokens[next]);
  }
  CString key = strKey.Left(open + 1);
  for (size_t k = 0; k < out.size(); ++k) key += (k ? u" " : u"") + out[k];
  return key + u")";
}

CString RenamedResultKey(const CString& strKey, const CString& strNextKey) {
  // The isotropy study publishes isotropy, periodicity, period and direction of period, in order;
  // the texture-direction study isotropy and its directions.
  if (strKey == u"Isotropy" &&
      (strNextKey == u"Periodicity" || strNextKey == u"Period" || strNextKey == u"Direction of period"))
    return CString(ISOTROPY_FORM_REMOVED_KEY);
  return CString();
}
