/*
 * Downloads a page of $-keyword lines and reads from it the published version, its date, phase and
 * address. FetchUpdateInformation gathers the bytes and gives them to ParsePage, which cuts them
 * into lines for ParseLine. That fills the object's fields, and the fetch turns two of them,
 * m_bNotFound and m_bInformationFound, into its result code. GetVersionText, IsNewerVersion and
 * FormatUpdateDate work on the parsed values, so they make sense once a page has been parsed.
 */
#include "SoftwareUpdateNotifier.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "InternetSession.h"
#include "SpyLog.h"
#include "WinApp.h"

namespace {

// Numbers beyond an int read as its nearest end, never wrapped.
int ToInt(const CString& word) {
  // strtoll gives 0 for a word without digits, so a missing number reads as 0; 99999999999 fits
  // the long long and is then clamped to 2147483647.
  const long long v = std::strtoll(word.ToUtf8().c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The busy cursor for the time of a fetch.
struct TWaitCursor {
  TWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
  }
  ~TWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
  }
};

BOOL StartsWith(const CString& line, const WCHAR* keyword) { return line.Find(keyword) == 0; }

}  // namespace

// Called in a row with the same nPos, it walks the words: in "$VERSION 7 4" the first call finds
// the space at 8, returns "7" and leaves nPos at 10, the space from which the next call finds "4".
// Without a further space it returns an empty word and leaves nPos alone.
CString CSoftwareUpdateNotifier::GetNextWord(const CString& strLine, int& nPos) {
  const int space = strLine.Find(u' ', std::max(0, nPos));
  if (space < 0) return CString();
  int start = space + 1;
  while (start < strLine.GetLength() && (strLine[start] == u' ' || strLine[start] == u'\t')) ++start;
  int end = strLine.Find(u' ', start);
  if (end < 0) end = strLine.GetLength();
  nPos = end;
  return strLine.Mid(start, end - start);
}

int CSoftwareUpdateNotifier::ParsePhase(const CString& strWord) {
  if (strWord == u"A") return 2;
  if (strWord == u"B") return 1;
  return 0;
}

void CSoftwareUpdateNotifier::ParseLine(const CString& strRawLine) {
  CString line = strRawLine;
  line.Trim(u" \t");
  int pos = 0;
  if (StartsWith(line, u"$SOFTWARE_UPDATE_INFORMATION")) {
    m_bInformationFound = TRUE;
    m_nMarker = ToInt(GetNextWord(line, pos));
  } else if (StartsWith(line, u"$VERSION")) {
    m_nMajor = ToInt(GetNextWord(line, pos));
    m_nMinor = ToInt(GetNextWord(line, pos));
    m_nRevision = ToInt(GetNextWord(line, pos));
    m_nBuild = ToInt(GetNextWord(line, pos));
  } else if (StartsWith(line, u"$DATE")) {
    int v[6];  // year, month, day, hour, minute, second
    for (int& x : v) x = ToInt(GetNextWord(line, pos));
    // The page comes over plain http: a date no release can have is ignored, not computed with.
    const int lo[6] = {1970, 1, 1, 0, 0, 0}, hi[6] = {9999, 12, 31, 23, 59, 60};
    // One bad part leaves m_tDate as it was. A missing year, month or day reads as 0 and fails
    // here, while a missing time passes as midnight.
    for (int i = 0; i < 6; ++i)
      if (v[i] < lo[i] || v[i] > hi[i]) {
        SpyLogWrite(u"WARNING: CSoftwareUpdateNotifier::ParseLine : date out of range ignored: " + line.Left(80) + u"\n");
        return;
      }
    std::tm t{};
    t.tm_year = v[0] - 1900;
    t.tm_mon = v[1] - 1;
    t.tm_mday = v[2];
    t.tm_hour = v[3];
    t.tm_min = v[4];
    t.tm_sec = v[5];
    t.tm_isdst = 0;  // taken as standard time
    m_tDate = static_cast<__int64>(std::mktime(&t));
  } else if (StartsWith(line, u"$PHASE")) {
    m_nPhase = ParsePhase(GetNextWord(line, pos));
    m_nPhaseNumber = ToInt(GetNextWord(line, pos));
  } else if (StartsWith(line, u"$URL")) {
    // In $URL "abc" the quotes stand at 5 and 9, so Mid(6, 3) gives abc; with either quote missing
    // the address becomes empty.
    const int first = line.Find(u'"', 2);
    const int second = first >= 0 ? line.Find(u'"', first + 2) : -1;
    m_strUrl = second > first ? line.Mid(first + 1, second - first - 1) : CString();
    m_strUrl.Trim();
  } else if (line.Find(u"ERROR") >= 0 && line.Find(u"404") >= 0) {
    m_bNotFound = TRUE;
  }
}

