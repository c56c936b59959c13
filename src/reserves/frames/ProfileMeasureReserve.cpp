/*
 * Shows a profile as a curve under either pairs of measuring bars or a single cursor, and lets
 * mouse and keys move them. InitReserve takes the profile from the node; the handlers then change
 * positions, which are fractions of the graph width, and RebuildBarMovers sorts the bars and has
 * the results computed again. The movers hold addresses of elements of m_Bars, so code that
 * replaces either vector has to call LinkMovers afterwards. Axes are recomputed at the next
 * drawing while m_bAxesUpToDate is false. Serialize stores the bars with their movers and still
 * loads several older schemas.
 */
#include "ProfileMeasureReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "Axis.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MeasurementViews.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CProfileMeasureReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 23)

namespace profile_measure {

constexpr size_t kReservedBytes = 64;
// Has to match the number in IMPLEMENT_SERIAL; a change to the stored layout needs both raised and
// a branch in Serialize for the records written before.
constexpr UINT kLatestSchema = 23;

// InitMeasureDefaults uses the result both as the limit m_nMaxBars and as the number of bars it
// creates. A setting of 0 is accepted and gives a frame without bars, while -1 or 1001 falls back
// to 20 and not to the nearest bound.
int StepsBeforeMean() {
  const int n = static_cast<int>(ShellGetProfileInt(u"Settings\\Step height", u"NbStepsBeforeMean", 20));
  // A count the archive could not hold back is not taken.
  return n >= 0 && n <= 1000 ? n : 20;
}

}  // namespace profile_measure

using namespace profile_measure;

CReserve* NewProfileMeasureReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CProfileMeasureReserve(pView, rect, nBankPosition);
}

CProfileMeasureReserve::CProfileMeasureReserve() { InitMeasureDefaults(); }

CProfileMeasureReserve::CProfileMeasureReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition) {
  InitMeasureDefaults();
}

CProfileMeasureReserve::CProfileMeasureReserve(const CProfileMeasureReserve& o) : CMetrologyReserve() {
  // The defaults come first because the copies below overwrite them; run any later, this call
  // would replace the copied bars and axes with fresh ones.
  InitMeasureDefaults();
  o.CopyMetrologyTo(*this);
  CopyAxes({&o.m_pXAxis, &o.m_pXFrameAxis, &o.m_pZAxis, &o.m_pZFrameAxis},
           {&m_pXAxis, &m_pXFrameAxis, &m_pZAxis, &m_pZFrameAxis});
  m_bAxesUpToDate = o.m_bAxesUpToDate;
  m_bKeepBarLabels = o.m_bKeepBarLabels;
  m_bRemoveBarOnClick = o.m_bRemoveBarOnClick;
  m_bAddBarOnClick = o.m_bAddBarOnClick;
  m_nMaxBars = o.m_nMaxBars;
  m_bStoredBarFlag = o.m_bStoredBarFlag;
  m_bDisplayExtremums = o.m_bDisplayExtremums;
  m_ExtremumPoints = o.m_ExtremumPoints;
  m_dCursorPos = o.m_dCursorPos;
  m_bCursorMode = o.m_bCursorMode;
  m_pBankProfile = o.m_pBankProfile;
  // A profile equal to the bank profile is borrowed and can be shared. Any other is owned by its
  // frame and has to be cloned, or both destructors would delete the same matrix.
  if (o.m_pProfile && o.m_pProfile != o.m_pBankProfile)
    m_pProfile = static_cast<CKXMatrix16*>(o.m_pProfile->Clone());
  else
    m_pProfile = o.m_pProfile;
  m_nBarCount = o.m_nBarCount;
  m_Bars = o.m_Bars;
  m_BarMovers.assign(m_Bars.size() / 2, CBarMover());
  for (size_t j = 0; j < m_BarMovers.size() && j < o.m_BarMovers.size(); ++j) m_BarMovers[j] = o.m_BarMovers[j];
  // Whatever the copied movers pointed at, they must end up on this frame's bars and not on those
  // of the source, which may be destroyed first.
  LinkMovers();
}

CProfileMeasureReserve::~CProfileMeasureReserve() {
  // The bank profile belongs to the node; only a separate copy is the frame's to delete.
  if (m_pProfile != m_pBankProfile) delete m_pProfile;
}

// Runs in each constructor. UpdateAxes, the drawing code and the commands use the four axes
// without a test, so they have to exist from here on.
void CProfileMeasureReserve::InitMeasureDefaults() {
  m_nToolbarId = IDR_PROFILE_STUDY_TOOLBAR;
  m_nSettingsSectionId = static_cast<UINT>(-1);
  m_bActivatable = TRUE;
  m_bGraphLayout = TRUE;
  m_bTakesDblClk = TRUE;
  m_bInteractive = TRUE;
  m_nMarginLeft = 60;
  m_nMarginTop = 30;
  m_nMarginRight = 30;
  m_nMarginBottom = 30;
  m_pXAxis = std::make_unique<CAxis>();
  m_pXFrameAxis = std::make_unique<CAxis>();
  m_pZAxis = std::make_unique<CAxis>();
  m_pZFrameAxis = std::make_unique<CAxis>();
  m_pXAxis->Reset(1);
  m_pXFrameAxis->Reset(1);
  m_pZAxis->Reset(0);
  m_pZFrameAxis->Reset(0);
  m_nMaxBars = StepsBeforeMean();
  ResetBars(m_nMaxBars);
}

