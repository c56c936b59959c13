/*
 * Keeps the naming and follow-up choices for measured profiles and carries them through to files
 * on disk. CMeasurementIdentity loads its choices from the profile store when constructed and
 * writes them back only when SaveToRegistry is called. SaveMeasuredProfile picks a path,
 * WriteMeasuredProfile puts the data there, and BuildPostMeasurementScript turns the stored path
 * and treatment into command lines. The path has to be in the identity's m_strPath before the
 * script is built. CleanUpMeasuredProfiles separately deletes a folder's files by extension.
 */
#include "MeasurementIdentity.h"

#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystem.h"
#include "InstrumentInterfaceObject.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "VelkBridge.h"

namespace {

constexpr const WCHAR* kIdentitySection = u"Profilers";
constexpr UINT kDefaultName = 7008;
constexpr UINT kLevelDisplay = 7005;
constexpr UINT kDisplay = 7006;
constexpr UINT kLevel = 7007;
constexpr UINT kApplyTemplate = 7015;
constexpr int kZolyVelkPlus = 13;

BOOL EndsWithSeparator(const CString& str) {
  const int n = str.GetLength();
  return n > 0 && (str[n - 1] == u'\\' || str[n - 1] == u'/');
}

CString TempFolderWithSeparator() {
  CString folder = QGetTempFolder();
  if (!EndsWithSeparator(folder)) folder += u"\\";
  return folder;
}

int ProfileIntOf(const WCHAR* pszEntry, int nDefault) { return static_cast<int>(ShellGetProfileInt(kIdentitySection, pszEntry, nDefault)); }

}  // namespace

// The entry names and the section must match those in SaveToRegistry, or a saved choice is lost at
// the next start. With nothing stored, the profile is displayed but not levelled, and goes to the
// temporary folder.
CMeasurementIdentity::CMeasurementIdentity() {
  m_strFilename = ShellGetProfileString(kIdentitySection, u"Filename", LoadStringById(kDefaultName));
  m_strDirectory = ShellGetProfileString(kIdentitySection, u"Directory", TempFolderWithSeparator());
  m_nIncrement = ProfileIntOf(u"Increment", 1);
  m_nIncrementMode = ProfileIntOf(u"IncrementMode", 0);
  m_nPostTreatment = ProfileIntOf(u"PostTreatment", 0);
  m_bDisplayProfile = ProfileIntOf(u"bDisplayProfile", 1);
  m_bLevelProfile = ProfileIntOf(u"bLevelProfile", 0);
  m_strTemplateName = ShellGetProfileString(kIdentitySection, u"TemplateName", u"");
}

void CMeasurementIdentity::SaveToRegistry() const {
  ShellWriteProfileString(kIdentitySection, u"Filename", m_strFilename);
  ShellWriteProfileString(kIdentitySection, u"Directory", m_strDirectory);
  ShellWriteProfileInt(kIdentitySection, u"Increment", m_nIncrement);
  ShellWriteProfileInt(kIdentitySection, u"IncrementMode", m_nIncrementMode);
  ShellWriteProfileInt(kIdentitySection, u"PostTreatment", m_nPostTreatment);
  ShellWriteProfileInt(kIdentitySection, u"bDisplayProfile", m_bDisplayProfile);
  ShellWriteProfileInt(kIdentitySection, u"bLevelProfile", m_bLevelProfile);
  ShellWriteProfileString(kIdentitySection, u"TemplateName", m_strTemplateName);
}

// A template takes precedence over the display and level flags, which count only when the
// treatment is 0. Any other treatment, or both flags off, gives an empty text.
CString CMeasurementIdentity::GetDescription() const {
  if (m_nPostTreatment == 1) return LoadStringById(kApplyTemplate) + u" " + m_strTemplateName;
  if (m_nPostTreatment != 0) return CString();
  if (m_bDisplayProfile && m_bLevelProfile) return LoadStringById(kLevelDisplay);
  if (m_bDisplayProfile) return LoadStringById(kDisplay);
  if (m_bLevelProfile) return LoadStringById(kLevel);
  return CString();
}

CString MeasuredProfileExtension(const CInstrumentInterfaceObject* pDriver) {
  // A null driver is accepted and gets the general extension.
  return pDriver && pDriver->m_nInstrumentId == kZolyVelkPlus ? CString(u".prf") : CString(u".pro");
}