void CSoftwareUpdateNotifier::ParsePage(const CStringA& strPage) {
  // One byte a character; CR LF as LF; empty pieces skipped.
  CString line;
  const int n = strPage.GetLength();
  // The extra step at i == n acts as a line end, so a last line without one is parsed too.
  for (int i = 0; i <= n; ++i) {
    const char c = i < n ? strPage[i] : '\n';
    if (c == '\r' && i + 1 < n && strPage[i + 1] == '\n') continue;
    if (c == '\n') {
      if (!line.IsEmpty()) ParseLine(line);
      line.Empty();
    } else {
      // Through unsigned char first: a byte such as 0xE9 must become U+00E9, not a sign-extended
      // negative value.
      line += static_cast<WCHAR>(static_cast<unsigned char>(c));
    }
  }
}

CString CSoftwareUpdateNotifier::GetVersionText() const {
  CString text;
  if (m_nPhase == 1) {
    text.Format(u"%d.%d beta %d", m_nMajor, m_nMinor, m_nPhaseNumber);
  } else if (m_nPhase == 2) {
    text.Format(u"%d.%d alpha %d", m_nMajor, m_nMinor, m_nPhaseNumber);
  } else {
    text.Format(u"%d.%d.%d", m_nMajor, m_nMinor, m_nRevision);
    if (m_nBuild > 0) {
      CString build;
      build.Format(u" build %d", m_nBuild);
      text += build;
    }
  }
  return text;
}

int CSoftwareUpdateNotifier::FetchUpdateInformation(const CString& strAddress) {
  TWaitCursor wait;
  m_bNotFound = FALSE;
  CString address = strAddress;
  if (address.Find(u"http://") < 0 && address.Find(u"https://") < 0) address = u"http://" + address;
  try {
    // Declared before the file, so that on an exception the file is freed first, while its session
    // still exists.
    CInternetSession session(nullptr, 1, INTERNET_OPEN_TYPE_PRECONFIG);
    std::unique_ptr<CInternetFile> file(session.OpenURL(
        address, 1, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_TRANSFER_ASCII));
    if (!file) return kNotFound;
    CStringA page;
    char chunk[4096];
    for (UINT got; (got = file->Read(chunk, sizeof chunk)) > 0;) page += CStringA(chunk, static_cast<int>(got));
    ParsePage(page);
    file->Close();
    session.Close();
  } catch (const CInternetException& e) {
    return e.m_dwError == 1 ? kNotFound : kNoConnection;
  } catch (const CNotSupportedException&) {
    return kOtherError;
  } catch (const CFileException&) {
    return kOtherError;
  }
  if (m_bNotFound) return kNotFound;
  return m_bInformationFound ? kFetchOk : kNoInformation;
}

BOOL IsNewerVersion(int nMajor, int nMinor, int nRevision, int nBuild, int nRunMajor, int nRunMinor, int nRunRevision,
                    int nRunBuild) {
  // 7.4.1 becomes 70401. Minor and revision must stay below 100 for this order to hold; the build
  // decides between equal values. long long leaves room for numbers as large as ToInt lets
  // through.
  const long long published = (static_cast<long long>(nMajor) * 100 + nMinor) * 100 + nRevision;
  const long long running = (static_cast<long long>(nRunMajor) * 100 + nRunMinor) * 100 + nRunRevision;
  return published > running || (published == running && nBuild > nRunBuild);
}

CString FormatUpdateDate(__int64 tDate) {
  const std::time_t t = static_cast<std::time_t>(tDate);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "%d/%m/%Y @ %H h %M min %S sec", &local);
  return CString::FromUtf8(buf);
}
