/*
 * Shows a source object beside its mirrored copy and recomputes the copy whenever a check box
 * changes. The base class holds the source, the three mirror flags and the result, while the two
 * dialogs add the views that suit surfaces or profiles. TakeRecord must run before the dialog
 * opens, because OnInitDialog needs the source and its type to choose the views. A change then
 * reads the boxes, runs ComputePreview and passes the new result to the result view. GiveRecord
 * hands the flags and the result back through the record.
 */
#include "SymmetryDlg.h"

#include <new>

#include "BinaryMatrix.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ObjectView.h"
#include "ProfileView.h"
#include "SeriesViews.h"
#include "SurfaceView.h"
#include "SymmetryOperator.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "resource.h"

// ---- the shared part -------------------------------------------------------------------------------

CSymmetryDlgBase::CSymmetryDlgBase(UINT nIDTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(nIDTemplate, nMacroMode, pParent) {
  m_pOperator = pOperator;
}

// Defined here and not in the header, where CKXObject is only declared: unique_ptr needs the
// complete type to delete the result.
CSymmetryDlgBase::~CSymmetryDlgBase() = default;

void CSymmetryDlgBase::TakeRecord(CSymmetryDialogRecord& record) {
  m_pSource = const_cast<CKXObject*>(record.m_pInput);
  if (record.m_pOperator) m_pOperator = record.m_pOperator;
  // The operator's input type wins when it is known; otherwise the source is asked for its own.
  // Without a source the type stays unknown, and OnInitDialog ends the dialog.
  m_nInputType = m_pOperator && m_pOperator->m_nInputType != OPERATOR_INPUT_UNKNOWN
                     ? m_pOperator->m_nInputType
                     : (m_pSource ? m_pSource->GetStudiableType() : OPERATOR_INPUT_UNKNOWN);
  // The names cross over: a symmetry about X reverses the rows, which is the mirror in Y here.
  // GiveRecord crosses them back, so both places must change together.
  m_bMirrorY = record.m_bXSymmetry ? TRUE : FALSE;
  m_bMirrorX = record.m_bYSymmetry ? TRUE : FALSE;
  m_bMirrorZ = record.m_bZSymmetry ? TRUE : FALSE;
}

void CSymmetryDlgBase::GiveRecord(CSymmetryDialogRecord& record) {
  // A record that came in with m_bXSymmetry set leaves with it set if the box was not touched.
  // C2DSymmetryDlg is the exception, as it clears m_bMirrorY when it opens.
  record.m_bXSymmetry = m_bMirrorY;
  record.m_bYSymmetry = m_bMirrorX;
  record.m_bZSymmetry = m_bMirrorZ;
  // The operator owns the result from now on.
  if (m_pResult) record.m_PreviewResults.Add(m_pResult.release());
}

BOOL CSymmetryDlgBase::ComputePreview() {
  // The old result goes before the new one is made, so the two copies are not held in memory
  // together.
  m_pResult.reset();
  try {
    // The copy is mirrored on its own: a stop part way drops it whole, never a half-mirrored result.
    m_pResult = CSymmetryOperator::Mirror(m_pSource, m_nInputType, m_bMirrorY, m_bMirrorX, m_bMirrorZ);
  } catch (const std::bad_alloc&) {
    // Only a lack of memory is caught here. The result is left empty, which turns OK off below.
    m_pResult.reset();
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, 0);
  }
  EnableOk();
  return m_pResult != nullptr;
}

void CSymmetryDlgBase::EnableOk() {
  // OK needs both a checked mirror and a result, so a plain copy with no box checked cannot be
  // accepted. The window test allows a call before the dialog exists.
  if (CWnd* ok = m_hWnd ? GetDlgItem(IDOK) : nullptr) ok->EnableWindow(AnyMirror() && m_pResult);
}

// ---- surfaces, binary images and their series --------------------------------------------------------

BEGIN_MESSAGE_MAP(CSymmetryDlg, CSymmetryDlgBase)
ON_BN_CLICKED(IDC_SYM_MIRROR_Y, &CSymmetryDlg::OnOperationChanged)
ON_BN_CLICKED(IDC_SYM_MIRROR_X, &CSymmetryDlg::OnOperationChanged)
ON_BN_CLICKED(IDC_SYM_MIRROR_Z, &CSymmetryDlg::OnOperationChanged)
END_MESSAGE_MAP()

CSymmetryDlg::CSymmetryDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CSymmetryDlgBase(IDD_SYMMETRY, nMacroMode, pOperator, pParent) {}

CSymmetryDlg::~CSymmetryDlg() {
  // A dialog that was never opened has icons without windows, hence the test.
  for (CImageControl& icon : m_Icons)
    if (icon.m_hWnd) icon.DestroyWindow();
}

void CSymmetryDlg::DoDataExchange(CDataExchange* pDX) {
  CSymmetryDlgBase::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_SYM_MIRROR_Y, m_bMirrorY);
  DDX_Check(pDX, IDC_SYM_MIRROR_X, m_bMirrorX);
  DDX_Check(pDX, IDC_SYM_MIRROR_Z, m_bMirrorZ);
}

