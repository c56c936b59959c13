// The tab-separated translation text: export of chosen columns and import back into the tables.
// Files are ANSI (Windows-1252, CR LF) or UTF-16 little-endian with a byte-order mark.
#include <memory>
#include <string>

#include "Exceptions.h"
#include "File.h"
#include "KXRCManagement.h"
#include "MessageBoxes.h"
#include "TranslationServices.h"

namespace {

// Writes the tables as tab-separated lines and reads such lines back. A file starts with a title,
// a version line and a line of column names; ExportText then adds one line per string, dialog text
// and menu entry. ImportText turns the column names into slot numbers, splits each line with
// CFields, finds the record by its type and id, and stores the texts in those slots. Both
// directions must agree on the field order and on the pair EscapeTranslationText and
// UnescapeTranslationText. An import cancelled at a question restores copies taken at its start.
const char16_t kFirstLine[] = u"Fichier de traduction ARVELO_QUINT";
constexpr ULONGLONG kMaxTextSize = 256ull * 1024 * 1024;
// Limits how many enclosing pairs of quotes UnescapeTranslationText removes from one text.
constexpr int kMaxQuotePairs = 50;

// The lines of a text file: CR or LF ends a line and swallows one LF or U+0000 right after it.
class CTranslationTextReader {
 public:
  // Throws CFileException.
  explicit CTranslationTextReader(const CString& strPath) {
    const std::string bytes = ReadTranslationFileBytes(strPath, kMaxTextSize);
    // FF FE is the UTF-16 little-endian mark; it is not kept in the text. Without it the bytes are
    // taken as ANSI. An odd last byte is ignored: 7 bytes give (7 - 2) / 2 = 2 characters.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
      m_text.resize((bytes.size() - 2) / 2);
      for (size_t i = 0; i < m_text.size(); ++i)
        m_text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                          static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    } else {
      m_text = AnsiToUtf16(bytes);
    }
  }

  BOOL ReadLine(CString& strLine) {
    // A last line without a line end is still returned; FALSE comes only when no character is
    // left.
    if (m_pos >= m_text.size()) return FALSE;
    size_t end = m_pos;
    while (end < m_text.size() && m_text[end] != u'\r' && m_text[end] != u'\n') ++end;
    strLine = CString(std::u16string_view(m_text).substr(m_pos, end - m_pos));
    m_pos = end;
    if (m_pos < m_text.size()) {
      ++m_pos;
      // Takes CR LF as one line end, and likewise the LF and U+0000 that ExportText writes in
      // UTF-16 files. Two LFs in a row are also one end, so an empty line between them is not
      // reported.
      if (m_pos < m_text.size() && (m_text[m_pos] == u'\n' || m_text[m_pos] == u'\0')) ++m_pos;
    }
    return TRUE;
  }

 private:
  std::u16string m_text;
  size_t m_pos = 0;
};

// Repeats until no match is left, so the new text must not contain the old one or the loop would
// not end.
void ReplaceAll(CString& s, const char16_t* pszOld, const char16_t* pszNew) {
  while (s.Find(pszOld) >= 0) s.Replace(pszOld, pszNew);
}

// Decimal conversion that stops at the first character that is not part of the number.
int ToInt(const CString& s) {
  // Leading blanks are skipped and text without digits gives 0, so " 120 (=IDD_X)" yields 120.
  // This is how the id inside a type field is read.
  int i = 0;
  const int n = s.GetLength();
  while (i < n && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  // Digits are no longer added once the value reaches 0x80000000, so a long row of them cannot
  // overflow the 64-bit value. "99999999999" stops at 9999999999 and is then clamped to
  // 2147483647.
  long long v = 0;
  for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i)
    if (v < 0x80000000LL) v = v * 10 + (s[i] - u'0');
  if (negative) v = -v;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  if (v < -0x80000000LL) v = -0x80000000LL;
  return static_cast<int>(v);
}

// Field by field along a record line.
class CFields {
 public:
  // Refers to the caller's line, which must stay unchanged while fields are being taken.
  explicit CFields(const CString& strLine) : m_line(strLine) {}
  CString Next() {
    const int tab = m_line.Find(u'\t', m_pos);
    const int end = tab < 0 ? m_line.GetLength() : tab;
    CString field = m_line.Mid(m_pos, end - m_pos);
    // The end is marked by length + 1, not length, so that a line ending in a TAB still yields its
    // last empty field. For "A" and a TAB the position after the first field is 2, equal to the
    // length, and AtEnd is still false.
    m_pos = tab < 0 ? m_line.GetLength() + 1 : tab + 1;
    return field;
  }
  // Everything left, TABs included.
  CString Rest() {
    CString rest = m_pos <= m_line.GetLength() ? m_line.Mid(m_pos) : CString();
    m_pos = m_line.GetLength() + 1;
    return rest;
  }
  BOOL AtEnd() const { return m_pos > m_line.GetLength(); }

