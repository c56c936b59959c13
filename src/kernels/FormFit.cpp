/*
 * Fits forms to a matrix by least squares and builds them as new matrices, or levels a matrix by
 * its plane. A polynomial goes from power sums through normal equations to a CPolynome, which is
 * then either evaluated into a form matrix or, for levelling, subtracted from the samples in
 * place. Circles, cylinders and spheres take a separate path: centred sums, a small linear system
 * for centre and radius, then a form made from one half of the curve. The fits return the form,
 * not the residual, so subtracting it is left to the caller. Row work is shared among threads, but
 * sums are combined in a fixed order so that results do not depend on the thread count.
 */
#include "FormFit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ParallelFor.h"
#include "TiltRotation.h"
#include "UnitFamilies.h"
#include "Utilities.h"
#include "resource.h"
#include "KernelClones.h"
#include "VectorState.h"

namespace {

// The matrix's own samples, as the fits read them.
inline bool IsUsed(const CMask* pMask, int i, int j) { return !pMask || pMask->Cell(i, j) == MASK_MEASURED; }

// A mask must cover the matrix cell for cell.
inline bool MaskFits(const CKXMatrix16* pMatrix, const CMask* pMask) {
  // A null mask passes and means that every point is used. The loops index mask cells with matrix
  // coordinates, so this has to hold before they run.
  return !pMask || (pMask->GetNx() == pMatrix->m_nx && pMask->GetNy() == pMatrix->m_ny);
}

// Multiplying before dividing keeps each intermediate value a whole number: for n = 5 and k = 2, r
// goes 1, 4, then 4 * 5 / 2 = 10. With k = 0 the loop is skipped and the result is 1.
double Binomial(int n, int k) {
  double r = 1.0;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// Runs rowFn(row) for every row on the worker threads, in fixed blocks, reporting progress between
// groups of blocks; false (the level reset) when the user stops.
template <class RowFn>
bool ForEachRow(int ny, const CProxyBarGraph& progress, RowFn&& rowFn) {
  // Blocks of 16 rows go to the workers in groups of 1024. For 3000 rows the groups start at 0,
  // 1024 and 2048.
  constexpr int kRowsPerBlock = 16, kRowsPerReport = 64 * kRowsPerBlock;
  for (int first = 0; first < ny; first += kRowsPerReport) {
    const int end = std::min(ny, first + kRowsPerReport);
    qpar::ParallelForBlocks(end - first, kRowsPerBlock, [&](int, int r0, int r1) {
      for (int row = first + r0; row < first + r1; ++row) rowFn(row);
    });
    // Progress is reported between groups, so a stop takes effect only there, and rows already
    // processed keep their results. Callers must discard or ignore partial output.
    if (!progress.SetProgress(end, ny)) {
      progress.Reset();
      return false;
    }
  }
  return true;
}

// The sum of xp[c] * (line[c] * zScale) over a row, in kLanes interleaved partial sums added up in a
// fixed order (fast, and the same on every thread and in every build of the kernel).
Q_CLONED_KERNEL double RowMoment(const double* __restrict xp, const LONG* __restrict line, int nx, double zScale) {
  constexpr int kLanes = 8;
  double lanes[kLanes] = {};
  int c = 0;
  for (; c + kLanes <= nx; c += kLanes)
    for (int l = 0; l < kLanes; ++l) lanes[l] += xp[c + l] * (line[c + l] * zScale);
  // The columns left over after the last full group of eight are summed apart and come first in
  // the total. A row of 19 puts 16 columns in the lanes and 3 here.
  double t = 0.0;
  for (; c < nx; ++c) t += xp[c] * (line[c] * zScale);
  for (int l = 0; l < kLanes; ++l) t += lanes[l];
  return t;
}

// Row-factored accumulation: per row the sums of x^i z^k, then spread over the powers of y. The
// abscissae are (index - origin) * scale; z is sample * zScale. The rows are summed on the worker
// threads, each in column order, and spread into the table in row order: the sums are the same
// whatever the number of threads.
int AccumulateCore(int p, const CKXMatrix16* pMatrix, const CMask* pMask, double* pTable, int q, int r, double x0,
                   double xScale, double y0, double yScale, double zScale, const CProxyBarGraph& progress,
                   INT_PTR* pUsed) {
  // Only the entries up to the requested exponents are cleared and filled; the rest of the
  // caller's table is left untouched.
  for (int k = 0; k <= r; ++k)
    for (int j = 0; j <= q; ++j)
      for (int i = 0; i <= p; ++i) pTable[PowerSumIndex(i, j, k)] = 0.0;
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  const size_t nTerms = static_cast<size_t>(p + 1) * (r + 1);
  // Powers of x by power, column after column within each (contiguous for the row loops).
  std::vector<double> xpow(static_cast<size_t>(nx) * (p + 1));
  // Repeated multiplication starting from 1 makes the zeroth power 1 even where x is 0, as at the
  // centre column of a centred frame.
  for (int c = 0; c < nx; ++c) {
    const double x = (c - x0) * xScale;
    double v = 1.0;
    for (int i = 0; i <= p; ++i) {
      xpow[static_cast<size_t>(i) * nx + c] = v;
      v *= x;
    }
  }
  // The z^0 sums of a row without mask, the same for every such row.
  std::vector<double> fullRow(static_cast<size_t>(p + 1), 0.0);
  for (int c = 0; c < nx; ++c)
    for (int i = 0; i <= p; ++i) fullRow[i] += xpow[static_cast<size_t>(i) * nx + c];

  // Each row has its own slots for its sums and its count, so the workers never write to the same
  // element and need no lock.
  std::vector<double> rowSums(nTerms * ny);
  std::vector<INT_PTR> rowUsed(static_cast<size_t>(ny));
  const LONG* samples = pMatrix->GetSamples();
  auto sumRow = [&](int row) {
    // Within a row, the sum of x^i z^k is at index k * (p + 1) + i. The fast path below and the
    // spreading loop rely on this layout.
    double* s = &rowSums[nTerms * row];
    std::fill(s, s + nTerms, 0.0);
    const LONG* line = samples + static_cast<size_t>(row) * nx;
    const BYTE* cells = pMask ? pMask->GetCells() + pMask->CellIndex(0, row) : nullptr;
    // This path fills only the z^0 and z^1 parts, hence the test for r equal to 1. Any other r, or
    // a mask, takes the general loop.
    if (cells == nullptr && r == 1) {
      // The common case: no mask, sums of x^i (the same for every row) and of x^i z, the latter in
      // kLanes interleaved partial sums added up in a fixed order (fast, and still independent of
      // the threads).
      std::copy(fullRow.begin(), fullRow.end(), s);
      for (int i = 0; i <= p; ++i) s[(p + 1) + i] = RowMoment(&xpow[static_cast<size_t>(i) * nx], line, nx, zScale);
      rowUsed[row] = nx;
      return;
    }
    INT_PTR nUsed = 0;
    for (int c = 0; c < nx; ++c) {
      if (cells != nullptr && cells[c] != MASK_MEASURED) continue;
      ++nUsed;
      const double z = line[c] * zScale;
      double zk = 1.0;
      for (int k = 0; k <= r; ++k) {
        double* sk = s + static_cast<size_t>(k) * (p + 1);
        for (int i = 0; i <= p; ++i) sk[i] += xpow[static_cast<size_t>(i) * nx + c] * zk;
        zk *= z;
      }
    }
    rowUsed[row] = nUsed;
  };
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  // After a stop the table holds just the zeros written at the start, and *pUsed is not set.
  if (!ForEachRow(ny, level, sumRow)) return 0;
  INT_PTR nUsed = 0;
  for (int row = 0; row < ny; ++row) {
    nUsed += rowUsed[row];
    const double* rs = &rowSums[nTerms * row];
    const double y = (row - y0) * yScale;
    double yj = 1.0;
    // Within a row y is constant, so its powers factor out of the row sums. The cost per sample
    // depends on the powers of x and z alone, and the powers of y are applied once per row.
    for (int j = 0; j <= q; ++j) {
      for (int k = 0; k <= r; ++k) {
        const double* sk = rs + static_cast<size_t>(k) * (p + 1);
        // The inner loop steps through t by i, which requires PowerSumIndex to place successive
        // powers of x side by side.
        double* t = &pTable[PowerSumIndex(0, j, k)];
        for (int i = 0; i <= p; ++i) t[i] += sk[i] * yj;
      }
      yj *= y;
    }
  }
  if (pUsed) *pUsed = nUsed;
  // At least half of p + q + r points must be used. For a plane on a surface the exponents are 2,
  // 2 and 1, so 2 * nUsed must reach 5, which means three points; for a line on a profile they are
  // 2, 0 and 1, which means two. How the points are spread is not tested here: FitPolynomial does
  // that through CountUsedLines.
  return 2 * nUsed >= p + q + r ? 1 : 0;
}

CKXMatrix16* CloneMatrix(const CKXMatrix16* p) { return static_cast<CKXMatrix16*>(p->Clone()); }

// Distinct used columns and rows: fewer than the degree plus one make the system rank-deficient.
void CountUsedLines(const CKXMatrix16* pMatrix, const CMask* pMask, int& nColumns, int& nRows) {
  // Points are counted by the lines they occupy because their number alone says little: a thousand
  // points in a single column still leave the slope along X undetermined.
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  std::vector<int> col(static_cast<size_t>(nx), 0);
  nRows = 0;
  for (int j = 0; j < ny; ++j) {
    int any = 0;
    for (int i = 0; i < nx; ++i)
      if (IsUsed(pMask, i, j)) {
        col[static_cast<size_t>(i)] = 1;
        any = 1;
      }
    nRows += any;
  }
  nColumns = 0;
  for (int v : col) nColumns += v;
}

// Form heights become samples through this one rounding. SubtractRoundedPlane repeats it inline
// for speed, so a change to either has to be made in both or levelling will differ from
// subtracting a form.
LONG StoreHeight(double v) { return RoundToLong(v); }

}  // namespace

// ---------------------------------------------------------------- CPolynome

int CPolynome::Allocate(int nDegree) {
  // Works once per object: a second call fails and leaves the first allocation as it is, so a fit
  // needs a fresh polynomial.
  if (m_bAllocated || nDegree <= 0) return 0;
  try {
    // The block is a full square of (degree + 1) squared entries although only those with j + k up
    // to the degree are used; the simple index j * (degree + 1) + k pays for the spare ones.
    m_block.assign(static_cast<size_t>(nDegree + 1) * (nDegree + 1), 0.0);
  } catch (const std::bad_alloc&) {
    m_block.clear();
    m_nDegree = 0;
    return 0;
  }
  m_nDegree = nDegree;
  m_bAllocated = TRUE;
  return 1;
}

// j is the power of y and k the power of x. Anything outside the triangle reads as 0, and so does
// a y term of a profile fit, because it is never set; RecordFit depends on this.
double CPolynome::GetCoefficient(int j, int k) const {
  if (!m_bAllocated || j < 0 || k < 0 || j + k > m_nDegree) return 0.0;
  return Raw(j, k);
}

// Changes the index-unit coefficients only. Once SetNormalised has been called, RowPolynomial and
// Evaluate read the normalised set and do not see a later change made here.
void CPolynome::SetCoefficient(int j, int k, double d) {
  if (!m_bAllocated || j < 0 || k < 0 || j + k > m_nDegree) return;
  Raw(j, k) = d;
}

// Allocate has to come first, since the size of the block fixes the size of the copy. The
// coefficients use the same layout as the block, and sx and sy are divisors, so they must not be
// 0.
void CPolynome::SetNormalised(const std::vector<double>& coefficients, double cx, double sx, double cy, double sy) {
  m_norm = coefficients;
  m_norm.resize(m_block.size(), 0.0);
  m_cx = cx;
  m_sx = sx;
  m_cy = cy;
  m_sy = sy;
  m_bNormalised = TRUE;
}

// Fixes y and folds its powers into the coefficients, leaving a polynomial in u = (x - cx) / sx.
// For 2 + 3x + 4y at y = 5, without a normalised frame, the row is {22, 3}. The returned cx and sx
// do not depend on y, which lets callers compute the u values once for all rows.
void CPolynome::RowPolynomial(double y, std::vector<double>& row, double& cx, double& sx) const {
  const int d = m_nDegree;
  row.assign(static_cast<size_t>(d) + 1, 0.0);
  const std::vector<double>& c = m_bNormalised ? m_norm : m_block;
  const double v = m_bNormalised ? (y - m_cy) / m_sy : y;
  double vj = 1.0;
  for (int j = 0; j <= d; ++j) {
    for (int k = 0; j + k <= d; ++k) row[k] += c[static_cast<size_t>(j) * (d + 1) + k] * vj;
    vj *= v;
  }
  cx = m_bNormalised ? m_cx : 0.0;
  sx = m_bNormalised ? m_sx : 1.0;
}

double CPolynome::Evaluate(double x, double y) const {
  if (!m_bAllocated) return 0.0;
  std::vector<double> row;
  double cx, sx;
  RowPolynomial(y, row, cx, sx);
  const double u = (x - cx) / sx;
  double s = 0.0;
  // Horner's scheme from the highest power down: the row {2, 3, 1} at u = 2 gives 1, then 1 * 2 +
  // 3 = 5, then 5 * 2 + 2 = 12.
  for (int k = m_nDegree; k >= 0; --k) s = s * u + row[k];
  return s;
}

// ---------------------------------------------------------------- power sums

int AccumulatePowerSums(int p, const CKXMatrix16* pMatrix, const CMask* pMask, double* pTable, int q, int r,
                        BOOL bScaled, const CProxyBarGraph* pProgress) {
  // Exponents are checked against the table's limits before anything is written, so a refused call
  // leaves the table alone.
  if (!pMatrix || !pTable || !MaskFits(pMatrix, pMask) || p < 0 || q < 0 || r < 0 || p > POWER_SUM_MAX_XY_EXPONENT ||
      q > POWER_SUM_MAX_XY_EXPONENT || r > POWER_SUM_MAX_Z_EXPONENT)
    return 0;
  const CProxyBarGraph progress = pProgress ? *pProgress : CProxyBarGraph();
  // Scaled sums use the matrix's steps, unscaled ones plain indices and raw sample values. Either
  // way the origin is index 0, unlike the centred frame that FitPolynomial asks for.
  const double sx = bScaled ? pMatrix->GetStepMm(1) : 1.0;
  const double sy = bScaled ? pMatrix->GetStepMm(2) : 1.0;
  const double sz = bScaled ? pMatrix->GetStepMm(3) : 1.0;
  return AccumulateCore(p, pMatrix, pMask, pTable, q, r, 0.0, sx, 0.0, sy, sz, progress, nullptr);
}

// ---------------------------------------------------------------- polynomial form

namespace {

// Every form row on the worker threads: sink(i, j, value) with the value rounded as a sample; false
// when the user stops. The abscissae of the frame are the same for every row.
template <class Sink>
bool ForEachFormRow(const CPolynome& polynome, int nx, int ny, const CProxyBarGraph& progress, Sink&& sink) {
  std::vector<double> row;
  double cx, sx;
  // Row 0 serves only to obtain cx and sx; its coefficients are not used.
  polynome.RowPolynomial(0, row, cx, sx);
  std::vector<double> u(static_cast<size_t>(nx));
  for (int i = 0; i < nx; ++i) u[i] = (i - cx) / sx;
  const int d = polynome.GetDegree();
  return ForEachRow(ny, progress, [&](int j) {
    // The buffer stays with its thread from row to row, which avoids an allocation per row.
    thread_local std::vector<double> rowOfJ;
    double cxj, sxj;
    polynome.RowPolynomial(j, rowOfJ, cxj, sxj);
    const double* r = rowOfJ.data();
    // The same Horner steps as the general loop written out for a plane, including the initial
    // product with 0.0, so both give the same value. The sink runs on several threads at once and
    // must write only to the element it is given.
    if (d == 1) {
      for (int i = 0; i < nx; ++i) sink(i, j, StoreHeight((0.0 * u[i] + r[1]) * u[i] + r[0]));
      return;
    }
    for (int i = 0; i < nx; ++i) {
      double s = 0.0;
      for (int k = d; k >= 0; --k) s = s * u[i] + r[k];
      sink(i, j, StoreHeight(s));
    }
  });
}

// The plane coefficients and the cosines of the fitted slopes.
void RecordFit(int nDegree, const CKXMatrix16* pMatrix, const CPolynome& polynome, int nYDegree, double* pCosX,
               double* pCosY, TPlaneFit* pFit) {
  // The plane coefficients keep their defaults for any degree other than 1, and the Y coefficient
  // also does for a profile.
  TPlaneFit fit;
  if (nDegree == 1) {
    fit.dConstant = polynome.GetCoefficient(0, 0);
    fit.dXCoefficient = polynome.GetCoefficient(0, 1);
    if (nYDegree == 1) fit.dYCoefficient = polynome.GetCoefficient(1, 0);
  }
  double dCosX = 1.0, dCosY = 1.0;
  const double zmm = pMatrix->GetStepMm(3);
  // A slope is an angle only when Z and the axis are in the same unit family; otherwise the cosine
  // stays 1 and steps divided by it do not change. With 100 height units per column, a Z step of
  // 0.00001 mm and an X step of 0.001 mm, the slope is 1 and the cosine about 0.7071. Above degree
  // 1 this is the slope at index 0, 0.
  if (IsSameUnitFamily(pMatrix->GetStepUnit(3), pMatrix->GetStepUnit(1)))
    dCosX = std::cos(std::atan(polynome.GetCoefficient(0, 1) * zmm / pMatrix->GetStepMm(1)));
  if (pMatrix->m_ny > 1 && IsSameUnitFamily(pMatrix->GetStepUnit(3), pMatrix->GetStepUnit(2)))
    dCosY = std::cos(std::atan(polynome.GetCoefficient(1, 0) * zmm / pMatrix->GetStepMm(2)));
  fit.dCosX = dCosX;
  fit.dCosY = dCosY;
  if (pCosX) *pCosX = dCosX;
  if (pCosY) *pCosY = dCosY;
  if (pFit) *pFit = fit;
}

}  // namespace

int EvaluatePolynomialForm(int nDegree, const CKXMatrix16* pMatrix, CKXMatrix16** ppForm, const CPolynome& polynome,
                           int nYDegree, double* pCosX, double* pCosY, const CProxyBarGraph* pProgress,
                           TPlaneFit* pFitOut) {
  if (!pMatrix || !ppForm) return 0;
  const CProxyBarGraph progress = pProgress ? *pProgress : CProxyBarGraph();
  std::unique_ptr<CKXMatrix16> pForm;
  try {
    // The form starts as a clone of the source, which gives it the same size, and its samples are
    // then overwritten.
    pForm.reset(CloneMatrix(pMatrix));
  } catch (const std::bad_alloc&) {
    progress.Reset();
    return 0;
  }
  const int nx = pForm->m_nx;
  LONG* out = pForm->GetSamples();
  if (!ForEachFormRow(polynome, nx, pForm->m_ny, progress,
                      [&](int i, int j, LONG v) { out[static_cast<size_t>(j) * nx + i] = v; })) {
    // On a stop the clone is freed and the caller's *ppForm still holds what it held before.
    return 0;
  }
  RecordFit(nDegree, pMatrix, polynome, nYDegree, pCosX, pCosY, pFitOut);
  pForm->RecomputeZRange();
  // The previous output is deleted only once the new form is complete. The slot must therefore
  // hold null or an object the caller owns.
  delete *ppForm;
  *ppForm = pForm.release();
  return 1;
}

namespace {

// The least-squares polynomial of degree d (Y degree m) over the used samples, in poly (index units,
// with the normalised frame) and as coefficients in monomial order. Progress goes to the caller's
// level, which this resets on failure.
int FitPolynomial(int d, int m, const CKXMatrix16* pMatrix, const CMask* pMask, CNewProxyBagraphLevel& level,
                  CPolynome& poly, std::vector<double>& coefficients, tCramer* pSolverCopy) {
  auto fail = [&]() {
    level.Reset();
    return 0;
  };
  const bool bProfile = pMatrix->m_ny < 2;
  int nColumns = pMatrix->m_nx, nRows = pMatrix->m_ny;
  if (pMask) CountUsedLines(pMatrix, pMask, nColumns, nRows);
  // A polynomial of degree d needs d + 1 distinct columns, and likewise m + 1 rows. Without a mask
  // the plain matrix size decides.
  if (nColumns < d + 1 || (m > 0 && nRows < m + 1)) return fail();

  // Centred, scaled frame: indices onto -1..1.
  const double cx = (pMatrix->m_nx - 1) / 2.0, sx = std::max(1.0, (pMatrix->m_nx - 1) / 2.0);
  const double cy = bProfile ? 0.0 : (pMatrix->m_ny - 1) / 2.0;
  // For 101 rows the centre and half-width are both 50, so row 0 maps to -1 and row 100 to 1. Two
  // rows have a half-width of 0.5, raised to 1 here, and map to -0.5 and 0.5.
  const double sy = bProfile ? 1.0 : std::max(1.0, (pMatrix->m_ny - 1) / 2.0);

  std::vector<double> table(POWER_SUM_TABLE_SIZE, 0.0);
  level.SetStage(40, 100);
  INT_PTR nUsed = 0;
  // Each matrix entry of the normal equations sums the product of two monomials, so the powers run
  // to twice the degree; the right-hand side needs z once. The Z scale of 1 gives coefficients in
  // sample units.
  if (!AccumulateCore(2 * d, pMatrix, pMask, table.data(), 2 * m, 1, cx, 1.0 / sx, cy, 1.0 / sy, 1.0, level, &nUsed))
    return fail();
  level.SetStage(50, 100);
  tCramer solver;
  int nCoefficients = 0;
  if (!BuildPolynomialNormalEquations(d, m, nCoefficients, solver)) return fail();
  level.SetStage(60, 100);
  if (!solver.FillFromPowerSums(table.data())) return fail();
  solver.FreeTerms();
  if (!solver.SolvePartialPivoting()) return fail();

  // Normalised coefficients in monomial order, then the same polynomial in index units.
  if (!poly.Allocate(d)) return fail();
  std::vector<double> norm(static_cast<size_t>(d + 1) * (d + 1), 0.0);
  {
    // The solution has to be read in the order of the unknowns, powers of x running fastest: 1, x,
    // x^2, y, xy, y^2 for degree 2.
    int u = 0;
    for (int j = 0; j <= m; ++j)
      for (int k = 0; k <= d && j + k <= d; ++k) norm[static_cast<size_t>(j) * (d + 1) + k] = solver.GetSolution(u++);
  }
  // Expands ((y - cy) / sy)^jj * ((x - cx) / sx)^kk by the binomial theorem and collects the terms
  // in y^j x^k. For a profile with cx = sx = 50 and normalised coefficients 10 and 5, the constant
  // is 10 - 5 * 50 / 50 = 5 and the slope 5 / 50 = 0.1; index 100 gives 15 in both forms.
  for (int j = 0; j <= m; ++j) {
    for (int k = 0; j + k <= d; ++k) {
      double a = 0.0;
      // Expanding a term yields only equal or lower powers, so the sums start at j and k
      // themselves.
      for (int jj = j; jj <= m; ++jj) {
        for (int kk = k; jj + kk <= d; ++kk) {
          const double b = norm[static_cast<size_t>(jj) * (d + 1) + kk];
          if (b == 0.0) continue;
          a += b * Binomial(jj, j) * std::pow(-cy, jj - j) / std::pow(sy, jj) * Binomial(kk, k) *
               std::pow(-cx, kk - k) / std::pow(sx, kk);
        }
      }
      poly.SetCoefficient(j, k, a);
    }
  }
  // From here on evaluation uses the normalised set, whose abscissae stay within -1..1. The
  // expanded coefficients serve those who read them, such as RecordFit; evaluating them directly
  // would add and subtract large powers of the index and lose digits.
  poly.SetNormalised(norm, cx, sx, cy, sy);
  coefficients.clear();
  for (int j = 0; j <= m; ++j)
    for (int k = 0; k <= d && j + k <= d; ++k) coefficients.push_back(poly.GetCoefficient(j, k));
  if (pSolverCopy) {
    // The copy reads the fitted coefficients, in index units, from its solution column.
    *pSolverCopy = solver;
    // Only the solution column is replaced; the other columns of the copy still belong to the
    // system in the normalised frame.
    for (int u = 0; u < nCoefficients; ++u) pSolverCopy->GetRow(u)[nCoefficients] = coefficients[u];
  }
  return 1;
}

}  // namespace

int FitAndRemoveForm(int nDegree, const CKXMatrix16* pMatrix, CKXMatrix16** ppForm, const CMask* pMask,
                     const CProxyBarGraph* pProgress, tCramer* pSolverCopy, CPolynome* pPolynomeOut,
                     TPlaneFit* pFitOut) {
  // The old output goes first, so a failure leaves null in the slot, unlike in
  // EvaluatePolynomialForm. The slot must not hold pMatrix itself, which is read afterwards.
  if (ppForm) {
    delete *ppForm;
    *ppForm = nullptr;
  }
  if (!pMatrix || !ppForm || !MaskFits(pMatrix, pMask)) return 0;
  // With nothing to fit, the form is a copy of the source and the call succeeds. The solver copy,
  // the polynomial and the plane are not written in this case.
  if (pMask && pMask->IsUniform(MASK_NOT_MEASURED)) {
    *ppForm = CloneMatrix(pMatrix);
    return 1;
  }
  const bool bProfile = pMatrix->m_ny < 2;
  if (nDegree < 1 || nDegree > (bProfile ? MAX_PROFILE_FIT_DEGREE : MAX_SURFACE_FIT_DEGREE)) return 0;
  const int d = nDegree, m = bProfile ? 0 : nDegree;

  const CProxyBarGraph outer = pProgress ? *pProgress : CProxyBarGraph();
  CNewProxyBagraphLevel level(outer);
  level.SetTextFromResource(d == 1 ? IDS_PROGRESS_LEVELLING : IDS_PROGRESS_FORM_REMOVING);
  CPolynome poly;
  std::vector<double> coefficients;
  if (!FitPolynomial(d, m, pMatrix, pMask, level, poly, coefficients, pSolverCopy)) return 0;
  // Handed over before the form is built, so the caller has the polynomial even when the
  // evaluation then fails or is stopped.
  if (pPolynomeOut) *pPolynomeOut = poly;

  level.SetStage(100, 100);
  if (!EvaluatePolynomialForm(d, pMatrix, ppForm, poly, m, nullptr, nullptr, &level, pFitOut)) {
    level.Reset();
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- plane levelling

namespace {

// The points a levelling fits: the selection within the matrix's own mask; null for all of them.
std::unique_ptr<CMask> LevellingFitMask(const CKXMatrix16* pMatrix, const CMask* pSelection) {
  std::unique_ptr<CMask> pFitMask;
  const CMask* pOwn = pMatrix->GetMask();
  if (pOwn) {
    // A selection of another size than the matrix's own mask is dropped and the own mask used
    // alone. Without an own mask the selection is taken as it is, and the callers' MaskFits test
    // rejects a wrong size.
    if (pSelection && pSelection->GetNx() == pOwn->GetNx() && pSelection->GetNy() == pOwn->GetNy()) {
      pFitMask = std::make_unique<CMask>(*pSelection);
      // Points missing from the matrix are removed from the selection too, so the fit never reads
      // a height that was not measured.
      pFitMask->ReplaceWhereOtherEquals(*pOwn, MASK_NOT_MEASURED, MASK_NOT_MEASURED);
    } else {
      pFitMask = std::make_unique<CMask>(*pOwn);
    }
  } else if (pSelection) {
    pFitMask = std::make_unique<CMask>(*pSelection);
  }
  return pFitMask;
}

// The plane from power sums, with its coefficients and slopes in fit.
bool FitLevellingPlane(const CKXMatrix16* pMatrix, const CMask* pFitMask, CPolynome& poly, TPlaneFit& fit) {
  // A profile has no Y slope, so its Y degree is 0 and the fit has two unknowns instead of three.
  const int m = pMatrix->m_ny < 2 ? 0 : 1;
  CProxyBarGraph progress;
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_PROGRESS_LEVELLING);
  std::vector<double> coefficients;
  if (!FitPolynomial(1, m, pMatrix, pFitMask, level, poly, coefficients, nullptr)) return false;
  RecordFit(1, pMatrix, poly, m, nullptr, nullptr, &fit);
  return true;
}

// t[i] less the plane r1 * u[i] + r0 rounded as RoundToLong rounds it (the same value for finite
// input), clamped to the samples' range; lo and hi take the lowest and highest result. The
// difference of two 32-bit integers is exact in a double, so the vector form computes it there.
inline LONG SubtractRoundedPlane(LONG t, double x) {
  // Adding a half and truncating rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The
  // small extra term carries values just short of a half along, so 2.4999999995 also gives 3.
  double r = x >= 0 ? x + 0.500000001 : x - 0.5 - 0.000000001;
  // The clamp precedes the conversion because casting a double outside the integer's range is
  // undefined.
  r = std::clamp(r, -2147483648.0, 2147483647.0);
  // A NaN passes through the clamp unchanged; it compares unequal to itself and becomes 0 here.
  r = x == x ? r : 0.0;
  // The difference of two 32-bit values needs 64 bits: 2000000000 less -1000000000 is 3000000000,
  // which is then clamped to 2147483647.
  const std::int64_t w = std::int64_t(t) - static_cast<LONG>(r);
  return static_cast<LONG>(std::clamp<std::int64_t>(w, INT32_MIN, INT32_MAX));
}

// Starts at from so that it can also finish a row begun by the vector form. lo and hi are widened,
// not reset, so the caller sets their starting values.
void SubtractRowPlaneScalar(LONG* t, const double* u, int from, int nx, double r0, double r1, LONG& lo, LONG& hi) {
  for (int i = from; i < nx; ++i) {
    const LONG v = SubtractRoundedPlane(t[i], r1 * u[i] + r0);
    t[i] = v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Four samples at a time, each step the scalar one's (no fused multiply-add).
__attribute__((target("avx2"))) void SubtractRowPlaneAvx2(LONG* t, const double* u, int nx, double r0, double r1,
                                                          LONG& lo, LONG& hi) {
  const vecstate::CCleanUpperOnExit clean;
  const __m256d vr0 = _mm256_set1_pd(r0), vr1 = _mm256_set1_pd(r1), zero = _mm256_setzero_pd();
  const __m256d up = _mm256_set1_pd(0.500000001), half = _mm256_set1_pd(0.5), tiny = _mm256_set1_pd(0.000000001);
  const __m256d low = _mm256_set1_pd(-2147483648.0), high = _mm256_set1_pd(2147483647.0);
  __m128i vlo = _mm_set1_epi32(lo), vhi = _mm_set1_epi32(hi);
  int i = 0;
  for (; i + 4 <= nx; i += 4) {
    const __m256d x = _mm256_add_pd(_mm256_mul_pd(vr1, _mm256_loadu_pd(u + i)), vr0);
    // Both roundings are computed and the sign of x selects one for each sample, as the scalar
    // conditional does.
    const __m256d r = _mm256_blendv_pd(_mm256_sub_pd(_mm256_sub_pd(x, half), tiny), _mm256_add_pd(x, up),
                                       _mm256_cmp_pd(x, zero, _CMP_GE_OQ));
    // The maximum with low turns a NaN into low, whereas the scalar form gives 0. SubtractPlane
    // therefore sends only rows with finite coefficients here.
    const __m256d plane = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(r, low), high)));
    const __m256d samples = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)));
    const __m256d w = _mm256_min_pd(_mm256_max_pd(_mm256_sub_pd(samples, plane), low), high);
    const __m128i v = _mm256_cvttpd_epi32(w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), v);
    vlo = _mm_min_epi32(vlo, v);
    vhi = _mm_max_epi32(vhi, v);
  }
  // The four partial minima and maxima are merged into the caller's bounds before the tail widens
  // them further.
  alignas(16) LONG a[4], b[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(a), vlo);
  _mm_store_si128(reinterpret_cast<__m128i*>(b), vhi);
  for (int k = 0; k < 4; ++k) {
    lo = std::min(lo, a[k]);
    hi = std::max(hi, b[k]);
  }
  // Takes the up to three samples that do not fill a vector: for a row of 10, the loop stops at i
  // = 8 and two remain.
  SubtractRowPlaneScalar(t, u, i, nx, r0, r1, lo, hi);
}
#endif

