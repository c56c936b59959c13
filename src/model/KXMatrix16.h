// The ordinary profile or surface of the program: 32-bit integer samples (whatever the name says),
// kept within -2^28 .. 2^28-1 by CompactZRange so that kernels have headroom.
#pragma once

#include <cstdint>

#include "KXMatrix.h"

constexpr LONG COMPACT_Z_MIN = -268435456;  // -2^28
constexpr LONG COMPACT_Z_MAX = 268435455;   // 2^28 - 1

// The lowest and highest of measured samples, their exact sum and their count: what compaction needs,
// gathered by whoever writes the samples while they are still in the cache.
struct TSampleStats {
  LONG lo = 0, hi = 0;
  int64_t nSum = 0;
  size_t nCount = 0;
  void Add(LONG v) {
    lo = nCount == 0 || v < lo ? v : lo;
    hi = nCount == 0 || v > hi ? v : hi;
    nSum += v;
    ++nCount;
  }
  // Every sample of the run.
  void Add(const LONG* p, size_t n);
  // The samples another gathered.
  void Add(const TSampleStats& other);
  // The samples of the run whose mask cell is MASK_MEASURED.
  void AddMeasured(const LONG* p, const BYTE* pCells, size_t n);
};

class CKXMatrix16 : public CKXMatrix<LONG> {
  DECLARE_SERIAL(CKXMatrix16)
 public:
  CKXMatrix16(int nx, int ny) : CKXMatrix<LONG>(nx, ny) {}
  CKXMatrix16(const CKXMatrix16& other) : CKXMatrix<LONG>(other) {}
  ~CKXMatrix16() override = default;

  // Serial schema 1: the samples' archive form and nothing more.
  void Serialize(CArchive& ar) override { CKXMatrix<LONG>::Serialize(ar); }
  CKXObject* Clone() const override { return new CKXMatrix16(*this); }

  // Subtracts the mean of the samples that differ from the marker from those samples (the markers
  // stay); when the range would leave -2^28 .. 2^28-1 the samples are scaled down and the Z step up.
  // The heights move to their mean: the Z offset is not changed.
  // Then the display units of the caller's context apply (ApplyUnitPreferences).
  virtual void RecentreZ(LONG marker, const CComputationContext& context);
  // Brings the measured samples within -2^28 .. 2^28-1 around their mean while the heights stay:
  // the Z offset takes the mean, the Z step any scale; then the display units of the caller's context
  // apply. Nothing when the no-usable-heights flag is set.
  virtual void CompactZRange(const CComputationContext& context);
  // CompactZRange of a matrix whose measured samples have just been gathered into stats: the same
  // result without the passes that would find them again.
  void CompactZRangeOfStats(const TSampleStats& stats, const CComputationContext& context);
  // The measured samples of a source of the same size, centred on their mean (halved as often as
  // needed to fit 32 bits, the Z step doubled as often), with a copy of its mask.
  virtual void CopyRecentredFrom(const CKXMatrix<LONG>* pSource);

 protected:
  CKXMatrix16() = default;
};

// A new mask of the matrix's size whose interior cells are the low bytes of the samples (the border
// is 0); null for a null matrix.
CMask* MaskFromMatrix16(const CKXMatrix<LONG>* pMatrix);
// A new matrix whose samples are the interior cells of the mask, with its Z range; null for null.
CKXMatrix16* Matrix16FromMask(const CMask* pMask);

// Names the archivable classes of the data model, so that they are linked and can be created by
// name when documents are read.
void RegisterModelClasses();