 private:
  const CString& m_line;
  int m_pos = 0;
};

// "Yes" sets the flag, "No" keeps it, "Cancel" ends the import.
enum class FlagAnswer { kApplied, kCancelled };
// Only a change from 0 to a non-zero flag is put to the user; every other change, such as 1 to 0,
// is applied without asking.
FlagAnswer ApplyFlag(int& nFlag, int nFileFlag, const CString& strQuestionHead, const CString& strName) {
  if (nFlag == 0 && nFileFlag != 0) {
    const int answer = TranslationMessageBox(strQuestionHead + strName + u" de 'ne pas traduire' à 'traduire'",
                                             MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES) nFlag = nFileFlag;
    else if (answer != IDNO) return FlagAnswer::kCancelled;
    return FlagAnswer::kApplied;
  }
  nFlag = nFileFlag;
  return FlagAnswer::kApplied;
}

// Whether a record is still to translate in the exported languages.
bool NeedsTranslation(const CKXTranslatedTexts& t, const std::vector<int>& aLanguages) {
  for (int l : aLanguages)
    if (t.GetText(l, CString()).IsEmpty()) return true;
  const CString slot0 = t.GetSlotCount() > 0 ? t.m_astrTexts[0] : CString();
  const CString slot2 = t.GetSlotCount() > 2 ? t.m_astrTexts[2] : CString();
  return slot2 != slot0;
}

}  // namespace

CString EscapeTranslationText(const CString& strText) {
  CString s = strText;
  s.Replace(u"\t", u"\\t");
  s.Replace(u"\n", u"\\n");
  // Doubled quotes go first so that a pair becomes one marker; the other way round it would become
  // two.
  s.Replace(u"\"\"", u"[||]");
  s.Replace(u"\"", u"[||]");
  return s;
}

CString UnescapeTranslationText(const CString& strText) {
  CString s = strText;
  ReplaceAll(s, u"\\t", u"\t");
  ReplaceAll(s, u"\\n", u"\n");
  ReplaceAll(s, u"[||]", u"\"");
  // Peels off enclosing quotes one pair per pass: ""Open"" needs two passes to become Open. The
  // length test keeps a text that is a single quote character.
  for (int i = 0; i < kMaxQuotePairs && s.GetLength() >= 2 && s[0] == u'"' && s[s.GetLength() - 1] == u'"'; ++i)
    s = s.Mid(1, s.GetLength() - 2);
  return s;
}

// ---- export ----------------------------------------------------------------------------------------

