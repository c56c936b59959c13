/*
 * Lets the user lay a segment, polyline or circle over a surface or a series of surfaces and
 * extracts the profile beneath it while it moves. SetRecord has to run before OnInitDialog, which
 * builds the source view, has OnExtractionType make the line and binds the result view last. The
 * line lives in the source view as points in fractions (0 to 1) of the X and Y extents; the edits
 * and GetRecord translate from it. Mouse, keyboard and typed values change that line first, then
 * ComputePreview replaces m_pResult, and ShowPreview or ClearPreview updates the result view and
 * the OK button.
 */
#include "ProfileExtractionDlg.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "BaseDialog.h"
#include "EllipticSnake.h"
#include "Exceptions.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "PolylineProfiles.h"
#include "ProfileExtractionOperator.h"
#include "ProfileView.h"
#include "ProxyBarGraph.h"
#include "SeriesViews.h"
#include "StandardColors.h"
#include "SurfaceViewWithSnake.h"
#include "Utilities.h"
#include "WndDC.h"
#include "ZAxisDisplayPrefs.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// The radios of the line kinds, in the order of m_nExtractionType, with their stored codes.
constexpr UINT kTypeIds[5] = {ID_SNAKE_HORIZONTAL, ID_SNAKE_VERTICAL, ID_SNAKE_OBLIQUE, ID_SNAKE_FREE, ID_SNAKE_CIRCLE};
// Runs parallel to kTypeIds: one index stands for the same kind in both, and it is also the
// radio's index. A reordering has to touch both tables and the two constants below.
constexpr int kTypeCodes[5] = {SNAKE_HORIZONTAL_SEGMENT, SNAKE_VERTICAL_SEGMENT, SNAKE_OBLIQUE_SEGMENT,
                               SNAKE_FREE_POLYGON, SNAKE_CIRCLE};
// Indices for comparison with m_nExtractionType; the snake's own GetKind() is compared with the
// stored code SNAKE_CIRCLE instead.
constexpr int kZigzag = 3, kCircle = 4;

bool Finite(const CRealPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The X (or Y) extent of a matrix in its length unit.
double Extent(const CKXMatrix16* m, SHORT nAxis) {
  // A null matrix has an extent of 0, which OnEditValidated must then not divide by.
  if (!m) return 0.0;
  const int n = nAxis == AXIS_X ? m->GetNx() : m->GetNy();
  // n samples span n - 1 steps: 101 samples at a step of 0.5 extend over 50, and a single sample
  // over 0.
  return (n - 1) * m->GetStepInLengthUnits(nAxis);
}

}  // namespace

// The radios of a group share one handler, which learns the new choice through UpdateData and not
// from the control id. The edits' change notice carries its control id in lParam.
BEGIN_MESSAGE_MAP(CProfExtractionDlg, CKXDialog)
ON_BN_CLICKED(ID_SNAKE_HORIZONTAL, &CProfExtractionDlg::OnExtractionType)
ON_BN_CLICKED(ID_SNAKE_VERTICAL, &CProfExtractionDlg::OnExtractionType)
ON_BN_CLICKED(ID_SNAKE_OBLIQUE, &CProfExtractionDlg::OnExtractionType)
ON_BN_CLICKED(ID_SNAKE_FREE, &CProfExtractionDlg::OnExtractionType)
ON_BN_CLICKED(ID_SNAKE_CIRCLE, &CProfExtractionDlg::OnExtractionType)
ON_BN_CLICKED(IDC_PX_POINTS, &CProfExtractionDlg::OnUnit)
ON_BN_CLICKED(IDC_PX_LENGTHS, &CProfExtractionDlg::OnUnit)
ON_BN_CLICKED(IDC_PX_PERCENT, &CProfExtractionDlg::OnUnit)
ON_BN_CLICKED(IDC_PX_PROFILE_RESOLUTION, &CProfExtractionDlg::OnZRange)
ON_BN_CLICKED(IDC_PX_SURFACE_RESOLUTION, &CProfExtractionDlg::OnZRange)
ON_BN_CLICKED(IDC_PX_CLOCKWISE, &CProfExtractionDlg::OnDirection)
ON_BN_CLICKED(IDC_PX_ANTICLOCKWISE, &CProfExtractionDlg::OnDirection)
ON_BN_CLICKED(IDC_PX_EXCHANGE, &CProfExtractionDlg::OnExchange)
ON_EN_SETFOCUS(IDC_PX_X, &CProfExtractionDlg::OnEditFocus)
ON_EN_SETFOCUS(IDC_PX_Y, &CProfExtractionDlg::OnEditFocus)
ON_EN_SETFOCUS(IDC_PX_RADIUS, &CProfExtractionDlg::OnEditFocus)
ON_EN_KILLFOCUS(IDC_PX_X, &CProfExtractionDlg::OnEditKillFocus)
ON_EN_KILLFOCUS(IDC_PX_Y, &CProfExtractionDlg::OnEditKillFocus)
ON_EN_KILLFOCUS(IDC_PX_RADIUS, &CProfExtractionDlg::OnEditKillFocus)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CProfExtractionDlg::OnEditValidated)
ON_WM_PAINT()
END_MESSAGE_MAP()

