/*
 * Keeps the open budgets of a thread as a stack linked through m_pPrevious, with t_pBudget at the
 * innermost. Charges and input files walk it outwards, so a nested load counts against the loads
 * around it too. Budgets must close in reverse order on the thread that opened them, because the
 * destructor just puts the previous head back.
 */
#include "LoadBudget.h"

#include <sys/stat.h>

#include <algorithm>

#include "FileSystem.h"

namespace {
thread_local CLoadBudget* t_pBudget = nullptr;

// Clamps at the largest value; a wrapped result would turn a huge input into a tiny bound.
ULONGLONG SaturatedSum(ULONGLONG a, ULONGLONG b) { return a > ~ULONGLONG(0) - b ? ~ULONGLONG(0) : a + b; }
ULONGLONG SaturatedProduct(ULONGLONG a, ULONGLONG b) {
  return b != 0 && a > ~ULONGLONG(0) / b ? ~ULONGLONG(0) : a * b;
}
}  // namespace

// The delegated constructor has already linked this budget, so NoteInputFile reaches it and the
// outer ones. Without a regular file at the path the input stays 0 and only the slack may be read.
CLoadBudget::CLoadBudget(const CString& strPath)
    : CLoadBudget(MAX_UNPACKED_BYTES, READS_PER_INPUT_BYTE, READ_SLACK_BYTES) {
  struct stat st;
  if (!strPath.IsEmpty() && ::stat(QPathToNative(strPath.GetString()).c_str(), &st) == 0 && S_ISREG(st.st_mode))
    NoteInputFile(strPath, static_cast<ULONGLONG>(st.st_size));
}

CLoadBudget::CLoadBudget(ULONGLONG nMaxUnpacked, ULONGLONG nReadsPerInputByte, ULONGLONG nReadSlack)
    : m_nMaxUnpacked(nMaxUnpacked),
      m_nReadsPerInputByte(nReadsPerInputByte),
      m_nReadSlack(nReadSlack),
      m_pPrevious(t_pBudget) {
  t_pBudget = this;
}

CLoadBudget::~CLoadBudget() { t_pBudget = m_pPrevious; }

CLoadBudget* CLoadBudget::Current() { return t_pBudget; }

// The refusing budget and those opened within it: their loads are the refused one's parts.
void CLoadBudget::MarkRefusedUpTo(CLoadBudget* pRefusing, const CString& strRefusal) {
  for (CLoadBudget* p = t_pBudget; p != nullptr; p = p->m_pPrevious) {
    if (!p->m_bRefused) p->m_strRefusal = strRefusal;
    p->m_bRefused = TRUE;
    if (p == pRefusing) break;
  }
}

// With the default bounds, a 1 MB input allows 4 * 1 + 16 = 20 MB of reads.
ULONGLONG CLoadBudget::GetMaxRead() const {
  return SaturatedSum(SaturatedProduct(m_nInput, m_nReadsPerInputByte), m_nReadSlack);
}

void CLoadBudget::NoteInputFile(const CString& strPath, ULONGLONG nLength) {
  for (CLoadBudget* p = t_pBudget; p != nullptr; p = p->m_pPrevious) {
    // Skips only this budget: an outer one may know the file while a newer inner one does not.
    if (std::find(p->m_inputs.begin(), p->m_inputs.end(), strPath) != p->m_inputs.end()) continue;
    p->m_inputs.push_back(strPath);
    p->m_nInput = SaturatedSum(p->m_nInput, nLength);
  }
}

BOOL CLoadBudget::ChargeUnpacked(ULONGLONG nBytes) {
  // Tests every budget before adding to any. Subtracting from the bound avoids overflow, and the
  // first test keeps that subtraction from wrapping.
  for (CLoadBudget* p = t_pBudget; p != nullptr; p = p->m_pPrevious)
    if (nBytes > p->m_nMaxUnpacked || p->m_nUnpacked > p->m_nMaxUnpacked - nBytes) {
      MarkRefusedUpTo(p, DescribeUnpackedRefusal());
      return FALSE;
    }
  for (CLoadBudget* p = t_pBudget; p != nullptr; p = p->m_pPrevious) p->m_nUnpacked += nBytes;
  return TRUE;
}

BOOL CLoadBudget::ChargeRead(ULONGLONG nBytes) {
  for (CLoadBudget* p = t_pBudget; p != nullptr; p = p->m_pPrevious) {
    const ULONGLONG nMax = p->GetMaxRead();
    if (nBytes > nMax || p->m_nRead > nMax - nBytes) {
      MarkRefusedUpTo(p, DescribeReadRefusal());
      return FALSE;
    }
  }
  for (CLoadBudget* p = t_pBudget; p != nullptr; p = p->m_pPrevious) p->m_nRead += nBytes;
  return TRUE;
}

CString CLoadBudget::DescribeUnpackedRefusal() {
  ULONGLONG nMax = MAX_UNPACKED_BYTES;
  for (CLoadBudget* p = t_pBudget; p != nullptr; p = p->m_pPrevious) nMax = std::min(nMax, p->m_nMaxUnpacked);
  CString text;
  text.Format(u"the file unpacks to more than %I64u MB in all", nMax >> 20);
  return text;
}

CString CLoadBudget::DescribeReadRefusal() {
  return CString(u"its parts read its data more often than it holds it");
}
