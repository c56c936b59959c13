/*
 * Turns a two-level surface into the levelled upper part that a flatness value is read from.
 * MakeFlatnessSurface passes one matrix from step to step: threshold at the separation level,
 * level, optionally erode and smooth, clip by the bearing curve, level again. Both levellings go
 * through RemovePlaneCorrectingSteps, which takes its plane from the form fit.
 * EstimateFlatnessSeparation is independent of that chain and works out a fraction of the height
 * range that can serve as its separation level.
 */
#include "Flatness.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "BearingCurve.h"
#include "BinaryMatrix.h"
#include "Exceptions.h"
#include "FormFit.h"
#include "GrainMeasures.h"
#include "HeightTransforms.h"
#include "ProxyBarGraph.h"
#include "Saturated.h"
#include "SpatialFilter.h"

// FitAndRemoveForm hands back the fitted plane itself, not a levelled surface, so the subtraction
// is done here on a clone and the source stays as it was. The steps grow because distances are
// then measured along the tilted plane: at 45 degrees the cosine is about 0.7071 and a step of 1
// becomes about 1.414.
std::unique_ptr<CKXMatrix16> RemovePlaneCorrectingSteps(const CKXMatrix16* pMatrix, const CProxyBarGraph& progress, const CComputationContext& context) {
  if (pMatrix == nullptr) return nullptr;
  CMask fit(pMatrix->m_nx, pMatrix->m_ny);
  if (const CMask* pMask = pMatrix->GetMask())
    fit = *pMask;
  else
    fit.Fill(MASK_MEASURED);
  CKXMatrix16* pForm = nullptr;
  TPlaneFit last;
  FitAndRemoveForm(1, pMatrix, &pForm, &fit, &progress, nullptr, nullptr, &last);
  std::unique_ptr<CKXMatrix16> form(pForm);
  if (!form) return nullptr;
  std::unique_ptr<CKXMatrix16> r(static_cast<CKXMatrix16*>(pMatrix->Clone()));
  if (!r->Subtract(*form)) return nullptr;
  r->m_dXStep /= last.dCosX;
  if (r->m_ny > 1) r->m_dYStep /= last.dCosY;
  r->CompactZRange(context);
  return r;
}

double EstimateFlatnessSeparation(const CKXMatrix16* pSurface) {
  if (pSurface == nullptr) return 0;
  constexpr int kLast = 1000;
  const CMask* pMask = pSurface->GetMask();
  auto measured = [&](int x, int y) { return !pMask || pMask->Cell(x, y) == MASK_MEASURED; };
  // The first measured point sets both bounds, so the initial zeros never enter the range of a
  // surface lying wholly above or below zero.
  LONG lo = 0, hi = 0;
  bool any = false;
  for (int y = 0; y < pSurface->m_ny; ++y)
    for (int x = 0; x < pSurface->m_nx; ++x)
      if (measured(x, y)) {
        const LONG z = pSurface->At(x, y);
        lo = any ? std::min(lo, z) : z;
        hi = any ? std::max(hi, z) : z;
        any = true;
      }
  if (!any || hi <= lo) return 0;
  std::vector<INT_PTR> classes(kLast + 1, 0);
  // Heights lo..hi map onto classes 0..1000; the subtraction is done in doubles because the range
  // can exceed 32 bits. With lo = 0 and hi = 2000 the scale is 0.5, so peaks at 200 and 1800 fall
  // in classes 100 and 900, and the result is (100 + 900) * 0.5 / 1000 = 0.5.
  const double scale = static_cast<double>(kLast) / (static_cast<double>(hi) - lo);
  for (int y = 0; y < pSurface->m_ny; ++y)
    for (int x = 0; x < pSurface->m_nx; ++x)
      if (measured(x, y)) ++classes[static_cast<size_t>(SaturatedRound((pSurface->At(x, y) - static_cast<double>(lo)) * scale))];
  // The lower half is classes 0 to 500 and the upper half 501 to 1000. Among equally full classes
  // the lowest one wins.
  const auto middle = classes.begin() + kLast / 2 + 1;
  const auto lower = std::max_element(classes.begin(), middle) - classes.begin();
  const auto upper = std::max_element(middle, classes.end()) - classes.begin();
  return (lower + upper) * 0.5 / kLast;
}

