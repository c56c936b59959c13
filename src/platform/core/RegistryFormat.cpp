// The registry store's text form: writing and strict reading.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CString.h"
#include "Registry.h"
#include "RegistryInternal.h"

// Store file format (UTF-8 text, one item a line):
//
//   Quorlands registry 1
//   [Software\Arvelo Quint\Settings]
//   "Name"=sz:"text with \"quotes\", \\ and \n"
//   @=sz:"the key's default value"
//   "Count"=dword:0000002a
//   "Big"=qword:0000000100000000
//   "Path"=expand:"%HOME%/x"
//   "List"=multi:"one","two"
//   "Blob"=hex:01,02,ff
//   "Odd"=hex(7):61,00            any type, raw bytes: data a typed form cannot hold exactly
//
// Key paths use '\' between names; a name's control characters, '%' and unpaired surrogates are
// written %XXXX (UTF-16 code unit in hex). Strings escape \\ \" \n \r \t and \uXXXX. Blank lines and
// lines starting with ';' or '#' are ignored. Every key is written as its own section, so empty keys
// survive; values belong to the section above them.

namespace qreg {

// Orders two names by their upper-cased UTF-16 units, with no locale rules, and returns -1, 0 or
// 1. When one name is a prefix of the other the shorter sorts first, so "Key" against "Keys" gives
// -1. SortSubkeys orders by this, and Folded must fold the same way, or the parser's index and the
// sort order would disagree on which names are equal.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;  // names mostly match as written: no case folding for those
    WCHAR ca = WCharToUpper(a[i]);
    WCHAR cb = WCharToUpper(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

constexpr char kSignature[] = "Quorlands registry 1";

// ---- UTF-8 -----------------------------------------------------------------------------------------

void AppendUtf8(char32_t cp, std::string& out) {
  // The four ranges give one to four bytes: the lead byte carries the top bits and each later byte
  // carries six. U+20AC takes the three-byte branch and becomes E2 82 AC. Nothing is checked here,
  // so callers must pass a valid code point.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Strict decoding of one UTF-8 sequence at s[i]; false on anything malformed.
bool NextUtf8(std::string_view s, size_t& i, std::u16string& out) {
  // The caller guarantees i < s.size(). On success i moves past the sequence; on failure both i
  // and out are left as they were, because nothing is stored before the last check.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    out += static_cast<char16_t>(c);
    ++i;
    return true;
  }
  int extra;
  char32_t cp;
  char32_t min;
  // Each lead byte sets how many bytes follow, its own payload bits, and the smallest code point
  // that needs that length. A stray continuation byte such as 80 matches none of the patterns and
  // fails.
  if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
  else return false;
  // i + extra is the index of the last byte of the sequence, so a sequence cut off by the end of
  // the text is refused before it is read.
  if (i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values past
  // Unicode's end (F4 90 80 80 is 0x110000) and surrogates encoded as UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  if (cp >= 0x10000) {
    // Splits a code point above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
    // whose upper ten bits give D83D and lower ten give DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
  i += extra + 1;
  return true;
}

// Appends the UTF-16 text as UTF-8; units that need escaping go through escape().
template <class Escape>
void AppendText(std::u16string_view s, std::string& out, Escape escape) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    // A well-formed pair is joined into one code point and skips escape(), so D83D DE00 comes out
    // as U+1F600. A surrogate without its partner falls through to escape() as a single unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      AppendUtf8(0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00), out);
      ++i;
    } else if (!escape(c, out)) {
      AppendUtf8(c, out);
    }
  }
}

// The width is fixed at four digits because ParseHex4 reads exactly four; a shorter number would
// swallow the text that follows it.
void AppendHex4(char16_t c, std::string& out) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
  out += buf;
}

bool IsLoneSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }  // pairs never reach escape()

