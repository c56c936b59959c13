/*
 * Measures the horizontal distance, height difference and slope between two cursors on a profile,
 * plus the oblique distance and angle when both axes are lengths. The cursors are fractions of the
 * profile from 0 to 1, so they hold whatever the size of the graph. A press grabs a cursor, a move
 * shifts its fraction, reorders the pair, recomputes and invalidates, and the release refreshes
 * the views. DoDrawings shows the values ComputeMeasures left in the members and computes just the
 * slope itself. Derived studies can replace ComputeMeasures and DrawMeasures and keep this mouse
 * handling.
 */
#include "Measurement2DReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "Axis.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DistanceMeasurementReserve.h"
#include "DocView.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "GdiObject.h"
#include "ImageResultsDrawing.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CMeasurement2DReserve, CProfileReserve, VERSIONABLE_SCHEMA | 3)

namespace {

constexpr int kMeasureFontHeight = 12;

// Passes the point as a rectangle without size, because the conversion works on rectangles.
CPoint ClientToPage(CView* pView, int x, int y) {
  return DocWindows().ClientToPageRect(pView, CRect(x, y, x, y)).TopLeft();
}

// Used for the units of both axes, despite the name.
BOOL IsXLengthUnit(const CString& unit) { return IsMetricLengthUnit(unit) || IsImperialLengthUnit(unit); }

}  // namespace

CMeasurement2DReserve::CMeasurement2DReserve() { InitMeasurementDefaults(); }

CMeasurement2DReserve::CMeasurement2DReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitMeasurementDefaults();
  // During construction this runs the version of this class, even for a derived object; derived
  // classes compute theirs later.
  ComputeMeasures();
}

CMeasurement2DReserve::CMeasurement2DReserve(const CMeasurement2DReserve& o) : CStudyFrameOf(o) {
  // Must precede the copying of the cursors, since it puts them back to 0.25 and 0.75.
  InitMeasurementDefaults();
  m_dCursor1 = o.m_dCursor1;
  m_dCursor2 = o.m_dCursor2;
  CMeasurement2DReserve::ComputeMeasures();
}

// Ends a confinement still held if the frame is destroyed in the middle of a drag.
CMeasurement2DReserve::~CMeasurement2DReserve() { ReleaseClip(); }

BOOL CMeasurement2DReserve::InitReserve() {
  if (!CProfileReserve::InitReserve()) return FALSE;
  // Named explicitly so that a derived table override does not run before the measures below are
  // computed.
  CMetrologyReserve::UpdateResultsTable(0, 0, 0, 0);
  ComputeMeasures();
  return TRUE;
}

void CMeasurement2DReserve::InitMeasurementDefaults() {
  SetStudyFrameKind(*this, IDR_MEASUREMENT2D_TOOLBAR, IDS_MEASUREMENT2D_SECTION, FRAME_INTERACTIVE | FRAME_ACTIVATABLE);
  m_dCursor1 = 0.25;
  m_dCursor2 = 0.75;
  m_bDragging = 0;
  m_nGrabbedCursor = 0;
  // The results band holds the three lines of measures drawn under the graph, each with a blank
  // line below it.
  if (m_pListText && m_pListText->GetLineCount() == 0) {
    // A list that already has lines is left alone, so its contents are not lost.
    m_pListText->SetLineCount(1, 6, FALSE);
    for (int line = 0; line < 6; ++line) m_pListText->SetCell(0, line, -1, u" ", 1, 2);
    m_bShowParameters = TRUE;
  }
}

const CKXMatrix16* CMeasurement2DReserve::Profile() const {
  // Null when there is no studiable or it is not a matrix; callers test for it.
  return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
}

CRect CMeasurement2DReserve::GraphArea() const { return GetGraphRect(TRUE); }

int CMeasurement2DReserve::CursorX(const CRect& graph, double dPosition) {
  // For a graph starting at 50 and 400 wide, position 0.25 gives x = 150.
  return graph.left + SaturatedRound(graph.Width() * dPosition);
}

