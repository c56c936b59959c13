// Processes and windows of the add-on programs the application starts.
//
// A process id alone is not a safe name for a process: once the process ends, the id may be given to
// another one. So programs are started through CChildProcess, which keeps a process file descriptor
// of the child; its id is used only while that descriptor says the child still runs, and a window is
// looked up (and closed) only for such a live child. Program files are compared by their whole
// resolved path (the kernel's /proc/PID/exe), never by the end of a name.
#pragma once

#include <sys/types.h>

#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CChildProcess {
 public:
  CChildProcess() = default;
  // Closes the descriptor; an ended child is reaped, a running one keeps running.
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;
  CChildProcess(CChildProcess&& other) noexcept;
  CChildProcess& operator=(CChildProcess&& other) noexcept;

  // Starts the program with the arguments (no shell is involved: nothing in them is interpreted).
  // FALSE when it cannot be started or a child is already held.
  BOOL Start(const CString& strProgram, const std::vector<CString>& arguments);

  BOOL IsStarted() const { return m_pid > 0; }
  // TRUE while the child has not ended.
  BOOL IsRunning() const;
  // The child's id while it runs, else 0.
  DWORD GetRunningProcessId() const;
  // The resolved path of the child's program while it runs, else empty.
  CString GetExePath() const;
  // Waits for the end at most nMilliseconds (INFINITE: no limit) and reaps the child. TRUE when ended.
  BOOL Wait(DWORD nMilliseconds);
  // Asks the child to end (SIGTERM) while it runs.
  BOOL Terminate();

 private:
  void Release();
  pid_t m_pid = 0;
  int m_pidfd = -1;
  bool m_bReaped = false;
};

// The ids of the running processes (empty when the system does not list them).
std::vector<DWORD> ListProcessIds();
// The resolved path of a process's program, empty when it cannot be read (another user's process,
// one that ended). Only for display and counting: the id may name another process a moment later.
CString GetProcessExePath(DWORD nProcessId);
// The resolved form of a program path (symbolic links followed), empty when it does not exist.
CString ResolveProgramPath(const CString& strProgram);
// The number of running processes whose program is the given program file, compared by whole
// resolved path; for a "#!" script, also our own processes of its interpreter whose first argument
// that is no option names the script (compared resolved). 0 when the program does not exist, -1 when
// processes cannot be listed.
int CountProcessesByExePath(const CString& strProgram);

// The window layer fills this in: it knows the top-level windows and how to post to them.
class IProcessWindowLookup {
 public:
  virtual ~IProcessWindowLookup() = default;
  // The top of the owner chain of the first top-level window the process created, or null.
  virtual HWND FindTopLevelWindowOfProcess(DWORD nProcessId) = 0;
  virtual BOOL PostCloseRequest(HWND hWnd) = 0;
};
// The lookup in use (null: none installed, no window is ever found). Not owned.
void SetProcessWindowLookup(IProcessWindowLookup* pLookup);
IProcessWindowLookup* GetProcessWindowLookup();

// The top-level window of a child that still runs; null for an ended child or without lookup.
HWND GetTopLevelWindowOfProcess(const CChildProcess& child);
// Posts a close request to the child's top-level window. FALSE (nothing posted) when the child has
// ended, has no window, or no lookup is installed.
BOOL CloseTopLevelWindowOfProcess(const CChildProcess& child);
