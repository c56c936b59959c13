// How a dimension draws itself: extension and dimension lines, angle arcs, radius and tolerance
// leaders, arrowheads and the label, in millimetres of the output device.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ContourAnalysis.h"
#include "ContourQuotation.h"
#include "DC.h"
#include "FontHelpers.h"
#include "QuotationGeometry.h"
#include "StandardColors.h"
#include "Utilities.h"

namespace {

// Each drawing method works in millimetres of the output device: it readies a copy of the view,
// looks up the anchors, lays out lines, arcs and arrowheads around the mapped points, and turns to
// pixels only when calling the context. A missing anchor or an unusable view ends the call before
// anything is drawn. After that, one scope object holds the pen and the text settings, and a
// second one the label font. The label comes last: its text is measured, kept inside the label
// area and drawn, and its surroundings are stored in m_rcLabel.
constexpr double kDegree = 3.14159265358979323846 / 180;
constexpr int kSelectedColour = 32;
constexpr int kScreenDpi = 96;

// Whole pixels on screen; on paper the width scales with the printer's resolution.
int PenWidth(CDC* pDC, double dThickness) {
  // At 600 dpi a thickness of 0.5 gives 600 * 0.5 / 96 = 3.125, hence 3 pixels. On screen the
  // thickness is the pixel count itself, and the minimum of 1 below catches values that round to
  // 0.
  const double v = pDC->IsPrinting() ? pDC->GetDeviceCaps(LOGPIXELSY) * dThickness / kScreenDpi : dThickness;
  return std::max(1, static_cast<int>(RoundToLong(v)));
}

// The view with the device's millimetres per pixel, or FALSE when nothing can be drawn in it.
BOOL ReadyView(CDC* pDC, const TQuotationView& view, TQuotationView& out) {
  if (!pDC) return FALSE;
  out = view;
  // SetDevice has to run before CanDraw, because the test covers the device's data as well as the
  // view's. Both act on the copy, so the caller's view stays as it was and the drawing methods
  // must use the copy from here on.
  return out.SetDevice(pDC) && out.CanDraw();
}

double Degrees(double dRadians) { return dRadians / kDegree; }

// The dimension's pen selected and the text settings saved for one drawing.
class CDrawingScope {
 public:
  // Needs a non-null context, so it is created only after ReadyView has succeeded. DrawLineMm,
  // DrawArrows and the frame code draw with the pen selected here.
  CDrawingScope(CDC* pDC, const CContourQuotation& q)
      : m_pDC(pDC), m_pen(PS_SOLID, PenWidth(pDC, q.m_dLineThickness), q.GetDrawingColor()) {
    m_pOldPen = pDC->SelectObject(&m_pen);
    m_crText = pDC->GetTextColor();
    m_crBk = pDC->GetBkColor();
    m_nBkMode = pDC->GetBkMode();
    m_nAlign = pDC->GetTextAlign();
  }
  // The body runs before m_pen is destroyed, so the context has its old pen back by the time the
  // GDI pen is deleted. Putting this in a destructor covers every way out of a drawing method.
  ~CDrawingScope() {
    m_pDC->SetTextAlign(m_nAlign);
    m_pDC->SetBkMode(m_nBkMode);
    m_pDC->SetBkColor(m_crBk);
    m_pDC->SetTextColor(m_crText);
    m_pDC->SelectObject(m_pOldPen);
  }
  CDrawingScope(const CDrawingScope&) = delete;
  CDrawingScope& operator=(const CDrawingScope&) = delete;

 private:
  CDC* m_pDC;
  CPen m_pen;
  CPen* m_pOldPen = nullptr;
  COLORREF m_crText, m_crBk;
  int m_nBkMode;
  UINT m_nAlign;
};

// The label font selected for one text, measured unrotated.
class CLabelFont {
 public:
  CLabelFont(CDC* pDC, const CContourQuotation& q, double dAngle) : m_pDC(pDC) {
    // If the font cannot be created, m_pOld stays null: the text is then measured and drawn in the
    // font the context already has, and the destructor restores nothing.
    if (q.CreateLabelFont(m_font, pDC, dAngle)) m_pOld = pDC->SelectObject(&m_font);
  }
  ~CLabelFont() {
    if (m_pOld) m_pDC->SelectObject(m_pOld);
  }
  CLabelFont(const CLabelFont&) = delete;
  CLabelFont& operator=(const CLabelFont&) = delete;
  CSize Extent(const CString& text) const { return m_pDC->GetTextExtent(text); }

