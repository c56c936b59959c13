/*
 * Implements a wide UTF-16 string and a narrow byte string with the MFC CString interface, plus
 * the case mapping and number parsing that go with them. Both classes keep their text in a
 * standard string, and most members forward to the templates in the anonymous namespace, where
 * index clamping and not-found results are settled once for both. Wide case conversion and
 * case-blind comparison share one table set, built on first use; the narrow class changes ASCII
 * letters only. Null text pointers mostly count as empty text, and wide construction and
 * assignment also accept a string-table id in place of a pointer. Direct buffer access is a
 * two-step protocol: get the buffer, write, then release it so that the length is right again.
 */
#include "CString.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <ostream>

#include "Resources.h"

namespace {

// The same six characters that IsCSpace accepts. Other Unicode spaces, such as U+00A0, are not in
// the set and survive trimming.
const std::u16string_view kWhitespace = u" \t\r\n\v\f";

// Building a string_view from a null pointer is undefined, so null becomes an empty view here.
// That is what lets searching, comparing and replacing take null arguments.
std::u16string_view View(const WCHAR* psz) {
  return psz ? std::u16string_view(psz) : std::u16string_view();
}

std::string_view ViewA(const char* psz) { return psz ? std::string_view(psz) : std::string_view(); }

// MFC treats a "string pointer" below 64K as a string-table id (MAKEINTRESOURCE).
bool IsIntResource(const void* p) {
  // Null is excluded so that callers can treat it as empty text rather than as id 0.
  return p != nullptr && reinterpret_cast<std::uintptr_t>(p) <= 0xFFFF;
}

// Out-of-range arguments are clamped, not rejected. With "hello", first 2 and count INT_MAX, n is
// 5, the count is cut to 3 and the result is "llo".
template <class S>
S MidOf(const S& s, int nFirst, int nCount) {
  const int n = static_cast<int>(s.size());
  if (nFirst < 0) nFirst = 0;
  if (nCount < 0) nCount = 0;
  if (nFirst >= n) return S();
  // Compares against the remaining length because nFirst + nCount would overflow int when the
  // one-argument Mid passes INT_MAX.
  if (nCount > n - nFirst) nCount = n - nFirst;
  return s.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount));
}

template <class S>
S LeftOf(const S& s, int nCount) {
  if (nCount <= 0) return S();
  if (static_cast<size_t>(nCount) >= s.size()) return s;
  return s.substr(0, static_cast<size_t>(nCount));
}

template <class S>
S RightOf(const S& s, int nCount) {
  if (nCount <= 0) return S();
  if (static_cast<size_t>(nCount) >= s.size()) return s;
  return s.substr(s.size() - static_cast<size_t>(nCount));
}

// Builds the result in a separate string, so oldv and newv may point into s: it stays untouched
// until the swap. Replaced text is not scanned again: "aa" to "a" in "aaa" gives "aa" and a count
// of 1.
template <class S, class V>
int ReplaceAll(S& s, V oldv, V newv) {
  // An empty search text would match at every position without advancing pos, so the loop would
  // not end.
  if (oldv.empty()) return 0;
  int count = 0;
  S out;
  size_t pos = 0;
  for (;;) {
    size_t hit = s.find(oldv.data(), pos, oldv.size());
    if (hit == S::npos) break;
    // Reserving waits for the first hit, so a string without a match costs no allocation.
    if (count == 0) out.reserve(s.size());
    out.append(s, pos, hit - pos);
    out.append(newv.data(), newv.size());
    pos = hit + oldv.size();
    ++count;
  }
  if (count == 0) return 0;
  // Copies the tail after the last hit; without it everything behind the final match would be
  // lost.
  out.append(s, pos, S::npos);
  s.swap(out);
  return count;
}

template <class S, class V>
void TrimLeftSet(S& s, V set) {
  size_t i = 0;
  while (i < s.size() && set.find(s[i]) != V::npos) ++i;
  s.erase(0, i);
}

template <class S, class V>
void TrimRightSet(S& s, V set) {
  size_t n = s.size();
  while (n > 0 && set.find(s[n - 1]) != V::npos) --n;
  s.resize(n);
}

// MFC's Tokenize: skips leading delimiters; at the end returns empty and sets iStart to -1.
template <class S, class V>
S TokenizeOf(const S& s, V tokens, int& iStart) {
  // The caller starts with iStart at 0 and passes it back unchanged. For "a,b" with "," the calls
  // return "a" (iStart 2), "b" (iStart 4), then empty with iStart -1. Loops should test iStart,
  // not the text alone.
  const int n = static_cast<int>(s.size());
  if (iStart < 0 || iStart >= n) {
    iStart = -1;
    return S();
  }
  if (tokens.empty()) {
    // The whole rest is one token; the next call ends (MFC would return it forever).
    S rest = s.substr(static_cast<size_t>(iStart));
    iStart = n;
    return rest;
  }
  // Skipping the whole run of delimiters means that empty fields are not reported: "a,,b" yields
  // just "a" and "b".
  size_t from = s.find_first_not_of(tokens, static_cast<size_t>(iStart));
  if (from == S::npos) {
    iStart = -1;
    return S();
  }
  size_t until = s.find_first_of(tokens, from);
  if (until == S::npos) until = s.size();
  // Steps past the delimiter that ended the token. For a token that reaches the end this gives
  // size + 1, which the range check on the next call turns into -1.
  iStart = static_cast<int>(until) + 1;
  return s.substr(from, until - from);
}

