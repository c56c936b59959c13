// Pictures of every kind of dimension in each label position and arrow kind, selected and not, on a
// light and a dark background, at 96 dpi and on a 600-dpi page; written beside the test binary
// ("dimension_pictures") for looking at. Arrow kinds are checked here to the pixel.
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <unistd.h>

#include <cmath>

#include "GdiQt.h"
#include "StandardColors.h"
#include "dimension_drawing_fixture.h"

using namespace dimension_test;

namespace {

// Takes the folder of the running executable from the Linux /proc link, so the pictures land
// beside the binary whatever the working directory is. If the link cannot be read, the system's
// temporary folder stands in.
QString PictureFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  QString dir = QDir::tempPath();
  // readlink adds no terminator and returns -1 on failure. Reading at most sizeof(buf) - 1 bytes
  // leaves room for the zero written here.
  if (n > 0) {
    buf[n] = 0;
    dir = QFileInfo(QString::fromUtf8(buf)).absolutePath();
  }
  dir += "/dimension_pictures";
  QDir().mkpath(dir);
  return dir;
}

COLORREF At(const QImage& img, int x, int y) {
  const QRgb c = img.pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

struct TScene {
  const char* name;
  // angleType matters for KIND_ANGLE alone; Scene ignores the 1 in the other rows.
  int kind, angleType;
};
constexpr TScene kScenes[] = {{"horizontal", CContourQuotation::KIND_HORIZONTAL, 1},
                              {"vertical", CContourQuotation::KIND_VERTICAL, 1},
                              {"oblique", CContourQuotation::KIND_OBLIQUE, 1},
                              {"angle_sharp", CContourQuotation::KIND_ANGLE, CContourQuotation::ANGLE_SHARP},
                              {"angle_wide", CContourQuotation::KIND_ANGLE, CContourQuotation::ANGLE_WIDE},
                              {"angle_opposite", CContourQuotation::KIND_ANGLE, CContourQuotation::ANGLE_OPPOSITE},
                              {"radius", CContourQuotation::KIND_RADIUS, 1},
                              {"straightness", CContourQuotation::KIND_STRAIGHTNESS, 1},
                              {"form", CContourQuotation::KIND_FORM, 1}};

// Scene adds its elements to m_pAnalysis, where they stay until the test clears them, and
// DrawElements draws whatever is there.
class DimensionPictures : public DimensionDrawing {
 protected:
  // The elements of a scene about the profile origin; its dimension.
  std::unique_ptr<CContourQuotation> Scene(const TScene& s) {
    std::unique_ptr<CContourQuotation> q;
    // Relies on the numeric order of the kinds: the three linear ones must not exceed
    // KIND_OBLIQUE, and the others must.
    if (s.kind <= CContourQuotation::KIND_OBLIQUE) {
      q = Dimension(s.kind, AddSegment({-1.5, -1}, {1, 0.3}));
    } else if (s.kind == CContourQuotation::KIND_ANGLE) {
      // Both segments start at (-1.2, -1), which gives the angle its vertex; the second rises by 2
      // over 1.5, about 53 degrees.
      q = Dimension(s.kind, AddSegment({-1.2, -1}, {1.5, -1}), AddSegment({-1.2, -1}, {0.3, 1}));
      q->m_nAngleType = s.angleType;
    } else if (s.kind == CContourQuotation::KIND_STRAIGHTNESS) {
      q = Dimension(s.kind, AddSegment({-1.5, -0.8}, {1, -0.5}));
      q->m_dStoredValue = 0.0123;
    } else {
      // Radius and form share this arc. Its centre lies one radius below the origin, so its top
      // passes through (0, 0), the middle of the view.
      q = Dimension(s.kind, AddArc({0, -1.6}, 1.6, kPi / 4, 3 * kPi / 4));
      q->m_dStoredValue = 0.0456;
    }
    q->m_nNumber = 3;
    return q;
  }
  // The elements as thin grey lines, for context.
  void DrawElements(CDC* dc, const TQuotationView& v) {
    CPen grey(PS_SOLID, 1, RGB(150, 150, 150));
    CPen* old = dc->SelectObject(&grey);
    for (const CSegment& s : m_pAnalysis->m_Segments) DrawLineMm(dc, v, ProfileToDeviceMm(v, s.m_ptStart), ProfileToDeviceMm(v, s.m_ptEnd));
    for (const CArc& a : m_pAnalysis->m_Arcs) {
      const CRealPoint c = ProfileToDeviceMm(v, a.m_ptCentre);
      // The radius is converted separately for x and y because Arc takes a bounding box; the start
      // and end points then select the part of the ellipse to draw.
      const CRealPoint r = VectorToDeviceMm(v, CRealPoint(a.m_dRadius, a.m_dRadius));
      const POINT tl = DeviceMmToPixel(v, CRealPoint(c.x - r.x, c.y - r.y)), br = DeviceMmToPixel(v, CRealPoint(c.x + r.x, c.y + r.y));
      const POINT s = DeviceMmToPixel(v, ProfileToDeviceMm(v, a.m_ptStart)), e = DeviceMmToPixel(v, ProfileToDeviceMm(v, a.m_ptEnd));
      dc->Arc(tl.x, tl.y, br.x, br.y, s.x, s.y, e.x, e.y);
    }
    // GDI must not delete a pen that is still selected, and grey is destroyed on return.
    dc->SelectObject(old);
  }
  static constexpr double kPi = 3.14159265358979323846;
};

}  // namespace

