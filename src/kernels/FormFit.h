// Least-squares form fitting: polynomial forms of profiles and surfaces, the plane levelling, the
// plane of one label, and the circle, cylinder and sphere of the form removal.
//
// The polynomial fit works on centred, scaled abscissae (column and row indices mapped onto -1..1)
// and solves its normal equations with partial pivoting, so that high degrees keep their accuracy;
// the coefficients it hands out are those of the same least-squares polynomial in index units.
#pragma once

#include <vector>

#include "Cramer.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProxyBarGraph.h"

class CComputationContext;

// Highest degree of a surface polynomial (at most 99 free coefficients) and of a profile polynomial
// (twice the degree within the power-sum table).
constexpr int MAX_SURFACE_FIT_DEGREE = 12;
constexpr int MAX_PROFILE_FIT_DEGREE = POWER_SUM_MAX_XY_EXPONENT / 2;

class CPolynome : public CObject {
 public:
  CPolynome() = default;
  CPolynome(const CPolynome&) = default;
  CPolynome& operator=(const CPolynome&) = default;
  ~CPolynome() override = default;
  void Serialize(CArchive&) override {}

  // Refused (0) when allocated already or d <= 0.
  int Allocate(int nDegree);
  BOOL IsAllocated() const { return m_bAllocated; }
  int GetDegree() const { return m_nDegree; }
  // Coefficient of y^j x^k in index units (0 outside j + k <= degree).
  double GetCoefficient(int j, int k) const;
  void SetCoefficient(int j, int k, double d);
  // The coefficients in the normalised frame x = cx + sx * u, y = cy + sy * v; evaluation then
  // uses them instead of the index-unit ones.
  void SetNormalised(const std::vector<double>& coefficients, double cx, double sx, double cy, double sy);
  // Value at column x, row y.
  double Evaluate(double x, double y) const;
  // The polynomial along row y as coefficients of u = (x - cx) / sx (or of x itself when not
  // normalised); the frame is returned.
  void RowPolynomial(double y, std::vector<double>& row, double& cx, double& sx) const;

 private:
  double& Raw(int j, int k) { return m_block[static_cast<size_t>(j) * (m_nDegree + 1) + k]; }
  double Raw(int j, int k) const { return m_block[static_cast<size_t>(j) * (m_nDegree + 1) + k]; }

  int m_nDegree = 0;
  BOOL m_bAllocated = FALSE;
  std::vector<double> m_block;
  BOOL m_bNormalised = FALSE;
  std::vector<double> m_norm;
  double m_cx = 0, m_sx = 1, m_cy = 0, m_sy = 1;
};

// What a fit that evaluates its form hands back beside the form: the plane's coefficients (index units;
// degree 1 only) and the cosines of the fitted slopes along X and Y.
struct TPlaneFit {
  double dConstant = 0.0;
  double dXCoefficient = 0.0;
  double dYCoefficient = 0.0;
  double dCosX = 1.0;
  double dCosY = 1.0;
};

// Sums of x^i y^j z^k, i <= p, j <= q, k <= r, over the used points (no mask or cell 9). Scaled: x,
// y, z in millimetres; unscaled: column, row and raw sample. 1 when 2 * used >= p + q + r.
int AccumulatePowerSums(int p, const CKXMatrix16* pMatrix, const CMask* pMask, double* pTable, int q, int r,
                        BOOL bScaled, const CProxyBarGraph* pProgress);

// Fits the polynomial of degree d (Y degree 0 for a profile) and returns its form in *ppForm; the
// polynomial and the plane fit on request.
int FitAndRemoveForm(int nDegree, const CKXMatrix16* pMatrix, CKXMatrix16** ppForm, const CMask* pMask,
                     const CProxyBarGraph* pProgress, tCramer* pSolverCopy, CPolynome* pPolynomeOut = nullptr,
                     TPlaneFit* pFitOut = nullptr);
int EvaluatePolynomialForm(int nDegree, const CKXMatrix16* pMatrix, CKXMatrix16** ppForm,
                           const CPolynome& polynome, int nYDegree, double* pCosX, double* pCosY,
                           const CProxyBarGraph* pProgress, TPlaneFit* pFitOut = nullptr);

// The samples of the studiable levelled in place (its steps unchanged, its Z range recomputed): the
// least-squares plane of the selection within its own mask is subtracted. 1, or 0 when the plane
// cannot be fitted or the selection does not fit the studiable.
int LevelMatrix16Samples(CKXMatrix16* pMatrix, const CMask* pSelection);
// A new levelled studiable, or null. A rotated one comes in inches with bImperial, its display units as
// the caller's context ask; the plane on request.
CKXMatrix16* LevelMatrix16(const CKXMatrix16* pMatrix, const CMask* pSelection, BOOL bRotate, BOOL bCorrectSteps,
                           BOOL bOriginAtMean, const CComputationContext& context, BOOL bImperial = FALSE,
                           TPlaneFit* pFitOut = nullptr);

// z = slopeX * column + slopeY * row + constant over the label's points. 1 on success.
int FitPlaneOnLabel(const CKXMatrix16* pMatrix, const CMask* pLabels, BYTE label, double& dSlopeX,
                    double& dSlopeY, double& dConstant);

int FitAndRemoveSphere(const CKXMatrix16* pProfile, CKXMatrix16** ppForm, double& dRadius, const CMask* pMask);
int FitAndRemoveCylinder(const CKXMatrix16* pSurface, CKXMatrix16** ppForm, double& dRadius, const CMask* pMask);
int FitAndRemoveSphere3D(const CKXMatrix16* pSurface, CKXMatrix16** ppForm, double& dRadius, const CMask* pMask);

// Forms from centre and radius, in millimetres; null on cancel or memory exhaustion.
CKXMatrix16* MakeCircleForm(const CKXMatrix16* pSource, double x0, double z0, double r);
CKXMatrix16* MakeCylinderForm(const CKXMatrix16* pSource, double y0, double z0, double r);
CKXMatrix16* MakeSphereForm(const CKXMatrix16* pSource, double x0, double y0, double z0, double r);