template <class S, class C>
int InsertAt(S& s, int nIndex, std::basic_string_view<C> ins) {
  // A negative index inserts at the front and one past the end appends. The return value is the
  // new length, not a position.
  nIndex = std::clamp(nIndex, 0, static_cast<int>(s.size()));
  S copy(ins);  // ins may point into s
  s.insert(static_cast<size_t>(nIndex), copy);
  return static_cast<int>(s.size());
}

// Returns the length after the deletion. A negative index counts as 0, the count is cut to what
// remains, and an index at or past the end deletes nothing.
template <class S>
int DeleteAt(S& s, int nIndex, int nCount) {
  const int n = static_cast<int>(s.size());
  if (nIndex < 0) nIndex = 0;
  if (nCount > 0 && nIndex < n) {
    if (nCount > n - nIndex) nCount = n - nIndex;
    s.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
  }
  return static_cast<int>(s.size());
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// --- members that behave alike in CString and CStringA, written once over the underlying string ---

template <class S>
using CharOf = typename S::value_type;

// Also serves the wide class: npos is the largest size_t for both std::string and std::u16string.
int PosOrNone(size_t n) { return n == std::string::npos ? -1 : static_cast<int>(n); }

// An index outside the text reads as the zero character, and that includes the index equal to the
// length.
template <class S>
CharOf<S> CharAt(const S& s, int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(s.size())) return 0;
  return s[static_cast<size_t>(nIndex)];
}

// Writes outside the text are ignored; the string is not extended to reach the index.
template <class S>
void SetCharAt(S& s, int nIndex, CharOf<S> ch) {
  if (nIndex < 0 || nIndex >= static_cast<int>(s.size())) return;
  s[static_cast<size_t>(nIndex)] = ch;
}

// Growing the buffer also grows the length, with zero characters as filling, until ReleaseBufferOf
// cuts it back. Asking an empty string for 260 and writing "abc" leaves length 260; releasing with
// -1 finds the zero at index 3 and restores length 3. The pointer is valid only until the string
// is next resized or reallocated.
template <class S>
CharOf<S>* BufferOf(S& s, int nMinBufLength) {
  if (nMinBufLength > static_cast<int>(s.size())) s.resize(static_cast<size_t>(nMinBufLength));
  return s.data();
}

// Sets the length exactly, so unlike BufferOf it can also shorten the text. A negative length
// counts as 0.
template <class S>
CharOf<S>* BufferOfLength(S& s, int nNewLength) {
  s.resize(static_cast<size_t>(std::max(nNewLength, 0)));
  return s.data();
}

// Can only shorten: a negative length or one at or above the current size leaves the string alone.
template <class S>
void TruncateTo(S& s, int nNewLength) {
  if (nNewLength >= 0 && static_cast<size_t>(nNewLength) < s.size()) s.resize(static_cast<size_t>(nNewLength));
}

// A negative length means "up to the first terminator".
template <class S>
void ReleaseBufferOf(S& s, int nNewLength) {
  if (nNewLength >= 0) {
    TruncateTo(s, nNewLength);
    return;
  }
  // If the text holds no zero character, the length stays as it is.
  size_t n = s.find(CharOf<S>());
  if (n != S::npos) s.resize(n);
}

// Copies exactly nLength characters, embedded zeros included, so p must have that many readable.
// Null or a count of 0 or less empties the string, whereas AppendCount leaves it unchanged.
template <class S>
void AssignCount(S& s, const CharOf<S>* p, int nLength) {
  if (!p || nLength <= 0)
    s.clear();
  else
    s.assign(p, static_cast<size_t>(nLength));
}

template <class S>
void AppendCount(S& s, const CharOf<S>* p, int nLength) {
  if (p && nLength > 0) s.append(p, static_cast<size_t>(nLength));
}