CReserve* CMeasurement2DReserve::CreateReplacementReserve(const CRect& rect, int nBankPosition, CView* pView) {
  // Just a frame of exactly this class is replaced by the distance study; a derived one that does
  // not override this gets null.
  if (GetRuntimeClass() != RUNTIME_CLASS(CMeasurement2DReserve)) return nullptr;
  return new C2DDistanceMeasurementReserve(pView, rect, nBankPosition);
}

// ---- measures ----

BOOL CMeasurement2DReserve::ComputeMeasures() {
  const CKXMatrix16* m = Profile();
  // Without a profile the last measures stay in the members.
  if (!m) return FALSE;
  const BOOL metric = IsMetricSystem();
  const CString xs = m->GetStepUnit(AXIS_X), zs = m->GetStepUnit(AXIS_Z);
  const BOOL xLength = IsXLengthUnit(m->GetLengthUnit(AXIS_X));
  const BOOL zLength = IsXLengthUnit(m->GetLengthUnit(AXIS_Z));
  double horizontalMm = 0;
  if (xLength) {
    // The difference is signed: positive when cursor 2 lies to the right of cursor 1.
    horizontalMm = m->XPositionMmFromFraction(m_dCursor2 - m_dCursor1);
    ChooseLengthUnitForValue(horizontalMm, metric, m_strHorizontalUnit, m_dHorizontalDistance);
  } else {
    // An axis that is not a length keeps its own unit. The fraction is taken over nx - 1 steps:
    // 0.5 of 101 samples with a step of 0.2 gives 10.
    m_dHorizontalDistance = (m_dCursor2 - m_dCursor1) * (m->GetNx() - 1) * m->GetStep(AXIS_X);
    m_strHorizontalUnit = xs;
  }
  // Converted to double before subtracting. The result is positive when the profile is higher at
  // cursor 2.
  const double d = static_cast<double>(m->At(m->XIndexFromFraction(m_dCursor2), 0)) -
                   static_cast<double>(m->At(m->XIndexFromFraction(m_dCursor1), 0));
  double heightMm = 0;
  if (zLength) {
    // Brought to millimetres first, so it can be combined with the horizontal distance: 500 sample
    // units, a step of 0.002 and a factor of 0.001 give 0.001 mm.
    heightMm = d * m->GetStep(AXIS_Z) * UnitToMillimetreFactor(zs);
    ChooseLengthUnitForValue(heightMm, metric, m_strHeightUnit, m_dHeightDifference);
  } else {
    m_dHeightDifference = d * m->GetStep(AXIS_Z);
    m_strHeightUnit = zs;
  }
  m_bLengthUnits = xLength && zLength;
  // Distance and angle have a meaning just when both axes are lengths. Otherwise the old values
  // remain, and DrawMeasures hides them by the same flag.
  if (m_bLengthUnits) {
    // Uses the millimetre values, as the displayed ones may be in different units. 4 mm across and
    // 3 mm up give 5 mm and about 36.87 degrees; atan2 also handles a horizontal distance of 0.
    ChooseLengthUnitForValue(std::sqrt(horizontalMm * horizontalMm + heightMm * heightMm), metric, m_strObliqueUnit,
                             m_dObliqueDistance);
    m_dAngle = std::atan2(heightMm, horizontalMm) * kDegreesPerRadian;
  }
  return TRUE;
}

// ---- drawing ----

BOOL CMeasurement2DReserve::DrawFrameBase(CDC* pDC, int left, int top, int right, int bottom, CRect& frame,
                                          CRect& graph, CRect& results) {
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  TImageResultsLayout layout;
  // Fills the three rectangles for the caller, which stops drawing when the result is FALSE.
  const BOOL drawn = LayOutImageAndResults(*this, pDC, left, top, right, bottom, TRUE, layout);
  frame = layout.frame;
  graph = layout.graph;
  results = layout.results;
  return drawn;
}

