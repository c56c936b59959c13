// The update-information page of the software-update check: fetched, parsed line by line, and the
// version it publishes.
#pragma once

#include <ctime>

#include "CString.h"
#include "Object.h"

class CSoftwareUpdateNotifier : public CObject {
 public:
  enum { kFetchOk = 0, kNoConnection = 1, kNotFound = 2, kNoInformation = 3, kOtherError = 4 };
  // 0 success, 1 no Internet connection, 2 bad address or not found, 3 no update information,
  // 4 another error.
  int FetchUpdateInformation(const CString& strAddress);
  void ParseLine(const CString& strLine);
  // The whole page: CR LF as LF, empty lines skipped.
  void ParsePage(const CStringA& strPage);
  static int ParsePhase(const CString& strWord);
  CString GetVersionText() const;
  // The word after the first space at or after nPos, cut at the next space; nPos moves past it.
  static CString GetNextWord(const CString& strLine, int& nPos);

  int m_nMajor = 0, m_nMinor = 0, m_nRevision = 0, m_nBuild = 0;
  int m_nPhase = 0;
  int m_nPhaseNumber = 0;
  __int64 m_tDate = 0;
  BOOL m_bInformationFound = FALSE;
  int m_nMarker = 0;
  CString m_strUrl;
  BOOL m_bNotFound = FALSE;
};

// Whether the published version is newer than the running one (phase and date take no part).
BOOL IsNewerVersion(int nMajor, int nMinor, int nRevision, int nBuild, int nRunMajor, int nRunMinor, int nRunRevision,
                    int nRunBuild);
// "%d/%m/%Y @ %H h %M min %S sec" in local time.
CString FormatUpdateDate(__int64 tDate);