BOOL CSymmetryDlg::OnInitDialog() {
  CSymmetryDlgBase::OnInitDialog();
  const UINT icons[3][3] = {{IDC_SYM_ICON_Y, IDC_SYM_ICON_Y_PLACE, IDB_SYM_MIRROR_Y},
                            {IDC_SYM_ICON_X, IDC_SYM_ICON_X_PLACE, IDB_SYM_MIRROR_X},
                            {IDC_SYM_ICON_Z, IDC_SYM_ICON_Z_PLACE, IDB_SYM_MIRROR_Z}};
  for (int i = 0; i < 3; ++i) m_Icons[i].CreateOverControl(this, icons[i][0], icons[i][1], icons[i][2], TRUE);
  AddHintTextColor(IDC_SYM_Z_HINT);
  // On a binary image the hint for the Z box speaks of background and grains instead of heights.
  if (m_nInputType == OPERATOR_INPUT_BINARY) SetDlgItemText(IDC_SYM_Z_HINT, LoadStringById(IDS_INVERT_BACKGROUND_GRAINS));
  UpdateData(FALSE);
  RECT rcSource, rcResult;
  const bool bSeries = m_nInputType == OPERATOR_INPUT_SURFACE_SERIES;
  // The frames give the views their places, so without them, or without a source, the dialog ends
  // with IDABORT.
  if (!m_pSource || !ControlRectInDialog(this, IDC_SYM_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_SYM_RESULT_FRAME, rcResult)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  BOOL created = FALSE;
  if (bSeries) {
    auto view = std::make_unique<CSeriesSurfaceView>();
    created = view->CreateSeries(dynamic_cast<CKXMatrix16Series*>(m_pSource), rcSource.left, rcSource.top,
                                 rcSource.right, rcSource.bottom, 1, 1, 0.0, this, IDC_SYM_SOURCE_VIEW, FALSE);
    // The plain pointer is taken before the move, which empties view; m_pSourceView remains the
    // owner.
    m_pSeriesView = view.get();
    m_pSourceView = std::move(view);
  } else {
    m_pSourceView = std::make_unique<CSurfaceView>();
    created = m_pSourceView->Create(m_pSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1, 1, 0.0,
                                    0.0, this, IDC_SYM_SOURCE_VIEW);
  }
  if (!created) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // The result must be computed before the second view is created, since that view is given its
  // object at creation.
  ComputePreview();
  // Without a result the view shows the source until one is made.
  CKXObject* shown = m_pResult ? m_pResult.get() : m_pSource;
  if (bSeries) {
    auto view = std::make_unique<CSeriesSurfaceView>();
    created = view->CreateSeries(dynamic_cast<CKXMatrix16Series*>(shown), rcResult.left, rcResult.top, rcResult.right,
                                 rcResult.bottom, 1, 1, 0.0, this, IDC_SYM_RESULT_VIEW, FALSE);
    m_pResultView = std::move(view);
  } else {
    m_pResultView = std::make_unique<CSurfaceView>();
    created = m_pResultView->Create(shown, rcResult.left, rcResult.top, rcResult.right, rcResult.bottom, 1, 1, 0.0, 0.0,
                                    this, IDC_SYM_RESULT_VIEW);
  }
  if (!created) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // The window exists even without a result, so ShowResult only has to reveal it once a mirror
  // succeeds.
  if (!m_pResult) m_pResultView->ShowWindow(SW_HIDE);
  EnableOk();
  return TRUE;
}

void CSymmetryDlg::OnOperationChanged() {
  UpdateData(TRUE);
  ComputePreview();
  ShowResult();
}

void CSymmetryDlg::ShowResult() {
  if (!m_pResultView || !m_pResultView->m_hWnd) return;
  // Runs after ComputePreview, which has replaced the object that the view was showing. Without a
  // result the view is hidden and nothing else in it is touched.
  m_pResultView->ShowWindow(m_pResult ? SW_SHOW : SW_HIDE);
  if (!m_pResult) return;
  if (auto* series = dynamic_cast<CSeriesSurfaceView*>(m_pResultView.get())) {
    // The cast relies on the view's type: a series view is created only for a surface series,
    // whose mirrored copy is taken to be a series too. The new series goes in before the slider
    // range and the selection are renewed; 12 members give a range of 0 to 11, and the current
    // member stays selected.
    series->m_pSeries = static_cast<CKXMatrix16Series*>(m_pResult.get());
    series->m_slider.SetRange(0, series->GetMemberCount() - 1);
    series->SelectItem(series->m_nCurrentItem);
  } else {
    m_pResultView->SetStudiable(m_pResult.get(), TRUE);
    // These are the zoom values used at creation, so a zoom made on the earlier result is dropped.
    m_pResultView->SetZoomWindow(1, 1, 0.0, 0.0);
  }
  // The stored picture is dropped before repainting, and UpdateWindow paints at once instead of
  // waiting for the message queue.
  m_pResultView->DiscardImage();
  m_pResultView->Invalidate();
  m_pResultView->UpdateWindow();
}

CSurfaceView* CSymmetryDlg::HitTestPreview(POINT* pPoint, UINT) {
  // The views are null until OnInitDialog has made them, hence the test before each hit test. The
  // source is tried first.
  for (CSurfaceView* view : {m_pSourceView.get(), m_pResultView.get()})
    if (view && PointOnPreview(view, pPoint)) return view;
  return nullptr;
}

void CSymmetryDlg::AfterPreviewMessage(CWnd* pPreview, UINT nMessage) {
  if (nMessage != PREVIEW_AFTER_MEMBER_CHANGE) return;
  // The two series previews show the same member: the one that moved leads.
  auto* source = dynamic_cast<CSeriesSurfaceView*>(m_pSourceView.get());
  auto* result = dynamic_cast<CSeriesSurfaceView*>(m_pResultView.get());
  if (!source || !result || !source->m_hWnd || !result->m_hWnd) return;
  // Any preview other than the result counts as the source. If the result moves to member 3 while
  // the source is at 2, m_nShownItem becomes 3 and the source follows. Dialogs without series have
  // already returned, as both casts give null.
  CSeriesSurfaceView* moved = pPreview == result ? result : source;
  CSeriesSurfaceView* other = moved == source ? result : source;
  m_nShownItem = moved->m_nCurrentItem;
  // Selecting only when the members differ stops the two views from driving each other in turn.
  if (other->m_nCurrentItem != m_nShownItem) other->SelectItem(m_nShownItem);
}

// ---- profiles and their series -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(C2DSymmetryDlg, CSymmetryDlgBase)
ON_BN_CLICKED(IDC_SYM_MIRROR_X, &C2DSymmetryDlg::OnOperationChanged)
ON_BN_CLICKED(IDC_SYM_MIRROR_Z, &C2DSymmetryDlg::OnOperationChanged)
ON_WM_PAINT()
END_MESSAGE_MAP()

C2DSymmetryDlg::C2DSymmetryDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CSymmetryDlgBase(IDD_SYMMETRY2D, nMacroMode, pOperator, pParent) {}

// Defined here for the same reason as the base destructor: the header only declares CObjectView,
// which the two view pointers delete.
C2DSymmetryDlg::~C2DSymmetryDlg() = default;

void C2DSymmetryDlg::DoDataExchange(CDataExchange* pDX) {
  CSymmetryDlgBase::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_SYM_MIRROR_Z, m_bMirrorZ);
  DDX_Check(pDX, IDC_SYM_MIRROR_X, m_bMirrorX);
}

