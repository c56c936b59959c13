/*
 * Lets the user cut a region out of a surface, a binary image or the shown member of a series,
 * with a rectangle, a free outline or a circle, and previews the result. The snake on the source
 * view holds the shape in fractions of the source, and the edits, m_Region and the zoomed preview
 * are derived from it. Mouse and key messages pass through HitTestPreview, BeforePreviewMessage
 * and AfterPreviewMessage, and typed numbers through OnValueEdited; both routes lead to
 * ComputeZoom, which validates, masks, crops and optionally resamples. SetRecord has to come
 * before OnInitDialog, and until that has set m_bInitialised no zoom is computed.
 */
#include "CZoomDlg.h"

#include <algorithm>
#include <cmath>

#include "BinaryMatrix.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProxyBarGraph.h"
#include "SilentProgress.h"
#include "SeriesViews.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "RectangularSnake.h"
#include "Resample.h"
#include "StudiableAccess.h"
#include "SurfaceViewWithSnake.h"
#include "Utilities.h"
#include "DateTime.h"
#include "Zoom.h"
#include "ZoneDialogParts.h"
#include "ZoomOperator.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// The order is shared with m_Edits and with the values array in DoDataExchange; a change here has
// to be made there as well.
constexpr UINT kEditIds[11] = {IDC_ZOOM_X_START, IDC_ZOOM_X_END,   IDC_ZOOM_X_SIZE,  IDC_ZOOM_Y_START,
                               IDC_ZOOM_Y_END,   IDC_ZOOM_Y_SIZE,  IDC_ZOOM_POINT_X, IDC_ZOOM_POINT_Y,
                               IDC_ZOOM_CENTRE_X, IDC_ZOOM_CENTRE_Y, IDC_ZOOM_RADIUS};
// In each of these shape groups the first id is the group box, because LayoutForZoomType measures
// that entry to place the units below it.
constexpr UINT kRectangleGroup[] = {IDC_ZOOM_POSITION_GROUP, IDC_ZOOM_START_LABEL, IDC_ZOOM_END_LABEL,
                                    IDC_ZOOM_SIZE_LABEL,     IDC_ZOOM_X_LABEL,     IDC_ZOOM_Y_LABEL,
                                    IDC_ZOOM_X_START,        IDC_ZOOM_X_END,       IDC_ZOOM_X_SIZE,
                                    IDC_ZOOM_Y_START,        IDC_ZOOM_Y_END,       IDC_ZOOM_Y_SIZE};
constexpr UINT kOutlineGroup[] = {IDC_ZOOM_POINT_GROUP, IDC_ZOOM_POINT_X_LABEL, IDC_ZOOM_POINT_Y_LABEL, IDC_ZOOM_POINT_X,
                                  IDC_ZOOM_POINT_Y};
constexpr UINT kCircleGroup[] = {IDC_ZOOM_CIRCLE_GROUP, IDC_ZOOM_CENTRE_LABEL, IDC_ZOOM_CENTRE_X_LABEL,
                                 IDC_ZOOM_CENTRE_X,     IDC_ZOOM_CENTRE_Y_LABEL, IDC_ZOOM_CENTRE_Y,
                                 IDC_ZOOM_RADIUS_LABEL, IDC_ZOOM_RADIUS};
constexpr UINT kUnitsGroup[] = {IDC_ZOOM_UNITS_GROUP, IDC_ZOOM_POINTS, IDC_ZOOM_LENGTHS, IDC_ZOOM_PERCENT};

// The real-time preview's timer and the bounds of its period (ms).
constexpr UINT_PTR kPreviewTimer = 1025;
constexpr DWORD kMinPreviewPeriod = 2, kMaxPreviewPeriod = 100;

// Refuses without a message, since it runs while the user is still typing, and leaves dValue alone
// in that case. Infinite and undefined numbers are refused too.
BOOL ReadNumber(CWnd* pDlg, UINT nId, double& dValue) {
  CString text;
  pDlg->GetDlgItemText(static_cast<int>(nId), text);
  double v = 0.0;
  if (!ParseWholeDouble(text.Trim(), v) || !std::isfinite(v)) return FALSE;
  dValue = v;
  return TRUE;
}

}  // namespace

// The shape and unit buttons need consecutive ids, because their handlers subtract the first one
// to get 0, 1 or 2.
BEGIN_MESSAGE_MAP(CZoomDlg, CKXDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ZOOM_RECTANGULAR, IDC_ZOOM_CIRCULAR, &CZoomDlg::OnZoomType)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ZOOM_POINTS, IDC_ZOOM_PERCENT, &CZoomDlg::OnUnits)
ON_BN_CLICKED(IDC_ZOOM_RESAMPLE, &CZoomDlg::OnResample)
ON_BN_CLICKED(IDC_ZOOM_REAL_TIME, &CZoomDlg::OnRealTimePreview)
ON_CONTROL_RANGE(EN_CHANGE, 1000, 1100, &CZoomDlg::OnEditChange)
ON_CONTROL_RANGE(EN_SETFOCUS, 1000, 1100, &CZoomDlg::OnEditFocus)
ON_CONTROL_RANGE(EN_KILLFOCUS, 1000, 1100, &CZoomDlg::OnEditKillFocus)
ON_WM_TIMER()
END_MESSAGE_MAP()

