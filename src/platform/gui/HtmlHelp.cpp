/*
 * Turns a help address into the real path of a file inside the configured help folder and hands it
 * to an opener, by default the desktop's. HtmlHelp checks the command, cuts the address down to
 * its file, resolves it and compares it with the folder before opening. Folder and opener are
 * process-wide, and the folder must be set first.
 */
#include "HtmlHelp.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <climits>
#include <cstdlib>
#include <thread>

#include "FileSystem.h"

extern char** environ;

namespace {

CString g_strHelpFolder;

BOOL OpenWithDesktop(const std::string& strFile) {
  char opener[] = "xdg-open";
  char* argv[] = {opener, const_cast<char*>(strFile.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return FALSE;
  // The child has to be waited for or it stays behind as a zombie; a detached thread does so
  // without holding up the caller.
  std::thread([pid]() {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return TRUE;
}

PFN_HELP_FILE_OPENER g_pfnOpener = &OpenWithDesktop;

// The real path (links and ".." resolved), empty when it does not exist.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string FileSystemPath(const CString& s) {
  std::string p = s.ToUtf8();
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace

void QSetHelpFolder(const CString& strFolder) { g_strHelpFolder = strFolder; }
CString QGetHelpFolder() { return g_strHelpFolder; }

PFN_HELP_FILE_OPENER QSetHelpFileOpener(PFN_HELP_FILE_OPENER pfn) {
  PFN_HELP_FILE_OPENER old = g_pfnOpener;
  g_pfnOpener = pfn ? pfn : &OpenWithDesktop;
  return old;
}

HWND HtmlHelp(HWND, LPCTSTR pszFile, UINT uCommand, DWORD_PTR) {
  if (uCommand != HH_DISPLAY_TOPIC || !pszFile) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CString address(pszFile);
  const int sep = address.Find(u"::");
  // "a.chm::/t.htm>main" becomes "a.chm". The window name needs its own cut below only when there
  // is no topic to take it along.
  CString file = sep >= 0 ? address.Left(sep) : address;
  if (sep < 0) {
    const int window = file.ReverseFind(u'>');
    if (window >= 0) file = file.Left(window);
  }
  if (file.IsEmpty()) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string real = RealPath(FileSystemPath(file));
  struct stat st {};
  if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::string folder = g_strHelpFolder.IsEmpty() ? std::string() : RealPath(FileSystemPath(g_strHelpFolder));
  // Both paths are resolved first, so links and ".." cannot disguise a file's place. The added
  // slash keeps "/help2/a" from matching the folder "/help".
  if (folder.empty() || real.compare(0, folder.size() + 1, folder + "/") != 0) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!g_pfnOpener(real)) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  ::SetLastError(0);
  return nullptr;
}