// Lexicographic order of the mapped characters; a prefix sorts first.
template <class V, class Map>
int CompareMapped(V a, V b, Map map) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The type that map returns decides the order. The narrow callers return unsigned char so that
    // bytes from 0x80 up sort after ASCII even where char is signed.
    auto x = map(a[i]), y = map(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The leading run of characters inside (bIncluding) or outside the set.
template <class S, class V>
S SpanOf(const S& s, V set, bool bIncluding) {
  // An empty set gives an empty result when including and the whole string when excluding, as
  // follows from the two find calls.
  size_t n = bIncluding ? s.find_first_not_of(set) : s.find_first_of(set);
  return n == S::npos ? s : s.substr(0, n);
}

template <class S>
int FindCharFrom(const S& s, CharOf<S> ch, int nStart) {
  // A start equal to the length is rejected here but accepted by FindTextFrom, because an empty
  // search text can still match at the end: in "abc" from 3 it is found at 3.
  if (nStart < 0 || nStart >= static_cast<int>(s.size())) return -1;
  return PosOrNone(s.find(ch, static_cast<size_t>(nStart)));
}

template <class S, class V>
int FindTextFrom(const S& s, V sub, int nStart) {
  if (nStart < 0 || nStart > static_cast<int>(s.size())) return -1;
  return PosOrNone(s.find(sub, static_cast<size_t>(nStart)));
}

template <class S, class V>
int FindOneOfSet(const S& s, V set) {
  // An empty or null set matches nothing.
  if (set.empty()) return -1;
  return PosOrNone(s.find_first_of(set));
}

template <class S>
int ReplaceChar(S& s, CharOf<S> chOld, CharOf<S> chNew) {
  int count = 0;
  for (auto& c : s) {
    if (c == chOld) {
      c = chNew;
      ++count;
    }
  }
  return count;
}

template <class S>
int RemoveChar(S& s, CharOf<S> ch) {
  size_t before = s.size();
  // std::remove only moves the kept characters forward; the erase then cuts off the leftover tail.
  s.erase(std::remove(s.begin(), s.end(), ch), s.end());
  return static_cast<int>(before - s.size());
}

// --- locale-independent case mapping tables -------------------------------------------------------

struct CaseTables {
  // One entry per possible char16_t value, so any character can index the arrays without a bounds
  // check. Mapping is one unit to one unit: the length never changes, and surrogates map to
  // themselves.
  std::array<char16_t, 0x10000> lower;
  std::array<char16_t, 0x10000> upper;

  // Writes both directions. Where the relation holds one way only, the constructor sets a single
  // array entry instead.
  void Pair(char16_t up, char16_t lo) {
    lower[up] = lo;
    upper[lo] = up;
  }
  // Maps an inclusive range whose lowercase letters lie a fixed distance above: 0x0410 with delta
  // 0x20 pairs with 0x0430.
  void Offset(char16_t firstUp, char16_t lastUp, int delta) {
    for (int c = firstUp; c <= lastUp; ++c) Pair(static_cast<char16_t>(c), static_cast<char16_t>(c + delta));
  }
  // Alternating pairs: upper at first, first+2, ...; lower right after each.
  void Alternate(char16_t first, char16_t last) {
    // The first code must be an uppercase letter, since parity decides the pairing. For 0x0139 to
    // 0x0148 the pairs are 0x0139/0x013A up to 0x0147/0x0148.
    for (int c = first; c + 1 <= last; c += 2) Pair(static_cast<char16_t>(c), static_cast<char16_t>(c + 1));
  }

  CaseTables() {
    // Must run first: the arrays have no other initial value, and characters not named below rely
    // on this identity mapping.
    for (int c = 0; c < 0x10000; ++c) lower[c] = upper[c] = static_cast<char16_t>(c);
    // Basic Latin and Latin-1
    Offset(u'A', u'Z', 0x20);
    // Split in two around 0x00D7, the multiplication sign, which has no case and must not be
    // paired with 0x00F7, the division sign.
    Offset(0x00C0, 0x00D6, 0x20);
    Offset(0x00D8, 0x00DE, 0x20);
    upper[0x00FF] = 0x0178;
    // Latin Extended-A
    Alternate(0x0100, 0x012F);
    // Pair also sets the uppercase of i to 0x0130, so the next line has to come after it.
    Pair(0x0130, 0x0069);
    upper[0x0069] = u'I';  // restore: dotted capital I lowers to i, but i uppers to I
    upper[0x0131] = u'I';
    Alternate(0x0132, 0x0137);
    // Uppercase codes are odd in this block but even in those before and after it, hence the
    // separate ranges. The lowercase-only 0x0138 and 0x0149 fall between them and keep mapping to
    // themselves.
    Alternate(0x0139, 0x0148);
    Alternate(0x014A, 0x0177);
    lower[0x0178] = 0x00FF;
    Alternate(0x0179, 0x017E);
    // Latin Extended-B (irregular)
    static const char16_t kPairsB[][2] = {
        {0x0181, 0x0253}, {0x0182, 0x0183}, {0x0184, 0x0185}, {0x0186, 0x0254}, {0x0187, 0x0188},
        {0x0189, 0x0256}, {0x018A, 0x0257}, {0x018B, 0x018C}, {0x018E, 0x01DD}, {0x018F, 0x0259},
        {0x0190, 0x025B}, {0x0191, 0x0192}, {0x0193, 0x0260}, {0x0194, 0x0263}, {0x0196, 0x0269},
        {0x0197, 0x0268}, {0x0198, 0x0199}, {0x019C, 0x026F}, {0x019D, 0x0272}, {0x019F, 0x0275},
        {0x01A0, 0x01A1}, {0x01A2, 0x01A3}, {0x01A4, 0x01A5}, {0x01A6, 0x0280}, {0x01A7, 0x01A8},
        {0x01A9, 0x0283}, {0x01AC, 0x01AD}, {0x01AE, 0x0288}, {0x01AF, 0x01B0}, {0x01B1, 0x028A},
        {0x01B2, 0x028B}, {0x01B3, 0x01B4}, {0x01B5, 0x01B6}, {0x01B7, 0x0292}, {0x01B8, 0x01B9},
        {0x01BC, 0x01BD}, {0x01C4, 0x01C6}, {0x01C7, 0x01C9}, {0x01CA, 0x01CC}, {0x01F1, 0x01F3},
        {0x01F4, 0x01F5}, {0x01F6, 0x0195}, {0x01F7, 0x01BF}, {0x0220, 0x019E}, {0x023A, 0x2C65},
        {0x023B, 0x023C}, {0x023D, 0x019A}, {0x023E, 0x2C66}, {0x0241, 0x0242}, {0x0243, 0x0180},
        {0x0244, 0x0289}, {0x0245, 0x028C},
    };
    for (const auto& p : kPairsB) Pair(p[0], p[1]);
    // title-case digraphs
    lower[0x01C5] = 0x01C6;
    // The middle form of each digraph maps both ways, but neither neighbour maps back to it, so
    // title case is lost after a conversion.
    upper[0x01C5] = 0x01C4;
    lower[0x01C8] = 0x01C9;
    upper[0x01C8] = 0x01C7;
    lower[0x01CB] = 0x01CC;
    upper[0x01CB] = 0x01CA;
    lower[0x01F2] = 0x01F3;
    upper[0x01F2] = 0x01F1;
    Alternate(0x01CD, 0x01DC);
    Alternate(0x01DE, 0x01EF);
    Alternate(0x01F8, 0x021F);
    Alternate(0x0222, 0x0233);
    Alternate(0x0246, 0x024F);
    // Greek
    Alternate(0x0370, 0x0373);
    Alternate(0x0376, 0x0377);
    Pair(0x0386, 0x03AC);
    Offset(0x0388, 0x038A, 0x25);
    Pair(0x038C, 0x03CC);
    Offset(0x038E, 0x038F, 0x3F);
    // Stops before 0x03A2, which is unassigned; the next range resumes at 0x03A3.
    Offset(0x0391, 0x03A1, 0x20);
    Offset(0x03A3, 0x03AB, 0x20);
    // One way only: both sigmas uppercase to 0x03A3, while lowercasing gives 0x03C3. MakeLower
    // therefore does not restore a final sigma.
    upper[0x03C2] = 0x03A3;  // final sigma
    Alternate(0x03D8, 0x03EF);
    Alternate(0x03F7, 0x03F8);
    Alternate(0x03FA, 0x03FB);
    // Cyrillic
    Offset(0x0400, 0x040F, 0x50);
    Offset(0x0410, 0x042F, 0x20);
    Alternate(0x0460, 0x0481);
    Alternate(0x048A, 0x04BF);
    Pair(0x04C0, 0x04CF);
    // Pairs start at the odd code 0x04C1 because 0x04C0 has its lowercase partner at 0x04CF,
    // outside the alternating run.
    Alternate(0x04C1, 0x04CE);
    Alternate(0x04D0, 0x052F);
    // Armenian
    Offset(0x0531, 0x0556, 0x30);
    // Latin Extended Additional (Vietnamese and others)
    Alternate(0x1E00, 0x1E95);
    // One way only: sharp s keeps itself as uppercase, as its usual uppercase "SS" would need two
    // characters.
    lower[0x1E9E] = 0x00DF;
    Alternate(0x1EA0, 0x1EFF);
    // Roman numerals, circled letters, full-width Latin
    Offset(0x2160, 0x216F, 0x10);
    Offset(0x24B6, 0x24CF, 0x1A);
    Offset(0xFF21, 0xFF3A, 0x20);
  }
};

// The tables take 256 KB and are built once, on the first call; C++ makes that initialisation
// thread-safe. They are not deleted, so strings used during static destruction can still convert
// case.
const CaseTables& Cases() {
  static const CaseTables* tables = new CaseTables();
  return *tables;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// Number parsing with this locale expects "." as the decimal point whatever setlocale has chosen
// for the process.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

bool IsCSpace(WCHAR c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

// Narrow ASCII copy of a wide numeric text; characters outside ASCII become a byte that no parser
// accepts, so offsets map one to one.
std::string NarrowForParse(const WCHAR* s) {
  std::string out;
  if (!s) return out;
  for (; *s; ++s) {
    // Copying ends at the first non-ASCII character, so the copy is a prefix of the input with
    // equal offsets. wcstod16 depends on that to turn its end position back into a wide pointer.
    if (*s >= 0x80) break;
    out.push_back(static_cast<char>(*s));
  }
  return out;
}

}  // namespace

// ================================================================================================
// CString

CString::CString(const WCHAR* psz) {
  // The test must precede any read through psz, because a small value is an id and not an address.
  // An id that is not found leaves the string empty.
  if (IsIntResource(psz)) {
    LoadString(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(psz)));
    return;
  }
  if (psz) m_s = psz;
}

// The counted form does not look for string-table ids: pch must point to real characters or be
// null.
CString::CString(const WCHAR* pch, int nLength) { AppendCount(m_s, pch, nLength); }

CString::CString(WCHAR ch, int nRepeat) {
  if (nRepeat > 0) m_s.assign(static_cast<size_t>(nRepeat), ch);
}

CString::CString(const char* pszAnsi) {
  if (pszAnsi) m_s = AnsiToUtf16(pszAnsi);
}

CString::CString(const CStringA& strAnsi) : m_s(AnsiToUtf16(strAnsi.str())) {}

CString& CString::operator=(const WCHAR* psz) {
  if (IsIntResource(psz)) {
    LoadString(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(psz)));
    return *this;
  }
  if (psz)
    m_s.assign(psz);  // assign() copes with psz pointing into m_s
  else
    m_s.clear();
  return *this;
}