// Throws away the present bars and makes n inactive ones, with one mover for each full pair: 20
// bars get 10 movers, 5 bars get 2 and the last bar has none. A negative n counts as 0.
void CProfileMeasureReserve::ResetBars(int n) {
  m_nBarCount = std::max(n, 0);
  m_Bars.assign(static_cast<size_t>(m_nBarCount), CMeasureBar());
  for (int i = 0; i < m_nBarCount; ++i) {
    m_Bars[i].SetLabelNumber(i);
    m_Bars[i].m_bActive = FALSE;
  }
  m_BarMovers.assign(static_cast<size_t>(m_nBarCount / 2), CBarMover());
  LinkMovers();
}

// Mover j spans bars 2j and 2j + 1, so mover 1 joins bars 2 and 3. The links are plain addresses
// into m_Bars and go stale as soon as that vector reallocates or is replaced.
void CProfileMeasureReserve::LinkMovers() {
  for (size_t j = 0; j < m_BarMovers.size(); ++j) {
    if (2 * j + 1 < m_Bars.size())
      m_BarMovers[j].Link(&m_Bars[2 * j], &m_Bars[2 * j + 1]);
    else
      m_BarMovers[j].Link(nullptr, nullptr);
  }
}

CReserve* CProfileMeasureReserve::Clone() const { return new CProfileMeasureReserve(*this); }

CKXObject* CProfileMeasureReserve::GetStudiable() const { return m_pProfile; }

BOOL CProfileMeasureReserve::InitReserve() {
  // A copy of the frame's own has to go before the pointer to it is overwritten. Both pointers
  // then name the node's matrix, or are null if the node holds something else. This comes before
  // the base call and ComputeMeasure so that they find the new profile.
  if (m_pProfile != m_pBankProfile) delete m_pProfile;
  m_pProfile = m_pBankProfile = dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  ComputeMeasure();
  if (m_pProfile) InitZAxisDisplayPrefs(m_pProfile, *m_pZDisplay);
  m_bAxesUpToDate = FALSE;
  return TRUE;
}

// ---- bars ----

int CProfileMeasureReserve::BarSampleIndex(double dPosition) const {
  return m_pProfile ? FractionToSampleIndex(dPosition, m_pProfile->GetNx()) : -1;
}

LONG CProfileMeasureReserve::GetBarSample(int i, BOOL bRelative) const {
  // A bad index throws, but an inactive bar or a missing or empty profile gives 0, which a caller
  // can't tell from a real sample of 0. The relative form counts from the lowest sample: 120 over
  // a minimum of 100 gives 20.
  if (i < 0 || i >= static_cast<int>(m_Bars.size())) AfxThrowInvalidArgException();
  const CMeasureBar& b = m_Bars[i];
  if (!b.m_bActive || !m_pProfile || m_pProfile->GetNx() < 1) return 0;
  const LONG v = m_pProfile->At(BarSampleIndex(b.m_dPosition), 0);
  return bRelative ? v - m_pProfile->GetZMin() : v;
}

double CProfileMeasureReserve::GetBarHeight(int i, BOOL bRelative) const {
  if (i < 0 || i >= static_cast<int>(m_Bars.size())) AfxThrowInvalidArgException();
  if (!m_Bars[i].m_bActive || !m_pProfile) return 0.0;
  const double ratio = m_pProfile->GetUnitRatio(AXIS_Z);
  // The raw sample times the Z step is divided by the unit ratio: 200 samples with a step of 0.5
  // and a ratio of 1000 give 0.1. A ratio of 0 counts as 1 to keep the division defined.
  return GetBarSample(i, bRelative) * m_pProfile->GetStep(AXIS_Z) / (ratio != 0.0 ? ratio : 1.0);
}

int CProfileMeasureReserve::MapToPixel(const CRect& r, double dValue) const {
  double scale = 0.0, offset = 0.0;
  // Bottom goes in before top, as it does for the cursor in DoDrawings, so bar segments and cursor
  // line share one mapping. The result may lie outside r; DrawBarSegment clamps it itself.
  m_pZDisplay->ComputeSampleMapping(m_pProfile, r.bottom, r.top, scale, offset);
  return SaturatedLong(dValue * scale + offset);
}

CMeasureBar* CProfileMeasureReserve::GetSelectedBar() {
  for (CMeasureBar& b : m_Bars)
    if (b.m_bSelected) return &b;
  return nullptr;
}

CBarMover* CProfileMeasureReserve::GetSelectedBarMover() {
  for (CBarMover& m : m_BarMovers)
    if (m.m_bSelected) return &m;
  return nullptr;
}

