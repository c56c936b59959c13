// Editing of a contour: elements from clicks, points from elements, resizing, merging, deleting,
// hit tests and searches, rotation and copies.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ContourAnalysis.h"
#include "ComputationContext.h"
#include "Utilities.h"

namespace {

template <class T>
int CountSelected(const std::vector<T>& tab) {
  return static_cast<int>(std::count_if(tab.begin(), tab.end(), [](const T& e) { return e.m_bSelected; }));
}

// The result is the size of the table, not the number of elements that had been selected.
template <class T>
int UnselectAll(std::vector<T>& tab) {
  for (T& e : tab) e.m_bSelected = FALSE;
  return static_cast<int>(tab.size());
}

// A selected element that is still in use stays in the table and stays selected.
template <class T>
void EraseDeletable(std::vector<T>& tab) {
  tab.erase(std::remove_if(tab.begin(), tab.end(), [](const T& e) { return e.m_bSelected && e.m_nUseCount == 0; }),
            tab.end());
}

// Both indexes must match, and the first match wins. The pointer goes into the vector, so adding
// or erasing elements can invalidate it.
template <class T>
T* FindByIndexes(std::vector<T>& tab, const CContourObject& e) {
  for (T& t : tab)
    if (t.m_nStartIndex == e.m_nStartIndex && t.m_nEndIndex == e.m_nEndIndex) return &t;
  return nullptr;
}

}  // namespace

// The inner maximum keeps the limits valid for an empty contour, where the result is 0 although no
// point 0 exists.
int CContourAnalysis::Clamp(int i) const { return std::clamp(i, 0, std::max(GetPointCount() - 1, 0)); }

// Length setting as a number of points: 1 mm at a step of 0.01 mm gives 100. The editing methods
// take a quarter of it around a click and a tenth as a resizing step.
int CContourAnalysis::ShortestSegmentPoints() const {
  const double dx = GetXStepMm();
  return dx > 0 ? static_cast<int>(RoundToLong(m_dShortestSegment / dx)) : 0;
}

// An X of DBL_MAX marks a point that has not been set and is refused. The points are put in X
// order on local copies, so the caller's values do not change.
BOOL CContourAnalysis::AddSegmentBetween(CRealPoint p1, CRealPoint p2) {
  if (p1.x == DBL_MAX || p2.x == DBL_MAX || GetPointCount() == 0) return FALSE;
  if (p1.x > p2.x) std::swap(p1, p2);
  int first = FindNearestPoint(p1, FALSE), last = FindNearestPoint(p2, FALSE);
  CSegment s;
  FitLine(first, last, s.m_dSlope, s.m_dIntercept);
  s.m_ptStart = p1;
  s.m_ptEnd = p2;
  s.m_nStartIndex = first;
  s.m_nEndIndex = last;
  // Growth needs the line fitted above for its distance limit. It then replaces the end points and
  // indexes, so the clicked positions serve only as a start.
  GrowSegment(s, first, last);
  s.m_strUnit = m_pProfile ? m_pProfile->GetLengthUnit(1) : CString();
  s.m_bSelected = TRUE;
  s.m_nID = GetNextID();
  m_Segments.push_back(s);
  return TRUE;
}

// Starts from a quarter of the shortest length on either side of the nearest point, then grows.
// With 100 points to that length, a click nearest to 500 starts from 475..525, and one nearest to
// 10 is cut to 0..35.
BOOL CContourAnalysis::AddSegmentAt(const CRealPoint& p) {
  if (GetPointCount() == 0) return FALSE;
  const int d = FindNearestPoint(p, FALSE), g = ShortestSegmentPoints() / 4;
  int first = Clamp(d - g), last = Clamp(d + g);
  CSegment s = MakeSegment(first, last);
  GrowSegment(s, first, last);
  s.m_bSelected = TRUE;
  s.m_nID = GetNextID();
  m_Segments.push_back(s);
  return TRUE;
}

void CContourAnalysis::AddArcBetween(CRealPoint p1, CRealPoint p2) {
  if (GetPointCount() == 0) return;
  int first = FindNearestPoint(p1, FALSE), last = FindNearestPoint(p2, FALSE);
  // Order is decided by index here, not by X, and the clicked points are swapped along with their
  // indexes.
  if (last < first) {
    std::swap(first, last);
    std::swap(p1, p2);
  }
  // Two clicks on the same sample define no circle, so the range is widened as for a single click.
  // It can then pass the ends of the profile, which is why clamping follows.
  if (first == last) {
    const int s = ShortestSegmentPoints();
    first -= s / 4;
    last += s / 4;
  }
  first = Clamp(first);
  last = Clamp(last);
  CArc arc;
  FitCircle(first, last, arc.m_ptCentre.x, arc.m_ptCentre.y, arc.m_dRadius);
  arc.m_nStartIndex = first;
  arc.m_nEndIndex = last;
  arc.m_ptStart = p1;
  arc.m_ptEnd = p2;
  arc.m_nOrientation = 1;
  // End points, indexes and orientation set above are provisional; GrowArc computes them anew from
  // the final circle.
  GrowArc(arc, first, last);
  arc.m_strUnit = m_pProfile ? m_pProfile->GetLengthUnit(1) : CString();
  arc.m_bSelected = TRUE;
  arc.m_nID = GetNextID();
  m_Arcs.push_back(arc);
}