void SubtractRowPlane(LONG* t, const double* u, int nx, double r0, double r1, LONG& lo, LONG& hi) {
#if defined(__GNUC__) && defined(__x86_64__)
  // The processor is asked once, on the first call, and the answer is kept for later rows.
  static const bool bAvx2 = __builtin_cpu_supports("avx2");
  if (bAvx2) return SubtractRowPlaneAvx2(t, u, nx, r0, r1, lo, hi);
#endif
  SubtractRowPlaneScalar(t, u, 0, nx, r0, r1, lo, hi);
}

// Subtracts the plane from the samples in place, rows shared among threads. Without a mask the Z
// range comes out of the same pass (per row, then over the rows: the same whatever the threads).
void SubtractPlane(const CPolynome& poly, CKXMatrix16& m) {
  const int nx = m.m_nx, ny = m.m_ny;
  std::vector<double> row;
  double cx, sx;
  poly.RowPolynomial(0, row, cx, sx);
  std::vector<double> u(static_cast<size_t>(nx));
  for (int i = 0; i < nx; ++i) u[i] = (i - cx) / sx;
  // The pass covers every sample, including those a mask excludes, so its bounds are valid as a Z
  // range only without a mask.
  const bool bRange = m.GetMask() == nullptr;
  std::vector<LONG> lo(static_cast<size_t>(ny)), hi(static_cast<size_t>(ny));
  LONG* z = m.GetSamples();
  ForEachRow(ny, CProxyBarGraph(), [&](int j) {
    thread_local std::vector<double> r;
    double cxj, sxj;
    poly.RowPolynomial(j, r, cxj, sxj);
    const double r0 = r[0], r1 = r[1];
    LONG* t = z + static_cast<size_t>(j) * nx;
    // LONG is 32 bits here, LONG_MAX the platform long's: the bounds of the samples' own type.
    LONG a = INT32_MAX, b = INT32_MIN;
    // One test per row is enough to keep NaN and infinite coefficients out of the fast path; such
    // rows go through StoreHeight sample by sample.
    if (std::isfinite(r0) && std::isfinite(r1)) {
      SubtractRowPlane(t, u.data(), nx, r0, r1, a, b);
    } else {
      for (int i = 0; i < nx; ++i) {
        const std::int64_t w = std::int64_t(t[i]) - StoreHeight(r1 * u[i] + r0);
        t[i] = static_cast<LONG>(std::clamp<std::int64_t>(w, INT32_MIN, INT32_MAX));
        a = std::min(a, t[i]);
        b = std::max(b, t[i]);
      }
    }
    lo[j] = a;
    hi[j] = b;
  });
  if (!bRange || ny == 0 || nx == 0) {
    m.RecomputeZRange();
    return;
  }
  LONG a = *std::min_element(lo.begin(), lo.end()), b = *std::max_element(hi.begin(), hi.end());
  // A constant result records the range 0..0, whatever the constant is.
  if (a == b) a = b = 0;
  m.SetZRange(a, b);
}

}  // namespace