CProfExtractionDlg::CProfExtractionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_PROFILE_EXTRACTION, nMacroMode, pParent) {
  m_pOperator = pOperator;
}

CProfExtractionDlg::~CProfExtractionDlg() = default;

void CProfExtractionDlg::SetRecord(CProfileExtractionDialogRecord& record) {
  // A record without an operator leaves the one given to the constructor in place.
  if (record.m_pOperator) m_pOperator = record.m_pOperator;
  m_pSource = const_cast<CKXObject*>(record.m_pInput);
  // Decides from here on which view classes, captions and result type are used, so it has to be
  // set before the window is built.
  m_bSeries = m_pSource && m_pSource->GetStudiableType() == STUDIABLE_SURFACE_SERIES;
  // Stored choices are outside input: a value outside its choices reads as the first one.
  m_nUnit = record.m_nUnitSelected >= 0 && record.m_nUnitSelected <= 2 ? record.m_nUnitSelected : 0;
  m_nZRange = record.m_nResolution == 1 ? 1 : 0;
  // The radio index runs opposite to the flag: 0 is clockwise. GetRecord turns it back.
  m_nDirection = record.m_bClockwise ? 0 : 1;
  // A code found in no table entry leaves m_nExtractionType as it was.
  for (int i = 0; i < 5; ++i)
    if (kTypeCodes[i] == record.m_nSnakeType) m_nExtractionType = i;
  // A new operator hands over its two points at the origin: that is no line, the shape's own default
  // is kept. Points that are not numbers are not a line either.
  m_StoredPoints.clear();
  const auto& pts = record.m_points;
  // One point that differs from the first is enough: (0,0),(0,0) is no line, (0,0),(1,0) is one.
  // For an empty list the lambda never runs, so front() is not reached. A NaN compares unequal
  // even to itself and passes here, which is why finiteness is tested separately.
  const bool bSpread = std::any_of(pts.begin(), pts.end(), [&](const CRealPoint& p) {
    return p.x != pts.front().x || p.y != pts.front().y;
  });
  if (bSpread && std::all_of(pts.begin(), pts.end(), Finite)) m_StoredPoints = pts;
  // Taken unchecked; OnExtractionType compares it with the point count once the shape exists.
  m_nStoredCurrentPoint = record.m_nSelectedPoint;
}

// The points are read from the live line in the source view, not from m_StoredPoints. Without a
// line the record gets no points and keeps its former selected point.
void CProfExtractionDlg::GetRecord(CProfileExtractionDialogRecord& record) const {
  record.m_nUnitSelected = m_nUnit;
  record.m_nResolution = m_nZRange;
  record.m_bClockwise = m_nDirection == 0;
  record.m_nSnakeType = GetSnakeType();
  const CSnake* snake = GetSnake();
  record.m_bHasShape = snake != nullptr;
  record.m_points.clear();
  if (!snake) return;
  CRealPointArray points;
  snake->GetRealPoints(points);
  for (INT_PTR i = 0; i < points.GetSize(); ++i) record.m_points.push_back(points[i]);
  record.m_nSelectedPoint = snake->m_nSelectedPoint;
}

int CProfExtractionDlg::GetSnakeType() const {
  return m_nExtractionType >= 0 && m_nExtractionType < 5 ? kTypeCodes[m_nExtractionType] : SNAKE_HORIZONTAL_SEGMENT;
}

// The line belongs to the source view and is replaced when the kind changes, so callers fetch it
// anew instead of keeping the pointer.
CSnake* CProfExtractionDlg::GetSnake() const { return m_pSourceView ? m_pSourceView->GetSnake() : nullptr; }

// For a series the first member stands for all of them in sizes, steps and units. An empty series
// or an input of another type gives null, on which OnInitDialog closes the dialog.
const CKXMatrix16* CProfExtractionDlg::ReferenceMatrix() const {
  if (!m_bSeries) return dynamic_cast<const CKXMatrix16*>(m_pSource);
  const auto* series = dynamic_cast<const CKXMatrix16Series*>(m_pSource);
  return series && series->GetMemberArraySize() > 0 ? series->GetMember(0) : nullptr;
}

double CProfExtractionDlg::XExtent() const { return Extent(ReferenceMatrix(), AXIS_X); }
double CProfExtractionDlg::YExtent() const { return Extent(ReferenceMatrix(), AXIS_Y); }

void CProfExtractionDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // UpdateData passes here many times, but the edits may be attached only once. Their numbers are
  // not exchanged here: UpdateCoordinateEdits writes them and OnEditValidated reads them.
  if (!m_XEdit.m_hWnd) {
    DDX_Control(pDX, IDC_PX_X, m_XEdit);
    DDX_Control(pDX, IDC_PX_Y, m_YEdit);
    DDX_Control(pDX, IDC_PX_RADIUS, m_RadiusEdit);
  }
  // DDX_Radio counts from the first radio of the group and yields -1 when none is checked, hence
  // the range checks in the handlers.
  DDX_Radio(pDX, ID_SNAKE_HORIZONTAL, m_nExtractionType);
  DDX_Radio(pDX, IDC_PX_POINTS, m_nUnit);
  DDX_Radio(pDX, IDC_PX_PROFILE_RESOLUTION, m_nZRange);
  DDX_Radio(pDX, IDC_PX_CLOCKWISE, m_nDirection);
  DDX_Text(pDX, IDC_PX_SURFACE_SIZE, m_strSurfaceSize);
}

BOOL CProfExtractionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  const CKXMatrix16* ref = ReferenceMatrix();
  // The reference matrix and both frames are needed by everything below; without them the dialog
  // ends with code 3, as it does when the source view cannot be made.
  if (!ref || !ControlRectInDialog(this, IDC_PX_SOURCE_FRAME, m_rcSourceFrame) ||
      !ControlRectInDialog(this, IDC_PX_RESULT_FRAME, m_rcResultFrame)) {
    EndDialog(3);
    return TRUE;
  }
  // Direction and radius take the places of the legend and the size; one pair shows at a time.
  CollectControlsInGroup(m_DirectionIds, this, IDC_PX_DIRECTION_GROUP);
  CollectControlsInGroup(m_LegendIds, this, IDC_PX_LEGEND_GROUP);
  CollectControlsInGroup(m_SizeIds, this, IDC_PX_SIZE_GROUP);
  CollectControlsInGroup(m_RadiusIds, this, IDC_PX_RADIUS_GROUP);
  // The four id lists are filled before the moves lay one group over another; OnExtractionType
  // later shows and hides the groups by these lists.
  MoveControlGroup(IDC_PX_DIRECTION_GROUP, this, m_DirectionIds, IDC_PX_LEGEND_GROUP);
  MoveControlGroup(IDC_PX_RADIUS_GROUP, this, m_RadiusIds, IDC_PX_SIZE_GROUP);

  CString units = SubstituteMicroSign(ref->GetLengthUnit(AXIS_X));
  // One unit is shown when both axes agree, such as "mm", and otherwise both, such as "mm/µm".
  if (ref->GetLengthUnit(AXIS_Y) != ref->GetLengthUnit(AXIS_X))
    units += u"/" + SubstituteMicroSign(ref->GetLengthUnit(AXIS_Y));
  SetDlgItemText(IDC_PX_LENGTHS, units);
  SetWindowText(LoadStringById(m_bSeries ? IDS_PX_CAPTION_SERIES : IDS_PX_CAPTION_SURFACE));
  SetDlgItemText(IDC_PX_SIZE_GROUP, LoadStringById(m_bSeries ? IDS_KIND_SURFACE_SERIES : IDS_KIND_SURFACE));
  SetDlgItemText(IDC_PX_PROFILE_GROUP, LoadStringById(m_bSeries ? IDS_KIND_PROFILE_SERIES : IDS_KIND_PROFILE));
  SetDlgItemText(IDC_PX_SURFACE_RESOLUTION,
                 LoadStringById(m_bSeries ? IDS_PX_SERIES_SURFACE_RESOLUTION : IDS_PX_SURFACE_RESOLUTION));
  SetDlgItemText(IDC_PX_PROFILE_RESOLUTION,
                 LoadStringById(m_bSeries ? IDS_PX_SERIES_PROFILE_RESOLUTION : IDS_PX_PROFILE_RESOLUTION));

  const CRect& rc = m_rcSourceFrame;
  BOOL created = FALSE;
  if (m_bSeries) {
    auto view = std::make_unique<CSeriesSurfaceView>();
    // The static cast holds because ReferenceMatrix has already found a member by casting the same
    // pointer to a series.
    created = view->CreateSeries(static_cast<CKXMatrix16Series*>(m_pSource), rc.left, rc.top, rc.right, rc.bottom, 1,
                                 1, 0.0, this, IDC_PX_SOURCE_VIEW, FALSE);
    // A second, non-owning pointer to the view that m_pSourceView owns from the next line on.
    m_pSeriesView = view.get();
    m_pSourceView = std::move(view);
  } else {
    m_pSourceView = std::make_unique<CSurfaceViewWithSnakeAndMask>();
    created = m_pSourceView->CreateWithSnakes(m_pSource, rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, this,
                                              IDC_PX_SOURCE_VIEW, FALSE);
  }
  if (!created) {
    EndDialog(3);
    return TRUE;
  }
  m_pSourceView->m_bShowNonMeasured = TRUE;

  // The record's choices must reach the radios first: OnExtractionType begins by reading the
  // controls and would otherwise overwrite them with the template's state.
  UpdateData(FALSE);
  OnExtractionType();
  // Needed although OnExtractionType also computes: that method leaves a polyline out, so a stored
  // polyline gets its first profile here.
  const BOOL bPreview = ComputePreview();
  if (!m_pResult) {
    // The result view needs something to bind until a line gives a profile.
    auto placeholder = std::make_unique<CKXMatrix16>(10, 1);
    if (m_bSeries) {
      auto series = std::make_unique<CKXMatrix16Series>(1);
      series->SetMember(0, placeholder.release());
      m_pResult = std::move(series);
    } else {
      m_pResult = std::move(placeholder);
    }
  }
  if (m_bSeries)
    m_pResultView = std::make_unique<CSerieProfileView>();
  else
    m_pResultView = std::make_unique<CProfileView>();
  const CRect& rr = m_rcResultFrame;
  if (!m_pResultView->Create(m_pResult.get(), rr.left, rr.top, rr.right, rr.bottom, 1, 0.0, this, IDC_PX_RESULT_VIEW)) {
    m_pResultView.reset();
    return FALSE;
  }
  RedrawSourceView();
  // When no line gave a profile the view is bound to the flat placeholder; ClearPreview blanks it
  // and disables OK, so it cannot be accepted as a result.
  if (bPreview)
    ShowPreview();
  else
    ClearPreview();
  // Fills only the member string with the surface size; the UpdateData after it puts the string on
  // screen.
  UpdateUnitTexts();
  UpdateData(FALSE);
  return TRUE;
}

