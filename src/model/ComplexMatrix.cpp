/*
 * Holds complex samples as interleaved real and imaginary values, transforms them in place with a
 * fast Fourier transform and multiplies them by filter shapes or by another matrix. The base
 * template owns the storage and the general transforms; the float class adds faster transforms and
 * filtering, the double class multiplication. A transform needs power-of-two sizes and records its
 * direction. Empty matrices have no storage and count as success. A cancel returns FALSE and can
 * leave the samples partly processed, so the contents should then be discarded.
 */
#include "ComplexMatrix.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>

#include "Exceptions.h"
#include "FFT.h"
#include "FilterShape.h"

IMPLEMENT_DYNAMIC(CKXComplexMatrix, CObject)
IMPLEMENT_DYNAMIC(CKXComplexMatrixDouble, CObject)

template <class T>
std::unique_ptr<T[], typename CKXBaseComplexMatrix<T>::TFree> CKXBaseComplexMatrix<T>::Allocate(std::size_t nValues,
                                                                                            bool bZeroed) {
  // The size is tested before multiplying, since a wrapped product would allocate too small a
  // block. The memory comes from the C allocator, hence the TFree deleter instead of the default
  // delete[].
  void* p = nValues > SIZE_MAX / sizeof(T) ? nullptr
            : bZeroed                      ? std::calloc(nValues, sizeof(T))
                                           : std::malloc(nValues * sizeof(T));
  if (!p) throw std::bad_alloc();
  return std::unique_ptr<T[], TFree>(static_cast<T*>(p));
}

template <class T>
CKXBaseComplexMatrix<T>::CKXBaseComplexMatrix(int nx, int ny) {
  // Negative sizes become 0, which leaves the data pointer null.
  m_nx = std::max(nx, 0);
  m_ny = std::max(ny, 0);
  const std::size_t n = GetCount();
  if (n > 0) m_pData = Allocate(2 * n, true);
}

template <class T>
CKXBaseComplexMatrix<T>::CKXBaseComplexMatrix(const CKXBaseComplexMatrix& other)
    : CObject(), m_nx(other.m_nx), m_ny(other.m_ny), m_nDirection(other.m_nDirection) {
  const std::size_t n = GetCount();
  if (n > 0) {
    m_pData = Allocate(2 * n, false);
    std::copy(other.m_pData.get(), other.m_pData.get() + 2 * n, m_pData.get());
  }
}

template <class T>
CKXBaseComplexMatrix<T>& CKXBaseComplexMatrix<T>::operator=(const CKXBaseComplexMatrix& other) {
  if (this == &other) return *this;
  const std::size_t n = other.GetCount();
  // The copy is finished before any member changes, so a failed allocation leaves the target
  // intact.
  std::unique_ptr<T[], TFree> pData;
  if (n > 0) {
    pData = Allocate(2 * n, false);
    std::copy(other.m_pData.get(), other.m_pData.get() + 2 * n, pData.get());
  }
  m_pData = std::move(pData);
  m_nx = other.m_nx;
  m_ny = other.m_ny;
  m_nDirection = other.m_nDirection;
  return *this;
}

template <class T>
CKXBaseComplexMatrix<T>::~CKXBaseComplexMatrix() = default;

// Writes and reads nothing: the samples do not survive archiving.
template <class T>
void CKXBaseComplexMatrix<T>::Serialize(CArchive&) {}

template <class T>
BOOL CKXBaseComplexMatrix<T>::Transform(int nDirection, const CProxyBarGraph& progress) {
  return m_ny == 1 ? Transform1D(nDirection, progress) : Transform2D(nDirection, progress);
}

template <class T>
BOOL CKXBaseComplexMatrix<T>::Transform1D(int nDirection, const CProxyBarGraph& progress) {
  const std::size_t n = GetCount();
  if (n == 0) return TRUE;
  // Refused before anything is modified, so the samples and the recorded direction stay valid.
  if (!fft::IsPowerOfTwo(static_cast<long long>(n))) return FALSE;
  // Direction 1 selects the sign +1; every other value selects -1 and is recorded as 0.
  const int nSign = nDirection == 1 ? 1 : -1;
  m_nDirection = nDirection == 1 ? 1 : 0;
  CNewProxyBagraphLevel level(progress);
  try {
    level.SetStage(20, 100);
    // The butterflies expect their input in bit-reversed order, so this must come first.
    fft::BitReverse(m_pData.get(), static_cast<int>(n));
    level.SetStage(100, 100);
    fft::Butterflies(m_pData.get(), static_cast<int>(n), nSign);
  } catch (CUserException&) {
    // A cancel that arrives as an exception has not reset the progress window, so it is done here.
    level.Reset();
    return FALSE;
  }
  return TRUE;
}

