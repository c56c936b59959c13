/*
 * Holds the samples of a matrix and works over them: allocation, comparison, range, sum, shift,
 * difference and the replacement of non-measured points. Whole-grid loops run straight through the
 * row-major block, while masked loops go row by row because the mask has its own cell layout.
 * GetMinMax consults the mask and feeds RecomputeZRange, which stores the result in m_zMin and
 * m_zMax. Those two fields are a cache: apart from AddToAll, code that writes samples here leaves
 * them as they were, so the recomputation must follow the change. Unit changes are handed to the
 * normalisation functions with the matrix itself as argument.
 */
#include "KXMatrix.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "UnitNormalisation.h"
#include "Units.h"
#include "KernelClones.h"

// ---- options --------------------------------------------------------------------------------------

namespace {
// Atomic, so one thread may set an option while another loads a matrix; the two options are
// independent of each other.
std::atomic<int> s_nKeepNonMeasuredProfiles{1};
std::atomic<int> s_nKeepNonMeasuredSurfaces{1};
}  // namespace

int GetKeepNonMeasuredPointsOption(BOOL bSurfaces) {
  return bSurfaces ? s_nKeepNonMeasuredSurfaces.load() : s_nKeepNonMeasuredProfiles.load();
}

void SetKeepNonMeasuredPointsOption(BOOL bSurfaces, int nValue) {
  (bSurfaces ? s_nKeepNonMeasuredSurfaces : s_nKeepNonMeasuredProfiles).store(nValue);
}

// ---- storage ----------------------------------------------------------------------------------------

namespace {
constexpr size_t kLargePage = size_t(2) << 20;
// From this size on a block takes whole large pages (at most one partly unused).
constexpr size_t kLargeBlock = size_t(8) << 20;
}  // namespace

void TSampleStorageFree::operator()(void* p) const noexcept { std::free(p); }

