// What the distance frame draws at 96 dpi: pictures of its layouts, the results list inside its band
// under the graph, the frame's minimum height holding the list.
#include <QCoreApplication>
#include <QImage>

#include "DC.h"
#include "Mask.h"
#include "distance_fixture.h"
#include "resource.h"

namespace distance_test {
namespace {

using Frame = C2DDistanceMeasurementReserve;

const CRect kFrame(10, 10, 650, 450);

// The frame drawn onto a white picture.
QImage Picture(Frame& f) {
  QImage img(660, 460, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  EXPECT_TRUE(dc.CreateOnImage(&img));
  f.DoDrawings(&dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  dc.DeleteDC();
  return img;
}

TEST_F(DistanceTest, LayoutsDrawTheirListUnderTheGraph) {
  const struct {
    const char* name;
    std::function<void(Frame&)> set;
    int columns;  // of the results list, in table columns
  } cases[] = {
      {"new_frame", [](Frame&) {}, 2},
      {"three_pairs_all_values",
       [](Frame& f) {
         for (int v = 0; v < DISTANCE_VALUE_COUNT; ++v) f.m_Descriptors[v]->m_bVisible = TRUE;
         f.m_nNbMeasures = 3;
         f.ActivatePairs();
         const double positions[6] = {0.05, 0.2, 0.35, 0.5, 0.7, 0.95};
         for (int k = 0; k < 6; ++k) f.m_Bars[k].SetPosition(positions[k]);
         f.RebuildBarMovers();
       },
       4},
      {"coordinates_extremums",
       [](Frame& f) {
         f.OnCommand(ID_DISTANCE_COORDINATES);
         f.OnCommand(ID_MEASURE_EXTREMUMS);
         f.m_dCursorPos = 0.4;
         f.ComputeMeasure();
       },
       3},
      {"coordinates_cursor",
       [](Frame& f) {
         f.OnCommand(ID_DISTANCE_COORDINATES);
         f.m_dCursorPos = 0.6;
         f.ComputeMeasure();
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // an arc with a bump, 3 mm at 1 µm
    AddProfile(3001, [](int i) {
      const double x = (i - 1500) * 0.001;
      return (std::sqrt(25.0 - x * x) - 5.0) * 1e5 + (i > 2000 && i < 2300 ? 8000 : 0);
    });
    auto f = NewFrame();
    c.set(*f);
    const QImage img = Picture(*f);
    ASSERT_TRUE(img.save(QCoreApplication::applicationDirPath() + "/distance_" + c.name + ".png"));
    ASSERT_TRUE(f->m_pListText);
    EXPECT_EQ(3 * c.columns, f->m_pListText->GetColumnCount());
    const CRect graph = f->GetGraphRect(TRUE), results = f->GetResultsRect();
    const int w = f->m_pListText->GetWidth(), h = f->m_pListText->GetHeight();
    EXPECT_GT(w, 0);
    EXPECT_LE(graph.bottom, results.top);
    EXPECT_LE(results.top + 4 + h, results.bottom);
    EXPECT_LE(results.left + w, results.right);
    EXPECT_LE(results.bottom, kFrame.bottom);
    EXPECT_EQ(100 + h, f->GetMinHeight());
    // nothing drawn in the band past the measured list: the texts are as wide as measured
    int beyond = 0;
    for (int y = results.top; y < results.bottom && y < img.height(); ++y)
      for (int x = results.left + w; x < results.right && x < img.width(); ++x) beyond += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(0, beyond);
  }
}

}  // namespace
}  // namespace distance_test