void CMeasurement2DReserve::DrawAxes(CDC* pDC, const CRect& graph, const CRect& frame) {
  if (!m_bAxesUpToDate) UpdateAxes();
  // All four axes are needed; if one is missing, none is drawn.
  if (!m_pXAxis || !m_pZAxis || !m_pXFrameAxis || !m_pZFrameAxis) return;
  m_pZAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  m_pZFrameAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  m_pXAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  m_pXFrameAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
}

void CMeasurement2DReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect frame, graph, results;
  if (!DrawFrameBase(pDC, left, top, right, bottom, frame, graph, results)) return;
  const CKXMatrix16* m = Profile();
  // Without a profile, the frame drawn above is left empty.
  if (!m) return;
  DrawAxes(pDC, graph, frame);
  // Keeps the changes made while drawing the curve from reaching the cursors and the text.
  const int saved = pDC->SaveDC();
  DrawCurveWithDefaultStyle(m, m_CurveColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
  pDC->RestoreDC(saved);
  DrawCursors(pDC, graph);
  DrawMeasures(pDC, results, frame);
}

void CMeasurement2DReserve::DrawCursors(CDC* pDC, const CRect& graph) {
  // A colour contrasting with the graph background keeps the cursor lines visible on it.
  CPen pen(PS_SOLID, 1, GetStandardColor(GetContrastColourIndex(m_GraphBkColor)));
  CPen* old = pDC->SelectObject(&pen);
  for (double position : {m_dCursor1, m_dCursor2}) {
    const int x = CursorX(graph, position);
    pDC->MoveTo(x, graph.top);
    pDC->LineTo(x, graph.bottom);
  }
  // The pen must be out of the context before it is destroyed at the end of the function.
  pDC->SelectObject(old);
}

