/*
 * Puts finished byte buffers on disk through temporary files, and formats text for the writers.
 * Both writing functions create, write and then commit; on a caught exception they discard the
 * temporaries, log the path and return FALSE.
 */
#include "WriterCore.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "Exceptions.h"
#include "SpyLog.h"
#include "VelkFileIo.h"

BOOL WriteFileReplacing(const CString& strPath, std::span<const BYTE> bytes) {
  velk::CVelkTempFile temp;
  try {
    temp.Create(strPath);
    velk::WriteAll(temp.File(), bytes.data(), bytes.size());
    temp.Commit();
    return TRUE;
  } catch (CException&) {
  } catch (std::bad_alloc&) {
  }
  temp.Discard();
  SpyLogPrintf(u"ERROR: WriteFileReplacing(), unable to write file \"%s\".\n", strPath.GetString());
  return FALSE;
}

BOOL WriteFileSetReplacing(const std::vector<TFileToWrite>& files) {
  std::vector<std::unique_ptr<velk::CVelkTempFile>> temps;
  try {
    for (const TFileToWrite& f : files) {
      temps.push_back(std::make_unique<velk::CVelkTempFile>());
      temps.back()->Create(f.strPath);
      velk::WriteAll(temps.back()->File(), f.bytes.data(), f.bytes.size());
    }
    // No commit starts before the last write has succeeded, so a full disk at the third file
    // leaves the first two destinations alone too.
    for (auto& t : temps) t->Commit();
    return TRUE;
  } catch (CException&) {
  } catch (std::bad_alloc&) {
  }
  for (auto& t : temps) t->Discard();
  SpyLogPrintf(u"ERROR: WriteFileSetReplacing(), unable to write the files of \"%s\".\n",
               files.empty() ? u"" : files.front().strPath.GetString());
  return FALSE;
}

std::string FormatC(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  // vsnprintf uses up its va_list, so the measuring pass gets a copy and the writing pass the
  // original.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
  va_end(copy);
  // A formatting error gives a negative count and so an empty string.
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, pszFormat, args);
  va_end(args);
  return s;
}
