/*
 * Builds a dialog from a template held in memory, swaps two of its frames for live previews and
 * logs the calls that arrive at its hooks. DoModal and CreateModeless start from the same
 * template, and OnInitDialog then creates the previews where the frames lie. The source has to be
 * set before either call, for instance by SetRecord, since the dialog ends at once without one.
 * The hooks append strings to m_events, which a test reads afterwards to check what arrived and in
 * which order.
 */
#include "TestOperatorDialog.h"

#include "KXMatrix16Series.h"
#include "LevellingOperator.h"
#include "Resources.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Without WS_VISIBLE the frames are never drawn: they serve only as rectangles that say where
// something else goes.
constexpr DWORD kHidden = WS_CHILD;
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

const QRcDialogItem kItems[] = {
    {kHidden | SS_BLACKFRAME, 0, 0, 7, 7, 150, 120, IDC_TEST_SOURCE_PLACE, QRC_CLASS_STATIC, u"Static", u"", 0},
    {kHidden | SS_BLACKFRAME, 0, 0, 166, 7, 150, 120, IDC_TEST_SERIES_PLACE, QRC_CLASS_STATIC, u"Static", u"", 0},
    {kShown | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 7, 134, 120, 10, IDC_TEST_OPTION, QRC_CLASS_BUTTON, u"Button",
     u"Modify the Z origin", 0},
    {kHidden | SS_BLACKFRAME, 0, 0, 7, 150, 21, 20, IDC_OPERATOR_PICTURE_PLACE, QRC_CLASS_STATIC, u"Static", u"", 0},
    {kShown | SS_LEFT, 0, 0, 33, 157, 90, 8, IDC_APPLY_OPERATOR, QRC_CLASS_STATIC, u"Static", u"Apply the Operator?", 0},
    {kShown | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 210, 167, 50, 14, IDOK, QRC_CLASS_BUTTON, u"Button", u"OK", 0},
    {kShown | WS_TABSTOP, 0, 0, 266, 167, 50, 14, IDCANCEL, QRC_CLASS_BUTTON, u"Button", u"Cancel", 0},
};

const QRcDialog kTemplate = {0,       nullptr, TRUE, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                             0,       0,       0,    0,
                             323,     188,     u"Test operator", nullptr,
                             0,       nullptr, 8,    400,
                             0,       1,       u"MS Shell Dlg", kItems,
                             static_cast<UINT>(sizeof kItems / sizeof kItems[0])};

}  // namespace

CTestOperatorDlg::CTestOperatorDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(kTestTemplateId, nMacroMode, pParent) {
  m_pOperator = pOperator;
}

// The record holds its input as const while the preview is created from a non-const pointer, hence
// the cast.
void CTestOperatorDlg::SetRecord(CLevellingDialogRecord& record) {
  m_pSource = const_cast<CKXObject*>(record.m_pInput);
  m_bOption = record.m_bModifyZAxisOrigin;
}

void CTestOperatorDlg::GetRecord(CLevellingDialogRecord& record) const { record.m_bModifyZAxisOrigin = m_bOption; }

// The template is set only for the length of the modal loop and cleared afterwards, so no pointer
// to it stays in the dialog.
INT_PTR CTestOperatorDlg::DoModal() {
  InitModalIndirect(&kTemplate);
  const INT_PTR nResult = CKXDialog::DoModal();
  InitModalIndirect(nullptr);
  return nResult;
}

// The modal flag is cleared first because OnInitDialog already runs inside CreateIndirect.
BOOL CTestOperatorDlg::CreateModeless(CWnd* pParent) {
  m_bModal = FALSE;
  return CreateIndirect(&kTemplate, pParent);
}

// m_bOption follows the box only when data is exchanged, so GetRecord gives the value of the last
// exchange.
void CTestOperatorDlg::DoDataExchange(CDataExchange* pDX) { DDX_Check(pDX, IDC_TEST_OPTION, m_bOption); }

// Child windows are placed in client coordinates, so the screen rectangle is converted. On FALSE
// rc is left as it was.
BOOL CTestOperatorDlg::PlaceOf(UINT nPlaceholder, CRect& rc) const {
  CWnd* place = GetDlgItem(static_cast<int>(nPlaceholder));
  if (!place) return FALSE;
  place->GetWindowRect(&rc);
  ScreenToClient(&rc);
  return TRUE;
}

BOOL CTestOperatorDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  CRect rc;
  // The order of the tests matters: PlaceOf fills rc before Create reads it. IDABORT lets a test
  // tell a failed start from OK or Cancel.
  if (!m_pSource || !PlaceOf(IDC_TEST_SOURCE_PLACE, rc) ||
      !m_SourceView.Create(m_pSource, rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, this, IDC_TEST_SOURCE_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // A series is optional: with none the dialog opens with the source preview alone.
  if (m_pSeries && PlaceOf(IDC_TEST_SERIES_PLACE, rc) &&
      !m_SeriesView.CreateSeries(m_pSeries, rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, this,
                                 IDC_TEST_SERIES_VIEW, FALSE)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  return TRUE;
}

std::string CTestOperatorDlg::NameOf(CWnd* pPreview) const {
  if (pPreview == &m_SourceView) return "source";
  if (pPreview == &m_SeriesView) return "series";
  return "other";
}

// The hit is logged before the flag is looked at, so the question shows in the log even when the
// answer is forced to null.
CSurfaceView* CTestOperatorDlg::HitTestPreview(POINT* pPoint, UINT nMessage) {
  if (m_bRecord) m_events.push_back("hit " + std::to_string(nMessage));
  if (!m_bHitTestViews) return nullptr;
  if (PointOnPreview(&m_SourceView, pPoint)) return &m_SourceView;
  if (PointOnPreview(&m_SeriesView, pPoint)) return &m_SeriesView;
  return nullptr;
}

void CTestOperatorDlg::BeforePreviewMessage(CWnd* pPreview, UINT nMessage) {
  if (m_bRecord) m_events.push_back("before " + std::to_string(nMessage) + " " + NameOf(pPreview));
}

void CTestOperatorDlg::AfterPreviewMessage(CWnd* pPreview, UINT nMessage) {
  if (m_bRecord) m_events.push_back("after " + std::to_string(nMessage) + " " + NameOf(pPreview));
}

int CTestOperatorDlg::OnVerticalSliderMoved() {
  m_events.push_back("vertical");
  return 0;
}

int CTestOperatorDlg::OnHorizontalSliderMoved() {
  m_events.push_back("horizontal");
  return 0;
}
