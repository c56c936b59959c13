// 1,000 contour dimensions of every kind drawn into a 1600 x 1200 bitmap, against 1,000 times the
// strokes and the text of one distance drawn straight: what the dimensions' own bookkeeping (device
// millimetres, fonts made per label, saved and restored settings) costs over the drawing itself.
#include <benchmark/benchmark.h>

#include <QImage>

#include <stdlib.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ContourAnalysis.h"
#include "ContourQuotation.h"
#include "DC.h"
#include "QuotationGeometry.h"

namespace {

// Times 1,000 contour dimensions drawn through their own Draw against plain lines and texts sent
// straight to a device context. TScene puts two segments and an arc into one analysis and ties
// each dimension to them by ID; the view stays the same throughout. The settings store has to be
// redirected before the scene is built. Both benchmarks go through kDimensions items per
// iteration, so a result in milliseconds reads as microseconds per item.
constexpr int kDimensions = 1000;

// The profile settings live in a private store for the run.
void UsePrivateRegistry() {
  // The static's initialiser runs once per process, however often the function is called. mkdtemp
  // writes the final name over the X characters in the string's own buffer; if it fails, the
  // variable keeps its earlier value.
  static const bool done = [] {
    std::string dir = "/tmp/qbench-registry-XXXXXX";
    if (mkdtemp(dir.data())) setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

// The order of the members matters: analysis holds the address of profile and the dimensions that
// of analysis, so each is destroyed before what it points to.
struct TScene {
  CKXMatrix16 profile{20, 1};
  CContourAnalysis analysis{&profile};
  std::vector<std::unique_ptr<CContourQuotation>> dimensions;
  TQuotationView view;

  TScene() {
    auto segment = [&](CRealPoint a, CRealPoint b) {
      CSegment s;
      s.SetFromPoints(a, b);
      s.m_strUnit = u"mm";
      s.m_nID = analysis.GetNextID();
      analysis.m_Segments.push_back(s);
      return s.m_nID;
    };
    CArc arc;
    arc.m_ptCentre = CRealPoint(20, -5);
    arc.m_dRadius = 5;
    arc.m_ptStart = CRealPoint(20 + 5 * std::cos(0.8), -5 + 5 * std::sin(0.8));
    arc.m_ptEnd = CRealPoint(20 - 5 * std::cos(0.8), -5 + 5 * std::sin(0.8));
    arc.m_strUnit = u"mm";
    arc.m_nID = analysis.GetNextID();
    analysis.m_Arcs.push_back(arc);
    const int flat = segment({5, 0}, {35, 0}), rising = segment({5, 0}, {25, 12});
    for (int i = 0; i < kDimensions; ++i) {
      auto q = std::make_unique<CContourQuotation>();
      q->SetAnalysis(&analysis);
      // Seven kinds against three arrow forms repeat after 21 dimensions, so every kind meets
      // every arrow. The label position has the same remainder and moves in step with the arrow.
      q->m_nKind = i % 7 + 1;
      q->m_nArrowKind = i % 3;
      q->m_nLabelPosition = i % 3;
      const bool onArc = q->m_nKind == CContourQuotation::KIND_RADIUS || q->m_nKind == CContourQuotation::KIND_FORM;
      q->SetElement(1, analysis.FindElementByID(onArc ? arc.m_nID : (i % 2 ? rising : flat)));
      if (q->m_nKind == CContourQuotation::KIND_ANGLE) q->SetElement(2, analysis.FindElementByID(flat == q->GetFirstElement() ? rising : flat));
      dimensions.push_back(std::move(q));
    }
    view.ptCentre = CRealPoint(20, 0);
    view.dVisibleWidth = 40;
    view.dVisibleHeight = 30;
    view.rcClient = RECT{0, 0, 1600, 1200};
  }
};

void BM_DimensionsDrawn(benchmark::State& state) {
  UsePrivateRegistry();
  TScene scene;
  QImage img(1600, 1200, QImage::Format_RGB32);
  CDC dc;
  dc.CreateOnImage(&img);
  for (auto _ : state) {
    for (auto& q : scene.dimensions) q->Draw(&dc, scene.view);
    benchmark::ClobberMemory();
  }
  dc.DeleteDC();
}
BENCHMARK(BM_DimensionsDrawn)->Unit(benchmark::kMillisecond);

// The strokes of one distance with open arrows (7 lines) and its label, 1,000 times.
void BM_PlainLinesAndTexts(benchmark::State& state) {
  QImage img(1600, 1200, QImage::Format_RGB32);
  CDC dc;
  dc.CreateOnImage(&img);
  CFont font;
  LOGFONT lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_BOLD;
  font.CreateFontIndirect(&lf);
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextAlign(TA_BOTTOM | TA_CENTER);
  const CString text(u"12.3 mm");
  for (auto _ : state) {
    for (int i = 0; i < kDimensions; ++i) {
      // x runs from 200 to 999 and y from 300 to 799, so the strokes reach at most x = 1399 and
      // stay inside the image.
      const int x = 200 + i % 800, y = 300 + i % 500;
      const POINT strokes[7][2] = {{{x, y}, {x, y - 80}}, {{x + 400, y}, {x + 400, y - 80}}, {{x, y - 75}, {x + 400, y - 75}},
                                   {{x, y - 75}, {x + 11, y - 78}}, {{x, y - 75}, {x + 11, y - 72}},
                                   {{x + 400, y - 75}, {x + 389, y - 78}}, {{x + 400, y - 75}, {x + 389, y - 72}}};
      for (const auto& s : strokes) {
        dc.MoveTo(s[0]);
        dc.LineTo(s[1]);
      }
      dc.TextOut(x + 200, y - 83, text);
    }
    benchmark::ClobberMemory();
  }
  // The font is destroyed before dc, so it must be deselected first.
  dc.SelectObject(old);
  dc.DeleteDC();
}
BENCHMARK(BM_PlainLinesAndTexts)->Unit(benchmark::kMillisecond);

}  // namespace
