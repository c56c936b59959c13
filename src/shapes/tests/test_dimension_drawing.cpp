// What dimensions draw: coordinate helpers, extension and dimension lines, arrowheads, angle arcs,
// radius leaders, tolerance frames and labels, read back from a recording context or from pixels.
#include <QImage>

#include <cmath>

#include "FontHelpers.h"
#include "GdiQt.h"
#include "StandardColors.h"
#include "dimension_drawing_fixture.h"

using namespace dimension_test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Drops the high byte of a COLORREF, so that a recorded colour compares equal to a plain RGB
// value.
COLORREF Rgb(COLORREF c) { return c & 0xFFFFFF; }

// Screen angle in degrees of the text of a font escapement, within (-180, 180].
double Upright(LONG nEscapement) {
  // An escapement counts tenths of a degree and fmod keeps the sign: 2925 is 292.5 and folds to
  // -67.5, the same direction as -675.
  double a = std::fmod(nEscapement / 10.0, 360);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}

// The extent of the label in its font, unrotated, as a recording context measures it.
CSize LabelExtent(CContourQuotation& q) {
  // Measures with default TQuotationNumbers, so the result matches a drawn label as long as the
  // view's number settings write the same text.
  CMetaFileDC mf;
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  CFont f;
  q.CreateLabelFont(f, &mf, 0);
  CFont* old = mf.SelectObject(&f);
  const CSize ext = mf.GetTextExtent(q.GetLabelText(TQuotationNumbers()));
  // The label font must leave the context before f is destroyed; closing the recording then yields
  // a handle that has to be deleted here.
  mf.SelectObject(old);
  DeleteEnhMetaFile(mf.CloseEnhanced());
  return ext;
}

}  // namespace

