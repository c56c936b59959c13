/*
 * Samples the frequency response of a Gaussian, 2RC, phase-corrected 2RC or spline filter as
 * interleaved real and imaginary floats. MakeFilterShape passes the cut-off to one Make function,
 * which fills bins 1 to N/2; FinishSymmetric must run last, since it copies those bins into the
 * upper half. With a cut-off below 1 the mean line keeps everything, with a cut-off of 1
 * practically the mean alone.
 */
#include "FilterShape.h"

#include <cmath>


IMPLEMENT_DYNAMIC(CKXFilterShape, CKXComplexMatrix)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;

// The cut-off bin. A cut-off of fewer than two points has no length: it is taken as a vanishing
// frequency, so the mean line keeps the mean only (and a negative cut-off keeps everything, below).
double CutoffBin(int n, int nCut) { return nCut >= 2 ? static_cast<double>(n) / (nCut - 1) : 1e-6; }

}  // namespace

CKXFilterShape::CKXFilterShape(int n) : CKXComplexMatrix(n, 1) {}

void CKXFilterShape::FinishSymmetric(BOOL bWaviness, bool bConjugate) {
  float* p = m_pData.get();
  if (!p) return;
  p[0] = bWaviness ? 1.0f : 0.0f;
  p[1] = 0.0f;
  const int n = m_nx;
  // Bin N/2 has no partner when N is even, so copying starts above it: N = 8 copies bins 3, 2, 1
  // into 5, 6, 7.
  for (int i = n / 2 + 1; i < n; ++i) {
    p[2 * i] = p[2 * (n - i)];
    p[2 * i + 1] = bConjugate ? -p[2 * (n - i) + 1] : p[2 * (n - i) + 1];
  }
}

void CKXFilterShape::MakeGaussian(int nCut, BOOL bWaviness) {
  m_nKind = FILTER_SHAPE_GAUSSIAN;
  float* p = m_pData.get();
  if (!p) return;
  const double kc = CutoffBin(m_nx, nCut);
  for (int i = 1; i <= m_nx / 2; ++i) {
    double h;
    if (nCut < 1) {
      h = 1.0;  // bin 0's value
    } else {
      const double r = i / kc;
      const double g = kLn2 * r * r;
      // At the cut-off g is ln 2 and h is 0.5; at twice the cut-off h is 2^-4 = 0.0625.
      h = g <= 40.0 ? std::exp(-g) : 0.0;
    }
    p[2 * i] = static_cast<float>(bWaviness ? h : 1.0 - h);
    p[2 * i + 1] = 0.0f;
  }
  FinishSymmetric(bWaviness, false);
}

void CKXFilterShape::MakeRCPhaseCorrected(int nCut, BOOL bWaviness) {
  m_nKind = FILTER_SHAPE_RC_PHASE_CORRECTED;
  float* p = m_pData.get();
  if (!p) return;
  const double kc = CutoffBin(m_nx, nCut);
  for (int i = 1; i <= m_nx / 2; ++i) {
    double r;  // roughness transmission
    if (nCut < 1)
      r = 0.0;
    else
      r = 1.0 / (1.0 + kc * kc / (3.0 * static_cast<double>(i) * i));
    p[2 * i] = static_cast<float>(bWaviness ? 1.0 - r : r);
    p[2 * i + 1] = 0.0f;
  }
  FinishSymmetric(bWaviness, false);
}

void CKXFilterShape::MakeRC(int nCut, BOOL bWaviness) {
  m_nKind = FILTER_SHAPE_RC;
  float* p = m_pData.get();
  if (!p) return;
  const double kc = CutoffBin(m_nx, nCut);
  for (int i = 1; i <= m_nx / 2; ++i) {
    double re, im;
    if (nCut < 1) {
      re = bWaviness ? 1.0 : 0.0;
      im = 0.0;
    } else {
      const double i2 = static_cast<double>(i) * i;
      // The squared frequency ratio over 3, inverted for the roughness. At the cut-off f = 1/3 and
      // d = 16/9, so re = 0.375 and im is about 0.65 in size, an amplitude of 0.75.
      const double f = bWaviness ? i2 / (3.0 * kc * kc) : kc * kc / (3.0 * i2);
      const double d = (1.0 + f) * (1.0 + f);
      re = (1.0 - f) / d;
      im = (bWaviness ? 2.0 : -2.0) * std::sqrt(f) / d;
    }
    p[2 * i] = static_cast<float>(re);
    p[2 * i + 1] = static_cast<float>(im);
  }
  FinishSymmetric(bWaviness, true);
}

void CKXFilterShape::MakeSpline(int nCut, BOOL bWaviness, double dBeta) {
  m_nKind = FILTER_SHAPE_SPLINE;
  float* p = m_pData.get();
  if (!p) return;
  for (int i = 1; i <= m_nx / 2; ++i) {
    double h;
    if (nCut < 1) {
      h = 1.0;
    } else if (nCut < 2) {
      // A one-point cut-off is settled here, as dividing by nCut - 1 = 0 below would lead to NaN.
      h = 0.0;
    } else {
      const double alpha = 1.0 / (2.0 * std::sin(kPi / (nCut - 1)));
      const double v = alpha * std::sin(kPi * i / m_nx);
      const double v2 = v * v;
      // At the cut-off both sines agree, so v = 1/2 and the sum is 1 + beta + (1 - beta) = 2: half
      // the amplitude whatever the tension.
      h = 1.0 / (1.0 + 4.0 * dBeta * v2 + 16.0 * (1.0 - dBeta) * v2 * v2);
    }
    p[2 * i] = static_cast<float>(bWaviness ? h : 1.0 - h);
    p[2 * i + 1] = 0.0f;
  }
  FinishSymmetric(bWaviness, false);
}

std::unique_ptr<CKXFilterShape> MakeFilterShape(int nKind, int n, int nCut, BOOL bWaviness, double dSplineBeta) {
  auto pShape = std::make_unique<CKXFilterShape>(n);
  switch (nKind) {
    case FILTER_SHAPE_GAUSSIAN: pShape->MakeGaussian(nCut, bWaviness); break;
    case FILTER_SHAPE_RC_PHASE_CORRECTED: pShape->MakeRCPhaseCorrected(nCut, bWaviness); break;
    case FILTER_SHAPE_RC: pShape->MakeRC(nCut, bWaviness); break;
    case FILTER_SHAPE_SPLINE: pShape->MakeSpline(nCut, bWaviness, dSplineBeta); break;
    default: return nullptr;
  }
  return pShape;
}