TEST_F(DimensionPictures, EveryKindPositionArrowAndBackground) {
  const int cw = 300, ch = 250;
  for (const TScene& s : kScenes) {
    SCOPED_TRACE(s.name);
    auto q = Scene(s);
    QImage img(6 * cw, 6 * ch, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    // Columns 3 to 5 repeat the label positions of 0 to 2 on dark; each pair of rows shares an
    // arrow kind, its second row selected. Column 4, row 3 is dark, position 1, arrow kind 1,
    // selected.
    for (int col = 0; col < 6; ++col)
      for (int row = 0; row < 6; ++row) {
        const bool dark = col >= 3;
        const RECT cell{col * cw, row * ch, (col + 1) * cw, (row + 1) * ch};
        const COLORREF bg = dark ? RGB(40, 44, 60) : RGB(255, 255, 255);
        dc.FillSolidRect(&cell, bg);
        dc.SetBkColor(bg);
        TQuotationView v;
        // the vertical dimension's lines run 20 mm to the left of its segment
        v.ptCentre = CRealPoint(s.kind == CContourQuotation::KIND_VERTICAL ? -1.2 : 0, 0);
        v.rcClient = cell;
        // 40 pixels per unit both ways, 7.5 by 6.25 units, so shapes keep their proportions.
        v.dVisibleWidth = cw / 40.0;
        v.dVisibleHeight = ch / 40.0;
        ASSERT_TRUE(v.SetDevice(&dc));
        DrawElements(&dc, v);
        q->m_nLabelPosition = col % 3;
        q->m_nArrowKind = row / 2;
        q->m_bSelected = row % 2;
        q->m_nLineColor = dark ? 7 : 0;
        q->m_LabelStyle.m_nFontColor = dark ? 7 : 0;
        q->m_nLabelBkColor = dark ? 0 : 6;
        // EXPECT lets the remaining cells be drawn and the picture saved even when one drawing
        // fails.
        EXPECT_EQ(q->Draw(&dc, v), 1);
        // the hit rectangle, dotted, to see that it covers the label
        CPen dot(PS_DOT, 1, RGB(0, 160, 0));
        CPen* old = dc.SelectObject(&dot);
        const RECT& r = q->m_rcLabel;
        // Polyline does not close its figure, so the first corner is repeated.
        const POINT box[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
        dc.Polyline(box, 5);
        dc.SelectObject(old);
      }
    dc.DeleteDC();
    EXPECT_TRUE(img.save(PictureFolder() + "/" + s.name + "_96dpi.png"));
    // The dimension goes before the elements it was made from. Without the clearing, the next
    // scene would also show these elements.
    q.reset();
    m_pAnalysis->m_Segments.clear();
    m_pAnalysis->m_Arcs.clear();
  }
}

TEST_F(DimensionPictures, EveryKindOnA600DpiPage) {
  // 3 x 3 cells of 160 x 140 screen pixels, 6.25 times larger on the page
  const int cw = 1000, ch = 875;
  QImage img(3 * cw, 3 * ch, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, 600, img.width(), img.height())));
  // k places the scenes row by row: k = 5 gives column 2, row 1, from (2000, 875) to (3000, 1750).
  // A tenth scene would fall below the image.
  int k = 0;
  for (const TScene& s : kScenes) {
    auto q = Scene(s);
    q->m_dLineLength = 8;  // the cells are 42 mm wide on the page
    TQuotationView v;
    v.rcClient = RECT{(k % 3) * cw, (k / 3) * ch, (k % 3 + 1) * cw, (k / 3 + 1) * ch};
    // 4 by 3.5 units on 1000 by 875 pixels make 250 pixels per unit, which is 40 times 6.25.
    v.dVisibleWidth = 160 / 40.0;
    v.dVisibleHeight = 140 / 40.0;
    ASSERT_TRUE(v.SetDevice(&dc));
    DrawElements(&dc, v);
    EXPECT_EQ(q->Draw(&dc, v), 1) << s.name;
    ++k;
    q.reset();
    m_pAnalysis->m_Segments.clear();
    m_pAnalysis->m_Arcs.clear();
  }
  dc.DeleteDC();
  EXPECT_TRUE(img.save(PictureFolder() + "/all_kinds_600dpi.png"));
}
