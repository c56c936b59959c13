#include "StatisticsFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "FileSystem.h"
#include "GlobalStrings.h"
#include "Latin1Text.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "PercentileCalculator.h"
#include "RegularFile.h"
#include "ProfileAccess.h"
#include "ResultKeys.h"
#include "ResultManager.h"
#include "SpyLog.h"
#include "TextFile.h"
#include "UnitFamilies.h"
#include "Utilities.h"
#include "Units.h"

namespace {

constexpr WCHAR kSignature[] = u"KX_STATISTICS_FILE";
constexpr WCHAR kSiteName[] = u"SITE_NAME";
constexpr WCHAR kUnexpectedEnd[] = u"Unexpexted end of file";
constexpr WCHAR kNotDefinition[] = u"not a statistics definition file";
constexpr WCHAR kCantCreate[] = u"Statistical parameters export error : can't create ";
const WCHAR* const kStatisticNames[] = {u"Mean", u"Std dev", u"Min", u"Max",
                                        u"Lower Quartile", u"Upper Quartile", u"Median"};
constexpr long long kSummaryStatistics = 7;

// A definition file that ends where a line is still due.
struct CUnexpectedEnd {};

BOOL StartsWith(const CString& s, const WCHAR* prefix) {
  return std::u16string_view(s.str()).substr(0, std::char_traits<char16_t>::length(prefix)) == std::u16string_view(prefix);
}

int LeadingInt(const CString& s) {
  CString t = s;
  t.TrimLeft();
  const std::string a = t.ToUtf8();
  return std::atoi(a.c_str());
}

BOOL FileExists(const CString& strPath) {
  CFileStatus status;
  return CFile::GetStatus(strPath, status) && !(status.m_attribute & CFile::directory);
}

// The path up to its extension (the last "." of its last component).
CString WithoutExtension(const CString& strPath) {
  const int slash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
  const int dot = strPath.ReverseFind(u'.');
  return dot > slash ? strPath.Left(dot) : strPath;
}

// A value as C reads it; text that is not a number has no value.
double ParseValue(const CString& strText) {
  // a number is ASCII: what follows the white space, up to the first other character, is read
  char a[400];
  size_t n = 0;
  const std::u16string& s = strText.str();
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r'))) ++i;
  for (; i < s.size() && s[i] > u' ' && s[i] < 0x7F; ++i) {
    if (n == sizeof a) return NO_VALUE;  // longer than any number "%lf" writes
    a[n++] = static_cast<char>(s[i]);
  }
  double v = 0.0;
  const char* first = a;
  if (n && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, a + n, v);
  if (ec != std::errc() || end == first || !std::isfinite(v)) return NO_VALUE;
  return v;
}

double LengthFactor(const CString& strUnit, bool& bLength) {
  bLength = IsLengthUnit(strUnit) != FALSE;
  return UnitToMillimetreFactor(strUnit);
}

// Converts in place between two length units, two squared length units ("mm2") or two ratios of
// length units ("µm/mm"); FALSE (value untouched) for anything else.
BOOL ConvertUnitValue(double* pValue, const CString& strFrom, const CString& strTo) {
  bool a = false, b = false;
  double fa = LengthFactor(strFrom, a), fb = LengthFactor(strTo, b);
  if (a && b && fb != 0.0) {
    *pValue = *pValue * fa / fb;
    return TRUE;
  }
  auto isSquared = [](const CString& u) { return u.GetLength() > 1 && u[u.GetLength() - 1] == u'2'; };
  if (isSquared(strFrom) && isSquared(strTo)) {
    fa = LengthFactor(strFrom.Left(strFrom.GetLength() - 1), a);
    fb = LengthFactor(strTo.Left(strTo.GetLength() - 1), b);
    if (a && b && fb != 0.0) {
      *pValue = *pValue * fa * fa / (fb * fb);
      return TRUE;
    }
  }
  const int sa = strFrom.Find(u'/'), sb = strTo.Find(u'/');
  if (sa > 0 && sb > 0) {
    bool n1 = false, d1 = false, n2 = false, d2 = false;
    const double fn1 = LengthFactor(strFrom.Left(sa), n1), fd1 = LengthFactor(strFrom.Mid(sa + 1), d1);
    const double fn2 = LengthFactor(strTo.Left(sb), n2), fd2 = LengthFactor(strTo.Mid(sb + 1), d2);
    if (n1 && d1 && n2 && d2 && fd1 != 0.0 && fn2 != 0.0) {
      *pValue = *pValue * (fn1 / fd1) / (fn2 / fd2);
      return TRUE;
    }
  }
  return FALSE;
}

// One value line of a results file: label, identifier, value text, unit (every field after the
// first without its leading white space). FALSE when a field is missing.
struct TResultLine {
  CString label, identifier, value, unit;
};
BOOL SplitResultLine(const CString& strLine, TResultLine& out) {
  CString fields[4];
  int start = 0;
  for (int i = 0; i < 4; ++i) {
    const int tab = i < 3 ? strLine.Find(u'\t', start) : -1;
    if (i < 3 && tab < 0) return FALSE;
    fields[i] = i < 3 ? strLine.Mid(start, tab - start) : strLine.Mid(start);
    if (i > 0) fields[i].TrimLeft();
    start = tab + 1;
  }
  out = {std::move(fields[0]), std::move(fields[1]), std::move(fields[2]), std::move(fields[3])};
  return TRUE;
}

struct TParameter {
  CString label, identifier, unit;
};

// The parameters of a population in order of first appearance, found by identifier in constant time:
// a population's import reads every value line of every file against them.
class CParameterList {
 public:
  int Find(const CString& strIdentifier) const {
    const auto it = m_Index.find(strIdentifier.str());
    return it == m_Index.end() ? -1 : it->second;
  }
  // FALSE when the identifier is there already.
  bool Add(const TParameter& p) {
    if (!m_Index.emplace(p.identifier.str(), static_cast<int>(m_List.size())).second) return false;
    m_List.push_back(p);
    return true;
  }
  size_t size() const { return m_List.size(); }
  const TParameter& operator[](size_t i) const { return m_List[i]; }
  std::vector<TParameter>::const_iterator begin() const { return m_List.begin(); }
  std::vector<TParameter>::const_iterator end() const { return m_List.end(); }