CZoomDlg::CZoomDlg(int nMacroMode, COperator* pOperator, CWnd* pParent) : CKXDialog(IDD_ZOOM, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

CZoomDlg::~CZoomDlg() {
  // The views go before the studiable they show.
  m_pZoomedView.reset();
  m_pSourceView.reset();
}

// The source is set first because SetOperatorParameters asks IsBinary about it before it accepts
// resampling.
void CZoomDlg::SetRecord(CZoomDialogRecord& record) {
  SetSource(const_cast<CKXObject*>(record.m_pInput));
  SetOperatorParameters(record.m_pSnake, record.m_nSnakeType, record.m_Corners, record.m_nUnitSelected,
                        record.m_bResamplingSelected, record.m_bRealTimePreview, record.m_pOperator);
}

// The snake comes from the source view, so the views must still exist when this is called.
void CZoomDlg::GetRecord(CZoomDialogRecord& record) const {
  record.m_nUnitSelected = m_nUnits;
  record.m_bResamplingSelected = m_bResample;
  record.m_bRealTimePreview = m_bRealTime;
  record.m_nSnakeType = m_nZoomType;
  CSnake* snake = GetSnake();
  // The record owns its snake: the old one is deleted and a copy put in its place, so the view
  // keeps its own.
  delete record.m_pSnake;
  record.m_pSnake = snake ? snake->Clone() : nullptr;
  GetZoomRegion(record.m_Corners);
}

// Another type of source, or a series without members, leaves m_pSource null, and OnInitDialog
// then ends the dialog.
void CZoomDlg::SetSource(CKXObject* pSource) {
  const int kind = pSource ? pSource->GetStudiableType() : -1;
  m_pSeries = nullptr;
  m_pSource = kind == STUDIABLE_SURFACE || kind == STUDIABLE_BINARY_IMAGE ? pSource : nullptr;
  // A series of surfaces is shown member by member; the member shown is the one zoomed.
  if (auto* series = kind == STUDIABLE_SURFACE_SERIES ? dynamic_cast<CKXMatrix16Series*>(pSource) : nullptr) {
    m_pSeries = series;
    m_pSource = series->GetMemberArraySize() > 0 ? series->GetMember(0) : nullptr;
  }
}

BOOL CZoomDlg::IsBinary() const {
  return m_pSource && m_pSource->GetStudiableType() == STUDIABLE_BINARY_IMAGE;
}

// Takes either a complete shape, which is copied, or just two corners for a rectangle. Corners
// with an infinite or undefined coordinate are ignored, and the rectangle the view creates is
// kept. The shape type is not checked here; OnInitDialog refuses one outside 0 to 2.
void CZoomDlg::SetOperatorParameters(CSnake* pSnake, int nSnakeType, const CRealPoint* pCorners, int nUnits,
                                     BOOL bResample, BOOL bRealTime, COperator* pOperator) {
  m_pOperator = pOperator;
  if (nSnakeType == -1 || !pSnake) {
    // A region without its shape (or none): a rectangle on the given corners.
    if (pCorners && std::isfinite(pCorners[0].x) && std::isfinite(pCorners[0].y) && std::isfinite(pCorners[1].x) &&
        std::isfinite(pCorners[1].y)) {
      m_Region[0] = pCorners[0], m_Region[1] = pCorners[1];
      m_bHasOperatorRegion = TRUE;
    }
    m_nZoomType = 0;
  } else {
    m_pOperatorSnake.reset(pSnake->Clone());
    m_nZoomType = nSnakeType;
  }
  m_nUnits = nUnits >= 0 && nUnits <= 2 ? nUnits : 0;
  // Resampling would compute values in between, which a binary image does not have.
  m_bResample = IsBinary() ? FALSE : bResample;
  m_bRealTime = bRealTime;
}

CSnake* CZoomDlg::GetSnake() const { return m_pSourceView ? m_pSourceView->GetSnake() : nullptr; }

// The factor from a fraction to the number shown; dividing by it goes back. Points count from 0,
// so the last one is GetNx() - 1: with 101 points, 0.25 shows as 25. The source must not be null.
double CZoomDlg::XScale() const {
  const auto* m = static_cast<const CKXMatrix16*>(m_pSource);
  return m_nUnits == 0 ? m->GetNx() - 1 : m_nUnits == 1 ? m->GetXExtent() : 100.0;
}

double CZoomDlg::YScale() const {
  const auto* m = static_cast<const CKXMatrix16*>(m_pSource);
  return m_nUnits == 0 ? m->GetNy() - 1 : m_nUnits == 1 ? StudiableGetYExtent(m) : 100.0;
}

// When saving, only the buttons and check boxes are read. OnValueEdited reads the edits one by
// one, so a half-typed number never makes UpdateData(TRUE) fail here.
void CZoomDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // Attached once only, although this runs on each UpdateData.
  if (!m_Edits[0].m_hWnd)
    for (int i = 0; i < 11; ++i) DDX_Control(pDX, static_cast<int>(kEditIds[i]), m_Edits[i]);
  DDX_Radio(pDX, IDC_ZOOM_RECTANGULAR, m_nZoomType);
  DDX_Radio(pDX, IDC_ZOOM_POINTS, m_nUnits);
  DDX_Check(pDX, IDC_ZOOM_RESAMPLE, m_bResample);
  DDX_Check(pDX, IDC_ZOOM_REAL_TIME, m_bRealTime);
  if (pDX->m_bSaveAndValidate) return;
  const BOOL bRound = m_nUnits != 1;
  auto show = [&](UINT id, double v) {
    CString s;
    if (bRound)
      s.Format(u"%d", static_cast<int>(RoundToLong(v)));
    else
      s = FormatNumberWithPrefs(v);
    SetDlgItemText(static_cast<int>(id), s);
  };
  // In points a size is a number of points.
  const double dPointsExtra = m_nUnits == 0 ? 1.0 : 0.0;
  // Listed in the order of kEditIds. The stored size is end minus start, so 20 to 30 is kept as 10
  // and shown as 11 points; OnValueEdited takes the 1 off again.
  const double values[11] = {m_dXStart, m_dXEnd, m_dXSize + dPointsExtra, m_dYStart, m_dYEnd, m_dYSize + dPointsExtra,
                             m_dPointX, m_dPointY, m_dCentreX, m_dCentreY, m_dRadius};
  for (int i = 0; i < 11; ++i) {
    show(kEditIds[i], values[i]);
    m_Edits[i].CommitText();
  }
}