 private:
  CDC* m_pDC;
  CFont m_font;
  CFont* m_pOld = nullptr;
};

// Changes four text settings and restores none, so it must be called while a CDrawingScope is
// alive. The font is the one selected by the caller's CLabelFont. With bOpaque the background
// colour is painted behind the text, which hides the line running under a label in the middle
// position.
void DrawLabelText(CDC* pDC, const CContourQuotation& q, POINT pt, const CString& text, UINT nAlign, BOOL bOpaque) {
  pDC->SetTextColor(GetStandardColor(q.m_bSelected ? kSelectedColour : q.m_LabelStyle.m_nFontColor));
  pDC->SetBkColor(GetStandardColor(q.m_nLabelBkColor));
  pDC->SetBkMode(bOpaque ? OPAQUE : TRANSPARENT);
  pDC->SetTextAlign(nAlign);
  pDC->TextOut(pt.x, pt.y, text);
}

// The result is twice the text's size and centred on the reference point, so it covers unrotated
// text whether it sits above or below that point. An extent of 40 by 12 gives a rectangle of 80 by
// 24.
RECT RectAround(POINT pt, CSize ext) { return RECT{pt.x - ext.cx, pt.y - ext.cy, pt.x + ext.cx, pt.y + ext.cy}; }

// Where a label's text goes: its reference point, its alignment (centred, above or below the point)
// and whether it hides what lies under it.
struct TLabelSpot {
  POINT pt;
  UINT nAlign;
  BOOL bOpaque;
};

// The pixels a label's text of extent ext covers, turned by dAngle degrees about its point.
RECT LabelBox(const TLabelSpot& spot, CSize ext, double dAngle) {
  // The text's corners are set relative to its reference point: centred in x, and in y either
  // ending at the point (TA_BOTTOM) or starting there.
  const double y0 = (spot.nAlign & TA_BOTTOM) ? -ext.cy : 0, x0 = -ext.cx / 2.0;
  const double c = std::cos(dAngle * kDegree), s = std::sin(dAngle * kDegree);
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (const double x : {x0, x0 + ext.cx})
    for (const double y : {y0, y0 + ext.cy}) {
      // Turns a corner counter-clockwise on a screen whose y grows downwards. With extent 40 by
      // 10, TA_BOTTOM, 90 degrees and the point (100, 100), x runs from -20 to 20 and y from -10
      // to 0, which gives X from 90 to 100 and Y from 80 to 120: upright text just left of the
      // point.
      const double X = spot.pt.x + x * c + y * s, Y = spot.pt.y - x * s + y * c;
      left = std::min(left, X);
      right = std::max(right, X);
      top = std::min(top, Y);
      bottom = std::max(bottom, Y);
    }
  // Rounding outwards keeps partly covered pixels inside the box, so a label that passes the fit
  // test does not stick out by a fraction.
  return RECT{SaturatedLong(std::floor(left)), SaturatedLong(std::floor(top)), SaturatedLong(std::ceil(right)),
              SaturatedLong(std::ceil(bottom))};
}

// How far a box must move to lie inside rc; a box larger than rc comes to its left or top edge.
POINT InwardShift(const RECT& box, const RECT& rc) {
  // Works on one axis at a time. Against limits 0 to 40, a box from 10 to 50 gives -10, one from
  // -3 to 20 gives 3, and one from 5 to 60, too long to fit, gives -5 so that its start lies on
  // the limit.
  auto shift = [](LONG lo, LONG hi, LONG min, LONG max) -> LONG {
    if (hi - lo > max - min || lo < min) return min - lo;
    return hi > max ? max - hi : 0;
  };
  return POINT{shift(box.left, box.right, rc.left, rc.right), shift(box.top, box.bottom, rc.top, rc.bottom)};
}

bool IsZero(POINT d) { return d.x == 0 && d.y == 0; }

// A label stays readable in the drawing: when it would leave the rectangle it takes the other side
// of its line (pOther) if it fits there, else it is moved inside.
TLabelSpot KeepLabelInside(const TLabelSpot& wanted, const TLabelSpot* pOther, CSize ext, double dAngle, const RECT& rc) {
  const POINT d = InwardShift(LabelBox(wanted, ext, dAngle), rc);
  if (IsZero(d)) return wanted;
  // The other side is taken only when it fits completely. If neither side does, it is the wanted
  // spot that moves, keeping its alignment and its opacity.
  if (pOther && IsZero(InwardShift(LabelBox(*pOther, ext, dAngle), rc))) return *pOther;
  TLabelSpot moved = wanted;
  moved.pt.x += d.x;
  moved.pt.y += d.y;
  return moved;
}

// Positions 0 (above) and 2 (below) have another side; the middle (1, and any other value) has none.
int LabelPositionOf(int nStored) { return nStored == 0 || nStored == 2 ? nStored : 1; }

}  // namespace

