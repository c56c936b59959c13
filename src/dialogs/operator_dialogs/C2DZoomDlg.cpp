/*
 * Lets the user pick an X range of a profile, or of a series of profiles, and previews the zoomed
 * result. The range lives as fractions from 0 to 1 in the snake on the source view, and the start,
 * end and length edits are that range in the current units. A drag changes the snake and then the
 * edits, a typed number changes the snake first, and both paths end in ComputeZoom, which stores
 * the range in m_Bounds and builds the result. OK is enabled and disabled along with the zoomed
 * preview. SetRecord has to come before OnInitDialog, which needs the source and the units.
 */
#include "C2DZoomDlg.h"

#include <algorithm>
#include <cmath>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileView.h"
#include "RectangularSnake.h"
#include "SeriesViews.h"
#include "Utilities.h"
#include "Zoom.h"
#include "ZoomOperator.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// A finite number from an edit's text; the prompt for a number otherwise.
BOOL ReadEditNumber(CWnd* pDlg, UINT nId, double& dValue) {
  CString text;
  pDlg->GetDlgItemText(static_cast<int>(nId), text);
  double v = 0.0;
  if (!ParseWholeDouble(text.Trim(), v)) {
    MessageBoxById(AFX_IDP_PARSE_REAL, MB_OK, 0);
    return FALSE;
  }
  // Written only on success, so a refused text leaves the caller's earlier number in place.
  dValue = v;
  return TRUE;
}

// Points and percentages show as whole numbers, lengths with the user's number format.
CString FormatEditNumber(double v, BOOL bInteger) {
  if (bInteger) {
    CString s;
    s.Format(u"%d", static_cast<int>(RoundToLong(v)));
    return s;
  }
  return FormatNumberWithPrefs(v);
}

}  // namespace

// The edit range takes in many other controls, so OnEditChange filters the ids itself. The unit
// buttons need consecutive ids, because OnUnits gets the unit by subtracting the first one.
BEGIN_MESSAGE_MAP(C2DZoomDlg, CKXDialog)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_BN_CLICKED(IDC_ZOOM2D_ZOOMED, &C2DZoomDlg::OnZoomedOrWhole)
ON_BN_CLICKED(IDC_ZOOM2D_WHOLE, &C2DZoomDlg::OnZoomedOrWhole)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ZOOM2D_POINTS, IDC_ZOOM2D_PERCENT, &C2DZoomDlg::OnUnits)
ON_CONTROL_RANGE(EN_CHANGE, 1000, 1206, &C2DZoomDlg::OnEditChange)
END_MESSAGE_MAP()

C2DZoomDlg::C2DZoomDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : C2DZoomDlg(IDD_ZOOM2D, nMacroMode, pOperator, pParent) {}