// Needs the source view to exist. A rectangle is switched to four corners, the layout in which
// OnInitDialog sets its points.
void CZoomDlg::MakeSnake(int nType) {
  const UINT command = nType == 0 ? ID_SNAKE_RECTANGLE : nType == 1 ? ID_SNAKE_FREE : ID_SNAKE_CIRCLE;
  m_pSourceView->CreateSnake(command, TRUE);
  if (auto* rect = dynamic_cast<CRectangularSnake*>(GetSnake())) rect->m_bFourCorners = TRUE;
}

// Creates the source view, puts a shape on it, creates the zoomed view and lays out the controls,
// in that order, because each step uses the one before.
BOOL CZoomDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  RECT rcZoomed;
  // All of this is tested up front, since the code below uses the source, both places and the
  // shape type as an array index without looking again.
  if (!m_pSource || !GetDlgItem(IDOK) || !ControlRectInDialog(this, IDC_ZOOM_SOURCE_PLACE, m_rcSource) ||
      !ControlRectInDialog(this, IDC_ZOOM_ZOOMED_PLACE, rcZoomed) || m_nZoomType < 0 || m_nZoomType > 2) {
    EndDialog(IDABORT);
    return TRUE;
  }
  const auto* m = static_cast<const CKXMatrix16*>(m_pSource);
  const CString ux = SubstituteMicroSign(m->GetLengthUnit(AXIS_X)), uy = SubstituteMicroSign(m->GetLengthUnit(AXIS_Y));
  // One unit is enough when both axes share it; otherwise both are shown, as in mm/µm.
  SetDlgItemText(IDC_ZOOM_LENGTHS, ux == uy ? ux : ux + u"/" + uy);
  BOOL bCreated = FALSE;
  if (m_pSeries) {
    auto view = std::make_unique<CSeriesSurfaceView>();
    bCreated = view->CreateSeries(m_pSeries, m_rcSource.left, m_rcSource.top, m_rcSource.right, m_rcSource.bottom, 1,
                                  1, 0.0, this, IDC_ZOOM_SOURCE_VIEW, FALSE);
    // A plain pointer to the view that m_pSourceView owns from the next line on.
    m_pSeriesView = view.get();
    m_pSourceView = std::move(view);
    // The view decides which member it shows, so the source to zoom is taken from it and not
    // assumed to be the first.
    if (bCreated)
      if (auto* shown = dynamic_cast<CKXMatrix16*>(m_pSourceView->GetStudiable())) m_pSource = shown;
  } else {
    m_pSourceView = std::make_unique<CSurfaceViewWithSnake>();
    bCreated = m_pSourceView->CreateWithSnakes(m_pSource, m_rcSource.left, m_rcSource.top, m_rcSource.right,
                                               m_rcSource.bottom, 1, 1, 0.0, 0.0, this, IDC_ZOOM_SOURCE_VIEW, FALSE);
  }
  if (!bCreated) {
    EndDialog(IDABORT);
    return TRUE;
  }
  MakeSnake(m_nZoomType);
  // The operator's shape was drawn on another view: its points are carried over to a shape of this one.
  if (CSnake* snake = GetSnake(); snake && m_pOperatorSnake && m_pOperatorSnake->GetKind() == snake->GetKind()) {
    CRealPointArray points;
    m_pOperatorSnake->GetDefiningPoints(points);
    if (snake->GetKind() == SNAKE_RECTANGLE) {
      if (points.GetSize() >= 2) {
        // The stored rectangle may have two or four points; the corner opposite the first is at
        // index 1 or 2. All four are rebuilt from these two.
        const CRealPoint tl = points[0], br = points[points.GetSize() == 4 ? 2 : 1];
        const CRealPoint corners[4] = {tl, CRealPoint(br.x, tl.y), br, CRealPoint(tl.x, br.y)};
        snake->SetDefiningPoints(corners);
      }
    } else if (points.GetSize() > 0) {
      snake->SetDefiningPointsFromArray(points);
    }
    snake->UpdateDevicePoints();
    snake->UpdateBounds();
  }
  m_pZoomedView = std::make_unique<CSurfaceView>();
  // There is no zoom yet, so the view starts on the source itself and ComputeZoom replaces it.
  if (!m_pZoomedView->Create(m_pSource, rcZoomed.left, rcZoomed.top, rcZoomed.right, rcZoomed.bottom, 1, 1, 0.0, 0.0,
                             this, IDC_ZOOM_ZOOMED_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  if (m_bHasOperatorRegion)
    if (CSnake* snake = GetSnake(); snake && snake->GetKind() == SNAKE_RECTANGLE) {
      // The stored corners may come in either order or lie outside the source: x values of 0.8 and
      // -0.1 give a left edge of 0 and a right edge of 0.8.
      const CRealPoint tl(std::clamp(std::min(m_Region[0].x, m_Region[1].x), 0.0, 1.0),
                          std::clamp(std::min(m_Region[0].y, m_Region[1].y), 0.0, 1.0));
      const CRealPoint br(std::clamp(std::max(m_Region[0].x, m_Region[1].x), 0.0, 1.0),
                          std::clamp(std::max(m_Region[0].y, m_Region[1].y), 0.0, 1.0));
      const CRealPoint corners[4] = {tl, CRealPoint(br.x, tl.y), br, CRealPoint(tl.x, br.y)};
      snake->SetDefiningPoints(corners);
      snake->UpdateDevicePoints();
      snake->UpdateBounds();
    }
  RedrawSource();
  const UINT hidden[] = {IDC_ZOOM_SOURCE_PLACE, IDC_ZOOM_ZOOMED_PLACE};
  HideDialogItems(this, hidden, 2);
  UpdateData(FALSE);
  // Until now OnValueEdited ignored notifications from the edits and ComputeZoom did nothing. The
  // flag has to be set before ApplyUnits, which brings about the first zoom.
  m_bInitialised = TRUE;
  if (IsBinary())
    if (CWnd* w = GetDlgItem(IDC_ZOOM_RESAMPLE)) w->ShowWindow(SW_HIDE);
  ApplyUnits();
  LayoutForZoomType();
  UpdateData(FALSE);
  return TRUE;
}

// Shows the group of the current shape, hides the other two and refreshes the edits, which mean
// something else for each shape.
void CZoomDlg::LayoutForZoomType() {
  const UINT* groups[3] = {kRectangleGroup, kOutlineGroup, kCircleGroup};
  const int sizes[3] = {static_cast<int>(std::size(kRectangleGroup)), static_cast<int>(std::size(kOutlineGroup)),
                        static_cast<int>(std::size(kCircleGroup))};
  for (int g = 0; g < 3; ++g)
    for (int i = 0; i < sizes[g]; ++i)
      if (CWnd* w = GetDlgItem(static_cast<int>(groups[g][i]))) w->ShowWindow(g == m_nZoomType ? SW_SHOW : SW_HIDE);
  // The units follow 10 pixels below the shown group's box.
  RECT box, units;
  if (ControlRectInDialog(this, groups[m_nZoomType][0], box) && ControlRectInDialog(this, IDC_ZOOM_UNITS_GROUP, units)) {
    // Worked out once before the loop, because the loop moves the units box it is measured from.
    // With the box ending at 200 and the units at 150 the shift is 60, which puts them at 210; a
    // second call then gives 0.
    const int dy = box.bottom + 10 - units.top;
    for (UINT id : kUnitsGroup) {
      RECT r;
      if (!ControlRectInDialog(this, id, r)) continue;
      GetDlgItem(static_cast<int>(id))->MoveWindow(r.left, r.top + dy, r.right - r.left, r.bottom - r.top);
    }
  }
  UpdateEditsFromSnake(TRUE);
  UpdateData(FALSE);
}

// Returns the view that is to get the message and converts the point to that view's coordinates,
// or returns null if neither should. Button presses go to the source view alone.
CSurfaceView* CZoomDlg::HitTestPreview(POINT* pPoint, UINT nMessage) {
  if (nMessage == WM_KEYDOWN && m_bEditFocus) return nullptr;
  const CPoint pt(*pPoint);
  if (m_rcSource.PtInRect(pt)) {
    pPoint->x -= m_rcSource.left, pPoint->y -= m_rcSource.top;
    return m_pSourceView.get();
  }
  if (nMessage == WM_LBUTTONDOWN || nMessage == WM_LBUTTONUP) return nullptr;
  return HitPreviewFrame(this, IDC_ZOOM_ZOOMED_PLACE, m_pZoomedView.get(), pPoint);
}

// Notes the rectangle's size before the view handles a mouse move, so that AfterPreviewMessage can
// restore it if the move shifted the whole shape. Points 1 and 5 are opposite corners.
void CZoomDlg::BeforePreviewMessage(CWnd*, UINT nMessage) {
  CSnake* snake = GetSnake();
  if (nMessage != WM_MOUSEMOVE || !snake || snake->GetKind() != SNAKE_RECTANGLE) return;
  const CRealPoint tl = snake->GetRealPoint(1), br = snake->GetRealPoint(5);
  m_dRememberedWidth = br.x - tl.x, m_dRememberedHeight = br.y - tl.y;
}

// Runs once the view has dealt with the message, so the snake read here is already up to date.
void CZoomDlg::AfterPreviewMessage(CWnd*, UINT nMessage) {
  if (!m_pSourceView) return;
  CSnake* snake = GetSnake();
  switch (nMessage) {
    case WM_KEYDOWN:
      UpdateEditsFromSnake(TRUE);
      UpdateData(FALSE);
      break;
    case WM_MOUSEMOVE:
      if (m_pSourceView->m_nDragMode == 0) break;
      // Moving the whole rectangle never changes its size.
      if (m_pSourceView->m_nDragMode == 1 && snake && snake->GetKind() == SNAKE_RECTANGLE)
        static_cast<CRectangularSnake*>(snake)->SetSize(m_dRememberedWidth, m_dRememberedHeight);
      // The edits follow the drag in either mode, but the zoom is computed on each move only with
      // the real-time preview.
      UpdateEditsFromSnake(m_bRealTime);
      UpdateData(FALSE);
      break;
    case WM_LBUTTONDOWN:
      // With the real-time preview the zoom follows the drag about as fast as it can be computed;
      // without it the old zoom is not shown while the shape moves.
      if (m_bRealTime)
        SetTimer(kPreviewTimer, m_nPreviewPeriod, nullptr);
      else if (m_pSourceView->m_nDragMode != 0 && m_pZoomedView)
        m_pZoomedView->ShowMessage();
      break;
    case WM_LBUTTONUP:
      KillTimer(kPreviewTimer);
      // The final zoom after the drag, made whether or not the real-time preview is on.
      UpdateEditsFromSnake(TRUE);
      UpdateData(FALSE);
      // Takes the focus off any edit, so the arrow keys go to the shape again.
      if (m_pSourceView->m_hWnd) m_pSourceView->SetFocus();
      break;
    case PREVIEW_AFTER_MEMBER_CHANGE:
      // Another member of the series is shown: the same region zoomed on it.
      if (auto* shown = dynamic_cast<CKXMatrix16*>(m_pSourceView->GetStudiable())) m_pSource = shown;
      // Forced, because the corners are the same as before and the call would otherwise return
      // early with the zoom of the previous member.
      ComputeZoom(TRUE);
      break;
    default:
      break;
  }
}

void CZoomDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kPreviewTimer) {
    CKXDialog::OnTimer(nIDEvent);
    return;
  }
  // The unsigned difference stays right even if the millisecond counter wraps round between the
  // two readings.
  const DWORD start = timeGetTime();
  ComputeZoom(FALSE);
  const DWORD elapsed = timeGetTime() - start;
  if (elapsed != m_nPreviewPeriod) {
    // The next period is the time the zoom took, within the bounds: 40 ms stays 40, 0 becomes 2
    // and 250 becomes 100. SetTimer with the same id replaces the running timer.
    m_nPreviewPeriod = std::clamp(elapsed, kMinPreviewPeriod, kMaxPreviewPeriod);
    SetTimer(kPreviewTimer, m_nPreviewPeriod, nullptr);
  }
}