COLORREF CContourQuotation::GetDrawingColor() const {
  return GetStandardColor(m_bSelected ? kSelectedColour : m_nLineColor);
}

BOOL CContourQuotation::CreateLabelFont(CFont& font, CDC* pDC, double dAngle) const {
  int nSize = m_LabelStyle.m_nFontSize;
  // Keeps the printed text in proportion to the pen width, which scales by the same ratio: size 12
  // at 600 dpi becomes 12 * 600 / 96 = 75.
  if (pDC && pDC->IsPrinting()) nSize = MulDiv(nSize, pDC->GetDeviceCaps(LOGPIXELSY), kScreenDpi);
  LOGFONT lf;
  FillLogFont(&lf, nSize, m_LabelStyle.m_bItalic, 0, m_LabelStyle.m_bBold, TRUE);
  // LOGFONT angles are in tenths of a degree, counter-clockwise, so 45 degrees is stored as 450.
  // Escapement and orientation must be equal for the letters to turn together with their baseline.
  lf.lfEscapement = lf.lfOrientation = RoundToLong(dAngle * 10);
  lf.lfUnderline = static_cast<BYTE>(m_LabelStyle.m_bUnderlined ? 1 : 0);
  // An empty name keeps the face that FillLogFont has set. A longer one is cut to LF_FACESIZE - 1
  // characters, which leaves room for the terminating zero.
  if (!m_LabelStyle.m_strFontName.IsEmpty()) {
    const int n = std::min(m_LabelStyle.m_strFontName.GetLength(), LF_FACESIZE - 1);
    for (int k = 0; k < n; ++k) lf.lfFaceName[k] = m_LabelStyle.m_strFontName[k];
    lf.lfFaceName[n] = 0;
  }
  return font.CreateFontIndirect(&lf);
}

BOOL CContourQuotation::Draw(CDC* pDC, const TQuotationView& view) {
  switch (m_nKind) {
    case KIND_HORIZONTAL:
    case KIND_VERTICAL:
    case KIND_OBLIQUE: return DrawDistance(pDC, view);
    case KIND_ANGLE: return DrawAngle(pDC, view, TRUE, TRUE, TRUE);
    case KIND_RADIUS: return DrawRadius(pDC, view);
    case KIND_STRAIGHTNESS:
    case KIND_FORM: return DrawToleranceFrame(pDC, view);
    default: return 0;
  }
}

// ---- arrowheads ---------------------------------------------------------------------------------------

void CContourQuotation::DrawArrows(const CRealPoint& p1, CDC* pDC, const CRealPoint& p2, const TQuotationView& view,
                                   BOOL bAtStart, BOOL bAtEnd) const {
  // The wings leave the tip on either side of the direction to the other point, each by half the
  // arrow angle. With 30 degrees and a line at angle 0, the head at p1 has wings at 15 and -15,
  // the one at p2 at 195 and 165.
  const double a = Degrees(LineAngleRad(p1, p2, TRUE)), half = m_dArrowAngle / 2;
  if (bAtStart)
    DrawArrowHead(pDC, view, p1, PointAtAngle(m_dArrowLength, a + half, p1),
                  PointAtAngle(m_dArrowLength, a - half, p1));
  if (bAtEnd)
    DrawArrowHead(pDC, view, p2, PointAtAngle(m_dArrowLength, a + 180 + half, p2),
                  PointAtAngle(m_dArrowLength, a + 180 - half, p2));
}