int LevelMatrix16Samples(CKXMatrix16* pMatrix, const CMask* pSelection) {
  if (!pMatrix) return 0;
  const std::unique_ptr<CMask> pFitMask = LevellingFitMask(pMatrix, pSelection);
  // No point to fit counts as success and leaves the samples unchanged; a failed fit returns 0,
  // also before any sample is touched.
  if (pFitMask && pFitMask->IsUniform(MASK_NOT_MEASURED)) return 1;
  if (!MaskFits(pMatrix, pFitMask.get())) return 0;
  CPolynome poly;
  TPlaneFit fit;
  if (!FitLevellingPlane(pMatrix, pFitMask.get(), poly, fit)) return 0;
  SubtractPlane(poly, *pMatrix);
  return 1;
}

CKXMatrix16* LevelMatrix16(const CKXMatrix16* pMatrix, const CMask* pSelection, BOOL bRotate, BOOL bCorrectSteps,
                           BOOL bOriginAtMean, const CComputationContext& context, BOOL bImperial, TPlaneFit* pFitOut) {
  if (!pMatrix) return nullptr;
  const std::unique_ptr<CMask> pFitMask = LevellingFitMask(pMatrix, pSelection);
  // The copy is returned unlevelled, and *pFitOut is not written.
  if (pFitMask && pFitMask->IsUniform(MASK_NOT_MEASURED)) return CloneMatrix(pMatrix);

  // The plane from power sums, subtracted in place from the copy: no form matrix.
  if (!MaskFits(pMatrix, pFitMask.get())) return nullptr;
  CPolynome poly;
  TPlaneFit fit;
  if (!FitLevellingPlane(pMatrix, pFitMask.get(), poly, fit)) return nullptr;
  if (pFitOut) *pFitOut = fit;
  std::unique_ptr<CKXMatrix16> result(CloneMatrix(pMatrix));
  const double zmm = pMatrix->GetStepMm(3);
  // Rotation replaces the subtraction: the slopes become tilt angles in radians and the studiable
  // is turned by them. Since the rotation does the levelling itself, bCorrectSteps has no effect
  // on this branch.
  if (bRotate) {
    const double a = std::atan2(fit.dXCoefficient * zmm / pMatrix->GetStepMm(1), 1.0);
    const double b = pMatrix->m_ny > 1 ? std::atan2(fit.dYCoefficient * zmm / pMatrix->GetStepMm(2), 1.0) : 0.0;
    CKXMatrix16* pRotated = RotateStudiableByTilt(result.get(), a, b, bImperial, context);
    if (!pRotated) return nullptr;
    result.reset(pRotated);
  } else {
    SubtractPlane(poly, *result);
    if (bCorrectSteps) {
      // The samples now lie along the tilted plane, so their spacing grows by the inverse cosine:
      // a cosine of 0.8 turns a step of 2 into 2.5.
      result->m_dXStep /= fit.dCosX;
      if (result->m_ny > 1) result->m_dYStep /= fit.dCosY;
    }
  }
  if (bOriginAtMean && context.bAbsoluteHeight) {
    const CMask* pResMask = result->GetMask();
    // The rotated result may differ in size from the source; a selection that no longer matches is
    // ignored and the mean covers all the measured points.
    const bool bSelectionFits = pSelection && pSelection->GetNx() == result->m_nx && pSelection->GetNy() == result->m_ny;
    long long sum = 0, count = 0;
    for (int j = 0; j < result->m_ny; ++j)
      for (int i = 0; i < result->m_nx; ++i) {
        if (bSelectionFits && pSelection->Cell(i, j) != MASK_MEASURED) continue;
        if (pResMask && pResMask->Cell(i, j) != MASK_MEASURED) continue;
        sum += result->At(i, j);
        ++count;
      }
    if (count > 0) {
      // Integer division drops the fraction towards zero, so the mean is a whole sample value.
      const long long mean = sum / count;
      // Puts height zero at the mean: with a mean of 250 and a Z step of 0.01 the offset is -2.5.
      // Without a counted point the offset keeps its value.
      result->m_dZOffset = -(static_cast<double>(mean) * result->GetStepInLengthUnits(3));
      result->m_bZAbsolute = TRUE;
    }
  }
  return result.release();
}