// Paints at once instead of waiting for the queue, so the shape keeps up with the mouse.
void CZoomDlg::RedrawSource() {
  if (!m_pSourceView || !m_pSourceView->m_hWnd) return;
  m_pSourceView->Invalidate();
  m_pSourceView->UpdateWindow();
}

// Fills the members only; the caller writes them to the controls with UpdateData(FALSE).
// ValidateRegion has to pass FALSE for bZoom, because it is itself called from ComputeZoom, which
// TRUE would enter again.
void CZoomDlg::UpdateEditsFromSnake(BOOL bZoom) {
  CSnake* snake = GetSnake();
  if (!snake || !m_pSource) return;
  const double sx = XScale(), sy = YScale();
  if (m_nZoomType == 0) {
    const int n = snake->GetPointCount();
    const CRealPoint p0 = n > 0 ? snake->GetRealPoint(1) : CRealPoint(0, 0);
    const CRealPoint p1 = n > 4 ? snake->GetRealPoint(5) : CRealPoint(0, 0);
    m_dXStart = p0.x * sx, m_dXEnd = p1.x * sx, m_dYStart = p0.y * sy, m_dYEnd = p1.y * sy;
    // Rounded before the size is taken, so the three numbers shown agree: 20.4 and 30.6 become 20
    // and 31, and the size is 11 and not the 10 that rounding 10.2 would give.
    if (m_nUnits != 1) {
      m_dXStart = RoundToLong(m_dXStart), m_dXEnd = RoundToLong(m_dXEnd);
      m_dYStart = RoundToLong(m_dYStart), m_dYEnd = RoundToLong(m_dYEnd);
    }
    m_dXSize = m_dXEnd - m_dXStart, m_dYSize = m_dYEnd - m_dYStart;
    m_bXStartValid = m_bXEndValid = m_bYStartValid = m_bYEndValid = TRUE;
  } else if (m_nZoomType == 1) {
    // An outline has no single position, so the edits show its selected point.
    const CRealPoint p = snake->GetPointCount() > 0 ? snake->GetSelectedRealPoint() : CRealPoint(0, 0);
    m_dPointX = p.x * sx, m_dPointY = p.y * sy;
    m_bPointValid = TRUE;
  } else if (snake->GetDefiningPointCount() >= 3) {
    CRealPoint c[3];
    snake->CopyDefiningPoints(c);
    // Of the circle's three points, index 0 lies above the centre, 1 is the centre and 2 lies to
    // its right. The radius is therefore measured along X.
    m_dCentreX = c[1].x * sx, m_dCentreY = c[1].y * sy;
    m_dRadius = (c[2].x - c[1].x) * sx;
  }
  if (bZoom) ComputeZoom(FALSE);
}

