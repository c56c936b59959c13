// The system configuration report appended to the trace log once per start.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "FileSystem.h"
#include "NumbersPrefs.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "SpyLogFile.h"

namespace {

// Builds the system configuration report as a run of text lines and appends it to the trace log.
// WriteSystemReport takes the log lock, opens the log once and passes the descriptor to a
// CReportWriter, through which WriteReport sends every line in a fixed order. What the caller did
// not supply comes from the kernel, /proc, the locale settings and the program file. The helpers
// turn a missing source into a neutral value such as 0, "C" or an empty set, so the report goes on
// without it.
const WCHAR kRule[] = u"----------------------------------------------------------------\n";

// "key : value" lines of /proc/cpuinfo for the first processor, and the union of its flags.
struct TCpuInfo {
  std::map<std::string, std::string> fields;
  std::set<std::string> flags;
};

// An unreadable file gives empty fields and flags, which the report then shows as zeros and no
// features.
TCpuInfo ReadCpuInfo() {
  TCpuInfo info;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) break;  // end of the first processor's block
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The key is padded before its colon, so trailing blanks and tabs must go for lookups to
    // match: "cpu family\t: 6" gives the key "cpu family" and the value "6".
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    // Splitting into whole words keeps "sse" from matching a processor that lists only "sse2".
    if (key == "flags") {
      std::istringstream words(value);
      std::string w;
      while (words >> w) info.flags.insert(w);
    }
    // emplace keeps the first value when a key occurs twice.
    info.fields.emplace(key, value);
  }
  return info;
}

// Physical memory in bytes from /proc/meminfo ("MemTotal", "MemAvailable"); 0 when unknown.
unsigned long long MemInfoBytes(const char* pszKey) {
  std::ifstream in("/proc/meminfo");
  std::string key;
  unsigned long long kb = 0;
  std::string unit;
  // Reads a name and a number, then drops the rest of the line so that the next read starts at a
  // name. "MemTotal: 16384 kB" gives 16384 * 1024 = 16777216 bytes. A line without a number in
  // second place ends the loop with 0.
  while (in >> key >> kb) {
    std::getline(in, unit);
    if (key == std::string(pszKey) + ":") return kb * 1024ULL;
  }
  return 0;
}

// Cuts the encoding from the first dot on: "fr_FR.UTF-8" becomes "fr_FR". Null and empty values
// both count as "C".
CString LocaleName(const char* pszValue) {
  if (pszValue == nullptr || *pszValue == 0) return CString(u"C");
  std::string s = pszValue;
  const size_t dot = s.find('.');
  if (dot != std::string::npos) s.erase(dot);
  return CString::FromUtf8(s);
}

// The system's default locale as the distribution configures it.
CString SystemLocaleName() {
  // The first LANG= line found wins; a file that is absent or has no such line lets the next one
  // be tried.
  for (const char* path : {"/etc/default/locale", "/etc/locale.conf"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("LANG=", 0) == 0) {
        std::string v = line.substr(5);
        // The length test keeps a lone quote from being taken as both the opening and the closing
        // one.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return LocaleName(v.c_str());
      }
    }
  }
  return CString(u"C");
}

// The order is the precedence of the POSIX locale variables; one that is set but empty counts as
// unset.
CString UserLocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return LocaleName(v);
  }
  return CString(u"C");
}

// Remembers the first failed write and skips the output of all later ones, so the caller checks
// Ok() once at the end. The descriptor stays the caller's to close.
class CReportWriter {
 public:
  explicit CReportWriter(int fd) : m_fd(fd) {}
  void Put(const CString& str) { m_ok = m_ok && WriteAllToFd(m_fd, ToSpyLogBytes(str)); }
  void Printf(const WCHAR* pszFormat, ...) {
    CString str;
    va_list args;
    va_start(args, pszFormat);
    str.FormatV(pszFormat, args);
    va_end(args);
    Put(str);
  }
  bool Ok() const { return m_ok; }

 private:
  int m_fd;
  bool m_ok = true;
};

const char16_t* OSVersionLine(int nCode) {
  switch (nCode) {
    case 1: return u"OS Version: Windows 95.\n";
    case 2: return u"OS Version: Windows 98.\n";
    case 3: return u"OS Version: Windows NT 4.\n";
    case 4: return u"OS Version: Windows 2000.\n";
    case 5: return u"OS Version: Windows Millenium Edition.\n";
    case 6: return u"OS Version: Windows XP.\n";
    case 7: return u"OS Version: Windows Server 2003 (or WinXP 64 bits).\n";
    case 8: return u"OS Version: Windows Vista.\n";
    default: return u"OS Version: unknown!\n";
  }
}

