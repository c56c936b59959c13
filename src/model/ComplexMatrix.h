// Complex working matrices: the Fourier spectra of profiles and surfaces, with their in-place
// transforms. They are not studiables and are never archived; each belongs to the code that made it.
//
// Storage: nx x ny (real, imaginary) pairs, row after row with X fastest; the value of row y,
// column x is pair y * nx + x. A profile's spectrum has ny = 1. Sizes to be transformed are powers of
// two. Direction 1 computes sum x[n] e^(+2 pi i n k / N), direction 0 uses e^(-...); neither scales,
// so a forward and an inverse transform give back N = nx * ny times the data.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "Object.h"
#include "ProxyBarGraph.h"
#include "WinTypes.h"

class CMask;

template <class T>
class CKXBaseComplexMatrix : public CObject {
 public:
  CKXBaseComplexMatrix(int nx, int ny);
  CKXBaseComplexMatrix(const CKXBaseComplexMatrix& other);
  CKXBaseComplexMatrix& operator=(const CKXBaseComplexMatrix& other);
  ~CKXBaseComplexMatrix() override;

  void Serialize(CArchive& ar) override;  // never archived: does nothing

  // Direction 1 forward, 0 inverse. FALSE on cancel (the data are then partly transformed) or when
  // a size is not a power of two.
  virtual BOOL Transform(int nDirection, const CProxyBarGraph& progress = CProxyBarGraph());
  virtual BOOL Transform1D(int nDirection, const CProxyBarGraph& progress = CProxyBarGraph());
  // Rows (along X) first, then columns (along Y).
  virtual BOOL Transform2D(int nDirection, const CProxyBarGraph& progress = CProxyBarGraph());

  int GetNx() const { return m_nx; }
  int GetNy() const { return m_ny; }
  std::size_t GetCount() const { return static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny); }
  int GetDirection() const { return m_nDirection; }

  // 2 * nx * ny values; null when the matrix is empty.
  T* GetData() { return m_pData.get(); }
  const T* GetData() const { return m_pData.get(); }
  T* GetPair(int x, int y) { return m_pData.get() + 2 * (static_cast<std::size_t>(y) * m_nx + x); }
  const T* GetPair(int x, int y) const { return m_pData.get() + 2 * (static_cast<std::size_t>(y) * m_nx + x); }
  T& Re(int x, int y) { return GetPair(x, y)[0]; }
  T& Im(int x, int y) { return GetPair(x, y)[1]; }
  T Re(int x, int y) const { return GetPair(x, y)[0]; }
  T Im(int x, int y) const { return GetPair(x, y)[1]; }

 protected:
  int m_nx = 0;
  int m_ny = 0;
  int m_nDirection = 0;  // of the last transform: 1 forward, 0 inverse
  struct TFree {
    void operator()(T* p) const { std::free(p); }
  };
  // From calloc: a large matrix comes as zero pages of the system, not written twice.
  std::unique_ptr<T[], TFree> m_pData;
  static std::unique_ptr<T[], TFree> Allocate(std::size_t nValues, bool bZeroed);
};

extern template class CKXBaseComplexMatrix<float>;
extern template class CKXBaseComplexMatrix<double>;

// Kinds of CKXComplexMatrix::ApplyFilterShape and of CKXFilterShape.
enum : int {
  FILTER_SHAPE_NONE = 0,
  FILTER_SHAPE_GAUSSIAN = 1,
  FILTER_SHAPE_RC_PHASE_CORRECTED = 2,
  FILTER_SHAPE_RC = 3,
  FILTER_SHAPE_SPLINE = 4,
};

// The single-precision spectrum of the filters, spectra and correlations.
class CKXComplexMatrix : public CKXBaseComplexMatrix<float> {
  DECLARE_DYNAMIC(CKXComplexMatrix)
 public:
  CKXComplexMatrix(int nx, int ny) : CKXBaseComplexMatrix<float>(nx, ny) {}
  CKXComplexMatrix(const CKXComplexMatrix& other) = default;
  CKXComplexMatrix& operator=(const CKXComplexMatrix& other) = default;

  // Transform with float arithmetic (fft::TransformRowsFast): several times faster, within a float
  // transform's error of the definition but not the bits of Transform. For spectra that only become
  // pictures; every value a user reads comes from Transform.
  BOOL TransformFast(int nDirection, const CProxyBarGraph& progress = CProxyBarGraph());
  // The same for a matrix of real values (zero imaginary parts, as MatrixToPaddedComplex leaves
  // them), in about half the time (fft::TransformRealFast).
  BOOL TransformRealFast(int nDirection, const CProxyBarGraph& progress = CProxyBarGraph());

  // Multiplies the spectrum by a filter's transfer function: nKind 1 Gaussian, 2 phase-corrected
  // 2RC, 3 2RC, 4 spline; cut-offs in points; bWaviness keeps the long wavelengths, else the short
  // ones. A surface uses the product of an X and a Y mean-line shape (spline for kind 4, Gaussian for
  // every other kind: the 2RC filters are not separable), or 1 minus it for the roughness. FALSE on
  // cancel (the spectrum is then partly filtered) or for an unknown kind. The spline has the tension
  // given.
  virtual BOOL ApplyFilterShape(int nKind, int nCutX, int nCutY, BOOL bWaviness, double dSplineBeta,
                                const CProxyBarGraph& progress = CProxyBarGraph());

  // Clears (0 + 0i) every bin whose cell in a mask laid over the centred spectrum is 22: bin (x, y)
  // is the cell of column (x + nx/2) mod nx, row (y + ny/2) mod ny (row 0 for a profile). FALSE for a
  // null mask or one smaller than the spectrum.
  BOOL ClearMaskedFrequencies(const CMask* pMask);

 private:
  BOOL TransformFloat(int nDirection, const CProxyBarGraph& progress, bool bReal);
};

// The double-precision spectrum of the robust regression filter.
class CKXComplexMatrixDouble : public CKXBaseComplexMatrix<double> {
  DECLARE_DYNAMIC(CKXComplexMatrixDouble)
 public:
  CKXComplexMatrixDouble(int nx, int ny) : CKXBaseComplexMatrix<double>(nx, ny) {}
  CKXComplexMatrixDouble(const CKXComplexMatrixDouble& other) = default;
  CKXComplexMatrixDouble& operator=(const CKXComplexMatrixDouble& other) = default;

  // this = this x b, element by element (b of the same size).
  void MultiplyBy(const CKXComplexMatrixDouble& b);
};

// a x b element by element, with the sizes and direction of a; null when the sizes differ.
std::unique_ptr<CKXComplexMatrixDouble> ComplexMultiply(const CKXComplexMatrixDouble& a,
                                                        const CKXComplexMatrixDouble& b);