void CContourQuotation::DrawArrowHead(CDC* pDC, const TQuotationView& view, const CRealPoint& tip,
                                      const CRealPoint& wing1, const CRealPoint& wing2) const {
  const POINT pts[3] = {DeviceMmToPixel(view, tip), DeviceMmToPixel(view, wing1), DeviceMmToPixel(view, wing2)};
  // The closed head is filled with the context's current background colour. DrawLabelText changes
  // that colour, so the arrows of a dimension must be drawn before its label.
  if (m_nArrowKind == 1 || m_nArrowKind == 2) {
    // closed: the background shows inside the outline; filled: the line colour, no outline
    CBrush brush(m_nArrowKind == 1 ? pDC->GetBkColor() : GetDrawingColor());
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    CGdiObject* pOldPen = m_nArrowKind == 2 ? pDC->SelectStockObject(NULL_PEN) : nullptr;
    pDC->Polygon(pts, 3);
    if (pOldPen) pDC->SelectObject(pOldPen);
    // The brush is local to this block and has to leave the context before it is destroyed.
    pDC->SelectObject(pOldBrush);
    return;
  }
  // Any other kind draws the open head as two strokes from the tip, with the pen of the enclosing
  // scope.
  pDC->MoveTo(pts[0]);
  pDC->LineTo(pts[1]);
  pDC->MoveTo(pts[0]);
  pDC->LineTo(pts[2]);
}

// ---- distances ----------------------------------------------------------------------------------------

BOOL CContourQuotation::DrawDistance(CDC* pDC, const TQuotationView& view) {
  TQuotationView v;
  if (!ReadyView(pDC, view, v)) return 0;
  CContourObject* pFirst = Find(m_nFirstElement);
  // Declared outside the branch below because e may point to it until the drawing ends. Only its
  // two end points are filled in and read.
  CSegment between;
  // A segment as first anchor is measured between its own ends and the second anchor is ignored.
  // Otherwise both anchors must be points, whose position is held in m_ptStart.
  const CContourObject* e = dynamic_cast<const CSegment*>(pFirst);
  if (!e) {
    const auto* p1 = dynamic_cast<const CContourPoint*>(pFirst);
    const auto* p2 = dynamic_cast<const CContourPoint*>(Find(m_nSecondElement));
    if (!p1 || !p2) return 0;
    between.m_ptStart = p1->m_ptStart;
    between.m_ptEnd = p2->m_ptStart;
    e = &between;
  }
  const CRealPoint P1 = ProfileToDeviceMm(v, e->m_ptStart), P2 = ProfileToDeviceMm(v, e->m_ptEnd);
  const double L = m_dLineLength, g = m_dLineGap;
  const double dx = e->m_ptEnd.x - e->m_ptStart.x, dy = e->m_ptEnd.y - e->m_ptStart.y;
  double d = 0, e1 = L, e2 = L;
  if (m_nKind == KIND_HORIZONTAL) {
    // both extension lines end on one horizontal line
    const double t = std::fabs(VectorToDeviceMm(v, CRealPoint(0, dy)).y);
    const BOOL bSecondHigher = dy > 0;
    e1 = bSecondHigher == m_bLowerSide ? L : t + L;
    e2 = bSecondHigher == m_bLowerSide ? t + L : L;
  } else if (m_nKind == KIND_VERTICAL) {
    d = 90;
    // The same idea sideways: the extension lines run left (180 degrees) on the normal side and
    // right (0) on the lower side. With L = 20 and the second point 5 mm to the right, e1 = 20 and
    // e2 = 25 on the left, 25 and 20 on the right, so both end at one x.
    const double m = LengthXToDeviceMm(v, dx);
    e1 = m_bLowerSide ? m + L : L;
    e2 = m_bLowerSide ? L : m + L;
  } else {
    // The angle comes from the vector as mapped to the device, so the dimension line runs parallel
    // to the element as drawn. Two coinciding points have no direction and keep d = 0.
    const CRealPoint w = VectorToDeviceMm(v, CRealPoint(dx, dy));
    double a;
    if (VectorLength(w) > 0 && VectorAngle(NormaliseVector(w), a)) d = Degrees(a);
  }
  const double p = d + (m_bLowerSide ? -90 : 90);
  CDrawingScope scope(pDC, *this);
  // An extension line leaves a gap of g at the element and passes the dimension line by g: with L
  // = 20 and g = 2 it runs from 2 to 22 mm, while the dimension line lies at 20.
  DrawLineMm(pDC, v, PointAtAngle(g, p, P1), PointAtAngle(e1 + g, p, P1));
  DrawLineMm(pDC, v, PointAtAngle(g, p, P2), PointAtAngle(e2 + g, p, P2));
  const CRealPoint B1 = PointAtAngle(e1, p, P1), B2 = PointAtAngle(e2, p, P2);
  DrawLineMm(pDC, v, B1, B2);
  DrawArrows(B1, pDC, B2, v, TRUE, TRUE);

  double textAngle = d, u = d, s = 90;
  if (m_nKind == KIND_VERTICAL) {
    // u points from B1 to B2, and s has the same sign so that u + s is 180 or -180: the left side,
    // whichever end is lower on the page.
    u = s = B1.y > B2.y ? 90 : -90;  // "above" is left of the line
  }
  const CString text = GetLabelText(v.numbers);
  CLabelFont font(pDC, *this, textAngle);
  const CSize ext = font.Extent(text);
  const CRealPoint M = PointAtAngle(VectorLength(SubtractVectors(B2, B1)) / 2, u, B1);
  auto spot = [&](int nPosition) -> TLabelSpot {
    if (nPosition == 0) return {DeviceMmToPixel(v, PointAtAngle(g, u + s, M)), TA_BOTTOM | TA_CENTER, FALSE};
    if (nPosition == 2) return {DeviceMmToPixel(v, PointAtAngle(g, u - s, M)), TA_TOP | TA_CENTER, FALSE};
    // The reference point sits half a text height below the line and the text stands on it, which
    // centres the text on the line. It is opaque so that the line does not run through the
    // figures.
    return {DeviceMmToPixel(v, PointAtAngle(ext.cy * v.dMmPerPixelY / 2, u - s, M)), TA_BOTTOM | TA_CENTER, TRUE};
  };
  const int position = LabelPositionOf(m_nLabelPosition);
  const TLabelSpot other = spot(2 - position);
  const TLabelSpot label = KeepLabelInside(spot(position), position == 1 ? nullptr : &other, ext, textAngle, v.LabelArea());
  DrawLabelText(pDC, *this, label.pt, text, label.nAlign, label.bOpaque);
  m_rcLabel = RectAround(label.pt, ext);
  return 1;
}

