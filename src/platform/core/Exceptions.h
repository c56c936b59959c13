// The exception family. Thrown by value, caught by reference:
//   try { ... } catch (CArchiveException& e) { ... e.m_cause ... }
// Memory exhaustion is std::bad_alloc (CMemoryException names it).
#pragma once

#include <exception>
#include <new>
#include <string>

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

using CMemoryException = std::bad_alloc;

class CException : public CObject, public std::exception {
  DECLARE_DYNAMIC(CException)
 public:
  CException() = default;
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;
  ~CException() override = default;

  // Copies the message into the buffer (cut to nMaxError-1 characters, always terminated); FALSE
  // with an empty buffer when the exception has no message.
  virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
  // The same message as a string.
  CString GetErrorText() const;

  // Shows the message through the installed report handler (none installed: written to stderr).
  // Returns the handler's answer (1, IDOK, when none is installed).
  virtual int ReportError(UINT nType = 0, UINT nMessageID = 0) const;

  // Kept for callers written against heap-allocated exceptions; exceptions live by value here.
  void Delete() {}

  const char* what() const noexcept override;

 private:
  mutable std::string m_what;
};

// The GUI installs a function that shows exception messages; GUI-free code never blocks on one.
using AFX_REPORT_ERROR_HANDLER = int (*)(const CString& strMessage, UINT nType);
void AfxSetReportErrorHandler(AFX_REPORT_ERROR_HANDLER pfn);

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum {
    none,
    genericException,
    readOnly,
    endOfFile,
    writeOnly,
    badIndex,
    badClass,
    badSchema,
    bufferFull,
  };

  explicit CArchiveException(int cause = none, LPCTSTR lpszArchiveName = nullptr);
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

  int m_cause;
  CString m_strFileName;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };

  explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszArchiveName = nullptr);
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

  // Win32 error code -> cause
  static int OsErrorToException(LONG lOsError);
  // errno value -> cause
  static int ErrnoToException(int nErrno);
  // errno value -> the Win32 error code stored in m_lOsError
  static LONG ErrnoToOsError(int nErrno);
  // throw a CFileException for a Win32 error code / an errno value (nothing when the code is 0)
  static void ThrowOsError(LONG lOsError, LPCTSTR lpszFileName = nullptr);
  static void ThrowErrno(int nErrno, LPCTSTR lpszFileName = nullptr);

  int m_cause;
  LONG m_lOsError;  // Win32 error code, -1 when unknown
  CString m_strFileName;
};

class CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
 public:
  CInvalidArgException() = default;
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

// Thrown after the user has already been told (or cancelled): catchers stop without a message.
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
 public:
  CUserException() = default;
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
 public:
  CNotSupportedException() = default;
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

// A failed Win32 call: its error code and the text describing the failure. Catchers read the two
// fields; the class adds no error-message behaviour of its own.
class CWin32ErrorException : public CException {
  DECLARE_DYNAMIC(CWin32ErrorException)
 public:
  CWin32ErrorException() = default;
  CWin32ErrorException(DWORD dwError, const CString& strMessage) : m_dwError(dwError), m_strMessage(strMessage) {}

  DWORD m_dwError = 0;
  CString m_strMessage;
};

[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = nullptr);
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr);
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowMemoryException();  // std::bad_alloc