BOOL CKXRCManagement::ExportText(const CString& strPath, BOOL bTranslateColumn, const std::vector<int>& aLanguages,
                                 BOOL bOnlyToTranslate, BOOL bShowMessage) {
  BOOL bUnicode = FALSE;
  for (int l : aLanguages) {
    // Checked before anything is written, so a bad language leaves an existing file untouched.
    if (l < -1 || l >= m_nLanguages) return FALSE;
    if (TranslationLanguageNeedsUnicode(l)) bUnicode = TRUE;
  }
  std::u16string text;
  // Lines are collected with a bare LF; the line ends proper to the encoding are added when the
  // bytes are made.
  auto line = [&](const CString& s) { text += s.str(), text += u'\n'; };
  // A missing translation is written as an empty field, not as English, which keeps the columns in
  // line and lets the gap be seen.
  auto texts = [&](CString& s, const CKXTranslatedTexts& t) {
    for (int l : aLanguages) s += u"\t" + EscapeTranslationText(t.GetText(l, CString()));
  };
  // Has to follow the same condition as the TRANSLATE heading, or the import would take the flag
  // for a text.
  auto flag = [&](CString& s, int nFlag) {
    if (bTranslateColumn) s.AppendFormat(u"\t%d", nFlag);
  };
  line(kFirstLine);
  line(u"Version 2");
  CString header = u"TYPE\tID_NUM\tID_TEXT";
  if (bTranslateColumn) header += u"\tTRANSLATE";
  // Order and number of these codes decide where the import puts each field. Language -1 is headed
  // "ENG", which the import maps to slot 2.
  for (int l : aLanguages) header += u"\t" + GetTranslationLanguageCode(l);
  line(header);

  for (const CKXTranslatedCString& s : m_aStrings) {
    if (s.m_strName.Left(7) == u"IDS_KEY") continue;
    if (bOnlyToTranslate && !(s.m_bTranslate && NeedsTranslation(s, aLanguages))) continue;
    CString l;
    l.Format(u"STRING\t%d\t%s", s.m_nID, s.m_strName.GetString());
    flag(l, s.m_bTranslate);
    texts(l, s);
    line(l);
  }
  for (const CKXTranslatedDialog& d : m_aDialogs) {
    if (bOnlyToTranslate && d.m_bTranslate == 0) continue;
    for (const CKXTranslatedControl& c : d.m_aControls) {
      if (c.m_strName == u"IDC_STATIC") continue;
      if (bOnlyToTranslate) {
        const CString english = c.GetSlotCount() > 0 ? c.m_astrTexts[0] : CString();
        // Sources that are empty or a single space have nothing to translate.
        if (!c.m_bTranslate || english.IsEmpty() || english == u" " || !NeedsTranslation(c, aLanguages)) continue;
      }
      // The caption line stands for the dialog itself: it has the type DIALOG and carries the
      // dialog's flag. Other controls name their dialog in the type field, as in "DLG_CTRL 120
      // (=IDD_X)", from which the import takes both id and name.
      const bool caption = c.m_nID == d.m_nID;
      CString type;
      if (caption) type = u"DIALOG";
      else type.Format(u"DLG_CTRL %d (=%s)", d.m_nID, d.m_strName.GetString());
      CString l;
      l.Format(u"%s\t%d\t%s", type.GetString(), c.m_nID, c.m_strName.GetString());
      flag(l, caption ? d.m_bTranslate : c.m_bTranslate);
      texts(l, c);
      line(l);
    }
  }
  for (const CKXTranslatedMenu& m : m_aMenus) {
    if (bOnlyToTranslate && m.m_bTranslate == 0) continue;
    // This line always has a flag field, even without a TRANSLATE column, and the import reads it
    // on the same terms.
    if (!bOnlyToTranslate) {
      CString l;
      l.Format(u"MAIN_POPUP\t%d\t%s\t%d", m.m_nID, m.m_strName.GetString(), m.m_bTranslate);
      line(l);
    }
    for (const CKXTranslatedMenuItem& i : m.m_aItems) {
      if (bOnlyToTranslate && !(i.m_bTranslate && NeedsTranslation(i, aLanguages))) continue;
      CString l;
      // A popup has no command id, so -1 fills the id field and its key goes where a command has
      // its name.
      if (i.m_nKind == CKXTranslatedMenuItem::kCommand)
        l.Format(u"MENUITEM %d (= %s)\t%d\t%s", m.m_nID, m.m_strName.GetString(), i.m_nCommandID, i.m_strName.GetString());
      else
        l.Format(u"POPUP %d (= %s)\t-1\t%s", m.m_nID, m.m_strName.GetString(), i.m_strPopupKey.GetString());
      flag(l, i.m_bTranslate);
      texts(l, i);
      line(l);
    }
  }

  std::string bytes;
  if (bUnicode) {
    bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
      // ReadLine takes this zero as part of the line end.
      if (c == u'\n') bytes.append(2, '\0');  // every line ends with LF and one U+0000
    }
  } else {
    // Line feeds inside the translated texts were escaped as "\n" earlier, so they are not touched
    // by this step.
    text = [&] {
      std::u16string crlf;
      crlf.reserve(text.size() + text.size() / 16);
      for (char16_t c : text) {
        if (c == u'\n') crlf += u'\r';
        crlf += c;
      }
      return crlf;
    }();
    bytes = Utf16ToAnsi(text);
  }
  try {
    // Close stands inside the try so that an error on closing is reported like a failed write.
    CFile file(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
  } catch (const CFileException&) {
    TranslationMessageBox(u"Impossible d'ouvir " + strPath + u" en écriture", MB_OK | MB_ICONERROR);
    return FALSE;
  }
  if (bShowMessage) TranslationMessageBox(u"Traductions exportées dans le fichier " + strPath, MB_OK);
  return TRUE;
}

// ---- import ----------------------------------------------------------------------------------------