CString& CString::operator=(WCHAR ch) {
  m_s.assign(1, ch);
  return *this;
}

// Goes through assignment, so a string-table id is loaded here as well.
void CString::SetString(const WCHAR* psz) { *this = psz; }

void CString::SetString(const WCHAR* psz, int nLength) { AssignCount(m_s, psz, nLength); }

WCHAR CString::GetAt(int nIndex) const { return CharAt(m_s, nIndex); }
void CString::SetAt(int nIndex, WCHAR ch) { SetCharAt(m_s, nIndex, ch); }
WCHAR* CString::GetBuffer(int nMinBufLength) { return BufferOf(m_s, nMinBufLength); }
WCHAR* CString::GetBufferSetLength(int nNewLength) { return BufferOfLength(m_s, nNewLength); }
void CString::ReleaseBuffer(int nNewLength) { ReleaseBufferOf(m_s, nNewLength); }

void CString::Preallocate(int nLength) {
  // Reserves capacity only; the length and the text stay the same, unlike with GetBuffer.
  if (nLength > 0) m_s.reserve(static_cast<size_t>(nLength));
}

void CString::Truncate(int nNewLength) { TruncateTo(m_s, nNewLength); }

void CString::FreeExtra() { m_s.shrink_to_fit(); }

int CString::GetAllocLength() const { return static_cast<int>(m_s.capacity()); }

