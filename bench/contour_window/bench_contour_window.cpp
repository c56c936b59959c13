// The contour window's contents for a 1,000,000-sample profile with 100 segments, 100 arcs and 50
// dimensions drawn into 1600 x 1200, against one polyline of 1600 points plus the same dimensions
// alone: what walking every sample costs once the samples that share a pixel are skipped.
#include <benchmark/benchmark.h>

#include <QImage>

#include <stdlib.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ContourWindow.h"
#include "DC.h"
#include "KXMatrix16.h"
#include "QuotationGeometry.h"

namespace {

// Builds a contour scene straight in the analysis data, then times drawing it whole and drawing a
// plain polyline with the same dimensions. TScene fills the points first, lays segments and arcs
// over them, and only then makes the window and adds the dimensions, which need selected segments
// to refer to. Both benchmarks build their own scene before timing and draw into an image of the
// same size.
constexpr int kSamples = 1000000, kElements = 100, kDimensions = 50;

void UsePrivateRegistry() {
  static const bool done = [] {
    // mkdtemp replaces the trailing X characters in place, so the path needs a writable string. If
    // it fails, the variable is left as it was.
    std::string dir = "/tmp/qbench-registry-XXXXXX";
    if (mkdtemp(dir.data())) setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

struct TScene {
  // The 16-sample matrix only serves to construct the settings; the million points go into the
  // analysis directly. The settings point to this profile and the window to the settings, so the
  // member order matters: destruction runs window, settings, profile.
  CKXMatrix16 profile{16, 1};
  std::unique_ptr<CContourWindowSettings> settings;
  std::unique_ptr<CContourWindow> window;

  TScene() {
    // Runs before the settings and the window exist, so neither can look up the registry folder
    // before it is set.
    UsePrivateRegistry();
    settings = std::make_unique<CContourWindowSettings>(&profile);
    CContourAnalysis& a = *settings->m_pAnalysis;
    a.m_Points.resize(kSamples);
    for (int i = 0; i < kSamples; ++i) {
      const double x = i * 1e-4;
      a.m_Points[i] = CRealPoint(x, std::sin(x) + 1e-3 * std::sin(37.0 * x));
    }
    // 1,000,000 / 200 = 5000 points per element. Segment k takes 10000k to 10000k + 4999 and arc k
    // the next 5000, so the last arc, k = 99, ends at 999999, the last valid index.
    const int span = kSamples / (2 * kElements);
    for (int k = 0; k < kElements; ++k) {
      CSegment s;
      const int first = 2 * k * span, last = first + span - 1;
      s.SetFromPoints(a.m_Points[first], a.m_Points[last]);
      s.m_nStartIndex = first;
      s.m_nEndIndex = last;
      s.m_nID = a.GetNextID();
      a.m_Segments.push_back(s);
      CArc c = a.MakeArc(last + 1, last + span);
      c.m_nID = a.GetNextID();
      a.m_Arcs.push_back(c);
    }
    window = std::make_unique<CContourWindow>(nullptr, settings.get());
    for (int i = 0; i < kDimensions; ++i) {
      a.m_Segments[i % kElements].m_bSelected = TRUE;
      // The kinds take turns through three consecutive values from KIND_HORIZONTAL on: of the 50
      // dimensions, 17, 17 and 16 fall to them.
      window->AddQuotation(CContourQuotation::KIND_HORIZONTAL + i % 3);
    }
    // x runs from 0 to 99.9999 and y stays within 1.001 of zero, so a view 100 wide and 4 high
    // centred on (50, 0) holds the whole contour and no sample is left out of view.
    settings->SetView(CRealPoint(50, 0), CRealPoint(100, 4));
  }
};

void BM_ContourContents(benchmark::State& state) {
  TScene scene;
  QImage img(1600, 1200, QImage::Format_RGB32);
  CDC dc;
  dc.CreateOnImage(&img);
  const RECT rect{0, 0, 1600, 1200};
  for (auto _ : state) {
    scene.window->DrawContents(&dc, rect);
    // Makes the compiler treat the drawn pixels as read, so the writes cannot be dropped.
    benchmark::ClobberMemory();
  }
  dc.DeleteDC();
}
BENCHMARK(BM_ContourContents)->Unit(benchmark::kMillisecond);

// One polyline across the width and the dimensions alone.
void BM_PolylineAndDimensions(benchmark::State& state) {
  TScene scene;
  QImage img(1600, 1200, QImage::Format_RGB32);
  CDC dc;
  dc.CreateOnImage(&img);
  const RECT rect{0, 0, 1600, 1200};
  std::vector<POINT> line(1600);
  for (int x = 0; x < 1600; ++x) line[x] = POINT{x, 600 + static_cast<LONG>(300 * std::sin(x * 0.004))};
  TQuotationView view;
  // Centre and extent are copied from the scene's settings, so the dimensions are placed for the
  // same view as in the other benchmark.
  view.ptCentre = scene.settings->m_ptCentre;
  view.dVisibleWidth = scene.settings->m_Extent.x;
  view.dVisibleHeight = scene.settings->m_Extent.y;
  view.rcClient = rect;
  view.bIsotropic = FALSE;
  view.SetDevice(&dc);
  for (auto _ : state) {
    dc.FillSolidRect(&rect, RGB(0, 0, 0));
    dc.Polyline(line.data(), 1600);
    for (int i = 0; i < scene.window->GetQuotationCount(); ++i) scene.window->GetQuotation(i).Draw(&dc, view);
    benchmark::ClobberMemory();
  }
  dc.DeleteDC();
}
BENCHMARK(BM_PolylineAndDimensions)->Unit(benchmark::kMillisecond);

}  // namespace
