/*
 * Joins two profiles over an overlap length held in millimetres, laid over the end of the first
 * and the start of the second. Compute is the centre: it cuts out the two overlapping parts, shows
 * them with the RMS of their difference, joins the full profiles and then marks the overlap in the
 * views. ValueByMethod proposes the length and ClampValue bounds it. The opening of the dialog and
 * a click on the alignment box both lead to Compute, and OK is available only when it produced a
 * result.
 */
#include "JoinTwoProfilesDlg.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Exceptions.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "OperatorHost.h"
#include "ProfileJoin.h"
#include "ProfilePairOperators.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Saturated.h"

namespace {

// A profile without a mask counts as measured throughout.
bool MeasuredAt(const CMask* m, int i) { return !m || m->IsMeasured(i, 0); }

// Drops the fraction, so 7.9 gives 7. A value that is not finite gives 0, and the clamp keeps huge
// quotients within the integer range.
int TruncatedSteps(double v) { return std::isfinite(v) ? SaturatedLong(std::clamp(std::trunc(v), -2e9, 2e9)) : 0; }

}  // namespace

BOOL SampleProfileAt(const CKXMatrix16* p, double f, double& dHeight) {
  dHeight = 0.0;
  // The comparison is written negated so that a fraction that is not a number is refused too.
  if (!p || p->GetNx() < 1 || !(f >= 0.0 && f <= 1.0)) return FALSE;
  const int n = p->GetNx();
  // The fraction runs over n - 1 intervals: with 5 points, 0.3 gives x = 1.2, so heights of 100
  // and 200 at points 1 and 2 yield 100 + 0.2 * 100 = 120.
  const double x = f * (n - 1);
  const int i0 = std::min(SaturatedLong(x), n - 1);
  // At the last point both indexes coincide, so nothing is read past the end.
  const int i1 = std::min(i0 + 1, n - 1);
  const double t = x - i0;
  const CMask* m = p->GetMask();
  const bool b0 = MeasuredAt(m, i0), b1 = MeasuredAt(m, i1);
  const double z0 = p->GetSamples()[i0], z1 = p->GetSamples()[i1];
  // When only one neighbour is measured its height is used unweighted; when neither is, the sample
  // fails.
  if (b0 && b1)
    dHeight = z0 + t * (z1 - z0);
  else if (b0 || b1)
    dHeight = b0 ? z0 : z1;
  else
    return FALSE;
  return TRUE;
}

std::unique_ptr<CKXMatrix16> ComputeOverlapDifference(const CKXMatrix16* p1, const CKXMatrix16* p2) {
  if (!p1 || !p2 || p1->GetNy() != 1 || p2->GetNy() != 1 || p1->GetNx() < 2 || p2->GetNx() < 2) return nullptr;
  // The common grid takes the larger point count and the longer length: 101 points over 1 mm and
  // 51 over 2 mm give 101 points at a step of 0.02 mm.
  const int n = std::max(p1->GetNx(), p2->GetNx());
  const double l1 = p1->GetXLengthMm(), l2 = p2->GetXLengthMm();
  const double l = std::max(l1, l2);
  if (!(l1 > 0.0) || !(l2 > 0.0)) return nullptr;
  const double step = l / (n - 1);
  auto out = std::make_unique<CKXMatrix16>(n, 1);
  out->CopyHeader(p1, TRUE);
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) out->SetAxisOffset(axis, 0.0);
  auto* mask = new CMask(n, 1);
  mask->Fill(MASK_MEASURED);
  bool bMasked = false;
  LONG* d = out->GetSamples();
  for (int i = 0; i < n; ++i) {
    const double x = i * step;
    double z1 = 0.0, z2 = 0.0;
    // Beyond the end of the shorter profile there is nothing to subtract, so the point is marked
    // as not measured.
    const bool b1 = x / l1 <= 1.0 && SampleProfileAt(p1, x / l1, z1);
    const bool b2 = x / l2 <= 1.0 && SampleProfileAt(p2, x / l2, z2);
    // The difference of two heights can exceed a 32-bit integer, so it is clamped before the
    // conversion.
    d[i] = SaturatedLong(std::trunc(std::clamp(z1 - z2, -2147483648.0, 2147483647.0)));
    if (!(b1 && b2)) {
      mask->Cell(i, 0) = MASK_NOT_MEASURED;
      bMasked = true;
    }
  }
  out->SetMask(mask);
  out->RecomputeZRange();
  if (bMasked) {
    // Unmeasured points take the minimum just computed, which keeps them inside the recomputed
    // range.
    for (int i = 0; i < n; ++i)
      if (!mask->IsMeasured(i, 0)) d[i] = out->GetZMin();
  } else {
    // With no point missing the mask is dropped, and its absence again means that everything is
    // measured.
    out->SetMask(nullptr);
  }
  return out;
}