void CProfExtractionDlg::OnExtractionType() {
  // The view comes with a shape of its own: the dialog's first one is made here.
  const BOOL bHadSnake = m_bSnakeMade && GetSnake() != nullptr;
  // Kept before UpdateData overwrites the member, so that a click on the radio already chosen can
  // be told from a change.
  const int nOld = m_nExtractionType;
  UpdateData(TRUE);
  if (m_nExtractionType < 0 || m_nExtractionType > 4) m_nExtractionType = 0;
  // Choosing the same kind again keeps the line as drawn. The first call gets past this even with
  // an unchanged kind, because the dialog has not made its own shape yet.
  if (bHadSnake && nOld == m_nExtractionType) return;
  // The view expects the radio's control id, not the stored code.
  if (!m_pSourceView || !m_pSourceView->CreateSnake(kTypeIds[m_nExtractionType], TRUE)) return;
  m_bSnakeMade = TRUE;
  CSnake* snake = GetSnake();
  const BOOL bCircle = m_nExtractionType == kCircle;
  // A circle needs a direction and a radius; the other kinds show the legend and the surface size
  // in the same places.
  ShowControls(this, m_DirectionIds, bCircle ? SW_SHOW : SW_HIDE);
  ShowControls(this, m_RadiusIds, bCircle ? SW_SHOW : SW_HIDE);
  ShowControls(this, m_LegendIds, bCircle ? SW_HIDE : SW_SHOW);
  ShowControls(this, m_SizeIds, bCircle ? SW_HIDE : SW_SHOW);
  // The legend's squares are painted, not shown.
  for (UINT id : {IDC_PX_LEGEND_CURRENT, IDC_PX_LEGEND_START})
    if (CWnd* p = GetDlgItem(static_cast<int>(id))) p->ShowWindow(SW_HIDE);
  SetDlgItemText(IDC_PX_POINT_GROUP, LoadStringById(bCircle ? IDS_PX_CENTER : IDS_PX_CURRENT_POINT));
  Invalidate();  // the legend's painted squares come and go with their group
  // Stored points serve the dialog's first shape only; a kind chosen later starts from its
  // default. A polyline takes any number of points, while SetRealPoints gets a bare pointer
  // without a count, so the list must hold at least the shape's defining points or the call would
  // read past its end.
  if (!bHadSnake && !m_StoredPoints.empty()) {
    snake->SetMessageReceiver(ShowUserMessage);
    if (m_nExtractionType == kZigzag)
      snake->AddPoints(m_StoredPoints.data(), static_cast<int>(m_StoredPoints.size()));
    else if (static_cast<int>(m_StoredPoints.size()) >= snake->GetDefiningPointCount())
      snake->SetRealPoints(m_StoredPoints.data());
    // Counted from 1 and checked just below: a stored 5 on a shape with 2 points falls back to 1.
    snake->m_nSelectedPoint = m_nStoredCurrentPoint;
    snake->UpdateDevicePoints();
    snake->UpdateBounds();
  }
  // The edits follow a current point: the stored one, else the first.
  if (snake->m_nSelectedPoint < 1 || snake->m_nSelectedPoint > snake->GetPointCount())
    snake->m_nSelectedPoint = snake->GetPointCount() > 0 ? 1 : -1;
  // UpdateUnitTexts also sets the circle's aspect for the chosen unit, which has to happen before
  // the line is drawn and the edits are filled.
  if (bCircle) {
    snake->m_bMarkHandles = TRUE;
    UpdateUnitTexts();
  }
  RedrawSourceView();
  UpdateCoordinateEdits();
  // A freshly chosen polyline is not extracted yet: the result stays blank and OK disabled until
  // the line changes.
  if (m_nExtractionType != kZigzag && ComputePreview())
    ShowPreview();
  else
    ClearPreview();
  UpdateData(FALSE);
}