// Checks the conversions by hand-made figures. 400 pixels over 10 mm is 40 pixels a millimetre,
// and at 0.25 mm a pixel one profile millimetre is 10 device mm across. The point (6, 1) lies at
// pixel (200 + 40, 150 - 40) = (240, 110), so at (60, 55) device mm.
TEST(DimensionGeometry, CoordinateHelpers) {
  TQuotationView iso;
  iso.ptCentre = CRealPoint(5, 0);
  iso.dVisibleWidth = 10;
  iso.dVisibleHeight = 7.5;
  iso.rcClient = RECT{0, 0, 400, 300};
  // The two pixel sizes differ, so swapped axes would show in the results.
  iso.dMmPerPixelX = 0.25;
  iso.dMmPerPixelY = 0.5;
  TQuotationView aniso = iso;
  aniso.bIsotropic = FALSE;
  aniso.dVisibleHeight = 15;  // 20 pixels a millimetre upwards, 40 across
  const struct {
    const TQuotationView* view;
    CRealPoint profile, device;
  } maps[] = {
      {&iso, {6, 1}, {60, 55}},        // (240, 110) pixels
      {&iso, {5, 0}, {50, 75}},        // the centre of the client rectangle
      {&aniso, {6, 1}, {60, 65}},      // (240, 130)
      {&aniso, {3, -2.5}, {30, 100}},  // (120, 200)
  };
  // Each point is mapped there and back, which checks the inverse with the same data.
  for (const auto& m : maps) {
    const CRealPoint d = ProfileToDeviceMm(*m.view, m.profile);
    EXPECT_NEAR(d.x, m.device.x, 1e-12);
    EXPECT_NEAR(d.y, m.device.y, 1e-12);
    const CRealPoint back = DeviceMmToProfile(*m.view, d);
    EXPECT_NEAR(back.x, m.profile.x, 1e-12);
    EXPECT_NEAR(back.y, m.profile.y, 1e-12);
  }
  // vectors keep their Y direction
  const CRealPoint v = VectorToDeviceMm(aniso, CRealPoint(1, 1));
  // Across it is 40 pixels of 0.25 mm, upwards 20 pixels of 0.5 mm: both 10.
  EXPECT_DOUBLE_EQ(v.x, 10);
  EXPECT_DOUBLE_EQ(v.y, 10);
  // A signed length keeps its sign: -2 times 10.
  EXPECT_DOUBLE_EQ(LengthXToDeviceMm(aniso, -2), -20);

  // The angle runs counter-clockwise from 0 up to 2 pi, so straight down is 1.5 pi and not -pi /
  // 2. The input has to be of unit length: (0.5, 0.5) and (2, 0) are refused, while 1.0000001
  // passes within the tolerance.
  const struct {
    CRealPoint v;
    BOOL ok;
    double angle;
  } angles[] = {{{0, 1}, TRUE, kPi / 2}, {{-1, 0}, TRUE, kPi},        {{0, -1}, TRUE, 1.5 * kPi},
                {{0.6, -0.8}, TRUE, 2 * kPi + std::atan2(-0.8, 0.6)}, {{1, 0}, TRUE, 0},
                {{0.5, 0.5}, FALSE, 0},  {{2, 0}, FALSE, 0},          {{1.0000001, 0}, TRUE, 0}};
  for (const auto& a : angles) {
    double r = -1;
    EXPECT_EQ(VectorAngle(a.v, r), a.ok) << a.v.x << ", " << a.v.y;
    if (a.ok) {
      EXPECT_NEAR(r, a.angle, 1e-12);
    }
  }

  // Opposite vectors add up to zero and so leave no direction to normalise; the turned first
  // vector gives a defined answer in that case.
  const struct {
    CRealPoint u, w, bisector;
  } pairs[] = {{{1, 0}, {0, 1}, {std::sqrt(0.5), std::sqrt(0.5)}},
               {{1, 0}, {-1, 0}, {0, 1}},  // opposite: u turned by 90 degrees
               {{0, 1}, {0, -1}, {-1, 0}}};
  for (const auto& p : pairs) {
    const CRealPoint b = BisectorOfPair(p.u, p.w);
    EXPECT_NEAR(b.x, p.bisector.x, 1e-12);
    EXPECT_NEAR(b.y, p.bisector.y, 1e-12);
  }

  // Takes screen points, whose Y grows downwards, so a line down the screen has a negative angle.
  // With the quadrant flag the full direction counts: (-1, -1) gives 135 degrees. Without it the
  // same line folds to -45.
  const struct {
    CRealPoint a, b;
    BOOL quadrant;
    double angle;
  } lines[] = {{{0, 0}, {0, 5}, TRUE, -kPi / 2},  // down the screen
               {{0, 5}, {0, 0}, FALSE, kPi / 2},  // up
               {{0, 0}, {-1, -1}, TRUE, 0.75 * kPi},
               {{0, 0}, {-1, -1}, FALSE, -0.25 * kPi},
               {{0, 0}, {2, 0}, TRUE, 0}};
  for (const auto& l : lines) EXPECT_NEAR(LineAngleRad(l.a, l.b, l.quadrant), l.angle, 1e-12);

  // From (1, 1), 2 units at 30 degrees go 1.732 right and 1 up, and up means a smaller Y.
  const CRealPoint p = PointAtAngle(2, 30, CRealPoint(1, 1));
  EXPECT_NEAR(p.x, 1 + std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(p.y, 0, 1e-12);  // up the screen
  // Halves round away from zero on both sides. The small bias lifts values that floating-point
  // error left just under a half, so equal geometry does not land on different pixels.
  EXPECT_EQ(RoundToPixel(2.5), 3);
  EXPECT_EQ(RoundToPixel(-2.5), -3);
  EXPECT_EQ(RoundToPixel(2.4999999999), 3);  // the bias
}

// Recomputes each distance dimension from its anchors and compares it with the recorded lines.
// Seven lines are expected in fixed order: two extension lines, the dimension line, then two wings
// at each end.
TEST_F(DimensionDrawing, DistanceExtensionLinesDimensionLineAndArrows) {
  const int up = AddSegment({3, -1}, {7, 1}), down = AddSegment({3, 1}, {7, -1}), steep = AddSegment({4, -1}, {5, 1.5});
  const int p1 = AddPoint(3, -1), p2 = AddPoint(7, 1);
  const TQuotationView v = DeviceView();
  const struct {
    int kind, first, second;
    BOOL lower;
  } cases[] = {
      {CContourQuotation::KIND_HORIZONTAL, up, 0, FALSE},   {CContourQuotation::KIND_HORIZONTAL, up, 0, TRUE},
      {CContourQuotation::KIND_HORIZONTAL, down, 0, FALSE}, {CContourQuotation::KIND_HORIZONTAL, down, 0, TRUE},
      {CContourQuotation::KIND_HORIZONTAL, p1, p2, FALSE},  {CContourQuotation::KIND_VERTICAL, up, 0, FALSE},
      {CContourQuotation::KIND_VERTICAL, up, 0, TRUE},      {CContourQuotation::KIND_VERTICAL, steep, 0, TRUE},
      {CContourQuotation::KIND_OBLIQUE, up, 0, FALSE},      {CContourQuotation::KIND_OBLIQUE, steep, 0, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " first " << c.first << " lower " << c.lower);
    auto q = Dimension(c.kind, c.first, c.second);
    q->m_bLowerSide = c.lower;
    q->m_dLineLength = 8;
    q->m_dLineGap = 1.5;
    q->m_dArrowLength = 3;
    q->m_dArrowAngle = 30;
    q->m_nArrowKind = 0;
    const CContourObject* e = m_pAnalysis->FindElementByID(c.first);
    const CRealPoint a = e->m_ptStart;
    // Two points give one end each; a single segment gives both of its own.
    const CRealPoint b = c.second ? m_pAnalysis->FindElementByID(c.second)->m_ptStart : e->m_ptEnd;
    const CRealPoint P1 = Mm(a), P2 = Mm(b);
    const double L = 8, g = 1.5;
    // d is the direction of the dimension line, and e1 and e2 are the distances from each anchor
    // to it.
    double d = 0, e1 = L, e2 = L;
    if (c.kind == CContourQuotation::KIND_HORIZONTAL) {
      // The height difference of the anchors in device mm, at the view's 40 pixels a millimetre.
      // The anchor farther from the dimension line needs this much more than L, which keeps the
      // line level: above a rising segment, the first end gets t + L and the second L.
      const double t = std::fabs(b.y - a.y) * 40 * v.dMmPerPixelY;
      const bool secondHigher = b.y > a.y;
      e1 = secondHigher ? (c.lower ? L : t + L) : (c.lower ? t + L : L);
      e2 = secondHigher ? (c.lower ? t + L : L) : (c.lower ? L : t + L);
    } else if (c.kind == CContourQuotation::KIND_VERTICAL) {
      d = 90;
      // The same idea sideways. The second anchor is to the right in these cases, so a line on the
      // left side lies m + L from it and L from the first.
      const double m = (b.x - a.x) * 40 * v.dMmPerPixelX;
      e1 = c.lower ? m + L : L;
      e2 = c.lower ? L : m + L;
    } else {
      // An oblique dimension follows the segment; the angle is taken in device mm, where pixels of
      // unequal width and height have been accounted for.
      d = std::atan2((b.y - a.y) * v.dMmPerPixelY, (b.x - a.x) * v.dMmPerPixelX) * 180 / kPi;
      if (d < 0) d += 360;
    }
    // Extension lines run at right angles to the dimension line, and the lower side reverses them.
    const double p = d + (c.lower ? -90 : 90);
    const TRecording r = Record([&](CDC* dc) { EXPECT_EQ(q->Draw(dc, m_view), 1); });
    ASSERT_EQ(r.lines.size(), 7u);
    const CRealPoint B1 = PointAtAngle(e1, p, P1), B2 = PointAtAngle(e2, p, P2);
    // Each extension line starts one gap away from its anchor and ends one gap beyond the
    // dimension line.
    const POINT expected[][2] = {{Px(PointAtAngle(g, p, P1)), Px(PointAtAngle(e1 + g, p, P1))},
                                 {Px(PointAtAngle(g, p, P2)), Px(PointAtAngle(e2 + g, p, P2))},
                                 {Px(B1), Px(B2)}};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.lines[k].a, expected[k][0]) << k;
      EXPECT_EQ(r.lines[k].b, expected[k][1]) << k;
    }
    // Compared in pixels, because rounding the two ends separately could still tilt the line by
    // one.
    if (c.kind == CContourQuotation::KIND_HORIZONTAL) EXPECT_EQ(r.lines[2].a.y, r.lines[2].b.y);
    if (c.kind == CContourQuotation::KIND_VERTICAL) EXPECT_EQ(r.lines[2].a.x, r.lines[2].b.x);
    // open heads: two wings from each tip, pointing outwards
    const double dir = std::atan2(-(B2.y - B1.y), B2.x - B1.x) * 180 / kPi;
    // Half of the 30 degree opening lies on each side of the line. At the second tip the direction
    // is reversed, hence 180 + 15 and 180 - 15.
    const POINT wings[] = {Px(PointAtAngle(3, dir + 15, B1)), Px(PointAtAngle(3, dir - 15, B1)),
                           Px(PointAtAngle(3, dir + 195, B2)), Px(PointAtAngle(3, dir + 165, B2))};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r.lines[3 + k].a, k < 2 ? Px(B1) : Px(B2)) << k;
      EXPECT_EQ(r.lines[3 + k].b, wings[k]) << k;
    }
  }
}

