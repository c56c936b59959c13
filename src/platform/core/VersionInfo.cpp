#include "VersionInfo.h"

#include <algorithm>
#include <cstring>

#include "CString.h"
#include "FileSystem.h"
#include "Resources.h"

namespace {

constexpr UINT kRtVersion = 16;
constexpr UINT kVersionInfoId = 1;
constexpr size_t kFixedOffset = 40;  // header (6 bytes), "VS_VERSION_INFO" and its terminator, padding
constexpr DWORD kSignature = 0xFEEF04BDu;
constexpr DWORD kErrorResourceTypeNotFound = 1813;  // the file has no version record

// The record of the program's own module, or null for any other file.
const QRcRawResource* RecordOf(LPCTSTR lptstrFilename) {
  if (!lptstrFilename) return nullptr;
  WCHAR self[1024] = {};
  if (!GetModuleFileName(nullptr, self, 1024)) return nullptr;
  if (QGetFullPathName(lptstrFilename) != QGetFullPathName(self)) return nullptr;
  const QRcRawResource* r = QFindRawResource(kRtVersion, kVersionInfoId);
  return r && r->pData && r->nSize >= kFixedOffset + sizeof(VS_FIXEDFILEINFO) ? r : nullptr;
}

}  // namespace

DWORD GetFileVersionInfoSize(LPCTSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  const QRcRawResource* r = RecordOf(lptstrFilename);
  if (!r) {
    SetLastError(kErrorResourceTypeNotFound);
    return 0;
  }
  return r->nSize;
}

BOOL GetFileVersionInfo(LPCTSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  const QRcRawResource* r = RecordOf(lptstrFilename);
  if (!r || !lpData) {
    SetLastError(kErrorResourceTypeNotFound);
    return FALSE;
  }
  std::memcpy(lpData, r->pData, std::min<size_t>(dwLen, r->nSize));
  return dwLen >= r->nSize;
}

BOOL VerQueryValue(LPCVOID pBlock, LPCTSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) return FALSE;
  const CString sub(lpSubBlock);
  if (sub != CString(u"\\") && sub != CString(u"/")) return FALSE;
  const auto* bytes = static_cast<const BYTE*>(pBlock);
  const size_t length = bytes[0] | bytes[1] << 8;
  if (length < kFixedOffset + sizeof(VS_FIXEDFILEINFO)) return FALSE;
  DWORD signature = 0;
  std::memcpy(&signature, bytes + kFixedOffset, sizeof signature);
  if (signature != kSignature) return FALSE;
  *lplpBuffer = const_cast<BYTE*>(bytes + kFixedOffset);
  if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