CString& CString::operator+=(const CString& s) {
  m_s += s.m_s;
  return *this;
}

CString& CString::operator+=(const WCHAR* psz) {
  // Null appends nothing. Ids are not recognised here, so psz must otherwise be a real pointer.
  if (psz) m_s.append(psz);
  return *this;
}

CString& CString::operator+=(WCHAR ch) {
  m_s.push_back(ch);
  return *this;
}

void CString::Append(const WCHAR* psz, int nLength) { AppendCount(m_s, psz, nLength); }

// Orders by UTF-16 code unit and reduces the result to -1, 0 or 1. Null compares like an empty
// string.
int CString::Compare(const WCHAR* psz) const { return Sign(m_s.compare(View(psz))); }

int CString::CompareNoCase(const WCHAR* psz) const {
  const CaseTables& t = Cases();
  // Folding to lowercase affects the order against characters between "Z" and "a": "A" sorts after
  // "_" here (0x61 against 0x5F) but before it in Compare (0x41 against 0x5F).
  return CompareMapped(std::u16string_view(m_s), View(psz), [&t](char16_t c) { return t.lower[c]; });
}

// No locale is involved; the order is the same code-unit order as Compare.
int CString::Collate(const WCHAR* psz) const { return Compare(psz); }

int CString::CollateNoCase(const WCHAR* psz) const { return CompareNoCase(psz); }

CString CString::Mid(int nFirst) const { return Mid(nFirst, INT_MAX); }

CString CString::Mid(int nFirst, int nCount) const { return CString(MidOf(m_s, nFirst, nCount)); }

CString CString::Left(int nCount) const { return CString(LeftOf(m_s, nCount)); }

CString CString::Right(int nCount) const { return CString(RightOf(m_s, nCount)); }

CString CString::SpanIncluding(const WCHAR* pszCharSet) const {
  return CString(SpanOf(m_s, View(pszCharSet), true));
}

CString CString::SpanExcluding(const WCHAR* pszCharSet) const {
  return CString(SpanOf(m_s, View(pszCharSet), false));
}

CString CString::Tokenize(const WCHAR* pszTokens, int& iStart) const {
  return CString(TokenizeOf(m_s, View(pszTokens), iStart));
}

int CString::Find(WCHAR ch, int nStart) const { return FindCharFrom(m_s, ch, nStart); }
int CString::Find(const WCHAR* pszSub, int nStart) const { return FindTextFrom(m_s, View(pszSub), nStart); }
int CString::ReverseFind(WCHAR ch) const { return PosOrNone(m_s.rfind(ch)); }
int CString::FindOneOf(const WCHAR* pszCharSet) const { return FindOneOfSet(m_s, View(pszCharSet)); }

int CString::Replace(WCHAR chOld, WCHAR chNew) { return ReplaceChar(m_s, chOld, chNew); }

int CString::Replace(const WCHAR* pszOld, const WCHAR* pszNew) {
  return ReplaceAll(m_s, View(pszOld), View(pszNew));
}

int CString::Remove(WCHAR ch) { return RemoveChar(m_s, ch); }

int CString::Insert(int nIndex, WCHAR ch) { return InsertAt(m_s, nIndex, std::u16string_view(&ch, 1)); }