template <class T>
BOOL CKXBaseComplexMatrix<T>::Transform2D(int nDirection, const CProxyBarGraph& progress) {
  if (GetCount() == 0) return TRUE;
  if (!fft::IsPowerOfTwo(m_nx) || !fft::IsPowerOfTwo(m_ny)) return FALSE;
  const int nSign = nDirection == 1 ? 1 : -1;
  m_nDirection = nDirection == 1 ? 1 : 0;
  CNewProxyBagraphLevel level(progress);
  try {
    // A two-dimensional transform separates into one-dimensional ones: all rows first, then all
    // columns of the result. A cancel before the second pass leaves the rows transformed.
    for (int nAxis = 1; nAxis <= 2; ++nAxis) {
      if (!level.SetProgress(nAxis, 2)) return FALSE;  // the window has reset itself
      CNewProxyBagraphLevel pass(level);
      pass.SetStage(20, 100);
      pass.SetStage(100, 100);
      if (nAxis == 1)
        fft::TransformRows(m_pData.get(), m_nx, m_ny, nSign);
      else
        fft::TransformColumns(m_pData.get(), m_nx, m_ny, nSign);
    }
  } catch (CUserException&) {
    level.Reset();
    return FALSE;
  }
  return TRUE;
}

// The member definitions live in this source file, so these two instantiations are what other
// sources link against.
template class CKXBaseComplexMatrix<float>;
template class CKXBaseComplexMatrix<double>;

// ---- CKXComplexMatrix ----------------------------------------------------------------------------

BOOL CKXComplexMatrix::TransformFast(int nDirection, const CProxyBarGraph& progress) {
  return TransformFloat(nDirection, progress, false);
}

BOOL CKXComplexMatrix::TransformRealFast(int nDirection, const CProxyBarGraph& progress) {
  return TransformFloat(nDirection, progress, true);
}

// Common body of the two fast transforms, with the same size check and direction rule as
// Transform2D.
BOOL CKXComplexMatrix::TransformFloat(int nDirection, const CProxyBarGraph& progress, bool bReal) {
  if (GetCount() == 0) return TRUE;
  if (!fft::IsPowerOfTwo(m_nx) || !fft::IsPowerOfTwo(m_ny)) return FALSE;
  const int nSign = nDirection == 1 ? 1 : -1;
  m_nDirection = nDirection == 1 ? 1 : 0;
  CNewProxyBagraphLevel level(progress);
  try {
    if (!level.SetProgress(1, 2)) return FALSE;  // the window has reset itself
    if (bReal) {
      // Handles both axes in one call, so unlike the branch below it offers no chance to cancel
      // between them.
      fft::TransformRealFast(m_pData.get(), m_nx, m_ny, nSign);
    } else {
      fft::TransformRowsFast(m_pData.get(), m_nx, m_ny, nSign);
      if (!level.SetProgress(2, 2)) return FALSE;
      fft::TransformColumnsFast(m_pData.get(), m_nx, m_ny, nSign);
    }
  } catch (CUserException&) {
    level.Reset();
    return FALSE;
  }
  return TRUE;
}