// ---------------------------------------------------------------- plane of a label

int FitPlaneOnLabel(const CKXMatrix16* pMatrix, const CMask* pLabels, BYTE label, double& dSlopeX, double& dSlopeY,
                    double& dConstant) {
  if (!pMatrix || !pLabels || pLabels->GetNx() != pMatrix->m_nx || pLabels->GetNy() != pMatrix->m_ny) return 0;
  const CMask* pMask = pMatrix->GetMask();
  // The sums are in plain indices and raw sample values, so the slopes come out in height units
  // per column and per row. Products of indices are formed in doubles to avoid integer overflow.
  double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0, sz = 0, sxz = 0, syz = 0, n = 0;
  for (int j = 0; j < pMatrix->m_ny; ++j)
    for (int i = 0; i < pMatrix->m_nx; ++i) {
      if (pLabels->Cell(i, j) != label || !IsUsed(pMask, i, j)) continue;
      const double z = pMatrix->At(i, j);
      sx += i, sy += j, sxx += double(i) * i, sxy += double(i) * j, syy += double(j) * j;
      sz += z, sxz += i * z, syz += j * z, n += 1;
    }
  tCramer c(3);
  if (!c.AllocateSystem()) return 0;
  // Normal equations of z = a x + b y + c, with the right-hand side in the fourth column. Heights
  // 1, 3 and 4 at (0,0), (1,0) and (0,1) give the rows {1,0,1,3}, {0,1,1,4} and {1,1,3,8}, solved
  // by a = 2, b = 3 and c = 1.
  const double rows[3][4] = {{sxx, sxy, sx, sxz}, {sxy, syy, sy, syz}, {sx, sy, n, sz}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) c.GetRow(i)[k] = rows[i][k];
  // The three outputs are written only after a successful solve, so a return of 0 leaves the
  // caller's values alone.
  if (!c.Solve()) return 0;
  dSlopeX = c.GetSolution(0);
  dSlopeY = c.GetSolution(1);
  dConstant = c.GetSolution(2);
  return 1;
}