int CString::Insert(int nIndex, const WCHAR* psz) { return InsertAt(m_s, nIndex, View(psz)); }

int CString::Delete(int nIndex, int nCount) { return DeleteAt(m_s, nIndex, nCount); }

CString& CString::MakeUpper() {
  const CaseTables& t = Cases();
  for (auto& c : m_s) c = t.upper[c];
  return *this;
}

CString& CString::MakeLower() {
  const CaseTables& t = Cases();
  for (auto& c : m_s) c = t.lower[c];
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(m_s.begin(), m_s.end());
  // keep surrogate pairs in order
  for (size_t i = 0; i + 1 < m_s.size(); ++i) {
    if (m_s[i] >= 0xDC00 && m_s[i] <= 0xDFFF && m_s[i + 1] >= 0xD800 && m_s[i + 1] <= 0xDBFF) {
      std::swap(m_s[i], m_s[i + 1]);
      // Skips the half just moved, so that it is not examined as the start of another pair.
      ++i;
    }
  }
  return *this;
}

// Trimming the right end first leaves fewer characters to shift when the left end is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(WCHAR chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(const WCHAR* pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

CString& CString::TrimLeft() {
  TrimLeftSet(m_s, kWhitespace);
  return *this;
}

CString& CString::TrimLeft(WCHAR chTarget) {
  TrimLeftSet(m_s, std::u16string_view(&chTarget, 1));
  return *this;
}

CString& CString::TrimLeft(const WCHAR* pszTargets) {
  std::u16string set(View(pszTargets));
  TrimLeftSet(m_s, std::u16string_view(set));
  return *this;
}

CString& CString::TrimRight() {
  TrimRightSet(m_s, kWhitespace);
  return *this;
}

CString& CString::TrimRight(WCHAR chTarget) {
  TrimRightSet(m_s, std::u16string_view(&chTarget, 1));
  return *this;
}

CString& CString::TrimRight(const WCHAR* pszTargets) {
  std::u16string set(View(pszTargets));
  TrimRightSet(m_s, std::u16string_view(set));
  return *this;
}

BOOL CString::LoadString(UINT nID) {
  std::u16string_view text;
  // On failure the old text is cleared too, so callers that ignore the result see an empty string
  // and not a stale one.
  if (!QFindStringResource(nID, text)) {
    m_s.clear();
    return FALSE;
  }
  m_s.assign(text);
  return TRUE;
}

std::string CString::ToUtf8() const { return Utf16ToUtf8(m_s); }

CString CString::FromUtf8(std::string_view utf8) { return CString(Utf8ToUtf16(utf8)); }

CStringA CString::ToAnsi() const { return CStringA(Utf16ToAnsi(m_s)); }

// ================================================================================================
// CStringA

CStringA::CStringA(const char* psz) {
  if (psz) m_s = psz;
}

CStringA::CStringA(const char* pch, int nLength) { AppendCount(m_s, pch, nLength); }

CStringA::CStringA(char ch, int nRepeat) {
  if (nRepeat > 0) m_s.assign(static_cast<size_t>(nRepeat), ch);
}

CStringA::CStringA(const CString& s) : m_s(Utf16ToAnsi(s.str())) {}

char CStringA::GetAt(int nIndex) const { return CharAt(m_s, nIndex); }
void CStringA::SetAt(int nIndex, char ch) { SetCharAt(m_s, nIndex, ch); }
char* CStringA::GetBuffer(int nMinBufLength) { return BufferOf(m_s, nMinBufLength); }
char* CStringA::GetBufferSetLength(int nNewLength) { return BufferOfLength(m_s, nNewLength); }
void CStringA::ReleaseBuffer(int nNewLength) { ReleaseBufferOf(m_s, nNewLength); }
void CStringA::Truncate(int nNewLength) { TruncateTo(m_s, nNewLength); }
void CStringA::SetString(const char* psz, int nLength) { AssignCount(m_s, psz, nLength); }
void CStringA::Append(const char* psz, int nLength) { AppendCount(m_s, psz, nLength); }

CStringA& CStringA::operator+=(const CStringA& s) {
  m_s += s.m_s;
  return *this;
}

CStringA& CStringA::operator+=(const char* psz) {
  if (psz) m_s.append(psz);
  return *this;
}

CStringA& CStringA::operator+=(char ch) {
  m_s.push_back(ch);
  return *this;
}

// bytes compare unsigned, as strcmp does
int CStringA::Compare(const char* psz) const {
  return CompareMapped(std::string_view(m_s), ViewA(psz), [](char c) { return static_cast<unsigned char>(c); });
}

// Folds ASCII letters only; bytes from 0x80 up must match exactly.
int CStringA::CompareNoCase(const char* psz) const {
  return CompareMapped(std::string_view(m_s), ViewA(psz),
                       [](char c) { return static_cast<unsigned char>(AsciiLower(c)); });
}