 private:
  std::vector<TParameter> m_List;
  std::unordered_map<std::u16string, int> m_Index;
};

void ShowError(const CString& strText) { ShowMaskableMessageBox(strText, MB_OK | MB_ICONEXCLAMATION, TRUE); }

enum class EReadEnd { kNotOpened, kComplete, kShortLine, kTooLarge };

// The lines of a results file as a text file reads them: UTF-16 after its byte-order mark, else
// Windows-1252 with CR LF or LF line ends.
class CResultsFileLines {
 public:
  explicit CResultsFileLines(const std::string& bytes) : m_bytes(bytes) {
    m_bUnicode = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                 static_cast<unsigned char>(bytes[1]) == 0xFE;
    m_nAt = m_bUnicode ? 2 : 0;
  }
  // As CTextFileReader::ReadString: TRUE while lines remain; the last line, without its end, with FALSE.
  BOOL Next(CString& strLine) { return m_bUnicode ? NextUnicode(strLine) : NextAnsi(strLine); }

 private:
  BOOL NextAnsi(CString& strLine) {
    if (m_nAt >= m_bytes.size()) {
      strLine.Empty();
      return FALSE;
    }
    size_t end = m_bytes.find('\n', m_nAt);
    const bool bEnded = end != std::string::npos;
    if (!bEnded) end = m_bytes.size();
    size_t last = end;
    if (bEnded && last > m_nAt && m_bytes[last - 1] == '\r') --last;  // CR LF as a text file reads it
    strLine = CString(AnsiToUtf16(std::string_view(m_bytes).substr(m_nAt, last - m_nAt)));
    m_nAt = bEnded ? end + 1 : end;
    return TRUE;
  }
  bool Unit(char16_t& c) {
    if (m_bytes.size() - m_nAt < 2) return false;
    c = static_cast<char16_t>(static_cast<unsigned char>(m_bytes[m_nAt]) |
                              (static_cast<unsigned char>(m_bytes[m_nAt + 1]) << 8));
    m_nAt += 2;
    return true;
  }
  BOOL NextUnicode(CString& strLine) {
    std::u16string line;
    bool bData = false;
    for (;;) {
      char16_t c = 0;
      bData = Unit(c);
      if (!bData || c == 0) break;
      if (c == 13 || c == 10) {
        char16_t next = 0;
        if (Unit(next) && next != 10 && next != 0) m_nAt -= 2;
        break;
      }
      line.push_back(c);
    }
    for (size_t i = 0; i + 1 < line.size(); ++i)
      if (line[i] == u'\\' && line[i + 1] == u'n') line.replace(i, 2, 1, u'\n');
    strLine = CString(std::move(line));
    return bData ? TRUE : FALSE;
  }

