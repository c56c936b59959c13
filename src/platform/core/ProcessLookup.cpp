#include "ProcessLookup.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "WinError.h"

extern char** environ;

namespace {

std::string OsPath(const CString& str) {
  CString s = str;
  s.Replace(u'\\', u'/');
  return s.ToUtf8();
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd >= 0 ? static_cast<int>(fd) : -1;
#else
  (void)pid;
  return -1;
#endif
}

std::string ReadExeLink(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buf[PATH_MAX + 1];
  const ssize_t n = readlink(link.c_str(), buf, PATH_MAX);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string RealPath(const std::string& path) {
  char* p = realpath(path.c_str(), nullptr);
  if (!p) return std::string();
  std::string s(p);
  std::free(p);
  return s;
}

// What a "#!" script asks the kernel to run: the interpreter's resolved path, or, for "env", the
// name env looks up. Empty for a file that is no script.
struct TScriptInterpreter {
  std::string path;      // resolved; empty when env finds the interpreter
  std::string envName;   // the program env runs
  bool IsScript() const { return !path.empty() || !envName.empty(); }
};

TScriptInterpreter ReadScriptInterpreter(const std::string& script) {
  TScriptInterpreter result;
  // Only a plain file is read: opening a named pipe would wait for a writer.
  struct stat st {};
  if (stat(script.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return result;
  std::ifstream in(script, std::ios::binary);
  char head[256] = {};
  in.read(head, sizeof head - 1);
  const std::string line(head, static_cast<size_t>(in.gcount()));
  if (line.rfind("#!", 0) != 0) return result;
  std::vector<std::string> words;
  size_t i = 2;
  while (i < line.size() && line[i] != '\n') {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\n' && line[end] != '\r') ++end;
    if (end > i) words.push_back(line.substr(i, end - i));
    i = end;
    while (i < line.size() && line[i] == '\r') ++i;
  }
  if (words.empty()) return result;
  const std::string interpreter = RealPath(words[0]);
  const size_t slash = words[0].rfind('/');
  if (words[0].substr(slash == std::string::npos ? 0 : slash + 1) == "env") {
    for (size_t k = 1; k < words.size(); ++k)
      if (words[k][0] != '-' && words[k].find('=') == std::string::npos) {
        result.envName = words[k];
        break;
      }
    if (!result.envName.empty()) return result;
  }
  result.path = interpreter;
  return result;
}

bool OwnedByUs(pid_t pid) {
  struct stat st {};
  return stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == geteuid();
}

// The process's arguments (bounded: only the first few are looked at).
std::vector<std::string> ReadCommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string raw(8192, '\0');
  in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
  raw.resize(static_cast<size_t>(in.gcount()));
  std::vector<std::string> args;
  for (size_t start = 0; start < raw.size();) {
    const size_t end = raw.find('\0', start);
    args.push_back(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

// Whether the process is the script's interpreter running that very file: its program is the
// interpreter the script names and its first argument that is no option names the script (a relative
// name is taken from the process's working folder). Only our own processes are looked at.
bool RunsScript(pid_t pid, const std::string& strScript, const TScriptInterpreter& interpreter) {
  if (!OwnedByUs(pid)) return false;
  const std::string exe = ReadExeLink(pid);
  if (exe.empty()) return false;
  if (!interpreter.path.empty()) {
    if (exe != interpreter.path) return false;
  } else {
    // env finds e.g. "python3" as /usr/bin/python3.11.
    const std::string name = exe.substr(exe.rfind('/') + 1);
    if (name.rfind(interpreter.envName, 0) != 0) return false;
  }
  const std::vector<std::string> args = ReadCommandLine(pid);
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      if (i + 1 >= args.size()) return false;
      i += 1;
    } else if (a.empty() || a[0] == '-') {
      continue;
    }
    const std::string& name = args[i];
    const std::string full = name[0] == '/' ? name : "/proc/" + std::to_string(pid) + "/cwd/" + name;
    return RealPath(full) == strScript;
  }
  return false;
}

// The numeric entries of /proc; FALSE when it cannot be read.
bool ReadProcessIds(std::vector<DWORD>& ids) {
  DIR* d = opendir("/proc");
  if (!d) return false;
  while (const dirent* e = readdir(d)) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(e->d_name, &end, 10);
    if (end != e->d_name && *end == '\0' && v > 0 && v <= 0xFFFFFFFFul) ids.push_back(static_cast<DWORD>(v));
  }
  closedir(d);
  return true;
}

IProcessWindowLookup*& WindowLookup() {
  static IProcessWindowLookup* p = nullptr;
  return p;
}

}  // namespace

// ---- CChildProcess -------------------------------------------------------------------------------

CChildProcess::~CChildProcess() { Release(); }

CChildProcess::CChildProcess(CChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_pidfd(other.m_pidfd), m_bReaped(other.m_bReaped) {
  other.m_pid = 0, other.m_pidfd = -1, other.m_bReaped = false;
}

CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept {
  if (this != &other) {
    Release();
    m_pid = other.m_pid, m_pidfd = other.m_pidfd, m_bReaped = other.m_bReaped;
    other.m_pid = 0, other.m_pidfd = -1, other.m_bReaped = false;
  }
  return *this;
}

void CChildProcess::Release() {
  if (m_pid > 0 && !m_bReaped) {
    if (!IsRunning()) {
      waitpid(m_pid, nullptr, WNOHANG);
    } else {
      // A child let go while it runs is still ours to reap: a waiter of its own collects it when it
      // ends, so it never lingers as a zombie for the rest of the run.
      const pid_t pid = m_pid;
      std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    }
  }
  if (m_pidfd >= 0) close(m_pidfd);
  m_pid = 0, m_pidfd = -1, m_bReaped = false;
}

BOOL CChildProcess::Start(const CString& strProgram, const std::vector<CString>& arguments) {
  if (m_pid > 0 || strProgram.IsEmpty()) return FALSE;
  std::vector<std::string> args;
  args.push_back(OsPath(strProgram));
  for (const CString& a : arguments) args.push_back(a.ToUtf8());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return FALSE;
  // Our own child cannot be reaped (and its id reused) before we wait for it, so the descriptor
  // opened now names this very process.
  m_pid = pid;
  m_pidfd = OpenPidfd(pid);
  m_bReaped = false;
  return TRUE;
}

BOOL CChildProcess::IsRunning() const {
  if (m_pid <= 0 || m_bReaped) return FALSE;
  if (m_pidfd >= 0) {
    pollfd p{m_pidfd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;  // readable once the process has ended
  }
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return FALSE;
  return info.si_pid == 0;
}

DWORD CChildProcess::GetRunningProcessId() const { return IsRunning() ? static_cast<DWORD>(m_pid) : 0; }

CString CChildProcess::GetExePath() const {
  if (!IsRunning()) return CString();
  const std::string path = ReadExeLink(m_pid);
  // Still running after the read: the link was this child's.
  if (path.empty() || !IsRunning()) return CString();
  return CString::FromUtf8(path);
}

BOOL CChildProcess::Wait(DWORD nMilliseconds) {
  if (m_pid <= 0) return FALSE;
  if (m_bReaped) return TRUE;
  if (m_pidfd >= 0) {
    pollfd p{m_pidfd, POLLIN, 0};
    const int timeout = nMilliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(nMilliseconds, INT_MAX));
    int r;
    do r = poll(&p, 1, timeout);
    while (r < 0 && errno == EINTR);
    if (r <= 0) return FALSE;
  } else {
    for (DWORD waited = 0; IsRunning(); waited += 10) {
      if (nMilliseconds != INFINITE && waited >= nMilliseconds) return FALSE;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  int status = 0;
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_bReaped = true;
  return TRUE;
}

BOOL CChildProcess::Terminate() {
  if (!IsRunning()) return FALSE;
#ifdef SYS_pidfd_send_signal
  if (m_pidfd >= 0) return syscall(SYS_pidfd_send_signal, m_pidfd, SIGTERM, nullptr, 0) == 0;
#endif
  return kill(m_pid, SIGTERM) == 0;  // unreaped child: the id is still ours
}

// ---- system-wide lookups -------------------------------------------------------------------------

std::vector<DWORD> ListProcessIds() {
  std::vector<DWORD> ids;
  ReadProcessIds(ids);
  return ids;
}

CString GetProcessExePath(DWORD nProcessId) {
  if (nProcessId == 0) return CString();
  return CString::FromUtf8(ReadExeLink(static_cast<pid_t>(nProcessId)));
}

CString ResolveProgramPath(const CString& strProgram) {
  if (strProgram.IsEmpty()) return CString();
  char* p = realpath(OsPath(strProgram).c_str(), nullptr);
  if (!p) return CString();
  CString s = CString::FromUtf8(p);
  std::free(p);
  return s;
}

int CountProcessesByExePath(const CString& strProgram) {
  std::vector<DWORD> ids;
  if (!ReadProcessIds(ids)) return -1;
  const CString strResolved = ResolveProgramPath(strProgram);
  if (strResolved.IsEmpty()) return 0;
  // A script runs as its interpreter: the process's program is the interpreter, not the script.
  const std::string script = strResolved.ToUtf8();
  const TScriptInterpreter interpreter = ReadScriptInterpreter(script);
  int n = 0;
  for (DWORD id : ids)
    if (GetProcessExePath(id) == strResolved ||
        (interpreter.IsScript() && RunsScript(static_cast<pid_t>(id), script, interpreter)))
      ++n;
  return n;
}

void SetProcessWindowLookup(IProcessWindowLookup* pLookup) { WindowLookup() = pLookup; }
IProcessWindowLookup* GetProcessWindowLookup() { return WindowLookup(); }

HWND GetTopLevelWindowOfProcess(const CChildProcess& child) {
  IProcessWindowLookup* p = WindowLookup();
  const DWORD id = child.GetRunningProcessId();
  if (!p || id == 0) return nullptr;
  HWND h = p->FindTopLevelWindowOfProcess(id);
  // The child may have ended during the search: its id is then no longer its own.
  return child.IsRunning() ? h : nullptr;
}

BOOL CloseTopLevelWindowOfProcess(const CChildProcess& child) {
  HWND h = GetTopLevelWindowOfProcess(child);
  return h ? WindowLookup()->PostCloseRequest(h) : FALSE;
}
