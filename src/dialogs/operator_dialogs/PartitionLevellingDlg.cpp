/*
 * Lets the user pick zones of a segmented surface and shows the levelling they give. SetRecord
 * loads the settings, OnInitDialog builds the previews and has the operator prepare its gradient,
 * and from then on each change ends in ComputePartition, which asks the operator for new results
 * and refreshes the views. Its flag separates changes that move the zone borders (TRUE) from those
 * that keep them (FALSE). OK is enabled only while a levelled result is shown, and GetRecord then
 * hands the settings back.
 */
#include "PartitionLevellingDlg.h"

#include <algorithm>
#include <cfloat>

#include "ArealKernels.h"
#include "BinaryMatrix.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MotifOperators.h"
#include "MsgMap.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "OperatorHost.h"
#include "PreviewFrames.h"
#include "UnitFamilies.h"
#include "ZoneDialogParts.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CPartitionLevellingDlg, CKXDialog)
ON_CBN_SELCHANGE(IDC_PART_FILTER_SIZE, &CPartitionLevellingDlg::OnFilterSize)
ON_BN_CLICKED(IDC_PART_USE_HEIGHT, &CPartitionLevellingDlg::OnThresholdCheck)
ON_BN_CLICKED(IDC_PART_USE_AREA, &CPartitionLevellingDlg::OnThresholdCheck)
ON_BN_CLICKED(IDC_PART_ERODE, &CPartitionLevellingDlg::OnThresholdCheck)
ON_BN_CLICKED(IDC_PART_BY_SUBTRACTION, &CPartitionLevellingDlg::OnLevellingOperation)
ON_BN_CLICKED(IDC_PART_BY_ROTATION, &CPartitionLevellingDlg::OnLevellingOperation)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CPartitionLevellingDlg::OnEditChanged)
END_MESSAGE_MAP()

CPartitionLevellingDlg::CPartitionLevellingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_PARTITION_LEVELLING, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_pPartition = dynamic_cast<CPartitionLevellingOperator*>(pOperator);
}

CPartitionLevellingDlg::~CPartitionLevellingDlg() {
  // A view whose window was never created has a null handle and is skipped, which happens when
  // OnInitDialog gives up early.
  for (CSurfaceView* view : {&m_SourceView, &m_SegmentedView, &m_LevelledView, &m_PartitionedView})
    if (view->m_hWnd) view->DestroyWindow();
}

void CPartitionLevellingDlg::SetRecord(CPartitionLevellingDialogRecord& record) {
  // An input that is not a CKXMatrix16 becomes null here, and OnInitDialog then ends the dialog
  // with IDABORT.
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  // Rounds to a size the list offers: 5 gives item 1 and back 5, 4 gives item 0 and so 3, and 11
  // gives item 4, which is outside the list and falls back to 3. The cap at 99 keeps a huge stored
  // value from overflowing the int arithmetic.
  m_nFilterSize = FilterSizeOfItem((static_cast<int>(std::min<UINT>(record.m_nFilterSize, 99)) - 1) / 2 - 1);
  // Stored fractions are outside input: a height above 100 % shows 100.
  m_dHeight = std::clamp(record.m_dHeight, 0.0, 1.0);
  m_dArea = std::clamp(record.m_dArea, 0.0, 1.0);
  // The check boxes start from the fractions, not from the record's own flags: 0 means the
  // criterion is off.
  m_bUseHeight = m_dHeight != 0.0, m_bUseArea = m_dArea != 0.0;
  m_dErosion = record.m_dErodeDistance;
  m_bErode = record.m_bErodeZones ? TRUE : FALSE;
  m_nOperation = record.m_nLevellingOperation == PARTITION_LEVEL_ROTATION ? 1 : 0;
  m_bWantLevelled = record.m_bWantLevelled ? TRUE : FALSE;
  m_bWantPartitioned = record.m_bWantPartitioned ? TRUE : FALSE;
}

void CPartitionLevellingDlg::GetRecord(CPartitionLevellingDialogRecord& record) const {
  record.m_nFilterSize = m_nFilterSize;
  record.m_bUseHeight = m_bUseHeight, record.m_dHeight = m_dHeight;
  record.m_bUseArea = m_bUseArea, record.m_dArea = m_dArea;
  record.m_bErodeZones = m_bErode, record.m_dErodeDistance = m_dErosion;
  record.m_nLevellingOperation = m_nOperation;
  record.m_bWantLevelled = m_bWantLevelled, record.m_bWantPartitioned = m_bWantPartitioned;
}