// TRUE when the line is at least one grid step long. ComputePreview asks this before it starts an
// extraction.
BOOL CProfExtractionDlg::CheckSnakeLength() const {
  const CSnake* snake = GetSnake();
  const CKXMatrix16* ref = ReferenceMatrix();
  if (!snake || !ref) return FALSE;
  CRealPointArray points;
  snake->GetRealPoints(points);
  const INT_PTR n = points.GetSize();
  if (n < 2) return FALSE;
  // The ratio expresses Y steps in X steps: with steps of 0.5 and 1.0 it is 2, so 3 rows count as
  // 6. A nearly horizontal or vertical segment is counted in the steps of its own axis instead.
  // With steps of 2.0 and 0.5 a vertical segment over 2 rows would otherwise measure 0.5 and be
  // refused.
  const double stepX = ref->GetStep(AXIS_X), stepY = ref->GetStep(AXIS_Y);
  double ratio = stepX > 0.0 ? stepY / stepX : 1.0;
  if (stepX == stepY ||
      (n == 2 && (std::fabs(points[0].x - points[1].x) < 0.001 || std::fabs(points[0].y - points[1].y) < 0.001)))
    ratio = 1.0;
  // The polyline walked over the grid, in grid steps.
  const double sx = ref->GetNx() - 1, sy = ref->GetNy() - 1;
  // Parts of the line outside the matrix add no length, since each point is pulled to the nearest
  // edge first.
  auto grid = [&](const CRealPoint& p) {
    return CRealPoint(std::clamp(p.x, 0.0, 1.0) * sx, std::clamp(p.y, 0.0, 1.0) * sy);
  };
  double length = 0.0;
  for (INT_PTR i = 1; i < n; ++i) {
    const CRealPoint a = grid(points[i - 1]), b = grid(points[i]);
    length += std::hypot(b.x - a.x, ratio * (b.y - a.y));
  }
  // A length of L steps touches about L + 1 samples, and a profile needs two: 1.0 passes, 0.9 does
  // not.
  return length + 1.0 >= 2.0;
}

// Extracts into m_pResult and writes the length and point count, but leaves the result view and
// the OK button to the caller, who goes by the return value.
BOOL CProfExtractionDlg::ComputePreview() {
  CSnake* snake = GetSnake();
  if (!snake || !CheckSnakeLength()) return FALSE;
  // The former profile is dropped before the extraction, so a failure below leaves no result
  // instead of that of an earlier line.
  m_pResult.reset();
  CRealPointArray points;
  snake->GetRealPoints(points);
  {
    // Moving the line must not flash the progress window.
    CNoBarGraphScope silent;
    try {
      // Only the circle uses the direction. The other kinds are handed over as a list of points
      // whose order gives the direction.
      if (snake->GetKind() == SNAKE_CIRCLE)
        m_pResult = ExtractProfilesFromStudiable(m_pSource, snake, m_nDirection == 0, FALSE, CurrentComputationContext());
      else
        m_pResult = ExtractProfileSeries(m_pSource, static_cast<int>(points.GetSize()), points.GetData(), FALSE,
                                         ShowUserMessage, CurrentComputationContext());
    } catch (const CUserException&) {
      // An extraction refused this way shows no message here; the empty result makes the method
      // return FALSE. Running out of memory does get a message.
      m_pResult.reset();
    } catch (const std::bad_alloc&) {
      m_pResult.reset();
      MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, 0);
    }
  }
  // For a series the texts describe the first member. Without a profile they stay as they were.
  const CKXMatrix16* profile = dynamic_cast<const CKXMatrix16*>(m_pResult.get());
  if (auto* series = dynamic_cast<const CKXMatrix16Series*>(m_pResult.get()))
    profile = series->GetMemberArraySize() > 0 ? series->GetMember(0) : nullptr;
  if (profile) {
    SetDlgItemText(IDC_PX_PROFILE_LENGTH,
                   FormatNumberWithPrefs(Extent(profile, AXIS_X)) + u" " + SubstituteMicroSign(profile->GetLengthUnit(AXIS_X)));
    SetDlgItemText(IDC_PX_PROFILE_POINTS, FormatNumberWithPrefs(profile->GetNx()) + u" " + LoadStringById(IDS_POINTS));
  }
  return m_pResult != nullptr;
}