void* AllocateSampleStorage(size_t nBytes) {
  // An empty request still gets a real block, so a null result below can only mean that memory ran
  // out.
  if (nBytes == 0) nBytes = 1;
  void* p = nullptr;
  if (nBytes >= kLargeBlock) {
    // Rounded up because aligned_alloc wants a size that is a multiple of the alignment: 9 MB
    // becomes five pages of 2 MB, 10 MB. Both branches return memory that free() accepts, so one
    // deleter serves them.
    const size_t nRounded = (nBytes + kLargePage - 1) / kLargePage * kLargePage;
    p = std::aligned_alloc(kLargePage, nRounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: where large pages are off or short, the block has ordinary pages.
    if (p) ::madvise(p, nRounded, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(nBytes);
  }
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void ReleaseSampleStoragePages(void* p, size_t nBytes) noexcept {
#if defined(__linux__) && defined(MADV_DONTNEED)
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The start is rounded up and the end down, so bytes that share a page with something outside
  // the range survive. With 4096-byte pages, p = 0x1010 and nBytes = 0x3000 give b = 0x2000 and e
  // = 0x4000: two pages go. A range without a whole page gives e <= b and nothing happens.
  const std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
  const std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + nBytes) / page * page;
  if (e > b) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_DONTNEED);
#else
  (void)p;
  (void)nBytes;
#endif
}

// ---- construction ---------------------------------------------------------------------------------

template <class T>
CKXMatrix<T>::CKXMatrix() : CKXMatrix(1, 1) {}

template <class T>
CKXMatrix<T>::CKXMatrix(int nx, int ny) : CKXBaseMatrix(nx, ny), m_zMin(0), m_zMax(0) {
  // The base constructor has already set the dimensions that the count is taken from. When either
  // is 0 the pointer stays null, and code using the samples must go by the count.
  const size_t n = GetSampleCount();
  if (n) m_pSamples = NewSampleStorage<T>(n);
}

template <class T>
CKXMatrix<T>::CKXMatrix(const CKXMatrix& other)
    : CKXBaseMatrix(other), m_zMin(other.m_zMin), m_zMax(other.m_zMax) {
  const size_t n = GetSampleCount();
  if (n) {
    m_pSamples = NewSampleStorage<T>(n);
    std::memcpy(m_pSamples.get(), other.m_pSamples.get(), n * sizeof(T));
  }
}

template <class T>
CKXMatrix<T>::~CKXMatrix() = default;

template <class T>
BOOL CKXMatrix<T>::IsEqual(const CKXObject* pOther) const {
  const CKXMatrix* p = dynamic_cast<const CKXMatrix*>(pOther);
  if (p == nullptr || !CKXBaseMatrix::IsEqual(pOther)) return 0;
  if (m_zMin != p->m_zMin || m_zMax != p->m_zMax) return 0;
  const size_t n = GetSampleCount();
  // Compares bytes, not values: for doubles, 0.0 and -0.0 count as different. The length comes
  // from this matrix, so the header comparison above has to come first.
  return n == 0 || std::memcmp(m_pSamples.get(), p->m_pSamples.get(), n * sizeof(T)) == 0;
}

template <class T>
void CKXMatrix<T>::CopyHeader(const CKXBaseMatrix* pOther, BOOL bIdentity) {
  CKXBaseMatrix::CopyHeader(pOther, bIdentity);
  // The cast fails for a matrix of the other sample type, and the present Z range then stays.
  // Samples are not touched in either case.
  if (const CKXMatrix* p = dynamic_cast<const CKXMatrix*>(pOther)) {
    m_zMin = p->m_zMin;
    m_zMax = p->m_zMax;
  }
}

// ---- Z range --------------------------------------------------------------------------------------

namespace {

// Calls f(sample) for every measured sample, row by row.
template <class T, class F>
void ForEachMeasured(const CKXMatrix<T>& m, F f) {
  const T* p = m.GetSamples();
  const CMask* pMask = m.GetMask();
  if (!pMask) {
    const size_t n = m.GetSampleCount();
    for (size_t k = 0; k < n; ++k) f(p[k]);
    return;
  }
  for (int j = 0; j < m.m_ny; ++j) {
    // The mask is bordered, so its rows are not nx cells apart and one running index cannot serve
    // both arrays; CellIndex finds the start of each row.
    const BYTE* c = pMask->GetCells() + pMask->CellIndex(0, j);
    const T* row = p + static_cast<size_t>(j) * m.m_nx;
    for (int i = 0; i < m.m_nx; ++i)
      if (c[i] == MASK_MEASURED) f(row[i]);
  }
}

}  // namespace

namespace {

// Lowest and highest of n >= 1 samples, written so that the compiler vectorises it.
Q_CLONED_KERNEL void SampleRange(const LONG* __restrict p, size_t n, LONG& lo, LONG& hi) {
  LONG a = p[0], b = p[0];
  for (size_t k = 1; k < n; ++k) {
    a = p[k] < a ? p[k] : a;
    b = p[k] > b ? p[k] : b;
  }
  lo = a;
  hi = b;
}

// The same over the samples whose cell is measured, lo and hi carried from row to row; false when
// the row has none.
Q_CLONED_KERNEL bool MeasuredRange(const LONG* __restrict p, const BYTE* __restrict cells, size_t n, LONG& lo,
                                  LONG& hi) {
  // The others stand in as the type's extremes, which change neither bound.
  LONG a = lo, b = hi;
  int nAny = 0;
  for (size_t k = 0; k < n; ++k) {
    const int bMeasured = cells[k] == MASK_MEASURED;
    // Bitwise, so that the compiler keeps no branch that would stop the vector form.
    const LONG keep = -static_cast<LONG>(bMeasured);
    // A measured sample 7 has keep = -1 (all bits set), so x and y are both 7. A non-measured one
    // has keep = 0, so x is 2147483647 and y is -2147483648, and neither comparison takes it.
    const LONG x = (p[k] & keep) | (std::numeric_limits<LONG>::max() & ~keep);
    const LONG y = (p[k] & keep) | (std::numeric_limits<LONG>::min() & ~keep);
    a = x < a ? x : a;
    b = y > b ? y : b;
    nAny += bMeasured;
  }
  lo = a;
  hi = b;
  return nAny != 0;
}

}  // namespace

template <class T>
void CKXMatrix<T>::GetMinMax(T& minimum, T& maximum) const {
  // 32-bit samples take the vectorised kernels. Doubles, and an unmasked matrix without samples,
  // fall through to the general loop, which yields 0 and 0 for the empty case.
  if constexpr (std::is_same_v<T, LONG>) {
    const CMask* pMask = GetMask();
    if (pMask == nullptr && GetSampleCount() > 0) {
      SampleRange(m_pSamples.get(), GetSampleCount(), minimum, maximum);
      return;
    }
    if (pMask != nullptr) {
      // The bounds start inverted so that the first measured sample replaces both. If no row has
      // one they stay inverted, which is why bAny decides on the zeros.
      LONG lo = std::numeric_limits<LONG>::max(), hi = std::numeric_limits<LONG>::min();
      bool bAny = false;
      // The |= evaluates its right side for every row; a short-circuiting || would stop scanning
      // after the first row with a measured sample.
      for (int j = 0; j < m_ny; ++j)
        bAny |= MeasuredRange(m_pSamples.get() + static_cast<size_t>(j) * m_nx,
                              pMask->GetCells() + pMask->CellIndex(0, j), static_cast<size_t>(m_nx), lo, hi);
      minimum = bAny ? lo : 0;
      maximum = bAny ? hi : 0;
      return;
    }
  }
  bool bAny = false;
  T lo{}, hi{};
  ForEachMeasured(*this, [&](T v) {
    if (!bAny) {
      lo = hi = v;
      bAny = true;
    } else if (v < lo) {
      lo = v;
    } else if (v > hi) {
      hi = v;
    }
  });
  minimum = bAny ? lo : T(0);
  maximum = bAny ? hi : T(0);
}

template <class T>
void CKXMatrix<T>::GetSumAndCount(double& dSum, INT_PTR& nCount) const {
  double s = 0.0;
  INT_PTR n = 0;
  // The visitor is passed by value, but the lambda captures by reference, so the totals land in
  // these locals. With nothing measured both are 0, and a caller must check the count before
  // dividing.
  ForEachMeasured(*this, [&](T v) {
    s += static_cast<double>(v);
    ++n;
  });
  dSum = s;
  nCount = n;
}

template <class T>
void CKXMatrix<T>::RecomputeZRange() {
  T lo, hi;
  GetMinMax(lo, hi);
  // A flat matrix is stored as 0 and 0 whatever its height: samples all equal to 5 do not give 5
  // and 5.
  if (lo == hi) lo = hi = T(0);
  m_zMin = lo;
  m_zMax = hi;
}

template <class T>
void CKXMatrix<T>::RecomputeZRangeExcluding(T marker) {
  bool bAny = false;
  T lo{}, hi{};
  ForEachMeasured(*this, [&](T v) {
    if (v == marker) return;
    if (!bAny) {
      lo = hi = v;
      bAny = true;
    } else if (v < lo) {
      lo = v;
    } else if (v > hi) {
      hi = v;
    }
  });
  // With marker -1, samples -1, 3, 7 give 3 and 7 and clear the flag; samples -1, 3, 3 leave a
  // single value, so the range is 0 and 0 and the flag is set.
  if (!bAny || lo == hi) {
    m_zMin = m_zMax = T(0);
    m_bNoUsableHeights = 1;
  } else {
    m_zMin = lo;
    m_zMax = hi;
    m_bNoUsableHeights = 0;
  }
}

template <class T>
void CKXMatrix<T>::AddToAll(T value) {
  if constexpr (std::is_integral_v<T>) {
    using U = std::make_unsigned_t<T>;
    // The sum is formed in the unsigned type because signed overflow is undefined in C++;
    // 2147483647 + 1 becomes -2147483648. Non-measured samples are shifted as well.
    auto add = [value](T v) { return static_cast<T>(static_cast<U>(v) + static_cast<U>(value)); };
    T* p = m_pSamples.get();
    for (size_t k = 0, n = GetSampleCount(); k < n; ++k) p[k] = add(p[k]);
    m_zMin = add(m_zMin);
    m_zMax = add(m_zMax);
  } else {
    T* p = m_pSamples.get();
    for (size_t k = 0, n = GetSampleCount(); k < n; ++k) p[k] += value;
    m_zMin += value;
    m_zMax += value;
  }
}

template <class T>
int CKXMatrix<T>::Subtract(const CKXMatrix& other) {
  if (m_nx != other.m_nx || m_ny != other.m_ny || m_dXStep != other.m_dXStep || m_dZStep != other.m_dZStep ||
      (m_ny != 1 && m_dYStep != other.m_dYStep))
    return 0;
  T* p = m_pSamples.get();
  const T* q = other.m_pSamples.get();
  const size_t n = GetSampleCount();
  if constexpr (std::is_integral_v<T>) {
    for (size_t k = 0; k < n; ++k) {
      // Widened to 64 bits so that the difference itself cannot overflow: 2000000000 -
      // (-2000000000) is 4000000000, then limited to 2147483647. The masks play no part, so
      // non-measured samples are subtracted too.
      const std::int64_t d = static_cast<std::int64_t>(p[k]) - static_cast<std::int64_t>(q[k]);
      p[k] = static_cast<T>(std::clamp<std::int64_t>(d, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
  } else {
    for (size_t k = 0; k < n; ++k) {
      const T d = p[k] - q[k];
      p[k] = d > DBL_MAX ? DBL_MAX : (d < -DBL_MAX ? -DBL_MAX : d);
    }
  }
  return 1;
}

template <class T>
void CKXMatrix<T>::FillNonMeasuredWithMinimum() {
  if (!m_pMask) return;
  int nKeep;
  switch (GetStudiableType()) {
    case STUDIABLE_PROFILE: nKeep = GetKeepNonMeasuredPointsOption(FALSE); break;
    case STUDIABLE_SURFACE:
    case STUDIABLE_DISC:
    case STUDIABLE_DISC_2: nKeep = GetKeepNonMeasuredPointsOption(TRUE); break;
    // Matrices of other kinds keep their mask and samples whatever the options say.
    default: return;
  }
  if (nKeep) return;
  T lo, hi;
  // Has to run while the mask is still attached, since without it the non-measured samples would
  // count towards the minimum.
  GetMinMax(lo, hi);
  for (int j = 0; j < m_ny; ++j) {
    const BYTE* c = m_pMask->GetCells() + m_pMask->CellIndex(0, j);
    T* row = m_pSamples.get() + static_cast<size_t>(j) * m_nx;
    for (int i = 0; i < m_nx; ++i)
      if (c[i] == MASK_NOT_MEASURED) row[i] = lo;
  }
  m_bNoUsableHeights = 0;
  // Dropped last, because the loop above reads its cells; from here on every sample counts as
  // measured.
  m_pMask.reset();
}

template <class T>
int CKXMatrix<T>::NormaliseUnits(const CComputationContext& context) {
  return NormaliseMatrixUnits(*this, context);
}

template <class T>
int CKXMatrix<T>::ApplyUnitPreferences(const CComputationContext& context) {
  // Goes through the virtual NormaliseUnits, so a derived class that overrides that one changes
  // this call too.
  return NormaliseUnits(context);
}

template <class T>
void CKXMatrix<T>::ConvertToImperial(const CComputationContext& context) {
  ConvertMatrixToImperial(*this, context);
}

template <class T>
void CKXMatrix<T>::ConvertToMetric(const CComputationContext& context) {
  ConvertMatrixToMetric(*this, context);
}

// The header declares both instantiations extern, so other files link against the code generated
// here. Only members defined above this point are included.
template class CKXMatrix<LONG>;
template class CKXMatrix<double>;

// ---- helpers --------------------------------------------------------------------------------------

double MatrixGetZRangeMm(const CKXMatrix<LONG>& m) {
  // The cast comes before the subtraction, so the difference of two extreme 32-bit values cannot
  // overflow. Heights -100 to 400 with a step of 0.5 and a unit factor of 0.001 give 0.25 mm.
  return UnitToMillimetreFactor(m.m_strZStepUnit) * (static_cast<double>(m.m_zMax) - m.m_zMin) * m.m_dZStep;
}

double MatrixGetZRangeMm(const CKXMatrix<double>& m) {
  return UnitToMillimetreFactor(m.m_strZStepUnit) * (m.m_zMax - m.m_zMin) * m.m_dZStep;
}

int CountEqualNeighbours(const CKXMatrix<LONG>& m, int nRow, int nColumn, LONG value) {
  int n = 0;
  for (int dj = -1; dj <= 1; ++dj) {
    const int j = nRow + dj;
    // Positions outside the grid are skipped, so a corner sample has three candidates and an inner
    // one eight. The mask is not consulted. The row comes first in the parameters, but At takes
    // the column first.
    if (j < 0 || j >= m.m_ny) continue;
    for (int di = -1; di <= 1; ++di) {
      const int i = nColumn + di;
      if ((di == 0 && dj == 0) || i < 0 || i >= m.m_nx) continue;
      n += (m.At(i, j) == value);
    }
  }
  return n;
}