  const std::string& m_bytes;
  bool m_bUnicode = false;
  size_t m_nAt = 0;
};

// Reads a results file: its first line goes to onFirst, every value line after it, split, to onLine.
// A line short of fields ends the reading; that and a file error are traced. The file is read whole, in
// blocks, up to nLimit bytes: one larger (or growing past it while read) is kTooLarge, with nothing read.
// The bytes read are added to *pnRead.
template <class First, class Line>
EReadEnd ReadResultsFile(const CString& strFile, size_t nLimit, unsigned long long* pnRead, First onFirst, Line onLine) {
  std::string bytes;
  CString error;
  if (!QReadRegularFile(strFile, bytes, error, nLimit)) {
    if (error.Left(strFile.GetLength() + 14) == strFile + u": larger than ") return EReadEnd::kTooLarge;
    ShowError(u"Error opening the file " + strFile);
    return EReadEnd::kNotOpened;
  }
  *pnRead += bytes.size();
  EReadEnd end = EReadEnd::kComplete;
  // Keys of earlier versions are read as today's; a line waits for the next one, which may tell
  // which frame published it.
  bool bPending = false;
  TResultLine pending;
  auto deliver = [&](const CString& strNextKey) {
    if (!bPending) return;
    const CString renamed = RenamedResultKey(pending.identifier, strNextKey);
    if (!renamed.IsEmpty()) {
      if (pending.label == pending.identifier) pending.label = renamed;
      pending.identifier = renamed;
    }
    onLine(pending);
    bPending = false;
  };
  CResultsFileLines file(bytes);
  CString line;
  BOOL more = file.Next(line);
  onFirst(line);
  while (more) {
    more = file.Next(line);
    if ((!more && line.IsEmpty()) || StartsWith(line, kSiteName)) continue;
    TResultLine fields;
    if (line.GetLength() > RESULT_TEXT_MAX_LINE) line = line.Left(RESULT_TEXT_MAX_LINE);
    if (!SplitResultLine(line, fields)) {
      end = EReadEnd::kShortLine;
      break;
    }
    fields.identifier = CurrentResultKey(fields.identifier);
    deliver(fields.identifier);
    pending = fields;
    bPending = true;
  }
  // The last line read has no line after it (a short line ends the file's values: none are kept).
  if (end != EReadEnd::kShortLine) deliver(CString());
  if (end == EReadEnd::kShortLine) SpyLogWrite(u"Error reading the file " + strFile + u"\n");
  return end;
}

// Reads the results file of site f of a group once: its site name, the parameters it adds (in order
// of first appearance, each with the unit it first comes in) and its values in those units. A file
// with a line short of fields adds no parameter and no value. An error text for a file past its bound,
// and once the population has more parameters, parameters times documents, or statistics (seven per
// parameter for each of nGroups groups, and for the whole population when there are several) than it may.
// The population's results files are read within one budget of bytes, *pnRead so far: a file that
// would pass it is refused before it is read.
CString ReadSite(const CString& strDefinitionFile, const CString& strFile, int f, long long nFiles, long long nGroups,
                 unsigned long long* pnRead, CParameterList& params, TStatFileGroup& group) {
  auto onSite = [&](const CString& line) {
    if (!StartsWith(line, kSiteName)) {
      SpyLogWrite(u"CResultManager::ImportResultsForStatFromDocListFile(" + strDefinitionFile +
                  u") : error reading site name in " + strFile + u"\n");
      return;
    }
    CString site = line.Mid(CString(kSiteName).GetLength());
    site.TrimLeft();
    if (site.IsEmpty()) site.Format(u"%d", f + 1);
    group.m_SiteNames[f] = site;
  };
  CParameterList found;  // this file's new parameters, numbered after the population's
  std::vector<std::pair<size_t, double>> values;
  bool bTooMany = false;
  auto onValue = [&](const TResultLine& fields) {
    if (bTooMany) return;
    size_t p;
    const TParameter* param;
    if (const int known = params.Find(fields.identifier); known >= 0) {
      p = static_cast<size_t>(known);
      param = &params[p];
    } else {
      int q = found.Find(fields.identifier);
      if (q < 0) {
        if (params.size() + found.size() >= static_cast<size_t>(kMaxPopulationParameters)) {
          bTooMany = true;
          return;
        }
        found.Add({fields.label, fields.identifier, fields.unit});
        q = static_cast<int>(found.size()) - 1;
      }
      p = params.size() + static_cast<size_t>(q);
      param = &found[static_cast<size_t>(q)];
    }
    double v = ParseValue(fields.value);
    if (v != NO_VALUE && fields.unit != param->unit) ConvertUnitValue(&v, fields.unit, param->unit);
    values.emplace_back(p, v);
  };
  const unsigned long long left = kMaxPopulationResultsBytes - std::min(*pnRead, kMaxPopulationResultsBytes);
  const size_t limit = static_cast<size_t>(std::min<unsigned long long>(kMaxResultsFileBytes, left));
  const EReadEnd end = ReadResultsFile(strFile, limit, pnRead, onSite, onValue);
  CString error;
  if (end == EReadEnd::kTooLarge && limit < kMaxResultsFileBytes) {
    error.Format(u"Error reading the population %s, more than %llu bytes in its results files",
                 strDefinitionFile.GetString(), kMaxPopulationResultsBytes);
    return error;
  }
  if (end == EReadEnd::kTooLarge) {
    error.Format(u"Error reading the file %s, larger than %llu bytes", strFile.GetString(),
                 static_cast<unsigned long long>(kMaxResultsFileBytes));
    return error;
  }
  if (bTooMany) {
    error.Format(u"Error reading the population %s, more than %d parameters", strDefinitionFile.GetString(),
                 kMaxPopulationParameters);
    return error;
  }
  if (end == EReadEnd::kShortLine) return error;
  const size_t total = params.size() + found.size();
  // one value, and a result holding it, per parameter and document
  if (static_cast<long long>(total) * nFiles > kMaxPopulationValues) {
    error.Format(u"Error reading the population %s, more than %lld values (%d parameters, %lld documents)",
                 strDefinitionFile.GetString(), kMaxPopulationValues, static_cast<int>(total), nFiles);
    return error;
  }
  const long long nBlocks = nGroups + (nGroups != 1 ? 1 : 0);
  if (static_cast<long long>(total) * kSummaryStatistics * nBlocks > kMaxPopulationValues) {
    error.Format(u"Error reading the population %s, more than %lld statistics (%d parameters, %lld groups)",
                 strDefinitionFile.GetString(), kMaxPopulationValues, static_cast<int>(total), nGroups);
    return error;
  }
  for (const TParameter& t : found) params.Add(t);
  // Only this group's table grows here: the others take their new parameters once all is read.
  group.m_Values.resize(total, std::vector<double>(static_cast<size_t>(group.m_SiteNames.GetSize()), NO_VALUE));
  for (const auto& [p, v] : values) {
    double& slot = group.m_Values[p][static_cast<size_t>(f)];
    // Two frames of a document may publish one name: a frame that measured nothing does not hide
    // the value of one that did.
    if (v == NO_VALUE && slot != NO_VALUE) continue;
    slot = v;
  }
  return error;
}

// As "%lf" prints it.
void AppendValue(std::u16string& text, double v) {
  if (v == NO_VALUE) {
    text += u"*****";
    return;
  }
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
  if (ec == std::errc()) {
    text.append(buffer, end);
  } else {
    CString s;
    s.Format(u"%lf", v);
    text += s.str();
  }
}

// A document names its population's definition file, so the table written beside it must not land
// anywhere a document chooses: only beside a definition file that is a regular file, reached without
// parent steps, and never through a link or onto anything but a regular file at the table's name.
BOOL IsSafeValuesFile(const CString& strDefinitionFile, const CString& strName, CString& strReason) {
  CString path = strDefinitionFile;
  path.Replace(u'\\', u'/');
  if (path == u".." || path.Left(3) == u"../" || path.Find(u"/../") >= 0 || path.Right(3) == u"/..") {
    strReason = strDefinitionFile + u": a path with \"..\"";
    return FALSE;
  }
  int fd = QOpenRegularFile(strDefinitionFile, strReason);
  if (fd < 0) return FALSE;
  ::close(fd);
  fd = QOpenRegularFile(strName, strReason, true);
  if (fd >= 0) {
    ::close(fd);
    return TRUE;
  }
  // Nothing at the name yet, not even a dangling link: the write creates a plain file.
  const std::string native = QPathToNative(strName.GetString());
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) {
    if (errno != ENOENT) return FALSE;
    strReason.Empty();
    return TRUE;
  }
  if (S_ISLNK(st.st_mode)) strReason = strName + u": a symbolic link";
  return FALSE;
}

