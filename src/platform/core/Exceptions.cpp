/*
 * Raises the platform layer's exceptions and turns them into text for people. A file error travels
 * from errno value to Win32 code to cause, and the exception carries the last two. GetErrorMessage
 * picks a sentence by cause and puts the file name in; GetErrorText calls it virtually, and
 * ReportError and what() build on that text. The only state shared between exceptions is the
 * installed report handler.
 */
#include "Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "FileSystem.h"
#include "WinError.h"

// The second name must be the direct base declared in the header. what() falls back on the class
// name recorded here.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CWin32ErrorException, CException)

namespace {

// Null means no handler, and messages go to stderr. Atomic because one thread may install a
// handler while another reports.
std::atomic<AFX_REPORT_ERROR_HANDLER> g_pfnReportError{nullptr};

// Copies a message into a caller's buffer the Win32 way: cut, always terminated.
BOOL CopyMessage(const CString& strMessage, LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  // Cleared before the buffer is looked at, so a caller passing no buffer still gets a defined
  // value.
  if (pnHelpContext != nullptr) *pnHelpContext = 0;
  // Without room nothing is written, but the answer still tells whether there is a message.
  // Leaving here for a size of 0 also keeps nMaxError - 1 below from wrapping round to the largest
  // UINT.
  if (lpszError == nullptr || nMaxError == 0) return !strMessage.IsEmpty();
  // One place is kept for the terminator: a 10-character message and nMaxError 4 give n = 3, so
  // three characters are copied and the zero goes to index 3. The result is TRUE even when the
  // text was cut.
  const UINT n = std::min<UINT>(static_cast<UINT>(strMessage.GetLength()), nMaxError - 1);
  for (UINT i = 0; i < n; ++i) lpszError[i] = strMessage.GetString()[i];
  lpszError[n] = 0;
  return !strMessage.IsEmpty();
}

CString WithName(const WCHAR* pszFormat, const CString& strName, const WCHAR* pszNoName) {
  CString s(pszFormat);
  // With an empty name, "%1 was not found." becomes "an unnamed file was not found."; a format
  // without %1 passes through unchanged.
  s.Replace(u"%1", strName.IsEmpty() ? pszNoName : strName.GetString());
  return s;
}

}  // namespace

// ---- CException -----------------------------------------------------------------------------------

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  // The empty message clears the buffer and gives FALSE. CUserException and CWin32ErrorException
  // do not override this, so they have no text of their own.
  return CopyMessage(CString(), lpszError, nMaxError, pnHelpContext);
}

CString CException::GetErrorText() const {
  WCHAR buffer[2048];
  // Keeps the result empty should an override return without writing. The 2048 includes the
  // terminator, so text beyond 2047 characters is cut.
  buffer[0] = 0;
  GetErrorMessage(buffer, 2048, nullptr);
  return CString(buffer);
}

int CException::ReportError(UINT nType, UINT nMessageID) const {
  CString strMessage = GetErrorText();
  // The exception's own text wins over nMessageID; the fixed sentence is used when that resource
  // is not given or yields nothing.
  if (strMessage.IsEmpty()) {
    if (nMessageID != 0) strMessage.LoadString(nMessageID);
    if (strMessage.IsEmpty()) strMessage = u"An unsupported operation was attempted.";
  }
  // Loaded once, so the null test and the call see the same handler even if it is replaced
  // meanwhile.
  AFX_REPORT_ERROR_HANDLER pfn = g_pfnReportError.load();
  if (pfn != nullptr) return pfn(strMessage, nType);
  std::fprintf(stderr, "%s\n", strMessage.ToUtf8().c_str());
  return 1;  // IDOK
}

const char* CException::what() const noexcept {
  try {
    CString text = GetErrorText();
    // Kept in the mutable member because the caller gets a bare pointer into it, which is good
    // only until the next what() on this object or its destruction.
    m_what = text.IsEmpty() ? std::string(GetRuntimeClass()->m_lpszClassName) : text.ToUtf8();
  } catch (...) {
    // Building the text can allocate and throw, and an exception leaving a noexcept function ends
    // the program. A literal needs no memory.
    return "exception";
  }
  return m_what.c_str();
}

void AfxSetReportErrorHandler(AFX_REPORT_ERROR_HANDLER pfn) { g_pfnReportError.store(pfn); }

// ---- CArchiveException ----------------------------------------------------------------------------

CArchiveException::CArchiveException(int cause, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName != nullptr ? CString(lpszArchiveName) : CString()) {}

BOOL CArchiveException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  const WCHAR* pszFormat;
  switch (m_cause) {
    case none: pszFormat = u"No error occurred."; break;
    case readOnly: pszFormat = u"Tried to write to %1 while reading it."; break;
    case endOfFile: pszFormat = u"Unexpected end of file while reading %1."; break;
    case writeOnly: pszFormat = u"Tried to read from %1 while writing it."; break;
    case badIndex: pszFormat = u"%1 has a bad format."; break;
    case badClass: pszFormat = u"%1 contains an unexpected object."; break;
    case badSchema: pszFormat = u"%1 contains an unsupported version of an object."; break;
    case bufferFull: pszFormat = u"The buffer of %1 is full."; break;
    // genericException has no case of its own and lands here with unknown values.
    default: pszFormat = u"An unknown error occurred while accessing %1."; break;
  }
  return CopyMessage(WithName(pszFormat, m_strFileName, u"an unnamed file"), lpszError, nMaxError,
                     pnHelpContext);
}