// ---------------------------------------------------------------- circle, cylinder, sphere

namespace {

// Centred sums over the used points, coordinates in millimetres. Axes: 0 x, 1 y, 2 z.
struct TCentredSums {
  double n = 0;
  // Holds plain sums during the first pass of CentredSums and becomes the mean when that pass
  // ends.
  double mean[3] = {0, 0, 0};
  double s2[3][3] = {};     // sum of u v
  double s3[3][3] = {};     // sum of u v^2 (u first index)
};

bool CentredSums(const CKXMatrix16* pM, const CMask* pMask, TCentredSums& s) {
  if (!MaskFits(pM, pMask)) return false;
  const double hx = pM->GetStepMm(1), hy = pM->GetStepMm(2), hz = pM->GetStepMm(3);
  // The first pass finds the mean and the second sums products of the deviations from it. Centring
  // before squaring keeps the numbers small when the points lie far from the origin. The sums are
  // added to what s already holds, so s must be newly constructed.
  for (int pass = 0; pass < 2; ++pass) {
    for (int j = 0; j < pM->m_ny; ++j)
      for (int i = 0; i < pM->m_nx; ++i) {
        if (!IsUsed(pMask, i, j)) continue;
        const double p[3] = {i * hx, j * hy, pM->At(i, j) * hz};
        if (pass == 0) {
          for (int a = 0; a < 3; ++a) s.mean[a] += p[a];
          s.n += 1;
        } else {
          double c[3];
          for (int a = 0; a < 3; ++a) c[a] = p[a] - s.mean[a];
          for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
              s.s2[a][b] += c[a] * c[b];
              s.s3[a][b] += c[a] * c[b] * c[b];
            }
        }
      }
    if (pass == 0) {
      if (s.n <= 0) return false;
      for (int a = 0; a < 3; ++a) s.mean[a] /= s.n;
    }
  }
  return true;
}

