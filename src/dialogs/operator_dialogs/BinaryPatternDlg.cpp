/*
 * Runs the preview dialog of a motif segmentation whose computation belongs to the operator.
 * SetRecord turns the stored settings into usable ones, and OnInitDialog has the operator prepare
 * the surface, then calls Segment. Later changes go back to the operator: a new filter size, or a
 * switch to or from shapes, prepares the surface again, other changes of kind drop the watershed,
 * and the merging criteria only repeat the segmentation. These handlers end in Segment, which
 * swaps the image in the result view.
 */
#include "BinaryPatternDlg.h"

#include <algorithm>
#include <cfloat>

#include "BinaryMatrix.h"
#include "NumbersPrefs.h"
#include "KXMatrix16.h"
#include "MotifOperators.h"
#include "MsgMap.h"
#include "OperatorHost.h"
#include "PreviewFrames.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CBinaryPatternDlg, CKXDialog)
ON_BN_CLICKED(IDC_PAT_DALES, &CBinaryPatternDlg::OnMotifKind)
ON_BN_CLICKED(IDC_PAT_HILLS, &CBinaryPatternDlg::OnMotifKind)
ON_BN_CLICKED(IDC_PAT_SHAPES, &CBinaryPatternDlg::OnMotifKind)
ON_CBN_SELCHANGE(IDC_PAT_FILTER_SIZE, &CBinaryPatternDlg::OnFilterSize)
ON_BN_CLICKED(IDC_PAT_USE_HEIGHT, &CBinaryPatternDlg::OnCriterionCheck)
ON_BN_CLICKED(IDC_PAT_USE_AREA, &CBinaryPatternDlg::OnCriterionCheck)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CBinaryPatternDlg::OnCriterionEdited)
END_MESSAGE_MAP()

CBinaryPatternDlg::CBinaryPatternDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_BINARY_PATTERN, nMacroMode, pParent) {
  m_pOperator = pOperator;
  // Null for an operator of another class; OnInitDialog then ends the dialog with IDABORT.
  m_pPattern = dynamic_cast<CBinaryPatternOperator*>(pOperator);
}

CBinaryPatternDlg::~CBinaryPatternDlg() {
  // OnInitDialog can give up before a view gets its window, so the handle is tested first.
  for (CSurfaceView* view : {&m_SourceView, &m_ResultView})
    if (view->m_hWnd) view->DestroyWindow();
}

void CBinaryPatternDlg::SetRecord(CBinaryPatternDialogRecord& record) {
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  // A stored type beyond MOTIF_SHAPES falls back to hills.
  m_nKind = record.m_nGrainType <= MOTIF_SHAPES ? static_cast<int>(record.m_nGrainType) : MOTIF_HILLS;
  // Turns a size into its list item and back, so an even size drops to the odd one below: 5 gives
  // (5 - 1) / 2 - 1 = item 1, and 4 gives 3 / 2 - 1 = item 0, as 3 does. The limit of 99 comes
  // before the cast, so a huge unsigned value cannot become negative.
  m_nFilterSize = FilterSizeOfItem((static_cast<int>(std::min<UINT>(record.m_nFilterSize, 99)) - 1) / 2 - 1);
  // Stored fractions are outside input: a height above 100 % shows 100.
  m_dHeight = std::clamp(record.m_dHeight, 0.0, 1.0);
  m_dArea = std::clamp(record.m_dArea, 0.0, 1.0);
  // A stored fraction of zero means that the criterion is off; there is no separate flag to read
  // here.
  m_bUseHeight = m_dHeight != 0.0, m_bUseArea = m_dArea != 0.0;
}

void CBinaryPatternDlg::GetRecord(CBinaryPatternDialogRecord& record) const {
  record.m_nGrainType = static_cast<UINT>(m_nKind);
  record.m_nFilterSize = m_nFilterSize;
  record.m_bUseHeight = m_bUseHeight, record.m_bUseArea = m_bUseArea;
  record.m_dHeight = m_dHeight, record.m_dArea = m_dArea;
}

void CBinaryPatternDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // The percentages and the filter size are not exchanged here: their handlers read them, so
  // UpdateData leaves those members alone.
  DDX_Radio(pDX, IDC_PAT_DALES, m_nKind);
  DDX_Check(pDX, IDC_PAT_USE_HEIGHT, m_bUseHeight);
  DDX_Check(pDX, IDC_PAT_USE_AREA, m_bUseArea);
}