// Checks where the label stands relative to the middle of its dimension line, and the text
// settings used for it. Position 0 is one side, 2 the other, and other values put it on the line
// with an opaque background, so the line does not run through the text.
TEST_F(DimensionDrawing, DistanceLabelPositionsAlignmentsAndRectangle) {
  const int seg = AddSegment({3, -1}, {7, 1});
  const TQuotationView v = DeviceView();
  const struct {
    int kind, position;
    UINT align;
    int bkMode;
  } cases[] = {
      {CContourQuotation::KIND_HORIZONTAL, 0, TA_BOTTOM | TA_CENTER, TRANSPARENT},
      {CContourQuotation::KIND_HORIZONTAL, 1, TA_BOTTOM | TA_CENTER, OPAQUE},
      {CContourQuotation::KIND_HORIZONTAL, 2, TA_TOP | TA_CENTER, TRANSPARENT},
      {CContourQuotation::KIND_HORIZONTAL, 7, TA_BOTTOM | TA_CENTER, OPAQUE},  // any other: middle
      {CContourQuotation::KIND_VERTICAL, 0, TA_BOTTOM | TA_CENTER, TRANSPARENT},
      {CContourQuotation::KIND_VERTICAL, 1, TA_BOTTOM | TA_CENTER, OPAQUE},
      {CContourQuotation::KIND_VERTICAL, 2, TA_TOP | TA_CENTER, TRANSPARENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " position " << c.position);
    auto q = Dimension(c.kind, seg);
    q->m_nLabelPosition = c.position;
    const CSize ext = LabelExtent(*q);
    const TRecording r = Record([&](CDC* dc) { q->Draw(dc, m_view); });
    ASSERT_EQ(r.texts.size(), 1u);
    const TText& t = r.texts[0];
    EXPECT_EQ(t.text, q->GetLabelText(m_view.numbers));
    EXPECT_EQ(t.align, c.align);
    EXPECT_EQ(t.bkMode, c.bkMode);
    // A negative height is the character height: 12 pixels on a screen context.
    EXPECT_EQ(t.height, -12);
    EXPECT_EQ(t.escapement, c.kind == CContourQuotation::KIND_VERTICAL ? 900 : 0);
    // the middle of the dimension line, moved off it by the gap (or by half the text for the middle)
    const bool vertical = c.kind == CContourQuotation::KIND_VERTICAL;
    const double L = q->m_dLineLength, g = q->m_dLineGap;
    const CRealPoint P1 = Mm({3, -1}), P2 = Mm({7, 1});
    CRealPoint B1, B2;
    if (vertical) {
      // The anchors are 4 mm apart across, so the second extension line is that much longer to
      // reach the same vertical line.
      const double m = 4 * 40 * v.dMmPerPixelX;
      B1 = PointAtAngle(L, 180, P1);
      B2 = PointAtAngle(m + L, 180, P2);
    } else {
      // The first anchor is 2 mm lower, so its extension line is longer by that distance.
      B1 = PointAtAngle(2 * 40 * v.dMmPerPixelY + L, 90, P1);
      B2 = PointAtAngle(L, 90, P2);
    }
    // u is the direction the text reads, and s the turn from it to the side of position 0. For a
    // horizontal line that side is 0 + 90, up; for a vertical one read upwards it is 90 + 90, to
    // the left.
    const double u = vertical ? (B1.y > B2.y ? 90 : -90) : 0, s = vertical ? u : 90;
    const CRealPoint M = PointAtAngle(std::hypot(B2.x - B1.x, B2.y - B1.y) / 2, u, B1);
    // In the middle position the point is moved by half the text height, because the text is
    // aligned by its bottom edge and would otherwise sit on top of the line.
    const CRealPoint anchor = c.position == 0   ? PointAtAngle(g, u + s, M)
                              : c.position == 2 ? PointAtAngle(g, u - s, M)
                                                : PointAtAngle(ext.cy * v.dMmPerPixelY / 2, u - s, M);
    EXPECT_EQ(t.pt, Px(anchor));
    // The hit rectangle reaches a full text extent to each side of the point, so it is twice as
    // wide and high as the text and is not turned with it.
    EXPECT_EQ(q->m_rcLabel.left, t.pt.x - ext.cx);
    EXPECT_EQ(q->m_rcLabel.right, t.pt.x + ext.cx);
    EXPECT_EQ(q->m_rcLabel.top, t.pt.y - ext.cy);
    EXPECT_EQ(q->m_rcLabel.bottom, t.pt.y + ext.cy);
  }
}

