/*
 * Translates errno values and exceptions into storage status codes and implements the exception
 * that carries such a code. Storage functions return the code of a failed system call;
 * AfxThrowOleException throws one, and Process turns a caught exception back into a code.
 */
#include "StgError.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "CString.h"

IMPLEMENT_DYNAMIC(COleException, CException)

HRESULT QStgErrorFromErrno(int nErrno, bool bWriting) {
  switch (nErrno) {
    case 0: return S_OK;
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return STG_E_ACCESSDENIED;
    case EROFS: return STG_E_DISKISWRITEPROTECTED;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case ENAMETOOLONG: return STG_E_INVALIDNAME;
    case EEXIST: return STG_E_FILEALREADYEXISTS;
    case EAGAIN: return STG_E_LOCKVIOLATION;
    case EINVAL: return STG_E_INVALIDPARAMETER;
    // Takes every errno not listed above, not just EIO.
    default: return bWriting ? STG_E_WRITEFAULT : STG_E_READFAULT;
  }
}

BOOL COleException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext != nullptr) *pnHelpContext = 0;
  CString strMessage;
  strMessage.Format(u"An OLE error 0x%08X occurred.", static_cast<unsigned>(m_sc));
  // Without a buffer the call still succeeds and the text is dropped.
  if (lpszError == nullptr || nMaxError == 0) return TRUE;
  // One place is kept for the terminator: a buffer of 10 gets 9 characters and the zero.
  const UINT n = std::min<UINT>(static_cast<UINT>(strMessage.GetLength()), nMaxError - 1);
  std::copy_n(strMessage.GetString(), n, lpszError);
  lpszError[n] = 0;
  return TRUE;
}

SCODE COleException::Process(const CException* pAnyException) {
  if (pAnyException == nullptr) return E_FAIL;
  if (const auto* pOle = dynamic_cast<const COleException*>(pAnyException)) return pOle->m_sc;
  if (dynamic_cast<const CInvalidArgException*>(pAnyException) != nullptr) return E_INVALIDARG;
  return E_FAIL;
}

void AfxThrowOleException(SCODE sc) { throw COleException(sc); }