// Walks the Tab order bar 0, mover 0, bar 1, bar 2, mover 1, bar 3 by comparing addresses, which
// works because a mover is itself a CMeasureBar. After an odd bar with no active bar behind it the
// walk returns to bar 0. An element that isn't in this frame gives null.
CMeasureBar* CProfileMeasureReserve::GetNextMeasureElement(CMeasureBar* p) {
  for (size_t j = 0; j < m_BarMovers.size(); ++j)
    if (p == &m_BarMovers[j]) return m_BarMovers[j].m_pBar2;
  for (size_t i = 0; i < m_Bars.size(); ++i) {
    if (p != &m_Bars[i]) continue;
    if (i % 2 == 0) return i / 2 < m_BarMovers.size() ? &m_BarMovers[i / 2] : nullptr;
    if (i + 1 < m_Bars.size() && m_Bars[i + 1].m_bActive) return &m_Bars[i + 1];
    return &m_Bars[0];
  }
  return nullptr;
}

// The same walk backwards: from bar 3 to mover 1, bar 2, then bar 1. Bar 0 has nothing before it,
// so the search from the end picks the last active bar.
CMeasureBar* CProfileMeasureReserve::GetPreviousMeasureElement(CMeasureBar* p) {
  for (size_t j = 0; j < m_BarMovers.size(); ++j)
    if (p == &m_BarMovers[j]) return m_BarMovers[j].m_pBar1;
  for (size_t i = 0; i < m_Bars.size(); ++i) {
    if (p != &m_Bars[i]) continue;
    if (i % 2 == 1) return i / 2 < m_BarMovers.size() ? &m_BarMovers[i / 2] : nullptr;
    if (i > 0) return &m_Bars[i - 1];
    for (size_t k = m_Bars.size(); k-- > 0;)
      if (m_Bars[k].m_bActive) return &m_Bars[k];
    return nullptr;
  }
  return nullptr;
}

namespace profile_measure {
// The first active element under the point, marked selected.
template <class T>
T* FirstHit(std::vector<T>& elements, const CRect& r, CPoint pt) {
  for (T& e : elements)
    if (e.m_bActive && e.HitTest(r.left, r.top, r.right, r.bottom, pt)) {
      // Earlier selections are left alone here, so a caller that wants a single one has to clear
      // the old one first, as OnMouseMove does. Where elements overlap, the lower index wins.
      e.m_bSelected = TRUE;
      return &e;
    }
  return nullptr;
}
}  // namespace profile_measure

CMeasureBar* CProfileMeasureReserve::HitTestBars(const CRect& r, CPoint pt) { return FirstHit(m_Bars, r, pt); }

CBarMover* CProfileMeasureReserve::HitTestBarMovers(const CRect& r, CPoint pt) { return FirstHit(m_BarMovers, r, pt); }

// The cursor can be caught over six pixel columns: drawn at x = 200, it answers from 197 to 202.
// Unlike the tests for bars and movers, this one changes no selection.
BOOL CProfileMeasureReserve::HitTestCursor(const CRect& r, CPoint pt) const {
  const int x = r.left + RoundToLong((r.right - r.left) * m_dCursorPos);
  return pt.x >= x - 3 && pt.x < x + 3 && pt.y >= r.top && pt.y < r.bottom;
}

// Reuses the first inactive slot and does not grow the vector, so the links of the movers stay
// valid. With no free slot, the limit reached or a graph without width, nothing happens and the
// caller isn't told.
void CProfileMeasureReserve::AddBarAt(const CRect& r, CPoint pt) {
  int i = 0;
  while (i < static_cast<int>(m_Bars.size()) && m_Bars[i].m_bActive) ++i;
  if (i >= static_cast<int>(m_Bars.size()) || i >= m_nMaxBars || r.right <= r.left) return;
  if (CMeasureBar* old = GetSelectedBar()) old->m_bSelected = FALSE;
  CMeasureBar& b = m_Bars[i];
  // A click at 150 in a graph from 100 to 300 gives 0.25.
  b.SetPosition(std::min(static_cast<double>(pt.x - r.left) / (r.right - r.left), 1.0));
  b.m_bLabelShown = TRUE;
  b.m_nBoxColor = 29;
  b.m_nLineColor = m_pXAxis ? m_pXAxis->m_nAxisColor : 0;
  b.SetLabelNumber(i);
  b.m_bSelected = TRUE;
}

void CProfileMeasureReserve::RebuildBarMovers() {
  const int n = static_cast<int>(m_Bars.size());
  for (bool swapped = n >= 2; swapped;) {
    swapped = false;
    for (int i = 1; i < n; ++i) {
      CMeasureBar &a = m_Bars[i - 1], &b = m_Bars[i];
      if ((!a.m_bActive && b.m_bActive) || (a.m_bActive && b.m_bActive && a.m_dPosition > b.m_dPosition)) {
        std::swap(a, b);
        // The swap carries each label along with its bar. Unless labels are to be kept, both are
        // numbered again by slot, so that they read upwards from left to right.
        if (!m_bKeepBarLabels) {
          a.SetLabelNumber(i - 1);
          b.SetLabelNumber(i);
        }
        swapped = true;
      }
    }
  }
  // A slot may now hold another bar, so the pairs are linked anew before the results are computed
  // from them.
  LinkMovers();
  if (m_pProfile) ComputeMeasure();
}

// ---- axes and drawing ----

