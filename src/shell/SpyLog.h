// The trace log ("spy log"): one plain text file in the private temporary folder that every
// subsystem writes its errors, warnings and progress notes to. Each call appends one time-stamped
// line; the file is opened, written, flushed and closed per call, so the last line before a crash is
// on disk. Any thread may write; lines never interleave.
//
// On disk: 8-bit text (characters up to U+00FF as one byte each, others as '?'), every line feed as
// CR LF. A line is the local time "%04d/%02d/%02d %02d:%02d:%02d  =  ", the text, and a line feed
// when the text does not end with one.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>

#include "CString.h"
#include "WinTypes.h"

class CCriticalSection;

// The log's file name in the temporary folder.
constexpr const WCHAR* SPY_LOG_FILE_NAME = u"QuorlandsSpy4.txt";

// Formats with the wide printf rules and appends the text as one line. A text of any length is
// accepted.
void SpyLogPrintf(const WCHAR* pszFormat, ...);
// Appends the text as one line; the text is never read as a format.
void SpyLogWrite(CString strText);

// The temporary folder followed by the log's name (built on every call).
CString GetSpyLogPath();
// The process-wide lock of the log's file work.
CCriticalSection& GetSpyLogLock();

// Start of a run: the previous log becomes a dated backup beside it (named after its last-access
// time), backups last written more than 168 hours ago are deleted, and a new log is started with
// its header. Called once, before anything else writes to the log.
void BackupSpyLog();

// The clock of the log, seconds since 1970 (UTC); the line prefix is its local time and the age of
// old backups is measured against it. Tests install a fixed clock; an empty function restores the
// system clock.
using SpyLogClock = std::function<std::int64_t()>;
void SetSpyLogClock(SpyLogClock clock);

// ---- system report -------------------------------------------------------------------------------

// What the application knows of itself for the report; the rest the report finds out alone.
struct TSystemReportInfo {
  int nOSVersionCode = 0;      // start-up's code (1 Windows 95 ... 8 Vista); others print "unknown!"
  CString strOSString;         // empty: the kernel's name and release
  CString strOSService;        // empty: the kernel's version text
  CString strVersionText;      // the application's name text
  CString strFullVersion;      // its full version number text
  BOOL bNormalUserMode = TRUE;
  CString strCommandLine;      // without the program's own path
  int nScreenWidth = 0;
  int nScreenHeight = 0;
  int nColorBits = -1;         // -1: unknown
  CString strGLDriverFile = u"<unknown>";
  CString strGLDriverCompany = u"<unknown>";
  CString strGLDriverDescription = u"<unknown>";
  CString strGLDriverVersion = u"<unknown>";
};

// Appends the system configuration report (once per start, after the translation tables are
// loaded).
void WriteSystemReport(const TSystemReportInfo& info);

// ---- printer and pixel-format dumps --------------------------------------------------------------

// Name of a printer paper code, "unknown paper size" for a code not in the table.
CString GetPaperSizeName(short nPaperCode);

void LogPrinterSettings(const CString& strDeviceName, DWORD dwDriverVersion, int nOrientation, short nPaperSize);

// Four INFOS lines about a printer's settings record (a DEVMODEW).
template <class TDevMode>
void LogPrinterInfo(const TDevMode& dm) {
  int n = 0;
  const int nMax = static_cast<int>(std::size(dm.dmDeviceName));
  while (n < nMax && dm.dmDeviceName[n] != 0) ++n;
  LogPrinterSettings(CString(reinterpret_cast<const WCHAR*>(dm.dmDeviceName), n), dm.dmDriverVersion,
                     dm.dmOrientation, static_cast<short>(dm.dmPaperSize));
}

struct TPixelFormatFields {
  int nPixelType, nLayerType, nAlphaBits, nAlphaShift, nRedBits, nRedShift, nGreenBits, nGreenShift,
      nBlueBits, nBlueShift, nAuxBuffers;
  DWORD dwFlags;
};
void LogPixelFormatFields(const TPixelFormatFields& fields, const CString& strPrefix);

// The fields and flags of an OpenGL pixel format (a PIXELFORMATDESCRIPTOR), each line beginning
// with the prefix.
template <class TPixelFormat>
void LogPixelFormat(const TPixelFormat& pfd, const CString& strPrefix) {
  LogPixelFormatFields({pfd.iPixelType, pfd.iLayerType, pfd.cAlphaBits, pfd.cAlphaShift, pfd.cRedBits,
                        pfd.cRedShift, pfd.cGreenBits, pfd.cGreenShift, pfd.cBlueBits, pfd.cBlueShift,
                        pfd.cAuxBuffers, static_cast<DWORD>(pfd.dwFlags)},
                       strPrefix);
}

// SpyLogPrintf(pszFormat, element) for each element of a CStringList, in list order.
template <class TStringList>
void LogStringList(const TStringList& list, const WCHAR* pszFormat) {
  for (auto pos = list.GetHeadPosition(); pos != nullptr;) {
    const CString& str = list.GetNext(pos);
    SpyLogPrintf(pszFormat, str.GetString());
  }
}
