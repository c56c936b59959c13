/*
 * Turns a resource script into records of strings, dialogs and menus, and id headers into a table
 * of names and numbers. ReadFile has to run before the parsers, which walk m_aLines in the ranges
 * Sections finds under a banner and append to their result vectors without clearing them. In these
 * walks one index moves through nested loops, so an inner loop that stops on END leaves it there
 * for the outer loop's increment to step over. The header reader is separate and shares just the
 * file reading and line splitting.
 */
#include "ResourceFileParsing.h"

#include <cstdio>
#include <string>

#include "Exceptions.h"
#include "File.h"
#include "KXRCManagement.h"
#include "MessageBoxes.h"
#include "TranslationServices.h"

namespace {

constexpr ULONGLONG kMaxScriptSize = 64ull * 1024 * 1024;
// Bounds the doubled quotes accepted inside one control text: after 100 pairs the next quote
// counts as the closing one, even when another follows it.
constexpr int kMaxDoubledQuotes = 100;

// Empty lines are kept, which ReadHeader's line numbers rely on. The loop also runs with start
// equal to n, so "a\r\nb\n" gives "a", "b" and a last empty line, and an empty text gives one
// empty line.
std::vector<CString> SplitLines(const CString& strText) {
  std::vector<CString> lines;
  int start = 0;
  const int n = strText.GetLength();
  while (start <= n) {
    int end = strText.Find(u'\n', start);
    if (end < 0) end = n;
    CString line = strText.Mid(start, end - start);
    line.TrimRight(u'\r');
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The lines of a UTF-8 file; a file error shows the file-error box and gives FALSE.
BOOL ReadLines(const CString& strPath, std::vector<CString>& lines) {
  std::string bytes;
  try {
    bytes = ReadTranslationFileBytes(strPath, kMaxScriptSize);
  } catch (const CFileException& e) {
    e.ReportError();
    return FALSE;
  }
  // A byte order mark left in place would stick to the first line, which would then no longer
  // begin with its '#' or equal a banner.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  lines = SplitLines(CString::FromUtf8(bytes));
  return TRUE;
}

CString SpaceIfEmpty(const CString& s) { return s.IsEmpty() ? CString(u" ") : s; }

CString BeforeFirstSpace(const CString& s) {
  const int space = s.Find(u' ');
  return space < 0 ? s : s.Left(space);
}

// Appends continuation lines while the statement ends with one of the characters (within its last two).
void JoinContinuations(CString& strStatement, const char16_t* pszEnders, const std::vector<CString>& lines, size_t& i,
                       size_t end) {
  for (;;) {
    int last = -1;
    for (const char16_t* p = pszEnders; *p; ++p) last = std::max(last, strStatement.ReverseFind(*p));
    // Goes on while the last ender stands in one of the final two positions: in a statement of 10
    // characters, index 8 or 9 continues and 7 ends it. Because i is the caller's own index, the
    // joined lines are not read again as statements.
    if (last < 0 || last < strStatement.GetLength() - 2 || i + 1 >= end) return;
    strStatement += u" " + CString(lines[++i]).Trim(u" \t");
  }
}

}  // namespace

BOOL CResourceFileParsing::ReadFile(const CString& strPath) {
  std::vector<CString> lines;
  // A failed read returns before the clear, so the lines of an earlier script stay.
  if (!ReadLines(strPath, lines)) return FALSE;
  m_aLines.clear();
  for (CString& line : lines) {
    line.Trim(u" \t");
    if (line.IsEmpty() || line[0] == u'#') continue;
    m_aLines.push_back(line);
  }
  return TRUE;
}

std::vector<std::pair<size_t, size_t>> CResourceFileParsing::Sections(const char16_t* pszBanner, BOOL bNoCase) const {
  std::vector<std::pair<size_t, size_t>> sections;
  for (size_t i = 0; i < m_aLines.size(); ++i) {
    const bool banner = bNoCase ? m_aLines[i].CompareNoCase(pszBanner) == 0 : m_aLines[i] == pszBanner;
    if (!banner) continue;
    // A section ends before the next line that begins with ten slashes, or at the end of the
    // script. Setting i to end lets the search go on after that line.
    size_t end = i + 1;
    while (end < m_aLines.size() && m_aLines[end].Left(10) != u"//////////") ++end;
    sections.emplace_back(i + 1, end);
    i = end;
  }
  return sections;
}

void CResourceFileParsing::ParseStringTable() {
  for (auto [first, end] : Sections(u"// String Table", TRUE)) {
    for (size_t i = first; i < end; ++i) {
      if (m_aLines[i].Find(u"STRINGTABLE") < 0) continue;
      while (i < end && m_aLines[i].Find(u"BEGIN") < 0) ++i;
      // END has to be the whole line, so a text that contains the word does not close the table.
      for (++i; i < end && m_aLines[i] != u"END"; ++i) {
        CString entry = m_aLines[i];
        // An entry without a quote is a name whose text was wrapped to the next line.
        if (entry.Find(u'"') < 0 && i + 1 < end) entry += u" " + m_aLines[++i];
        const int open = entry.Find(u'"');
        // Taking the last quote keeps quotes inside the text, still doubled: "Say ""hi""" yields
        // Say ""hi"".
        const int close = entry.ReverseFind(u'"');
        CStringRecord r;
        r.m_strName = SpaceIfEmpty(CString(open < 0 ? entry : entry.Left(open)).Trim(u" \t"));
        r.m_strText = SpaceIfEmpty(open >= 0 && close > open ? entry.Mid(open + 1, close - open - 1) : CString());
        m_aStrings.push_back(r);
      }
    }
  }
}

void CResourceFileParsing::ParseDialogs() {
  for (auto [first, end] : Sections(u"// Dialog", FALSE)) {
    for (size_t i = first; i < end; ++i) {
      if (m_aLines[i].Find(u"DIALOG") < 0) continue;
      CDialogRecord d;
      d.m_strName = SpaceIfEmpty(BeforeFirstSpace(m_aLines[i]));
      for (++i; i < end && m_aLines[i].Find(u"BEGIN") < 0; ++i) {
        const int caption = m_aLines[i].Find(u"CAPTION \"");
        if (caption < 0) continue;
        const int open = caption + 8;
        const int close = m_aLines[i].ReverseFind(u'"');
        d.m_strCaption = close > open ? m_aLines[i].Mid(open + 1, close - open - 1) : CString();
      }
      for (++i; i < end && m_aLines[i] != u"END"; ++i) {
        CString statement = m_aLines[i];
        JoinContinuations(statement, u",|", m_aLines, i, end);
        CControlRecord c;
        c.m_strKeyword = BeforeFirstSpace(statement);
        CString operands = statement.Mid(c.m_strKeyword.GetLength());
        operands.TrimLeft(u" \t");
        bool textless = false;
        for (const char16_t* k : {u"EDITTEXT", u"COMBOBOX", u"SCROLLBAR", u"LISTBOX"})
          textless = textless || statement.Find(k) >= 0;
        CString afterText = operands;
        if (c.m_strKeyword == u"ICON") {
          // the icon's resource name comes first and is not translated
          const int comma = operands.Find(u',');
          afterText = comma >= 0 ? operands.Mid(comma + 1) : CString();
          textless = true;
        }
        if (!textless && !operands.IsEmpty() && operands[0] == u'"') {
          // the closing quote; a doubled quote belongs to the text and stays doubled
          int pos = 1;
          // Traced on "A ""b""",IDC_X: the quote at 3 is followed by another, so pos becomes 5;
          // the one at 6 likewise moves it to 8; the quote at 8 is followed by a comma and closes.
          // The text is A ""b"" and afterText then starts at IDC_X. Without a closing quote the
          // text takes the rest and the name becomes a space.
          for (int pairs = 0;; ++pairs) {
            const int q = operands.Find(u'"', pos);
            if (q < 0) {
              pos = operands.GetLength();
              break;
            }
            if (q + 1 < operands.GetLength() && operands[q + 1] == u'"' && pairs < kMaxDoubledQuotes) {
              pos = q + 2;
              continue;
            }
            pos = q;
            break;
          }
          c.m_strText = operands.Mid(1, pos - 1);
          afterText = operands.Mid(pos + 1);
          const int comma = afterText.Find(u',');
          afterText = comma >= 0 ? afterText.Mid(comma + 1) : CString();
        }
        const int comma = afterText.Find(u',');
        c.m_strName = SpaceIfEmpty(CString(comma >= 0 ? afterText.Left(comma) : afterText).Trim(u" \t"));
        c.m_strText = SpaceIfEmpty(c.m_strText);
        d.m_aControls.push_back(c);
      }
      m_aDialogs.push_back(std::move(d));
    }
  }
}

void CResourceFileParsing::ParseMenus() {
  for (auto [first, end] : Sections(u"// Menu", TRUE)) {
    for (size_t i = first; i < end; ++i) {
      if (m_aLines[i].Find(u"MENU") < 0) continue;
      CPopupMenu menu;
      menu.m_strName = SpaceIfEmpty(BeforeFirstSpace(m_aLines[i]));
      menu.m_bPopup = 1;
      while (i < end && m_aLines[i].Find(u"BEGIN") < 0) ++i;
      ++i;
      ParsePopupItems(menu, u"popup", i, end);
      m_aMenus.push_back(std::move(menu));
    }
  }
}

void CResourceFileParsing::ParsePopupItems(CPopupMenu& parent, const CString& strKey, size_t& i, size_t end) {
  // Counts popups alone, from 1 at each level and in script order, so the second popup inside the
  // first gets popup#1#2; inserting a popup renames those after it on its level.
  int nPopup = 1;
  for (; i < end; ++i) {
    if (m_aLines[i] == u"END") return;
    CString statement = m_aLines[i];
    const CString keyword = BeforeFirstSpace(statement);
    if (keyword != u"MENUITEM" && keyword != u"POPUP") continue;
    JoinContinuations(statement, u",", m_aLines, i, end);
    CPopupMenu child;
    const int quote = statement.Find(u'"');
    if (keyword == u"MENUITEM") {
      if (quote > 0) {
        // In MENUITEM "&Open", ID_OPEN, GRAYED the text ends at the closing quote; commas and
        // blanks before the id are then trimmed, and the cut at the next comma drops GRAYED.
        CString rest = statement.Mid(quote + 1);
        rest.TrimLeft(u" \t,");
        rest.TrimRight(u" \t");
        const int close = rest.Find(u'"');
        child.m_strText = SpaceIfEmpty(close >= 0 ? rest.Left(close) : rest);
        CString name = close >= 0 ? rest.Mid(close + 1) : CString();
        name.TrimLeft(u" \t,");
        name.TrimRight(u" \t");
        const int comma = name.Find(u',');
        child.m_strName = CString(comma >= 0 ? name.Left(comma) : name).Trim(u" \t");
      } else if (statement.Find(u"SEPARATOR") >= 0) {
        child.m_bSeparator = 1;
      }
      parent.m_aChildren.push_back(std::move(child));
      continue;
    }
    child.m_bPopup = 1;
    const int close = quote >= 0 ? statement.Find(u'"', quote + 1) : -1;
    child.m_strText = SpaceIfEmpty(close > quote ? statement.Mid(quote + 1, close - quote - 1) : CString());
    child.m_strName.Format(u"%s#%d", strKey.GetString(), nPopup++);
    while (i < end && m_aLines[i].Find(u"BEGIN") < 0) ++i;
    ++i;
    ParsePopupItems(child, child.m_strName, i, end);
    parent.m_aChildren.push_back(std::move(child));
  }
}

// ---- headers -----------------------------------------------------------------------------------------

BOOL CResourcesIDValues::ReadHeader(const CString& strPath) {
  std::vector<CString> lines;
  if (!ReadLines(strPath, lines)) return FALSE;
  CString errors;
  int number = 0;
  for (const CString& raw : lines) {
    ++number;
    CString line = raw;
    line.Trim(u" \t");
    // Cutting the comment first also drops a #define that is itself commented out.
    const int comment = line.Find(u"//");
    if (comment >= 0) line = CString(line.Left(comment)).Trim(u" \t");
    const int define = line.Find(u"#define");
    if (define < 0) continue;
    CString rest = CString(line.Mid(define + 7)).TrimLeft(u" \t");
    const int gap = rest.FindOneOf(u" \t");
    const CString name = gap < 0 ? rest : rest.Left(gap);
    CString value = gap < 0 ? CString() : CString(rest.Mid(gap)).Trim(u" \t");
    // One pair of outer parentheses is removed: (0x10) is read as 0x10, giving 16.
    if (value.GetLength() >= 2 && value[0] == u'(' && value[value.GetLength() - 1] == u')')
      value = CString(value.Mid(1, value.GetLength() - 2)).Trim(u" \t");
    // A define without a value, such as an include guard, is passed over and not reported.
    if (value.IsEmpty()) continue;
    const std::string v = value.ToUtf8();
    unsigned int hex = 0;
    int dec = 0;
    bool ok;
    int32_t result = 0;
    // Hex is read unsigned and then cast, so 0xFFFFFFFF is stored as -1.
    if (value.Left(2) == u"0x") {
      ok = std::sscanf(v.c_str(), "0x%X", &hex) == 1;
      result = static_cast<int32_t>(hex);
    } else {
      ok = std::sscanf(v.c_str(), "%d", &dec) == 1;
      result = dec;
    }
    if (ok) {
      m_aValues.push_back({name, result});
    } else {
      errors.AppendFormat(u"ligne %04d - \"%s\"\n", number, raw.GetString());
    }
  }
  if (!errors.IsEmpty()) {
    CString text;
    text.Format(u"les lignes suivantes n'ont pas pu être interprétées dans le fichier \"%s\" : \n", strPath.GetString());
    TranslationMessageBox(text + errors, MB_OK | MB_ICONERROR);
  }
  return TRUE;
}

int32_t CResourcesIDValues::GetIDValue(const CString& strName) const {
  // With a name defined twice, the value read first wins.
  for (const TIDValue& v : m_aValues)
    if (v.m_strName == strName) return v.m_nValue;
  int n = 0;
  const std::string text = strName.ToUtf8();
  // Printing the number again must give the same text, so 7 can pass but 007 and +7 cannot.
  if (std::sscanf(text.c_str(), "%d", &n) == 1 && std::to_string(n) == text)
    for (const TIDValue& v : m_aValues)
      if (v.m_nValue == n) return n;
  return -1;
}
