// Code 52 of an acquisition: 250 points written into a 100,000-point profile, revealed, and the
// curve drawn from the block's first point on, against drawing the whole curve of the frame once.
// The block should cost a small fraction of the whole drawing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "AcquisitionRefreshing.h"
#include "DC.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"

namespace {

// Times one step of a live acquisition, a block written into a long profile and the curve redrawn
// from there, against one drawing of the whole curve. CAcquisitionRefreshing finds the document
// through a static hook, writes the block and reveals it; CCurveFrame then turns the samples into
// a polyline. Start must come before the block is allocated, since the block's length is read from
// m_nStep.
constexpr int kPoints = 100000;
constexpr int kBlock = 250;
constexpr int kWidth = 800, kHeight = 400;

// A profile frame reduced to its curve: one polyline vertex per point from the first one asked.
class CCurveFrame : public CReserve, public IAcquisitionPlot {
 public:
  explicit CCurveFrame(const CKXMatrix16* p) : m_pProfile(p) { SetRect(CRect(0, 0, kWidth, kHeight)); }
  int GetPlotWidth() const override { return kWidth; }
  // The first block asks for point -1, which becomes 0; leaving partial mode goes back to the
  // whole curve.
  void SetPartialDrawing(BOOL bPartial, int nFirst) override { m_nFirst = bPartial ? std::max(0, nFirst) : 0; }
  // Draws up to the end, or to the first non-measured point once kBlock + 1 points are taken. x
  // scales the index to the width: 125 points share a pixel column, so 250 points span two. y
  // stays within 1 to 399, as the remainder lies between -199 and 199. m_nFirst must not exceed
  // the point count, or the reserved size wraps.
  void DrawCurve(CDC* pDC) const {
    const int n = m_pProfile->GetNx();
    const LONG* z = m_pProfile->GetSamples();
    const CMask* mask = m_pProfile->GetMask();
    std::vector<POINT> points;
    points.reserve(static_cast<size_t>(n - m_nFirst));
    for (int i = m_nFirst; i < n; ++i) {
      if (mask && mask->Cell(i, 0) != MASK_MEASURED && i >= m_nFirst + kBlock + 1) break;
      points.push_back({static_cast<LONG>(static_cast<long long>(i) * kWidth / n), static_cast<LONG>(kHeight / 2 - z[i] % (kHeight / 2))});
    }
    if (points.size() > 1) pDC->Polyline(points.data(), static_cast<int>(points.size()));
  }
  const CKXMatrix16* m_pProfile;
  int m_nFirst = 0;
};

// The hook is a plain function pointer and carries no state, so the benchmark's local document is
// reached through this global.
CKXDocument* g_doc = nullptr;
CKXDocument* Document() { return g_doc; }

void BM_AcquisitionBlock(benchmark::State& state) {
  CKXDocument doc;
  g_doc = &doc;
  CAcquisitionRefreshing::s_pfnActiveDocument = &Document;
  auto* profile = new CKXMatrix16(kPoints, 1);
  doc.AddToBank(nullptr, profile, TRUE);
  auto* frame = new CCurveFrame(profile);
  doc.m_Reserves.AddTail(frame);
  CAcquisitionRefreshing r;
  r.Start(kBlock * 4, 250);
  std::vector<LONG> block(static_cast<size_t>(r.m_nStep));
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<LONG>(i * 37 % 200);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  CBitmap* old = dc.SelectObject(&bitmap);
  int first = 0;
  for (auto _ : state) {
    r.Update(first, block.data(), static_cast<int>(block.size()), nullptr);
    // Starting one point back joins the new block to the last point of the previous one.
    frame->SetPartialDrawing(TRUE, first - 1);
    frame->DrawCurve(&dc);
    frame->SetPartialDrawing(FALSE, 0);
    first += r.m_nStep;
    // Starts again before a block could run past the profile; the restart is kept out of the
    // measured time.
    if (first + r.m_nStep >= kPoints) {
      state.PauseTiming();
      r.Start(kBlock * 4, 250);
      first = 0;
      state.ResumeTiming();
    }
  }
  dc.SelectObject(old);
  CAcquisitionRefreshing::s_pfnActiveDocument = nullptr;
  g_doc = nullptr;
  state.counters["points"] = r.m_nStep;
}
BENCHMARK(BM_AcquisitionBlock)->Unit(benchmark::kMicrosecond);

void BM_WholeCurve(benchmark::State& state) {
  CKXMatrix16 profile(kPoints, 1);
  for (int i = 0; i < kPoints; ++i) profile.GetSamples()[i] = i * 37 % 200;
  CCurveFrame frame(&profile);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  CBitmap* old = dc.SelectObject(&bitmap);
  for (auto _ : state) frame.DrawCurve(&dc);
  dc.SelectObject(old);
}
BENCHMARK(BM_WholeCurve)->Unit(benchmark::kMicrosecond);

}  // namespace
