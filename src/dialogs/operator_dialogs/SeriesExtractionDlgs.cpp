/*
 * Two dialogs that pick what to extract from a series: one member by index, the upper and lower
 * envelopes and the mean. Values travel from the caller's record into a TSeriesExtractionChoices,
 * from there to the check boxes through DoDataExchange, and back into the record after the dialog
 * has ended. SetRecord has to come before DoModal, because OnInitDialog closes a dialog that has
 * no source series. A click on a box rereads the boxes and greys OK when none is ticked; the
 * member index does not pass through the boxes but comes from the preview or the series view.
 */
#include "SeriesExtractionDlgs.h"

#include <algorithm>
#include <vector>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MsgMap.h"
#include "SeriesExtractionOperator.h"
#include "SeriesViews.h"
#include "ZoneDialogParts.h"
#include "resource.h"

// Each flag is reduced to exactly TRUE or FALSE, so any non-zero value in the record reaches the
// check boxes as 1.
void TSeriesExtractionChoices::FromRecord(const CSeriesExtractionDialogRecord& record) {
  m_nSelectedItem = record.m_nSelectedID;
  m_bExtractSelected = record.m_bExtractSelected ? TRUE : FALSE;
  m_bExtractUpper = record.m_bExtractSup ? TRUE : FALSE;
  m_bExtractLower = record.m_bExtractInf ? TRUE : FALSE;
  m_bExtractMean = record.m_bExtractMean ? TRUE : FALSE;
}

void TSeriesExtractionChoices::ToRecord(CSeriesExtractionDialogRecord& record) const {
  record.m_nSelectedID = m_nSelectedItem;
  record.m_bExtractSelected = m_bExtractSelected;
  record.m_bExtractSup = m_bExtractUpper;
  record.m_bExtractInf = m_bExtractLower;
  record.m_bExtractMean = m_bExtractMean;
}

namespace {

// Null when p is null or is not a series; the dialogs take that as having no source.
CKXMatrix16Series* SeriesOf(const CKXObject* p) {
  return dynamic_cast<CKXMatrix16Series*>(const_cast<CKXObject*>(p));
}

// The four boxes, in the order selected, upper, lower, mean.
void ExchangeChoices(CDataExchange* pDX, const UINT (&ids)[4], TSeriesExtractionChoices& c) {
  DDX_Check(pDX, static_cast<int>(ids[0]), c.m_bExtractSelected);
  DDX_Check(pDX, static_cast<int>(ids[1]), c.m_bExtractUpper);
  DDX_Check(pDX, static_cast<int>(ids[2]), c.m_bExtractLower);
  DDX_Check(pDX, static_cast<int>(ids[3]), c.m_bExtractMean);
}

// Greys the boxes but leaves their ticks, so the choices stay visible and UpdateData still reads
// them.
void DisableChoices(CWnd* pDialog, const UINT (&ids)[4]) {
  for (UINT id : ids) EnableDialogItem(pDialog, id, FALSE);
}

// Judges by c and not by the boxes, so c has to be up to date before the call.
void EnableOkForChoices(CWnd* pDialog, const TSeriesExtractionChoices& c) { EnableDialogItem(pDialog, IDOK, c.AnyChosen()); }

constexpr UINT kProfileChoices[4] = {IDC_SPX_SELECTED, IDC_SPX_UPPER, IDC_SPX_LOWER, IDC_SPX_MEAN};
constexpr UINT kSurfaceChoices[4] = {IDC_SSX_DISPLAYED, IDC_SSX_UPPER, IDC_SSX_LOWER, IDC_SSX_MEAN};

}  // namespace

// ---- series of profiles ----

BEGIN_MESSAGE_MAP(CSeriesProfileExtractionDlg, CKXDialog)
ON_BN_CLICKED(IDC_SPX_SELECTED, &CSeriesProfileExtractionDlg::OnChoice)
ON_BN_CLICKED(IDC_SPX_UPPER, &CSeriesProfileExtractionDlg::OnChoice)
ON_BN_CLICKED(IDC_SPX_LOWER, &CSeriesProfileExtractionDlg::OnChoice)
ON_BN_CLICKED(IDC_SPX_MEAN, &CSeriesProfileExtractionDlg::OnChoice)
END_MESSAGE_MAP()

