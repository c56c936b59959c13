// What the distance measurement draws at 96 dpi and how its cursor follows the mouse: pictures of
// each kind, the labels kept inside the image, the snapping of a dragged point to sample centres,
// the whole cursor kept inside the image, and a one-column studiable without decorations.
#include <QCoreApplication>
#include <QImage>
#include <cmath>

#include "DC.h"
#include "GdiQt.h"
#include "Mask.h"
#include "StandardColors.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace {

const CRect kMeasureFrame(20, 20, 420, 400);

class MeasurementDrawingTest : public SurfaceStudyTest {
 protected:
  std::unique_ptr<CMeasurementReserve> Frame(int nx, int ny) {
    AddSurface(nx, ny, [](int i, int j) { return 200.0 * i + 150.0 * j + 3000.0 * std::sin(i / 7.0); });
    return NewFrame<CMeasurementReserve>(LastPosition(), kMeasureFrame);
  }
  static void Draw(CMeasurementReserve& f, Picture& pic, const char* name) {
    f.DoDrawings(&pic.dc, kMeasureFrame.left, kMeasureFrame.top, kMeasureFrame.right, kMeasureFrame.bottom);
    pic.Save(std::string("measurement_") + name + ".png");
  }
};

TEST_F(MeasurementDrawingTest, EachKindPictures) {
  auto f = Frame(80, 60);
  CKXMatrix16* m = dynamic_cast<CKXMatrix16*>(f->GetNodeStudiable());
  m->NewMask();
  for (int j = 0; j < 60; ++j)
    for (int i = 0; i < 80; ++i) m->GetMask()->Cell(i, j) = (i - 60) * (i - 60) + (j - 15) * (j - 15) < 60 ? MASK_NOT_MEASURED : MASK_MEASURED;
  f->InitReserve();
  const struct {
    const char* name;
    UINT kind;
    BOOL extremums;
  } cases[] = {{"distance", ID_SNAKE_OBLIQUE, FALSE}, {"point_extremums", ID_SNAKE_ONE_POINT, TRUE},
               {"angle", ID_SNAKE_THREE_POINTS, FALSE}};
  for (const auto& c : cases) {
    f->OnCommand(c.kind);
    f->m_bDisplayExtremums = c.extremums;
    f->Refresh();
    Picture pic, bare;
    Draw(*f, pic, c.name);
    // The cursor's first point shows: the picture differs there from one drawn without the cursor.
    std::unique_ptr<CSnake> cursor = std::move(f->m_pCursor);
    f->DoDrawings(&bare.dc, kMeasureFrame.left, kMeasureFrame.top, kMeasureFrame.right, kMeasureFrame.bottom);
    f->m_pCursor = std::move(cursor);
    const CPoint p = f->m_pCursor->GetDevicePointBuffer()[0];
    EXPECT_NE(bare.img.pixel(p.x, p.y), pic.img.pixel(p.x, p.y)) << c.name;
  }
}

TEST_F(MeasurementDrawingTest, DraggedPointSnapsToSampleCentres) {
  auto f = Frame(20, 10);
  const CRect image = f->GetImageRect(f->m_rect);
  const double lx = (image.right - image.left + 1.0) / 20, ly = (image.bottom - image.top + 1.0) / 10;
  const CPoint p1 = f->m_pCursor->GetDevicePointBuffer()[0];
  f->OnLButtonDown(MK_LBUTTON, p1.x, p1.y);
  ASSERT_EQ(CMeasurementReserve::DRAG_POINT, f->m_nDragMode);
  EXPECT_TRUE(f->m_dragClip.IsHeld());
  for (const CPoint& to : {CPoint(image.left + 3, image.top + 2), CPoint(image.left + 57, image.top + 41),
                           CPoint(image.right + 200, image.bottom + 90)}) {
    f->OnMouseMove(MK_LBUTTON, to.x, to.y);
    const CPoint now = f->m_pCursor->GetDevicePointBuffer()[0];
    // Every position is the centre of the cell it lies in, and inside the image.
    const int column = static_cast<int>((now.x - image.left) / lx), row = static_cast<int>((now.y - image.top) / ly);
    EXPECT_EQ(static_cast<int>(image.left + lx * (column + 0.5)), now.x) << to.x;
    EXPECT_EQ(static_cast<int>(image.top + ly * (row + 0.5)), now.y) << to.y;
    EXPECT_TRUE(image.PtInRect(now)) << to.x;
  }
  EXPECT_EQ(19, f->m_pCursor->GetDevicePointBuffer()[0].x > 0 ? dynamic_cast<CKXMatrix16*>(f->GetNodeStudiable())
                                                                    ->XIndexFromFraction(f->m_CursorPoints[0].x)
                                                              : -1);
  f->OnLButtonUp(0, 0, 0);
  EXPECT_EQ(CMeasurementReserve::DRAG_NONE, f->m_nDragMode);
  EXPECT_FALSE(f->m_dragClip.IsHeld());
}