// Algebraic circle or sphere over the listed axes (centred): centre and radius in millimetres.
bool SolveCentred(const TCentredSums& s, const int* axes, int nAxes, double* centre, double& radius) {
  // On a circle |p|^2 = 2 c.p + r^2 - |c|^2, which is linear in the centre c and in the constant.
  // With centred points the linear sums vanish and the constant separates, leaving one equation
  // per axis for the centre.
  tCramer c(nAxes);
  if (!c.AllocateSystem()) return false;
  double sumSquares = 0.0;
  for (int a = 0; a < nAxes; ++a) sumSquares += s.s2[axes[a]][axes[a]];
  for (int a = 0; a < nAxes; ++a) {
    double* row = c.GetRow(a);
    double rhs = 0.0;
    for (int b = 0; b < nAxes; ++b) {
      row[b] = s.s2[axes[a]][axes[b]];
      rhs += s.s3[axes[a]][axes[b]];
    }
    row[nAxes] = 0.5 * rhs;
  }
  if (!c.SolvePartialPivoting()) return false;
  // The separated constant gives r^2 as the mean squared distance from the centroid plus |c|^2.
  // For the points (1,0), (-1,0), (0,1) and (0,-1) the centre is 0, the sum of squares 4 and r^2 =
  // 4 / 4 = 1.
  double r2 = sumSquares / s.n;
  for (int a = 0; a < nAxes; ++a) {
    const double v = c.GetSolution(a);
    r2 += v * v;
    // The solution is relative to the centroid; adding the mean brings it back to the matrix's
    // millimetre coordinates.
    centre[a] = v + s.mean[axes[a]];
  }
  // Written as a negation so that a NaN is rejected as well.
  if (!(r2 > 0.0)) return false;
  radius = std::sqrt(r2);
  return true;
}