CSeriesProfileExtractionDlg::CSeriesProfileExtractionDlg(UINT nTemplate, int nMacroMode, CWnd* pParent, BOOL bInMacro)
    : CKXDialog(nTemplate, nMacroMode, pParent), m_bInMacro(bInMacro), m_Preview(this) {
  m_bOperatorDialog = TRUE;
}

void CSeriesProfileExtractionDlg::SetRecord(CSeriesExtractionDialogRecord& record) {
  m_pSource = SeriesOf(record.m_pInput);
  m_pOperator = record.m_pOperator;
  m_choices.FromRecord(record);
}

void CSeriesProfileExtractionDlg::GetRecord(CSeriesExtractionDialogRecord& record) const { m_choices.ToRecord(record); }

void CSeriesProfileExtractionDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // The dialog can also run on the surface template. When the template in use has no such box the
  // exchange is skipped, and the choices keep what SetRecord put there.
  if (GetDlgItem(IDC_SPX_SELECTED)) ExchangeChoices(pDX, kProfileChoices, m_choices);
}

BOOL CSeriesProfileExtractionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  RECT rcFrame;
  // The result 3 is neither IDOK nor IDCANCEL; RunSeriesProfileExtractionDialog then leaves the
  // record as it was.
  if (!m_pSource || !ControlRectInDialog(this, IDC_PREVIEW_FRAME, rcFrame)) {
    EndDialog(3);
    return TRUE;
  }
  // In a macro only the boxes are locked: the preview is still created below, and OnOK still takes
  // its index.
  if (m_bInMacro) DisableChoices(this, kProfileChoices);
  UpdateData(FALSE);
  EnableOkForChoices(this, m_choices);
  // Set before Create, so that the preview window comes up with the recorded member already
  // current.
  m_Preview.m_nCurrent = m_choices.m_nSelectedItem;
  if (!m_Preview.Create(m_pSource, rcFrame.left, rcFrame.top, this)) {
    EndDialog(3);
    return TRUE;
  }
  m_Preview.SetDlgCtrlID(IDC_SPX_PREVIEW);
  return TRUE;
}

void CSeriesProfileExtractionDlg::OnChoice() {
  UpdateData(TRUE);
  EnableOkForChoices(this, m_choices);
  UpdateData(FALSE);
}

void CSeriesProfileExtractionDlg::OnOK() {
  // The index lives in the preview while the dialog runs and has to be fetched before the base
  // class closes it. Without a preview window the recorded index is kept.
  if (m_Preview.m_hWnd) m_choices.m_nSelectedItem = m_Preview.m_nCurrent;
  CKXDialog::OnOK();
}

INT_PTR RunSeriesProfileExtractionDialog(CSeriesExtractionDialogRecord& record, int nMacroMode, CWnd* pParent) {
  CSeriesProfileExtractionDlg dlg(record.m_bOneLine ? IDD_SERIES_PROFILE_EXTRACTION : IDD_SERIES_SURFACE_EXTRACTION,
                                  nMacroMode, pParent, record.m_bMacroMode);
  dlg.SetRecord(record);
  const INT_PTR nResult = dlg.DoModal();
  // On any other result the caller's record keeps its old choices.
  if (nResult == IDOK) dlg.GetRecord(record);
  return nResult;
}

// ---- series of surfaces ----

BEGIN_MESSAGE_MAP(CSeriesSurfaceExtractionDlg, CKXDialog)
ON_BN_CLICKED(IDC_SSX_DISPLAYED, &CSeriesSurfaceExtractionDlg::OnChoice)
ON_BN_CLICKED(IDC_SSX_UPPER, &CSeriesSurfaceExtractionDlg::OnChoice)
ON_BN_CLICKED(IDC_SSX_LOWER, &CSeriesSurfaceExtractionDlg::OnChoice)
ON_BN_CLICKED(IDC_SSX_MEAN, &CSeriesSurfaceExtractionDlg::OnChoice)
END_MESSAGE_MAP()