void CProfileMeasureReserve::ApplyAxisStyle() {
  for (CAxis* a : {m_pXAxis.get(), m_pXFrameAxis.get(), m_pZAxis.get(), m_pZFrameAxis.get()}) {
    a->m_nAxisColor = m_nAxisColor;
    a->m_nTextColor = m_nTextColor;
  }
  // Grid and bar lines are derived from the graph background so that they stand out from it. With
  // no background entry there is nothing to derive from, and the fixed entries 4 and 0 are used.
  const int grid = m_GraphBkColor == kNoColourEntry ? 4 : GetShadeColourIndex(m_GraphBkColor);
  m_pXAxis->m_nGridColor = m_pZAxis->m_nGridColor = grid;
  const int line = m_GraphBkColor == kNoColourEntry ? 0 : GetContrastColourIndex(m_GraphBkColor);
  for (CMeasureBar& b : m_Bars)
    if (b.m_bActive) b.m_nLineColor = line;
}

void CProfileMeasureReserve::UpdateAxes() {
  // If the axes can't be computed, the flag is not set, so a frame whose axes were out of date
  // tries again at its next drawing.
  if (!UpdateProfileGraphAxes(*m_pZDisplay, GetMatrix(), *m_pXAxis, *m_pXFrameAxis, *m_pZAxis, *m_pZFrameAxis)) return;
  for (CAxis* a : {m_pXAxis.get(), m_pZAxis.get()}) a->m_bArrow = a->m_bExtension = FALSE;
  m_bAxesUpToDate = TRUE;
}

void CProfileMeasureReserve::DrawBarSegment(CDC* pDC, const CRect& r, int i, int j) {
  // With a Z range of zero there is no scale to turn heights into pixels, so no segment is drawn.
  if (!pDC || !m_pProfile || m_pZDisplay->GetRange() == 0.0) return;
  auto end = [&](int k) {
    const int x = r.left + RoundToLong(m_Bars[k].m_dPosition * (r.right - r.left));
    // A height outside the displayed range is drawn on the border of the graph: with the top at
    // 50, a computed y of -20 becomes 50.
    const int y = std::clamp(MapToPixel(r, static_cast<double>(GetBarSample(k, FALSE))), static_cast<int>(r.top),
                             static_cast<int>(r.bottom));
    return CPoint(x, y);
  };
  const CPoint a = end(i), b = end(j);
  CPen pen(PS_SOLID, ScaleYToDeviceDpi(pDC, 1), GetStandardColor(GetContrastColourIndex(m_GraphBkColor)));
  CPen* old = pDC->SelectObject(&pen);
  pDC->MoveTo(a.x, a.y);
  pDC->LineTo(b.x, b.y);
  // The earlier pen has to be selected back before the local one is destroyed, since a GDI object
  // should not be deleted while a device context still holds it.
  pDC->SelectObject(old);
}

void CProfileMeasureReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame(left, top, right, bottom), graph, results;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    // The layout is worked out in the frame's own units, and only the finished rectangles are
    // scaled for the printer. All that is drawn below relies on these scaled values.
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
  }
  if (!m_pProfile) return;
  // Commands and loading may only mark the axes as out of date; they are brought up to date here,
  // before anything is drawn with them.
  if (!m_bAxesUpToDate) UpdateAxes();
  DrawMeasureAnnotations(pDC, graph);
  m_pZAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  m_pXAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  m_pZFrameAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  m_pXFrameAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  int saved = pDC->SaveDC();
  DrawCurveWithDefaultStyle(m_pProfile, m_CurveColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
  pDC->RestoreDC(saved);
  const CMask* mask = m_pProfile->GetMask();
  auto measured = [&](double position) {
    // A profile without a mask counts as measured throughout. With one, a segment is drawn only if
    // both of its bars stand on measured samples.
    return !mask || mask->Cell(BarSampleIndex(position), 0) == MASK_MEASURED;
  };
  if (!m_bCursorMode) {
    for (CMeasureBar& b : m_Bars)
      if (b.m_bActive) b.Draw(pDC, graph.left, graph.top, graph.right, graph.bottom);
    for (CBarMover& m : m_BarMovers)
      if (m.m_bActive && m.m_bSelected) m.Draw(pDC, graph.left, graph.top, graph.right, graph.bottom);
    for (size_t j = 0; 2 * j + 1 < m_Bars.size(); ++j) {
      const CMeasureBar &a = m_Bars[2 * j], &b = m_Bars[2 * j + 1];
      if (a.m_bActive && b.m_bActive && measured(a.m_dPosition) && measured(b.m_dPosition))
        DrawBarSegment(pDC, graph, static_cast<int>(2 * j), static_cast<int>(2 * j + 1));
    }
  } else {
    if (m_bDisplayExtremums)
      m_ExtremumPoints.Draw(pDC, &graph, m_nAxisColor, m_nTextColor, m_pZDisplay.get());
    saved = pDC->SaveDC();
    // The cursor's height may map above or below the graph, and the clip keeps its lines inside;
    // the RestoreDC at the end of the branch lifts it again.
    pDC->IntersectClipRect(&graph);
    const int k = BarSampleIndex(m_dCursorPos);
    const int x = graph.left + RoundToLong((graph.right - graph.left) * m_dCursorPos);
    double scale = 0.0, offset = 0.0;
    m_pZDisplay->ComputeSampleMapping(m_pProfile, graph.bottom, graph.top, scale, offset);
    const int y = RoundToLong(m_pProfile->At(k, 0) * scale + offset);
    CPen line(PS_SOLID, 1, GetStandardColor(GetContrastColourIndex(m_GraphBkColor)));
    CPen* old = pDC->SelectObject(&line);
    pDC->MoveTo(x, graph.top);
    pDC->LineTo(x, graph.bottom);
    // The level line is left out over a sample that wasn't measured, since its height would mean
    // nothing; the upright line is drawn in both cases.
    if (measured(m_dCursorPos)) {
      CPen dotted(PS_DOT, 1, RGB(0, 0, 0));
      pDC->SelectObject(&dotted);
      pDC->MoveTo(graph.left, y);
      pDC->LineTo(graph.right, y);
      // Has to happen inside this block, because the dotted pen is destroyed at its end.
      pDC->SelectObject(old);
    } else {
      pDC->SelectObject(old);
    }
    pDC->RestoreDC(saved);
  }
  DrawResultsList(pDC, results);
}