// ParseQuoted undoes this. Line feeds and carriage returns must be escaped, since the parser
// splits the text into lines before it looks at quotes.
void AppendQuoted(std::u16string_view s, std::string& out) {
  out += '"';
  AppendText(s, out, [](char16_t c, std::string& o) {
    switch (c) {
      case u'"': o += "\\\""; return true;
      case u'\\': o += "\\\\"; return true;
      case u'\n': o += "\\n"; return true;
      case u'\r': o += "\\r"; return true;
      case u'\t': o += "\\t"; return true;
      default: break;
    }
    if (c < 0x20 || c == 0x7F || IsLoneSurrogate(c)) {
      o += "\\u";
      AppendHex4(c, o);
      return true;
    }
    return false;
  });
  out += '"';
}

void AppendKeyName(std::u16string_view s, std::string& out) {
  AppendText(s, out, [](char16_t c, std::string& o) {
    // '%' is escaped because it starts an escape here, so "50%" is written 50%0025. A ']' needs no
    // escape: the parser takes just the last character of the line as the closing bracket.
    if (c < 0x20 || c == 0x7F || c == u'%' || IsLoneSurrogate(c)) {
      o += '%';
      AppendHex4(c, o);
      return true;
    }
    return false;
  });
}

// ---- writing ---------------------------------------------------------------------------------------

std::u16string UnitsOf(const std::vector<BYTE>& data, size_t bytes) {
  std::u16string s;
  s.reserve(bytes / 2);
  // Bytes pair up low byte first, so 61 00 becomes 'a'. An odd last byte is dropped; callers check
  // for an even size first where that would lose data.
  for (size_t i = 0; i + 1 < bytes && i + 1 < data.size(); i += 2)
    s += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  return s;
}

void AppendUnits(std::u16string_view s, std::vector<BYTE>& data) {
  for (char16_t c : s) {
    data.push_back(static_cast<BYTE>(c & 0xFF));
    data.push_back(static_cast<BYTE>(c >> 8));
  }
}

