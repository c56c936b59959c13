/*
 * Compares two profiles by sliding B along A's X axis and subtracting the parts that overlap.
 * SetRecord loads the displacement, the method flags and the stored profiles, and GetRecord hands
 * back the values in use. Compute derives everything visible from m_dValue and the two working
 * profiles: the parts, the overlap view, the difference, its RMS and the marked zones. It has to
 * run again after a change to any of these inputs.
 */
#include "ProfileSubstractionDlg.h"

#include <algorithm>
#include <cmath>

#include "KXMatrix16.h"
#include "OperatorHost.h"
#include "ProfilePairOperators.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "Saturated.h"

CProfileSubstractionDlg::CProfileSubstractionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CProfilePairDlg(IDD_PROFILE_SUBTRACTION, nMacroMode, pOperator, pParent) {
  m_bWriteValueAtInit = TRUE;
}

void CProfileSubstractionDlg::SetRecord(CProfileSubtractionDialogRecord& record) {
  m_dValue = std::isfinite(record.m_dDisplacement) ? record.m_dDisplacement : 0.0;
  m_bTemplateDetection = record.m_bBestFit ? TRUE : FALSE;
  m_bTemplateXOffset = record.m_bFromOrigins ? TRUE : FALSE;
  m_bLevel = record.m_bLevelProfiles ? TRUE : FALSE;
  m_pStoredA = record.m_pFirst;
  m_pStoredB = record.m_pSecond;
}

void CProfileSubstractionDlg::GetRecord(CProfileSubtractionDialogRecord& record) const {
  record.m_dDisplacement = m_dValue;
  record.m_bBestFit = m_bTemplateDetection;
  // Best fit wins over the origins method, so the record never carries both flags set.
  record.m_bFromOrigins = !m_bTemplateDetection && m_bTemplateXOffset;
  record.m_bLevelProfiles = m_bLevel;
  record.m_pFirst = m_pProfileA;
  record.m_pSecond = m_pProfileB;
}

BOOL CProfileSubstractionDlg::OnInitDialog() {
  CProfilePairDlg::OnInitDialog();
  if (m_ViewA.m_hWnd) Compute();  // not when the initialisation ended the dialog
  return TRUE;
}

double CProfileSubstractionDlg::ValueByMethod(int nMethod) const {
  return CProfileSubstractionOperator::ComputeDisplacement(nMethod, m_pWorkingA, m_pWorkingB);
}

void CProfileSubstractionDlg::ClampValue(double& d) const {
  if (!std::isfinite(d)) d = 0.0;
  if (m_pWorkingA && m_pWorkingB && dynamic_cast<CProfileSubstractionOperator*>(m_pOperator))
    CProfileSubstractionOperator::ClampDisplacement(m_pWorkingB, m_pWorkingA, d);
}

// Cuts the overlap out of each profile as fractions of its own length. With A 10 mm, B 6 mm and d
// = 7, A gives 0.7 to 1.0 and B gives 0 to 0.5, both 3 mm long.
void CProfileSubstractionDlg::Compute() {
  CAutoUnitConversionOff unitsAsTheyAre;
  COperatorWaitCursor wait;
  DropResults();
  const double d = m_dValue;
  if (m_pWorkingA && m_pWorkingB) {
    const double la = m_pWorkingA->GetXLengthMm(), lb = m_pWorkingB->GetXLengthMm();
    if (la > 0.0 && lb > 0.0) {
      m_pPartA = Part(m_pWorkingA, std::max(0.0, d / la), std::min(1.0, (lb + d) / la));
      m_pPartB = Part(m_pWorkingB, std::max(0.0, -d / lb), std::min(1.0, (la - d) / lb));
    }
  }
  // The longer part is the main profile of the overlap view (B on a tie).
  CKXMatrix16* pMain = m_pPartB.get();
  CKXMatrix16* pSecond = m_pPartA.get();
  if (m_pPartA && m_pPartB && m_pPartA->GetXLengthMm() > m_pPartB->GetXLengthMm()) std::swap(pMain, pSecond);
  // With a single part available, that part becomes the main profile.
  if (!pMain) std::swap(pMain, pSecond);
  m_OverlapView.SetSecondProfile(pSecond);
  Show(m_OverlapView, pMain);
  if (m_pPartA && m_pPartB && dynamic_cast<CProfileSubstractionOperator*>(m_pOperator))
    m_pResult = SubtractProfiles(m_pPartA.get(), m_pPartB.get());
  ShowRms(m_pResult.get());
  Show(m_ResultView, m_pResult.get());
  UpdateOverlapMasks();
  // OK needs a difference, so it is disabled when a part or the matching operator is absent.
  EnableDialogItem(this, IDOK, m_pResult != nullptr);
  UpdateData(FALSE);
}

void CProfileSubstractionDlg::UpdateOverlapMasks() {
  if (!m_pWorkingA || !m_pWorkingB) return;
  const double d = m_dValue;
  const double la = m_pWorkingA->GetXLengthMm(), lb = m_pWorkingB->GetXLengthMm();
  // Converting a huge double to an integer is undefined, so the value is limited first; infinities
  // and NaN count as 0.
  auto steps = [](double v) { return std::isfinite(v) ? SaturatedLong(std::clamp(std::trunc(v), -2e9, 2e9)) : 0; };
  const double sa = m_pWorkingA->GetStepMm(AXIS_X), sb = m_pWorkingB->GetStepMm(AXIS_X);
  if (sa > 0.0) {
    const int n = m_pWorkingA->GetNx();
    // Point indices in A: with a step of 0.01 mm and d = 0.5 mm the zone starts near point 50.
    MarkZone(m_ViewA, n, std::max(0, steps(d / sa)), std::min(n - 1, steps((lb + d) / sa)));
  }
  if (sb > 0.0) {
    const int n = m_pWorkingB->GetNx();
    MarkZone(m_ViewB, n, std::max(0, steps(-d / sb)), std::min(n - 1, steps((la - d) / sb)));
  }
}
