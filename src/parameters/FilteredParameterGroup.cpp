/*
 * Derives seven values of one profile from its unfiltered heights and from three Gaussian
 * filterings of it. ComputeFilteredParameterGroup reads the input as it is, then makes the 2.5 mm
 * waviness, the 0.8 mm roughness and the 2.5 mm roughness in turn, each released at the end of its
 * block. An output is written only where its profile exists, so the caller gives the outputs a
 * starting value.
 */
#include "FilteredParameterGroup.h"

#include <cmath>
#include <memory>
#include <vector>

#include "AmplitudeKernels.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "NoValue.h"
#include "SpacingKernels.h"
#include "Utilities.h"
#include "ComputationContext.h"

namespace {

// Ra over the whole profile as one sampling length.
double WholeLengthRa(const CKXMatrix16* p) {
  double ra, rt, rp, rv, rz, rmax;
  ComputeRaRtRpRvRz(p, 0, 0, ra, rt, rp, rv, rz, rmax);
  return ra;
}

// The same about the mean of the used heights: the group reads the primary profile and its
// waviness so.
double WholeLengthRaAboutMean(const CKXMatrix16* p) {
  double sum = 0;
  long long n = 0;
  for (int i = 0; i < p->m_nx; ++i)
    if (IsSampleUsed(p, static_cast<size_t>(i))) sum += p->GetSamples()[i], ++n;
  if (n == 0) return NO_VALUE;
  // Kept as a double so that a mean between two height steps is not rounded. Heights 1, 2, 3 and 6
  // give the mean 3 and the deviations 2, 1, 0 and 3, hence 6 / 4 = 1.5 height steps before
  // ZStepOf scales them.
  const double mean = sum / static_cast<double>(n);
  double dev = 0;
  for (int i = 0; i < p->m_nx; ++i)
    if (IsSampleUsed(p, static_cast<size_t>(i))) dev += std::fabs(p->GetSamples()[i] - mean);
  return ZStepOf(p) * dev / static_cast<double>(n);
}

std::unique_ptr<CKXMatrix16> GaussianAt(const CKXMatrix16* p, BOOL bWaviness, double dCutoffMm, const CComputationContext& context) {
  return std::unique_ptr<CKXMatrix16>(FilterAtCutoff(p, nullptr, FILTER_CODE_GAUSSIAN, bWaviness, TRUE, TRUE,
                                                     dCutoffMm, nullptr, context.filter, context));
}

double TenPeakCounts(const CKXMatrix16* p, const CComputationContext& context) {
  const double pc = CountPeaksPerLength(p, 0, 0.0, 0.0, context);
  // The missing value is tested first, since multiplying it by ten would turn -8888 into an
  // ordinary-looking number.
  return IsNoValue(pc) ? NO_VALUE : static_cast<double>(RoundToLong(10.0 * pc));
}

}  // namespace

void MeanCrossingSpacing(const CKXMatrix16* p, double& dValue) {
  dValue = NO_VALUE;
  if (p == nullptr) return;
  const int n = p->m_nx;
  const LONG* z = p->GetSamples();
  int first = 0;
  while (first < n && !IsSampleUsed(p, first)) ++first;
  if (first >= n) return;
  // The side changes only on a strictly opposite sign: points at 0 keep it, so touching the line
  // is not a crossing.
  bool bNegative = z[first] < 0;
  int lastUp = -1;
  long long W = 0, K = 0;
  for (int i = first; i < n; ++i) {
    if (!IsSampleUsed(p, i)) continue;
    if (bNegative) {
      if (z[i] > 0 && i > lastUp) {
        // Each element runs from the previous up-crossing (the start of the profile for the first).
        W += i - (lastUp < 0 ? 0 : lastUp);
        ++K;
        lastUp = i;
        bNegative = false;
      }
    } else if (z[i] < 0) {
      bNegative = true;
    }
  }
  if (K == 0) return;
  // The elements join end to end, so W equals the index of the last up-crossing: crossings at 40,
  // 100 and 160 give 40 + 60 + 60 = 160 over 3 elements.
  dValue = static_cast<double>(W) / static_cast<double>(K) * p->GetStepInLengthUnits(1);
}

void ComputeFilteredParameterGroup(const CKXMatrix16* p, double& dRg, double& dPo, double& dTs, double& dRa1,
                                   double& dNp1, double& dRa2, double& dNp2, const CComputationContext& context) {
  if (p == nullptr) return;
  dRg = WholeLengthRaAboutMean(p);
  if (auto w = GaussianAt(p, TRUE, 2.5, context)) {
    MeanCrossingSpacing(w.get(), dPo);
    dTs = WholeLengthRaAboutMean(w.get());
  }
  if (auto r = GaussianAt(p, FALSE, 0.8, context)) {
    dRa1 = WholeLengthRa(r.get());
    dNp1 = TenPeakCounts(r.get(), context);
  }
  if (auto r = GaussianAt(p, FALSE, 2.5, context)) {
    dRa2 = WholeLengthRa(r.get());
    dNp2 = TenPeakCounts(r.get(), context);
  }
}