// Each string gets a two-byte terminator and the list ends with one more, so "a","b" becomes 61 00
// 00 00 62 00 00 00 00 00. An empty list is just the two closing bytes.
std::vector<BYTE> EncodeMulti(const std::vector<std::u16string>& items) {
  std::vector<BYTE> data;
  for (const auto& s : items) {
    AppendUnits(s, data);
    data.push_back(0);
    data.push_back(0);
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

// The strings of a REG_MULTI_SZ when the bytes are exactly what EncodeMulti makes of them.
bool DecodeMulti(const std::vector<BYTE>& data, std::vector<std::u16string>& items) {
  items.clear();
  if (data.size() < 2 || data.size() % 2) return false;
  std::u16string units = UnitsOf(data, data.size());
  // The last unit must be the list's terminator. If there are more units, the one before it must
  // be zero too, as the end of the last string. A list of one unit, a lone zero, is the empty
  // list.
  if (units.back() != 0) return false;
  if (units.size() > 1) {
    if (units[units.size() - 2] != 0) return false;
    std::u16string cur;
    for (size_t i = 0; i + 1 < units.size(); ++i) {
      if (units[i] == 0) {
        // An empty string inside the list is refused, since ParseValueLine does not accept one in
        // a multi value. Such data is then written as hex(7) and keeps its bytes.
        if (cur.empty()) return false;
        items.push_back(cur);
        cur.clear();
      } else {
        cur += units[i];
      }
    }
  }
  // Encoding the items again and comparing makes the typed form usable only when reading it back
  // yields the same bytes.
  return EncodeMulti(items) == data;
}

void AppendHexBytes(const std::vector<BYTE>& data, std::string& out) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
}

// Picks the readable form when it reproduces the data exactly. A case whose data does not fit
// breaks out of the switch to the raw hex form at the end, which keeps the type number and the
// bytes whatever they are.
void AppendValue(const RegValue& v, std::string& out) {
  if (v.name.empty()) out += '@';
  else AppendQuoted(v.name, out);
  out += '=';
  const auto& d = v.data;
  char buf[40];
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      // The typed form needs whole units and a closing zero, which the parser adds back. 61 00 00
      // 00 is written "a", while 61 00 without a terminator, or no bytes at all, goes out as raw
      // hex.
      if (d.size() >= 2 && d.size() % 2 == 0 && d[d.size() - 1] == 0 && d[d.size() - 2] == 0) {
        out += v.type == REG_SZ ? "sz:" : "expand:";
        AppendQuoted(UnitsOf(d, d.size() - 2), out);
        return;
      }
      break;
    case REG_MULTI_SZ: {
      std::vector<std::u16string> items;
      if (DecodeMulti(d, items)) {
        out += "multi:";
        for (size_t i = 0; i < items.size(); ++i) {
          if (i) out += ',';
          AppendQuoted(items[i], out);
        }
        return;
      }
      break;
    }
    case REG_DWORD:
      if (d.size() == 4) {
        // Low byte first: 2a 00 00 00 gives 0000002a. The top byte is widened to DWORD before the
        // shift, because shifting it as a promoted int could reach the sign bit.
        DWORD x = d[0] | (d[1] << 8) | (d[2] << 16) | (DWORD(d[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(x));
        out += buf;
        return;
      }
      break;
    case REG_QWORD:
      if (d.size() == 8) {
        unsigned long long x = 0;
        // Goes from the last byte to the first, so the byte stored last ends up as the most
        // significant.
        for (int i = 7; i >= 0; --i) x = (x << 8) | d[i];
        std::snprintf(buf, sizeof buf, "qword:%016llx", x);
        out += buf;
        return;
      }
      break;
    case REG_BINARY:
      out += "hex:";
      AppendHexBytes(d, out);
      return;
    default: break;
  }
  // The type is written in hex without padding; ParseValueLine reads up to eight digits back,
  // enough for a 32-bit type.
  std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
  out += buf;
  AppendHexBytes(d, out);
}

// Writes a key's section, then its subkeys depth first. path holds the already escaped path and is
// one buffer shared by the whole recursion. The root has no name: its section is written as [] and
// left out when the root has no values.
void AppendKey(const RegKey& key, std::string& path, bool isRoot, std::string& out) {
  if (!isRoot || !key.values.empty()) {
    out += "\n[";
    out += path;
    out += "]\n";
    for (const RegValue& v : key.values) {
      AppendValue(v, out);
      out += '\n';
    }
  }
  for (const auto& sub : key.subkeys) {
    // The old length is kept so the path can be cut back after each subkey; otherwise the next
    // sibling would appear under this one. No '\' goes in front of first-level names, as the
    // parser would read an empty name before it.
    size_t mark = path.size();
    if (!isRoot) path += '\\';
    AppendKeyName(sub->name, path);
    AppendKey(*sub, path, false, out);
    path.resize(mark);
  }
}

std::string Serialize(const RegKey& root) {
  std::string out = kSignature;
  out += "\n";
  std::string path;
  AppendKey(root, path, true, out);
  return out;
}

// ---- reading ---------------------------------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex4(std::string_view s, size_t i, char16_t& c) {
  // Exactly four digits must be present from i on. c is set on success only, and the caller moves
  // its own position.
  if (i + 4 > s.size()) return false;
  unsigned v = 0;
  for (size_t k = 0; k < 4; ++k) {
    int d = HexDigit(s[i + k]);
    if (d < 0) return false;
    v = v * 16 + d;
  }
  c = static_cast<char16_t>(v);
  return true;
}

// A name of a key's subkeys or values as CompareNames matches it, for lookups in constant time.
std::u16string Folded(const void* pOwner, std::u16string_view name) {
  // The owner's address goes in front as raw units, so equal names under different keys get
  // different entries. That prefix has a fixed length, which keeps it from running into the name.
  // The address is valid as an identity because the keys stay allocated while the parser runs.
  std::u16string s(sizeof(pOwner) / sizeof(char16_t), u'\0');
  std::copy_n(reinterpret_cast<const char*>(&pOwner), sizeof(pOwner), reinterpret_cast<char*>(s.data()));
  for (char16_t c : name) s += static_cast<char16_t>(WCharToUpper(c));
  return s;
}

// Subkeys in CompareNames order, at every level (the parser appends them as they come).
void SortSubkeys(RegKey& root) {
  // An explicit list of pending keys replaces recursion. Sorting moves the owning pointers, not
  // the keys, so the raw pointers gathered here stay valid.
  std::vector<RegKey*> pending{&root};
  while (!pending.empty()) {
    RegKey* key = pending.back();
    pending.pop_back();
    std::sort(key->subkeys.begin(), key->subkeys.end(),
              [](const std::unique_ptr<RegKey>& a, const std::unique_ptr<RegKey>& b) {
                return CompareNames(a->name, b->name) < 0;
              });
    for (auto& sub : key->subkeys) pending.push_back(sub.get());
  }
}

// Reads in time linear in the text: subkeys and values are found through hash indexes while it
// reads (a sorted insert, or a scan of a key's values, per line made a large store quadratic).
class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  // false with Error() set when the text is not a store.
  bool Parse(RegKey& root) {
    // Expects an empty root: the indexes start empty, so subkeys or values already there would not
    // be found and would be added a second time. On failure root keeps what was read before the
    // bad line, unsorted.
    std::string_view t = m_text;
    if (t.size() >= 3 && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    if (t.empty()) return true;  // an empty file is an empty store
    RegKey* current = nullptr;
    size_t pos = 0;
    while (pos < t.size()) {
      size_t end = t.find('\n', pos);
      if (end == std::string_view::npos) end = t.size();
      std::string_view line = t.substr(pos, end - pos);
      pos = end + 1;
      ++m_line;
      // Trimming '\r' lets files with CRLF line ends read the same. Blanks that belong to a string
      // are inside its quotes and are not touched.
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      // The signature must stand on the very first line; not even a comment or a blank line may
      // come before it.
      if (m_line == 1) {
        if (line != kSignature) return Fail("not a registry store (bad first line)");
        continue;
      }
      if (line.empty() || line[0] == ';' || line[0] == '#') continue;
      if (line[0] == '[') {
        if (line.back() != ']') return Fail("unterminated key line");
        current = ParseKeyLine(line.substr(1, line.size() - 2), root);
        if (!current) return false;
      } else if (line[0] == '"' || line[0] == '@') {
        if (!current) return Fail("value outside any key");
        if (!ParseValueLine(line, *current)) return false;
      } else {
        return Fail("unrecognised line");
      }
    }
    // Sorting waits until the whole text is read, so each list is sorted once instead of being
    // kept in order at each insertion.
    SortSubkeys(root);
    return true;
  }

  const std::string& Error() const { return m_error; }

 private:
  bool Fail(const char* why) {
    // m_line counts from 1 and includes blank and comment lines, so the number matches what an
    // editor shows. Returning false lets callers report and leave in one statement.
    m_error = "line " + std::to_string(m_line) + ": " + why;
    return false;
  }

  // Walks the path from the root and creates the keys that are missing, so a section may come
  // before its parent's. A repeated section, even in another case, leads to the same key, which
  // keeps its first spelling. Null means failure, with the error already set.
  RegKey* ParseKeyLine(std::string_view p, RegKey& root) {
    RegKey* key = &root;
    if (p.empty()) return key;
    size_t depth = 0;
    size_t start = 0;
    // The <= lets a trailing '\' produce one last empty name: for "a\" start reaches 2, the size,
    // and the line is refused as having an empty key name.
    while (start <= p.size()) {
      size_t end = p.find('\\', start);
      if (end == std::string_view::npos) end = p.size();
      std::string_view raw = p.substr(start, end - start);
      std::u16string name;
      size_t i = 0;
      while (i < raw.size()) {
        if (raw[i] == '%') {
          char16_t c;
          if (!ParseHex4(raw, i + 1, c)) return FailKey("bad %-escape in key name");
          name += c;
          // Five characters: the '%' and its four digits.
          i += 5;
        } else if (!NextUtf8(raw, i, name)) {
          return FailKey("bad UTF-8 in key name");
        }
      }
      if (name.empty()) return FailKey("empty key name");
      if (++depth > kMaxDepth) return FailKey("keys nested too deep");
      // A missing entry is created as null, which is how a new key is recognised. The reference
      // stays valid while the entry is filled in, since nothing else is inserted in between. The
      // key is held by unique_ptr, so its address survives growth of the subkeys vector.
      RegKey*& found = m_subkeys[Folded(key, name)];
      if (!found) {
        key->subkeys.push_back(std::make_unique<RegKey>());
        found = key->subkeys.back().get();
        found->name = std::move(name);
      }
      key = found;
      start = end + 1;
    }
    return key;
  }
  RegKey* FailKey(const char* why) {
    Fail(why);
    return nullptr;
  }

  // A quoted string at s[i]; i ends after the closing quote.
  bool ParseQuoted(std::string_view s, size_t& i, std::u16string& out) {
    out.clear();
    if (i >= s.size() || s[i] != '"') return Fail("expected a quoted string");
    ++i;
    while (i < s.size()) {
      char c = s[i];
      if (c == '"') {
        ++i;
        return true;
      }
      if (c == '\\') {
        // A backslash as the last character has nothing to escape; leaving the loop reports the
        // string as unterminated.
        if (i + 1 >= s.size()) break;
        char e = s[i + 1];
        i += 2;
        switch (e) {
          case '\\': out += u'\\'; break;
          case '"': out += u'"'; break;
          case 'n': out += u'\n'; break;
          case 'r': out += u'\r'; break;
          case 't': out += u'\t'; break;
          case 'u': {
            char16_t u;
            if (!ParseHex4(s, i, u)) return Fail("bad \\u escape");
            out += u;
            i += 4;
            break;
          }
          default: return Fail("unknown escape in string");
        }
      } else if (!NextUtf8(s, i, out)) {
        return Fail("bad UTF-8 in string");
      }
    }
    return Fail("unterminated string");
  }

  static void SkipBlanks(std::string_view s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }

  bool ParseHexBytes(std::string_view s, std::vector<BYTE>& data) {
    data.clear();
    size_t i = 0;
    SkipBlanks(s, i);
    // No bytes at all is valid: it is how a value with empty data is written.
    if (i == s.size()) return true;
    for (;;) {
      SkipBlanks(s, i);
      // Two digits are required after each comma, so "01," fails here, as does the single digit in
      // "01,2".
      if (i + 2 > s.size()) return Fail("bad hex bytes");
      int hi = HexDigit(s[i]);
      int lo = HexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) return Fail("bad hex bytes");
      data.push_back(static_cast<BYTE>(hi * 16 + lo));
      i += 2;
      SkipBlanks(s, i);
      if (i == s.size()) return true;
      if (s[i] != ',') return Fail("bad hex bytes");
      ++i;
    }
  }

  bool ParseNumber(std::string_view s, size_t maxDigits, unsigned long long& x) {
    x = 0;
    // The length limit also prevents overflow: 16 hex digits fill the 64-bit result exactly. Fewer
    // digits are accepted, so dword:2a equals dword:0000002a.
    if (s.empty() || s.size() > maxDigits) return Fail("bad number");
    for (char c : s) {
      int d = HexDigit(c);
      if (d < 0) return Fail("bad number");
      x = x * 16 + d;
    }
    return true;
  }

  // The line starts with '"' or '@', as Parse has checked. The value is built apart and stored at
  // the end, so a bad line leaves the key's values as they were.
  bool ParseValueLine(std::string_view line, RegKey& key) {
    RegValue v;
    size_t i = 0;
    // '@' leaves the name empty, the same as "" would, so both refer to the key's default value.
    if (line[0] == '@') {
      i = 1;
    } else if (!ParseQuoted(line, i, v.name)) {
      return false;
    }
    SkipBlanks(line, i);
    if (i >= line.size() || line[i] != '=') return Fail("expected '='");
    ++i;
    SkipBlanks(line, i);
    // The search starts after the name and '=', so a colon inside the name is not taken for the
    // end of the type. The first colon found ends the type; later ones, as in "C:\\x", belong to
    // the payload.
    size_t colon = line.find(':', i);
    if (colon == std::string_view::npos) return Fail("expected a type");
    std::string_view type = line.substr(i, colon - i);
    std::string_view payload = line.substr(colon + 1);
    size_t p = 0;
    SkipBlanks(payload, p);
    payload.remove_prefix(p);
    if (type == "sz" || type == "expand") {
      v.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
      std::u16string s;
      size_t k = 0;
      if (!ParseQuoted(payload, k, s)) return false;
      if (k != payload.size()) return Fail("text after the string");
      AppendUnits(s, v.data);
      // The text form leaves the terminator out, so its two zero bytes are added back here,
      // matching what AppendValue cut off.
      v.data.push_back(0);
      v.data.push_back(0);
    } else if (type == "multi") {
      v.type = REG_MULTI_SZ;
      std::vector<std::u16string> items;
      size_t k = 0;
      // An empty payload skips the loop and gives the empty list. Each turn reads one string, and
      // after a comma another must follow.
      while (k < payload.size()) {
        std::u16string s;
        if (!ParseQuoted(payload, k, s)) return false;
        if (s.empty()) return Fail("empty string in a list");
        items.push_back(s);
        SkipBlanks(payload, k);
        if (k < payload.size()) {
          if (payload[k] != ',') return Fail("expected ','");
          ++k;
          SkipBlanks(payload, k);
          if (k == payload.size()) return Fail("trailing ','");
        }
      }
      v.data = EncodeMulti(items);
    } else if (type == "dword" || type == "qword") {
      unsigned long long x;
      const bool dword = type == "dword";
      if (!ParseNumber(payload, dword ? 8 : 16, x)) return false;
      v.type = dword ? REG_DWORD : REG_QWORD;
      // Stores the low byte first, the reverse of AppendValue's reading: 2a becomes 2a 00 00 00.
      for (int k = 0; k < (dword ? 4 : 8); ++k) v.data.push_back(static_cast<BYTE>(x >> (8 * k)));
    } else if (type == "hex") {
      v.type = REG_BINARY;
      if (!ParseHexBytes(payload, v.data)) return false;
    } else if (type.size() > 5 && type.substr(0, 4) == "hex(" && type.back() == ')') {
      unsigned long long t;
      if (!ParseNumber(type.substr(4, type.size() - 5), 8, t)) return false;
      v.type = static_cast<DWORD>(t);
      if (!ParseHexBytes(payload, v.data)) return false;
    } else {
      return Fail("unknown value type");
    }
    // emplace leaves an existing entry alone. A name that occurs twice in a key, in whatever case,
    // therefore keeps its first position but takes the later line's spelling, type and data.
    const auto [at, added] = m_values.emplace(Folded(&key, v.name), key.values.size());
    if (added)
      key.values.push_back(std::move(v));
    else
      key.values[at->second] = std::move(v);
    return true;
  }

  std::unordered_map<std::u16string, RegKey*> m_subkeys;  // by parent and folded name
  // An index is kept instead of a pointer because the values vector moves its elements when it
  // grows.
  std::unordered_map<std::u16string, size_t> m_values;    // index in its key's values
  std::string_view m_text;
  size_t m_line = 0;
  std::string m_error;
};

}  // namespace

std::string SerializeStore(const RegKey& root) { return Serialize(root); }

// error is written on failure only and carries the line number. Text that is empty, apart from a
// byte order mark, succeeds and leaves root as it was.
bool ParseStore(std::string_view text, RegKey& root, std::string& error) {
  Parser parser(text);
  if (parser.Parse(root)) return true;
  error = parser.Error();
  return false;
}

// Replaces out. When malformed input makes it return false, out holds the part decoded before the
// bad sequence.
bool DecodeUtf8(std::string_view s, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < s.size();)
    if (!NextUtf8(s, i, out)) return false;
  return true;
}

std::string EncodeUtf8(std::u16string_view s) {
  std::string out;
  AppendText(s, out, [](char16_t c, std::string& o) {
    if (!IsLoneSurrogate(c)) return false;
    AppendUtf8(0xFFFD, o);
    return true;
  });
  return out;
}

}  // namespace qreg