TEST_F(DimensionDrawing, LabelsThatWouldLeaveTheDrawingStayInside) {
  // 400 x 300 pixels, 40 a millimetre of profile, y = 0 on row 150; lines of 20 device mm (75 px)
  const RECT rc = m_view.rcClient;
  const struct {
    const char* name;
    CRealPoint a, b;
    int kind;
    bool below;  // put below its dimension line rather than above it
  } cases[] = {
      // its line 75 px above row 94: above it the text leaves the top, below it the text fits
      {"line inside near the top", {4, 1.4}, {6, 1.4}, CContourQuotation::KIND_HORIZONTAL, true},
      // its line above the top: no side fits, the text comes down to the top edge
      {"line above the top", {4, 3.2}, {6, 3.2}, CContourQuotation::KIND_HORIZONTAL, false},
      // its middle 8 px from the left edge: the text moves right
      {"at the left edge", {0.1, 0}, {0.3, 0}, CContourQuotation::KIND_HORIZONTAL, false},
      // a vertical dimension at the left edge: its text turned upright, left of its line
      {"vertical at the left edge", {0.2, -1}, {0.4, 1}, CContourQuotation::KIND_VERTICAL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's dimension is already destroyed here, so nothing still uses the segments
    // being removed.
    m_pAnalysis->m_Segments.clear();
    auto q = Dimension(c.kind, AddSegment(c.a, c.b));
    const CSize ext = LabelExtent(*q);
    const TRecording r = Record([&](CDC* dc) { EXPECT_EQ(q->Draw(dc, m_view), 1); });
    ASSERT_EQ(r.texts.size(), 1u);
    const TText& t = r.texts[0];
    // the text's box, turned with it about its point
    const bool upright = t.escapement == 900;
    // Applies to level text; an upright label gets its own box below, reaching one text height
    // left of the point and half the text length up and down.
    const LONG along = upright ? ext.cy : ext.cx, across = upright ? ext.cx : ext.cy;
    RECT box{t.pt.x - along / 2, t.pt.y - across, t.pt.x + along / 2, t.pt.y};
    if (upright) box = RECT{t.pt.x - ext.cy, t.pt.y - ext.cx / 2, t.pt.x, t.pt.y + ext.cx / 2};
    // TA_TOP is zero and cannot be tested as a flag, so a label below its line is recognised by
    // the missing TA_BOTTOM.
    if (t.align & TA_BOTTOM) {
      EXPECT_FALSE(c.below);
    } else {
      EXPECT_TRUE(c.below);
      box = RECT{t.pt.x - ext.cx / 2, t.pt.y, t.pt.x + ext.cx / 2, t.pt.y + ext.cy};
    }
    EXPECT_GE(box.left, rc.left);
    EXPECT_GE(box.top, rc.top);
    EXPECT_LE(box.right, rc.right);
    EXPECT_LE(box.bottom, rc.bottom);
    // the dimension line (the third line) keeps its place: only the text moves
    ASSERT_GE(r.lines.size(), 3u);
    if (c.below) EXPECT_GT(t.pt.y, r.lines[2].a.y);
    // hits follow the text
    EXPECT_EQ(q->m_rcLabel.left, t.pt.x - ext.cx);
    EXPECT_EQ(q->m_rcLabel.top, t.pt.y - ext.cy);
  }
  // a tolerance frame whose leader ends above the top comes inside with its value
  m_pAnalysis->m_Segments.clear();
  // The segment's middle is at (5, 2.4), 96 pixels above row 150. The default leader of 75 pixels
  // would end at row -21, outside the client rectangle.
  auto q = Dimension(CContourQuotation::KIND_STRAIGHTNESS, AddSegment({4, 3.4}, {6, 1.4}));
  q->m_dStoredValue = 0.0123;
  const TRecording r = Record([&](CDC* dc) { EXPECT_EQ(q->Draw(dc, m_view), 1); });
  ASSERT_EQ(r.polylines.size(), 1u);
  for (const POINT& p : r.polylines[0]) {
    EXPECT_GE(p.x, rc.left);
    // Corners are pixels that get drawn, so right and bottom are excluded here, while the text
    // boxes above may touch them.
    EXPECT_LT(p.x, rc.right);
    EXPECT_GE(p.y, rc.top);
    EXPECT_LT(p.y, rc.bottom);
  }
  ASSERT_EQ(r.texts.size(), 1u);
  const LONG half = LabelExtent(*q).cx / 2;
  // The value has to move together with its frame: its whole width stays between the left and
  // right edges, and its baseline below the top one.
  EXPECT_GT(r.texts[0].pt.x - half, r.polylines[0][0].x);
  EXPECT_LT(r.texts[0].pt.x + half, r.polylines[0][1].x);
  EXPECT_GT(r.texts[0].pt.y, r.polylines[0][0].y);
}

// Both segments start at (5, 0), which is therefore the vertex, and they enclose 45 degrees. Each
// type is checked for its arc, its extension lines, the vertex mark and the direction of the text.
TEST_F(DimensionDrawing, AngleTypesRaysVertexMarkAndUprightText) {
  const int flat = AddSegment({5, 0}, {9, 0}), rising = AddSegment({5, 0}, {8, 3});
  const CRealPoint W = Mm({5, 0});
  // Normalised after conversion to device mm, because L and g are device lengths.
  const CRealPoint u1 = NormaliseVector(SubtractVectors(Mm({6, 0}), W));
  const CRealPoint u2 = NormaliseVector(SubtractVectors(Mm({5 + std::sqrt(0.5), std::sqrt(0.5)}), W));
  const double L = 8, g = 1.5;
  // The arc runs counter-clockwise from start to end, so the wide angle is the sharp one with its
  // ends exchanged, and the opposite one negates both rays. Text stands across the bisector and is
  // kept upright: 22.5 - 90 = -67.5 for the sharp angle, 202.5 + 90 = 292.5 for the other two.
  const struct {
    int first, second, type;
    BOOL selected;
    CRealPoint start, end;  // of the arc, device mm
    LONG escapement;
  } cases[] = {
      {flat, rising, CContourQuotation::ANGLE_SHARP, FALSE, AddVectors(W, ScaleVector(u1, L)), AddVectors(W, ScaleVector(u2, L)), -675},
      // the rays exchanged: counter-clockwise from the first to the second is past 180 degrees
      {rising, flat, CContourQuotation::ANGLE_SHARP, TRUE, AddVectors(W, ScaleVector(u1, L)), AddVectors(W, ScaleVector(u2, L)), -675},
      {flat, rising, CContourQuotation::ANGLE_WIDE, TRUE, AddVectors(W, ScaleVector(u2, L)), AddVectors(W, ScaleVector(u1, L)), 2925},
      {flat, rising, CContourQuotation::ANGLE_OPPOSITE, FALSE, SubtractVectors(W, ScaleVector(u1, L)), SubtractVectors(W, ScaleVector(u2, L)), 2925},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " first " << c.first << " selected " << c.selected);
    auto q = Dimension(CContourQuotation::KIND_ANGLE, c.first, c.second);
    q->m_nAngleType = c.type;
    q->m_bSelected = c.selected;
    q->m_dLineLength = L;
    q->m_dLineGap = g;
    const TRecording r = Record([&](CDC* dc) { EXPECT_EQ(q->Draw(dc, m_view), 1); });
    ASSERT_EQ(r.arcs.size(), 1u);
    EXPECT_EQ(r.arcs[0].start, Px(c.start));
    EXPECT_EQ(r.arcs[0].end, Px(c.end));
    // The arc's bounding box is centred on the vertex, with the line length as its radius.
    EXPECT_EQ(r.arcs[0].box.left, Px(CRealPoint(W.x - L, W.y - L)).x);
    EXPECT_EQ(r.arcs[0].box.top, Px(CRealPoint(W.x - L, W.y - L)).y);
    // the vertex mark: a red cross of one pixel, only while selected
    const POINT x = Px(W);
    bool vertical = false, horizontal = false;
    // The number and order of lines vary with type and selection, so the mark is searched for by
    // width and colour instead of by index.
    for (const TLine& l : r.lines) {
      if (l.width != 1 || Rgb(l.colour) != RGB(255, 0, 0)) continue;
      vertical |= l.a == POINT{x.x, x.y - 4} && l.b == POINT{x.x, x.y + 6};
      horizontal |= l.a == POINT{x.x - 4, x.y} && l.b == POINT{x.x + 6, x.y};
    }
    EXPECT_EQ(vertical, bool(c.selected));
    EXPECT_EQ(horizontal, bool(c.selected));
    // extension lines along the rays (negated for the opposite angle) for the wide and opposite types
    const double k = c.type == CContourQuotation::ANGLE_OPPOSITE ? -1 : 1;
    const POINT ext1a = Px(AddVectors(W, ScaleVector(u1, k * g))), ext1b = Px(AddVectors(W, ScaleVector(u1, k * L)));
    bool extension = false;
    // Searched for as well: such a line runs from one gap off the vertex out to the arc, and the
    // sharp type has none.
    for (const TLine& l : r.lines) extension |= l.a == ext1a && l.b == ext1b;
    EXPECT_EQ(extension, c.type != CContourQuotation::ANGLE_SHARP);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].escapement, c.escapement);
    EXPECT_LE(std::fabs(Upright(r.texts[0].escapement)), 90);
    EXPECT_EQ(r.texts[0].text, q->GetLabelText(m_view.numbers));
  }
  // the label's hit rectangle: its text box enlarged by a fifth and turned with the text
  auto q = Dimension(CContourQuotation::KIND_ANGLE, flat, rising);
  const TRecording r = Record([&](CDC* dc) { q->Draw(dc, m_view); });
  const CSize ext = LabelExtent(*q);
  const TText& t = r.texts[0];
  // The box is centred half a text height straight above the label's point, because the text is
  // aligned by its bottom.
  const double a = -67.5 * kPi / 180, cx = t.pt.x, cy = t.pt.y - ext.cy / 2.0;
  // Half of 1.2 times the extent in each direction.
  const double hx = 0.6 * ext.cx, hy = 0.6 * ext.cy;
  // Half the width of the upright rectangle around a turned box: both half sides projected on the
  // axis and added.
  const double wx = std::fabs(hx * std::cos(a)) + std::fabs(hy * std::sin(a));
  const double wy = std::fabs(hx * std::sin(a)) + std::fabs(hy * std::cos(a));
  EXPECT_EQ(q->m_rcLabel.left, RoundToPixel(cx - wx));
  EXPECT_EQ(q->m_rcLabel.right, RoundToPixel(cx + wx));
  EXPECT_EQ(q->m_rcLabel.top, RoundToPixel(cy - wy));
  EXPECT_EQ(q->m_rcLabel.bottom, RoundToPixel(cy + wy));
}

