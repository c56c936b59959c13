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
QImage Picture(Frame& f) { return study_test::DrawnPicture(f, 660, 460, kFrame); }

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
    const int h = study_test::ExpectListFitsItsBand(*f, img, kFrame);
    EXPECT_EQ(100 + h, f->GetMinHeight());
  }
}

}  // namespace
}  // namespace distance_test