// Writes the size of the source in the chosen units and recomputes the edits to match. It needs a
// source, and the edits reach the screen with the caller's UpdateData(FALSE).
void CZoomDlg::ApplyUnits() {
  const auto* m = static_cast<const CKXMatrix16*>(m_pSource);
  CString x, y;
  if (m_nUnits == 0) {
    const CString points = LoadStringById(IDS_POINTS);
    x.Format(u"%d ", m->GetNx()), y.Format(u"%d ", m->GetNy());
    x += points, y += points;
  } else if (m_nUnits == 1) {
    x = FormatNumberWithPrefs(m->GetXExtent()) + u" " + SubstituteMicroSign(m->GetLengthUnit(AXIS_X));
    y = FormatNumberWithPrefs(StudiableGetYExtent(m)) + u" " + SubstituteMicroSign(m->GetLengthUnit(AXIS_Y));
  } else {
    x = y = u"100 %";
  }
  SetDlgItemText(IDC_ZOOM_SOURCE_X_SIZE, x);
  SetDlgItemText(IDC_ZOOM_SOURCE_Y_SIZE, y);
  UpdateEditsFromSnake(TRUE);
}

// Checks the edits and the shape and stores the enclosing region in m_Region. With bQuiet no
// message appears, which is how ComputeZoom calls it. OK is enabled at the start, so an earlier
// refusal does not last.
BOOL CZoomDlg::ValidateRegion(BOOL bQuiet) {
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(TRUE);
  CSnake* snake = GetSnake();
  if (!snake) return FALSE;
  const auto* m = static_cast<const CKXMatrix16*>(m_pSource);
  // Sets the edits back to the snake's values, which also makes the start and end flags or the
  // point flag valid again.
  auto refuse = [&]() {
    if (!bQuiet) MessageBoxById(IDS_EDITED_VALUES_INVALID, MB_OK, 0);
    UpdateEditsFromSnake(FALSE);
    UpdateData(FALSE);
    return FALSE;
  };
  // Unlike refuse, this does not end the check.
  auto warn = [&]() {
    if (!bQuiet) MessageBoxById(IDS_ERR_NOT_ENOUGH_POINTS_TO_ZOOM, MB_OK, 0);
  };
  if (m_nZoomType == 0) {
    if (!m_bXStartValid || !m_bXEndValid || !m_bYStartValid || !m_bYEndValid) return refuse();
    int nx = 0, ny = 0;
    if (m_nUnits == 0) {
      // The stored size is end minus start, so 1 is added for the count: a size of 10 is 11
      // points.
      nx = static_cast<int>(RoundToLong(m_dXSize + 1)), ny = static_cast<int>(RoundToLong(m_dYSize + 1));
    } else if (m_nUnits == 1) {
      nx = m->XIndexFromPosition(m_dXSize) + 1, ny = m->YIndexFromPosition(m_dYSize) + 1;
    } else {
      nx = m->XIndexFromFraction(m_dXSize / 100.0) + 1, ny = m->YIndexFromFraction(m_dYSize / 100.0) + 1;
    }
    if (nx < 2 || ny < 2) warn();
    const int n = snake->GetDefiningPointCount();
    try {
      // At least two elements, so that index 1 below exists even for a snake with fewer points.
      std::vector<CRealPoint> c(static_cast<size_t>(std::max(n, 2)));
      snake->CopyDefiningPoints(c.data());
      m_Region[0] = c[0], m_Region[1] = c[n == 4 ? 2 : 1];
    } catch (const std::bad_alloc&) {
      if (!bQuiet) MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP, 0);
      return FALSE;
    }
    return TRUE;
  }
  if (m_nZoomType == 1) {
    if (!m_bPointValid) return refuse();
    // Fewer than three points enclose no area, so OK is disabled until the outline has more.
    if (snake->GetPointCount() < 3) {
      warn();
      if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
    }
  }
  RECT r = snake->GetBoundingRect();
  // Four pixels come off each side of the circle's box before it is measured and converted: a
  // width of 100 counts as 92.
  if (m_nZoomType == 2) InflateRect(&r, -4, -4);
  if (r.right - r.left < 2 || r.bottom - r.top < 2) warn();
  // For an outline or a circle the region is only the enclosing box; ComputeZoom masks what lies
  // between the box and the shape.
  m_Region[0] = snake->DeviceToReal(CPoint(r.left, r.top));
  m_Region[1] = snake->DeviceToReal(CPoint(r.right, r.bottom));
  return TRUE;
}