// Checks the dimensions that hang on a single element by a leader. The arc's middle and the
// segment's middle are both (5, 0), so Q serves as the foot of the leader in all cases.
TEST_F(DimensionDrawing, RadiusLeaderAndToleranceFrames) {
  const TQuotationView v = DeviceView();
  const int arc = AddArc({5, -2}, 2, kPi / 4, 3 * kPi / 4);  // its middle at (5, 0)
  const int seg = AddSegment({3, 0}, {7, 0});
  const double L = 8, g = 1.5;
  const CRealPoint Q = Mm({5, 0});
  for (const BOOL lower : {FALSE, TRUE}) {
    SCOPED_TRACE(lower);
    auto q = Dimension(CContourQuotation::KIND_RADIUS, arc);
    q->m_bLowerSide = lower;
    q->m_dLineLength = L;
    q->m_dLineGap = g;
    const TRecording r = Record([&](CDC* dc) { EXPECT_EQ(q->Draw(dc, m_view), 1); });
    // towards the centre (down the screen), or away from it
    const CRealPoint F = PointAtAngle(g + L, lower ? 90 : -90, Q);
    // The leader and the two wings of its head; the head sits on the arc, with its wings running
    // back along the leader.
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0].a, Px(Q));
    EXPECT_EQ(r.lines[0].b, Px(F));
    EXPECT_EQ(r.lines[1].a, Px(Q));  // the head on the arc
    EXPECT_EQ(r.lines[1].b, Px(PointAtAngle(3, (lower ? 90 : -90) + 15, Q)));
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].text, q->GetLabelText(m_view.numbers));
    EXPECT_EQ(r.texts[0].escapement, lower ? -900 : 900);  // along the leader, upright
    // The text is centred on the leader's midpoint.
    EXPECT_EQ(r.texts[0].pt, Px(ScaleVector(AddVectors(Q, F), 0.5)));
  }
  // For a segment the normal side is up the screen, for an arc it is towards the centre, here
  // down. The lower side reverses either.
  const struct {
    int kind, element;
    BOOL lower;
    double leader;  // screen angle from the element
  } frames[] = {{CContourQuotation::KIND_STRAIGHTNESS, seg, FALSE, 90},
                {CContourQuotation::KIND_STRAIGHTNESS, seg, TRUE, -90},
                {CContourQuotation::KIND_FORM, arc, FALSE, -90},  // towards the centre
                {CContourQuotation::KIND_FORM, arc, TRUE, 90}};
  for (const auto& c : frames) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " lower " << c.lower);
    auto q = Dimension(c.kind, c.element);
    q->m_bLowerSide = c.lower;
    q->m_dLineLength = L;
    q->m_dLineGap = g;
    q->m_dStoredValue = 0.0123;
    const CSize ext = LabelExtent(*q);
    const TRecording r = Record([&](CDC* dc) { EXPECT_EQ(q->Draw(dc, m_view), 1); });
    // The leader is L long here, without the extra gap the radius leader has.
    const CRealPoint E = PointAtAngle(L, c.leader, Q);
    const CRealPoint S(E.x - 2 * g, E.y);  // E straight above or below A: the shoulder goes left
    ASSERT_GE(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0].a, Px(Q));
    EXPECT_EQ(r.lines[0].b, Px(E));
    EXPECT_EQ(r.lines[3].a, Px(E));
    EXPECT_EQ(r.lines[3].b, Px(S));
    // cells of h + 2g and w + 2g, h + g high, centred on the shoulder's end
    const double h = ext.cy * v.dMmPerPixelY, w = ext.cx * v.dMmPerPixelX;
    // The frame extends left from the shoulder's end: first the value's cell, then the symbol's
    // cell, which is sized by the text height.
    const double left = S.x - (h + 2 * g) - (w + 2 * g);
    const POINT tl = Px(CRealPoint(left, S.y - (h + g) / 2)), br = Px(CRealPoint(S.x, S.y + (h + g) / 2));
    ASSERT_EQ(r.polylines.size(), 1u);
    const std::vector<POINT> outline{{tl.x, tl.y}, {br.x, tl.y}, {br.x, br.y}, {tl.x, br.y}, {tl.x, tl.y}};
    EXPECT_EQ(r.polylines[0], outline);
    // The separator between the symbol's cell on the left and the value's on the right.
    const int sep = Px(CRealPoint(left + h + 2 * g, S.y)).x;
    EXPECT_EQ(r.lines[4].a, (POINT{sep, tl.y}));
    const int W = sep - tl.x, H = br.y - tl.y;
    if (c.kind == CContourQuotation::KIND_FORM) {
      ASSERT_EQ(r.arcs.size(), 1u);
      // Starting at the right and running counter-clockwise to the left, the arc bulges upwards.
      // Its ends are a sixth of the cell in from the sides; the divisions are on integers, as
      // pixels.
      EXPECT_EQ(r.arcs[0].start, (POINT{sep - W / 6, br.y - H / 4}));
      EXPECT_EQ(r.arcs[0].end, (POINT{tl.x + W / 6, br.y - H / 4}));
    } else {
      EXPECT_TRUE(r.arcs.empty());
      // The straightness symbol is a level stroke over the middle half of its cell.
      EXPECT_EQ(r.lines[5].a, (POINT{tl.x + W / 4, tl.y + H / 2}));
      EXPECT_EQ(r.lines[5].b, (POINT{tl.x + 3 * W / 4, tl.y + H / 2}));
    }
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].align, UINT(TA_BASELINE | TA_CENTER));
    EXPECT_EQ(r.texts[0].bkMode, TRANSPARENT);
    EXPECT_EQ(r.texts[0].escapement, 0);
    // Centred in the value's cell, with the baseline a quarter of the frame height below its
    // middle.
    EXPECT_EQ(r.texts[0].pt, Px(CRealPoint(left + h + 2 * g + (w + 2 * g) / 2, S.y + (h + g) / 4)));
  }
}