CSeriesSurfaceExtractionDlg::CSeriesSurfaceExtractionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_SERIES_SURFACE_EXTRACTION, nMacroMode, pParent) {
  m_pOperator = pOperator;
}

// m_pSeriesView is a plain second pointer to the view that m_pView owns, so it is cleared first
// and never points at a destroyed view.
CSeriesSurfaceExtractionDlg::~CSeriesSurfaceExtractionDlg() {
  m_pSeriesView = nullptr;
  m_pView.reset();
}

// A null operator clears both the operator and the source and gives FALSE.
BOOL CSeriesSurfaceExtractionDlg::SetOperator(CSeriesProfileExtractionOperator* pOperator) {
  m_pOperator = pOperator;
  m_pSource = pOperator ? SeriesOf(pOperator->GetInputStudiable(0)) : nullptr;
  return m_pSource != nullptr;
}

void CSeriesSurfaceExtractionDlg::SetRecord(CSeriesExtractionDialogRecord& record) {
  // The operator's first input is preferred. If the operator is of another type or its input is no
  // series, the record's own input is tried; if that fails too, OnInitDialog ends the dialog.
  if (!SetOperator(dynamic_cast<CSeriesProfileExtractionOperator*>(record.m_pOperator)))
    m_pSource = SeriesOf(record.m_pInput);
  m_choices.FromRecord(record);
  m_bInMacro = record.m_bMacroMode;
}

void CSeriesSurfaceExtractionDlg::GetRecord(CSeriesExtractionDialogRecord& record) const {
  m_choices.ToRecord(record);
  // Has to come after ToRecord, which writes the index the dialog opened with. Browsing in the
  // view changes only m_nCurrentItem, so that is the value to return.
  if (m_pView) record.m_nSelectedID = m_pView->m_nCurrentItem;
}

void CSeriesSurfaceExtractionDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  ExchangeChoices(pDX, kSurfaceChoices, m_choices);
}

BOOL CSeriesSurfaceExtractionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  // This dialog keeps "Apply the Operator?" as the template draws it.
  if (CWnd* pLabel = GetDlgItem(IDC_APPLY_OPERATOR)) {
    pLabel->SendMessage(WM_SETFONT, static_cast<WPARAM>(SendMessage(WM_GETFONT)), FALSE);
    std::erase_if(m_ControlColors, [](const CControlColor& c) { return c.m_nID == IDC_APPLY_OPERATOR; });
  }
  RECT rc;
  if (!m_pSource || !ControlRectInDialog(this, IDC_SSX_SERIES_FRAME, rc)) {
    EndDialog(3);
    return TRUE;
  }
  m_pView = std::make_unique<CSeriesSurfaceView>();
  // A negative index from the record opens the series on its first member: -1 becomes 0.
  m_pView->m_nCurrentItem = std::max(0, m_choices.m_nSelectedItem);
  if (!m_pView->CreateSeries(m_pSource, rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, this, IDC_SSX_SERIES_VIEW,
                             FALSE)) {
    // With m_pView empty again, HitTestPreview answers null and GetRecord falls back on the index
    // in m_choices.
    m_pView.reset();
    EndDialog(IDCANCEL);
    return TRUE;
  }
  m_pSeriesView = m_pView.get();
  m_pView->m_bShowNonMeasured = TRUE;
  m_pView->SelectItem(m_pView->m_nCurrentItem);
  const UINT hidden[] = {IDC_SSX_SERIES_FRAME};
  HideDialogItems(this, hidden, 1);
  if (m_bInMacro) DisableChoices(this, kSurfaceChoices);
  // The boxes have to be filled before OnChoice reads them. The other way round, the template's
  // initial ticks would overwrite the choices taken from the record.
  UpdateData(FALSE);
  OnChoice();
  return TRUE;
}

CSurfaceView* CSeriesSurfaceExtractionDlg::HitTestPreview(POINT* pPoint, UINT) {
  return m_pView && PointOnPreview(m_pView.get(), pPoint) ? m_pView.get() : nullptr;
}

void CSeriesSurfaceExtractionDlg::OnChoice() {
  UpdateData(TRUE);
  EnableOkForChoices(this, m_choices);
}
