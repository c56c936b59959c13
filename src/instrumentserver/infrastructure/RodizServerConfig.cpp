/*
 * Reads the settings of a server program from the application profile and supplies a default for
 * each. Getters go through ReadString or ReadInt, which for many keys also store the value they
 * return, so a first read fills in the profile. Defaults for folders and files are built on the
 * program's own directory, a static shared by all instances and set by the first constructor that
 * runs. The last part keeps a marker file in the configuration directory, whose modification time
 * stands for the last full load.
 */
#include "RodizServerConfig.h"

#include <algorithm>

#include "File.h"
#include "FileSystem.h"
#include "WinApp.h"

// Has no trailing separator when taken from the program path, so the getters insert one
// themselves.
CString CRodizServerConfig::m_NSARootDirectory;

namespace {

const CString kDatabase(u"database");
const CString kConfig(u"config");
const CString kTemplates(u"templates");
const CString kAnalysisExtensions(u"AnalysisExtensions");
const CString kDatabaseFile(u"Oxtel.mdb");
// Has no drive letter, so Windows resolves it from the root of the current drive.
const CString kBackupPath(u"\\OxtelDatabaseBackup");

}  // namespace

CRodizServerConfig::CRodizServerConfig(const CString& strName) : m_strName(strName) { SetNSARootDirectory(); }

void CRodizServerConfig::SetNSARootDirectory() {
  // Does the work once; later instances reuse the result.
  if (!m_NSARootDirectory.IsEmpty()) return;
  WCHAR szPath[261] = {};
  // Passes 260 for a zeroed buffer of 261, so the last element stays a terminator even if the path
  // is cut off. A result of 0 means failure and selects the fixed fallback.
  if (GetModuleFileName(nullptr, szPath, 260) == 0) {
    m_NSARootDirectory = u"C:\\";
    return;
  }
  CString strPath(szPath);
  // the folder of the program, whichever separator its path uses
  const int n = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
  // ReverseFind gives -1 for a separator that does not occur, so the larger result is the last
  // separator present. "D:\App\srv.exe" has it at index 6 and yields "D:\App".
  m_NSARootDirectory = n < 0 ? strPath : strPath.Left(n);
}

// Without an application object there is no profile, and the default is returned unsaved. Writing
// back pins the value: once stored, a default changed in the code no longer takes effect for that
// profile.
CString CRodizServerConfig::ReadString(LPCTSTR pszKey, const CString& strDefault, BOOL bWriteBack) const {
  CWinApp* pApp = AfxGetApp();
  if (!pApp) return strDefault;
  CString str = pApp->GetProfileString(m_strName, pszKey, strDefault);
  if (bWriteBack) pApp->WriteProfileString(m_strName, pszKey, str);
  return str;
}

int CRodizServerConfig::ReadInt(LPCTSTR pszKey, int nDefault, BOOL bWriteBack) const {
  CWinApp* pApp = AfxGetApp();
  if (!pApp) return nDefault;
  // GetProfileInt returns an unsigned value; the cast brings negative settings back.
  const int n = static_cast<int>(pApp->GetProfileInt(m_strName, pszKey, nDefault));
  if (bWriteBack) pApp->WriteProfileInt(m_strName, pszKey, n);
  return n;
}