void CProfExtractionDlg::ShowPreview() {
  BOOL bOk = FALSE;
  if (m_pResult) {
    // A flat profile (every member flat, for a series) is nothing to extract.
    if (const auto* m = dynamic_cast<const CKXMatrix16*>(m_pResult.get())) bOk = m->GetZMax() != m->GetZMin();
    if (const auto* series = dynamic_cast<const CKXMatrix16Series*>(m_pResult.get()))
      for (int i = 0; i < static_cast<int>(series->GetMemberArraySize()); ++i)
        if (const CKXMatrix16* member = series->GetMember(i)) bOk = bOk || member->GetZMax() != member->GetZMin();
  }
  // Set before the check for a result view, because OnInitDialog reaches this method through
  // OnExtractionType while that view does not exist yet.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(bOk);
  if (!m_pResultView || !m_pResultView->m_hWnd || !m_pResult) return;
  // The view receives a bare pointer; the dialog keeps ownership of the result.
  m_pResultView->SetStudiable(m_pResult.get(), FALSE, TRUE);
  if (m_nZRange == 1) {
    // The profile drawn in the heights of the whole surface.
    InitZAxisDisplayPrefs(m_pSource, m_pResultView->m_ZPrefs);
  }
  m_pResultView->Invalidate();
  m_pResultView->UpdateWindow();
}

void CProfExtractionDlg::ClearPreview() {
  if (m_pResultView && m_pResultView->m_hWnd) m_pResultView->Blank();
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
  // Disabling OK while it has the focus can leave the keyboard with no window at all; Cancel then
  // takes it.
  if (!CWnd::GetFocus())
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
}

void CProfExtractionDlg::RedrawSourceView() {
  if (!m_pSourceView || !m_pSourceView->m_hWnd) return;
  m_pSourceView->Invalidate();
  // Paints at once instead of waiting for the queue, so the line keeps up with a drag and appears
  // before the extraction begins.
  m_pSourceView->UpdateWindow();
}

// Writes the line's current point, or a circle's centre and radius, into the edits in the chosen
// unit. Rounding affects the text only, since the line keeps its fractions.
void CProfExtractionDlg::UpdateCoordinateEdits() {
  const CSnake* snake = GetSnake();
  const CKXMatrix16* ref = ReferenceMatrix();
  if (!snake || !ref || !m_XEdit.m_hWnd) return;
  const int nx = ref->GetNx(), ny = ref->GetNy();
  CRealPoint p = snake->GetSelectedRealPoint();
  double r = 0.0;
  const BOOL bCircle = snake->GetKind() == SNAKE_CIRCLE;
  if (bCircle) {
    CRealPointArray points;
    snake->GetRealPoints(points);
    // A circle's three points are one straight above the centre, the centre and one to its right.
    // The first shares the centre's X, so the X distance to the third is the radius: 0.7 - 0.5
    // gives 0.2 of the X extent.
    if (points.GetSize() >= 3) p = points[1], r = std::fabs(points[2].x - points[0].x);
  }
  auto whole = [](CCustomEdit& edit, double v) {
    edit.SetInt(static_cast<int>(RoundToLong(v)));
    edit.CommitText();
  };
  auto real = [](CCustomEdit& edit, double v) {
    edit.SetDouble(TRUE, v);
    edit.CommitText();
  };
  // With 201 columns over 10 mm, an X of 0.25 reads as 50 in points, 2.5 in lengths and 25 in
  // percent. The radius is a fraction of the X extent and scales with X in each unit.
  switch (m_nUnit) {
    case 0:
      whole(m_XEdit, (nx - 1) * p.x), whole(m_YEdit, (ny - 1) * p.y);
      if (bCircle) whole(m_RadiusEdit, (nx - 1) * r);
      break;
    case 1:
      real(m_XEdit, XExtent() * p.x), real(m_YEdit, YExtent() * p.y);
      if (bCircle) real(m_RadiusEdit, XExtent() * r);
      break;
    default:
      whole(m_XEdit, 100.0 * p.x), whole(m_YEdit, 100.0 * p.y);
      if (bCircle) real(m_RadiusEdit, 100.0 * r);
      break;
  }
  // The edits now repeat what the line holds, so an earlier refused entry no longer blocks OK.
  m_bXValid = m_bYValid = TRUE;
}