// The counterpart of AddSegmentAt for arcs: MakeArc supplies the first circle, which GrowArc needs
// to measure distances.
void CContourAnalysis::AddArcAt(const CRealPoint& p) {
  if (GetPointCount() == 0) return;
  const int d = FindNearestPoint(p, FALSE), g = ShortestSegmentPoints() / 4;
  int first = Clamp(d - g), last = Clamp(d + g);
  CArc arc = MakeArc(first, last);
  GrowArc(arc, first, last);
  arc.m_bSelected = TRUE;
  arc.m_nID = GetNextID();
  m_Arcs.push_back(arc);
}

// Takes the range as given, without growth, and hands the fitted circle back to the caller. The
// end points are profile points and need not lie exactly on the circle.
void CContourAnalysis::AddArc(int nFirst, int nLast, CRealPoint& centre, double& dRadius) {
  CArc arc;
  FitCircle(nFirst, nLast, arc.m_ptCentre.x, arc.m_ptCentre.y, arc.m_dRadius);
  if (GetPointCount() > 0) {
    arc.m_ptStart = m_Points[static_cast<size_t>(Clamp(nFirst))];
    arc.m_ptEnd = m_Points[static_cast<size_t>(Clamp(nLast))];
  }
  arc.m_nID = GetNextID();
  m_Arcs.push_back(arc);
  centre = arc.m_ptCentre;
  dRadius = arc.m_dRadius;
}

// Unsuitable kinds return before an identifier is drawn, so a refused call leaves both the table
// and the counter unchanged.
BOOL CContourAnalysis::AddPointFromElement(int nKind, const CContourObject* pElement) {
  if (!pElement) return FALSE;
  const CArc* pArc = dynamic_cast<const CArc*>(pElement);
  CContourPoint pt;
  switch (nKind) {
    case 0:
      pt.m_ptStart = pElement->m_ptStart;
      pt.m_nStartIndex = pElement->m_nStartIndex;
      break;
    case 1:
      if (!pArc) return FALSE;
      // A centre is not a sample of the profile, so no index is set for it, nor for the extreme
      // point below.
      pt.m_ptStart = pArc->m_ptCentre;
      break;
    case 2:
      if (!pArc) return FALSE;
      pt.m_ptStart = pArc->GetExtremePoint();
      break;
    case 3:
      pt.m_ptStart = pElement->m_ptEnd;
      pt.m_nStartIndex = pElement->m_nEndIndex;
      break;
    default:
      return FALSE;
  }
  pt.m_nID = GetNextID();
  m_ContourPoints.push_back(pt);
  return TRUE;
}

// The point keeps the exact position given; just its index is taken from the profile.
void CContourAnalysis::AddPointAt(const CRealPoint& p) {
  CContourPoint pt;
  pt.m_ptStart = p;
  pt.m_nStartIndex = m_Points.empty() ? 0 : FindNearestPoint(p, TRUE);
  pt.m_nID = GetNextID();
  m_ContourPoints.push_back(pt);
}

BOOL CContourAnalysis::AddPointFromSegment(const CSegment* pSegment, int nKind) {
  if (!pSegment) return FALSE;
  CContourPoint pt;
  switch (nKind) {
    case 0:
      pt.m_ptStart = pSegment->m_ptStart;
      pt.m_nStartIndex = pSegment->m_nStartIndex;
      break;
    case 1:
      pt.m_ptStart = CRealPoint((pSegment->m_ptStart.x + pSegment->m_ptEnd.x) / 2,
                                (pSegment->m_ptStart.y + pSegment->m_ptEnd.y) / 2);
      // Integer division rounds down: indexes 10 and 15 give 12, while the position is the exact
      // middle of the end points.
      pt.m_nStartIndex = (pSegment->m_nStartIndex + pSegment->m_nEndIndex) / 2;
      break;
    case 2:
      pt.m_ptStart = pSegment->m_ptEnd;
      pt.m_nStartIndex = pSegment->m_nEndIndex;
      break;
    default:
      return FALSE;
  }
  pt.m_nID = GetNextID();
  m_ContourPoints.push_back(pt);
  return TRUE;
}