// ---- mouse and keys ----

CPoint CProfileMeasureReserve::ToPage(int x, int y) const {
  // The conversion takes rectangles, so the point travels as an empty one. The result is in page
  // units, like m_rect and the graph area it is compared with.
  return DocWindows().ClientToPageRect(m_pView, CRect(x, y, x, y)).TopLeft();
}

CRect CProfileMeasureReserve::GetGraphArea() const {
  CRect graph;
  GetLayoutRect(&graph, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  return graph;
}

void CProfileMeasureReserve::UpdateViews() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

void CProfileMeasureReserve::SetSizingCursor() { ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE)); }

void CProfileMeasureReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  DocWindows().SetOwnRelease(m_pView, FALSE);
  m_bButtonDown = TRUE;
  const CPoint pt = ToPage(x, y);
  const CRect graph = GetGraphArea();
  // Tested before the graph area is: at either end of the profile the catch zone reaches a few
  // pixels outside the graph, and the cursor must still be caught there.
  const BOOL onCursor = m_bCursorMode && HitTestCursor(graph, pt);
  if (!graph.PtInRect(pt) && !onCursor) {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  if (m_bCursorMode) {
    if (onCursor) {
      m_nDragState = 1;
      m_ptBarDrag = pt;
    }
    return;
  }
  // Drag state 1 stands for a bar, or for the cursor in cursor mode, and 2 for a mover. Bars are
  // tried first, so a bar wins where it lies over a mover.
  if (HitTestBars(graph, pt)) {
    m_nDragState = 1;
    m_ptBarDrag = pt;
  } else if (HitTestBarMovers(graph, pt)) {
    m_nDragState = 2;
    m_ptMoverDrag = pt;
  } else {
    CReserve::OnLButtonDown(nFlags, x, y);
  }
}