// The table's rows one by one: the header, then each group's sites.
struct TValuesRows {
  const TStatFileGroupList& groups;
  const CParameterList& params;
  size_t nGroup = 0;
  INT_PTR nSite = -1;  // -1: the header

  static BOOL Next(void* pContext, CString& strPiece) {
    auto& r = *static_cast<TValuesRows*>(pContext);
    std::u16string text;
    if (r.nSite < 0) {
      std::u16string units(u"\t\t");
      text = u"\t\t";
      for (const TParameter& p : r.params) {
        text += p.identifier.str() + u"\t";
        units += p.unit.str() + u"\t";
      }
      text += u"\n" + units + u"\n";
      r.nSite = 0;
    } else {
      while (r.nGroup < r.groups.size() && r.nSite >= r.groups[r.nGroup]->m_SiteNames.GetSize()) {
        ++r.nGroup;
        r.nSite = 0;
      }
      if (r.nGroup >= r.groups.size()) return FALSE;
      const TStatFileGroup& g = *r.groups[r.nGroup];
      const INT_PTR f = r.nSite++;
      text = g.m_strName.str() + u"\t" + g.m_SiteNames[f].str() + u"\t";
      for (size_t p = 0; p < r.params.size(); ++p) {
        AppendValue(text, g.m_Values[p][static_cast<size_t>(f)]);
        text += u'\t';
      }
      text += u"\n";
    }
    strPiece = CString(std::move(text));
    return TRUE;
  }
};

