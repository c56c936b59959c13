/*
 * Builds the path of a dated backup and removes backups that have grown old.
 * GetDocumentBackupFolder yields the folder that the other two functions take as strFolder; its
 * result can be empty, so it needs a test before use. Failures of the file system come back as an
 * empty string or a lower count.
 */
#include "DocumentBackup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "FileSystem.h"
#include "PrivateFolder.h"

namespace {

// The folder, ours and real: used as it is, or made (0700) when missing.
bool UsableFolder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && ::access(folder.c_str(), W_OK | X_OK) == 0;
  // Any failure other than a missing entry, such as a parent that may not be searched, refuses the
  // folder without trying to create it.
  if (errno != ENOENT) return false;
  if (::mkdir(folder.c_str(), 0700) != 0) return false;
  // Looks again after creating it: what stands at the path must still be a directory of this user.
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

CString GetDocumentBackupFolder() {
  const std::string data = QPathToNative(QGetUserDataFolder());
  if (data.empty() || QMakeFolders(data) != 0) return CString();
  const std::string own = data + "/" + CString(kDocumentBackupFolderName).ToUtf8();
  return UsableFolder(own) ? QPathFromNative(own) : CString();
}

CString MakeDocumentBackupName(const CString& strFolder, const CString& strTitle, const CTime& time) {
  CString strFile;
  strFile.Format(u"%s/%s.%.2d-%.2d-%.4d @ %.2dh %.2dm %.2ds.bak.qrl", strFolder.GetString(), strTitle.GetString(),
                 time.GetDay(), time.GetMonth(), time.GetYear(), time.GetHour(), time.GetMinute(), time.GetSecond());
  return strFile;
}

int PruneDocumentBackups(const CString& strFolder, const CTime& now) {
  const std::string folder = QPathToNative(strFolder);
  DIR* pDir = ::opendir(folder.c_str());
  if (pDir == nullptr) return 0;
  int nDeleted = 0;
  while (const dirent* e = ::readdir(pDir)) {
    const std::string name = e->d_name;
    if (name.size() < 4) continue;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".qrl") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Division drops the started hour: a file 168 h 59 min old counts as 168 and stays, at 169 h
    // it goes. A write time in the future gives zero or less and stays too.
    const std::int64_t nHours = (now.GetTime() - static_cast<std::int64_t>(st.st_mtime)) / 3600;
    if (nHours > kDocumentBackupMaxAgeHours && ::unlink(path.c_str()) == 0) ++nDeleted;
  }
  ::closedir(pDir);
  return nDeleted;
}