C2DZoomDlg::C2DZoomDlg(UINT nIDTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(nIDTemplate, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

C2DZoomDlg::~C2DZoomDlg() {
  // The views go before the studiable they show.
  m_pZoomedView.reset();
  m_pSourceView.reset();
}

// The record's input is const, but a series may have its summary matrix updated through this
// pointer, hence the cast.
void C2DZoomDlg::SetRecord(CZoomDialogRecord& record) {
  m_pSource = const_cast<CKXObject*>(record.m_pInput);
  SetOperatorParameters(record.m_pOperator, record.m_nUnitSelected, record.m_Corners);
  m_nWhole = record.m_bNotZoomed ? 1 : 0;
}

// The bounds returned are those of the last ComputeZoom that accepted a range, not a fresh reading
// of the edits.
void C2DZoomDlg::GetRecord(CZoomDialogRecord& record) const {
  record.m_nUnitSelected = m_nUnits;
  record.m_bNotZoomed = m_nWhole == 1;
  GetBounds(record.m_Corners);
}

// An unknown unit falls back to points. Null bounds leave m_bHasBounds alone, and OnInitDialog
// then keeps the shape the view starts with.
void C2DZoomDlg::SetOperatorParameters(COperator* pOperator, int nUnits, const CRealPoint* pBounds) {
  m_pOperator = pOperator;
  m_nUnits = nUnits >= 0 && nUnits <= 2 ? nUnits : 0;
  if (pBounds) {
    m_Bounds[0] = pBounds[0], m_Bounds[1] = pBounds[1];
    m_bHasBounds = TRUE;
  }
}

void C2DZoomDlg::GetBounds(CRealPoint* pDest) const { pDest[0] = m_Bounds[0], pDest[1] = m_Bounds[1]; }

// All unit conversions rest on this one profile. For a series it is the summary matrix, brought up
// to date first if there is none yet. It is null when the source is of another type, and
// PointCount and XExtent then give 0.
const CKXMatrix16* C2DZoomDlg::ReferenceProfile() const {
  if (!m_bSeries) return dynamic_cast<const CKXMatrix16*>(m_pSource);
  auto* series = dynamic_cast<CKXMatrix16Series*>(m_pSource);
  if (!series) return nullptr;
  if (!series->GetSummaryMatrix()) series->UpdateSummaryMatrix();
  return series->GetSummaryMatrix();
}

int C2DZoomDlg::PointCount() const {
  const CKXMatrix16* m = ReferenceProfile();
  return m ? m->GetNx() : 0;
}

double C2DZoomDlg::XExtent() const {
  const CKXMatrix16* m = ReferenceProfile();
  return m ? m->GetXExtent() : 0.0;
}

// The value -1 means that no conversion is possible and fails the 0 to 1 test of the callers.
// Positions count from 0 while a length counts its points: with 101 points, start 25 gives 25 /
// 100 = 0.25, and length 26 gives (26 - 1) / 100 = 0.25 too.
double C2DZoomDlg::FractionOf(double v, BOOL bLength) const {
  const int n = PointCount();
  switch (m_nUnits) {
    case 0:
      return n > 1 ? (bLength ? v - 1.0 : v) / (n - 1) : -1.0;
    case 1: {
      const double e = XExtent();
      return e > 0.0 ? v / e : -1.0;
    }
    default:
      return v * 0.01;
  }
}

// A snake with fewer than two points still returns TRUE with both edges 0, an empty range that
// ComputeZoom refuses.
BOOL C2DZoomDlg::SnakeEdges(double& x0, double& x1) const {
  CSnake* snake = m_pSourceView ? m_pSourceView->GetMainSnake() : nullptr;
  if (!snake) return FALSE;
  x0 = x1 = 0.0;
  const int n = snake->GetDefiningPointCount();
  if (n >= 2) {
    std::vector<CRealPoint> pts(static_cast<size_t>(n));
    snake->CopyDefiningPoints(pts.data());
    x0 = pts[0].x;
    // With four corners the one opposite the first is at index 2, with two corners at index 1.
    x1 = pts[n == 4 ? 2 : 1].x;
  }
  return TRUE;
}

void C2DZoomDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // This runs on each UpdateData, but the edits may be attached to their controls just once.
  if (!m_StartEdit.m_hWnd) {
    DDX_Control(pDX, IDC_ZOOM2D_START, m_StartEdit);
    DDX_Control(pDX, IDC_ZOOM2D_END, m_EndEdit);
    DDX_Control(pDX, IDC_ZOOM2D_LENGTH, m_LengthEdit);
  }
  DDX_Radio(pDX, IDC_ZOOM2D_POINTS, m_nUnits);
  DDX_Radio(pDX, IDC_ZOOM2D_ZOOMED, m_nWhole);
  if (pDX->m_bSaveAndValidate) {
    // The three are read in turn up to the first refusal, so the ones before it already hold their
    // new numbers. Fail throws, and UpdateData returns FALSE to its caller.
    if (!ReadEditNumber(this, IDC_ZOOM2D_START, m_dStart) || !ReadEditNumber(this, IDC_ZOOM2D_END, m_dEnd) ||
        !ReadEditNumber(this, IDC_ZOOM2D_LENGTH, m_dLength))
      pDX->Fail();
    return;
  }
  const BOOL bInteger = m_nUnits != 1;
  SetDlgItemText(IDC_ZOOM2D_START, FormatEditNumber(m_dStart, bInteger));
  SetDlgItemText(IDC_ZOOM2D_END, FormatEditNumber(m_dEnd, bInteger));
  SetDlgItemText(IDC_ZOOM2D_LENGTH, FormatEditNumber(m_dLength, bInteger));
  // Our own texts are no entries of the user's.
  m_StartEdit.CommitText();
  m_EndEdit.CommitText();
  m_LengthEdit.CommitText();
}

// Builds the source view, puts the stored range on its snake, fills the edits, computes the zoom
// and only then creates the zoomed view. EndDialog does not leave the function, so each failure
// also returns.
BOOL C2DZoomDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  const int kind = m_pSource ? m_pSource->GetStudiableType() : -1;
  if (kind != STUDIABLE_PROFILE && kind != STUDIABLE_PROFILE_SERIES) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_bSeries = kind == STUDIABLE_PROFILE_SERIES;
  if (m_bSeries) {
    m_pSourceView = std::make_unique<CSerieProfileViewWithSnake>();
    m_pZoomedView = std::make_unique<CSerieProfileView>();
  } else {
    m_pSourceView = std::make_unique<CProfileViewWithSnake>();
    m_pZoomedView = std::make_unique<CProfileView>();
  }
  if (const CKXMatrix16* m = ReferenceProfile())
    SetDlgItemText(IDC_ZOOM2D_UNIT, SubstituteMicroSign(m->GetLengthUnit(AXIS_X)));

  CWnd* place = GetDlgItem(IDC_ZOOM2D_SOURCE_PLACE);
  if (!place) {
    EndDialog(IDABORT);
    return TRUE;
  }
  place->GetWindowRect(&m_rcSource);
  ScreenToClient(&m_rcSource);
  if (!m_pSourceView->Create(m_pSource, m_rcSource.left, m_rcSource.top, m_rcSource.right, m_rcSource.bottom, 1, 0.0,
                             this, IDC_ZOOM2D_SOURCE_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  if (m_bHasBounds) {
    if (CSnake* snake = m_pSourceView->GetMainSnake()) {
      // The stored bounds may come in either order or lie outside the profile: 1.2 and 0.25 become
      // 0.25 and 1.0.
      const double x0 = std::clamp(std::min(m_Bounds[0].x, m_Bounds[1].x), 0.0, 1.0);
      const double x1 = std::clamp(std::max(m_Bounds[0].x, m_Bounds[1].x), 0.0, 1.0);
      const CRealPoint tl(x0, FIXED_HEIGHT_TOP_MARK), br(x1, FIXED_HEIGHT_BOTTOM_MARK);
      if (snake->GetDefiningPointCount() == 4) {
        // Corners run top left, top right, bottom right, bottom left, which puts the right edge at
        // index 2, where SnakeEdges reads it.
        const CRealPoint corners[4] = {tl, CRealPoint(x1, FIXED_HEIGHT_TOP_MARK), br, CRealPoint(x0, FIXED_HEIGHT_BOTTOM_MARK)};
        snake->SetDefiningPoints(corners);
      } else {
        const CRealPoint corners[2] = {tl, br};
        snake->SetDefiningPoints(corners);
      }
      snake->UpdateDevicePoints();
      snake->UpdateBounds();
    }
  }
  RedrawSource();
  // Has to precede ComputeZoom: HasEnoughPoints tests m_dLength, which is still 0 until the snake
  // has been read.
  UpdateEditsFromSnake(FALSE);

  // The zoomed view does not exist yet, so this call only fills m_pZoomed, which Create below is
  // given.
  const BOOL bZoomed = ComputeZoom();
  GetDlgItem(IDOK)->EnableWindow(bZoomed);
  place = GetDlgItem(IDC_ZOOM2D_ZOOMED_PLACE);
  if (!place) {
    EndDialog(IDABORT);
    return TRUE;
  }
  place->GetWindowRect(&m_rcZoomed);
  ScreenToClient(&m_rcZoomed);
  if (!m_pZoomedView->Create(m_pZoomed.get(), m_rcZoomed.left, m_rcZoomed.top, m_rcZoomed.right, m_rcZoomed.bottom,
                             1, 0.0, this, IDC_ZOOM2D_ZOOMED_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  if (bZoomed) ShowZoom();
  UpdateData(FALSE);
  // Comes after UpdateData(FALSE), because the handler reads the choice back from the radio
  // buttons.
  if (m_nWhole == 1) OnZoomedOrWhole();
  return TRUE;
}

// With bKeepLength the right edge is worked out again from the length, so moving the range does
// not alter its size through rounding. With 101 points, length 11 and the left edge at 0.2, the
// right edge becomes 0.2 + 10 / 100 = 0.3. Percentages skip this step. Without a snake the numbers
// stay as they are.
BOOL C2DZoomDlg::UpdateEditsFromSnake(BOOL bKeepLength) {
  double x0 = 0.0, x1 = 0.0;
  if (!SnakeEdges(x0, x1)) return FALSE;
  const int n = PointCount();
  const double e = XExtent();
  if (bKeepLength && m_nUnits != 2) {
    x1 = m_nUnits == 0 ? x0 + (n > 1 ? (m_dLength - 1.0) / (n - 1) : 0.0) : x0 + (e > 0.0 ? m_dLength / e : 0.0);
    m_pSourceView->GetMainSnake()->SetEdgeValue(RECT_EDGE_RIGHT, x1);
  }
  switch (m_nUnits) {
    case 0:
      // Both ends belong to the range: 20 to 30 is 11 points.
      m_dStart = RoundToLong(x0 * (n - 1));
      m_dEnd = RoundToLong(x1 * (n - 1));
      if (!bKeepLength) m_dLength = m_dEnd - m_dStart + 1;
      break;
    case 1:
      m_dStart = x0 * e;
      m_dEnd = x1 * e;
      m_dLength = m_dEnd - m_dStart;
      break;
    default:
      m_dStart = RoundToLong(100.0 * x0);
      m_dEnd = RoundToLong(100.0 * x1);
      m_dLength = m_dEnd - m_dStart;
      break;
  }
  // Numbers taken from the snake replace whatever was refused before, so both ends count as valid
  // again.
  m_bStartValid = m_bEndValid = TRUE;
  return TRUE;
}

// Four points is the least a zoom accepts. The test uses m_dLength and not the snake, so the edits
// must be up to date. Lengths and percentages are turned into an index, and 1 is added to get a
// count.
BOOL C2DZoomDlg::HasEnoughPoints() const {
  const CKXMatrix16* m = ReferenceProfile();
  if (!m) return FALSE;
  switch (m_nUnits) {
    case 0:
      return std::trunc(m_dLength) >= 4;
    case 1:
      return m->XIndexFromPosition(m_dLength) + 1 >= 4;
    default:
      return m->XIndexFromFraction(m_dLength * 0.01) + 1 >= 4;
  }
}

// Returns FALSE without touching m_pZoomed when the range is too short or empty, a member cannot
// be zoomed or memory runs out.
BOOL C2DZoomDlg::ComputeZoom() {
  if (!HasEnoughPoints()) return FALSE;
  if (m_nWhole != 1) {
    double x0 = 0.0, x1 = 0.0;
    if (SnakeEdges(x0, x1)) {
      // Tested before m_Bounds is written, so an empty or reversed range leaves the last good one
      // there.
      if (!(x0 < x1)) return FALSE;
      m_Bounds[0] = CRealPoint(x0, FIXED_HEIGHT_TOP_MARK);
      m_Bounds[1] = CRealPoint(x1, FIXED_HEIGHT_BOTTOM_MARK);
    }
  }
  // Left, top, right, bottom as fractions; the zoom cuts along X only, so the other axis keeps its
  // full 0 to 1.
  const double window[4] = {std::min(m_Bounds[0].x, m_Bounds[1].x), 0.0, std::max(m_Bounds[0].x, m_Bounds[1].x), 1.0};
  try {
    // The zoomed view still shows the previous one until it is given the new one.
    std::unique_ptr<CKXObject> zoomed;
    if (m_bSeries) {
      auto* source = static_cast<CKXMatrix16Series*>(m_pSource);
      const int n = static_cast<int>(source->GetMemberArraySize());
      auto series = std::make_unique<CKXMatrix16Series>(n);
      CopyStudiableInfoToSeries(*source, *series);
      CAutoUnitConversionOff noConversion;
      for (int i = 0; i < n; ++i) {
        const CKXMatrix16* member = source->GetMember(i);
        // A null member is skipped without shifting the others, so indexes match those of the
        // source.
        if (!member) continue;
        std::unique_ptr<CKXMatrix16> z = ZoomMatrix16(window, member, TRUE, CurrentComputationContext());
        if (!z) return FALSE;
        series->SetMember(i, z.release());
      }
      // Both are derived from the members and so have to wait until the loop has set them.
      series->UpdateSummaryMatrix();
      series->RecomputeZRange();
      zoomed = std::move(series);
    } else if (m_nWhole == 1) {
      zoomed.reset(m_pSource->Clone());
    } else {
      zoomed = ZoomMatrix16(window, static_cast<CKXMatrix16*>(m_pSource), TRUE, CurrentComputationContext());
    }
    if (!zoomed) return FALSE;
    // The window test lets the first call from OnInitDialog pass, when there is no view yet.
    if (m_pZoomedView && m_pZoomedView->m_hWnd) m_pZoomedView->SetStudiable(zoomed.get(), FALSE, TRUE);
    m_pZoomed = std::move(zoomed);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  return TRUE;
}

void C2DZoomDlg::ShowZoom() {
  if (!m_pZoomedView || !m_pZoomedView->m_hWnd) return;
  m_pZoomedView->m_bBlank = FALSE;
  m_pZoomedView->SetStudiable(m_pZoomed.get(), TRUE, TRUE);
  m_pZoomedView->UpdateWindow();
  GetDlgItem(IDOK)->EnableWindow(TRUE);
}

// Without a valid zoom there is nothing to accept, so OK is disabled until ShowZoom enables it
// again.
void C2DZoomDlg::InvalidateZoom() {
  if (!m_pZoomedView || !m_pZoomedView->m_hWnd) return;
  m_pZoomedView->Blank();
  GetDlgItem(IDOK)->EnableWindow(FALSE);
}

void C2DZoomDlg::RedrawSource() {
  if (!m_pSourceView || !m_pSourceView->m_hWnd) return;
  m_pSourceView->Invalidate();
  m_pSourceView->UpdateWindow();
}

// ComputeZoom and ShowZoom are virtual, so a dialog built on this one gets its own versions called
// here.
void C2DZoomDlg::RecomputeAndShow() {
  if (ComputeZoom())
    ShowZoom();
  else
    InvalidateZoom();
}

// The view expects coordinates counted from its own corner: with m_rcSource.left at 10, x = 25 is
// passed on as 15.
void C2DZoomDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!m_pSourceView || !m_rcSource.PtInRect(point)) return;
  m_pSourceView->OnMouseDown(nFlags, point.x - m_rcSource.left, point.y - m_rcSource.top);
}

void C2DZoomDlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_pSourceView || !m_rcSource.PtInRect(point)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  m_pSourceView->OnMouseMove(nFlags, point.x - m_rcSource.left, point.y - m_rcSource.top);
  // Read after the view has handled the move, so the snake is already in its new place. Mode 1
  // keeps the length, mode 2 lets it change.
  const int drag = m_pSourceView->GetDragMode();
  if (drag != 1 && drag != 2) return;
  UpdateEditsFromSnake(drag == 1);
  RedrawSource();
  if (m_bLivePreview) RecomputeAndShow();
  UpdateData(FALSE);
}

void C2DZoomDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_pSourceView || !m_rcSource.PtInRect(point)) return;
  // Read before the view handles the release, which may end the drag. The zoom is then computed
  // even when the live preview is off.
  const int drag = m_pSourceView->GetDragMode();
  m_pSourceView->OnMouseUp(nFlags, point.x - m_rcSource.left, point.y - m_rcSource.top);
  UpdateEditsFromSnake(drag == 1);
  RedrawSource();
  RecomputeAndShow();
  UpdateData(FALSE);
}