BOOL CKXComplexMatrix::ApplyFilterShape(int nKind, int nCutX, int nCutY, BOOL bWaviness, double dSplineBeta,
                                        const CProxyBarGraph& progress) {
  // Relies on the kinds being numbered consecutively from Gaussian to spline.
  if (nKind < FILTER_SHAPE_GAUSSIAN || nKind > FILTER_SHAPE_SPLINE) return FALSE;
  if (GetCount() == 0) return TRUE;
  float* p = m_pData.get();
  if (m_ny == 1) {
    auto pShape = MakeFilterShape(nKind, m_nx, nCutX, bWaviness, dSplineBeta);
    const float* h = pShape->GetData();
    // The RC shape has an imaginary part and so shifts phase, which takes a full complex product;
    // the other kinds use the real part as a plain gain.
    if (nKind == FILTER_SHAPE_RC) {
      for (int x = 0; x < m_nx; ++x) {
        // Both parts are read before either is written, because the imaginary result still needs
        // the old real part. (1 + 2i) * (3 + 4i) gives -5 + 10i.
        const double ar = p[2 * x], ai = p[2 * x + 1];
        const double br = h[2 * x], bi = h[2 * x + 1];
        p[2 * x] = static_cast<float>(ar * br - ai * bi);
        p[2 * x + 1] = static_cast<float>(ar * bi + ai * br);
      }
    } else {
      for (int x = 0; x < m_nx; ++x) {
        const double g = h[2 * x];
        p[2 * x] = static_cast<float>(p[2 * x] * g);
        p[2 * x + 1] = static_cast<float>(p[2 * x + 1] * g);
      }
    }
    return TRUE;
  }

  // On a surface every kind but the spline, RC included, is filtered with the Gaussian shape.
  const int nAxisKind = nKind == FILTER_SHAPE_SPLINE ? FILTER_SHAPE_SPLINE : FILTER_SHAPE_GAUSSIAN;
  // Both axes are built as waviness shapes whatever the caller asks, because the complement must
  // be taken of their product. Gains 0.5 and 0.8 give a waviness of 0.4 and a roughness of 0.6;
  // multiplying two roughness shapes would give 0.5 * 0.2 = 0.1.
  auto pShapeX = MakeFilterShape(nAxisKind, m_nx, nCutX, TRUE, dSplineBeta);
  auto pShapeY = MakeFilterShape(nAxisKind, m_ny, nCutY, TRUE, dSplineBeta);
  const float* hx = pShapeX->GetData();
  const float* hy = pShapeY->GetData();
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  for (int y = 0; y < m_ny; ++y) {
    // A cancel here leaves the rows above y already filtered.
    if (y % 5 == 0 && !level.SetProgress(y, m_ny)) return FALSE;
    const double ey = hy[2 * y];
    float* row = p + 2 * static_cast<std::size_t>(y) * m_nx;
    for (int x = 0; x < m_nx; ++x) {
      const double e = static_cast<double>(hx[2 * x]) * ey;
      const double f = bWaviness ? e : 1.0 - e;
      row[2 * x] = static_cast<float>(row[2 * x] * f);
      row[2 * x + 1] = static_cast<float>(row[2 * x + 1] * f);
    }
  }
  return TRUE;
}

// ---- CKXComplexMatrixDouble ----------------------------------------------------------------------

void CKXComplexMatrixDouble::MultiplyBy(const CKXComplexMatrixDouble& b) {
  // A size mismatch stops a debug build; with assertions off the matrix is left unchanged and the
  // caller gets no sign of it.
  assert(b.m_nx == m_nx && b.m_ny == m_ny);
  if (b.m_nx != m_nx || b.m_ny != m_ny) return;
  const std::size_t n = GetCount();
  // __restrict promises that the two blocks do not overlap, so b must be a different matrix from
  // this one.
  double* __restrict pa = m_pData.get();
  const double* __restrict pb = b.m_pData.get();
  for (std::size_t i = 0; i < n; ++i) {
    const double ar = pa[2 * i], ai = pa[2 * i + 1];
    const double br = pb[2 * i], bi = pb[2 * i + 1];
    pa[2 * i] = ar * br - ai * bi;
    pa[2 * i + 1] = ar * bi + ai * br;
  }
}

std::unique_ptr<CKXComplexMatrixDouble> ComplexMultiply(const CKXComplexMatrixDouble& a,
                                                        const CKXComplexMatrixDouble& b) {
  if (a.GetNx() != b.GetNx() || a.GetNy() != b.GetNy()) return nullptr;
  // Working on a copy leaves both operands unchanged, lets a and b be the same matrix, and gives
  // the result the direction recorded in a.
  auto pResult = std::make_unique<CKXComplexMatrixDouble>(a);
  pResult->MultiplyBy(b);
  return pResult;
}
