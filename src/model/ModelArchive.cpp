/*
 * Moves blocks of any size through an archive whose calls take a UINT count, and guards loads
 * against sizes the input or the budget cannot cover. Failures on the reading side are thrown as
 * archive exceptions carrying the archive's file name.
 */
#include "ModelArchive.h"

#include <algorithm>
#include <cstring>

#include "Archive.h"
#include "Exceptions.h"
#include "LoadBudget.h"
#include "SpyLog.h"
#include "Utilities.h"

namespace model_archive {

namespace {
// 1 GiB fits a UINT, so the casts in ReadBlock and WriteBlock cannot cut a larger size_t short.
constexpr size_t kChunk = size_t{1} << 30;
// Stands for a remaining size the archive cannot tell; RequireRemaining then lets the request
// pass, and a short input only shows when ReadBlock runs.
constexpr ULONGLONG kUnknown = ~ULONGLONG{0};
}  // namespace

void RequireRemaining(CArchive& ar, ULONGLONG nBytes, int nCause) {
  const ULONGLONG nRemaining = ar.GetRemainingBytes();
  if (nRemaining != kUnknown && nBytes > nRemaining) AfxThrowArchiveException(nCause, ar.m_strFileName);
}

void ChargeUnpacked(CArchive& ar, ULONGLONG nBytes) {
  if (CLoadBudget::ChargeUnpacked(nBytes)) return;
  SpyLogPrintf(u"ERROR: %s: %s\n", ar.m_strFileName.GetString(), CLoadBudget::DescribeUnpackedRefusal().GetString());
  AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
}

void ReadBlock(CArchive& ar, void* pData, size_t nBytes, int nCause) {
  BYTE* p = static_cast<BYTE*>(pData);
  while (nBytes) {
    const UINT n = static_cast<UINT>(std::min(nBytes, kChunk));
    if (ar.Read(p, n) != n) AfxThrowArchiveException(nCause, ar.m_strFileName);
    p += n;
    nBytes -= n;
  }
}

void WriteBlock(CArchive& ar, const void* pData, size_t nBytes) {
  const BYTE* p = static_cast<const BYTE*>(pData);
  while (nBytes) {
    const UINT n = static_cast<UINT>(std::min(nBytes, kChunk));
    ar.Write(p, n);
    p += n;
    nBytes -= n;
  }
}

void SkipBytes(CArchive& ar, size_t nBytes, int nCause) {
  BYTE buf[256];
  while (nBytes) {
    const size_t n = std::min(nBytes, sizeof buf);
    ReadBlock(ar, buf, n, nCause);
    nBytes -= n;
  }
}

void WriteZeros(CArchive& ar, size_t nBytes) {
  static const BYTE zeros[256] = {};
  while (nBytes) {
    const size_t n = std::min(nBytes, sizeof zeros);
    ar.Write(zeros, static_cast<UINT>(n));
    nBytes -= n;
  }
}

// For n = 1000 this gives 256 + 1200 = 1456.
size_t CompressBufferSize(size_t n) { return 256 + static_cast<size_t>(SaturatedLongLong(1.2 * static_cast<double>(n))); }

}  // namespace model_archive
