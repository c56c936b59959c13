// 1,000 republications of 50 values by one study, with 20 tolerance-limits frames following 20 of
// them (each told and refreshed at every republication), and with no frame following any.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "ResultTrackingReserve.h"
#include "StandardColors.h"

namespace {

constexpr int kValues = 50;
constexpr int kFrames = 20;
constexpr int kRepublications = 1000;
constexpr int kStudy = 1;

// Measuring the frames' lines needs fonts: no display is asked for.
const bool kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

CString Name(int i) {
  CString s;
  s.Format(u"Value %d", i);
  return s;
}

void Republish(CResultManager& results, int nCycle) {
  results.MarkResultsStale(kStudy);
  for (int i = 0; i < kValues; ++i) results.AddResult(kStudy, Name(i), u"\u00B5m", nCycle * 0.001 + i, CString());
  results.PurgeStaleResults(kStudy);
}

void Run(benchmark::State& state, int nFrames) {
  (void)kOffscreen;
  CKXDocument doc;
  CreateDefaultPalettes(doc.m_Palettes);
  doc.m_nPaletteCount = 4;
  auto* profile = new CKXMatrix16(100, 1);
  doc.AddToBank(nullptr, profile, FALSE);
  CResultManager& results = *doc.m_pResultManager;
  Republish(results, 0);
  for (int f = 0; f < nFrames; ++f) {
    auto* frame = new CResultTrackingReserve;
    frame->m_pDocument = &doc;
    frame->m_nBankPosition = 0;
    frame->m_nReserveId = 100 + f;
    frame->SetRect(CRect(0, 0, 300, 120));
    doc.m_Reserves.AddTail(frame);
    frame->InitReserve();
    frame->BindTo(results.FindResultByName(kStudy, Name(f * 2)));
    frame->m_bTracking = TRUE;
  }
  for (auto _ : state)
    for (int n = 1; n <= kRepublications; ++n) Republish(results, n);
}

void BM_RepublishFollowed(benchmark::State& state) { Run(state, kFrames); }
void BM_RepublishUnfollowed(benchmark::State& state) { Run(state, 0); }

BENCHMARK(BM_RepublishFollowed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepublishUnfollowed)->Unit(benchmark::kMillisecond);

}  // namespace