// Only works out the path; nothing is written to disk here. An empty directory is replaced in the
// identity itself, so the caller sees the folder that was chosen, whereas an added separator stays
// local.
CString SaveMeasuredProfile(const CInstrumentInterfaceObject* pDriver, CMeasurementIdentity& identity) {
  const CString extension = MeasuredProfileExtension(pDriver);
  if (identity.m_strDirectory.IsEmpty()) identity.m_strDirectory = TempFolderWithSeparator();
  // A folder typed without its final separator would otherwise prefix the file name.
  CString folder = identity.m_strDirectory;
  if (!EndsWithSeparator(folder)) folder += u"\\";
  // Without increment mode the same path comes back each time, whether or not a file is already
  // there.
  if (identity.m_nIncrementMode != 1) return folder + identity.m_strFilename + extension;
  // Tries numbers upward from the stored one: with Increment 3 and files for 3 and 4 present, the
  // path for 5 is returned. The identity's own number is not advanced, so the next call searches
  // from 3 again.
  for (int n = identity.m_nIncrement;; ++n) {
    const CString candidate = folder + identity.m_strFilename + FormatNumberWithPrefs(n) + extension;
    // Stopping at INT_MAX keeps ++n from overflowing; that last candidate is returned even if its
    // file exists.
    if (!PathFileExists(candidate) || n == INT_MAX) return candidate;
  }
}

BOOL WriteMeasuredProfile(const CString& strPath, const CKXObject* pProfile) {
  if (!pProfile || strPath.IsEmpty()) return FALSE;
  // The data first goes to a neighbouring file, so a save that fails halfway leaves an existing
  // profile as it was. Being in the same folder, the finished file only has to be renamed over the
  // target.
  const CString beside = strPath + u".saving";
  if (!SaveVelkObject(beside, pProfile)) {
    DeleteFile(beside);
    return FALSE;
  }
  if (!MoveFileEx(beside, strPath, MOVEFILE_REPLACE_EXISTING)) {
    SpyLogWrite(u"ERROR: unable to replace the profile file " + strPath);
    DeleteFile(beside);
    return FALSE;
  }
  return TRUE;
}

// The order of the lines is the order of the work: with a template, a new document comes first,
// then the profile is loaded into it, then the template is applied. Any other treatment gives the
// load line alone. Lines are added behind whatever the list already holds.
void BuildPostMeasurementScript(CStringList& lines, const CMeasurementIdentity& identity) {
  if (identity.m_nPostTreatment == 1) lines.AddTail(u"NEW_DOCUMENT");
  lines.AddTail(u"LOAD_STUDIABLE " + identity.m_strPath);
  if (identity.m_nPostTreatment == 1) lines.AddTail(u"APPLY_TEMPLATE " + identity.m_strTemplateName);
}

// Returns the number of files deleted, or -1 when the folder could not be used or an argument is
// empty; 0 therefore means that nothing was deleted. Subfolders are not entered.
int CleanUpMeasuredProfiles(const CString& strFolder, const CString& strExtension) {
  if (strFolder.IsEmpty() || strExtension.IsEmpty()) return -1;
  const std::string folder = QPathToNative(strFolder);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return -1;
  // The descriptor belongs to dir and is released by closedir, so it must not be closed
  // separately. Using it below ties each check and deletion to the folder that was opened, even if
  // its path is renamed meanwhile.
  const int dirFd = dirfd(dir);
  CString extension = strExtension;
  extension.MakeLower();
  int deleted = 0;
  while (dirent* entry = readdir(dir)) {
    CString name = CString::FromUtf8(entry->d_name);
    CString lower = name;
    lower.MakeLower();
    // Case is ignored, so "A.PRO" matches ".pro". The name must be longer than the extension,
    // which spares a file called just ".pro".
    if (lower.GetLength() <= extension.GetLength() || lower.Right(extension.GetLength()) != extension) continue;
    // Links and anything but a plain file stay, whatever their name.
    struct stat fs {};
    if (fstatat(dirFd, entry->d_name, &fs, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(fs.st_mode)) continue;
    // A file that cannot be removed is left out of the count and does not stop the loop.
    if (unlinkat(dirFd, entry->d_name, 0) == 0) ++deleted;
  }
  closedir(dir);
  return deleted;
}
