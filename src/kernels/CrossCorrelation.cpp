#include "CrossCorrelation.h"

#include <optional>

#include "Exceptions.h"

int CrossCorrelateComplex(CKXComplexMatrix* pA, CKXComplexMatrix* pB, const CProxyBarGraph& progress, double a,
                          double b) {
  if (pA == nullptr || pB == nullptr || pA->GetNx() == 0 || pA->GetNy() == 0 || pA->GetNx() != pB->GetNx() ||
      pA->GetNy() != pB->GetNy())
    return 0;
  std::optional<CNewProxyBagraphLevel> level;
  if (progress.GetBarGraph()) level.emplace(progress);
  const CProxyBarGraph& p = level ? static_cast<const CProxyBarGraph&>(*level) : progress;
  try {
    p.SetStage(20, 100);
    if (!pA->Transform(1, p)) AfxThrowUserException();
    p.SetStage(40, 100);
    if (!pB->Transform(1, p)) AfxThrowUserException();
    p.SetStage(50, 100);
    const int nx = pA->GetNx(), ny = pA->GetNy();
    const double dScale = a * b / (static_cast<double>(nx) * ny);
    // The sign alternates at every element and once more at each row end: for an even row length a
    // checkerboard that moves the zero shift to the centre after the inverse transform.
    double s = 1.0;
    for (int y = 0; y < ny; ++y) {
      float* pa = pA->GetPair(0, y);
      const float* pb = pB->GetPair(0, y);
      for (int x = 0; x < nx; ++x, pa += 2, pb += 2) {
        const double are = pa[0], aim = pa[1], bre = pb[0], bim = pb[1];
        const double f = s * dScale;
        pa[0] = static_cast<float>(f * (are * bre + aim * bim));
        pa[1] = static_cast<float>(f * (are * bim - aim * bre));
        s = -s;
      }
      s = -s;
      if (y % 5 == 0 && !p.SetProgress(y, ny)) AfxThrowUserException();
    }
    p.SetStage(80, 100);
    if (!pA->Transform(0, p)) AfxThrowUserException();
    p.SetStage(100, 100);
  } catch (const CUserException&) {
    progress.Reset();
    return 0;
  }
  return 1;
}
