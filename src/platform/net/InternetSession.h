// A session that fetches one page at a time. Only http and https addresses are opened, with GET;
// redirects stay on the same origin; a body larger than kMaxBody or a transfer slower than
// kTimeoutMs fails. Nothing fetched is ever run.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "Exceptions.h"
#include "WinTypes.h"

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_TRANSFER_ASCII = 0x00000001;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;

class CInternetException : public CException {
 public:
  explicit CInternetException(DWORD dwError) : m_dwError(dwError) {}
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
  DWORD m_dwError;
  DWORD_PTR m_dwContext = 1;
};

// The body of a fetched page, read as a file.
class CInternetFile {
 public:
  CInternetFile(std::vector<BYTE> body, int nStatus) : m_body(std::move(body)), m_nStatus(nStatus) {}
  UINT Read(void* lpBuf, UINT nCount);
  void Close() { m_body.clear(); }
  // The HTTP status the server answered (the body of an error page is read like any other).
  int GetStatusCode() const { return m_nStatus; }

 private:
  std::vector<BYTE> m_body;
  size_t m_nPos = 0;
  int m_nStatus = 0;
};

class CInternetSession {
 public:
  static constexpr size_t kMaxBody = 64 * 1024;
  static constexpr int kTimeoutMs = 15000;

  explicit CInternetSession(LPCTSTR lpszAgent = nullptr, DWORD_PTR dwContext = 1,
                            DWORD dwAccessType = INTERNET_OPEN_TYPE_PRECONFIG);
  ~CInternetSession();
  // The page at the address; null for an address that is not http or https. A failed transfer
  // throws CInternetException. The caller deletes the file.
  CInternetFile* OpenURL(LPCTSTR lpszURL, DWORD_PTR dwContext = 1, DWORD dwFlags = 0);
  void Close() {}
  // Tests shorten the wait for a silent server.
  static void SetTimeoutForTesting(int nMilliseconds);

 private:
  DWORD_PTR m_dwContext;
};
