// The trace log's file work, shared by the line writer and the system report.
#pragma once

#include <cstdint>
#include <string>

#include "CString.h"
#include "SpyLog.h"

// The log clock's current time (seconds since 1970).
std::int64_t SpyLogNow();
// "%04d/%02d/%02d %02d:%02d:%02d  =  " of the local time of t; the fields of a time that cannot be
// broken down print as 0 (date) and -1 (time).
CString FormatSpyLogTimePrefix(std::int64_t t);
// The text as it goes to disk: one byte per character up to U+00FF, '?' beyond, "\n" as CR LF.
std::string ToSpyLogBytes(const CString& strText);
bool WriteAllToFd(int fd, const std::string& bytes);
// The lock file beside the log that all processes writing the log take in turn.
constexpr const WCHAR* SPY_LOG_LOCK_FILE_NAME = u"QuorlandsSpy4.lock";

// The log opened for appending, created when missing, never through a symbolic link; -1 when it
// cannot be opened. Only under CSpyLogLockScope, which also locks out other processes.
int OpenSpyLogForAppend();
void CloseSpyLogFd(int fd);
// A text that could not reach the log goes to the standard error with the reason (bytes as they
// were meant for the file), so that no line is lost unseen.
void ReportLostSpyLogText(const char* pszWhy, const std::string& bytes);

// The process-wide section and, for its outermost holder, the lock across processes.
void SpyLogLockEnter();
void SpyLogLockLeave();

class CSpyLogLockScope {
 public:
  CSpyLogLockScope() { SpyLogLockEnter(); }
  ~CSpyLogLockScope() { SpyLogLockLeave(); }
  CSpyLogLockScope(const CSpyLogLockScope&) = delete;
  CSpyLogLockScope& operator=(const CSpyLogLockScope&) = delete;
};