// Builds a point without adding it to the table or drawing an identifier; both are left to the
// caller.
CContourPoint CContourAnalysis::MakePointAtIndex(int nIndex) const {
  CContourPoint pt;
  if (GetPointCount() > 0) pt.m_ptStart = pt.m_ptEnd = m_Points[static_cast<size_t>(Clamp(nIndex))];
  pt.m_nStartIndex = pt.m_nEndIndex = nIndex;
  if (m_pProfile) pt.m_strUnit = m_pProfile->GetLengthUnit(1);
  return pt;
}

// Moves one end of a single element by a tenth of the shortest length and fits it again. With a
// step of 10, a start at 200 goes to 190 when growing and to 210 when shrinking.
void CContourAnalysis::ResizeSelected(BOOL bGrow, BOOL bAtStart) {
  const int step = ShortestSegmentPoints() / 10;
  auto resize = [&](auto& tab, auto make) {
    for (auto& e : tab) {
      if (!e.m_bSelected) continue;
      int first = e.m_nStartIndex, last = e.m_nEndIndex;
      if (bAtStart)
        first += bGrow ? -step : step;
      else
        last += bGrow ? step : -step;
      auto rebuilt = make(Clamp(first), Clamp(last));
      // The resized element stays the same element for the dimensions that refer to it.
      rebuilt.m_nID = e.m_nID;
      rebuilt.m_nUseCount = e.m_nUseCount;
      rebuilt.m_bSelected = TRUE;
      e = rebuilt;
      // Stops at the first selected element. The result also decides whether arcs are tried: they
      // are reached only if no segment is selected.
      return true;
    }
    return false;
  };
  if (!resize(m_Segments, [this](int a, int b) { return MakeSegment(a, b); }))
    resize(m_Arcs, [this](int a, int b) { return MakeArc(a, b); });
}

// Joins the first two selected segments in table order, which must also be their order along the
// profile. The new line is fitted to the whole range, including whatever lies between: 0..300 and
// 400..700 become one fit from 0 up to 700.
BOOL CContourAnalysis::MergeSelectedSegments() {
  size_t i = 0;
  while (i < m_Segments.size() && !m_Segments[i].m_bSelected) ++i;
  size_t j = i + 1;
  while (j < m_Segments.size() && !m_Segments[j].m_bSelected) ++j;
  // Covers none and one selected alike, since j starts one past i.
  if (j >= m_Segments.size()) return FALSE;
  CSegment& a = m_Segments[i];
  const CSegment& b = m_Segments[j];
  double slope = 0, intercept = 0;
  // Fitting into local variables leaves both segments unchanged if no line is found.
  if (!FitLine(a.m_nStartIndex, b.m_nEndIndex, slope, intercept)) return FALSE;
  a.m_dSlope = slope;
  a.m_dIntercept = intercept;
  // The start keeps its X and moves vertically onto the new line. The merged segment also keeps
  // the identifier of the first one.
  a.m_ptStart.y = a.Evaluate(a.m_ptStart.x);
  a.m_ptEnd = CRealPoint(b.m_ptEnd.x, a.Evaluate(b.m_ptEnd.x));
  a.m_nEndIndex = b.m_nEndIndex;
  a.m_bSelected = FALSE;
  // Erased last, because b refers to this element and is read until here. The reference a stays
  // usable as it lies before the erased position.
  m_Segments.erase(m_Segments.begin() + static_cast<std::ptrdiff_t>(j));
  return TRUE;
}

void CContourAnalysis::DeleteSelected() {
  EraseDeletable(m_Segments);
  EraseDeletable(m_Arcs);
  EraseDeletable(m_ContourPoints);
}

// Returns the first hit in table order, not the nearest. A miss gives -1, whereas the arc and
// segment tests give the table size, so callers should go by the return value.
BOOL CContourAnalysis::HitTestPoint(const CRealPoint& p, double dTol, int& nIndex) const {
  for (size_t i = 0; i < m_ContourPoints.size(); ++i)
    if (m_ContourPoints[i].IsNear(p, dTol)) {
      nIndex = static_cast<int>(i);
      return TRUE;
    }
  nIndex = -1;
  return FALSE;
}

// Hidden arcs cannot be hit, and HitTestSegment treats hidden segments alike; points are tested
// without regard to visibility.
BOOL CContourAnalysis::HitTestArc(const CRealPoint& p, double dTol, int& nIndex) const {
  for (size_t i = 0; i < m_Arcs.size(); ++i)
    if (m_Arcs[i].m_bVisible && m_Arcs[i].IsNear(p, dTol)) {
      nIndex = static_cast<int>(i);
      return TRUE;
    }
  nIndex = static_cast<int>(m_Arcs.size());
  return FALSE;
}