CStringA CStringA::Mid(int nFirst) const { return Mid(nFirst, INT_MAX); }
CStringA CStringA::Mid(int nFirst, int nCount) const { return CStringA(MidOf(m_s, nFirst, nCount)); }
CStringA CStringA::Left(int nCount) const { return CStringA(LeftOf(m_s, nCount)); }
CStringA CStringA::Right(int nCount) const { return CStringA(RightOf(m_s, nCount)); }

CStringA CStringA::SpanIncluding(const char* pszCharSet) const {
  return CStringA(SpanOf(m_s, ViewA(pszCharSet), true));
}

CStringA CStringA::SpanExcluding(const char* pszCharSet) const {
  return CStringA(SpanOf(m_s, ViewA(pszCharSet), false));
}

CStringA CStringA::Tokenize(const char* pszTokens, int& iStart) const {
  return CStringA(TokenizeOf(m_s, ViewA(pszTokens), iStart));
}

int CStringA::FindOneOf(const char* pszCharSet) const { return FindOneOfSet(m_s, ViewA(pszCharSet)); }
int CStringA::Replace(char chOld, char chNew) { return ReplaceChar(m_s, chOld, chNew); }
int CStringA::Remove(char ch) { return RemoveChar(m_s, ch); }

int CStringA::Insert(int nIndex, char ch) { return InsertAt(m_s, nIndex, std::string_view(&ch, 1)); }
int CStringA::Insert(int nIndex, const char* psz) { return InsertAt(m_s, nIndex, ViewA(psz)); }
int CStringA::Delete(int nIndex, int nCount) { return DeleteAt(m_s, nIndex, nCount); }

CStringA& CStringA::MakeReverse() {
  std::reverse(m_s.begin(), m_s.end());
  return *this;
}

