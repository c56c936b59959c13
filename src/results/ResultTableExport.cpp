#include "ResultTableExport.h"

#include <algorithm>
#include <vector>

#include "BatchProcess.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "Latin1Text.h"
#include "Locale.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "OutputFiles.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "ResultOwner.h"
#include "SpyLog.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

constexpr WCHAR kStudiableName[] = u"Studiable Name";
constexpr WCHAR kStudiableComment[] = u"Studiable Comment";
constexpr WCHAR kNoUnit[] = u"<no unit>";
// A header line holds one field per column: far longer than a text line.
constexpr int kMaxHeaderLine = 1 << 20;

CString LocaleText(DWORD nType, const WCHAR* pszDefault) {
  WCHAR buffer[16] = {};
  return GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, nType, buffer, 16) > 1 ? CString(buffer) : CString(pszDefault);
}

// "Export Studiable Infos", written as 0 when absent.
BOOL StudiableColumnsAsked() {
  constexpr int kAbsent = -0x7FFF;
  int value = static_cast<int>(ShellGetProfileInt(u"Settings\\CSV Export", u"Export Studiable Infos", kAbsent));
  if (value == kAbsent) {
    ShellWriteProfileInt(u"Settings\\CSV Export", u"Export Studiable Infos", 0);
    value = 0;
  }
  return value != 0;
}

BOOL IsRunningCommandFile(const CResultManager& manager) {
  return manager.GetOwner() && manager.GetOwner()->IsRunningCommandFile();
}

void TrimHeaderLine(CString& line, const CString& separator) { line.Trim(CString(u" \t") + separator); }