// Unless bForced is set, the work is skipped when the shape has not changed since the last
// success. Force it when something other than the corners has changed, such as resampling or the
// member shown.
BOOL CZoomDlg::ComputeZoom(BOOL bForced) {
  if (!m_bInitialised) return FALSE;
  BeginWaitCursor();
  // Its destructor ends the wait cursor on each way out, the early returns and exceptions
  // included.
  struct EndWait {
    CZoomDlg* p;
    ~EndWait() { p->EndWaitCursor(); }
  } endWait{this};
  if (!ValidateRegion(TRUE)) {
    ShowZoomedEmpty();
    return FALSE;
  }
  CSnake* snake = GetSnake();
  std::vector<CRealPoint> corners(static_cast<size_t>(snake->GetDefiningPointCount()));
  if (!corners.empty()) snake->CopyDefiningPoints(corners.data());
  // ShowZoomedEmpty clears m_bComputed, so after a failure the same corners are computed again and
  // not taken as done.
  if (!bForced && m_bComputed && corners == m_LastCorners) return TRUE;
  m_LastCorners = corners;
  const auto* source = static_cast<const CKXMatrix16*>(m_pSource);
  // The preview is the dialog's own business: the progress window stays silent and hidden meanwhile.
  const CSilentProgress silent;
  const CNewProxyBagraphLevel level(silent.Progress());
  try {
    // The mask is put on a copy, so the source in the dialog stays unchanged.
    std::unique_ptr<CKXMatrix16> clone(static_cast<CKXMatrix16*>(source->Clone()));
    if (m_nZoomType != 0) {
      CMask shape(source->GetNx(), source->GetNy());
      // Starts with each cell measured; the snake then marks those outside the shape as not
      // measured. A rectangle skips this, as cropping alone is enough for it.
      shape.Fill(MASK_MEASURED);
      RECT rect{0, 0, source->GetNx(), source->GetNy()};
      shape.SetFromSnake(snake, rect, MASK_MEASURED, MASK_NOT_MEASURED);
      // A mask without a single excluded cell would add nothing, so none is attached.
      if (!shape.IsUniform(MASK_MEASURED)) {
        // A mask already there is kept and only extended: cells outside the shape are added to
        // those that were not measured before.
        if (!clone->GetMask())
          clone->SetMask(new CMask(shape));
        else
          clone->GetMask()->ReplaceWhereOtherEquals(shape, MASK_NOT_MEASURED, MASK_NOT_MEASURED);
      }
    }
    // Cropping comes after masking, because the shape was drawn on a mask of the full source size.
    const double window[4] = {std::min(m_Region[0].x, m_Region[1].x), std::min(m_Region[0].y, m_Region[1].y),
                              std::max(m_Region[0].x, m_Region[1].x), std::max(m_Region[0].y, m_Region[1].y)};
    level.SetStage(50, 100);
    std::unique_ptr<CKXMatrix16> result = ZoomMatrix16(window, clone.get(), TRUE, CurrentComputationContext());
    level.SetStage(100, 100);
    if (!result) {
      ShowZoomedEmpty();
      return FALSE;
    }
    // Brings the cut-out back to the source's number of points: 200 columns cut from 1000 become
    // 1000 again over the same shorter extent.
    if (m_bResample && !IsBinary()) {
      if (!ResampleMatrix16(result.get(), result, source->GetNx(), source->GetNy(), 0, FALSE, FALSE, TRUE,
                            ShowUserMessage, CurrentComputationContext()) || !result) {
        ShowZoomedEmpty();
        return FALSE;
      }
    }
    if (IsBinary() && result->GetMask()) {
      // A binary image keeps no mask: outside the shape is background.
      const CMask* mask = result->GetMask();
      for (int j = 0; j < result->GetNy(); ++j)
        for (int i = 0; i < result->GetNx(); ++i)
          if (mask->Cell(i, j) == MASK_NOT_MEASURED) result->At(i, j) = 0;
      // Dropped only after the loop, since the mask is what tells which cells to set to 0.
      result->DeleteMask();
    }
    CString x, y;
    x.Format(u"%s %s (%s Points)", FormatNumberWithPrefs(result->GetXExtent()).GetString(),
             SubstituteMicroSign(result->GetLengthUnit(AXIS_X)).GetString(),
             FormatNumberWithPrefs(result->GetNx()).GetString());
    y.Format(u"%s %s (%s Points)", FormatNumberWithPrefs(StudiableGetYExtent(result.get())).GetString(),
             SubstituteMicroSign(result->GetLengthUnit(AXIS_Y)).GetString(),
             FormatNumberWithPrefs(result->GetNy()).GetString());
    SetDlgItemText(IDC_ZOOM_ZOOMED_X_SIZE, x);
    SetDlgItemText(IDC_ZOOM_ZOOMED_Y_SIZE, y);
    if (m_pZoomedView && m_pZoomedView->m_hWnd) {
      // The view gets the new result before m_pZoomed is replaced, because that assignment
      // destroys the surface the view was showing.
      m_pZoomedView->SetStudiable(result.get(), TRUE);
      m_pZoomedView->Invalidate();
    }
    m_pZoomed = std::move(result);
    m_bComputed = TRUE;
  } catch (const std::bad_alloc&) {
    // No memory for the zoom: no preview.
    ShowZoomedEmpty();
    return FALSE;
  }
  return TRUE;
}