// Written a row at a time within its bound: a table past it is not written (what the name held
// stays), and nothing of its size is held in memory.
void WriteValuesFile(const CString& strDefinitionFile, const CString& strName, const TStatFileGroupList& groups,
                     const CParameterList& params) {
  CString reason;
  if (!IsSafeValuesFile(strDefinitionFile, strName, reason)) {
    SpyLogWrite(u"WriteValuesFile : " + reason + u"\n");
    ShowError(kCantCreate + strName);
    return;
  }
  TValuesRows rows{groups, params};
  switch (WriteLatin1FileInPieces(strName, kMaxValuesFileBytes, &TValuesRows::Next, &rows)) {
    case ELatin1Write::kWritten:
      break;
    case ELatin1Write::kNotCreated:
      ShowError(kCantCreate + strName);
      break;
    case ELatin1Write::kFailed:
      ShowError(u"Error exporting statistical data in the file " + strName);
      break;
    case ELatin1Write::kTooLarge: {
      CString error;
      error.Format(u"Error exporting statistical data in the file %s, larger than %llu bytes", strName.GetString(),
                   kMaxValuesFileBytes);
      ShowError(error);
      break;
    }
  }
}

}  // namespace

// ---- definition files ----------------------------------------------------------------------------

BOOL WriteStatisticsDefinitionFile(const CString& strFileName, const TStatFileGroupList& groups,
                                   const CResultManager& manager) {
  CString text;
  text.Format(u"%s\n\nGROUP_NUMBERS %d\nGROUP_NEXT_UID %d\nHEADER_END\n", kSignature, static_cast<int>(groups.size()),
              manager.m_nNextGroupUid);
  int n = 0;
  for (const auto& g : groups) {
    CString head;
    head.Format(u"\nGROUP%d\nGROUP_NAME %s\nGROUP_UID %d\nFILE_LIST_BEGIN\n", ++n, g->m_strName.GetString(), g->m_nUid);
    text += head;
    for (POSITION pos = g->m_Files.GetHeadPosition(); pos;) text += g->m_Files.GetNext(pos) + u"\n";
    text += u"FILE_LIST_END\nGROUP_END\n";
  }
  return WriteLatin1File(strFileName, text);
}

BOOL CResultManager::ImportResultsForStatFromDocListFile(const CString& strDefinitionFile, TStatFileGroupList& groups,
                                                         CString& strError, BOOL bResultsFiles) {
  return ReadStatisticsDocumentList(strDefinitionFile, *this, groups, strError, bResultsFiles, nullptr);
}

