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

COLORREF Rgb(COLORREF c) { return c & 0xFFFFFF; }

// Screen angle in degrees of the text of a font escapement, within (-180, 180].
double Upright(LONG nEscapement) {
  double a = std::fmod(nEscapement / 10.0, 360);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}

// The extent of the label in its font, unrotated, as a recording context measures it.
CSize LabelExtent(CContourQuotation& q) {
  CMetaFileDC mf;
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  CFont f;
  q.CreateLabelFont(f, &mf, 0);
  CFont* old = mf.SelectObject(&f);
  const CSize ext = mf.GetTextExtent(q.GetLabelText());
  mf.SelectObject(old);
  DeleteEnhMetaFile(mf.CloseEnhanced());
  return ext;
}

}  // namespace

TEST(DimensionGeometry, CoordinateHelpers) {
  TQuotationView iso;
  iso.ptCentre = CRealPoint(5, 0);
  iso.dVisibleWidth = 10;
  iso.dVisibleHeight = 7.5;
  iso.rcClient = RECT{0, 0, 400, 300};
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
  EXPECT_DOUBLE_EQ(v.x, 10);
  EXPECT_DOUBLE_EQ(v.y, 10);
  EXPECT_DOUBLE_EQ(LengthXToDeviceMm(aniso, -2), -20);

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

  const CRealPoint p = PointAtAngle(2, 30, CRealPoint(1, 1));
  EXPECT_NEAR(p.x, 1 + std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(p.y, 0, 1e-12);  // up the screen
  EXPECT_EQ(RoundToPixel(2.5), 3);
  EXPECT_EQ(RoundToPixel(-2.5), -3);
  EXPECT_EQ(RoundToPixel(2.4999999999), 3);  // the bias
}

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
    const CRealPoint b = c.second ? m_pAnalysis->FindElementByID(c.second)->m_ptStart : e->m_ptEnd;
    const CRealPoint P1 = Mm(a), P2 = Mm(b);
    const double L = 8, g = 1.5;
    double d = 0, e1 = L, e2 = L;
    if (c.kind == CContourQuotation::KIND_HORIZONTAL) {
      const double t = std::fabs(b.y - a.y) * 40 * v.dMmPerPixelY;
      const bool secondHigher = b.y > a.y;
      e1 = secondHigher ? (c.lower ? L : t + L) : (c.lower ? t + L : L);
      e2 = secondHigher ? (c.lower ? t + L : L) : (c.lower ? L : t + L);
    } else if (c.kind == CContourQuotation::KIND_VERTICAL) {
      d = 90;
      const double m = (b.x - a.x) * 40 * v.dMmPerPixelX;
      e1 = c.lower ? m + L : L;
      e2 = c.lower ? L : m + L;
    } else {
      d = std::atan2((b.y - a.y) * v.dMmPerPixelY, (b.x - a.x) * v.dMmPerPixelX) * 180 / kPi;
      if (d < 0) d += 360;
    }
    const double p = d + (c.lower ? -90 : 90);
    const TRecording r = Record([&](CDC* dc) { EXPECT_EQ(q->Draw(dc, m_view), 1); });
    ASSERT_EQ(r.lines.size(), 7u);
    const CRealPoint B1 = PointAtAngle(e1, p, P1), B2 = PointAtAngle(e2, p, P2);
    const POINT expected[][2] = {{Px(PointAtAngle(g, p, P1)), Px(PointAtAngle(e1 + g, p, P1))},
                                 {Px(PointAtAngle(g, p, P2)), Px(PointAtAngle(e2 + g, p, P2))},
                                 {Px(B1), Px(B2)}};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.lines[k].a, expected[k][0]) << k;
      EXPECT_EQ(r.lines[k].b, expected[k][1]) << k;
    }
    if (c.kind == CContourQuotation::KIND_HORIZONTAL) EXPECT_EQ(r.lines[2].a.y, r.lines[2].b.y);
    if (c.kind == CContourQuotation::KIND_VERTICAL) EXPECT_EQ(r.lines[2].a.x, r.lines[2].b.x);
    // open heads: two wings from each tip, pointing outwards
    const double dir = std::atan2(-(B2.y - B1.y), B2.x - B1.x) * 180 / kPi;
    const POINT wings[] = {Px(PointAtAngle(3, dir + 15, B1)), Px(PointAtAngle(3, dir - 15, B1)),
                           Px(PointAtAngle(3, dir + 195, B2)), Px(PointAtAngle(3, dir + 165, B2))};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r.lines[3 + k].a, k < 2 ? Px(B1) : Px(B2)) << k;
      EXPECT_EQ(r.lines[3 + k].b, wings[k]) << k;
    }
  }
}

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
    EXPECT_EQ(t.text, q->GetLabelText());
    EXPECT_EQ(t.align, c.align);
    EXPECT_EQ(t.bkMode, c.bkMode);
    EXPECT_EQ(t.height, -12);
    EXPECT_EQ(t.escapement, c.kind == CContourQuotation::KIND_VERTICAL ? 900 : 0);
    // the middle of the dimension line, moved off it by the gap (or by half the text for the middle)
    const bool vertical = c.kind == CContourQuotation::KIND_VERTICAL;
    const double L = q->m_dLineLength, g = q->m_dLineGap;
    const CRealPoint P1 = Mm({3, -1}), P2 = Mm({7, 1});
    CRealPoint B1, B2;
    if (vertical) {
      const double m = 4 * 40 * v.dMmPerPixelX;
      B1 = PointAtAngle(L, 180, P1);
      B2 = PointAtAngle(m + L, 180, P2);
    } else {
      B1 = PointAtAngle(2 * 40 * v.dMmPerPixelY + L, 90, P1);
      B2 = PointAtAngle(L, 90, P2);
    }
    const double u = vertical ? (B1.y > B2.y ? 90 : -90) : 0, s = vertical ? u : 90;
    const CRealPoint M = PointAtAngle(std::hypot(B2.x - B1.x, B2.y - B1.y) / 2, u, B1);
    const CRealPoint anchor = c.position == 0   ? PointAtAngle(g, u + s, M)
                              : c.position == 2 ? PointAtAngle(g, u - s, M)
                                                : PointAtAngle(ext.cy * v.dMmPerPixelY / 2, u - s, M);
    EXPECT_EQ(t.pt, Px(anchor));
    EXPECT_EQ(q->m_rcLabel.left, t.pt.x - ext.cx);
    EXPECT_EQ(q->m_rcLabel.right, t.pt.x + ext.cx);
    EXPECT_EQ(q->m_rcLabel.top, t.pt.y - ext.cy);
    EXPECT_EQ(q->m_rcLabel.bottom, t.pt.y + ext.cy);
  }
}
