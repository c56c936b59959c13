#include "SpyLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

#include "FileSystem.h"
#include "OutputFiles.h"
#include "ShellState.h"
#include "SpyLogFile.h"
#include "SpyLogRedirect.h"
#include "Sync.h"
#include "TempFolder.h"

namespace {

std::mutex& ClockMutex() {
  static std::mutex m;
  return m;
}
SpyLogClock& Clock() {
  static SpyLogClock clock;
  return clock;
}

// Keeps the caller's last error across the log's own file calls, so that a caller can log a
// failure and then read its code.
class CLastErrorKeeper {
 public:
  CLastErrorKeeper() : m_dwError(GetLastError()), m_nErrno(errno) {}
  ~CLastErrorKeeper() {
    SetLastError(m_dwError);
    errno = m_nErrno;
  }
  CLastErrorKeeper(const CLastErrorKeeper&) = delete;
  CLastErrorKeeper& operator=(const CLastErrorKeeper&) = delete;

 private:
  DWORD m_dwError;
  int m_nErrno;
};

// The descriptor of a redirected log (kept open for the run), -1 for the shared log.
int g_fdRedirect = -1;

const char kRule[] = "----------------------------------------------------------------\n";

}  // namespace

// ---- shared with the report ----------------------------------------------------------------------

std::int64_t SpyLogNow() {
  SpyLogClock clock;
  {
    std::lock_guard<std::mutex> lock(ClockMutex());
    clock = Clock();
  }
  return clock ? clock() : static_cast<std::int64_t>(std::time(nullptr));
}

CString FormatSpyLogTimePrefix(std::int64_t t) {
  struct tm tm {};
  const time_t tt = static_cast<time_t>(t);
  int y = 0, mo = 0, d = 0, h = -1, mi = -1, s = -1;  // what the runtime gives when it cannot convert
  if (static_cast<std::int64_t>(tt) == t && localtime_r(&tt, &tm) != nullptr) {
    y = tm.tm_year + 1900;
    mo = tm.tm_mon + 1;
    d = tm.tm_mday;
    h = tm.tm_hour;
    mi = tm.tm_min;
    s = tm.tm_sec;
  }
  CString str;
  str.Format(u"%04d/%02d/%02d %02d:%02d:%02d  =  ", y, mo, d, h, mi, s);
  return str;
}

std::string ToSpyLogBytes(const CString& strText) {
  std::string out;
  out.reserve(static_cast<size_t>(strText.GetLength()) + 8);
  const std::u16string& s = strText.str();
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'\n') {
      out += "\r\n";
    } else if (c <= 0xFF) {
      out += static_cast<char>(c);
    } else {
      // no 8-bit form: one '?' per character, a surrogate pair counting as one
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
      out += '?';
    }
  }
  return out;
}