// Does more than set a text: for a circle a change of unit can alter the shape and therefore the
// profile.
void CProfExtractionDlg::UpdateUnitTexts() {
  const CKXMatrix16* ref = ReferenceMatrix();
  if (!ref) return;
  const int nx = ref->GetNx(), ny = ref->GetNy();
  switch (m_nUnit) {
    case 0:
      m_strSurfaceSize = FormatNumberWithPrefs(nx) + u" x " + FormatNumberWithPrefs(ny) + u" " + LoadStringById(IDS_POINTS);
      break;
    case 1:
      m_strSurfaceSize = SubstituteMicroSign(FormatNumberWithPrefs(XExtent()) + u" " + ref->GetLengthUnit(AXIS_X) + u" x " +
                                             FormatNumberWithPrefs(YExtent()) + u" " + ref->GetLengthUnit(AXIS_Y));
      break;
    default:
      m_strSurfaceSize = u"100 x 100 %";
      break;
  }
  if (m_nExtractionType == kCircle)
    if (auto* circle = dynamic_cast<CCircularSnake*>(GetSnake())) {
      // Round in the chosen unit.
      const double aspect = m_nUnit == 0   ? static_cast<double>(ny) / nx
                            : m_nUnit == 1 ? ref->GetYLengthMm() / ref->GetXLengthMm()
                                           : 1.0;
      // In points, a matrix of 200 by 100 gives 0.5; in lengths, 20 mm by 20 mm gives 1. An aspect
      // that is zero or not finite, as from an extent of zero, leaves the circle's former one.
      if (std::isfinite(aspect) && aspect > 0.0) circle->SetAspect(aspect);
      circle->UpdateDevicePoints();
      circle->UpdateBounds();
      RedrawSourceView();
      if (ComputePreview()) ShowPreview();
    }
  // Comes last because the radius is read from points that the new aspect may have moved.
  UpdateCoordinateEdits();
}

void CProfExtractionDlg::OnUnit() {
  UpdateData(TRUE);
  UpdateUnitTexts();
  UpdateData(FALSE);
}

void CProfExtractionDlg::OnZRange() {
  // The range changes only how the profile is drawn, so the result at hand is shown again without
  // a new extraction.
  UpdateData(TRUE);
  ShowPreview();
}

void CProfExtractionDlg::OnDirection() {
  const int nOld = m_nDirection;
  UpdateData(TRUE);
  if (m_nDirection != nOld && ComputePreview()) ShowPreview();
}

void CProfExtractionDlg::OnExchange() {
  CSnake* snake = GetSnake();
  if (!snake) return;
  snake->SetMessageReceiver(ShowUserMessage);
  // The start becomes the end, and the profile runs the other way along the same line.
  snake->ReversePoints();
  AfterLineChanged();
}

// HitTestPreview consults this flag to leave key presses to an edit that is being typed in.
void CProfExtractionDlg::OnEditFocus() { m_bEditHasFocus = TRUE; }
void CProfExtractionDlg::OnEditKillFocus() { m_bEditHasFocus = FALSE; }

// Carries a typed value into the line. The text is turned into a fraction of the extent, and the
// line itself decides whether it takes it.
LRESULT CProfExtractionDlg::OnEditValidated(WPARAM, LPARAM lParam) {
  if (m_nUnit < 0 || m_nUnit > 2) m_nUnit = 1;
  CSnake* snake = GetSnake();
  const CKXMatrix16* ref = ReferenceMatrix();
  if (!snake || !ref) return 0;
  const UINT id = static_cast<UINT>(lParam);
  CCustomEdit* edit = id == IDC_PX_X ? &m_XEdit : id == IDC_PX_Y ? &m_YEdit : id == IDC_PX_RADIUS ? &m_RadiusEdit : nullptr;
  if (!edit) {
    ClearPreview();
    UpdateData(FALSE);
    return 0;
  }
  double v = 0.0;
  // No limits are given here, as the permitted range depends on unit and axis and is tested below
  // on the fraction. Text that is not a number leaves the line alone.
  if (!edit->GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) return 0;
  const double sx = m_nUnit == 0 ? ref->GetNx() - 1 : m_nUnit == 1 ? XExtent() : 100.0;
  const double sy = m_nUnit == 0 ? ref->GetNy() - 1 : m_nUnit == 1 ? YExtent() : 100.0;
  const BOOL bCircle = snake->GetKind() == SNAKE_CIRCLE;
  CRealPointArray points;
  snake->GetRealPoints(points);
  const CRealPoint centre = bCircle && points.GetSize() >= 3 ? points[1] : CRealPoint(0, 0);
  if (id == IDC_PX_RADIUS) {
    if (!bCircle || points.GetSize() < 3 || !(sx > 0.0) || !(sy > 0.0)) return 0;
    // The same physical radius is a different fraction on each axis: with 201 by 101 points, a
    // radius of 20 moves the right point by 0.1 and the upper one by 0.2.
    const CRealPoint three[3] = {CRealPoint(centre.x, centre.y - v / sy), centre, CRealPoint(centre.x + v / sx, centre.y)};
    snake->SetRealPoints(three);
  } else {
    const BOOL bX = id == IDC_PX_X;
    const double s = bX ? sx : sy;
    // With 201 columns, point 50 becomes 50 / 200 = 0.25, the same as 25 percent. An axis without
    // extent gives -1, which falls outside the 0 to 1 required of a segment or polyline point.
    const double f = s != 0.0 ? (m_nUnit == 2 ? v * 0.01 : v / s) : -1.0;
    BOOL bAccepted = FALSE;
    if (bCircle)
      bAccepted = static_cast<CCircularSnake*>(snake)->MoveCentreTo(bX ? CRealPoint(f, centre.y) : CRealPoint(centre.x, f));
    else if (f >= 0.0 && f <= 1.0) {
      snake->SetMessageReceiver(ShowUserMessage);
      bAccepted = bX ? snake->SetSelectedPointX(f) : snake->SetSelectedPointY(f);
    }
    (bX ? m_bXValid : m_bYValid) = bAccepted;
    // The line keeps its last accepted position. The flag just cleared makes OnOK refuse until the
    // edits are valid again.
    if (!bAccepted) {
      ClearPreview();
      UpdateData(FALSE);
      return 0;
    }
  }
  snake->UpdateDevicePoints();
  snake->UpdateBounds();
  RedrawSourceView();
  // AfterLineChanged is not used here because it would rewrite the edits from the line, including
  // the text just typed.
  RefreshPreview();
  return 0;
}