// Running drags are handled first, each by its state. Only when there is none does the pointer's
// position decide which bar or mover is selected.
void CProfileMeasureReserve::OnMouseMove(UINT nFlags, int x, int y) {
  const CPoint pt = ToPage(x, y);
  const CRect graph = GetGraphArea();
  const double width = graph.right - graph.left;
  if (m_bCursorMode && m_nDragState == 0) {
    if (HitTestCursor(graph, pt))
      SetSizingCursor();
    else
      CReserve::UpdateCursor(nFlags, x, y);
    return;
  }
  if (m_bCursorMode && m_nDragState == 1) {
    if (pt.x == m_ptBarDrag.x || width <= 1) return;
    m_dCursorPos = std::clamp(m_dCursorPos + (pt.x - m_ptBarDrag.x) / (width - 1), 0.0, 1.0);
    if (!m_pProfile) return;
    const int nx = m_pProfile->GetNx();
    if (nx >= 2) {
      // The cursor settles on the nearest sample: with 5 samples a position of 0.6 gives k = 2 and
      // becomes 0.5. A single sample has no spacing to settle on.
      const int k = std::clamp<int>(RoundToLong((nx - 1) * m_dCursorPos), 0, nx - 1);
      m_dCursorPos = static_cast<double>(k) / (nx - 1);
    }
    ComputeMeasure();
    // The next move is measured from the settled cursor and not from the mouse, so small moves add
    // up. With samples 100 pixels apart, a drag of 40 falls back to the start, but going on to 60
    // reaches the next sample.
    m_ptBarDrag.x = graph.left + RoundToLong((width - 1) * m_dCursorPos);
    UpdateViews();
    return;
  }
  if (m_nDragState == 1) {
    // Looked up on each move and not kept from the click, because a live update may have sorted
    // the dragged bar into another slot.
    CMeasureBar* bar = GetSelectedBar();
    if (!bar || pt.x == m_ptBarDrag.x || width <= 0) return;
    SetSizingCursor();
    bar->SetPosition(bar->m_dPosition + (pt.x - m_ptBarDrag.x) / width);
    m_ptBarDrag = pt;
    m_ptBarDrag.x = std::clamp<int>(m_ptBarDrag.x, graph.left + 6, graph.right + 6);
    if (m_bLiveUpdate) RebuildBarMovers();
    UpdateViews();
    return;
  }
  if (m_nDragState == 2) {
    CBarMover* mover = GetSelectedBarMover();
    if (!mover || !mover->m_pBar1 || !mover->m_pBar2 || width <= 0) return;
    if (pt.x == m_ptMoverDrag.x && pt.y == m_ptMoverDrag.y) return;
    SetSizingCursor();
    const double a = mover->m_pBar1->m_dPosition, b = mover->m_pBar2->m_dPosition, d = b - a;
    const double delta = (pt.x - m_ptMoverDrag.x) / width;
    double a2 = a + delta, b2 = b + delta;
    // When one end leaves the profile, it stops there and the other is set from it, so the
    // distance is kept: 0.1 and 0.4 moved by -0.2 become 0.0 and 0.3.
    if (a2 < 0.0 || a2 > 1.0) {
      a2 = std::clamp(a2, 0.0, 1.0);
      b2 = a2 + d;
    }
    if (b2 < 0.0 || b2 > 1.0) {
      b2 = std::clamp(b2, 0.0, 1.0);
      a2 = b2 - d;
    }
    mover->m_pBar1->SetPosition(a2);
    mover->m_pBar2->SetPosition(b2);
    m_ptMoverDrag = pt;
    // The next move counts from the middle of the pair. If the mouse runs on past the end, the
    // pair stays there until the mouse has come back to that middle.
    m_ptMoverDrag.x = graph.left + RoundToLong((a2 + b2) * width * 0.5);
    // Only the results are refreshed during the drag. Sorting now could put other bars into the
    // slots of this mover; OnLButtonUp does it once the drag is over.
    if (m_bLiveUpdate) ComputeMeasure();
    InvalidateInViews();
    return;
  }
  if (!graph.PtInRect(pt)) {
    CReserve::UpdateCursor(nFlags, x, y);
    return;
  }
  CMeasureBar* before = GetSelectedBar();
  CBarMover* beforeMover = GetSelectedBarMover();
  if (before) before->m_bSelected = FALSE;
  if (CMeasureBar* hit = HitTestBars(graph, pt)) {
    if (beforeMover) beforeMover->m_bSelected = FALSE;
    (void)hit;
  } else {
    if (beforeMover) beforeMover->m_bSelected = FALSE;
    if (!HitTestBarMovers(graph, pt)) {
      // Nothing was hit, so the earlier selection is put back and the keyboard keeps its target
      // while the mouse crosses empty parts of the graph.
      if (before) before->m_bSelected = TRUE;
      if (beforeMover) beforeMover->m_bSelected = TRUE;
      CReserve::OnMouseMove(nFlags, x, y);
      return;
    }
  }
  SetSizingCursor();
  InvalidateInViews();
}

void CProfileMeasureReserve::OnLButtonUp(UINT, int, int) {
  m_bButtonDown = FALSE;
  m_nDragState = 0;
  // Without live update this is where dragged bars are put in order and measured again. It also
  // runs after a click that moved nothing.
  RebuildBarMovers();
  UpdateViews();
}

void CProfileMeasureReserve::OnLButtonDblClk(UINT, int x, int y) {
  const CPoint pt = ToPage(x, y);
  const CRect graph = GetGraphArea();
  if (!graph.PtInRect(pt)) return;
  bool changed = false;
  if (CMeasureBar* bar = HitTestBars(graph, pt)) {
    if (m_bRemoveBarOnClick) {
      // The bar keeps its slot and is only switched off; the sort below moves it behind the active
      // ones, where AddBarAt can take it again.
      bar->m_bActive = FALSE;
      bar->m_bSelected = FALSE;
      changed = true;
    }
  } else if (m_bAddBarOnClick) {
    // AddBarAt doesn't report whether it found a free slot, so the active bars are counted before
    // and after.
    const int before = static_cast<int>(std::count_if(m_Bars.begin(), m_Bars.end(), [](const CMeasureBar& b) { return b.m_bActive; }));
    AddBarAt(graph, pt);
    changed = before != static_cast<int>(std::count_if(m_Bars.begin(), m_Bars.end(), [](const CMeasureBar& b) { return b.m_bActive; }));
  }
  if (changed) UpdateViews();
  RebuildBarMovers();
}