BOOL CContourAnalysis::HitTestSegment(const CRealPoint& p, double dTol, int& nIndex) const {
  for (size_t i = 0; i < m_Segments.size(); ++i)
    if (m_Segments[i].m_bVisible && m_Segments[i].IsNear(p, dTol)) {
      nIndex = static_cast<int>(i);
      return TRUE;
    }
  nIndex = static_cast<int>(m_Segments.size());
  return FALSE;
}

CSegment* CContourAnalysis::FindSegment(const CContourObject& e) { return FindByIndexes(m_Segments, e); }
CArc* CContourAnalysis::FindArc(const CContourObject& e) { return FindByIndexes(m_Arcs, e); }

// New elements of the three kinds draw their identifiers from the same counter, so one number is
// enough to search all the tables. The pointer is valid until its table changes.
CContourObject* CContourAnalysis::FindElementByID(int nID) {
  for (CSegment& s : m_Segments)
    if (s.m_nID == nID) return &s;
  for (CArc& a : m_Arcs)
    if (a.m_nID == nID) return &a;
  for (CContourPoint& p : m_ContourPoints)
    if (p.m_nID == nID) return &p;
  return nullptr;
}

// A use count above zero keeps an element out of reach of DeleteSelected.
BOOL CContourAnalysis::AddRefElement(int nID) {
  CContourObject* p = FindElementByID(nID);
  if (!p) return FALSE;
  ++p->m_nUseCount;
  return TRUE;
}

// Calls must pair up with AddRefElement: deletion requires a count of exactly zero, so one release
// too many would block it as well.
BOOL CContourAnalysis::ReleaseElement(int nID) {
  CContourObject* p = FindElementByID(nID);
  if (!p) return FALSE;
  --p->m_nUseCount;
  return TRUE;
}

int CContourAnalysis::CountSelectedSegments() const { return CountSelected(m_Segments); }
int CContourAnalysis::CountSelectedArcs() const { return CountSelected(m_Arcs); }
int CContourAnalysis::CountSelectedPoints() const { return CountSelected(m_ContourPoints); }
int CContourAnalysis::UnselectAllSegments() { return UnselectAll(m_Segments); }
int CContourAnalysis::UnselectAllArcs() { return UnselectAll(m_Arcs); }
int CContourAnalysis::UnselectAllPoints() { return UnselectAll(m_ContourPoints); }

// Brings the angle into 0 up to a full turn first, so -90 degrees becomes 270, and a zero angle
// returns without adding rounding errors. Points and elements turn together and thus stay aligned.
void CContourAnalysis::RotateAll(double a) {
  constexpr double kTwoPi = 6.283185307179586;
  while (a < 0) a += kTwoPi;
  while (a >= kTwoPi) a -= kTwoPi;
  if (a == 0) return;
  for (CRealPoint& p : m_Points) p = RotatePoint(p, a);
  for (CSegment& s : m_Segments) s.Rotate(a);
  for (CArc& c : m_Arcs) c.Rotate(a);
  for (CContourPoint& p : m_ContourPoints) p.Rotate(a);
}

// Reads the samples of the profile rather than m_Points, so the vector does not follow a rotation
// made by RotateAll.
CRealPoint CContourAnalysis::GetIndexVector(const CContourObject& e, const CComputationContext& context) const {
  if (!m_pProfile) return CRealPoint();
  const double dx = m_pProfile->GetStepMm(1), dz = m_pProfile->GetStepMm(3);
  auto at = [&](int i) {
    if (i < 0 || i >= m_pProfile->m_nx) return CRealPoint();
    return CRealPoint(i * dx, dz * m_pProfile->GetSamples()[i]);
  };
  const CRealPoint a = at(e.m_nStartIndex), b = at(e.m_nEndIndex);
  CRealPoint v(b.x - a.x, b.y - a.y);
  if (!context.units.bMetricSystem) {
    // One millimetre in inches, 1 / 25.4. Indexes 100 and 350 at a step of 0.01 mm give 2.5 mm in
    // X, or about 0.0984 inches.
    v.x *= 0.03937007874015748;
    v.y *= 0.03937007874015748;
  }
  return v;
}

// The points are copied separately because the assignment leaves them out, and the other side may
// have rotated its own. The profile pointer stays this object's, and unequal profiles change
// nothing.
BOOL CContourAnalysis::CopyFromSameProfile(const CContourAnalysis& other) {
  if (!m_pProfile || !other.m_pProfile || !m_pProfile->IsEqual(other.m_pProfile)) return FALSE;
  m_Points = other.m_Points;
  *this = other;
  return TRUE;
}