BEGIN_MESSAGE_MAP(CJoinTwoProfilesDlg, CProfilePairDlg)
ON_BN_CLICKED(IDC_PAIR_ALIGN, &CJoinTwoProfilesDlg::OnAlignCheck)
END_MESSAGE_MAP()

CJoinTwoProfilesDlg::CJoinTwoProfilesDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CProfilePairDlg(IDD_JOIN_TWO_PROFILES, nMacroMode, pOperator, pParent) {}

void CJoinTwoProfilesDlg::SetRecord(CJoinProfilesDialogRecord& record) {
  m_dValue = std::isfinite(record.m_dOverlap) ? record.m_dOverlap : 0.0;
  m_bTemplateDetection = record.m_bAutomatic ? TRUE : FALSE;
  m_bTemplateXOffset = record.m_bFromOffsets ? TRUE : FALSE;
  m_bLevel = record.m_bLevel ? TRUE : FALSE;
  m_bAlign = record.m_bAlign ? TRUE : FALSE;
  m_pStoredA = record.m_pFirst;
  m_pStoredB = record.m_pSecond;
}

void CJoinTwoProfilesDlg::GetRecord(CJoinProfilesDialogRecord& record) const {
  record.m_dOverlap = m_dValue;
  record.m_bAutomatic = m_bTemplateDetection;
  // Automatic detection takes precedence, so the record does not carry both choices at once.
  record.m_bFromOffsets = !m_bTemplateDetection && m_bTemplateXOffset;
  record.m_bLevel = m_bLevel;
  record.m_bAlign = m_bAlign;
  record.m_pFirst = m_pProfileA;
  record.m_pSecond = m_pProfileB;
}

BOOL CJoinTwoProfilesDlg::OnInitDialog() {
  CProfilePairDlg::OnInitDialog();
  if (!m_ViewA.m_hWnd) return TRUE;  // the initialisation ended the dialog
  ShowOverlapMethod();
  Compute();
  return TRUE;
}

double CJoinTwoProfilesDlg::ValueByMethod(int nMethod) const {
  // Without both profiles there is nothing to measure, and the current value is kept.
  if (!m_pWorkingA || !m_pWorkingB) return m_dValue;
  if (nMethod == PAIR_METHOD_AUTOMATIC) return CJoinProfilesOperator::DetectOverlap(m_pWorkingA, m_pWorkingB);
  if (nMethod == PAIR_METHOD_X_OFFSET) return CJoinProfilesOperator::OverlapFromOffsets(m_pWorkingA, m_pWorkingB);
  // The manual method starts at 5 % of the first length, 0.2 mm for a profile of 4 mm.
  return 0.05 * m_pWorkingA->GetXLengthMm();
}

void CJoinTwoProfilesDlg::ClampValue(double& d) const {
  if (!std::isfinite(d)) d = 0.0;
  if (!m_pWorkingA || !m_pWorkingB || !dynamic_cast<CJoinProfilesOperator*>(m_pOperator)) return;
  // The overlap is at most the shorter length and at least the larger step. With lengths of 4 and
  // 2.5 mm and steps of 0.01 and 0.02 mm, 3 becomes 2.5 and 0 becomes 0.02. The lower limits come
  // last and so win in a conflict.
  d = std::min(d, m_pWorkingA->GetXLengthMm());
  d = std::min(d, m_pWorkingB->GetXLengthMm());
  d = std::max(d, m_pWorkingA->GetStepMm(AXIS_X));
  d = std::max(d, m_pWorkingB->GetStepMm(AXIS_X));
}

void CJoinTwoProfilesDlg::ShowOverlapMethod() {
  const UINT methods[3] = {IDS_OVERLAP_MANUALLY, IDS_OVERLAP_AUTOMATICALLY, IDS_OVERLAP_FROM_OFFSETS};
  // The table is indexed by the checked method, so its order must match the method numbers.
  const CString strText = LoadStringById(IDS_OVERLAP_PREFIX) + LoadStringById(methods[CheckedMethod()]);
  CString strShown;
  GetDlgItemText(IDC_PAIR_OVERLAP_GROUP, strShown);
  if (strShown != strText) SetDlgItemText(IDC_PAIR_OVERLAP_GROUP, strText);
}