BOOL CBinaryPatternDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  m_Link.SubclassDlgItem(IDC_PAT_LINK, this);
  m_Link.SetHelpTopic(IDD_BINARY_PATTERN);
  for (UINT id : {IDC_PAT_HINT_DALES, IDC_PAT_HINT_HILLS, IDC_PAT_HINT_SHAPES, IDC_PAT_HINT_MERGE}) AddHintTextColor(id);
  m_FilterBox.SubclassDlgItem(IDC_PAT_FILTER_SIZE, this);
  m_HeightEdit.SubclassDlgItem(IDC_PAT_HEIGHT, this);
  m_AreaEdit.SubclassDlgItem(IDC_PAT_AREA, this);
  // Without a surface, the right operator or a source preview there is nothing to segment, so the
  // dialog closes before any computation.
  if (!m_pSource || !m_pPattern ||
      !CreatePreviewOverFrame(this, m_SourceView, IDC_PAT_SOURCE_FRAME, IDC_PAT_SOURCE_FRAME, m_pSource, m_pOperator)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  FillFilterSizeBox(m_FilterBox, u"%dx%d", m_nFilterSize);
  m_HeightEdit.SetWindowText(FormatDisplayValue(100.0 * m_dHeight));
  m_AreaEdit.SetWindowText(FormatDisplayValue(100.0 * m_dArea));
  // Commits the texts set by the program, so that they do not count as entries of the user's.
  m_HeightEdit.CommitText(), m_AreaEdit.CommitText();
  // Must come before Segment, which reads the two checks back from the controls and would
  // otherwise lose the record's choice.
  UpdateData(FALSE);
  {
    COperatorWaitCursor wait;
    m_pPattern->PrepareMotifSurface(static_cast<UINT>(m_nKind), m_nFilterSize);
  }
  if (!CreatePreviewOverFrame(this, m_ResultView, IDC_PAT_RESULT_FRAME, IDC_PAT_RESULT_FRAME, nullptr, m_pOperator)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // Comes last because Segment returns at once while the result view has no window.
  Segment();
  return TRUE;
}

void CBinaryPatternDlg::Segment() {
  if (!m_ResultView.m_hWnd || !m_pPattern) return;
  COperatorWaitCursor wait;
  // The view and m_pImage let go of the old image before the operator segments again; on failure
  // both stay empty.
  ShowInPreview(m_ResultView, nullptr);
  m_pImage = nullptr;
  // Reads only the two checks, so a click on one takes effect without a full UpdateData.
  CDataExchange dx(this, TRUE);
  DDX_Check(&dx, IDC_PAT_USE_HEIGHT, m_bUseHeight);
  DDX_Check(&dx, IDC_PAT_USE_AREA, m_bUseArea);
  CBinaryMatrix* pImage = nullptr;
  if (!m_pPattern->SegmentMotifs(&pImage, static_cast<UINT>(m_nKind), m_bUseHeight, m_bUseArea, m_dHeight, m_dArea))
    return;
  m_pImage = pImage;
  ShowInPreview(m_ResultView, m_pImage);
  Invalidate();
  UpdateWindow();
}

CSurfaceView* CBinaryPatternDlg::HitTestPreview(POINT* pPoint, UINT) {
  if (PointOnPreview(&m_SourceView, pPoint)) return &m_SourceView;
  if (PointOnPreview(&m_ResultView, pPoint)) return &m_ResultView;
  return nullptr;
}

void CBinaryPatternDlg::AfterPreviewMessage(CWnd*, UINT nMessage) {
  // Posted, not sent, so the repaint comes after the current message is finished.
  if (nMessage == WM_CONTEXTMENU) PostMessage(WM_PAINT);
}

void CBinaryPatternDlg::OnMotifKind() {
  // Kept before UpdateData overwrites m_nKind, since the branch below depends on both kinds. Dales
  // to hills only drops the watershed; hills to shapes, or back, prepares the surface again.
  const int nOld = m_nKind;
  UpdateData(TRUE);
  if (!m_pPattern) return;
  if (m_nKind != nOld && (nOld == MOTIF_SHAPES || m_nKind == MOTIF_SHAPES)) {
    // Shapes segment the gradient of the smoothed surface: the smoothing is redone.
    COperatorWaitCursor wait;
    m_pPattern->PrepareMotifSurface(static_cast<UINT>(m_nKind), m_nFilterSize);
  } else {
    m_pPattern->DeleteWatershed();
  }
  Segment();
}

void CBinaryPatternDlg::OnFilterSize() {
  m_nFilterSize = FilterSizeOfItem(m_FilterBox.GetCurSel());
  if (!m_pPattern) return;
  {
    // The block ends this wait cursor before Segment sets its own.
    COperatorWaitCursor wait;
    m_pPattern->PrepareMotifSurface(static_cast<UINT>(m_nKind), m_nFilterSize);
  }
  Segment();
}

void CBinaryPatternDlg::OnCriterionCheck() { Segment(); }

LRESULT CBinaryPatternDlg::OnCriterionEdited(WPARAM, LPARAM lParam) {
  const UINT nEdit = static_cast<UINT>(lParam);
  // lParam carries the id of the edit that changed; other edits are ignored.
  if (nEdit != IDC_PAT_HEIGHT && nEdit != IDC_PAT_AREA) return 0;
  if (!UpdateData(TRUE)) return 0;
  const bool bHeight = nEdit == IDC_PAT_HEIGHT;
  // Edit, fraction and check are picked together, so each call works on one criterion. After a
  // refusal the controls are written back from the members and the image stays as it was.
  if (!ApplyCriterionPercent(this, bHeight ? m_HeightEdit : m_AreaEdit, bHeight ? m_dHeight : m_dArea,
                             bHeight ? m_bUseHeight : m_bUseArea, bHeight ? IDC_PAT_USE_HEIGHT : IDC_PAT_USE_AREA)) {
    UpdateData(FALSE);
    return 0;
  }
  Segment();
  return 0;
}
