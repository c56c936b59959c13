/*
 * Stacks a series of profiles into one surface and shows both, redoing the conversion when the
 * vertical axis choice changes. SetRecord supplies the series before the dialog opens;
 * OnInitDialog makes the two views on it and runs the first conversion. A click on a radio goes
 * through OnVerticalAxis, which redraws the series and then calls Recompute. The latest surface
 * stays in m_pResult, which the result view points to, until GetRecord moves it to the record.
 */
#include "SeriesToSurfaceDlg.h"

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MsgMap.h"
#include "SeriesConversionOperators.h"
#include "SeriesKernels.h"
#include "SeriesViews.h"
#include "SurfaceView.h"
#include "ZAxisDisplayPrefs.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr UINT kAbsoluteAxesHelp = 100511;

}  // namespace

BEGIN_MESSAGE_MAP(CSeriesToSurfaceDlg, CKXDialog)
ON_BN_CLICKED(IDC_S2F_RELATIVE, &CSeriesToSurfaceDlg::OnVerticalAxis)
ON_BN_CLICKED(IDC_S2F_ABSOLUTE, &CSeriesToSurfaceDlg::OnVerticalAxis)
END_MESSAGE_MAP()

CSeriesToSurfaceDlg::CSeriesToSurfaceDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_SERIES_TO_SURFACE, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

CSeriesToSurfaceDlg::~CSeriesToSurfaceDlg() {
  // The views go before the studiables they show.
  m_pResultView.reset();
  m_pSeriesView.reset();
}

void CSeriesToSurfaceDlg::SetRecord(CSeriesToSurfaceDialogRecord& record) {
  // The cast gives null when the input is not a CKXMatrix16Series, and OnInitDialog then closes
  // the dialog.
  m_pSource = dynamic_cast<CKXMatrix16Series*>(const_cast<CKXObject*>(record.m_pInput));
  m_nVerticalAxis = record.m_bAbsolute ? 1 : 0;
}

void CSeriesToSurfaceDlg::GetRecord(CSeriesToSurfaceDialogRecord& record) {
  record.m_bAbsolute = m_nVerticalAxis == 1;
  // The operator owns the surface from here on; the view lets go of it first.
  if (m_pResultView && m_pResultView->m_hWnd && m_pSource && m_pSource->GetMemberArraySize() > 0)
    m_pResultView->SetStudiable(m_pSource->GetMember(0), FALSE);
  // After the move m_pResult is null, so GetResult returns null and a second GetRecord would hand
  // over no surface.
  record.m_pSurface = std::move(m_pResult);
}

void CSeriesToSurfaceDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_S2F_RELATIVE, m_nVerticalAxis);
}

void CSeriesToSurfaceDlg::ShowSeriesAxis() {
  if (!m_pSeriesView || !m_pSeriesView->m_hWnd) return;
  m_pSeriesView->SetStudiable(m_pSource, FALSE, TRUE);
  InitZAxisDisplayPrefs(m_pSource, m_pSeriesView->m_ZPrefs);
  // Set after InitZAxisDisplayPrefs, so that the user's choice is what stands: absolute gives 3,
  // relative gives 2.
  m_pSeriesView->m_ZPrefs.m_nDisplayType = m_nVerticalAxis == 1 ? 3 : 2;
  m_pSeriesView->m_bComputed = FALSE;
  m_pSeriesView->Invalidate();
}

BOOL CSeriesToSurfaceDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  m_links[0].SubclassDlgItem(IDC_S2F_LINK_AXES, this);
  m_links[1].SubclassDlgItem(IDC_S2F_LINK_CONVERSION, this);
  m_links[0].SetHelpTopic(kAbsoluteAxesHelp);
  RECT rcSeries, rcResult;
  if (!m_pSource || !ControlRectInDialog(this, IDC_S2F_SERIES_FRAME, rcSeries) ||
      !ControlRectInDialog(this, IDC_S2F_RESULT_FRAME, rcResult)) {
    EndDialog(3);
    return TRUE;
  }
  m_pSeriesView = std::make_unique<CSerieProfileView>();
  if (!m_pSeriesView->Create(m_pSource, rcSeries.left, rcSeries.top, rcSeries.right, rcSeries.bottom, 1, 0.0, this,
                             IDC_S2F_SERIES_VIEW)) {
    EndDialog(3);
    return TRUE;
  }
  ShowSeriesAxis();
  m_pResultView = std::make_unique<CSurfaceView>();
  // The view is made on the series' first member and shows the surface once there is one.
  CKXObject* placeholder = m_pSource->GetMemberArraySize() > 0 ? m_pSource->GetMember(0) : nullptr;
  // A series without members has nothing to make the view on, so the dialog closes here. Recompute
  // relies on this when it falls back to GetMember(0).
  if (!placeholder || !m_pResultView->Create(placeholder, rcResult.left, rcResult.top, rcResult.right,
                                             rcResult.bottom, 1, 1, 0.0, 0.0, this, IDC_S2F_RESULT_VIEW)) {
    EndDialog(3);
    return TRUE;
  }
  m_pResultView->m_bShowNonMeasured = TRUE;
  const UINT hidden[] = {IDC_S2F_SERIES_FRAME, IDC_S2F_RESULT_FRAME};
  HideDialogItems(this, hidden, 2);
  UpdateData(FALSE);
  Recompute();
  return TRUE;
}

void CSeriesToSurfaceDlg::Recompute() {
  std::unique_ptr<CKXMatrix16> surface = SeriesToSurface(m_pSource, TRUE, m_nVerticalAxis == 1, CurrentComputationContext());
  if (m_pResultView && m_pResultView->m_hWnd) {
    if (surface) {
      m_pResultView->SetStudiable(surface.get(), TRUE);
    } else {
      // Nothing to show: the view lets go of the old surface and stays empty.
      m_pResultView->SetStudiable(m_pSource->GetMember(0), FALSE);
      m_pResultView->ShowMessage();
    }
    m_pResultView->Invalidate(FALSE);
  }
  // The old surface is freed here, after the view has been pointed at the new one or at the first
  // member; freed earlier, it would still be held by the view. The move keeps the address already
  // given to the view.
  m_pResult = std::move(surface);
}

void CSeriesToSurfaceDlg::OnVerticalAxis() {
  const int previous = m_nVerticalAxis;
  UpdateData(TRUE);
  // A click on the radio already checked also arrives here, and the comparison spares it a new
  // conversion.
  if (m_nVerticalAxis == previous) return;
  ShowSeriesAxis();
  Recompute();
}