BOOL CKXRCManagement::ImportText(const CString& strPath) {
  // The constructor reads and decodes the whole file, so both a file error and a lack of memory
  // show up here, before any table is changed.
  std::unique_ptr<CTranslationTextReader> reader;
  try {
    reader = std::make_unique<CTranslationTextReader>(strPath);
  } catch (const CFileException&) {
    TranslationMessageBox(u"Impossible d'ouvrir le fichier " + strPath, MB_OK | MB_ICONERROR);
    return FALSE;
  } catch (const std::bad_alloc&) {
    TranslationMessageBox(u"Impossible d'ouvrir le fichier " + strPath, MB_OK | MB_ICONERROR);
    return FALSE;
  }
  CString l;
  // The comparison trims a copy and ignores letter case, so blanks after the title do no harm.
  if (!reader->ReadLine(l) || CString(l).TrimRight().CompareNoCase(kFirstLine) != 0) {
    TranslationMessageBox(u"Entete de fichier incorrecte", MB_OK | MB_ICONERROR);
    return FALSE;
  }
  if (!reader->ReadLine(l)) return FALSE;
  int version = 0;
  std::vector<int> columnSlots;
  if (l.Find(u"Version ") >= 0) {
    // "Version " has 8 characters; what follows is the number.
    version = ToInt(l.Mid(8));
  } else if (l.Find(u"Langue traduite :") >= 0) {
    version = 1;
    // This older form has two text columns, English and the language named after the 17 characters
    // of the prefix: "DEU" has index 2 and so gives the slots 2 and 3.
    columnSlots = {2, GetTranslationLanguageIndex(CString(l.Mid(17)).Trim()) + 1};
  }
  if (version == 0) return FALSE;
  // Version 1 files have a line here too; it is read only to be skipped.
  if (!reader->ReadLine(l)) return FALSE;
  BOOL bTranslateColumn = FALSE;
  if (version >= 2) {
    // "TYPE", "ID_NUM", "ID_TEXT", perhaps "TRANSLATE", then one language code per text column
    std::vector<CString> codes;
    for (CFields header(l); !header.AtEnd();) codes.push_back(header.Next());
    size_t first = 0;
    for (const char16_t* fixed : {u"TYPE", u"ID_NUM", u"ID_TEXT"})
      if (first < codes.size() && codes[first] == fixed) ++first;
    if (first < codes.size() && codes[first] == u"TRANSLATE") {
      bTranslateColumn = TRUE;
      ++first;
    }
    // Headings "ENG" and "DEU" become the slots 2 and 3; from here on columnSlots[c] is the target
    // of text column c.
    for (size_t c = first; c < codes.size(); ++c) columnSlots.push_back(GetTranslationLanguageIndex(codes[c]) + 1);
  }

  // The import works on the tables in place and puts them back as they were when it fails.
  const std::vector<CKXTranslatedCString> savedStrings = m_aStrings;
  const std::vector<CKXTranslatedDialog> savedDialogs = m_aDialogs;
  const std::vector<CKXTranslatedMenu> savedMenus = m_aMenus;
  auto restore = [&] {
    m_aStrings = savedStrings;
    m_aDialogs = savedDialogs;
    m_aMenus = savedMenus;
    // The index may hold positions of entries added by the import, which are gone after the copy
    // back, so it has to be built anew.
    m_stringIndex.clear();
    m_nIndexed = 0;
  };

  while (reader->ReadLine(l)) {
    if (l.IsEmpty()) continue;
    CFields f(l);
    const CString type = CString(f.Next()).Trim(u' ');
    const int id = ToInt(f.Next());
    const CString idText = f.Next();
    const bool mainPopup = type == u"MAIN_POPUP";
    const bool hasFlag = bTranslateColumn || mainPopup;
    // The field must be taken off the line whenever it is there, or the texts would shift by one
    // column. A value of -1 tells the setters to keep the present flag.
    const int fileFlag = hasFlag ? ToInt(f.Next()) : -1;
    std::vector<CString> columns;
    CString english;
    if (!mainPopup) {
      for (size_t c = 0; c < columnSlots.size() && !f.AtEnd(); ++c) {
        // The last column takes the rest of the line, so stray TABs in it stay in the text. A line
        // with too few fields gives fewer columns, and the slots without a field are not written
        // from them.
        columns.push_back(UnescapeTranslationText(c + 1 == columnSlots.size() ? f.Rest() : f.Next()));
        // The English column also serves as the source text for records that have to be added.
        if (columnSlots[c] == 2) english = columns.back();
      }
    }
    FlagAnswer answer = FlagAnswer::kApplied;
    if (type == u"STRING") {
      CKXTranslatedCString* s = FindString(id);
      if (!s) {
        AddString(id, english, idText, FALSE);
        // Relies on AddString appending the entry; FindString has just shown that the id is new.
        s = &m_aStrings.back();
      }
      s->m_strName = idText;
      // Columns for languages the entry has no slot for are skipped.
      for (size_t c = 0; c < columns.size(); ++c)
        if (columnSlots[c] >= 0 && columnSlots[c] < s->GetSlotCount()) s->m_astrTexts[static_cast<size_t>(columnSlots[c])] = columns[c];
      if (bTranslateColumn) answer = ApplyFlag(s->m_bTranslate, fileFlag, u"Voulez vous passer l'état de la chaine d'ID ", idText);
    } else if (type == u"DIALOG") {
      CKXTranslatedDialog* d = FindDialog(id);
      if (!d) {
        AddDialog(id, id, idText, english, FALSE);
        d = &m_aDialogs.back();
      }
      d->SetControlText(id, idText, english, 0);
      for (size_t c = 0; c < columns.size(); ++c) d->SetControlText(id, idText, columns[c], columnSlots[c]);
      if (bTranslateColumn) answer = ApplyFlag(d->m_bTranslate, fileFlag, u"Voulez vous passer l'état du dialogue d'ID ", idText);
    } else if (type.Left(8) == u"DLG_CTRL") {
      const int dialogId = ToInt(type.Mid(8));
      CString dialogName;
      const int open = type.Find(u" (=");
      if (open >= 0) {
        const int close = type.Find(u')', open);
        // The name lies between " (=" and the closing bracket: in "DLG_CTRL 120 (=IDD_X)" they are
        // at 12 and 20, so 20 - 12 - 3 = 5 characters from position 15. Without a bracket the name
        // runs to the end.
        dialogName = type.Mid(open + 3, (close < 0 ? type.GetLength() : close) - open - 3);
      }
      CKXTranslatedDialog* d = FindDialog(dialogId);
      if (!d) {
        AddDialog(dialogId, dialogId, dialogName, CString(), FALSE);
        d = &m_aDialogs.back();
      }
      // Control flags are set without a question; only strings, dialogs and menus go through
      // ApplyFlag.
      d->AddControl(id, idText, english, TRUE, fileFlag);
      for (size_t c = 0; c < columns.size(); ++c) d->SetControlText(id, idText, columns[c], columnSlots[c]);
    } else if (mainPopup) {
      if (CKXTranslatedMenu* m = FindMenu(id)) {
        m->m_strName = idText;
        if (bTranslateColumn) answer = ApplyFlag(m->m_bTranslate, fileFlag, u"Voulez vous passer l'état du menu d'ID ", idText);
      } else {
        // The flag field was read in any case, but counts only when the file has a TRANSLATE
        // column.
        AddMenu(id, idText, FALSE, bTranslateColumn ? fileFlag : -1);
      }
    } else if (type.Left(8) == u"MENUITEM" || type.Left(5) == u"POPUP") {
      const bool command = type.Left(8) == u"MENUITEM";
      // Items never create their menu: the menu must be in the tables already or come from an
      // earlier MAIN_POPUP line, otherwise the item is passed over. The flag travels with the text
      // calls, so a line without text columns changes nothing.
      CKXTranslatedMenu* m = FindMenu(ToInt(type.Mid(command ? 8 : 5)));
      for (size_t c = 0; m && c < columns.size(); ++c) {
        if (command) m->SetCommandItem(id, idText, english, columns[c], columnSlots[c], fileFlag);
        else m->SetPopupItem(idText, english, columns[c], columnSlots[c], fileFlag);
      }
    }
    if (answer == FlagAnswer::kCancelled) {
      restore();
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CKXRCManagement::ImportAndSave(const CString& strPath) {
  if (!ImportText(strPath)) return FALSE;
  // Menus and status texts were built from the former tables and are refreshed before saving.
  ReloadTranslatedMenus();
  TranslateStatusTexts();
  // The CRC is 0 because the tables do not come from the source text alone; CheckLngAgainstText
  // will then ask for a rebuild unless that text's own CRC is 0.
  return Save(0);
}

void CKXRCManagement::RebuildFromTextFiles() {
  const CString folder = GetTranslationsSourceFolder();
  for (int l = 0; l < kTranslationLanguages; ++l) {
    if (l == kEnglishLanguage) continue;
    // Language 2 gives "res_DEU.txt".
    const CString path = folder + u"res_" + GetTranslationLanguageCode(l) + u".txt";
    CFile probe;
    // Tried first so that a missing file gets its own message. Neither that nor a failed import
    // stops the loop, and each language imported is saved before the next one starts.
    if (probe.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
      probe.Close();
      ImportAndSave(path);
    } else {
      TranslationMessageBox(u"Pb à l'ouverture de " + path, MB_OK);
    }
  }
}