void CJoinTwoProfilesDlg::Compute() {
  CAutoUnitConversionOff unitsAsTheyAre;
  COperatorWaitCursor wait;
  DropResults();
  const double d = m_dValue;
  if (m_pWorkingA && m_pWorkingB) {
    const double l1 = m_pWorkingA->GetXLengthMm(), l2 = m_pWorkingB->GetXLengthMm();
    if (l1 > 0.0 && l2 > 0.0) {
      // The parts are given as fractions of each length: an overlap of 1 mm on lengths of 4 and 5
      // mm takes 0.75 to 1 of the first and 0 to 0.2 of the second.
      m_pPartA = Part(m_pWorkingA, 1.0 - d / l1, 1.0);
      m_pPartB = Part(m_pWorkingB, 0.0, d / l2);
    }
  }
  m_OverlapView.SetSecondProfile(m_pPartB.get());
  // If the first part is missing, the second is shown in its place.
  Show(m_OverlapView, m_pPartA ? m_pPartA.get() : m_pPartB.get());
  std::unique_ptr<CKXMatrix16> difference;
  if (m_pPartA && m_pPartB) difference = ComputeOverlapDifference(m_pPartA.get(), m_pPartB.get());
  ShowRms(difference.get());
  if (m_pWorkingA && m_pWorkingB) {
    try {
      m_pResult = JoinTwoProfiles(m_pWorkingA, m_pWorkingB, m_bLevel, m_bAlign, d, CurrentComputationContext());
    } catch (const CException&) {
      m_pResult.reset();
    } catch (const std::bad_alloc&) {
      m_pResult.reset();
    }
  }
  Show(m_ResultView, m_pResult.get());
  // Must follow the join, since the zone in the result view depends on the new result's step and
  // size.
  UpdateOverlapMasks();
  EnableDialogItem(this, IDOK, m_pResult != nullptr);
  UpdateData(FALSE);
}

void CJoinTwoProfilesDlg::UpdateOverlapMasks() {
  const double d = m_dValue;
  if (m_pWorkingA && m_pWorkingA->GetStepMm(AXIS_X) > 0.0) {
    const int n = m_pWorkingA->GetNx();
    const int k = TruncatedSteps(d / m_pWorkingA->GetStepMm(AXIS_X));
    // The zone is counted back from the end: 101 points at a step of 0.5 mm with an overlap of 10
    // mm give k = 20 and limits 81 and 101. An overlap of n steps or more marks the profile from
    // its start.
    MarkZone(m_ViewA, n, k >= n ? 0 : n - k, n);
  }
  if (m_pWorkingB && m_pWorkingB->GetStepMm(AXIS_X) > 0.0) {
    const int n = m_pWorkingB->GetNx();
    MarkZone(m_ViewB, n, 0, TruncatedSteps(d / m_pWorkingB->GetStepMm(AXIS_X)));
  }
  const double s = m_pResult ? m_pResult->GetStepMm(AXIS_X) : 0.0;
  if (!m_pResult || !(s > 0.0) || !m_pWorkingA) {
    m_ResultView.SetMask(nullptr);
    return;
  }
  // In the result the overlap ends where the first profile ends: at a step of 0.5 mm, a first
  // length of 50 mm and an overlap of 10 mm give h = 100 and c = 20, so the zone runs from 80 to
  // 100.
  const int c = TruncatedSteps(d / s), h = TruncatedSteps(m_pWorkingA->GetXLengthMm() / s);
  const int n = m_pResult->GetNx();
  // A result too short to hold these positions gets no mark.
  if (n < h || n < c)
    m_ResultView.SetMask(nullptr);
  else
    MarkZone(m_ResultView, n, h - c, h);
  m_ResultView.Invalidate();
}

void CJoinTwoProfilesDlg::OnAlignCheck() {
  // Reads the box first, because Compute passes m_bAlign to the join.
  UpdateData(TRUE);
  Compute();
}

void CJoinTwoProfilesDlg::OnTemplateXOffsetCheck() {
  CProfilePairDlg::OnTemplateXOffsetCheck();
  ShowOverlapMethod();
}

void CJoinTwoProfilesDlg::OnTemplateDetectionCheck() {
  UpdateData(TRUE);
  // The group title is updated before the detection is started.
  ShowOverlapMethod();
  OnAutomaticDetection();
}