BOOL ReadStatisticsDocumentList(const CString& strDefinitionFile, CResultManager& manager, TStatFileGroupList& groups,
                                CString& strError, BOOL bResultsFiles, CStringList* pMissing) {
  int& nNextUid = manager.m_nNextGroupUid;
  nNextUid = -1;
  // Read whole, in blocks and within its bound, and only when a regular file: a document names it, and
  // a FIFO there would hold the open for good.
  std::string bytes;
  CString why;
  if (!QReadRegularFile(strDefinitionFile, bytes, why, kMaxDefinitionFileBytes)) {
    if (why.Left(strDefinitionFile.GetLength() + 14) == strDefinitionFile + u": larger than ")
      strError.Format(u"Error reading the file %s, larger than %llu bytes", strDefinitionFile.GetString(),
                      static_cast<unsigned long long>(kMaxDefinitionFileBytes));
    else
      strError = u"Error opening the file " + strDefinitionFile;
    return FALSE;
  }
  CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  CLatin1LineReader reader(file);
  CString line;
  auto next = [&] {
    if (!reader.ReadLine(line)) throw CUnexpectedEnd();
  };
  try {
    next();
    if (line != kSignature) {
      strError = u"Error reading the file " + strDefinitionFile + u", " + kNotDefinition;
      file.Abort();
      return FALSE;
    }
    int count = 1;
    for (next(); line != u"HEADER_END"; next()) {
      if (StartsWith(line, u"GROUP_NUMBERS"))
        count = LeadingInt(line.Mid(13));
      else if (StartsWith(line, u"GROUP_NEXT_UID"))
        nNextUid = LeadingInt(line.Mid(14));
    }
    // Each group takes lines of its own: a count above what the file holds ends at its end. Groups are
    // bounded as documents are, before any is made: an empty one costs a few bytes of the file.
    if (count > kMaxPopulationGroups) {
      strError.Format(u"Error reading the file %s, more than %d groups", strDefinitionFile.GetString(),
                      kMaxPopulationGroups);
      file.Abort();
      return FALSE;
    }
    long long nDocuments = 0;
    for (int i = 0; i < count; ++i) {
      groups.push_back(std::make_unique<TStatFileGroup>());
      TStatFileGroup& g = *groups.back();
      if (nNextUid == -1) g.m_nUid = i;
      CString groupLine;
      groupLine.Format(u"GROUP%d", i + 1);
      do next();
      while (line != groupLine);
      for (next(); line != u"GROUP_END"; next()) {
        if (StartsWith(line, u"GROUP_NAME")) {
          g.m_strName = line.Mid(10);
          g.m_strName.TrimLeft();
        } else if (StartsWith(line, u"GROUP_UID")) {
          g.m_nUid = LeadingInt(line.Mid(9));
        } else if (line == u"FILE_LIST_BEGIN") {
          for (next(); line != u"FILE_LIST_END"; next()) {
            if (++nDocuments > kMaxPopulationDocuments) {
              strError.Format(u"Error reading the file %s, more than %d documents", strDefinitionFile.GetString(),
                              kMaxPopulationDocuments);
              file.Abort();
              return FALSE;
            }
            // Only ever opened as results files beside documents that exist.
            const CString name = bResultsFiles ? GetDocumentResultsFileName(line) : line;
            if (FileExists(name) && (!bResultsFiles || FileExists(line))) {
              g.m_Files.AddTail(name);
            } else {
              SpyLogWrite(u"CResultManager::ImportResultsForStatFromDocListFile(" + strDefinitionFile +
                          u") : can't find the file " + name + u"\n");
              if (pMissing) pMissing->AddTail(line);
            }
          }
        }
      }
    }
    if (nNextUid == -1) nNextUid = count;
  } catch (CUnexpectedEnd&) {
    strError = u"Error reading the file " + strDefinitionFile + u", " + kUnexpectedEnd;
    file.Abort();
    return FALSE;
  } catch (CFileException&) {
    strError = u"Error reading the file " + strDefinitionFile;
    file.Abort();
    return FALSE;
  }
  file.Close();
  return TRUE;
}

BOOL ReadStatisticsDefinitionFile(const CString& strFileName, CResultManager& manager, TStatFileGroupList& groups,
                                  BOOL bResultsFiles) {
  CString error;
  if (manager.ImportResultsForStatFromDocListFile(strFileName, groups, error, bResultsFiles)) return TRUE;
  if (!error.IsEmpty()) ShowError(error);
  return FALSE;
}

CString GetDocumentResultsFileName(const CString& strDocumentPath) {
  return WithoutExtension(strDocumentPath) + u"_results.txt";
}

CString GetPopulationValuesFileName(const CString& strDefinitionFile) {
  return WithoutExtension(strDefinitionFile) + u"_values.txt";
}

BOOL IsAllStatDocumentHaveExportedResults(const CString& strDefinitionFile, CResultManager& manager) {
  TStatFileGroupList groups;
  CString error;
  if (!manager.ImportResultsForStatFromDocListFile(strDefinitionFile, groups, error, FALSE)) {
    SpyLogWrite(u"IsAllStatDocumentHaveExportedResults : error loading " + strDefinitionFile + u"\n");
    return FALSE;
  }
  for (const auto& g : groups)
    for (POSITION pos = g->m_Files.GetHeadPosition(); pos;)
      if (!FileExists(GetDocumentResultsFileName(g->m_Files.GetNext(pos)))) return FALSE;
  return TRUE;
}

namespace {
int g_nPopulationCheckPauses = 0;
}  // namespace

CPopulationCheckPause::CPopulationCheckPause() { ++g_nPopulationCheckPauses; }
CPopulationCheckPause::~CPopulationCheckPause() { --g_nPopulationCheckPauses; }
BOOL IsPopulationCheckPaused() { return g_nPopulationCheckPauses > 0; }

// ---- results files -------------------------------------------------------------------------------