// ---- angles -------------------------------------------------------------------------------------------

BOOL CContourQuotation::DrawAngle(CDC* pDC, const TQuotationView& view, BOOL bVertexMark, BOOL bArc, BOOL bArrows) {
  TQuotationView v;
  if (!ReadyView(pDC, view, v)) return 0;
  const auto* s1 = dynamic_cast<const CSegment*>(Find(m_nFirstElement));
  const auto* s2 = dynamic_cast<const CSegment*>(Find(m_nSecondElement));
  double a1, a2;
  CRealPoint r1, r2;
  // Parallel segments leave here, because GetRayDirections refuses them; the intersection below is
  // therefore taken only for segments that have one.
  if (!s1 || !s2 || !GetRayAngles(a1, a2) || !GetRayDirections(r1, r2)) return 0;
  // r1 to r2 counter-clockwise is the sharp angle
  double sweep = a2 - a1;
  if (sweep < 0) sweep += 360;
  // Rays at 350 and 20 degrees give -330, corrected to 30, and keep their order; rays at 20 and
  // 350 give 330 and are swapped. From here on the turn from r1 to r2 is at most 180 degrees.
  if (sweep > 180) std::swap(r1, r2);
  const CRealPoint V = CSegment::Intersect(*s1, *s2);
  const CRealPoint W = ProfileToDeviceMm(v, V);
  // The ray is mapped as a point one unit from the vertex, then reduced to a unit vector on the
  // device. Lengths along it are therefore true millimetres at any scale of the view.
  const CRealPoint u1 = NormaliseVector(SubtractVectors(ProfileToDeviceMm(v, AddVectors(V, r1)), W));
  const CRealPoint u2 = NormaliseVector(SubtractVectors(ProfileToDeviceMm(v, AddVectors(V, r2)), W));
  const double L = m_dLineLength, g = m_dLineGap;
  CDrawingScope scope(pDC, *this);

  if (m_bSelected && bVertexMark) {
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* pOld = pDC->SelectObject(&red);
    const POINT c = DeviceMmToPixel(v, W);
    pDC->MoveTo(c.x, c.y - 4);
    pDC->LineTo(c.x, c.y + 6);
    pDC->MoveTo(c.x - 4, c.y);
    pDC->LineTo(c.x + 6, c.y);
    // The red pen dies at the end of this block, so the scope's pen must be selected again first;
    // the rest of the drawing needs it too.
    pDC->SelectObject(pOld);
  }
  const BOOL bOpposite = m_nAngleType == ANGLE_OPPOSITE, bWide = m_nAngleType == ANGLE_WIDE;
  // The sharp arc gets no helper lines. The others do: along the rays for the wide angle, and
  // backwards past the vertex (k = -1) for the opposite one, each from g to L.
  if (bOpposite || bWide) {
    const double k = bOpposite ? -1 : 1;
    for (const CRealPoint& u : {u1, u2})
      DrawLineMm(pDC, v, AddVectors(W, ScaleVector(u, k * g)), AddVectors(W, ScaleVector(u, k * L)));
  }
  // the arc runs counter-clockwise from its start to its end
  CRealPoint start = AddVectors(W, ScaleVector(u1, L)), end = AddVectors(W, ScaleVector(u2, L));
  // Swapping the ends makes the arc go the long way round. For rays at 0 and 30 degrees the sharp
  // arc runs from 0 to 30, the wide one from 30 on to 360, and the opposite one from 180 to 210.
  if (bWide) std::swap(start, end);
  if (bOpposite) {
    start = SubtractVectors(W, ScaleVector(u1, L));
    end = SubtractVectors(W, ScaleVector(u2, L));
  }
  if (bArc) {
    const POINT tl = DeviceMmToPixel(v, CRealPoint(W.x - L, W.y - L));
    const POINT br = DeviceMmToPixel(v, CRealPoint(W.x + L, W.y + L));
    const POINT ps = DeviceMmToPixel(v, start), pe = DeviceMmToPixel(v, end);
    // Arc takes the box of the full circle and two points that give the directions of its ends. It
    // draws counter-clockwise by default, which is why the order of start and end chooses between
    // the sharp and the wide arc.
    pDC->Arc(tl.x, tl.y, br.x, br.y, ps.x, ps.y, pe.x, pe.y);
  }
  if (bArrows) {
    // each head on an end of the arc, its wings back along the arc
    const double ts = Degrees(LineAngleRad(W, start, TRUE)), te = Degrees(LineAngleRad(W, end, TRUE));
    // The second point only gives the tangent's direction, so its distance of 1 has no effect on
    // the head. Adding 90 degrees at the start and subtracting 90 at the end both lead back into
    // the arc.
    DrawArrows(start, pDC, PointAtAngle(1, ts + 90, start), v, TRUE, FALSE);
    DrawArrows(end, pDC, PointAtAngle(1, te - 90, end), v, TRUE, FALSE);
  }

  CRealPoint b = BisectorOfPair(r1, r2);
  // The wide and the opposite arc both have their middle across the vertex from the sharp one: for
  // rays at 0 and 30 degrees the label goes to 195 instead of 15.
  if (bWide || bOpposite) b = NegateVector(b);
  double beta = 0;
  if (VectorAngle(b, beta)) beta = Degrees(beta);
  const CRealPoint anchorOnArc = PointAtAngle(L, beta, W);
  // n: the bisector's direction turned to point down the screen
  CRealPoint n(std::cos(beta * kDegree), -std::sin(beta * kDegree));
  n.y = std::fabs(n.y);
  double textAngle = std::fmod(beta + 90, 360);
  // The text runs at right angles to the bisector and is turned by half a circle when it would
  // stand on its head: a bisector at 90 degrees gives 180, which becomes 0.
  if (textAngle > 90 && textAngle < 270) textAngle -= 180;
  // here any position but the middle and below counts as above
  const int position = m_nLabelPosition == 1 ? 1 : m_nLabelPosition == 2 ? 2 : 0;
  auto spot = [&](int nPosition) -> TLabelSpot {
    if (nPosition == 1) return {DeviceMmToPixel(v, anchorOnArc), TA_BOTTOM | TA_CENTER, TRUE};
    if (nPosition == 2) return {DeviceMmToPixel(v, AddVectors(anchorOnArc, ScaleVector(n, g))), TA_TOP | TA_CENTER, FALSE};
    return {DeviceMmToPixel(v, SubtractVectors(anchorOnArc, ScaleVector(n, g))), TA_BOTTOM | TA_CENTER, FALSE};
  };
  const CString text = GetLabelText(v.numbers);
  CLabelFont font(pDC, *this, textAngle);
  const CSize ext = font.Extent(text);
  const TLabelSpot other = spot(2 - position);
  const TLabelSpot label = KeepLabelInside(spot(position), position == 1 ? nullptr : &other, ext, textAngle, v.LabelArea());
  const POINT pt = label.pt;
  const UINT nAlign = label.nAlign;
  DrawLabelText(pDC, *this, pt, text, nAlign, label.bOpaque);

  // the hit rectangle: the box of the text's rectangle, enlarged by a fifth, turned about its centre
  const double cx = pt.x, cy = (nAlign & TA_TOP) ? pt.y + ext.cy / 2.0 : pt.y - ext.cy / 2.0;
  const double c = std::cos(textAngle * kDegree), s = std::sin(textAngle * kDegree);
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (const double sx : {-0.6, 0.6})
    for (const double sy : {-0.6, 0.6}) {
      const double x = sx * ext.cx, y = sy * ext.cy;
      const double X = cx + x * c + y * s, Y = cy - x * s + y * c;
      left = std::min(left, X);
      right = std::max(right, X);
      top = std::min(top, Y);
      bottom = std::max(bottom, Y);
    }
  m_rcLabel = RECT{RoundToPixel(left), RoundToPixel(top), RoundToPixel(right), RoundToPixel(bottom)};
  return 1;
}