void CZoomDlg::ShowZoomedEmpty() {
  if (m_pZoomedView && m_pZoomedView->m_hWnd) m_pZoomedView->ShowMessage();
  m_bComputed = FALSE;
}

// The message map covers a whole range of ids, so anything that is not one of the eleven edits is
// dropped here.
void CZoomDlg::OnEditChange(UINT nID) {
  if (std::find(std::begin(kEditIds), std::end(kEditIds), nID) == std::end(kEditIds)) return;
  OnValueEdited(nID);
}

// While an edit has the focus the arrow keys edit its text rather than move the shape.
void CZoomDlg::OnEditFocus(UINT) { m_bEditFocus = TRUE; }
void CZoomDlg::OnEditKillFocus(UINT) { m_bEditFocus = FALSE; }

// Turns the typed number into a fraction and applies it to the snake, then redraws and zooms if
// the shape changed. Start, end and size edits pass their control id to SetEdgeValue as the edge.
void CZoomDlg::OnValueEdited(UINT nID) {
  CSnake* snake = GetSnake();
  if (!snake || !m_bInitialised) return;
  double v = 0.0;
  const BOOL bRead = ReadNumber(this, nID, v);
  const double sx = XScale(), sy = YScale();
  BOOL bChanged = FALSE;
  switch (nID) {
    case IDC_ZOOM_X_START:
    case IDC_ZOOM_X_END:
    case IDC_ZOOM_Y_START:
    case IDC_ZOOM_Y_END: {
      const BOOL bX = nID == IDC_ZOOM_X_START || nID == IDC_ZOOM_X_END;
      const double f = bX ? v / sx : v / sy;
      BOOL& valid = nID == IDC_ZOOM_X_START ? m_bXStartValid
                    : nID == IDC_ZOOM_X_END ? m_bXEndValid
                    : nID == IDC_ZOOM_Y_START ? m_bYStartValid
                                              : m_bYEndValid;
      // The tests run from left to right, so the snake is touched only by a readable number within
      // 0 to 1; in percent, 25 gives 0.25 and 130 is refused.
      if (bRead && f >= 0.0 && f <= 1.0 && snake->SetEdgeValue(nID, f)) {
        valid = TRUE;
        bChanged = TRUE;
        // Also renews the size and marks all four ends valid, since the numbers now come from the
        // snake.
        UpdateEditsFromSnake(FALSE);
      } else {
        valid = FALSE;
        return;  // the text stays for the user to mend; OK refuses it
      }
      break;
    }
    case IDC_ZOOM_X_SIZE:
    case IDC_ZOOM_Y_SIZE: {
      const BOOL bX = nID == IDC_ZOOM_X_SIZE;
      // Undoes the 1 added for display: 11 points typed are a size of 10, which is 0.1 of the
      // width with 101 points.
      const double size = m_nUnits == 0 ? v - 1.0 : v;
      const double f = bX ? size / sx : size / sy;
      // SetEdgeValue alone judges the size. If it refuses, the UpdateData at the end writes the
      // previous size back over the text.
      if (bRead && snake->SetEdgeValue(nID, f)) {
        bChanged = TRUE;
        UpdateEditsFromSnake(FALSE);
      }
      break;
    }
    case IDC_ZOOM_POINT_X:
    case IDC_ZOOM_POINT_Y: {
      CRealPoint p = snake->GetSelectedRealPoint();
      const double f = nID == IDC_ZOOM_POINT_X ? v / sx : v / sy;
      if (bRead && f >= 0.0 && f <= 1.0 && snake->GetPointCount() > 0) {
        (nID == IDC_ZOOM_POINT_X ? p.x : p.y) = f;
        // Set before the point is moved, so that a message raised by the move has somewhere to go.
        snake->SetMessageReceiver(ShowUserMessage);
        bChanged = snake->SetSelectedPoint(p);
        m_bPointValid = TRUE;
      } else {
        // ValidateRegion refuses the outline as long as this is FALSE.
        m_bPointValid = FALSE;
      }
      break;
    }
    default: {
      if (!bRead || snake->GetDefiningPointCount() < 3) break;
      CRealPoint c[3];
      snake->CopyDefiningPoints(c);
      if (nID == IDC_ZOOM_RADIUS) {
        // The radius is divided by the scale of each axis, because a fraction means a different
        // distance along X and Y: on 201 by 101 points a radius of 10 is 0.05 across and 0.1 down.
        c[0].y = c[1].y - v / sy;
        c[2].x = v / sx + c[1].x;
      } else {
        // The same shift for all three points moves the circle without changing its radius: from
        // 0.5 to a typed 60 percent the shift is 0.1.
        const double d = nID == IDC_ZOOM_CENTRE_X ? v / sx - c[1].x : v / sy - c[1].y;
        for (CRealPoint& p : c) (nID == IDC_ZOOM_CENTRE_X ? p.x : p.y) += d;
      }
      snake->SetDefiningPoints(c);
      snake->UpdateDevicePoints();
      snake->UpdateBounds();
      bChanged = TRUE;
      break;
    }
  }
  if (bChanged) {
    RedrawSource();
    ComputeZoom(FALSE);
  }
  UpdateData(FALSE);
}