// TRUE when the bytes (held one per character) are UTF-8 throughout.
bool IsUtf8(const CString& bytes) {
  for (int i = 0; i < bytes.GetLength();) {
    const unsigned c = bytes[i];
    const int len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > bytes.GetLength()) return false;
    for (int k = 1; k < len; ++k)
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// The columns of the header at the top of an existing table; bUtf8 tells how its text is written
// (a table keeps the encoding it was started in: older ones are Latin-1).
void ReadHeaderColumns(CFile& file, const CString& sep, TResultList& columns, bool& bUtf8) {
  CLatin1LineReader reader(file, kMaxHeaderLine);
  CString lines[3];
  for (CString& l : lines) reader.ReadLine(l);
  bUtf8 = IsUtf8(lines[0] + lines[1] + lines[2]);
  for (CString& l : lines) {
    if (bUtf8) l = CString::FromUtf8(ToLatin1(l).GetString());
    TrimHeaderLine(l, sep);
  }
  if (lines[0].Find(u'#') >= 0) {
    for (CString& l : lines)
      for (int i = 0; i < 3; ++i) {
        const int at = l.Find(sep);
        if (at > 0) l = l.Mid(at + sep.GetLength());
        TrimHeaderLine(l, sep);
      }
  }
  for (;;) {
    bool bMore = false;
    CString fields[3];
    for (int i = 0; i < 3; ++i) {
      const int at = lines[i].Find(sep);
      bMore = bMore || at >= 0;
      fields[i] = at >= 0 ? lines[i].Left(at) : lines[i];
    }
    auto* column = new CResultHolder;
    columns.AddTail(column);
    column->m_nOwnerId = static_cast<int>(std::atoi(fields[0].ToUtf8().c_str()));
    column->m_strIdentifier = fields[1];
    CString id = fields[1];
    id.Trim();
    if (id.CompareNoCase(kStudiableName) == 0 || id.CompareNoCase(kStudiableComment) == 0)
      column->m_nKind = RESULT_KIND_EXPORT_COLUMN;
    column->m_strUnit = fields[2] == kNoUnit ? CString() : fields[2];
    if (!bMore) break;
    for (int i = 0; i < 3; ++i) {
      const int at = lines[i].Find(sep);
      lines[i] = at >= 0 ? lines[i].Mid(at + sep.GetLength()) : CString();
      if (i < 2)
        TrimHeaderLine(lines[i], sep);
      else
        lines[i].Trim(u" \t");
    }
  }
}

CString HeaderLines(const TResultList& columns, const CString& sep) {
  CString lines[3];
  for (CString& l : lines) l.Format(u"#%s#%s#%s", sep.GetString(), sep.GetString(), sep.GetString());
  bool bFirst = true;
  for (POSITION pos = columns.GetHeadPosition(); pos;) {
    const CResultHolder* c = columns.GetNext(pos);
    if (!bFirst)
      for (CString& l : lines) l += sep;
    bFirst = false;
    CString id = c->m_strIdentifier;
    id.Replace(sep, u" ");
    lines[0] += FormatNumberWithPrefs(c->m_nOwnerId);
    lines[1] += id;
    lines[2] += c->m_strUnit.IsEmpty() ? CString(kNoUnit) : c->m_strUnit;
  }
  return lines[0] + u"\r\n" + lines[1] + u"\r\n" + lines[2] + u"\r\n";
}

// A field as CSV quotes it: within quotes, doubled, when it holds the separator, a quote or a line end.
CString Field(const CString& text, const CString& sep) {
  if (text.Find(sep) < 0 && text.FindOneOf(u"\"\r\n") < 0) return text;
  CString quoted = text;
  quoted.Replace(u"\"", u"\"\"");
  return u"\"" + quoted + u"\"";
}

CString DataRow(const TResultList& columns, const CString& sep, const CString& decimal, const CString& path) {
  const CTime now = CTime::GetCurrentTime();
  CString row;
  row.Format(u"%d/%d/%d%s%d:%d:%d", now.GetYear(), now.GetMonth(), now.GetDay(), sep.GetString(), now.GetHour(),
             now.GetMinute(), now.GetSecond());
  row += sep + (path.IsEmpty() ? CString(u"?") : Field(path, sep)) + sep;
  bool bFirst = true;
  for (POSITION pos = columns.GetHeadPosition(); pos;) {
    const CResultHolder* c = columns.GetNext(pos);
    if (!bFirst) row += sep;
    bFirst = false;
    if (c->m_nKind == RESULT_KIND_EXPORT_COLUMN) {
      row += Field(c->m_strText, sep);
    } else if (c->m_dValue == NO_VALUE) {
      row += u"*****";
    } else {
      CString v;
      v.Format(u"%.6g", c->m_dValue);
      v.Replace(u".", decimal);
      row += v;
    }
  }
  return row + u"\r\n";
}

// The table's bytes: UTF-8, or Latin-1 for a table started so (a character beyond it becomes "?");
// either way a name's bytes that are no text go as they are.
std::string TableBytes(const CString& text, bool bUtf8) {
  if (bUtf8) {
    CString kept = text;
    kept.Replace(u'\\', static_cast<WCHAR>(0xDC5C));  // QPathToNative would make it a slash
    return QPathToNative(kept);
  }
  std::string bytes;
  for (WCHAR c : text.str()) bytes += c <= 0xFF ? static_cast<char>(c) : c >= 0xDC80 && c <= 0xDCFF ? static_cast<char>(c - 0xDC00) : '?';
  return bytes;
}

BOOL WriteParameterList(const CResultManager& manager, const CString& strFileName) {
  CString text;
  for (POSITION pos = manager.GetHolders().GetHeadPosition(); pos;) {
    const CResultHolder* h = manager.GetHolders().GetNext(pos);
    if (h->m_nKind != RESULT_KIND_VALUE) continue;
    text += u"PARAMETER\t" + h->m_strIdentifier + u"[" + FormatNumberWithPrefs(h->m_nOwnerId) + u"]\t" +
            FormatNumberWithPrefs(h->m_dValue) + u"\t" + h->m_strUnit + u"\n";
  }
  return WriteLatin1File(strFileName, text);
}

// The separator a table was begun with: its first header line starts with "#" and it.
CString TableSeparator(CFile& file, const CString& strDefault) {
  char head[2] = {};
  if (file.GetLength() < 2 || file.Read(head, 2) != 2 || head[0] != '#') return strDefault;
  file.SeekToBegin();
  return head[1] == ';' ? CString(u";") : head[1] == '\t' ? CString(u"\t") : head[1] == ',' ? CString(u",") : strDefault;
}

// TRUE when Latin-1 holds every character of the text (a name's bytes that are no text included).
bool FitsLatin1(const CString& text) {
  for (WCHAR c : text.str())
    if (c > 0xFF && !(c >= 0xDC80 && c <= 0xDCFF)) return false;
  return true;
}

enum EAppend { APPENDED, OTHER_TABLE, NOT_WRITTEN };

// Appends the row (after a header when the columns changed, on the desktop). A batch run keeps one
// header per table: a table of other columns, or one begun in Latin-1 that cannot hold the row, is
// another table (OTHER_TABLE), and a table goes on with the separator it was begun with, its decimal
// sign "," under ";" and "." under ",". A failed write takes back what it wrote.
EAppend AppendToTable(CResultManager& manager, const CString& strTable, CString sep, CString decimal) {
  CStdioFile file;
  // Shared: the range lock below, which waits, is what keeps writers apart; an exclusive open would
  // refuse the second writer at once.
  // A batch process writes into folders others may share: a link planted at the table's name is
  // refused, never followed to a file elsewhere (the output layer also refuses a second hard link).
  const BOOL bBatch = IsBatchProcess();
  const UINT noFollow = bBatch ? static_cast<UINT>(CFile::modeNoFollow) : 0u;
  // Binary: the line ends are written here, so that a line feed inside a quoted field stays one.
  if (!file.Open(strTable, CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::shareDenyNone |
                               CFile::typeBinary | noFollow))
    return NOT_WRITTEN;
  TResultList current, read;
  ULONGLONG end = 0;
  try {
    // Processes that append to one table take turns from reading its header to the end of their
    // row (closing the file ends the turn): two would otherwise both write a header, or interleave.
    file.LockRange(0, ~0ULL);
    const BOOL bExisting = file.GetLength() > 0;
    if (bExisting) {
      sep = TableSeparator(file, sep);
      if (sep == u",") decimal = u".";
      else if (sep == u";") decimal = u",";
    }
    // A new table of a batch run is UTF-8, so that every name fits; the desktop's stay Latin-1.
    bool bUtf8 = bBatch != FALSE;
    if (bExisting) ReadHeaderColumns(file, sep, read, bUtf8);
    manager.BuildExportColumns(StudiableColumnsAsked(), sep, current);
    for (POSITION pos = current.GetHeadPosition(); pos;) current.GetNext(pos)->TrimStrings();
    for (POSITION pos = read.GetHeadPosition(); pos;) read.GetNext(pos)->TrimStrings();
    const BOOL bHeader = !bExisting || !current.HasSameColumns(read);
    read.DeleteAll();
    const IResultOwner* owner = manager.GetOwner();
    const CString text = (bHeader ? HeaderLines(current, sep) : CString()) +
                         DataRow(current, sep, decimal, owner ? owner->GetResultsPathName() : CString());
    current.DeleteAll();
    if (bBatch && bExisting && (bHeader || (!bUtf8 && !FitsLatin1(text)))) {
      file.Close();
      return OTHER_TABLE;
    }
    end = file.SeekToEnd();
    const std::string bytes = TableBytes(text, bUtf8);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Flush();
    file.Close();
  } catch (CFileException&) {
    read.DeleteAll();
    current.DeleteAll();
    try {
      if (file.IsOpen()) file.SetLength(end);
    } catch (CFileException&) {
    }
    file.Abort();
    return NOT_WRITTEN;
  }
  return APPENDED;
}

// The nth table of a name (n from 2): "-n" before its extension.
CString NthTable(const CString& strTable, int n) {
  const int slash = std::max(strTable.ReverseFind(u'/'), strTable.ReverseFind(u'\\'));
  const int dot = strTable.ReverseFind(u'.');
  CString tag;
  tag.Format(u"-%d", n);
  return dot > slash + 1 ? strTable.Left(dot) + tag + strTable.Mid(dot) : strTable + tag;
}

// The row appended to the first table of the name that takes it; the table written in strWritten.
BOOL AppendToTables(CResultManager& manager, const CString& strTable, const CString& sep, const CString& decimal,
                    CString& strWritten) {
  for (int n = 1; n <= 1000; ++n) {
    strWritten = n == 1 ? strTable : NthTable(strTable, n);
    const EAppend result = AppendToTable(manager, strWritten, sep, decimal);
    if (result == APPENDED) {
      QNoteOutputWritten(QPathToNative(strWritten));
      return TRUE;
    }
    if (result == NOT_WRITTEN) return FALSE;
  }
  return FALSE;
}

void WriteEndOfExportMarker(const CResultManager& manager) {
  // No controlling program waits for a batch process's exports; the marker is shared by all of them.
  if (IsBatchProcess()) return;
  const CTime now = CTime::GetCurrentTime();
  CString line;
  line.Format(u"END_EXPORT (%d/%d/%d %d:%d:%d)\n", now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(),
              now.GetMinute(), now.GetSecond());
  const CString folder = QGetTempFolder();
  const BOOL bDone = !folder.IsEmpty() && WriteLatin1File(folder + u"endxport.log", line);
  if (bDone) return;
  if (!IsRunningCommandFile(manager))
    ShowMaskableMessageBox(u"Impossible to create the end-of-exportation file: endxport.log!", MB_OK | MB_ICONWARNING,
                           TRUE);
  SpyLogWrite(u"Error when creating 'endxport.log' file!\n");
}

}  // namespace