CString CRodizServerConfig::NetworkProtocol() const { return ReadString(u"NetworkProtocol", u"ncalrpc", TRUE); }
CString CRodizServerConfig::ServerAddress() const { return ReadString(u"ServerAddress", u"", TRUE); }
CString CRodizServerConfig::DatabaseFilename() const { return ReadString(u"Database", kDatabaseFile, TRUE); }
CString CRodizServerConfig::DatabaseDirectory() const {
  // The computed path is stored on first read, so it keeps pointing to the old folder if the
  // program is moved later.
  return ReadString(u"DatabaseDirectory", m_NSARootDirectory + u"\\" + kDatabase, TRUE);
}
CString CRodizServerConfig::ConfigDirectory() const {
  return ReadString(u"ConfigDirectory", m_NSARootDirectory + u"\\" + kConfig, TRUE);
}
int CRodizServerConfig::NumberOfQualifiedParameterInstances() const {
  return ReadInt(u"NumberOfQualifiedParameterInstances", 5, TRUE);
}
CString CRodizServerConfig::DatabaseBackupFilepath() const { return ReadString(u"DatabaseBackupPath", kBackupPath, TRUE); }
CString CRodizServerConfig::DailyBackupTime() const { return ReadString(u"DatabaseBackupTime", u"12:00", TRUE); }
int CRodizServerConfig::DailyBackupEnabled() const { return ReadInt(u"DailyDatabaseBackupEnabled", 0, TRUE); }
int CRodizServerConfig::IncrementalBackupEnabled() const { return ReadInt(u"IncrementalDatabaseBackupEnabled", 0, TRUE); }
CString CRodizServerConfig::TemplateDllFilenames() const {
  // Not written back, so without a stored value the pattern keeps following the program's
  // directory.
  return ReadString(u"TemplateDLLs", m_NSARootDirectory + u"\\" + kTemplates + u"\\*.dll", FALSE);
}
CString CRodizServerConfig::AnalysisExtensionDllFilenames() const {
  return ReadString(u"AnalysisExtensionDLLs", m_NSARootDirectory + u"\\" + kAnalysisExtensions + u"\\*.dll", FALSE);
}
CString CRodizServerConfig::DebugLogFile() const {
  return ReadString(u"DebugLogFile", m_NSARootDirectory + u"\\Debug.Log", TRUE);
}
int CRodizServerConfig::DebugLevel() const {
  const CString str = ReadString(u"DebugLevel", u"3", TRUE);
  int n = 0;
  // Reads leading digits only: "2x" gives 2 and "x" gives 0. The limit on n stops the loop before
  // overflow, as the largest value multiplied is 99999999, giving at most 999999999.
  for (int i = 0; i < str.GetLength() && str[i] >= u'0' && str[i] <= u'9' && n < 100000000; ++i) n = n * 10 + (str[i] - u'0');
  return n;
}
CString CRodizServerConfig::DebugModules() const { return ReadString(u"DebugModules", u"", TRUE); }
CString CRodizServerConfig::ErrorLogFile() const { return ReadString(u"ErrorLog", m_NSARootDirectory + u"\\Error.Log", TRUE); }
BOOL CRodizServerConfig::IsRemoveMeanAfterFiltering() const {
  // Only 1 switches it on; any other number counts as off.
  return ReadInt(u"SurfaceAnalysisRemoveMeanAfterFiltering", 1, TRUE) == 1;
}
BOOL CRodizServerConfig::IsDisplayTestOfRemoveMeanAfterFiltering() const {
  return ReadInt(u"SurfaceAnalysisDisplayTestOfRemoveMeanAfterFiltering", 0, FALSE) == 1;
}
// The setting is a whole number of nanometres: the default 4 gives 0.000004 mm.
double CRodizServerConfig::GetHPRMinResolutionMM() const { return ReadInt(u"HPRMinimumResolution", 4, TRUE) * 0.000001; }

// The setters do nothing without an application object. Since no value is cached, the next getter
// call sees the change.
void CRodizServerConfig::SetDatabaseBackupFilepath(const CString& str) const {
  if (CWinApp* pApp = AfxGetApp()) pApp->WriteProfileString(m_strName, u"DatabaseBackupPath", str);
}
void CRodizServerConfig::SetDailyBackupTime(const CString& str) const {
  if (CWinApp* pApp = AfxGetApp()) pApp->WriteProfileString(m_strName, u"DatabaseBackupTime", str);
}
void CRodizServerConfig::SetDailyBackupEnabled(int n) const {
  if (CWinApp* pApp = AfxGetApp()) pApp->WriteProfileInt(m_strName, u"DailyDatabaseBackupEnabled", n);
}
void CRodizServerConfig::SetIncrementalBackupEnabled(int n) const {
  if (CWinApp* pApp = AfxGetApp()) pApp->WriteProfileInt(m_strName, u"IncrementalDatabaseBackupEnabled", n);
}

// Executables here carry no version block: both texts are empty, as for a file without one.
CString CRodizServerConfig::VersionString() const { return CString(); }
CString CRodizServerConfig::CopyrightString() const { return CString(); }

CString CRodizServerConfig::MarkerFile() const { return ConfigDirectory() + u"\\Lastld.tmp"; }

FILETIME CRodizServerConfig::LastFullLoadTime() const {
  FILETIME ft = {0, 0};
  CFileStatus status;
  // No marker means no recorded load, reported as a time of zero, which IsFirstFullLoad relies on.
  if (!CFile::GetStatus(MarkerFile(), status)) return ft;
  // seconds since 1970 to 100-ns intervals since 1601
  const ULONGLONG t = (static_cast<ULONGLONG>(status.m_mtime.GetTime()) + 11644473600ULL) * 10000000ULL;
  // The 64-bit count is split into the two halves of FILETIME.
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

BOOL CRodizServerConfig::IsFirstFullLoad() const {
  // Evaluated once per process, by the first object asked. The answer therefore stays the same
  // after UpdateLastFullLoadTime has created the marker, and is shared by all instances.
  static const BOOL s_bFirst = [this] {
    const FILETIME ft = LastFullLoadTime();
    return ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0;
  }();
  return s_bFirst;
}

void CRodizServerConfig::UpdateLastFullLoadTime() const {
  try {
    // The file stays empty; creating or truncating it is enough, because only its modification
    // time is read.
    CFile file(MarkerFile(), CFile::modeCreate | CFile::modeWrite);
    file.Close();
  } catch (const CException&) {
    // silent: the marker is only a hint for the next load
  }
}
