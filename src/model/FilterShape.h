// The transfer function of a profile or surface filter, sampled on the bins of a one-axis discrete
// Fourier transform of N points: bin i is i cycles per transform length. The cut-off is given in
// points (a cut-off length of nCut - 1 steps), so it falls on bin kc = N / (nCut - 1).
//
// Bin 0 is 1 for the mean line (waviness) and 0 for the roughness; bins 1 .. N/2 follow the kind's
// formula; bins above N/2 repeat bin N - i (conjugated for the complex 2RC). Values are floats,
// computed in double.
#pragma once

#include <memory>

#include "ComplexMatrix.h"

class CKXFilterShape : public CKXComplexMatrix {
  DECLARE_DYNAMIC(CKXFilterShape)
 public:
  explicit CKXFilterShape(int n);

  int GetKind() const { return m_nKind; }

  // Gaussian: 2^-(i/kc)^2 for the mean line (0 once the exponent passes 40), half the amplitude at
  // the cut-off.
  virtual void MakeGaussian(int nCut, BOOL bWaviness);
  // Phase-corrected 2RC: roughness 1 / (1 + kc^2 / (3 i^2)), 0.75 at the cut-off.
  virtual void MakeRCPhaseCorrected(int nCut, BOOL bWaviness);
  // 2RC: two equal first-order stages, complex.
  virtual void MakeRC(int nCut, BOOL bWaviness);
  // Spline: the response of the spatial spline filter with the tension beta (0 for the cubic spline;
  // the caller takes it from the filter settings).
  virtual void MakeSpline(int nCut, BOOL bWaviness, double dBeta);

 protected:
  // Fills bin 0 and mirrors bins 1 .. N/2 into the upper half.
  void FinishSymmetric(BOOL bWaviness, bool bConjugate);

  int m_nKind = FILTER_SHAPE_NONE;
};

// The shape of a kind (FILTER_SHAPE_...) on n bins, or null for an unknown kind; the spline's with the
// tension given.
std::unique_ptr<CKXFilterShape> MakeFilterShape(int nKind, int n, int nCut, BOOL bWaviness, double dSplineBeta);
