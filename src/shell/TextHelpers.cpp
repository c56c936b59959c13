/*
 * Converts, copies and cuts up short texts for the rest of the program. The code-page conversions
 * share one path: a list of pairs is expanded by MakeTable into 128 entries at first use, and
 * MapHighCharacters applies that table in place. The buffer copies differ in who owns the memory
 * and whether a terminator is written. The two argument cutters shorten the caller's string as
 * they return its front part, so repeated calls walk through a command line.
 */
#include "TextHelpers.h"

#include <algorithm>
#include <array>

namespace {

using Table = std::array<WORD, 128>;
// One exception to the identity mapping: character "from", in 128..255, becomes "to".
struct Pair {
  WORD from, to;
};

template <size_t N>
Table MakeTable(const Pair (&pairs)[N]) {
  // Starts with each character mapped to itself, then overwrites the listed ones. The pair {130,
  // 233} sets entry 130 & 127 = 2 to 233; an unlisted 176 keeps entry 48 = 176.
  Table t;
  for (int i = 0; i < 128; ++i) t[static_cast<size_t>(i)] = static_cast<WORD>(128 + i);
  for (const Pair& p : pairs) t[p.from & 127] = p.to;
  return t;
}

const Pair kOemToAnsi[] = {
    {128, 199}, {129, 252}, {130, 233}, {131, 226}, {132, 228}, {133, 224}, {134, 229}, {135, 231},
    {136, 234}, {137, 235}, {138, 232}, {139, 239}, {140, 238}, {141, 236}, {142, 196}, {143, 197},
    {144, 201}, {145, 230}, {146, 198}, {147, 244}, {148, 246}, {149, 242}, {150, 251}, {151, 249},
    {152, 255}, {153, 214}, {154, 220}, {155, 162}, {156, 163}, {157, 165}, {160, 225}, {161, 237},
    {162, 243}, {163, 250}, {168, 191}, {171, 189}, {172, 188}, {173, 161}, {174, 171}, {175, 187},
    {225, 223}, {230, 181}, {237, 248}, {241, 177}, {246, 247}};

// Holds the pairs of kOemToAnsi with both sides swapped, so a change in one list belongs in the
// other too. Unlisted characters need not survive a round trip: OEM 199 stays 199 in ANSI, which
// then goes back as 128.
const Pair kAnsiToOem[] = {
    {161, 173}, {162, 155}, {163, 156}, {165, 157}, {171, 174}, {177, 241}, {181, 230}, {187, 175},
    {188, 172}, {189, 171}, {191, 168}, {196, 142}, {197, 143}, {198, 146}, {199, 128}, {201, 144},
    {214, 153}, {220, 154}, {223, 225}, {224, 133}, {225, 160}, {226, 131}, {228, 132}, {229, 134},
    {230, 145}, {231, 135}, {232, 138}, {233, 130}, {234, 136}, {235, 137}, {236, 141}, {237, 161},
    {238, 140}, {239, 139}, {242, 149}, {243, 162}, {244, 147}, {246, 148}, {247, 246}, {248, 237},
    {249, 151}, {250, 163}, {251, 150}, {252, 129}, {255, 152}};

const Pair kMacToAnsi[] = {
    {128, 196}, {129, 197}, {130, 199}, {131, 201}, {133, 214}, {134, 220}, {135, 225}, {136, 224},
    {137, 226}, {138, 228}, {141, 231}, {142, 233}, {143, 232}, {144, 234}, {145, 235}, {146, 237},
    {147, 236}, {148, 238}, {149, 239}, {151, 243}, {152, 242}, {153, 244}, {154, 246}, {156, 250},
    {157, 249}, {158, 251}, {159, 252}, {164, 165}, {167, 223}, {172, 229}, {174, 198}, {190, 230},
    {192, 191}, {193, 161}, {199, 171}, {200, 187}, {214, 247}, {216, 255}};

// Built once, at the first call, and kept until the program ends, so the pointers handed out by
// the Get...Table functions stay valid.
const Table& OemToAnsi() {
  static const Table t = MakeTable(kOemToAnsi);
  return t;
}
const Table& AnsiToOem() {
  static const Table t = MakeTable(kAnsiToOem);
  return t;
}
const Table& MacToAnsi() {
  static const Table t = MakeTable(kMacToAnsi);
  return t;
}

void MapHighCharacters(CString& strText, const Table& table, bool bMacLineEnds) {
  std::u16string& s = strText.str();
  for (char16_t& c : s) {
    // Each character is looked up once and its result is not mapped again. ANSI 233 uses entry 233
    // & 127 = 105 and becomes OEM 130.
    if (c >= 128 && c <= 255)
      c = static_cast<char16_t>(table[c & 127]);
    else if (bMacLineEnds && c == 13)
      c = 10;
  }
}

// Wider than the blank test in PopFirstToken, which accepts U+0020 alone.
bool IsWhite(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

void TrimLeadingWhite(CString& s) {
  int i = 0;
  while (i < s.GetLength() && IsWhite(s[i])) ++i;
  if (i > 0) s = s.Mid(i);
}

}  // namespace

char* NewAnsiCopy(const CString& strText) {
  const std::string a = Utf16ToAnsi(strText.str());
  // Sized from the converted text, not from the CString length, and with one more byte for the
  // terminator that c_str() supplies.
  char* p = new char[a.size() + 1];
  std::memcpy(p, a.c_str(), a.size() + 1);
  return p;
}

WCHAR* NewWideCopy(const CString& strText) {
  const size_t n = static_cast<size_t>(strText.GetLength());
  WCHAR* p = new WCHAR[n + 1];
  std::copy_n(strText.GetString(), n + 1, p);
  return p;
}

// With n = 4, "ab" becomes "ab" and two blanks. A zero or negative n writes nothing.
void CopyToBlankPaddedField(WCHAR* pDest, int n, const CString& strText) {
  const int nCopy = std::min(n, strText.GetLength());
  for (int i = 0; i < n; ++i) pDest[i] = i < nCopy ? strText[i] : u' ';
}

void CopyLeftToWideBuffer(int n, WCHAR* pDest, const CString& strText) {
  // A negative n counts as 0, but the terminator is still written, so pDest needs room for at
  // least one character.
  const int nCopy = std::max(0, std::min(n, strText.GetLength()));
  std::copy_n(strText.GetString(), nCopy, pDest);
  pDest[nCopy] = 0;
}

void CopyToAnsiBuffer(int n, char* pDest, const CString& strText) {
  const int nCopy = std::max(0, std::min(n, strText.GetLength()));
  // The cut is made before the conversion, in UTF-16 characters; n + 1 bytes suffice as long as no
  // character converts to more than one byte.
  const std::string a = Utf16ToAnsi(std::u16string_view(strText.GetString(), static_cast<size_t>(nCopy)));
  std::memcpy(pDest, a.data(), a.size());
  pDest[a.size()] = 0;
}

void ConvertOemTextToAnsi(CString& strText) { MapHighCharacters(strText, OemToAnsi(), false); }
void ConvertAnsiTextToOem(CString& strText) { MapHighCharacters(strText, AnsiToOem(), false); }
void ConvertMacTextToAnsi(CString& strText) { MapHighCharacters(strText, MacToAnsi(), true); }

const WORD* GetOemToAnsiTable() { return OemToAnsi().data(); }
const WORD* GetAnsiToOemTable() { return AnsiToOem().data(); }
const WORD* GetMacToAnsiTable() { return MacToAnsi().data(); }

CString TrimTrailingSpaces(const CString& strText) {
  CString s = strText;
  s.Remove(u' ');
  return s;
}

CString ExtractFirstArgument(CString& strLine) {
  TrimLeadingWhite(strLine);
  CString strArg;
  if (!strLine.IsEmpty() && strLine[0] == u'"') {
    // Skips a whole run of opening quotes, as the loop below does for closing ones. From "a b" c,
    // with the quotes, it returns a b and leaves c.
    int i = 0;
    while (i < strLine.GetLength() && strLine[i] == u'"') ++i;
    int j = strLine.Find(u'"', i);
    // Without a closing quote the argument is the rest of the line.
    if (j < 0) j = strLine.GetLength();
    strArg = strLine.Mid(i, j - i);
    while (j < strLine.GetLength() && strLine[j] == u'"') ++j;
    strLine = strLine.Mid(j);
  } else {
    // An unquoted argument ends at a blank, not at a tab, although tabs are trimmed around it.
    int j = strLine.Find(u' ');
    if (j < 0) j = strLine.GetLength();
    strArg = strLine.Left(j);
    strLine = strLine.Mid(j);
  }
  TrimLeadingWhite(strLine);
  return strArg;
}

CString PopFirstToken(CString& strText) {
  auto isBlank = [](WCHAR c) { return c == u' '; };
  const int n = strText.GetLength();
  int i = 0;
  while (i < n && isBlank(strText[i])) ++i;
  CString token;
  if (i < n && strText[i] == u'"') {
    // Exactly one quote opens and one closes, so an empty pair gives an empty token. Text directly
    // behind the closing quote stays in strText as the start of the next token.
    const int close = strText.Find(u'"', i + 1);
    token = close < 0 ? strText.Mid(i + 1) : strText.Mid(i + 1, close - i - 1);
    i = close < 0 ? n : close + 1;
  } else {
    const int start = i;
    while (i < n && !isBlank(strText[i])) ++i;
    token = strText.Mid(start, i - start);
  }
  while (i < n && isBlank(strText[i])) ++i;
  strText = strText.Mid(i);
  return token;
}

CString FormatHexadecimal(DWORD dwValue, int nMinWidth) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string s;
  // The loop runs at least once, so 0 gives "0". For 31 and width 4 it builds "F", then "1F", and
  // the padding makes "001F"; longer results are not cut.
  do {
    s.insert(s.begin(), kDigits[dwValue & 15]);
    dwValue >>= 4;
  } while (dwValue != 0);
  if (static_cast<int>(s.size()) < nMinWidth) s.insert(0, static_cast<size_t>(nMinWidth) - s.size(), u'0');
  return CString(std::move(s));
}

CString ScrambleText(const CString& strText, int nMode) {
  CString s = strText;
  if (nMode != 1) return s;
  // The cast wraps the difference to 16 bits, which makes the step its own inverse: 0x0041 becomes
  // 0xD7BE, and 0xD7FF - 0xD7BE is 0x0041 again.
  for (char16_t& c : s.str()) c = static_cast<char16_t>(static_cast<WORD>(SCRAMBLE_KEY - c));
  return s;
}
