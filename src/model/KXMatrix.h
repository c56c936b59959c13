// Sample matrices: the matrix header with its heights, nx * ny samples row after row (column i of row
// j at j * nx + i), and the lowest and highest stored value (the Z range). CKXMatrix<LONG> holds
// 32-bit integer samples, CKXMatrix<double> doubles; the studiable classes derive from them.
//
// Whoever changes samples recomputes the Z range (RecomputeZRange, or RecomputeZRangeExcluding with
// a marker). "Measured" means: no mask, or mask cell MASK_MEASURED.
#pragma once

#include <cstddef>
#include <memory>

#include "KXBaseMatrix.h"

class CComputationContext;
struct TVelkObjectInfos;
struct VelkObjectHeader;

// Sample storage: released with free(). Large blocks are aligned to the processor's large pages and
// advised for them, so that filling a new surface costs one page fault per 2 MB instead of per 4 KB.
struct TSampleStorageFree {
  void operator()(void* p) const noexcept;
};
template <class T>
using CSampleStorage = std::unique_ptr<T[], TSampleStorageFree>;
// Uninitialised storage of nBytes (at least 1); throws std::bad_alloc.
void* AllocateSampleStorage(size_t nBytes);
// The whole pages of [p, p + nBytes), inside a block of that storage, go back to the system: what
// is no longer read leaves the resident size before the block is freed. They read as zeros after.
void ReleaseSampleStoragePages(void* p, size_t nBytes) noexcept;
template <class T>
CSampleStorage<T> NewSampleStorage(size_t nCount) {
  return CSampleStorage<T>(static_cast<T*>(AllocateSampleStorage(nCount * sizeof(T))));
}

template <class T>
class CKXMatrix : public CKXBaseMatrix {
 public:
  typedef T SampleType;

  // The samples are allocated and left unset (the caller fills them); Z range 0, 0.
  CKXMatrix(int nx, int ny);
  // Header (mask included), samples and Z range.
  CKXMatrix(const CKXMatrix& other);
  ~CKXMatrix() override;

  // The header, then Z minimum and maximum and the samples, raw or as one zlib block (document
  // compression level). Reading follows the document's format version: 16-bit samples up to 7, raw
  // 32-bit from 8, compressed from 16 when the level is not 0, a stored Z range from 19.
  void Serialize(CArchive& ar) override;
  // Header equality, the same Z range and identical samples.
  BOOL IsEqual(const CKXObject* pOther) const override;
  // The header copy, plus the Z range when the other has samples of this type.
  void CopyHeader(const CKXBaseMatrix* pOther, BOOL bIdentity) override;

  // Sample-by-sample difference, limited to the range of the sample type. 0 (nothing changed) unless
  // the sizes, the X step, the Z step and (surfaces) the Y step are the same. The Z range is not
  // recomputed.
  virtual int Subtract(const CKXMatrix& other);
  virtual BOOL IsDifferent(const CKXObject* pOther) const { return !IsEqual(pOther); }
  // Z range over the measured samples that differ from the marker. When it is empty or a single
  // value, 0 and 0 and the no-usable-heights flag set; otherwise the flag cleared.
  virtual void RecomputeZRangeExcluding(T marker);
  // Z range over the measured samples; 0 and 0 for a single value.
  virtual void RecomputeZRange();
  // Adds the value to every sample and to the Z range (integers wrap around).
  virtual void AddToAll(T value);
  // Units suited to the extents or imposed by the context's display units (NormaliseMatrixUnits);
  // nothing when the context keeps units. 1 when a unit changed.
  virtual int NormaliseUnits(const CComputationContext& context);
  // NormaliseUnits with the display-unit preferences the caller's context holds.
  virtual int ApplyUnitPreferences(const CComputationContext& context);
  // Metric length axes to imperial and back, then ApplyUnitPreferences (UnitNormalisation.h) under the
  // caller's context.
  void ConvertToImperial(const CComputationContext& context) override;
  void ConvertToMetric(const CComputationContext& context) override;

  // The header to and from the two header forms of the own surface-file format; the samples are the
  // caller's business (KXMatrixVelkHeader.h gives the rules and what throws).
  virtual void ToVelkInfos(TVelkObjectInfos& infos) const;
  virtual void FromVelkInfos(const TVelkObjectInfos& infos);
  virtual void ToWideHeader(VelkObjectHeader& header) const;
  virtual void FromWideHeader(const VelkObjectHeader& header);

  // Lowest and highest measured sample; 0 and 0 when none is measured.
  void GetMinMax(T& minimum, T& maximum) const;
  void GetSumAndCount(double& dSum, INT_PTR& nCount) const;
  // When the keep-non-measured-points option of the matrix's kind is 0: non-measured samples become
  // the measured minimum and the mask is dropped. Called after every load.
  void FillNonMeasuredWithMinimum();

  T* GetSamples() { return m_pSamples.get(); }
  const T* GetSamples() const { return m_pSamples.get(); }
  size_t GetSampleCount() const { return static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny); }
  T& At(int i, int j) { return m_pSamples[static_cast<size_t>(j) * m_nx + i]; }
  T At(int i, int j) const { return m_pSamples[static_cast<size_t>(j) * m_nx + i]; }
  T GetZMin() const { return m_zMin; }
  T GetZMax() const { return m_zMax; }
  void SetZRange(T zMin, T zMax) {
    m_zMin = zMin;
    m_zMax = zMax;
  }

  T m_zMin;
  T m_zMax;

 protected:
  CKXMatrix();  // archive creation: 1 by 1

  void LoadSamples(CArchive& ar, int nVersion, int nLevel);

  CSampleStorage<T> m_pSamples;
};

extern template class CKXMatrix<LONG>;
extern template class CKXMatrix<double>;

typedef CKXMatrix<LONG> CKXMatrixLong;

// Z step-unit factor * (Z maximum - Z minimum) * Z step.
double MatrixGetZRangeMm(const CKXMatrix<LONG>& matrix);
double MatrixGetZRangeMm(const CKXMatrix<double>& matrix);

// How many of the up to eight neighbours of sample (nColumn, nRow) equal the value.
int CountEqualNeighbours(const CKXMatrix<LONG>& matrix, int nRow, int nColumn, LONG value);

// The keep-non-measured-points options of the application, 1 by default: for profiles, and for
// surfaces (which also serves discs). At 0, matrices of that kind lose their non-measured points
// when loaded (FillNonMeasuredWithMinimum). The application object sets them from its settings.
int GetKeepNonMeasuredPointsOption(BOOL bSurfaces);
void SetKeepNonMeasuredPointsOption(BOOL bSurfaces, int nValue);