// A new type gets a new shape, with nothing carried over from the old one; clicking the current
// type again keeps the shape.
void CZoomDlg::OnZoomType(UINT nID) {
  const int type = static_cast<int>(nID - IDC_ZOOM_RECTANGULAR);
  if (type != m_nZoomType) {
    m_nZoomType = type;
    // The edit that had the focus may belong to the group about to be hidden, and the arrow keys
    // should reach the new shape.
    m_bEditFocus = FALSE;
    MakeSnake(type);
    m_pSourceView->Invalidate();
    RedrawSource();
  }
  LayoutForZoomType();
}

// The shape stays as it is, so only the figures change and an up-to-date zoom is not computed
// again.
void CZoomDlg::OnUnits(UINT nID) {
  m_nUnits = static_cast<int>(nID - IDC_ZOOM_POINTS);
  ApplyUnits();
  UpdateData(FALSE);
}

void CZoomDlg::OnResample() {
  UpdateData(TRUE);
  // Forced, because the check box changes the result while the corners stay the same.
  ComputeZoom(TRUE);
}

// Reads the check box; AfterPreviewMessage looks at it on the next button press or move.
void CZoomDlg::OnRealTimePreview() { UpdateData(TRUE); }

// Validates once more, this time with messages. After a refusal the dialog stays open with the
// edits set back to the shape.
void CZoomDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (ValidateRegion(FALSE)) CKXDialog::OnOK();
}