// Goes through anchors that do not suit the kind and through views without extent. Draw has to
// return 0, record nothing and leave the label rectangle of the last successful drawing alone.
TEST_F(DimensionDrawing, NothingDrawnWithoutAnchorsOrExtent) {
  const int point = AddPoint(3, 0), seg = AddSegment({3, -1}, {7, 1}), seg2 = AddSegment({3, 1}, {8, 1});
  const int flat = AddSegment({3, 0}, {8, 0}), arc = AddArc({5, -2}, 2, kPi / 4, 3 * kPi / 4);
  const struct {
    int kind, first, second;
  } cases[] = {
      {CContourQuotation::KIND_HORIZONTAL, point, 0},    // a point and no second anchor
      {CContourQuotation::KIND_HORIZONTAL, point, 99},   // a second anchor deleted
      {CContourQuotation::KIND_OBLIQUE, arc, 0},         // not a segment
      {CContourQuotation::KIND_ANGLE, seg, point},       // not two segments
      {CContourQuotation::KIND_ANGLE, seg2, flat},       // parallel
      {CContourQuotation::KIND_RADIUS, seg, 0},          // not an arc
      {CContourQuotation::KIND_STRAIGHTNESS, arc, 0},
      {CContourQuotation::KIND_FORM, seg, 0},
      {9, seg, 0},                                        // no such kind
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " anchors " << c.first << ", " << c.second);
    auto q = Dimension(c.kind, c.first);
    // 99 is a marker, not an identifier: the second anchor is bound normally, then its segment is
    // renumbered so that the lookup fails as it would after deletion.
    if (c.second == 99) {
      q->SetElement(2, m_pAnalysis->FindElementByID(seg));
      m_pAnalysis->m_Segments.front().m_nID = 98;  // as if deleted
    } else if (c.second) {
      q->SetElement(2, m_pAnalysis->FindElementByID(c.second));
    }
    // Arbitrary values that a failed drawing must not overwrite.
    q->m_rcLabel = RECT{1, 2, 3, 4};
    const TRecording r = Record([&](CDC* dc) { EXPECT_EQ(q->Draw(dc, m_view), 0); });
    EXPECT_TRUE(r.Empty());
    EXPECT_EQ(q->m_rcLabel.left, 1);
    EXPECT_EQ(q->m_rcLabel.bottom, 4);
    // Restored before q is destroyed at the end of the pass, so that it finds its anchor again and
    // the later cases can use the segment.
    if (c.second == 99) m_pAnalysis->m_Segments.front().m_nID = seg;
  }
  // a view or a device without extent: nothing, instead of a division by zero
  auto q = Dimension(CContourQuotation::KIND_OBLIQUE, seg);
  q->m_rcLabel = RECT{1, 2, 3, 4};
  // Width and height are zeroed one at a time, because each is a divisor of its own.
  for (const auto& [w, h] : {std::pair{0.0, 7.5}, std::pair{10.0, 0.0}}) {
    TQuotationView empty = m_view;
    empty.dVisibleWidth = w;
    empty.dVisibleHeight = h;
    const TRecording r = Record([&](CDC* dc) { EXPECT_EQ(q->Draw(dc, empty), 0); });
    EXPECT_TRUE(r.Empty());
  }
  // A new memory context holds a one-pixel bitmap until another is selected, and its size rounds
  // to 0 mm.
  CDC tiny;  // one pixel: 0 mm wide
  ASSERT_TRUE(tiny.CreateCompatibleDC(nullptr));
  ASSERT_EQ(tiny.GetDeviceCaps(HORZSIZE), 0);
  EXPECT_EQ(q->Draw(&tiny, m_view), 0);
  EXPECT_EQ(q->m_rcLabel.right, 3);
}

