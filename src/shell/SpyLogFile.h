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
// The existing log opened for appending (never created, never through a symbolic link) and locked
// against other processes; -1 when it cannot be opened.
int OpenSpyLogForAppend();
void CloseSpyLogFd(int fd);

void SpyLogLockEnter();
void SpyLogLockLeave();

class CSpyLogLockScope {
 public:
  CSpyLogLockScope() { SpyLogLockEnter(); }
  ~CSpyLogLockScope() { SpyLogLockLeave(); }
  CSpyLogLockScope(const CSpyLogLockScope&) = delete;
  CSpyLogLockScope& operator=(const CSpyLogLockScope&) = delete;
};