// Returns the view a message belongs to, or null, and converts a mouse point from dialog to view
// coordinates; the point is left untouched when null is returned.
CSurfaceView* CProfExtractionDlg::HitTestPreview(POINT* pPoint, UINT nMessage) {
  if (!m_pSourceView || !m_pSourceView->m_hWnd) return nullptr;
  // Keys have no position: they move the line unless an edit has the focus and needs them itself.
  if (nMessage == WM_KEYDOWN) return m_bEditHasFocus ? nullptr : m_pSourceView.get();
  CRect rc;
  m_pSourceView->GetWindowRect(&rc);
  ScreenToClient(&rc);
  // A drag follows the mouse out of the view; anything else only over it.
  if (nMessage != WM_MOUSEMOVE && !rc.PtInRect(*pPoint)) return nullptr;
  // With the view's corner at (120, 80), a dialog point of (130, 100) becomes (10, 20). During a
  // drag the result may be negative or beyond the view.
  pPoint->x -= rc.left, pPoint->y -= rc.top;
  return m_pSourceView.get();
}

void CProfExtractionDlg::AfterPreviewMessage(CWnd* pPreview, UINT nMessage) {
  // The result view cannot change the line, so nothing has to be computed after its messages.
  if (pPreview == m_pResultView.get()) return;
  if (nMessage == PREVIEW_AFTER_MEMBER_CHANGE) {
    // The result follows the member the source shows.
    auto* series = dynamic_cast<CSerieProfileView*>(m_pResultView.get());
    auto* source = dynamic_cast<CSeriesSurfaceView*>(m_pSourceView.get());
    if (series && source && series->m_pSeries) series->SelectItem(source->m_nCurrentItem, TRUE);
    return;
  }
  // Mouse moves without a drag change nothing and must not start an extraction each time.
  const BOOL bDragging = m_pSourceView && m_pSourceView->m_nDragMode != 0;
  // Taking the focus from the edits clears m_bEditHasFocus, so the keys act on the line right
  // after a click.
  if (nMessage == WM_LBUTTONUP && m_pSourceView) m_pSourceView->SetFocus();
  if (nMessage == WM_KEYDOWN || (nMessage == WM_MOUSEMOVE && bDragging) || nMessage == WM_LBUTTONUP) AfterLineChanged();
}

void CProfExtractionDlg::RefreshPreview() {
  if (ComputePreview())
    ShowPreview();
  else
    ClearPreview();
  UpdateData(FALSE);
}

void CProfExtractionDlg::AfterLineChanged() {
  UpdateCoordinateEdits();
  RedrawSourceView();
  RefreshPreview();
}

void CProfExtractionDlg::OnPaint() {
  CPaintDC dc(this);
  // The legend: the current point's handle green, the starting point's red, as the line draws them.
  const std::pair<UINT, COLORREF> squares[2] = {{IDC_PX_LEGEND_CURRENT, RGB(0, 160, 0)}, {IDC_PX_LEGEND_START, RGB(220, 0, 0)}};
  for (const auto& [id, colour] : squares) {
    CWnd* text = GetDlgItem(static_cast<int>(id == IDC_PX_LEGEND_CURRENT ? IDC_PX_LEGEND_CURRENT_TEXT : IDC_PX_LEGEND_START_TEXT));
    CRect rc;
    // The squares' own controls stay hidden, so the caption beside each one tells whether the
    // legend is showing.
    if (!text || !text->IsWindowVisible() || !ControlRectInDialog(this, id, rc)) continue;
    dc.FillSolidRect(&rc, colour);
  }
}

void CProfExtractionDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_bXValid && m_bYValid) {
    EndDialog(IDOK);
    return;
  }
  // The refused entry is replaced by the line's last accepted values and both flags are set again,
  // so the dialog stays open and a second OK accepts what is then shown.
  MessageBoxById(IDS_EDITED_VALUES_INVALID, MB_OK, 0);
  UpdateCoordinateEdits();
  UpdateData(FALSE);
}