void WriteReport(CReportWriter& w, const TSystemReportInfo& info) {
  w.Put(kRule);
  w.Put(u"          System Configuration:\n");
  w.Put(kRule);
  // Put adds no time stamp, so the prefix is built here for this one line.
  w.Put(FormatSpyLogTimePrefix(SpyLogNow()) + u"Launching application.\n");
  w.Put(OSVersionLine(info.nOSVersionCode));

  CString strOS = info.strOSString, strService = info.strOSService;
  struct utsname un {};
  // uname fills only the texts the caller left empty; if it fails, they stay empty and their lines
  // print without a value.
  if ((strOS.IsEmpty() || strService.IsEmpty()) && ::uname(&un) == 0) {
    if (strOS.IsEmpty()) strOS = CString::FromUtf8(std::string(un.sysname) + " " + un.release);
    if (strService.IsEmpty()) strService = CString::FromUtf8(un.version);
  }
  w.Put(u"OS String: " + strOS + u"\n");
  w.Put(u"OS Service: " + strService + u"\n");
  w.Printf(u"OS is a %d bits platform.\n", static_cast<int>(sizeof(void*) * 8));
  w.Printf(u"Temp directory path: %s\n", QGetTempFolder().GetString());
  w.Printf(u"System default Language: %s\n", SystemLocaleName().GetString());
  w.Printf(u"User default Language: %s\n", UserLocaleName().GetString());

  // byte counts in 64 bits: today's memory sizes do not fit the 32-bit counts of old systems
  const double dMega = 1.0 / 1048576.0;
  w.Printf(u"Installed physical RAM: %s MBytes\n",
           FormatToDigits(6, 1, static_cast<double>(MemInfoBytes("MemTotal")) * dMega).GetString());
  w.Printf(u"Available physical RAM: %s MBytes\n",
           FormatToDigits(6, 1, static_cast<double>(MemInfoBytes("MemAvailable")) * dMega).GetString());
  // sysconf gives -1 on failure, which is reported as one processor.
  long nCpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  w.Printf(u"Number of processors: %d\n", static_cast<int>(nCpus > 0 ? nCpus : 1));

#if defined(__x86_64__)
  // Chosen by the build target, not by asking the processor. The code selects the name below, and
  // 0 also turns on the family names further down.
  const int nArch = 9;
#elif defined(__i386__)
  const int nArch = 0;
#elif defined(__ia64__)
  const int nArch = 6;
#else
  const int nArch = -1;
#endif
  const char16_t* pszArch = nArch == 0   ? u"Intel processor"
                            : nArch == 6 ? u"IA64 processor"
                            : nArch == 9 ? u"AMD64 processor"
                                         : u"unlisted unknown processor";
  w.Printf(u"Processor architecture: %s\n", pszArch);

  const TCpuInfo cpu = ReadCpuInfo();
  // A missing or non-numeric field reads as 0.
  auto field = [&](const char* key) {
    auto it = cpu.fields.find(key);
    return it == cpu.fields.end() ? 0 : std::atoi(it->second.c_str());
  };
  const int nLevel = field("cpu family");
  // Model in the high byte, stepping in the low one: model 158 and stepping 10 give 0x9E0A. The
  // masks keep either from spilling into the other.
  const int nRevision = ((field("model") & 0xFF) << 8) | (field("stepping") & 0xFF);
  CString strLevel, strRevision;
  strLevel.Format(u"0x%04X", nLevel);
  strRevision.Format(u"0x%04X", nRevision);
  if (nArch == 0) {
    if (nLevel == 3) strLevel = u"80386";
    if (nLevel == 4) strLevel = u"80486";
    if (nLevel == 5) strLevel = u"Pentium";
    if (nLevel == 6) strLevel = u"Intel Pentium Pro or Pentium II";
    // Unpacks the two bytes again: 0x0803 prints as "Model 0x08, Stepping 0x03".
    if (nLevel == 5 || nLevel == 6) strRevision.Format(u"Model 0x%02X, Stepping 0x%02X", nRevision >> 8, nRevision & 0xFF);
  }
  w.Printf(u"Processor level: %s\nProcessor Revision: %s\n", strLevel.GetString(), strRevision.GetString());

  static const struct {
    const char* pszFlag;
    const char16_t* pszText;
  } kFeatures[] = {
      {"mmx", u"The MMX instruction set is available."},
      {"3dnow", u"The 3D-Now instruction set is available."},
      {"sse", u"The SSE instruction set is available."},
      {"sse2", u"The SSE2 instruction set is available."},
      {"pae", u"The processor is PAE-enabled."},
  };
  for (const auto& f : kFeatures)
    if (cpu.flags.count(f.pszFlag)) w.Printf(u"Processor features: %s\n", f.pszText);

  w.Printf(u"Screen resolution: %d x %d\n", info.nScreenWidth, info.nScreenHeight);
  if (info.nColorBits >= 0)
    w.Printf(u"Color resolution: %d bits/pixel\n", info.nColorBits);
  else
    w.Put(u"Color resolution: unable to gather informations\n");

  w.Put(kRule);
  w.Put(u"          Quorlands Configuration:\n");
  w.Put(kRule);
  w.Put(info.strVersionText + u" " + info.strFullVersion + u"\n");
  w.Put(u"UNICODE version\n");
  w.Put(info.bNormalUserMode ? u"User mode: Normal (full access).\n" : u"User mode: Production (limited access).\n");
  w.Put(GetNumbersPrefs().m_bMetricSystem ? u"Using Metric system (millimeters).\n"
                                          : u"Using Imperial system (inches).\n");
  // Indexed directly by g_nInterfaceLanguage, so the order is fixed, and a new entry also needs
  // the upper bound of 6 in the test below raised.
  static const char16_t* const kLanguages[] = {u"French", u"English", u"German", u"Italian",
                                               u"Spanish", u"Japanese", u"Mandarin Chinese"};
  const int nLanguage = g_nInterfaceLanguage;
  if (nLanguage >= 0 && nLanguage <= 6)
    w.Printf(u"Language used in Quorlands: %s\n", kLanguages[nLanguage]);
  else
    w.Printf(u"Language used in Quorlands: %d (unknown)\n", nLanguage);

  WCHAR szExe[4096] = {};
  GetModuleFileName(nullptr, szExe, 4096);
  w.Put(CString(u"Application path: ") + szExe + u"\n");
  struct stat st {};
  // These zeros are printed when the file cannot be examined; otherwise the date is the program
  // file's last modification time in local time.
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  struct tm tm {};
  if (::stat(QPathToNative(szExe).c_str(), &st) == 0 && localtime_r(&st.st_mtime, &tm) != nullptr) {
    y = tm.tm_year + 1900;
    mo = tm.tm_mon + 1;
    d = tm.tm_mday;
    h = tm.tm_hour;
    mi = tm.tm_min;
    s = tm.tm_sec;
  }
  w.Printf(u"Application build date : %04d/%02d/%02d %02d:%02d:%02d.\n", y, mo, d, h, mi, s);

  w.Put(kRule);
  // Joined rather than passed as a format, so a '%' in the command line is printed as it stands.
  w.Put(u"cmdLine = " + info.strCommandLine + u"\n");
  w.Put(kRule);
  w.Put(u"opengl ICD driver informations :\n");
  w.Printf(u"File: %s\nCompany: %s\nDescription: %s\nFile version: %s\n", info.strGLDriverFile.GetString(),
           info.strGLDriverCompany.GetString(), info.strGLDriverDescription.GetString(),
           info.strGLDriverVersion.GetString());
}

}  // namespace

// The lock is held from opening to closing, so no line of another thread or instance falls inside
// the report. The caller's last error is saved before any of this work and put back after the lock
// is released.
void WriteSystemReport(const TSystemReportInfo& info) {
  const DWORD dwError = GetLastError();
  {
    CSpyLogLockScope lock;
    const int fd = OpenSpyLogForAppend();
    // without a log the report goes to the standard error, after a line that says why
    if (fd < 0) ReportLostSpyLogText("cannot be opened", std::string());
    try {
      // The standard error is only borrowed here: fd stays negative in that case, and the close
      // below is skipped.
      CReportWriter w(fd >= 0 ? fd : STDERR_FILENO);
      WriteReport(w, info);
      if (!w.Ok()) ReportLostSpyLogText("cannot be written", "(the rest of the system report)");
    } catch (const std::exception&) {
      // the rest of the report is skipped
    }
    if (fd >= 0) CloseSpyLogFd(fd);
  }
  SetLastError(dwError);
}