bool WriteAllToFd(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {
// The folder the lock file was opened in by the outermost holder, while it holds the lock.
std::string g_strLockFolder;
}  // namespace

int OpenSpyLogForAppend() {
  if (g_fdRedirect >= 0) return ::fcntl(g_fdRedirect, F_DUPFD_CLOEXEC, 0);
  // created on first write, so that a process that did not start the run (a tool, a test) keeps
  // its lines too; in the folder the lock was just taken in, which was checked then
  constexpr int nFlags = O_WRONLY | O_APPEND | O_CREAT;
  if (!g_strLockFolder.empty()) return QOpenNoFollow(g_strLockFolder + QPathToNative(SPY_LOG_FILE_NAME), nFlags, 0600);
  return QOpenPrivateTempFile(SPY_LOG_FILE_NAME, nFlags, 0600);
}

// Each line goes to the system at once (no buffering in the process), so a crash of the program
// loses nothing; syncing the disk per line would slow every caller for no gain.
void CloseSpyLogFd(int fd) { ::close(fd); }

namespace {

// The lock across processes: an flock on a file of its own beside the log, held for the whole file
// work of a line, a report or the start of a run. Another instance that writes while this one moves
// the log aside thus finds either the old log or the new one, never the gap between them, and lines
// of two instances never interleave. Taken by the outermost holder of the process-wide section only
// (flock is per open file, so a nested open would wait for itself).
int g_nLockDepth = 0;
int g_fdProcessLock = -1;

}  // namespace

void SpyLogLockEnter() {
  GetSpyLogLock().Lock();
  if (g_nLockDepth++ > 0 || g_fdRedirect >= 0) return;
  CLastErrorKeeper keep;
  // The folder is checked once for the lock file and the log: each check costs system calls.
  const CString strFolder = QGetTempFolder();
  if (strFolder.IsEmpty()) return;
  g_strLockFolder = QPathToNative(strFolder);
  g_fdProcessLock = QOpenNoFollow(g_strLockFolder + QPathToNative(SPY_LOG_LOCK_FILE_NAME), O_RDWR | O_CREAT, 0600);
  // without the lock file (no usable temporary folder) the log cannot be opened either, and the
  // line goes to the standard error
  if (g_fdProcessLock < 0) {
    g_strLockFolder.clear();
    return;
  }
  while (::flock(g_fdProcessLock, LOCK_EX) != 0 && errno == EINTR) {
  }
}

void SpyLogLockLeave() {
  if (--g_nLockDepth == 0 && g_fdProcessLock >= 0) {
    ::close(g_fdProcessLock);  // releases the flock
    g_fdProcessLock = -1;
    g_strLockFolder.clear();
  }
  GetSpyLogLock().Unlock();
}

void ReportLostSpyLogText(const char* pszWhy, const std::string& bytes) {
  std::string text = "trace log " + QPathToNative(GetSpyLogPath()) + " " + pszWhy + "; its text follows\n" + bytes;
  if (text.back() != '\n') text += '\n';
  WriteAllToFd(STDERR_FILENO, text);
}

// ---- interface -----------------------------------------------------------------------------------

void SetSpyLogClock(SpyLogClock clock) {
  std::lock_guard<std::mutex> lock(ClockMutex());
  Clock() = std::move(clock);
}

CString GetSpyLogPath() {
  CLastErrorKeeper keep;
  return QGetTempFolder() + SPY_LOG_FILE_NAME;
}

CCriticalSection& GetSpyLogLock() {
  // never destroyed: code that runs during the process's exit may still log
  static CCriticalSection* s_pLock = new CCriticalSection;
  return *s_pLock;
}

void SpyLogPrintf(const WCHAR* pszFormat, ...) {
  CString str;
  va_list args;
  va_start(args, pszFormat);
  try {
    str.FormatV(pszFormat, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  SpyLogWrite(std::move(str));
}

void SpyLogWrite(CString strText) {
  CLastErrorKeeper keep;
  CSpyLogLockScope lock;
  try {
    CString strLine = FormatSpyLogTimePrefix(SpyLogNow());
    strLine += strText;
    if (strLine.IsEmpty() || strLine[strLine.GetLength() - 1] != u'\n') strLine += u'\n';
    const std::string bytes = ToSpyLogBytes(strLine);
    const int fd = OpenSpyLogForAppend();
    if (fd < 0) {
      ReportLostSpyLogText("cannot be opened", bytes);
      return;
    }
    if (IsDebugOutputEnabled()) WriteDebugOutput(strLine);
    const bool bWritten = WriteAllToFd(fd, bytes);
    CloseSpyLogFd(fd);
    if (!bWritten) ReportLostSpyLogText("cannot be written", bytes);
  } catch (const std::exception&) {
    // the log never stops its caller, but says that a line is missing
    static const char kLost[] = "trace log: a line could not be formatted and is lost\n";
    WriteAllToFd(STDERR_FILENO, kLost);
  }
}

namespace {

// A log of one's own is an output like every other: appended to through the output layer, which
// opens it without waiting or following a link and takes nothing but a regular file (in a batch run,
// with one link), so that no FIFO holds the process and no device or other file takes the trace.
int OpenRegularLogFile(const std::string& path) {
  COutputFile log;
  // Never through a link, dangling or not: a run's log is one of its outputs.
  if (!log.OpenAppend(path, false, true)) return -1;
  return log.ReleaseDescriptor();
}

}  // namespace

BOOL RedirectSpyLog(const CString& strPath) {
  // The process's section only: the lock file beside the shared log is what a redirected log avoids.
  CCriticalSection& section = GetSpyLogLock();
  section.Lock();
  if (g_fdRedirect > STDERR_FILENO) ::close(g_fdRedirect);
  g_fdRedirect = STDERR_FILENO;
  int fd = -1;
  if (!strPath.IsEmpty()) fd = OpenRegularLogFile(QPathToNative(strPath));
  if (fd >= 0) g_fdRedirect = fd;
  section.Unlock();
  return strPath.IsEmpty() || fd >= 0;
}

BOOL IsSpyLogRedirected() { return g_fdRedirect >= 0 ? TRUE : FALSE; }

void BackupSpyLog() {
  if (g_fdRedirect >= 0) return;  // a log of one's own is never rotated
  CLastErrorKeeper keep;
  CSpyLogLockScope lock;
  const CString strLogPath = GetSpyLogPath();
  const std::string folder = QPathToNative(QGetTempFolder());
  if (folder.empty()) return;

  CString strBackupPath;
  bool bKeepOldLog = false;  // the previous log could not be moved: append to it instead
  const int fdOld = QOpenPrivateTempFile(SPY_LOG_FILE_NAME, O_RDONLY);
  if (fdOld >= 0) {
    struct stat st {};
    const bool bStat = ::fstat(fdOld, &st) == 0;
    ::close(fdOld);
    if (bStat && S_ISREG(st.st_mode)) {
      struct tm tm {};
      const time_t atime = st.st_atime;
      if (localtime_r(&atime, &tm) == nullptr) tm = {};
      strBackupPath.Format(u"%s.%02d-%02d-%04d @ %02dh %02dm %02ds.tmp", strLogPath.GetString(), tm.tm_mday,
                           tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
      // rename replaces a backup of the same name (one made within the same second)
      if (::rename(QPathToNative(strLogPath).c_str(), QPathToNative(strBackupPath).c_str()) != 0) {
        strBackupPath.Empty();
        bKeepOldLog = true;
      }
    }

    // backups last written more than a week ago go
    const std::string prefix = QPathToNative(SPY_LOG_FILE_NAME) + ".";
    if (DIR* dir = ::opendir(folder.c_str())) {
      const std::int64_t now = SpyLogNow();
      while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat sb {};
        if (::fstatat(::dirfd(dir), name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(sb.st_mode) && !S_ISLNK(sb.st_mode)) continue;
        const std::int64_t nAgeHours = (now - static_cast<std::int64_t>(sb.st_mtime)) / 3600;
        if (nAgeHours > 168) ::unlinkat(::dirfd(dir), name.c_str(), 0);
      }
      ::closedir(dir);
    }
  }

  std::string header =
      "This file is automatically created by the Quorlands application.\n"
      "It will be used only for technical support by Arvelo Quint.\n";
  header += kRule;
  CString strHeader = CString::FromUtf8(header);
  if (!strBackupPath.IsEmpty()) strHeader += u"Backup file: " + strBackupPath + u"\n\n";
  CString strUsual;
  const CString strSubstitute = QGetTempFolderSubstitute(&strUsual);
  if (!strSubstitute.IsEmpty())
    strHeader += u"Temporary folder: " + strSubstitute + u" (" + strUsual + u" is not private to this user)\n\n";
  const std::string bytes = ToSpyLogBytes(strHeader);
  const int fd = QOpenPrivateTempFile(SPY_LOG_FILE_NAME,
                                      bKeepOldLog ? (O_WRONLY | O_APPEND | O_CREAT) : (O_WRONLY | O_CREAT | O_TRUNC), 0600);
  if (fd < 0) {
    ReportLostSpyLogText("cannot be created", bytes);
    return;
  }
  const bool bWritten = WriteAllToFd(fd, bytes);
  CloseSpyLogFd(fd);
  if (!bWritten) ReportLostSpyLogText("cannot be written", bytes);
}

// ---- printer and pixel-format dumps --------------------------------------------------------------

namespace {

struct TPaper {
  short nCode;
  const char16_t* pszName;
};

const TPaper kPapers[] = {
    {1, u"Letter, 8 1/2- by 11-inches"},
    {5, u"Legal, 8 1/2- by 14-inches"},
    {16, u"10- by 14-inch sheet"},
    {17, u"11- by 17-inch sheet"},
    {8, u"A3 sheet, 297- by 420-millimeters"},
    {9, u"A4 sheet, 210- by 297-millimeters"},
    {10, u"A4 small sheet, 210- by 297-millimeters"},
    {11, u"A5 sheet, 148- by 210-millimeters"},
    {12, u"B4 sheet, 250- by 354-millimeters"},
    {13, u"B5 sheet, 182- by 257-millimeter paper"},
    {24, u"C Sheet, 17- by 22-inches"},
    {25, u"D Sheet, 22- by 34-inches"},
    {19, u"#9 Envelope, 3 7/8- by 8 7/8-inches"},
    {20, u"#10 Envelope, 4 1/8- by 9 1/2-inches"},
    {21, u"#11 Envelope, 4 1/2- by 10 3/8-inches"},
    {22, u"#12 Envelope, 4 3/4- by 11-inches"},
    {23, u"#14 Envelope, 5- by 11 1/2-inches"},
    {28, u"C5 Envelope, 162- by 229-millimeters"},
    {29, u"C3 Envelope, 324- by 458-millimeters"},
    {30, u"C4 Envelope, 229- by 324-millimeters"},
    {31, u"C6 Envelope, 114- by 162-millimeters"},
    {32, u"C65 Envelope, 114- by 229-millimeters"},
    {33, u"B4 Envelope, 250- by 353-millimeters"},
    {34, u"B5 Envelope, 176- by 250-millimeters"},
    {35, u"B6 Envelope, 176- by 125-millimeters"},
    {27, u"DL Envelope, 110- by 220-millimeters"},
    {36, u"Italy Envelope, 110- by 230-millimeters"},
    {37, u"Monarch Envelope, 3 7/8- by 7 1/2-inches"},
    {38, u"6 3/4 Envelope, 3 5/8- by 6 1/2-inches"},
    {26, u"E Sheet, 34- by 44-inches"},
    {7, u"Executive, 7 1/4- by 10 1/2-inches"},
    {39, u"US Std Fanfold, 14 7/8- by 11-inches"},
    {40, u"German Std Fanfold, 8 1/2- by 12-inches"},
    {41, u"German Legal Fanfold, 8 \u00BD- by 13-inches"},
    {14, u"Folio, 8 1/2- by 13-inch paper"},
    {118, u"Windows 2000/XP: DMPAPER_PENV_10_ROTATED"},
    {4, u"Ledger, 17- by 11-inches"},
    {2, u"Letter Small, 8 1/2- by 11-inches"},
    {18, u"Note, 8 1/2- by 11-inches"},
    {15, u"Quarto, 215- by 275-millimeter paper"},
    {6, u"Statement, 5 1/2- by 8 1/2-inches"},
    {3, u"Tabloid, 11- by 17-inches"},
};

}  // namespace

CString GetPaperSizeName(short nPaperCode) {
  for (const TPaper& p : kPapers)
    if (p.nCode == nPaperCode) return CString(p.pszName);
  return CString(u"unknown paper size");
}

void LogPrinterSettings(const CString& strDeviceName, DWORD dwDriverVersion, int nOrientation, short nPaperSize) {
  SpyLogPrintf(u"INFOS: Device name: %s.\n", strDeviceName.GetString());
  SpyLogPrintf(u"INFOS: Driver version: %u.\n", static_cast<unsigned>(dwDriverVersion));
  SpyLogPrintf(u"INFOS: Page Orientation: %s.\n", nOrientation == 1 ? u"portrait" : u"landscape");
  SpyLogPrintf(u"INFOS: Paper type: %s.\n", GetPaperSizeName(nPaperSize).GetString());
}

void LogPixelFormatFields(const TPixelFormatFields& f, const CString& strPrefix) {
  const WCHAR* p = strPrefix.GetString();
  SpyLogPrintf(u"%s PixelType  = %d", p, f.nPixelType);
  SpyLogPrintf(u"%s LayerType  = %d", p, f.nLayerType);
  SpyLogPrintf(u"%s AlphaBits  = %d", p, f.nAlphaBits);
  SpyLogPrintf(u"%s AlphaShift = %d", p, f.nAlphaShift);
  SpyLogPrintf(u"%s RedBits    = %d", p, f.nRedBits);
  SpyLogPrintf(u"%s RedShift   = %d", p, f.nRedShift);
  SpyLogPrintf(u"%s GreenBits  = %d", p, f.nGreenBits);
  SpyLogPrintf(u"%s GreenShift = %d", p, f.nGreenShift);
  SpyLogPrintf(u"%s BlueBits   = %d", p, f.nBlueBits);
  SpyLogPrintf(u"%s BlueShift  = %d", p, f.nBlueShift);
  SpyLogPrintf(u"%s AuxBuffers = %d", p, f.nAuxBuffers);
  static const struct {
    DWORD dwFlag;
    const char16_t* pszName;
  } kFlags[] = {
      {0x00000004, u"PFD_DRAW_TO_WINDOW"},      {0x00000008, u"PFD_DRAW_TO_BITMAP"},
      {0x00000010, u"PFD_SUPPORT_GDI"},         {0x00000020, u"PFD_SUPPORT_OPENGL"},
      {0x00001000, u"PFD_GENERIC_ACCELERATED"}, {0x00000040, u"PFD_GENERIC_FORMAT"},
      {0x00000080, u"PFD_NEED_PALETTE"},        {0x00000100, u"PFD_NEED_SYSTEM_PALETTE"},
      {0x00000002, u"PFD_STEREO"},              {0x00000001, u"PFD_DOUBLEBUFFER"},
      {0x00000800, u"PFD_SWAP_LAYER_BUFFERS"},
  };
  for (const auto& flag : kFlags)
    if (f.dwFlags & flag.dwFlag) SpyLogPrintf(u"%s %s", p, flag.pszName);
}