// Fills the form with zForm(i, j) (mm); the branch is chosen by the mean of the source samples.
template <class F>
CKXMatrix16* MakeForm(const CKXMatrix16* pSource, double z0, double hMiddle, F halfHeight) {
  if (!pSource) return nullptr;
  const CProxyBarGraph progress;
  std::unique_ptr<CKXMatrix16> form;
  try {
    form.reset(CloneMatrix(pSource));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const double zmm = pSource->GetStepMm(3);
  double sum = 0.0;
  const size_t n = pSource->GetSampleCount();
  // The mean runs over all samples, whether or not a mask excludes them.
  for (size_t k = 0; k < n; ++k) sum += pSource->GetSamples()[k];
  const double mean = n ? sum / n : 0.0;
  // A circle or sphere has two heights at each position, and the half nearer to the data is kept.
  // With z0 = 0, hMiddle = 10, a Z step of 1 and a mean of 8, the distances are 18 to the lower
  // point and 2 to the upper, so the sign is +1. A tie takes the lower half.
  const double sign = std::fabs(mean - (z0 - hMiddle) / zmm) > std::fabs(mean - (z0 + hMiddle) / zmm) ? 1.0 : -1.0;
  for (int j = 0; j < form->m_ny; ++j) {
    for (int i = 0; i < form->m_nx; ++i) form->At(i, j) = StoreHeight((z0 + sign * halfHeight(i, j)) / zmm);
    if (j % 10 == 0 && !progress.SetProgress(j, form->m_ny)) {
      progress.Reset();
      return nullptr;
    }
  }
  form->RecomputeZRange();
  return form.release();
}

// A null form stands for a failed fit: the progress level is reset and the old *ppForm stays.
// Otherwise the slot takes ownership of the form and its previous object is deleted.
int FinishFit(CNewProxyBagraphLevel& level, CKXMatrix16* pForm, CKXMatrix16** ppForm) {
  if (!pForm) {
    level.Reset();
    return 0;
  }
  delete *ppForm;
  *ppForm = pForm;
  return 1;
}

}  // namespace