// Draws five kinds with three arrowheads each, and compares the pens, brushes, fonts, colours and
// text settings of the context before and after.
TEST_F(DimensionDrawing, EveryContextSettingRestored) {
  const int seg = AddSegment({3, -1}, {7, 1}), seg2 = AddSegment({3, -1}, {8, 3});
  const int arc = AddArc({5, -2}, 2, kPi / 4, 3 * kPi / 4);
  const struct {
    int kind, first, second;
  } kinds[] = {{CContourQuotation::KIND_HORIZONTAL, seg, 0}, {CContourQuotation::KIND_ANGLE, seg, seg2},
               {CContourQuotation::KIND_RADIUS, arc, 0},     {CContourQuotation::KIND_FORM, arc, 0},
               {CContourQuotation::KIND_STRAIGHTNESS, seg, 0}};
  for (const auto& k : kinds)
    for (int arrow = 0; arrow < 3; ++arrow) {
      SCOPED_TRACE(testing::Message() << "kind " << k.kind << " arrow " << arrow);
      auto q = Dimension(k.kind, k.first, k.second);
      q->m_nArrowKind = arrow;
      // Selection adds the vertex mark to the angle dimension, and position 1 makes a distance
      // label switch to an opaque background, so these extra changes have to be undone too.
      q->m_bSelected = TRUE;
      q->m_nLabelPosition = 1;
      Record([&](CDC* dc) {
        // Set to values that differ from what distance labels use, such as right alignment against
        // their centring, so a setting left behind shows.
        dc->SetTextColor(RGB(1, 2, 3));
        dc->SetBkColor(RGB(4, 5, 6));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextAlign(TA_RIGHT | TA_BASELINE);
        const HGDIOBJ pen = dc->GetCurrentPen()->GetSafeHandle(), brush = dc->GetCurrentBrush()->GetSafeHandle();
        const HGDIOBJ font = dc->GetCurrentFont()->GetSafeHandle();
        EXPECT_EQ(q->Draw(dc, m_view), 1);
        EXPECT_EQ(dc->GetCurrentPen()->GetSafeHandle(), pen);
        EXPECT_EQ(dc->GetCurrentBrush()->GetSafeHandle(), brush);
        EXPECT_EQ(dc->GetCurrentFont()->GetSafeHandle(), font);
        EXPECT_EQ(dc->GetTextColor(), RGB(1, 2, 3));
        EXPECT_EQ(dc->GetBkColor(), RGB(4, 5, 6));
        EXPECT_EQ(dc->GetBkMode(), TRANSPARENT);
        EXPECT_EQ(dc->GetTextAlign(), UINT(TA_RIGHT | TA_BASELINE));
      });
    }
}