CString GetUnitsTableName(const CResultManager& manager, const CString& strTable) {
  CString units;
  TResultList columns;
  manager.BuildExportColumns(FALSE, CString(u","), columns);
  std::vector<CString> seen;
  for (POSITION pos = columns.GetHeadPosition(); pos;) {
    CString unit = columns.GetNext(pos)->m_strUnit;
    unit.Trim();
    if (unit.IsEmpty() || std::find(seen.begin(), seen.end(), unit) != seen.end()) continue;
    seen.push_back(unit);
    CString name;
    for (int i = 0; i < unit.GetLength(); ++i) {
      const WCHAR c = unit[i];
      name += (c < 0x20 || c == u'/' || c == u'\\' || c == u'.' || c == u'_' || c == u' ') ? u'-' : c;
    }
    units += (units.IsEmpty() ? u"" : u"_") + name;
  }
  columns.DeleteAll();
  if (units.IsEmpty()) return strTable;
  // Before the extension of the name, not of a folder.
  const int slash = std::max(strTable.ReverseFind(u'/'), strTable.ReverseFind(u'\\'));
  const int dot = strTable.ReverseFind(u'.');
  return dot > slash + 1 ? strTable.Left(dot) + u"." + units + strTable.Mid(dot) : strTable + u"." + units;
}

