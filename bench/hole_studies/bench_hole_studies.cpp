// The volume of a hole or peak on a 4096 x 4096 surface holding one spherical dimple, its contour a
// polygon of 1000 points around it: the frame's whole computation (mask, cover, units, results
// table) per method, and each kernel alone on the same mask.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "HoleVolume.h"
#include "HoleVolumeReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "StandardColors.h"
#include "resource.h"

namespace {

// Measures the hole volume of one synthetic dimple at two levels. The frame benchmark times
// ComputeResults on a document holding the surface, while the kernel benchmark times the volume
// functions alone on a mask filled once before its loop. Both take the surface and the contour
// from the same builders and run the same four method identifiers, so their hole_mm3 counters can
// be compared method by method.
constexpr int kN = 4096;
constexpr int kContourPoints = 1000;

CKXMatrix16* Dimple() {
  auto* m = new CKXMatrix16(kN, kN);
  m->SetMatrixAxesAndLengths(u"µm", u"µm", u"µm", kN - 1.0, kN - 1.0, FALSE, 0.001);
  // A spherical cap of radius rho and depth h: a2 is its squared rim radius, 600 * 5400 = 3240000,
  // so the rim lies 1800 samples from the centre. There the root equals rho - h and the height
  // meets the flat zero around it. At the centre the stored value is -1000 * (3000 - 2400) =
  // -600000.
  const double rho = 3000, h = 600, a2 = h * (2 * rho - h);
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i) {
      const double r2 = (i - 2048.0) * (i - 2048.0) + (j - 2048.0) * (j - 2048.0);
      m->At(i, j) = r2 < a2 ? static_cast<LONG>(-1000 * (std::sqrt(rho * rho - r2) - (rho - h))) : 0;
    }
  m->RecomputeZRange();
  return m;
}

std::vector<CRealPoint> Contour() {
  std::vector<CRealPoint> points;
  for (int k = 0; k < kContourPoints; ++k) {
    const double a = 2 * M_PI * k / kContourPoints;
    // Coordinates are fractions of the side. 0.45 of 4095 intervals is about 1843 samples, just
    // beyond the 1800 of the rim, so the whole dimple lies inside and only flat surface outside.
    points.emplace_back(0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a));
  }
  return points;
}

struct TFrame {
  CKXDocument doc;
  // Declared after doc, so it is destroyed first, while its m_pDocument still points to a live
  // document.
  std::unique_ptr<CHoleVolumeReserve> frame;
  TFrame() {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
    doc.AddToBank(nullptr, Dimple(), FALSE);
    frame = std::make_unique<CHoleVolumeReserve>();
    frame->m_pDocument = &doc;
    frame->m_nBankPosition = 0;
    frame->m_nReserveId = 1;
    frame->SetRect(CRect(0, 0, 500, 520));
    frame->InitReserve();
    const std::vector<CRealPoint> points = Contour();
    frame->m_pContour->AddPoints(points.data(), static_cast<int>(points.size()));
    frame->m_bComputed = TRUE;
  }
};

TFrame& Frame() {
  // Built on the first call and shared by later benchmarks, so setup stays outside the timed
  // loops, but settings changed on the frame persist from one run to the next.
  static TFrame f;
  return f;
}

void BM_HoleVolumeComputeResults(benchmark::State& state) {
  TFrame& f = Frame();
  f.frame->m_nMethod = static_cast<int>(state.range(0));
  // Degree 2 matches the kernel benchmark's default case, which serves ID_HOLE_POLYNOMIAL.
  f.frame->m_nPolynomDegree = 2;
  for (auto _ : state) f.frame->ComputeResults();
  state.counters["hole_mm3"] = f.frame->m_dHoleVolume;
}
BENCHMARK(BM_HoleVolumeComputeResults)
    ->Arg(ID_HOLE_X_LINES)->Arg(ID_HOLE_Y_LINES)->Arg(ID_HOLE_PLANE)->Arg(ID_HOLE_POLYNOMIAL)
    ->Unit(benchmark::kMillisecond);

void BM_HoleVolumeKernel(benchmark::State& state) {
  TFrame& f = Frame();
  const auto* m = dynamic_cast<const CKXMatrix16*>(f.doc.m_Bank.GetItemAt(0)->m_pStudiable);
  const std::vector<CRealPoint> points = Contour();
  CMask hole(kN, kN);
  INT_PTR outside = 0;
  hole.FillShape(MASK_NOT_MEASURED, points.data(), kContourPoints, 4, MASK_MEASURED, outside);
  THoleVolumeResults r;
  for (auto _ : state) {
    switch (state.range(0)) {
      case ID_HOLE_X_LINES: HoleVolumeAlongColumns(m, &hole, MASK_MEASURED, r); break;
      case ID_HOLE_Y_LINES: HoleVolumeAlongRows(m, &hole, MASK_MEASURED, r); break;
      case ID_HOLE_PLANE: HoleVolumeUnderForm(m, &hole, 1, MASK_MEASURED, r); break;
      default: HoleVolumeUnderForm(m, &hole, 2, MASK_MEASURED, r); break;
    }
  }
  state.counters["hole_mm3"] = r.dVoidVolume;
}
BENCHMARK(BM_HoleVolumeKernel)
    ->Arg(ID_HOLE_X_LINES)->Arg(ID_HOLE_Y_LINES)->Arg(ID_HOLE_PLANE)->Arg(ID_HOLE_POLYNOMIAL)
    ->Unit(benchmark::kMillisecond);

}  // namespace