// A frame that goes mid-drag puts back the clip in force before the press.
TEST_F(MeasurementDrawingTest, FrameGoneMidDragPutsTheClipBack) {
  RECT before{};
  ::GetClipCursor(&before);
  auto f = Frame(20, 10);
  const CPoint p1 = f->m_pCursor->GetDevicePointBuffer()[0];
  f->OnLButtonDown(MK_LBUTTON, p1.x, p1.y);
  ASSERT_TRUE(f->m_dragClip.IsHeld());
  RECT during{};
  ::GetClipCursor(&during);
  EXPECT_NE(CRect(before), CRect(during));
  f.reset();
  RECT after{};
  ::GetClipCursor(&after);
  EXPECT_EQ(CRect(before), CRect(after));
}

TEST_F(MeasurementDrawingTest, WholeCursorStaysInsideTheImage) {
  auto f = Frame(40, 40);
  const CPoint* p = f->m_pCursor->GetDevicePointBuffer();
  const CPoint mid((p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2);
  const double width = f->m_CursorPoints[1].x - f->m_CursorPoints[0].x;
  f->OnLButtonDown(MK_LBUTTON, mid.x, mid.y);
  ASSERT_EQ(CMeasurementReserve::DRAG_CURSOR, f->m_nDragMode);
  for (int k = 1; k <= 5; ++k) f->OnMouseMove(MK_LBUTTON, mid.x + 100 * k, mid.y - 100 * k);
  f->OnLButtonUp(0, 0, 0);
  EXPECT_NEAR(width, f->m_CursorPoints[1].x - f->m_CursorPoints[0].x, 0.01);
  EXPECT_NEAR(1.0, f->m_CursorPoints[1].x, 0.01);
  EXPECT_NEAR(0.0, f->m_CursorPoints[1].y, 0.01);
  // Labels turn inwards at the edge: label 2's white box lies in the image's corner, below and
  // left of its point.
  Picture pic;
  Draw(*f, pic, "at_the_edge");
  const CRect image = f->GetImageRect(f->m_rect);
  int white = 0;
  for (int y = image.top + 1; y < image.top + 13; ++y)
    for (int x = image.right - 14; x < image.right; ++x) white += (pic.img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
  EXPECT_GT(white, 30);
}

TEST_F(MeasurementDrawingTest, OneColumnStudiableDrawsNoDecorations) {
  auto f = Frame(1, 30);
  Picture pic;
  Draw(*f, pic, "one_column");
  EXPECT_FALSE(f->m_CursorPoints.empty());
  const CPoint p1 = f->m_pCursor->GetDevicePointBuffer()[0];
  const double y0 = f->m_CursorPoints[0].y;
  f->OnLButtonDown(MK_LBUTTON, p1.x, p1.y);
  EXPECT_EQ(CMeasurementReserve::DRAG_POINT, f->m_nDragMode);
  f->OnMouseMove(MK_LBUTTON, p1.x, p1.y + 40);
  f->OnLButtonUp(0, 0, 0);
  EXPECT_GT(f->m_CursorPoints[0].y, y0 + 0.05) << y0;
}

}  // namespace
}  // namespace surface_test

namespace surface_test {
namespace {

// Both frames on a 600-dpi page: everything scaled by 600 / 96 from the screen layout.
TEST_F(MeasurementDrawingTest, BothFramesPrintedAt600Dpi) {
  auto measure = Frame(40, 30);
  auto abbott = NewFrame<CAbbottReserve>(LastPosition(), kMeasureFrame);
  QImage page(2800, 2600, QImage::Format_RGB32);
  auto print = [&](CMetrologyReserve& f) {
    page.fill(Qt::white);
    CDC dc;
    EXPECT_TRUE(dc.Attach(QGdiCreatePreviewDC(&page, 600, 2800, 2600)));
    f.DoDrawings(&dc, kMeasureFrame.left, kMeasureFrame.top, kMeasureFrame.right, kMeasureFrame.bottom);
    dc.DeleteDC();
  };
  auto scaled = [](int v) { return MulDiv(v, 600, 96); };
  // The bearing-ratio curve reaches the right edge of the scaled graph.
  print(*abbott);
  page.save(QCoreApplication::applicationDirPath() + "/abbott_printed.png");
  const CRect graph = abbott->GetGraphRect(TRUE);
  int right = -1;
  const QRgb red = qRgb(GetRValue(GetStandardColor(abbott->m_CurveColor)), GetGValue(GetStandardColor(abbott->m_CurveColor)),
                        GetBValue(GetStandardColor(abbott->m_CurveColor)));
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.pixel(x, y) == red) right = std::max(right, x);
  EXPECT_GT(right, scaled(graph.right) - 12);
  EXPECT_LE(right, scaled(graph.right) + 8);
  // The measurement: label 1's box around its scaled place, black.
  print(*measure);
  page.save(QCoreApplication::applicationDirPath() + "/measurement_printed.png");
  const CPoint p1 = measure->m_pCursor->GetDevicePointBuffer()[0];
  int black = 0;
  for (int y = scaled(p1.y) - 120; y < scaled(p1.y) + 120; ++y)
    for (int x = scaled(p1.x) - 120; x < scaled(p1.x) + 120; ++x) black += (page.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
  EXPECT_GT(black, 200);
  measure->m_bPrintable = FALSE;
  print(*measure);
  EXPECT_EQ(qRgb(255, 255, 255), page.pixel(scaled(p1.x), scaled(p1.y))) << "not printable: only the base draws";
}

}  // namespace
}  // namespace surface_test
