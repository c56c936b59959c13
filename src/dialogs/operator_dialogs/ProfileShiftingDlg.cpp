/*
 * Previews a series of profiles aligned on the content of an X band, with a maximum shift typed by
 * the user. SetRecord loads the band and shift before the dialog opens, and GetRecord hands them
 * back. ComputeZoom leads to UpdatePreview, which reads the band from the snake, aligns the series
 * and passes the result to the zoomed view. The shift is held in percent in m_dMaxShift, whereas
 * SetOperatorParameters and AlignSeriesProfiles take a fraction.
 */
#include "ProfileShiftingDlg.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "KXMatrix16Series.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ObjectView.h"
#include "ProfileShiftingOperator.h"
#include "SeriesKernels.h"
#include "Snake.h"
#include "resource.h"
#include "ComputationContext.h"

BEGIN_MESSAGE_MAP(CProfileShiftingDlg, C2DZoomDlg)
ON_EN_CHANGE(IDC_PS_MAX_SHIFT, &CProfileShiftingDlg::OnMaxShiftChange)
END_MESSAGE_MAP()

CProfileShiftingDlg::CProfileShiftingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : C2DZoomDlg(IDD_PROFILE_SHIFTING, nMacroMode, pOperator, pParent) {}

void CProfileShiftingDlg::SetRecord(CProfileShiftingDialogRecord& record) {
  m_pSource = const_cast<CKXObject*>(record.m_pInput);
  // Set before the call below, which passes m_pOperator on to the base class.
  m_pOperator = record.m_pOperator;
  SetOperatorParameters(record.m_dAreaStart, record.m_dAreaEnd, record.m_dMaxShiftPercent * 0.01);
}

void CProfileShiftingDlg::GetRecord(CProfileShiftingDialogRecord& record) const {
  record.m_dAreaStart = m_dAreaStart;
  record.m_dAreaEnd = m_dAreaEnd;
  // Already in percent, so nothing is converted here, unlike in SetRecord.
  record.m_dMaxShiftPercent = m_dMaxShift;
}

void CProfileShiftingDlg::SetOperatorParameters(double dAreaStart, double dAreaEnd, double dMaxShift) {
  // A band over the whole height from start to end.
  const CRealPoint bounds[2] = {CRealPoint(dAreaStart, 0.000001), CRealPoint(dAreaEnd, 1.000001)};
  C2DZoomDlg::SetOperatorParameters(m_pOperator, m_nUnits, bounds);
  m_dAreaStart = dAreaStart;
  m_dAreaEnd = dAreaEnd;
  m_dMaxShift = dMaxShift * 100.0;
}

BOOL CProfileShiftingDlg::OnInitDialog() {
  // The edit is attached and filled before the base initialisation, so the shift is in place when
  // that runs.
  m_MaxShiftEdit.SubclassDlgItem(IDC_PS_MAX_SHIFT, this);
  m_Link.SubclassDlgItem(IDC_PS_HELP_LINK, this);
  ShowMaxShift();
  return C2DZoomDlg::OnInitDialog();
}

void CProfileShiftingDlg::ShowMaxShift() {
  SetDlgItemText(IDC_PS_MAX_SHIFT, FormatNumberWithPrefs(m_dMaxShift));
  if (m_MaxShiftEdit.m_hWnd) m_MaxShiftEdit.CommitText();
}

BOOL CProfileShiftingDlg::ComputeZoom() { return UpdatePreview(); }

BOOL CProfileShiftingDlg::UpdatePreview() {
  double x0 = 0.0, x1 = 0.0;
  if (!SnakeEdges(x0, x1)) return FALSE;
  // The snake's edges can come in either order: 0.8 and 0.3 give a band from 0.3 to 0.8.
  m_dAreaStart = std::min(x0, x1);
  m_dAreaEnd = std::max(x0, x1);
  m_Bounds[0] = CRealPoint(m_dAreaStart, 0.000001);
  m_Bounds[1] = CRealPoint(m_dAreaEnd, 1.000001);
  // A source that is not a series gives null here, and then follows the same path as a failed
  // alignment.
  const auto* source = dynamic_cast<const CKXMatrix16Series*>(m_pSource);
  std::unique_ptr<CKXMatrix16Series> shifted;
  try {
    if (source) shifted = AlignSeriesProfiles(source, m_dAreaStart, m_dAreaEnd, m_dMaxShift * 0.01, CurrentComputationContext());
  } catch (const std::bad_alloc&) {
    shifted.reset();
  }
  const BOOL bViewReady = m_pZoomedView && m_pZoomedView->m_hWnd;
  if (!shifted) {
    // Blanked, the view no longer draws the previous series, which stays alive as long as it points to it.
    if (bViewReady) m_pZoomedView->Blank();
    return FALSE;
  }
  // The view takes the new series before the previous one is destroyed.
  if (bViewReady) {
    m_pZoomedView->m_bBlank = FALSE;
    m_pZoomedView->SetStudiable(shifted.get(), TRUE, TRUE);
  }
  m_pZoomed = std::move(shifted);
  if (bViewReady) m_pZoomedView->UpdateWindow();
  return TRUE;
}

void CProfileShiftingDlg::OnMaxShiftChange() {
  CString text;
  GetDlgItemText(IDC_PS_MAX_SHIFT, text);
  double v = 0.0;
  const BOOL bNumber = ParseWholeDouble(text.Trim(), v);
  // ShowMaxShift changes the edit's text and can bring this handler back, so an unchanged value
  // must stop here.
  if (bNumber && v == m_dMaxShift) return;
  // 50 is accepted, 0 and 50.1 are not. An accepted value also reaches ShowMaxShift, which
  // rewrites it in the preferred number format.
  if (bNumber && v > 0.0 && v <= 50.0) {
    m_dMaxShift = v;
    RecomputeAndShow();
  }
  // Refused values (no number, at or below 0, above 50 %) give way to the former one.
  ShowMaxShift();
}

void CProfileShiftingDlg::OnOK() {
  CString text;
  GetDlgItemText(IDC_PS_MAX_SHIFT, text);
  double v = 0.0;
  // Takes the text as it stands at closing, under the same limits as OnMaxShiftChange. A refused
  // text leaves the last accepted shift for GetRecord.
  if (ParseWholeDouble(text.Trim(), v) && v > 0.0 && v <= 50.0) m_dMaxShift = v;
  C2DZoomDlg::OnOK();
}
