/*
 * Copies and compares single results field by field, maintains the frame ids attached to each, and
 * compares whole lists by their columns. CopyFrom and IsEqual cover the same members, so a new
 * member belongs in both.
 */
#include "ResultHolder.h"

IMPLEMENT_DYNAMIC(CResultHolder, CObject)

CResultHolder* CResultHolder::CopyFrom(const CResultHolder& o) {
  // Without this test a self-copy would lose its frame ids: RemoveAll would empty the very list
  // the loop then reads.
  if (&o == this) return this;
  m_nOwnerId = o.m_nOwnerId;
  m_strLabel = o.m_strLabel;
  m_strUnit = o.m_strUnit;
  m_strIdentifier = o.m_strIdentifier;
  m_dValue = o.m_dValue;
  m_nLimitMode = o.m_nLimitMode;
  m_dLowerLimit = o.m_dLowerLimit;
  m_dUpperLimit = o.m_dUpperLimit;
  m_dNominal = o.m_dNominal;
  m_dTolerance = o.m_dTolerance;
  m_nKind = o.m_nKind;
  m_nReserved = o.m_nReserved;
  m_strText = o.m_strText;
  m_strSiteName = o.m_strSiteName;
  m_strStatisticName = o.m_strStatisticName;
  m_nSiteCount = o.m_nSiteCount;
  m_nGroupUid = o.m_nGroupUid;
  m_FrameIds.RemoveAll();
  for (POSITION pos = o.m_FrameIds.GetHeadPosition(); pos;) m_FrameIds.AddTail(o.m_FrameIds.GetNext(pos));
  return this;
}

BOOL CResultHolder::IsEqual(const CResultHolder& o) const {
  // Doubles are compared exactly, so a NaN in one of them makes a holder unequal even to itself.
  if (m_nOwnerId != o.m_nOwnerId || m_strLabel != o.m_strLabel || m_strUnit != o.m_strUnit ||
      m_strIdentifier != o.m_strIdentifier || m_strSiteName != o.m_strSiteName ||
      m_strStatisticName != o.m_strStatisticName || m_nSiteCount != o.m_nSiteCount || m_nGroupUid != o.m_nGroupUid ||
      m_dValue != o.m_dValue || m_nLimitMode != o.m_nLimitMode || m_dLowerLimit != o.m_dLowerLimit ||
      m_dUpperLimit != o.m_dUpperLimit || m_dNominal != o.m_dNominal || m_dTolerance != o.m_dTolerance ||
      m_nReserved != o.m_nReserved || m_nKind != o.m_nKind || m_strText != o.m_strText ||
      m_FrameIds.GetCount() != o.m_FrameIds.GetCount())
    return FALSE;
  // The counts are equal by now, so b cannot run out before a. Order matters: ids 1, 2 differ from
  // 2, 1.
  POSITION b = o.m_FrameIds.GetHeadPosition();
  for (POSITION a = m_FrameIds.GetHeadPosition(); a;)
    if (m_FrameIds.GetNext(a) != o.m_FrameIds.GetNext(b)) return FALSE;
  return TRUE;
}

void CResultHolder::TrimStrings() {
  m_strLabel.Trim();
  m_strUnit.Trim();
  m_strIdentifier.Trim();
  m_strText.Trim();
}

void CResultHolder::AddUnique(int nFrameId) {
  if (!HasItem(nFrameId)) m_FrameIds.AddTail(nFrameId);
}

BOOL CResultHolder::RemoveItem(int nFrameId) {
  BOOL bRemoved = FALSE;
  for (POSITION pos = m_FrameIds.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the node is removed, so the walk goes on from a valid position
    // and takes out further matches too.
    const POSITION at = pos;
    if (m_FrameIds.GetNext(pos) == nFrameId) {
      m_FrameIds.RemoveAt(at);
      bRemoved = TRUE;
    }
  }
  return bRemoved;
}

BOOL CResultHolder::HasItem(int nFrameId) const { return m_FrameIds.Find(nFrameId) != nullptr; }

// The list owns its holders: they are deleted here, not just unlinked.
void TResultList::DeleteAll() {
  while (!IsEmpty()) delete RemoveHead();
}

// Walks both lists in step and passes over frame titles in other only. Columns A, B match an other
// list of title, A, B, but not one of A alone.
BOOL TResultList::HasSameColumns(const TResultList& other) const {
  POSITION b = other.GetHeadPosition();
  for (POSITION a = GetHeadPosition(); a;) {
    const CResultHolder* mine = GetNext(a);
    const CResultHolder* theirs = nullptr;
    while (b && !theirs) {
      const CResultHolder* h = other.GetNext(b);
      if (h->m_nKind != RESULT_KIND_FRAME_TITLE) theirs = h;
    }
    if (!theirs || mine->m_nOwnerId != theirs->m_nOwnerId || mine->m_strIdentifier != theirs->m_strIdentifier ||
        mine->m_strUnit != theirs->m_strUnit)
      return FALSE;
  }
  // What is left in other may only be titles; a further column makes the lists differ.
  while (b)
    if (other.GetNext(b)->m_nKind != RESULT_KIND_FRAME_TITLE) return FALSE;
  return TRUE;
}