// Line thickness and font size count in pixels of 96 dpi and are scaled to the device. At 600 dpi
// the factor is 6.25: 12 becomes 75 and a thickness of 2 becomes 12.5, so 13. At 300 dpi the font
// is 37.5, so 38. A line never gets thinner than one pixel: 0.2 still draws 1.
TEST_F(DimensionDrawing, PenAndFontOnScreenAndOnPaper) {
  const int seg = AddSegment({3, -1}, {7, 1});
  const struct {
    int dpi;
    double thickness;
    int pen;   // pixels
    LONG font;  // height of a 12-pixel label
  } cases[] = {{0, 0.2, 1, -12}, {0, 0.5, 1, -12}, {0, 2, 2, -12}, {600, 0.5, 3, -75}, {600, 2, 13, -75}, {300, 1, 3, -38}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, thickness " << c.thickness);
    auto q = Dimension(CContourQuotation::KIND_HORIZONTAL, seg);
    q->m_dLineThickness = c.thickness;
    // Enlarges the image roughly with the resolution, by integer division: 600 / 96 + 1 = 7.
    const int scale = c.dpi ? c.dpi / 96 + 1 : 1;
    QImage img(400 * scale, 300 * scale, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    if (c.dpi) {
      ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, c.dpi, img.width(), img.height())));
    } else {
      ASSERT_TRUE(dc.CreateOnImage(&img));
    }
    CFont f;
    ASSERT_TRUE(q->CreateLabelFont(f, &dc, 0));
    LOGFONT lf;
    f.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, c.font);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    TQuotationView v = m_view;
    // The client rectangle has to cover the enlarged image, or the profile would be mapped into
    // its corner.
    v.rcClient = RECT{0, 0, img.width(), img.height()};
    ASSERT_TRUE(v.SetDevice(&dc));
    EXPECT_EQ(q->Draw(&dc, v), 1);
    dc.DeleteDC();
    // the dimension line's thickness, across its middle
    const CRealPoint P2 = ProfileToDeviceMm(v, CRealPoint(7, 1));
    // 10 device mm inside the second extension line, at the height of the dimension line, away
    // from arrowheads.
    const POINT mid = DeviceMmToPixel(v, CRealPoint(P2.x - 10, P2.y - q->m_dLineLength));
    // Walks down from 20 scaled pixels above, skips white and counts the pixels that follow. If no
    // line is met the count stays 0 and the check fails.
    int y = mid.y - 20 * scale, run = 0;
    while (y < mid.y + 20 * scale && img.pixel(mid.x, y) == qRgb(255, 255, 255)) ++y;
    while (img.pixel(mid.x, y + run) != qRgb(255, 255, 255)) ++run;
    EXPECT_EQ(run, c.pen);
  }
}

// Tells the arrowheads apart by the colour inside them: kind 0 is open and shows the yellow image,
// 1 is filled with the context's background colour, 2 with black. An unknown kind such as 5 draws
// as 0.
TEST_F(DimensionDrawing, ArrowKindsOnAColouredBackground) {
  const int seg = AddSegment({3, 0}, {7, 0});
  const COLORREF yellow = RGB(255, 255, 0), blue = RGB(0, 0, 160);
  const struct {
    int kind;
    COLORREF inside;
  } cases[] = {{0, yellow}, {1, blue}, {2, RGB(0, 0, 0)}, {5, yellow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto q = Dimension(CContourQuotation::KIND_HORIZONTAL, seg);
    q->m_nArrowKind = c.kind;
    // A long head with a wide opening leaves room for a sample point between its wings and the
    // dimension line.
    q->m_dArrowLength = 5;
    q->m_dArrowAngle = 60;
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(QColor(255, 255, 0));
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    dc.SetBkColor(blue);
    TQuotationView v = m_view;
    ASSERT_TRUE(v.SetDevice(&dc));
    EXPECT_EQ(q->Draw(&dc, v), 1);
    dc.DeleteDC();
    // inside the head at the start: 2/3 of the way back from the tip, off the dimension line
    const CRealPoint B1 = PointAtAngle(q->m_dLineLength, 90, ProfileToDeviceMm(v, CRealPoint(3, 0)));
    // The head is 5 * cos 30 = 4.33 mm deep, so 2.9 mm is two thirds of it. There it is 2.9 * tan
    // 30 = 1.67 mm wide on each side, and 0.9 mm off the line is still inside.
    const POINT tip = DeviceMmToPixel(v, B1), in = DeviceMmToPixel(v, CRealPoint(B1.x + 2.9, B1.y - 0.9));
    const QRgb inside = img.pixel(in.x, in.y);
    EXPECT_EQ(RGB(qRed(inside), qGreen(inside), qBlue(inside)), c.inside);
    // The tip is black for each kind, which confirms that the head is where the sample point
    // assumes it.
    EXPECT_EQ(img.pixel(tip.x, tip.y), qRgb(0, 0, 0));
  }
}