void C2DZoomDlg::OnEditChange(UINT nID) {
  if (nID != IDC_ZOOM2D_START && nID != IDC_ZOOM2D_END && nID != IDC_ZOOM2D_LENGTH) return;
  if (!UpdateData(TRUE)) {
    UpdateData(FALSE);
    return;
  }
  const double v = nID == IDC_ZOOM2D_START ? m_dStart : nID == IDC_ZOOM2D_END ? m_dEnd : m_dLength;
  // The fraction decides what follows: outside 0 to 1, including the -1 of FractionOf, the snake
  // is not touched. The control id doubles as the edge argument of SetEdgeValue, so these ids are
  // tied to that method.
  const double f = FractionOf(v, nID == IDC_ZOOM2D_LENGTH);
  CSnake* snake = m_pSourceView ? m_pSourceView->GetMainSnake() : nullptr;
  if (f >= 0.0 && f <= 1.0 && snake && snake->SetEdgeValue(nID, f)) {
    if (nID == IDC_ZOOM2D_START) {
      m_bStartValid = TRUE;
      OnPositionEdited();
    } else if (nID == IDC_ZOOM2D_END) {
      m_bEndValid = TRUE;
      OnPositionEdited();
    } else {
      OnLengthEdited();
    }
    RedrawSource();
    RecomputeAndShow();
  } else {
    // A refused length is booked as an invalid end, because the end is what the length determines.
    if (nID == IDC_ZOOM2D_START)
      m_bStartValid = FALSE;
    else
      m_bEndValid = FALSE;
    InvalidateZoom();
  }
  UpdateData(FALSE);
}

