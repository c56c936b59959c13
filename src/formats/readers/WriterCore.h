// What the writers share: a file is built in memory, then written to a temporary file beside the
// destination and renamed over it, so that a failed export leaves the previous file as it was.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

// TRUE when the bytes are on disk under the path; FALSE (previous file untouched) on any failure.
BOOL WriteFileReplacing(const CString& strPath, std::span<const BYTE> bytes);
inline BOOL WriteFileReplacing(const CString& strPath, const std::string& text) {
  return WriteFileReplacing(strPath, std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size()));
}
// A set of files that belong together: every one is written to its temporary file first and the
// renames follow only when all are complete, so a failure leaves the previous set. FALSE on failure.
struct TFileToWrite {
  CString strPath;
  std::string bytes;
};
BOOL WriteFileSetReplacing(const std::vector<TFileToWrite>& files);
// printf into a std::string, "C" rules.
std::string FormatC(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