// ---- CFileException -------------------------------------------------------------------------------

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause),
      m_lOsError(lOsError),
      m_strFileName(lpszArchiveName != nullptr ? CString(lpszArchiveName) : CString()) {}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  const WCHAR* pszFormat;
  // ERROR_BAD_FILE_TYPE: what CFile::Open says of FIFOs, sockets and devices.
  constexpr LONG kErrorNotRegularFile = 222;
  // Tested before the cause: CFile::Open pairs this code with invalidFile, which the switch would
  // report as an invalid file handle.
  if (m_lOsError == kErrorNotRegularFile)
    return CopyMessage(WithName(u"%1 is not a regular file.", m_strFileName, u"an unnamed file"), lpszError, nMaxError,
                       pnHelpContext);
  switch (m_cause) {
    case none: pszFormat = u"No error occurred."; break;
    case fileNotFound: pszFormat = u"%1 was not found."; break;
    case badPath: pszFormat = u"%1 contains an invalid path."; break;
    case tooManyOpenFiles: pszFormat = u"%1 could not be opened because there are too many open files."; break;
    case accessDenied: pszFormat = u"Access to %1 was denied."; break;
    case invalidFile: pszFormat = u"An invalid file handle was associated with %1."; break;
    case removeCurrentDir: pszFormat = u"%1 could not be removed because it is the current folder."; break;
    case directoryFull: pszFormat = u"%1 could not be created because the folder is full."; break;
    case badSeek: pszFormat = u"Seek failed on %1."; break;
    case hardIO: pszFormat = u"A hardware I/O error was reported while accessing %1."; break;
    case sharingViolation: pszFormat = u"A sharing violation occurred while accessing %1."; break;
    case lockViolation: pszFormat = u"A locking violation occurred while locking %1."; break;
    case diskFull: pszFormat = u"Disk full while accessing %1."; break;
    case endOfFile: pszFormat = u"An attempt was made to access %1 past its end."; break;
    default: pszFormat = u"An unexpected error occurred while accessing %1."; break;
  }
  return CopyMessage(WithName(pszFormat, m_strFileName, u"an unnamed file"), lpszError, nMaxError,
                     pnHelpContext);
}

// Many codes share one cause, so the cause alone cannot give the code back; m_lOsError keeps the
// exact one. A code not listed becomes genericException.
int CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
    case ERROR_MOD_NOT_FOUND:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_WRITE_PROTECT:
    case ERROR_WRITE_FAULT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_BROKEN_PIPE:
    case ERROR_DIR_NOT_EMPTY:
      return accessDenied;
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_DATA:
      return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_CANNOT_MAKE: return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_READ_FAULT:
      return badSeek;
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
      return hardIO;
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}

LONG CFileException::ErrnoToOsError(int nErrno) {
  // Settled ahead of the general table so that EIO becomes ERROR_GEN_FAILURE, then hardIO, and
  // reads as a hardware I/O error.
  if (nErrno == EIO) return ERROR_GEN_FAILURE;
  return static_cast<LONG>(QWin32ErrorFromErrno(nErrno));
}

// Goes through the Win32 code, so the cause and the code stored for one errno value agree.
int CFileException::ErrnoToException(int nErrno) { return OsErrorToException(ErrnoToOsError(nErrno)); }

void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
  // For 0 this returns normally, so a caller that must not go on needs a throw of its own after
  // the call, as ThrowIoError in File.cpp has.
  if (lOsError != 0) AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void CFileException::ThrowErrno(int nErrno, LPCTSTR lpszFileName) {
  if (nErrno != 0) AfxThrowFileException(ErrnoToException(nErrno), ErrnoToOsError(nErrno), lpszFileName);
}

// ---- the others -----------------------------------------------------------------------------------

BOOL CInvalidArgException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  return CopyMessage(u"An invalid argument was encountered.", lpszError, nMaxError, pnHelpContext);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  return CopyMessage(u"An unsupported operation was attempted.", lpszError, nMaxError, pnHelpContext);
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) {
  throw CArchiveException(cause, lpszArchiveName);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
  throw CFileException(cause, lOsError, lpszFileName);
}

// This exception has no message, so ReportError would show its stock sentence; catchers that stay
// silent must catch it ahead of a general CException handler.
void AfxThrowUserException() { throw CUserException(); }
void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
void AfxThrowNotSupportedException() { throw CNotSupportedException(); }
// Not a CException: a handler for that class does not catch it, one for CMemoryException or
// std::exception does.
void AfxThrowMemoryException() { throw std::bad_alloc(); }