BOOL C2DSymmetryDlg::OnInitDialog() {
  CSymmetryDlgBase::OnInitDialog();
  // A profile is reversed along X only: the record's second flag is its direction.
  m_bMirrorY = FALSE;
  // The boxes are filled from the record's flags here, before ComputePreview uses those same flags
  // for the first result.
  UpdateData(FALSE);
  RECT rcSource, rcResult;
  if (!m_pSource || !ControlRectInDialog(this, IDC_SYM2D_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_SYM2D_RESULT_FRAME, rcResult)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  const bool bSeries = m_nInputType == OPERATOR_INPUT_PROFILE_SERIES;
  if (bSeries) {
    // Both views are of the same kind and are used through CObjectView from here on, so the
    // creation and refresh code below need not tell a series from a single profile.
    m_pSourceView = std::make_unique<CSerieProfileView>();
    m_pResultView = std::make_unique<CSerieProfileView>();
  } else {
    m_pSourceView = std::make_unique<CProfileView>();
    m_pResultView = std::make_unique<CProfileView>();
  }
  if (!m_pSourceView->Create(m_pSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1, 0.0, this,
                             IDC_SYM_SOURCE_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  ComputePreview();
  CKXObject* shown = m_pResult ? m_pResult.get() : m_pSource;
  if (!m_pResultView->Create(shown, rcResult.left, rcResult.top, rcResult.right, rcResult.bottom, 1, 0.0, this,
                             IDC_SYM_RESULT_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // The result view was created on the source when there was no result, so it is hidden to keep
  // the source from passing for a mirrored profile.
  if (!m_pResult) m_pResultView->ShowWindow(SW_HIDE);
  EnableOk();
  return TRUE;
}

void C2DSymmetryDlg::OnOperationChanged() {
  UpdateData(TRUE);
  ComputePreview();
  // By now the result and the OK button are up to date; only the display is skipped when there is
  // no view window.
  if (!m_pResultView || !m_pResultView->m_hWnd) return;
  m_pResultView->ShowWindow(m_pResult ? SW_SHOW : SW_HIDE);
  if (!m_pResult) return;
  // ComputePreview destroyed the profile shown before, so the view must be given the new one
  // before it repaints.
  m_pResultView->SetStudiable(m_pResult.get(), FALSE, TRUE);
  m_pResultView->Invalidate();
}

void C2DSymmetryDlg::OnPaint() {
  // CPaintDC must be created even if little is drawn: it validates the window, and without it
  // Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  static const DialogIcon icons[] = {{IDI_SYM_DIRECTION, 24, 136, 16}, {IDI_SYM_ALTITUDES, 24, 158, 16}};
  PaintDialogIcons(this, &dc, icons, 2);
}
