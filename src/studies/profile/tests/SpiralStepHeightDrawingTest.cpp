// What the summits height frame draws at 96 dpi: its summits shaded over their tops with the mean
// and detection lines, numbered above or under the graph by the Z display type, the numbers inside
// the frame and apart from each other.
#include <QCoreApplication>
#include <QImage>

#include "Axis.h"
#include "DC.h"
#include "NumbersPrefs.h"
#include "GdiObject.h"
#include "SpiralStepHeightReserve.h"
#include "StandardColors.h"
#include "StyleDescriptor.h"
#include "ZAxisDisplayPrefs.h"
#include "step_height_fixture.h"

namespace step_height_test {
namespace {

using SummitsFrame = CSpiralStepHeightReserve;

const CRect kSummitsFrame(10, 10, 650, 450);

struct SummitsPicture : study_test::Picture {
  SummitsPicture() : study_test::Picture(660, 460) {}
  // A standard colour as the image holds it (without the palette flag).
  static COLORREF Plain(COLORREF c) { return c & 0xFFFFFF; }
};

class SummitsDrawing : public StepHeightTest {
 protected:
  // Bumps of the given heights (nm), widths and period in points, from point 300, on 2501 points.
  std::unique_ptr<SummitsFrame> Bumps(const std::vector<double>& heights, int width, int period) {
    AddProfile(2501, [=](int i) {
      const int k = (i - 300) / period;
      if (i < 300 || k >= static_cast<int>(heights.size())) return 0.0;
      return (i - 300) % period < width ? heights[static_cast<size_t>(k)] : 0.0;
    });
    auto f = BoundFrame<SummitsFrame>(LastPosition(), kSummitsFrame);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
  // The rectangles of the summit numbers as the frame places them, measured in their font.
  static std::vector<CRect> NumberBoxes(SummitsFrame& f, CDC& dc, const CRect& graph) {
    CStyleDescriptor ui;
    LOGFONTW lf{};
    ui.MakeLogFont(lf, &dc);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&font);
    const int size = std::abs(lf.lfHeight);
    const bool below = f.m_pZDisplay->m_nDisplayType == 1;
    std::vector<CRect> boxes;
    for (int j = 0; j < f.m_nbSteps; ++j) {
      const CSize ext = dc.GetTextExtent(FormatDisplayValue(j + 1));
      const int x = graph.left + static_cast<int>(std::lround(f.m_aStepPositions[j] * graph.Width() / 2501.0));
      const int y = below ? graph.bottom + size : graph.top - size - ext.cy;
      boxes.emplace_back(x - ext.cx / 2, y, x + (ext.cx + 1) / 2, y + ext.cy);
    }
    dc.SelectObject(old);
    return boxes;
  }
};

TEST_F(SummitsDrawing, FiveSummitsNumberedByTheZDisplayType) {
  for (const int type : {0, 1}) {
    SCOPED_TRACE(type);
    auto f = Bumps({1000, 2000, 3000, 2000, 1000}, 100, 450);
    ASSERT_EQ(5, f->m_nbSteps);
    f->m_pZDisplay->m_nDisplayType = type;
    SummitsPicture p;
    f->DoDrawings(&p.dc, kSummitsFrame.left, kSummitsFrame.top, kSummitsFrame.right, kSummitsFrame.bottom);
    ASSERT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + QString("/summits_height_type%1.png").arg(type)));
    const CRect graph = f->GetGraphRect(TRUE);
    const COLORREF ink = SummitsPicture::Plain(GetStandardColor(f->m_nAxisColor));
    const std::vector<CRect> boxes = NumberBoxes(*f, p.dc, graph);
    for (size_t j = 0; j < boxes.size(); ++j) {
      const CRect& b = boxes[j];
      // inside the frame, off the graph, on the side the type gives
      EXPECT_TRUE(kSummitsFrame.PtInRect(b.TopLeft()) && b.right <= kSummitsFrame.right && b.bottom <= kSummitsFrame.bottom) << j;
      EXPECT_TRUE(type == 1 ? b.top >= graph.bottom : b.bottom <= graph.top) << j;
      int inked = 0;
      for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) inked += p.At(x, y) == ink;
      EXPECT_GT(inked, 5) << j;
    }
    // each summit is shaded over its top
    const COLORREF shade = SummitsPicture::Plain(GetStandardColor(f->m_MarginColor));
    for (int j = 0; j < 5; ++j) {
      const int x = graph.left + static_cast<int>(std::lround(f->m_aStepPositions[j] * graph.Width() / 2501.0));
      int shaded = 0;
      for (int y = graph.top; y < graph.bottom; ++y) shaded += p.At(x, y) == shade;
      EXPECT_GE(shaded, 1) << j;  // clipped to the graph at its edge
    }
  }
}

TEST_F(SummitsDrawing, NumbersTwentyPixelsApartDoNotOverlap) {
  // 22 summits 90 points apart: about 20 pixels on the graph
  auto f = Bumps(std::vector<double>(22, 1000), 40, 90);
  ASSERT_EQ(22, f->m_nbSteps);
  SummitsPicture p;
  f->DoDrawings(&p.dc, kSummitsFrame.left, kSummitsFrame.top, kSummitsFrame.right, kSummitsFrame.bottom);
  ASSERT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + "/summits_height_close.png"));
  const CRect graph = f->GetGraphRect(TRUE);
  const std::vector<CRect> boxes = NumberBoxes(*f, p.dc, graph);
  EXPECT_LE(boxes[1].left - boxes[0].left, 21);
  for (size_t j = 1; j < boxes.size(); ++j) EXPECT_LE(boxes[j - 1].right, boxes[j].left) << j;
}

}  // namespace
}  // namespace step_height_test