void CMeasurement2DReserve::DrawMeasures(CDC* pDC, const CRect& results, const CRect& frame) {
  // Serves as font height and as the unit of line spacing, so both grow together on a printer.
  const int u = pDC->IsPrinting() ? ScaleYToDeviceDpi(pDC, kMeasureFontHeight) : kMeasureFontHeight;
  CFont font;
  font.CreateFont(u, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                  FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* old = pDC->SelectObject(&font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(GetStandardColor(m_pXAxis ? m_pXAxis->m_nTextColor : m_nTextColor));
  const UINT align = pDC->SetTextAlign(TA_LEFT | TA_TOP);
  const int half = frame.Width() / 2;
  auto text = [&](int column, int line, UINT nLabel, double value, const CString& unit) {
    const CRect r(results.left + column * half, results.top + u + 2 * u * line, results.left + (column + 1) * half,
                  results.top + u + 2 * u * line + u);
    const CString s = SubstituteMicroSign(LoadStringById(nLabel) + u" : " + FormatDisplayValue(value) + u" " + unit);
    pDC->ExtTextOut(r.left, r.top, ETO_CLIPPED, &r, s, nullptr);
  };
  text(0, 0, IDS_MEASURE_HORIZONTAL, m_dHorizontalDistance, m_strHorizontalUnit);
  text(0, 1, IDS_MEASURE_HEIGHT, m_dHeightDifference, m_strHeightUnit);
  // Taken from the displayed values, so its unit is the ratio of theirs: 5 µm over 2 mm is 2.5
  // µm/mm. Cursors at the same place give 0.
  const double slope = m_dHorizontalDistance != 0 ? m_dHeightDifference / m_dHorizontalDistance : 0.0;
  if (m_bLengthUnits) {
    text(0, 2, IDS_MEASURE_OBLIQUE, m_dObliqueDistance, m_strObliqueUnit);
    text(1, 0, IDS_MEASURE_ANGLE, m_dAngle, LoadStringById(IDS_MEASURE_DEGREES));
  }
  text(1, 1, IDS_MEASURE_SLOPE, slope, m_strHeightUnit + u"/" + m_strHorizontalUnit);
  pDC->SetTextAlign(align);
  pDC->SelectObject(old);
}

// ---- mouse ----

BOOL CMeasurement2DReserve::HitTestCursor(CPoint pt) {
  const CRect graph = GraphArea();
  const double positions[2] = {m_dCursor1, m_dCursor2};
  // Where both cursors lie within reach, the first one wins. The number is stored on a mere hover
  // too, since UpdateCursor also calls this.
  for (int k = 0; k < 2; ++k) {
    const int x = CursorX(graph, positions[k]);
    if (CRect(x - 3, graph.top, x + 3, graph.bottom).PtInRect(pt)) {
      m_nGrabbedCursor = k + 1;
      return TRUE;
    }
  }
  return FALSE;
}

void CMeasurement2DReserve::OrderCursors() {
  // Whoever moves the cursors calls this to keep cursor 1 on the left.
  if (m_dCursor1 <= m_dCursor2) return;
  std::swap(m_dCursor1, m_dCursor2);
  // The grabbed number follows the swap, so the drag stays with the same line. Cursor 1 dragged
  // from 0.5 to 0.6 past cursor 2 at 0.55 becomes cursor 2.
  if (m_nGrabbedCursor == 1) m_nGrabbedCursor = 2;
  else if (m_nGrabbedCursor == 2) m_nGrabbedCursor = 1;
}

void CMeasurement2DReserve::ReleaseClip() {
  m_dragClip.Release();
}

void CMeasurement2DReserve::UpdateCursor(UINT nFlags, int x, int y) {
  if (HitTestCursor(ClientToPage(m_pView, x, y))) {
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
    return;
  }
  CReserve::UpdateCursor(nFlags, x, y);
}

void CMeasurement2DReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  const CPoint pt = ClientToPage(m_pView, x, y);
  const CRect graph = GraphArea();
  m_rcCursorClip = graph;
  // Kept in client coordinates, while the hit test and the confinement use page coordinates.
  m_ptLastMouse = CPoint(x, y);
  m_bDragging = 0;
  const CRect zone(graph.left - 3 - 6, graph.top, graph.right - 3 + 6, graph.bottom);
  // A press away from the cursors is left to the general frame handling.
  if (!zone.PtInRect(pt) || !HitTestCursor(pt)) {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  m_bDragging = 1;
  // The line may reach both edges of the graph and no further.
  const int d = pt.x - CursorX(graph, m_nGrabbedCursor == 1 ? m_dCursor1 : m_dCursor2);
  m_rcCursorClip.left += d;
  m_rcCursorClip.right += d;
  m_dragClip.Confine(m_pView, m_rcCursorClip);
}

void CMeasurement2DReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (!m_bDragging) {
    UpdateCursor(nFlags, x, y);
    return;
  }
  // The confinement, also for moves that do not come from the system's pointer.
  const CPoint page = ClientToPage(m_pView, x, y);
  // The inner maximum keeps the upper limit from falling below the lower one, which std::clamp
  // requires.
  const int px = std::clamp<int>(page.x, m_rcCursorClip.left, std::max(m_rcCursorClip.left, m_rcCursorClip.right));
  x += px - page.x;
  // Purely vertical moves change nothing, so no recomputing or redrawing follows.
  if (x == m_ptLastMouse.x) return;
  const CRect graph = GraphArea();
  if (graph.Width() > 0) {
    double& position = m_nGrabbedCursor == 1 ? m_dCursor1 : m_dCursor2;
    // The shift in pixels becomes a fraction of the width: 10 pixels on a graph 400 wide add
    // 0.025.
    position = std::clamp(position + static_cast<double>(x - m_ptLastMouse.x) / graph.Width(), 0.0, 1.0);
  }
  // Comes before the computation, so that the horizontal distance stays positive or zero.
  OrderCursors();
  // A virtual call: a derived study recomputes its own measures with each move.
  ComputeMeasures();
  if (m_pView) DocWindows().InvalidateReserve(m_pView, this);
  m_ptLastMouse = CPoint(x, y);
}

void CMeasurement2DReserve::OnLButtonUp(UINT, int, int) {
  m_bDragging = 0;
  ReleaseClip();
  m_nGrabbedCursor = 0;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  // The release refreshes the document's views and bars, where the moves invalidated just this
  // frame in its view.
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  else InvalidateInViews();
}

// ---- settings ----

BOOL CMeasurement2DReserve::ExchangeSettings(CSettingsExchange& x) {
  // A failing base part or a missing background colour ends the exchange before anything of this
  // class changes.
  if (!CProfileReserve::ExchangeSettings(x) || !x.Has(u"m_BkColor")) return FALSE;
  const auto colour = CSettingsExchange::InRange(0, STANDARD_COLOR_COUNT - 1);
  // Colours and grid come from the X axis when it exists, otherwise from the frame's own members.
  int axis = m_pXAxis ? m_pXAxis->m_nAxisColor : m_nAxisColor, text = m_pXAxis ? m_pXAxis->m_nTextColor : m_nTextColor;
  BOOL grid = m_pXAxis ? m_pXAxis->m_bGrid : TRUE;
  x.Int(u"m_BkColor", m_BkColor, 6, colour);
  x.Int(u"m_CurveColor", m_CurveColor, 10, colour);
  x.Int(u"m_nAxisColor", axis, 0, colour);
  x.Int(u"m_nTextColor", text, 0, colour);
  x.Int(u"zOrientation", m_pZDisplay->m_nDisplayType, 0);
  x.Int(u"m_bWithLinesAccross", grid, 1);
  // Saving ends here; the rest applies loaded values to the axes.
  if (x.IsSaving()) return TRUE;
  m_nAxisColor = axis;
  m_nTextColor = text;
  const int shade = m_BkColor == 7 ? GetShadeColourIndex(m_BkColor) : 4;
  if (m_pXAxis && m_pXFrameAxis && m_pZAxis && m_pZFrameAxis) {
    for (CAxis* a : {m_pXAxis.get(), m_pXFrameAxis.get(), m_pZAxis.get(), m_pZFrameAxis.get()}) {
      a->m_nAxisColor = m_nAxisColor;
      a->m_nTextColor = m_nTextColor;
    }
    m_pXAxis->m_nGridColor = m_pZAxis->m_nGridColor = shade;
    // Display type 1 exchanges the positions of the X axis and its frame axis.
    const BOOL depths = m_pZDisplay->m_nDisplayType == 1;
    m_pXAxis->m_nPosition = depths ? 0 : 2;
    m_pXFrameAxis->m_nPosition = depths ? 2 : 0;
  }
  if (!Profile()) return FALSE;
  UpdateAxes();
  // Set after UpdateAxes so that the loaded choice has the last word.
  if (m_pXAxis && m_pZAxis) m_pXAxis->m_bGrid = m_pZAxis->m_bGrid = grid != 0;
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

// ---- archive ----

void CMeasurement2DReserve::ReadCursors(CArchive& ar) {
  double c1 = 0, c2 = 0;
  ar >> c1 >> c2;
  // A NaN would pass through the clamping below, so it is refused first. The two positions are not
  // ordered here.
  if (!std::isfinite(c1) || !std::isfinite(c2)) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  m_dCursor1 = std::clamp(c1, 0.0, 1.0);
  m_dCursor2 = std::clamp(c2, 0.0, 1.0);
}

void CMeasurement2DReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CProfileReserve>(ar, *this, 3);
  if (ar.IsStoring()) {
    ar << m_dCursor1 << m_dCursor2;
    study_archive::SerializeReserved(ar);
    return;
  }
  // Schema 1 has 32 more bytes before the cursors; they are skipped to reach them.
  if (schema == 1) model_archive::SkipBytes(ar, 32, CArchiveException::endOfFile);
  ReadCursors(ar);
  if (schema > 2) study_archive::SerializeReserved(ar);
  // This class's measures only: a derived class has not read its own part yet.
  CMeasurement2DReserve::ComputeMeasures();
}