void CProfileMeasureReserve::OnKeyDown(UINT nChar, UINT, UINT) {
  CMeasureBar* bar = GetSelectedBar();
  CBarMover* mover = GetSelectedBarMover();
  if (!bar && !mover && !m_bCursorMode) return;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  const int nx = m_pProfile ? std::max(m_pProfile->GetNx(), 1) : 1;
  // One key press moves by one sample, by 10 with Ctrl and by 100 with Ctrl and Shift: over 1000
  // samples, Ctrl gives 0.01. Shift alone changes nothing here.
  const double step = (ctrl ? (shift ? 100.0 : 10.0) : 1.0) / nx;
  switch (nChar) {
    case VK_BACK:
    case VK_DELETE:
      if (m_bRemoveBarOnClick && bar) {
        bar->m_bActive = FALSE;
        bar->m_bSelected = FALSE;
      }
      RebuildBarMovers();
      break;
    case VK_TAB: {
      CMeasureBar* from = bar ? bar : mover;
      if (!from) return;
      CMeasureBar* to = shift ? GetPreviousMeasureElement(from) : GetNextMeasureElement(from);
      from->m_bSelected = FALSE;
      if (to) to->m_bSelected = TRUE;
      break;
    }
    case VK_ESCAPE:
      if (bar) bar->m_bSelected = FALSE;
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      const double d = nChar == VK_LEFT ? -step : step;
      // Positions stay within the profile at both ends.
      if (bar) bar->SetPosition(bar->m_dPosition + d);
      if (mover && mover->m_bActive && mover->m_pBar1 && mover->m_pBar2) {
        if (nChar == VK_LEFT) {
          mover->m_pBar1->SetPosition(mover->m_pBar1->m_dPosition + d);
          mover->m_pBar2->SetPosition(mover->m_pBar2->m_dPosition + d);
        } else {
          mover->m_pBar2->SetPosition(mover->m_pBar2->m_dPosition + d);
          mover->m_pBar1->SetPosition(mover->m_pBar1->m_dPosition + d);
        }
      }
      if (m_bCursorMode) m_dCursorPos = std::clamp(m_dCursorPos + d, 0.0, 1.0);
      // Sorts and measures again after each step, in cursor mode too. From here on bar and mover
      // may stand for other elements and shouldn't be used.
      RebuildBarMovers();
      break;
    }
    default: return;
  }
  UpdateViews();
}

// ---- commands and settings ----

BOOL CProfileMeasureReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  PrepareGraphFrameMenu(menu);
  AppendColourPopups(menu, {ID_STUDY_AXES_COLOR, ID_STUDY_CURVE_COLOR, ID_STUDY_TEXT_COLOR}, FALSE);
  AppendMenuItems(menu, {0, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED, 0,
                         ID_STUDY_FIXED_SCALE});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

int CProfileMeasureReserve::BuildMeasureMenu() {
  // The qualified name keeps the call on this class's menu even when a derived class overrides
  // BuildContextMenu, so an override can call this method without calling itself again.
  if (!CProfileMeasureReserve::BuildContextMenu()) return -1;
  DeleteMenuCommand(*m_pMenu, ID_STUDY_LINES);
  DeleteMenuCommand(*m_pMenu, ID_STUDY_PARAMETER_LIST);
  // The result is the place of the text colour entry in the menu, for a caller that inserts its
  // own items there; -1 above means that no menu was built.
  return m_pMenu->FindPosition(ID_STUDY_TEXT_COLOR);
}

BOOL CProfileMeasureReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED:
      if (!CMetrologyReserve::OnCommand(nID)) return FALSE;
      // Cleared before the update so that a failed one is tried again at the next drawing.
      m_bAxesUpToDate = FALSE;
      UpdateAxes();
      InvalidateInViews();
      return TRUE;
    case ID_STUDY_FIXED_SCALE:
      if (!EditZDisplay()) return FALSE;
      UpdateAxes();
      InvalidateInViews();
      return TRUE;
    case ID_STUDY_LINES:
      // Both grids are switched together; the menu check and the saved setting look at the X axis
      // alone and count on the two being equal.
      m_pZAxis->m_bGrid = !m_pZAxis->m_bGrid;
      m_pXAxis->m_bGrid = !m_pXAxis->m_bGrid;
      UpdateViews();
      return TRUE;
    default: break;
  }
  if (nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 1000) {
    const BOOL result = CMetrologyReserve::OnCommand(nID);
    UpdateViews();
    return result;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void CProfileMeasureReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  switch (pCmdUI->m_nID) {
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED:
      // The command's distance from the first one is taken as the display type, so the three
      // identifiers have to stay consecutive and in the order of types 0, 1 and 2.
      pCmdUI->SetRadio(m_pZDisplay->m_nDisplayType == static_cast<int>(pCmdUI->m_nID - ID_STUDY_SCALE_HEIGHTS));
      return;
    case ID_STUDY_LINES: pCmdUI->SetCheck(m_pXAxis->m_bGrid); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

BOOL CProfileMeasureReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"zOrientation")) return FALSE;
  x.Int(u"zOrientation", m_pZDisplay->m_nDisplayType, 0, CSettingsExchange::InRange(0, 3));
  // One value stands for both grids: it is taken from the X axis when saving and given to both
  // axes when loading.
  BOOL lines = m_pXAxis->m_bGrid;
  x.Bool(u"Lines Across", lines, lines);
  x.Bool(u"m_bDisplayExtremums", m_bDisplayExtremums, 0);
  if (x.IsSaving()) return TRUE;
  m_pXAxis->m_bGrid = m_pZAxis->m_bGrid = lines;
  m_bAxesUpToDate = FALSE;
  UpdateViews();
  return TRUE;
}

// ---- archive ----

void CProfileMeasureReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    ar << static_cast<LONG>(m_bAxesUpToDate);
    // The order X, Z, X frame, Z frame is part of the format, and ReadAxes below has to name the
    // axes in the same order.
    for (CAxis* a : {m_pXAxis.get(), m_pZAxis.get(), m_pXFrameAxis.get(), m_pZFrameAxis.get()}) ar.WriteObject(a);
    // The leading zero holds a place that loading reads into a variable it ignores; without it all
    // the later values would shift.
    ar << static_cast<LONG>(0) << static_cast<LONG>(m_bKeepBarLabels) << static_cast<LONG>(m_bRemoveBarOnClick)
       << static_cast<LONG>(m_bAddBarOnClick) << static_cast<LONG>(m_nMaxBars) << static_cast<LONG>(m_bStoredBarFlag);
    ar << static_cast<LONG>(m_Bars.size());
    for (CMeasureBar& b : m_Bars) ar.WriteObject(&b);
    // The number of movers isn't stored, as it follows from the bar count: 5 bars are followed by
    // 2 movers.
    for (size_t j = 0; j < m_Bars.size() / 2; ++j) ar.WriteObject(&m_BarMovers[j]);
    ar << m_dCursorPos << static_cast<LONG>(m_bDisplayExtremums);
    model_archive::WriteZeros(ar, kReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, kLatestSchema);
  // The ten bars of the first frames were stored in a form that is not read back.
  if (schema < 3 || (schema > 3 && schema < 20))
    AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  // Records before schema 23 hold their colours at this point. The -1 for no colour has to be
  // sorted out before the remapping, which is meant for real indices of the old formats only.
  if (schema < 23) {
    LONG bk = 0;
    ar >> bk;
    int c = bk;
    if (c < -1 || c > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    if (c == -1)
      c = kNoColourEntry;
    else if (version >= 0 && version <= 5)
      RemapLegacyColorIndex(c);
    m_BkColor = m_GraphBkColor = c;
    m_CurveColor = ReadColourIndex(ar, version);
    ApplyAxisStyle();
  }
  m_bAxesUpToDate = ReadFlag(ar);
  ReadAxes(ar, {&m_pXAxis, &m_pZAxis, &m_pXFrameAxis, &m_pZFrameAxis});
  // In these records the axis and text colours are found only in the axes themselves. They are
  // taken from the X axis, if within range, and then given to all four so that they agree.
  if (schema < 23) {
    if (m_pXAxis->m_nAxisColor >= 0 && m_pXAxis->m_nAxisColor <= kMaxFrameColorIndex) m_nAxisColor = m_pXAxis->m_nAxisColor;
    if (m_pXAxis->m_nTextColor >= 0 && m_pXAxis->m_nTextColor <= kMaxFrameColorIndex) m_nTextColor = m_pXAxis->m_nTextColor;
    ApplyAxisStyle();
  }
  LONG ignored = 0;
  ar >> ignored;
  if (schema > 20) m_bKeepBarLabels = ReadFlag(ar);
  m_bRemoveBarOnClick = ReadFlag(ar);
  m_bAddBarOnClick = ReadFlag(ar);
  LONG maxBars = 0;
  ar >> maxBars;
  m_nMaxBars = maxBars;
  m_bStoredBarFlag = ReadFlag(ar);
  // Schema 3 stores no count and holds ten bars.
  LONG n = 10;
  if (schema > 3) ar >> n;
  // Every bar is at least an object tag: a count larger than what remains is a damaged record.
  if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  model_archive::RequireRemaining(ar, static_cast<ULONGLONG>(n) * 2, CArchiveException::endOfFile);
  std::vector<CMeasureBar> bars;
  // Memory is set aside only after the count has been checked against the bytes that remain, so a
  // damaged count can't ask for a huge block.
  bars.reserve(static_cast<size_t>(n));
  for (LONG i = 0; i < n; ++i) {
    CMeasureBar* p = nullptr;
    ReadMeasureBar(ar, p);
    if (!p) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    bars.push_back(*p);
    delete p;
  }
  std::vector<CBarMover> movers(static_cast<size_t>(n / 2));
  // Schema 3 has no movers in its record; those made above stay at their defaults and are linked
  // like the others.
  if (schema >= 20) {
    model_archive::RequireRemaining(ar, static_cast<ULONGLONG>(n / 2) * 2, CArchiveException::endOfFile);
    for (CBarMover& m : movers) {
      CObject* p = ar.ReadObject(RUNTIME_CLASS(CBarMover));
      auto* mover = dynamic_cast<CBarMover*>(p);
      // The cast gives null both for a missing object and for one of another class, and deleting a
      // null pointer does nothing, so one branch covers both.
      if (!mover) {
        delete p;
        AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
      }
      m = *mover;
      delete mover;
    }
  }
  // Bars and movers were read into local vectors, so an exception up to here leaves the frame's
  // old ones whole. They are replaced together and linked only once both are in place.
  m_Bars = std::move(bars);
  m_nBarCount = static_cast<int>(m_Bars.size());
  m_BarMovers = std::move(movers);
  LinkMovers();
  if (schema > 21) {
    ar >> m_dCursorPos;
    // A clamp lets a NaN through, as each comparison with it is false, so the value is tested
    // first. Infinite values are refused as well and not pulled to an end.
    if (!std::isfinite(m_dCursorPos)) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    m_dCursorPos = std::clamp(m_dCursorPos, 0.0, 1.0);
    m_bDisplayExtremums = ReadFlag(ar);
  }
  // The same number of bytes as is written when storing; skipping them leaves the archive at the
  // start of whatever follows the frame.
  model_archive::SkipBytes(ar, kReservedBytes, CArchiveException::endOfFile);
}