// The start stays and the end follows: in points, start 20 and length 11 give end 30; in percent,
// start 20 and length 10 give 30.
void C2DZoomDlg::OnLengthEdited() {
  switch (m_nUnits) {
    case 0:
      m_dEnd = RoundToLong(m_dStart + m_dLength - 1);
      break;
    case 1:
      m_dEnd = m_dStart + m_dLength;
      break;
    default:
      m_dEnd = RoundToLong(m_dStart + m_dLength);
      break;
  }
  m_bEndValid = TRUE;
}

// Called once the edited end has been accepted. It brings the other end and the length into line
// with it.
void C2DZoomDlg::OnPositionEdited() {
  CSnake* snake = m_pSourceView ? m_pSourceView->GetMainSnake() : nullptr;
  if ((!m_bStartValid || !m_bEndValid) && snake) {
    // An end refused earlier may fit now that the other one has changed: in percent, start 60 and
    // end 80 give 0.6 and 0.8, so both edges are set and both ends become valid.
    const double s = FractionOf(m_dStart, FALSE), e = FractionOf(m_dEnd, FALSE);
    if (0.0 <= s && s <= e && e <= 1.0) {
      snake->SetEdgeValue(RECT_EDGE_LEFT, s);
      snake->SetEdgeValue(RECT_EDGE_RIGHT, e);
      m_bStartValid = m_bEndValid = TRUE;
    }
  }
  if (m_bStartValid && m_bEndValid) {
    switch (m_nUnits) {
      case 0:
        m_dLength = RoundToLong(m_dEnd - m_dStart + 1);
        break;
      case 1:
        m_dLength = m_dEnd - m_dStart;
        break;
      default:
        m_dLength = RoundToLong(m_dEnd - m_dStart);
        break;
    }
    return;
  }
  // Still not both valid: the length the snake shows.
  const double dStart = m_dStart, dEnd = m_dEnd;
  const BOOL bStart = m_bStartValid, bEnd = m_bEndValid;
  UpdateEditsFromSnake(FALSE);
  // UpdateEditsFromSnake has overwritten both positions and set both flags, so the typed numbers
  // and their state are put back and only the new length remains.
  m_dStart = dStart, m_dEnd = dEnd, m_bStartValid = bStart, m_bEndValid = bEnd;
}