BOOL CResultManager::WriteResultsForStatistics(const CString& strResultsFile) {
  CTextFile file;
  if (!file.Create(TRUE, strResultsFile)) {
    ShowError(kCantCreate + strResultsFile);
    return FALSE;
  }
  // The site comes from a folder named "Site <number>-<name>" or "Site <name>".
  CString siteLine(kSiteName);
  const int slash = std::max(strResultsFile.ReverseFind(u'/'), strResultsFile.ReverseFind(u'\\'));
  const CString folder = slash > 0 ? strResultsFile.Left(slash) : CString();
  const CString last = folder.Mid(std::max(folder.ReverseFind(u'/'), folder.ReverseFind(u'\\')) + 1);
  if (!last.IsEmpty() && last.Left(4).CompareNoCase(u"site") == 0) {
    CString rest = last.Mid(4);
    rest.TrimLeft();
    const int dash = rest.Find(u'-');
    const int number = dash > 0 ? LeadingInt(rest.Left(dash)) : 0;
    CString name = dash >= 0 ? rest.Mid(dash + 1) : rest;
    name.TrimLeft();
    if (number != -1 && !name.IsEmpty()) siteLine += u"\t" + name;
  }
  // A population joins its documents' values by name: two frames of a document measuring one name (two
  // areal tables) would leave one of them out of the statistics. Each then writes its value under the
  // name followed by its frame's id, as the results tree titles the frame; a frame that measured nothing
  // gives way to one that did, as the import merges them.
  std::unordered_map<std::u16string, int> measuring;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nKind == RESULT_KIND_VALUE && h->m_dValue != NO_VALUE) ++measuring[h->m_strIdentifier.str()];
  }
  try {
    file.WriteString(siteLine + u"\n");
    for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
      const CResultHolder* h = m_Holders.GetNext(pos);
      if (h->m_nKind != RESULT_KIND_VALUE) continue;
      CString label = h->m_strLabel, identifier = h->m_strIdentifier;
      const auto shared = measuring.find(identifier.str());
      if (shared != measuring.end() && shared->second > 1) {
        if (h->m_dValue == NO_VALUE) continue;
        CString frame;
        frame.Format(u" [%d]", h->m_nOwnerId);
        label += frame;
        identifier += frame;
      }
      CString line;
      line.Format(u"%s\t%s\t%lf\t%s\n", label.GetString(), identifier.GetString(), h->m_dValue,
                  h->m_strUnit.GetString());
      file.WriteString(line);
    }
    file.Close();
  } catch (CFileException&) {
    // A file cut short never replaces the complete one at the name.
    file.Abort();
    ShowError(kCantCreate + strResultsFile);
    return FALSE;
  }
  return TRUE;
}

// ---- population import ---------------------------------------------------------------------------

void CResultManager::ImportResultsForStatFromDocuments(const CString& strDefinitionFile) {
  RemoveKinds9To12();
  TStatFileGroupList groups;
  if (!ReadStatisticsDefinitionFile(strDefinitionFile, *this, groups, TRUE)) return;
  const INT_PTR nBefore = m_Holders.GetCount();
  try {
    CParameterList params;
    long long nFiles = 0;
    for (const auto& g : groups) {
      nFiles += g->m_Files.GetCount();
      g->m_SiteNames.SetSize(g->m_Files.GetCount());
      g->m_Values.clear();
    }
    // each results file read once, whatever the number of parameters
    unsigned long long nRead = 0;
    for (const auto& g : groups) {
      int f = 0;
      for (POSITION pos = g->m_Files.GetHeadPosition(); pos; ++f) {
        const CString error = ReadSite(strDefinitionFile, g->m_Files.GetNext(pos), f, nFiles,
                                         static_cast<long long>(groups.size()), &nRead, params, *g);
        if (!error.IsEmpty()) {
          ShowError(error);
          return;
        }
      }
    }
    for (const auto& g : groups)
      g->m_Values.resize(params.size(), std::vector<double>(static_cast<size_t>(g->m_SiteNames.GetSize()), NO_VALUE));
    m_nStatisticsLoaded = 1;
    m_nGroupCount = static_cast<int>(groups.size());
    m_nTotalSiteCount = 0;
    m_nParameterCount = static_cast<int>(params.size());
    for (const auto& g : groups) {
      auto* group = new CResultHolder;
      group->m_nKind = RESULT_KIND_STAT_GROUP;
      group->m_strLabel = g->m_strName;
      group->m_nGroupUid = g->m_nUid;
      group->m_nSiteCount = static_cast<int>(g->m_SiteNames.GetSize());
      m_Holders.AddTail(group);
      m_nTotalSiteCount += group->m_nSiteCount;
      for (INT_PTR f = 0; f < g->m_SiteNames.GetSize(); ++f) {
        auto* site = new CResultHolder;
        site->m_nKind = RESULT_KIND_STAT_SITE;
        site->m_strLabel = u"site " + FormatNumberWithPrefs(static_cast<double>(f + 1));
        site->m_strIdentifier = g->m_SiteNames[f];
        m_Holders.AddTail(site);
      }
      for (size_t p = 0; p < params.size(); ++p)
        ComputeParameterStatistics(params[p].label, params[p].identifier, params[p].unit, g->m_Values[p],
                                   &g->m_SiteNames);
    }
    if (m_nGroupCount != 1) {
      auto* global = new CResultHolder;
      global->m_nKind = RESULT_KIND_STAT_GROUP;
      global->m_strLabel = STAT_GLOBAL_GROUP_NAME;
      m_Holders.AddTail(global);
      // every group's sites in order, as the site holders above list them
      std::vector<double> all;
      all.reserve(static_cast<size_t>(m_nTotalSiteCount));
      for (size_t p = 0; p < params.size(); ++p) {
        all.clear();
        for (const auto& g : groups) all.insert(all.end(), g->m_Values[p].begin(), g->m_Values[p].end());
        ComputeParameterStatistics(params[p].label, params[p].identifier, params[p].unit, all, nullptr);
      }
    }
    WriteValuesFile(strDefinitionFile, GetPopulationValuesFileName(strDefinitionFile), groups, params);
  } catch (std::bad_alloc&) {
    // No half-built population stays behind, and the user hears why. What this import added goes
    // first, from the end of the list where it was added, without allocating: memory ran out.
    while (m_Holders.GetCount() > nBefore) delete m_Holders.RemoveTail();
    RemoveKinds9To12();
    ShowError(u"Not enough memory to import the population " + strDefinitionFile);
  }
}