// ---- radius -------------------------------------------------------------------------------------------

BOOL CContourQuotation::DrawRadius(CDC* pDC, const TQuotationView& view) {
  TQuotationView v;
  if (!ReadyView(pDC, view, v)) return 0;
  const auto* arc = dynamic_cast<const CArc*>(Find(m_nFirstElement));
  if (!arc) return 0;
  const CRealPoint C = ProfileToDeviceMm(v, arc->m_ptCentre), Q = ProfileToDeviceMm(v, arc->GetMidArcPoint());
  double o = Degrees(LineAngleRad(Q, C, TRUE));
  // The leader starts at the middle of the arc and points to the centre; on the lower side it
  // points away from it.
  if (m_bLowerSide) o -= 180;
  const CRealPoint F = PointAtAngle(m_dLineGap + m_dLineLength, o, Q);
  CDrawingScope scope(pDC, *this);
  DrawLineMm(pDC, v, Q, F);
  DrawArrows(Q, pDC, F, v, TRUE, FALSE);

  // along the leader, upright
  double textAngle = o;
  // The half turn matters for a leader pointing straight down: -90 becomes 90 and stays there,
  // while the loops alone would accept -90. Upright text thus reads from bottom to top. The loops
  // then bring other angles into range, for example 135 to -45.
  if (!(Q.y > F.y)) textAngle += 180;
  while (textAngle > 90) textAngle -= 180;
  while (textAngle < -90) textAngle += 180;
  const CString text = GetLabelText(v.numbers);
  CLabelFont font(pDC, *this, textAngle);
  const CSize ext = font.Extent(text);
  const CRealPoint mid = ScaleVector(AddVectors(Q, F), 0.5);
  auto spot = [&](int nPosition) -> TLabelSpot {
    if (nPosition == 0) return {DeviceMmToPixel(v, mid), TA_BOTTOM | TA_CENTER, FALSE};
    if (nPosition == 2) return {DeviceMmToPixel(v, mid), TA_TOP | TA_CENTER, FALSE};
    return {DeviceMmToPixel(v, PointAtAngle(ext.cy * v.dMmPerPixelY / 2, textAngle - 90, mid)), TA_BOTTOM | TA_CENTER, TRUE};
  };
  // here any position but the middle and below counts as above
  const int position = m_nLabelPosition == 1 ? 1 : m_nLabelPosition == 2 ? 2 : 0;
  const TLabelSpot other = spot(2 - position);
  const TLabelSpot label = KeepLabelInside(spot(position), position == 1 ? nullptr : &other, ext, textAngle, v.LabelArea());
  DrawLabelText(pDC, *this, label.pt, text, label.nAlign, label.bOpaque);
  m_rcLabel = RectAround(label.pt, ext);
  return 1;
}