void C2DZoomDlg::OnUnits(UINT nID) {
  // A refused edit keeps its text; the units still change and the edits follow the snake.
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_ZOOM2D_POINTS, m_nUnits);
  m_nUnits = static_cast<int>(nID - IDC_ZOOM2D_POINTS);
  // The range itself does not change, only its figures: with 101 points, 20 to 30 with length 11
  // becomes 20 to 30 percent with length 10.
  UpdateEditsFromSnake(FALSE);
  RedrawSource();
  RecomputeAndShow();
  UpdateData(FALSE);
}

// For the whole profile the snake is saved as a copy and taken off the view; going back puts on a
// copy of the saved one, which stays here for the next time. Clicking the button that is already
// chosen changes nothing in either snake.
void C2DZoomDlg::OnZoomedOrWhole() {
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_ZOOM2D_ZOOMED, m_nWhole);
  if (!m_pSourceView) return;
  CSnake* current = m_pSourceView->GetMainSnake();
  if (m_nWhole != 1) {
    if (m_pSavedSnake && current != m_pSavedSnake.get() && !current) m_pSourceView->SetSnake(0, m_pSavedSnake->Clone());
  } else if (current) {
    m_pSavedSnake.reset(current->Clone());
    m_pSourceView->SetSnake(0, nullptr);
  }
  for (UINT id : {IDC_ZOOM2D_START, IDC_ZOOM2D_END, IDC_ZOOM2D_LENGTH})
    if (CWnd* edit = GetDlgItem(static_cast<int>(id))) edit->EnableWindow(m_nWhole != 1);
  m_pSourceView->Invalidate();
  RecomputeAndShow();
}

// Accepts only numbers that can be read, two valid ends and enough points. After invalid ends the
// edits are set back to what the snake shows, so the user goes on from a consistent state.
void C2DZoomDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_bStartValid && m_bEndValid) {
    if (HasEnoughPoints()) {
      CKXDialog::OnOK();
      return;
    }
    MessageBoxById(IDS_ERR_NOT_ENOUGH_POINTS_TO_ZOOM, MB_OK, 0);
    return;
  }
  MessageBoxById(IDS_EDITED_VALUES_INVALID, MB_OK, 0);
  UpdateEditsFromSnake(FALSE);
  UpdateData(FALSE);
}