void CResultManager::ComputeParameterStatistics(const CString& strLabel, const CString& strIdentifier,
                                                const CString& strUnit, const std::vector<double>& values,
                                                const CStringArray* pSiteNames) {
  std::vector<double> present;
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    if (pSiteNames) {
      auto* h = new CResultHolder;
      h->m_nKind = RESULT_KIND_SITE_VALUE;
      h->m_strLabel = strLabel;
      h->m_strIdentifier = strIdentifier;
      if (static_cast<INT_PTR>(i) < pSiteNames->GetSize()) h->m_strSiteName = pSiteNames->GetAt(static_cast<INT_PTR>(i));
      h->m_dValue = v;
      h->m_strUnit = strUnit;
      h->m_nSiteColumn = 1;
      m_Holders.AddTail(h);
    }
    if (v == NO_VALUE) continue;
    present.push_back(v);
  }
  const int n = static_cast<int>(present.size());
  double mean = NO_VALUE, deviation = NO_VALUE;
  if (n >= 1) MeanAndDeviation(present.data(), present.size(), mean, deviation);
  const double minimum = n < 1 ? NO_VALUE : *std::min_element(present.begin(), present.end());
  const double maximum = n < 1 ? NO_VALUE : *std::max_element(present.begin(), present.end());
  const CPercentileCalculator percentiles(present.data(), static_cast<INT_PTR>(present.size()), TRUE);
  auto percentile = [&](double q) {
    double v = NO_VALUE;
    return percentiles.GetPercentile(q, v) ? v : NO_VALUE;
  };
  const double stats[] = {mean,
                          deviation,
                          minimum,
                          maximum,
                          percentile(0.25),
                          percentile(0.75),
                          percentile(0.5)};
  for (int s = 0; s < 7; ++s) {
    auto* h = new CResultHolder;
    h->m_nKind = RESULT_KIND_SUMMARY_STATISTIC;
    h->m_strLabel = strLabel;
    h->m_strIdentifier = strIdentifier;
    h->m_strStatisticName = kStatisticNames[s];
    h->m_dValue = stats[s];
    h->m_strUnit = strUnit;
    m_Holders.AddTail(h);
  }
}

// ---- settings ------------------------------------------------------------------------------------

int GetGenerateStatASCIIFiles() { return static_cast<int>(ShellGetProfileInt(kStatSection, u"bGenerateStatASCIIFiles", 0)); }
void SetGenerateStatASCIIFiles(int nValue) { ShellWriteProfileInt(kStatSection, u"bGenerateStatASCIIFiles", nValue); }
CString GetLastOpenedStatPopulationFile() { return ShellGetProfileString(kStatSection, kStatLastOpenedPopulationFile, u""); }
void SetLastOpenedStatPopulationFile(const CString& s) { ShellWriteProfileString(kStatSection, kStatLastOpenedPopulationFile, s); }
CString GetLastSavedStatPopulationDir() { return ShellGetProfileString(kStatSection, kStatLastSavedPopulationDir, u""); }
void SetLastSavedStatPopulationDir(const CString& s) { ShellWriteProfileString(kStatSection, kStatLastSavedPopulationDir, s); }
CString GetLastDocForStatSelected() { return ShellGetProfileString(kStatSection, kStatLastDocSelected, u""); }
void SetLastDocForStatSelected(const CString& s) { ShellWriteProfileString(kStatSection, kStatLastDocSelected, s); }
