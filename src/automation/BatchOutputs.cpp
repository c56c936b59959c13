#include "BatchOutputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FileSystem.h"
#include "KXDocument.h"
#include "OutputFiles.h"
#include "PageViewHost.h"

namespace {

CString g_strOutputFolder;

// The extended attribute naming the data file a saved document was made from: two data files that
// share a stem never replace each other's document.
constexpr char kDataAttribute[] = "user.quorlands_data";

// The one name of a file whatever the spelling of its path ("./x", "d/../d/x", a link to it): the
// same-stem rule compares these.
std::string CanonicalNative(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string DataAttribute(const std::string& path) {
  char value[4096];
  const ssize_t n = ::lgetxattr(path.c_str(), kDataAttribute, value, sizeof value);
  return n > 0 ? std::string(value, static_cast<size_t>(n)) : std::string();
}

// The output folder locked against the other runs that save into it, from the check of the name to
// the rename over it: two runs of one stem cannot both find the name free.
class CFolderLock {
 public:
  explicit CFolderLock(const std::string& folder)
      : m_fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_fd >= 0)
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~CFolderLock() {
    if (m_fd >= 0) ::close(m_fd);  // releases the lock
  }
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;

 private:
  int m_fd;
};

CString ErrnoText(int nErrno) { return CString::FromUtf8(std::strerror(nErrno)); }

}  // namespace

std::string AbsoluteNative(const CString& strPath) {
  std::string path = QPathToNative(strPath);
  if (!path.empty() && path[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  return path;
}

void SetBatchOutputFolder(const CString& strFolder) {
  g_strOutputFolder = strFolder;
  if (!g_strOutputFolder.IsEmpty() && g_strOutputFolder.Right(1) != u"/" && g_strOutputFolder.Right(1) != u"\\")
    g_strOutputFolder += u"/";
}

CString GetBatchOutputFolder() { return g_strOutputFolder; }

CString BatchOutputPath(const CString& strName) {
  if (g_strOutputFolder.IsEmpty() || strName.IsEmpty() || strName[0] == u'/' || strName[0] == u'\\') return strName;
  return g_strOutputFolder + strName;
}

CString RefusedBatchDocument(const CString& strPath, const CString& strData) {
  const std::string dest = QPathToNative(strPath);
  struct stat st {};
  if (::lstat(dest.c_str(), &st) != 0) return CString();
  if (!S_ISREG(st.st_mode)) return u"the document was not saved: " + strPath + u" is a link or no regular file";
  const std::string previous = DataAttribute(dest);
  if (!previous.empty() && CanonicalNative(previous) != CanonicalNative(AbsoluteNative(strData)))
    return u"the document was not saved: " + strPath + u" holds the results of " + QPathFromNative(previous);
  return CString();
}

// The document goes to a new name beside the destination, then is renamed over it: a rename
// replaces a link planted at the name instead of writing through it, and the destination is checked
// to be a regular file (or nothing) first, under the folder's lock.
BOOL SaveBatchDocument(CKXDocument* pDocument, const CString& strPath, const CString& strData, CString& strWhy) {
  const std::string dest = QPathToNative(strPath);
  const std::string source = CanonicalNative(AbsoluteNative(strData));
  CFolderLock lock(QFolderOf(dest));
  strWhy = RefusedBatchDocument(strPath, strData);
  if (!strWhy.IsEmpty()) return FALSE;
  const std::string temporary = QBeginBeside(dest);
  if (temporary.empty()) {
    strWhy = u"the document was not saved as " + strPath + u": " + ErrnoText(errno);
    return FALSE;
  }
  // What a save under the destination's name does, with the file written under the new name first:
  // the statistics results file goes beside the destination, not beside the new name.
  if (!pDocument->OnSaveDocument(QPathFromNative(temporary))) {
    QDropBeside(temporary);
    strWhy = u"the document was not saved as " + strPath;
    return FALSE;
  }
  // Best effort: a file system without extended attributes saves the document all the same.
  ::lsetxattr(temporary.c_str(), kDataAttribute, source.data(), source.size(), 0);
  if (!QCommitBeside(temporary, dest)) {
    strWhy = u"the document was not saved: " + strPath + u" is a link or no regular file";
    return FALSE;
  }
  pDocument->SetPathName(strPath, FALSE);
  pDocument->m_bSerializeOK = TRUE;
  return TRUE;
}

BOOL ExportBatchResults(CKXDocument* pDocument, const CString& strTable, const CString& strData, CString& strWritten) {
  strWritten.Empty();
  IPageViewHost* host = GetPageViewHost();
  if (!pDocument || !host) return FALSE;
  // The row names the data file it was computed from, whatever the document is called.
  const CString saved = pDocument->GetPathName(), title = pDocument->GetTitle();
  pDocument->SetPathName(QPathFromNative(AbsoluteNative(strData)), FALSE);
  const size_t nBefore = QOutputsWritten().size();
  const BOOL bExported = host->ExportDocumentResults(pDocument, strTable);
  pDocument->SetPathName(saved, FALSE);
  pDocument->SetTitle(title);
  const auto written = QOutputsWritten();
  for (size_t i = nBefore; i < written.size(); ++i) strWritten = QPathFromNative(written[i]);
  return bExported;
}