double CPartitionLevellingDlg::ErosionFactor() const {
  // Never 0 for want of a source: callers divide by this factor.
  return m_pSource ? OperatorMmFactor(m_pSource->GetStepUnit(AXIS_X)) : 1.0;
}

void CPartitionLevellingDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_PART_USE_HEIGHT, m_bUseHeight);
  DDX_Check(pDX, IDC_PART_USE_AREA, m_bUseArea);
  DDX_Check(pDX, IDC_PART_ERODE, m_bErode);
  DDX_Check(pDX, IDC_PART_WANT_LEVELLED, m_bWantLevelled);
  DDX_Check(pDX, IDC_PART_WANT_PARTITIONED, m_bWantPartitioned);
  DDX_Radio(pDX, IDC_PART_BY_SUBTRACTION, m_nOperation);
}

void CPartitionLevellingDlg::WriteEdit(CCustomEdit& edit, double v) {
  edit.SetWindowText(FormatDisplayValue(v));
  edit.CommitText();
}

BOOL CPartitionLevellingDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  m_Link.SubclassDlgItem(IDC_PART_LINK, this);
  m_Link.SetHelpTopic(IDD_PARTITION_LEVELLING);
  for (UINT id : {IDC_PART_HINT_SUBTRACTION, IDC_PART_HINT_ROTATION, IDC_PART_HINT_MERGE}) AddHintTextColor(id);
  m_FilterBox.SubclassDlgItem(IDC_PART_FILTER_SIZE, this);
  m_HeightEdit.SubclassDlgItem(IDC_PART_HEIGHT, this);
  m_AreaEdit.SubclassDlgItem(IDC_PART_AREA, this);
  m_ErosionEdit.SubclassDlgItem(IDC_PART_EROSION, this);
  if (!m_pSource || !m_pPartition) {
    EndDialog(IDABORT);
    return TRUE;
  }
  FillFilterSizeBox(m_FilterBox, u"%d x %d", m_nFilterSize);
  WriteEdit(m_HeightEdit, 100.0 * m_dHeight);
  WriteEdit(m_AreaEdit, 100.0 * m_dArea);
  const double f = ErosionFactor();
  WriteEdit(m_ErosionEdit, m_dErosion / f);
  SetDlgItemText(IDC_PART_EROSION_UNIT, m_pSource->GetStepUnit(AXIS_X));
  // The erosion kept is the one shown.
  double r = 0.0;
  // The text may be rounded, so the member takes the value read back. OnEditChanged compares the
  // two exactly, and a difference in the hidden digits would make an untouched field look edited.
  if (m_ErosionEdit.GetDoubleInRange(&r, -DBL_MAX, DBL_MAX)) m_dErosion = r * f;
  UpdateData(FALSE);
  if (m_nMacroMode != 0) {
    GetDlgItem(IDC_PART_WANT_LEVELLED)->EnableWindow(FALSE);
    GetDlgItem(IDC_PART_WANT_PARTITIONED)->EnableWindow(FALSE);
  }
  if (!CreatePreviewOverFrame(this, m_SourceView, IDC_PART_SOURCE_FRAME, IDC_PART_SOURCE_FRAME, m_pSource,
                              m_pOperator) ||
      !CreatePreviewOverFrame(this, m_PartitionedView, IDC_PART_PARTITIONED_FRAME, IDC_PART_PARTITIONED_FRAME, nullptr,
                              m_pOperator) ||
      !CreatePreviewOverFrame(this, m_LevelledView, IDC_PART_LEVELLED_FRAME, IDC_PART_LEVELLED_FRAME, nullptr,
                              m_pOperator)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // The segmented view is created only after the gradient is ready. Until its window exists
  // ComputePartition returns early, so a message arriving in between cannot start a segmentation.
  ShowEmptyResults();
  {
    COperatorWaitCursor wait;
    m_pPartition->PrepareGradient(m_nFilterSize);
  }
  if (!CreatePreviewOverFrame(this, m_SegmentedView, IDC_PART_SEGMENTED_FRAME, IDC_PART_SEGMENTED_VIEW, nullptr,
                              m_pOperator)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_SegmentedView.m_bGrainSelection = TRUE;
  ComputePartition(TRUE);
  return TRUE;
}

void CPartitionLevellingDlg::ShowEmptyResults() {
  const CString strEmpty = LoadStringById(IDS_SELECT_PARTITION_ZONE);
  for (CSurfaceView* view : {&m_LevelledView, &m_PartitionedView})
    if (view->m_hWnd) {
      ShowInPreview(*view, nullptr);
      ShowTextInPreview(*view, strEmpty);
    }
}

void CPartitionLevellingDlg::ComputePartition(BOOL bRecompute) {
  COperatorWaitCursor wait;
  // OK stays disabled on every early return below and comes back only once both results are shown.
  EnableDialogItem(this, IDOK, FALSE);
  SetDlgItemText(IDC_PART_FLATNESS, CString());
  auto clearSegmented = [this]() {
    m_pSegmented = nullptr;
    if (m_SegmentedView.m_hWnd) ShowInPreview(m_SegmentedView, nullptr);
  };
  if (!m_SegmentedView.m_hWnd || !m_pPartition) {
    clearSegmented();
    return;
  }
  // Reads just the three boxes that steer the segmentation. They come from the window, so a
  // handler that turns a criterion on must check its box as well as set the member.
  CDataExchange dx(this, TRUE);
  DDX_Check(&dx, IDC_PART_USE_HEIGHT, m_bUseHeight);
  DDX_Check(&dx, IDC_PART_USE_AREA, m_bUseArea);
  DDX_Check(&dx, IDC_PART_ERODE, m_bErode);
  // The operator replaces the studiables the views show: none is painted meanwhile.
  clearSegmented();
  m_pPartitioned = m_pLevelled = nullptr;
  ShowEmptyResults();
  CBinaryMatrix* pSegmented = nullptr;
  CKXMatrix16 *pPartitioned = nullptr, *pLevelled = nullptr;
  if (!m_pPartition->ComputePartitions(&pSegmented, &pPartitioned, &pLevelled, m_bErode, m_nOperation, bRecompute,
                                       m_bUseHeight, m_bUseArea, m_dErosion, m_dHeight, m_dArea)) {
    clearSegmented();
    return;
  }
  m_pSegmented = pSegmented, m_pPartitioned = pPartitioned, m_pLevelled = pLevelled;
  m_SegmentedView.m_arrSelectedGrains.clear();
  for (LONG label : m_pPartition->m_aSelectedLabels)
    if (label > 0) m_SegmentedView.m_arrSelectedGrains.push_back(label);
  ShowInPreview(m_SegmentedView, m_pSegmented);
  // With no zone selected the segmentation stays visible for clicking, while the result views keep
  // their prompt and OK stays disabled.
  if (m_SegmentedView.m_arrSelectedGrains.empty() || !m_pPartitioned || !m_pLevelled) return;
  ShowInPreview(m_PartitionedView, m_pPartitioned);
  ShowInPreview(m_LevelledView, m_pLevelled);
  EnableDialogItem(this, IDOK, TRUE);
  double dSa = 0, dSt = 0, dSp = 0, dSv = 0;
  ComputeSaSpSvSt(m_pPartitioned, dSa, dSt, dSp, dSv);
  // Only the flatness text is left blank here; the levelling itself is valid and OK remains
  // enabled.
  if (dSt == NO_VALUE) return;
  CString strUnit = m_pPartitioned->GetLengthUnit(AXIS_Z);
  AdjustUnitPrefix(&dSt, &strUnit, 1);
  const CString strValue = FormatNumberWithPrefs(dSt);
  SetDlgItemText(IDC_PART_FLATNESS, FormatStringById(IDS_FLATNESS_VALUE, strValue.GetString(), strUnit.GetString()));
}

void CPartitionLevellingDlg::SelectZone(UINT nFlags, CPoint ptView) {
  if (!m_pPartition || !m_SegmentedView.m_hWnd) return;
  int nColumn = 0, nRow = 0;
  // A point beside the segmented picture (its border, the grey bands) selects nothing.
  if (!PreviewPointToSample(m_SegmentedView, ptView.x, ptView.y, nColumn, nRow)) return;
  m_pPartition->TogglePartitionAt(nFlags, nColumn, nRow);
  // FALSE keeps the zones and the selection just toggled; TRUE would forget the click.
  ComputePartition(FALSE);
}

CSurfaceView* CPartitionLevellingDlg::HitTestPreview(POINT* pPoint, UINT) {
  for (CSurfaceView* view : {&m_SourceView, &m_SegmentedView, &m_LevelledView, &m_PartitionedView})
    if (PointOnPreview(view, pPoint)) return view;
  return nullptr;
}

void CPartitionLevellingDlg::AfterPreviewMessage(CWnd* pPreview, UINT nMessage) {
  if (nMessage == WM_CONTEXTMENU) {
    PostMessage(WM_PAINT);
  } else if (nMessage == WM_LBUTTONDOWN && pPreview == &m_SegmentedView) {
    // The click is stored in the dialog's client coordinates, so it goes through the screen to
    // reach those of the view.
    CPoint pt = m_ptLast;
    ClientToScreen(&pt);
    m_SegmentedView.ScreenToClient(&pt);
    SelectZone(m_nLButtonFlags, pt);
  }
}

void CPartitionLevellingDlg::OnFilterSize() {
  m_nFilterSize = FilterSizeOfItem(m_FilterBox.GetCurSel());
  if (m_pPartition) {
    COperatorWaitCursor wait;
    // The gradient depends on the filter size, so it is prepared again before the zones are cut
    // from it.
    m_pPartition->PrepareGradient(m_nFilterSize);
  }
  ComputePartition(TRUE);
}

void CPartitionLevellingDlg::OnThresholdCheck() { ComputePartition(TRUE); }

void CPartitionLevellingDlg::OnLevellingOperation() {
  const int nOld = m_nOperation;
  UpdateData(TRUE);
  // Zones and selection do not depend on the operation, so levelling again is enough; a click on
  // the button already chosen does nothing.
  if (m_nOperation != nOld) ComputePartition(FALSE);
}

LRESULT CPartitionLevellingDlg::OnEditChanged(WPARAM, LPARAM lParam) {
  const UINT nEdit = static_cast<UINT>(lParam);
  if (nEdit != IDC_PART_HEIGHT && nEdit != IDC_PART_AREA && nEdit != IDC_PART_EROSION) return 0;
  if (!UpdateData(TRUE)) return 0;
  if (nEdit != IDC_PART_EROSION) {
    const bool bHeight = nEdit == IDC_PART_HEIGHT;
    // FALSE covers both an unreadable entry and an unchanged value; neither is worth a new
    // segmentation, which would drop the selection.
    if (!ApplyCriterionPercent(this, bHeight ? m_HeightEdit : m_AreaEdit, bHeight ? m_dHeight : m_dArea,
                               bHeight ? m_bUseHeight : m_bUseArea, bHeight ? IDC_PART_USE_HEIGHT : IDC_PART_USE_AREA)) {
      UpdateData(FALSE);
      return 0;
    }
    ComputePartition(TRUE);
    return 0;
  }
  const double f = ErosionFactor();
  double v = 0.0;
  if (!m_ErosionEdit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) {
    WriteEdit(m_ErosionEdit, m_dErosion / f);
    UpdateData(FALSE);
    return 0;
  }
  if (f * v == m_dErosion) return 0;
  // The erosion is limited to 5 % of the X length, in the unit shown. With a 10 mm surface and
  // steps in µm, f is 0.001 and the limit 10 / 0.001 * 0.05 = 500 µm, so 800 becomes 500 and
  // m_dErosion 0.5 mm. Without a source the limit is 0.
  v = std::clamp(v, 0.0, m_pSource ? m_pSource->GetXLengthMm() / f * 0.05 : 0.0);
  m_dErosion = f * v;
  m_bErode = TRUE;
  // The box must be checked in the window too, because ComputePartition reads m_bErode from there.
  CheckDlgButton(IDC_PART_ERODE, BST_CHECKED);
  WriteEdit(m_ErosionEdit, v);
  ComputePartition(TRUE);
  return 0;
}

void CPartitionLevellingDlg::OnOK() {
  // A failed exchange keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}