// ---- straightness and form ----------------------------------------------------------------------------

BOOL CContourQuotation::DrawToleranceFrame(CDC* pDC, const TQuotationView& view) {
  TQuotationView v;
  if (!ReadyView(pDC, view, v)) return 0;
  CRealPoint A;
  double f;
  const BOOL bForm = m_nKind == KIND_FORM;
  if (bForm) {
    const auto* arc = dynamic_cast<const CArc*>(Find(m_nFirstElement));
    if (!arc) return 0;
    const CRealPoint mid = arc->GetMidArcPoint();
    A = ProfileToDeviceMm(v, mid);
    // f is the direction of the tangent at the middle of the arc, so the side offset of 90 degrees
    // below leads to the centre, or away from it on the lower side. With the centre straight
    // above, atan2 gives 90 and f is 0.
    f = Degrees(std::atan2(arc->m_ptCentre.y - mid.y, arc->m_ptCentre.x - mid.x)) - 90;
  } else {
    const auto* seg = dynamic_cast<const CSegment*>(Find(m_nFirstElement));
    if (!seg) return 0;
    A = ScaleVector(AddVectors(ProfileToDeviceMm(v, seg->m_ptStart), ProfileToDeviceMm(v, seg->m_ptEnd)), 0.5);
    f = Degrees(std::atan(seg->m_dSlope));
  }
  const double L = m_dLineLength, g = m_dLineGap;
  const CRealPoint E = PointAtAngle(L, f + (m_bLowerSide ? -90 : 90), A);
  // The shoulder and the frame continue to the side towards which the leader leans, so they do not
  // fold back over it.
  const double dir = E.x > A.x ? 1 : -1;
  CRealPoint S(E.x + dir * 2 * g, E.y);
  CDrawingScope scope(pDC, *this);
  DrawLineMm(pDC, v, A, E);
  DrawArrows(A, pDC, E, v, TRUE, FALSE);

  const CString text = GetLabelText(v.numbers);
  CLabelFont font(pDC, *this, 0);
  const CSize ext = font.Extent(text);
  const CRealPoint extMm = PixelsToDeviceMm(v, ext.cx, ext.cy);
  // the symbol cell reads first, whichever way the frame extends from the shoulder
  const double height = extMm.y + g, cell1 = extMm.y + 2 * g, cell2 = extMm.x + 2 * g;
  double left = dir > 0 ? S.x : S.x - cell1 - cell2;
  {
    // a frame that would leave the drawing is moved inside with its shoulder's end, so that its
    // value stays readable
    const POINT tl = DeviceMmToPixel(v, CRealPoint(left, S.y - height / 2));
    const POINT br = DeviceMmToPixel(v, CRealPoint(left + cell1 + cell2, S.y + height / 2));
    // The outline passes through the pixels at br, so the box reaches one pixel further to count
    // them as covered.
    const POINT d = InwardShift(RECT{tl.x, tl.y, br.x + 1, br.y + 1}, v.LabelArea());
    const CRealPoint dMm = PixelsToDeviceMm(v, d.x, d.y);
    // The shoulder's end and the frame take the same shift so that they stay joined. A and E keep
    // their places, and the shoulder line, drawn only after this step, absorbs the move.
    S = AddVectors(S, dMm);
    left += dMm.x;
  }
  DrawLineMm(pDC, v, E, S);
  const POINT tl = DeviceMmToPixel(v, CRealPoint(left, S.y - height / 2));
  const POINT sep = DeviceMmToPixel(v, CRealPoint(left + cell1, S.y + height / 2));
  const POINT br = DeviceMmToPixel(v, CRealPoint(left + cell1 + cell2, S.y + height / 2));
  const POINT outline[5] = {{tl.x, tl.y}, {br.x, tl.y}, {br.x, br.y}, {tl.x, br.y}, {tl.x, tl.y}};
  pDC->Polyline(outline, 5);
  pDC->MoveTo(sep.x, tl.y);
  pDC->LineTo(sep.x, sep.y);

  const int l = tl.x, t = tl.y, r = sep.x, b = sep.y, W = r - l, H = b - t;
  if (bForm) {
    // The ellipse box is as high as the cell but lies a quarter lower, so its centre is level with
    // b - H / 4, where the arc starts and ends; only the upper half is drawn, from right to left.
    // For a cell of 24 by 24 at the origin the box is (4, 6) to (20, 30) and the arc spans y from
    // 6 to 18.
    pDC->Arc(l + W / 6, t + H / 4, r - W / 6, b + H / 4, r - W / 6, b - H / 4, l + W / 6, b - H / 4);
  } else {
    pDC->MoveTo(l + W / 4, t + H / 2);
    pDC->LineTo(l + 3 * W / 4, t + H / 2);
  }
  const POINT pt =
      DeviceMmToPixel(v, CRealPoint(left + cell1 + cell2 / 2, S.y + height / 4));
  // The point lies on the text's baseline, a quarter of the frame's height below its middle, so
  // that the figures appear roughly centred in the value cell.
  DrawLabelText(pDC, *this, pt, text, TA_BASELINE | TA_CENTER, FALSE);
  m_rcLabel = RectAround(pt, ext);
  return 1;
}
