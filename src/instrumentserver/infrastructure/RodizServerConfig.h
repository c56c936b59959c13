// The settings of instrument-server programs, read from (and defaults written back to) the
// application profile under the section the object names.
#pragma once

#include "AmbruleExport.h"
#include "DateTime.h"

// Holds nothing but the section name, so copies are cheap and objects with the same name see the
// same settings. Getters are const but may write defaults into the profile.
class AMBRULE_API CRodizServerConfig {
 public:
  explicit CRodizServerConfig(const CString& strName);
  CRodizServerConfig(const CRodizServerConfig&) = default;
  CRodizServerConfig& operator=(const CRodizServerConfig&) = default;

  CString NetworkProtocol() const;
  CString ServerAddress() const;
  CString DatabaseFilename() const;
  CString DatabaseDirectory() const;
  CString ConfigDirectory() const;
  int NumberOfQualifiedParameterInstances() const;
  CString DatabaseBackupFilepath() const;
  CString DailyBackupTime() const;
  int DailyBackupEnabled() const;
  int IncrementalBackupEnabled() const;
  CString TemplateDllFilenames() const;
  CString AnalysisExtensionDllFilenames() const;
  CString DebugLogFile() const;
  // Stored as text, unlike the other numeric settings; text without leading digits gives 0.
  int DebugLevel() const;
  CString DebugModules() const;
  CString ErrorLogFile() const;
  BOOL IsRemoveMeanAfterFiltering() const;
  BOOL IsDisplayTestOfRemoveMeanAfterFiltering() const;
  double GetHPRMinResolutionMM() const;
  void SetDatabaseBackupFilepath(const CString& str) const;
  void SetDailyBackupTime(const CString& str) const;
  void SetDailyBackupEnabled(int n) const;
  void SetIncrementalBackupEnabled(int n) const;

  CString VersionString() const;
  CString CopyrightString() const;
  // Zero in both halves if the marker file does not exist.
  FILETIME LastFullLoadTime() const;
  // Keeps its first answer for the whole process.
  BOOL IsFirstFullLoad() const;
  void UpdateLastFullLoadTime() const;

  // Filled by the first constructor, so it is empty until an instance exists, unless other code
  // sets it before.
  static CString m_NSARootDirectory;

 private:
  static void SetNSARootDirectory();
  // bWriteBack stores the value returned, whether it was read or defaulted.
  CString ReadString(LPCTSTR pszKey, const CString& strDefault, BOOL bWriteBack) const;
  int ReadInt(LPCTSTR pszKey, int nDefault, BOOL bWriteBack) const;
  CString MarkerFile() const;

  CString m_strName;
};