std::unique_ptr<CKXMatrix16> MakeFlatnessSurface(const CKXMatrix16* pSurface, BOOL bErode, int nErosionPasses,
                                                 BOOL bSmooth, int nSmoothingType, int nWindow, double dSeparation,
                                                 const CComputationContext& context) {
  if (pSurface == nullptr) return nullptr;
  IBarGraph* pWindow = GetCurrentBarGraph();
  if (pWindow == nullptr) return nullptr;
  const CProxyBarGraph progress(pWindow);
  CNewProxyBagraphLevel level(progress);
  // There are six calls of next() when both erosion and smoothing are on; without them the bar
  // ends short of 100.
  const double sixth = 100.0 / 6.0;
  double stage = 0.0;
  auto next = [&]() {
    stage += sixth;
    level.SetStage(stage, 100);
  };
  try {
    auto curve = std::make_unique<CKXMatrix16>(1001, 1);
    auto density = std::make_unique<CKXMatrix16>(1001, 1);
    next();
    std::unique_ptr<CKXMatrix16> t1;
    if (!ThresholdHeights(pSurface, t1, TRUE, FALSE, 1.0, dSeparation, context.GetMessageReceiver(), context) || !t1)
      AfxThrowUserException();
    t1->CompactZRange(context);
    next();
    std::unique_ptr<CKXMatrix16> m = RemovePlaneCorrectingSteps(t1.get(), level, context);
    if (!m) AfxThrowUserException();
    t1.reset();
    if (bErode) {
      next();
      CBinaryMatrix* pImage = nullptr;
      const int ok = BinaryImageFromThresholds(&pImage, FALSE, FALSE, TRUE, progress, 0.1, 0.0, m.get(), context.GetMessageReceiver());
      // The raw pointer is taken over before the result is tested, so an image left by a failed
      // call is freed too.
      std::unique_ptr<CBinaryMatrix> image(pImage);
      if (!ok || !image) AfxThrowUserException();
      image->Binarize();
      for (int k = 0; k < nErosionPasses; ++k) image->Erode(1);
      std::unique_ptr<CKXMatrix16> masked = MaskSurfaceByBinaryImage(m.get(), image.get(), FALSE, context);
      if (!masked || !masked->IsValid(FALSE, context.GetMessageReceiver())) AfxThrowUserException();
      m = std::move(masked);
    }
    if (bSmooth) {
      next();
      std::unique_ptr<CKXMatrix16> f;
      if (nSmoothingType == FLATNESS_SMOOTH_MEDIAN)
        f.reset(SpatialMedianFilter(m.get(), nWindow, nWindow, FALSE, context));
      else if (nSmoothingType == FLATNESS_SMOOTH_MEAN)
        f.reset(SpatialMeanFilter(m.get(), nWindow, nWindow, context));
      if (!f) AfxThrowUserException();
      f->CompactZRange(context);
      m = std::move(f);
    }
    ComputeAbbottCurve(density.get(), m.get(), curve.get());
    next();
    // Curve positions are depths below the highest point; the thresholds are heights above the lowest.
    const double p1 = AbbottCurvePositionOfRatio(curve.get(), 0.1);
    const double p2 = AbbottCurvePositionOfRatio(curve.get(), 99.9);
    std::unique_ptr<CKXMatrix16> t2;
    if (!ThresholdHeights(m.get(), t2, FALSE, TRUE, 1.0 - p1, 1.0 - p2, context.GetMessageReceiver(), context) || !t2)
      AfxThrowUserException();
    m.reset();
    t2->CompactZRange(context);
    next();
    std::unique_ptr<CKXMatrix16> r = RemovePlaneCorrectingSteps(t2.get(), level, context);
    if (!r) AfxThrowUserException();
    return r;
  } catch (const CUserException&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}