CKXMatrix16* MakeCircleForm(const CKXMatrix16* pSource, double x0, double z0, double r) {
  if (!pSource) return nullptr;
  const double hx = pSource->GetStepMm(1);
  auto half = [&](int i, int) {
    const double dx = i * hx - x0;
    // Beyond the radius the root is taken of 0, so the form continues flat at z0 instead of
    // becoming NaN. Inside, r = 5 and dx = 3 give a half height of 4.
    return std::sqrt(std::max(0.0, r * r - dx * dx));
  };
  return MakeForm(pSource, z0, half((pSource->m_nx - 1) / 2, 0), half);
}

// The height depends on the row alone, so the cylinder's axis lies along X; column 0 can therefore
// stand for the middle when the half is chosen.
CKXMatrix16* MakeCylinderForm(const CKXMatrix16* pSource, double y0, double z0, double r) {
  if (!pSource) return nullptr;
  const double hy = pSource->GetStepMm(2);
  auto half = [&](int, int j) {
    const double dy = j * hy - y0;
    return std::sqrt(std::max(0.0, r * r - dy * dy));
  };
  return MakeForm(pSource, z0, half(0, (pSource->m_ny - 1) / 2), half);
}

// The half is chosen by the height at the middle sample, and outside the sphere's outline the form
// is flat at z0.
CKXMatrix16* MakeSphereForm(const CKXMatrix16* pSource, double x0, double y0, double z0, double r) {
  if (!pSource) return nullptr;
  const double hx = pSource->GetStepMm(1), hy = pSource->GetStepMm(2);
  auto half = [&](int i, int j) {
    const double dx = i * hx - x0, dy = j * hy - y0;
    return std::sqrt(std::max(0.0, r * r - dx * dx - dy * dy));
  };
  return MakeForm(pSource, z0, half((pSource->m_nx - 1) / 2, (pSource->m_ny - 1) / 2), half);
}

// Despite its name this fits a circle, using X and Z only. dRadius is written last, so a failure
// at any step leaves the caller's value unchanged.
int FitAndRemoveSphere(const CKXMatrix16* pProfile, CKXMatrix16** ppForm, double& dRadius, const CMask* pMask) {
  if (!pProfile || !ppForm) return 0;
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_FORM_REMOVING);
  level.SetStage(30, 100);
  TCentredSums s;
  // Two centre coordinates and a radius are three unknowns, hence at least three points.
  if (!CentredSums(pProfile, pMask, s) || s.n < 3) return FinishFit(level, nullptr, ppForm);
  level.SetStage(70, 100);
  const int axes[2] = {0, 2};
  double c[2], r = 0;
  if (!SolveCentred(s, axes, 2, c, r)) return FinishFit(level, nullptr, ppForm);
  level.SetStage(100, 100);
  if (!FinishFit(level, MakeCircleForm(pProfile, c[0], c[1], r), ppForm)) return 0;
  dRadius = r;
  return 1;
}

int FitAndRemoveCylinder(const CKXMatrix16* pSurface, CKXMatrix16** ppForm, double& dRadius, const CMask* pMask) {
  if (!pSurface || !ppForm) return 0;
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_FORM_REMOVING);
  level.SetStage(30, 100);
  TCentredSums s;
  if (!CentredSums(pSurface, pMask, s) || s.n < 3) return FinishFit(level, nullptr, ppForm);
  level.SetStage(80, 100);
  // All columns are projected onto the Y-Z plane and share one circle, which describes a cylinder
  // only if its axis runs parallel to X.
  const int axes[2] = {1, 2};
  double c[2], r = 0;
  if (!SolveCentred(s, axes, 2, c, r)) return FinishFit(level, nullptr, ppForm);
  level.SetStage(100, 100);
  if (!FinishFit(level, MakeCylinderForm(pSurface, c[0], c[1], r), ppForm)) return 0;
  dRadius = r;
  return 1;
}

int FitAndRemoveSphere3D(const CKXMatrix16* pSurface, CKXMatrix16** ppForm, double& dRadius, const CMask* pMask) {
  if (!pSurface || !ppForm) return 0;
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_FORM_REMOVING);
  level.SetStage(30, 100);
  TCentredSums s;
  // The third centre coordinate makes four unknowns, so four points are the minimum. If they all
  // lie in one plane, the centred system is singular.
  if (!CentredSums(pSurface, pMask, s) || s.n < 4) return FinishFit(level, nullptr, ppForm);
  level.SetStage(60, 100);
  const int axes[3] = {0, 1, 2};
  double c[3], r = 0;
  if (!SolveCentred(s, axes, 3, c, r)) return FinishFit(level, nullptr, ppForm);
  level.SetStage(100, 100);
  if (!FinishFit(level, MakeSphereForm(pSurface, c[0], c[1], c[2], r), ppForm)) return 0;
  dRadius = r;
  return 1;
}