CStringA& CStringA::Trim(char chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CStringA& CStringA::Trim(const char* pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

CStringA& CStringA::TrimLeft(char chTarget) {
  TrimLeftSet(m_s, std::string_view(&chTarget, 1));
  return *this;
}

CStringA& CStringA::TrimLeft(const char* pszTargets) {
  std::string set(ViewA(pszTargets));
  TrimLeftSet(m_s, std::string_view(set));
  return *this;
}

CStringA& CStringA::TrimRight(char chTarget) {
  TrimRightSet(m_s, std::string_view(&chTarget, 1));
  return *this;
}

CStringA& CStringA::TrimRight(const char* pszTargets) {
  std::string set(ViewA(pszTargets));
  TrimRightSet(m_s, std::string_view(set));
  return *this;
}

int CStringA::Find(char ch, int nStart) const { return FindCharFrom(m_s, ch, nStart); }
int CStringA::Find(const char* pszSub, int nStart) const { return FindTextFrom(m_s, ViewA(pszSub), nStart); }
int CStringA::ReverseFind(char ch) const { return PosOrNone(m_s.rfind(ch)); }

int CStringA::Replace(const char* pszOld, const char* pszNew) {
  return ReplaceAll(m_s, ViewA(pszOld), ViewA(pszNew));
}

CStringA& CStringA::MakeUpper() {
  // Bytes outside a to z are left alone, so accented letters in an ANSI code page keep their case.
  for (auto& c : m_s) c = AsciiUpper(c);
  return *this;
}

CStringA& CStringA::MakeLower() {
  for (auto& c : m_s) c = AsciiLower(c);
  return *this;
}

CStringA& CStringA::Trim() { return TrimRight().TrimLeft(); }

CStringA& CStringA::TrimLeft() {
  TrimLeftSet(m_s, std::string_view(" \t\r\n\v\f"));
  return *this;
}

CStringA& CStringA::TrimRight() {
  TrimRightSet(m_s, std::string_view(" \t\r\n\v\f"));
  return *this;
}

// ================================================================================================
// operators

CString operator+(const CString& a, const CString& b) { return CString(a.str() + b.str()); }
// View turns a null operand into empty text, so adding null gives a copy of the other side.
CString operator+(const CString& a, const WCHAR* b) { return CString(a.str() + std::u16string(View(b))); }
CString operator+(const WCHAR* a, const CString& b) { return CString(std::u16string(View(a)) + b.str()); }
CString operator+(const CString& a, WCHAR b) { return CString(a.str() + b); }
CString operator+(WCHAR a, const CString& b) { return CString(a + b.str()); }
bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
// Compares the full stored length, so text with an embedded zero does not equal a pointer to its
// first part. Null equals an empty string.
bool operator==(const CString& a, const WCHAR* b) { return a.str() == View(b); }
bool operator==(const WCHAR* a, const CString& b) { return View(a) == b.str(); }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const WCHAR* b) { return !(a == b); }
bool operator!=(const WCHAR* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }
bool operator>(const CString& a, const CString& b) { return a.str() > b.str(); }
bool operator<=(const CString& a, const CString& b) { return a.str() <= b.str(); }
bool operator>=(const CString& a, const CString& b) { return a.str() >= b.str(); }

CStringA operator+(const CStringA& a, const CStringA& b) { return CStringA(a.str() + b.str()); }
CStringA operator+(const CStringA& a, const char* b) { return CStringA(a.str() + std::string(ViewA(b))); }
CStringA operator+(const char* a, const CStringA& b) { return CStringA(std::string(ViewA(a)) + b.str()); }
bool operator==(const CStringA& a, const CStringA& b) { return a.str() == b.str(); }
bool operator==(const CStringA& a, const char* b) { return a.str() == ViewA(b); }
bool operator!=(const CStringA& a, const CStringA& b) { return !(a == b); }
bool operator!=(const CStringA& a, const char* b) { return !(a == b); }
bool operator<(const CStringA& a, const CStringA& b) { return a.Compare(b) < 0; }
bool operator>(const CStringA& a, const CStringA& b) { return a.Compare(b) > 0; }
bool operator<=(const CStringA& a, const CStringA& b) { return a.Compare(b) <= 0; }
bool operator>=(const CStringA& a, const CStringA& b) { return a.Compare(b) >= 0; }
CStringA operator+(const CStringA& a, char b) { return CStringA(a.str() + b); }

// Wide text is written to the byte stream as UTF-8, while the narrow overload writes its bytes
// unconverted.
std::ostream& operator<<(std::ostream& os, const CString& s) { return os << s.ToUtf8(); }
std::ostream& operator<<(std::ostream& os, const CStringA& s) { return os << s.str(); }

// ================================================================================================
// character helpers and numeric parsing

WCHAR WCharToUpper(WCHAR c) { return Cases().upper[c]; }
WCHAR WCharToLower(WCHAR c) { return Cases().lower[c]; }

size_t WStrLen(const WCHAR* s) { return s ? std::char_traits<char16_t>::length(s) : 0; }

namespace {

// strtoll-style parse saturating to [lo, hi].
long long ParseInteger(const WCHAR* s, const WCHAR** end, int base, long long lo, long long hi) {
  const WCHAR* p = s;
  // Set before any parsing so that each early return reports that nothing was consumed, even if
  // spaces or a sign were skipped.
  if (end) *end = s;
  if (!p) return 0;
  while (IsCSpace(*p)) ++p;
  bool neg = false;
  if (*p == u'+' || *p == u'-') {
    neg = *p == u'-';
    ++p;
  }
  auto digit = [](WCHAR c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    // 99 is above any permitted base, so other characters, including the terminator, end the digit
    // loop.
    return 99;
  };
  if (base < 0 || base == 1 || base > 36) return 0;
  // The prefix counts only when a hex digit follows. For "0xg" just the "0" is parsed, and end
  // points at the "x".
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && digit(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (p[0] == u'0') ? 8 : 10;
  }
  // The largest magnitude allowed for this sign. Negating lo + 1 avoids the overflow that -lo
  // would cause for the lowest value: INT_MIN gives 2147483647 + 1 = 2147483648.
  const unsigned long long limit =
      neg ? static_cast<unsigned long long>(-(lo + 1)) + 1 : static_cast<unsigned long long>(hi);
  unsigned long long v = 0;
  bool any = false, overflow = false;
  for (; digit(*p) < base; ++p) {
    any = true;
    unsigned d = static_cast<unsigned>(digit(*p));
    if (!overflow) {
      // Tests before multiplying, so v cannot wrap. For "2147483648" as int, v is 214748364 and d
      // is 8: (2147483647 - 8) / 10 is 214748363, so it overflows. With a minus sign the limit is
      // one higher, the quotient is 214748364 and the value fits.
      if (v > (limit - d) / static_cast<unsigned>(base))
        overflow = true;
      else
        v = v * static_cast<unsigned>(base) + d;
    }
  }
  if (!any) return 0;
  // The loop goes on through the digits after an overflow, so end lies behind the whole number
  // even when the result is saturated.
  if (end) *end = p;
  if (overflow) {
    // errno is written only on overflow and not reset on success, so a caller that checks it must
    // clear it first.
    errno = ERANGE;
    return neg ? lo : hi;
  }
  // Negating as unsigned keeps the lowest value valid, since its magnitude does not fit in a
  // signed long long.
  return neg ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

}  // namespace

int _wtoi(const WCHAR* s) { return static_cast<int>(ParseInteger(s, nullptr, 10, INT_MIN, INT_MAX)); }

LONGLONG _wtoi64(const WCHAR* s) { return ParseInteger(s, nullptr, 10, LLONG_MIN, LLONG_MAX); }

LONG wcstol16(const WCHAR* s, WCHAR** end, int base) {
  // Saturates to 32 bits whatever the width of LONG.
  const WCHAR* e = s;
  long long v = ParseInteger(s, &e, base, INT32_MIN, INT32_MAX);
  if (end) *end = const_cast<WCHAR*>(e);
  return static_cast<LONG>(v);
}

double wcstod16(const WCHAR* s, WCHAR** end) {
  std::string narrow = NarrowForParse(s);
  char* e = nullptr;
  double v = strtod_l(narrow.c_str(), &e, CLocale());
  // Carries the number of bytes consumed over to the wide text. If nothing was parsed, e stays at
  // the start and *end equals s; for a null s it is null.
  if (end) *end = const_cast<WCHAR*>(s ? s + (e - narrow.c_str()) : s);
  return v;
}

double _wtof(const WCHAR* s) { return wcstod16(s, nullptr); }