void GetExportSeparators(int nMode, CString& strSeparator, CString& strDecimal) {
  strSeparator = nMode == EXPORT_MODE_SPREADSHEET ? LocaleText(LOCALE_SLIST, u",") : CString(u"\t");
  strDecimal = nMode == EXPORT_MODE_PARAMETER_LIST ? CString(u".") : LocaleText(LOCALE_SDECIMAL, u".");
}

BOOL CResultManager::BuildExportColumns(BOOL bStudiableColumns, const CString& strSeparator,
                                        TResultList& columns) const {
  if (bStudiableColumns && m_pOwner) {
    std::vector<TBankStudiableInfo> items;
    m_pOwner->GetBankStudiableInfos(items);
    auto cell = [&](const CString& text, const WCHAR* pszEmpty) {
      CString t = text;
      for (WCHAR c : strSeparator.str()) t.Replace(c, u' ');
      t.Trim();
      return t.IsEmpty() ? CString(pszEmpty) : t;
    };
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i].bLoaded) continue;
      const struct {
        const WCHAR* id;
        CString text;
      } pair[] = {{kStudiableName, cell(items[i].strName, u"<no name>")},
                  {kStudiableComment, cell(items[i].strComment, u"<no comment>")}};
      for (const auto& p : pair) {
        auto* c = new CResultHolder;
        c->m_nKind = RESULT_KIND_EXPORT_COLUMN;
        c->m_nOwnerId = static_cast<int>(i) + 1;
        c->m_strIdentifier = p.id;
        c->m_strText = p.text;
        columns.AddTail(c);
      }
    }
  }
  // The values go by their frames' order on the pages: the order in which frames computed (which a
  // save and reopen changes) would move the columns under a table's earlier rows.
  std::vector<std::pair<int, const CResultHolder*>> values;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nKind != RESULT_KIND_VALUE) continue;
    const int order = m_pOwner ? m_pOwner->GetReserveOrder(h->m_nOwnerId) : -1;
    values.emplace_back(order < 0 ? INT_MAX : order, h);
  }
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& v : values) {
    auto* c = new CResultHolder;
    c->CopyFrom(*v.second);
    columns.AddTail(c);
  }
  return TRUE;
}

BOOL ExportResultsToFile(CResultManager& manager, const CString& strFileName, BOOL bMessage, BOOL bParameterList) {
  CString upper = strFileName;
  upper.MakeUpper();
  const int mode = bParameterList                                                     ? EXPORT_MODE_PARAMETER_LIST
                   : (upper.Find(u".CSV") >= 0 || upper.Find(u".XLS") >= 0) ? EXPORT_MODE_SPREADSHEET
                                                                                      : EXPORT_MODE_TEXT;
  CString sep, decimal;
  GetExportSeparators(mode, sep, decimal);
  const IResultOwner* owner = manager.GetOwner();
  if (manager.CountValueResults() == 0) {
    SpyLogPrintf(u"INFOS: Result export from %s : No value to export.\n",
                 (owner ? owner->GetResultsPathName() : CString()).GetString());
    return TRUE;
  }
  BOOL bResult = TRUE;
  if (mode == EXPORT_MODE_PARAMETER_LIST) {
    bResult = WriteParameterList(manager, strFileName);
  } else {
    // A batch run keeps one table per set of units: rows in other units never sit under a header.
    const CString named = IsBatchProcess() ? GetUnitsTableName(manager, manager.m_strExportFileName)
                                           : manager.m_strExportFileName;
    CString table;
    bResult = AppendToTables(manager, named, sep, decimal, table);
    if (!bResult) {
      if (!IsRunningCommandFile(manager)) {
        CString text;
        text.Format(u"Warning! The exportation of results has failed : impossible to open the exportation file %s.",
                    table.GetString());
        ShowMaskableMessageBox(text, MB_OK | MB_ICONWARNING, TRUE);
      }
      SpyLogPrintf(u"ERROR: Unable to create export file: \"%s\"\n", table.GetString());
    } else if (bMessage && manager.GetOwner()) {
      manager.GetOwner()->ShowTimedInformation(u"Information about CSV export",
                                               u"Data writen successfuly in the CSV file : " + table, 3000);
    }
  }
  WriteEndOfExportMarker(manager);
  return bResult;
}
