// The binary-image studiable: a surface-shaped matrix whose samples say whether a point belongs to a
// particle (a grain, a hole, a motif) and, once labelled, to which one.
//
// Samples: BINARY_SET (-1) a particle point not yet labelled, BINARY_CLEARED (0) background, 1..n
// the particle labels after LabelRegions (Z minimum 0, Z maximum n). Regions are 4-connected: two
// points that touch at a corner only are two particles. A thresholded image carries no mask.
#pragma once

#include <vector>

#include "KXMatrix16.h"
#include "MaskShapes.h"
#include "UserMessage.h"

class CProxyBarGraph;
class CSnake;

constexpr LONG BINARY_SET = -1;
constexpr LONG BINARY_CLEARED = 0;
constexpr LONG BINARY_FIRST_TEMPORARY_LABEL = 11;

class CBinaryMatrix : public CKXMatrix16 {
  DECLARE_SERIAL(CBinaryMatrix)
 public:
  // Every sample cleared.
  CBinaryMatrix(int nx, int ny);
  // A copy of any 32-bit matrix (identity, header, mask, samples, Z range) retyped as a binary image.
  explicit CBinaryMatrix(const CKXMatrix<LONG>& other);
  CBinaryMatrix(const CBinaryMatrix& other) : CKXMatrix16(other) {}
  ~CBinaryMatrix() override = default;

  // Serial schema 1: the archive form of the samples.
  void Serialize(CArchive& ar) override { CKXMatrix<LONG>::Serialize(ar); }
  CKXObject* Clone() const override { return new CBinaryMatrix(*this); }
  int GetStudiableType() const override { return STUDIABLE_BINARY_IMAGE; }
  UINT GetIconID() const override { return ICON_BINARY_IMAGE; }
  // The samples of a binary image are never shifted or rescaled.
  void RecentreZ(LONG, const CComputationContext&) override {}
  void CompactZRange(const CComputationContext&) override {}
  using CKXMatrix16::CompactZRange;
  using CKXMatrix16::RecentreZ;

  // Every positive sample becomes BINARY_SET; Z range -1..0.
  void Binarize();
  // Scan-line fill of the 4-connected region of equal samples around (nColumn, nRow) with the label;
  // nothing when the point already holds it.
  void FloodFillLabel(int nRow, int nColumn, LONG label);
  // Every region of BINARY_SET gets the next label 1, 2, ... in raster order; Z range 0..count.
  void LabelRegions();
  // Every region of the value gets the next label from 11 upward in raster order (a label equal to
  // the value is passed over: such a region could not be told from the rest); labels and first
  // points (column, row) are reported. Z minimum 0, Z maximum the last label (10 when none).
  void LabelRegionsOfValue(LONG value, std::vector<POINT>& points, std::vector<LONG>& labels);
  // Every region (of any value) touching the image border is filled with the value.
  void FillBorderRegions(LONG value);
  // On a copy: every cleared sample with at least n set neighbours (of the up to eight inside the
  // image) is set.
  void Dilate(int n);
  // On a copy: every set sample with at least n cleared neighbours is cleared.
  void Erode(int n);

  // Outline of the region of samples equal to the label around start (x, y), as cell corners; a
  // start of (-1, -1) searches the rectangle (inclusive) in raster order. FALSE when none.
  BOOL TraceRegionContour(const RECT& rect, LONG label, POINT start, TContour& points) const;
  // Outlines of the particles of the value inside the rectangle (x0, y0, x1, y1 inclusive; (0, 0,
  // nx, ny) stands for the whole image), then of
  // the holes they enclose, in image coordinates. FALSE, with nothing added, when the rectangle
  // leaves the image. The image itself is not changed, and any number of regions works.
  BOOL ExtractContours(std::vector<TContour>& contours, LONG value, const RECT& rect) const;
  // Each outline becomes a copy of the template shape with its corners as fractions of the
  // reference matrix; the copies are appended to the list, which owns them. FALSE when the matrix
  // is null or the extraction fails.
  BOOL AppendContourSnakes(CObList& snakes, CSnake& templateSnake, const CKXBaseMatrix* pReference, LONG value,
                           const RECT& rect) const;

 protected:
  CBinaryMatrix();  // archive creation: 1 by 1
};

// Thresholds a studiable into a new binary image and labels its particles: with t1 = Zmin +
// trunc((Zmax - Zmin) * dUpper) and t2 likewise with dLower, a measured point takes the flag
// bAbove when its sample is above t1, else bBetween when above t2, else bBelow; a set flag sets the
// point. Non-measured points are cleared. 1 on success; 0 for a null studiable, when out of memory
// ("Not enough memory!" to pfnMessage, ppImage untouched) or on a cancel (the unfinished image stays in
// ppImage, owned by the caller).
int BinaryImageFromThresholds(CBinaryMatrix** ppImage, BOOL bBelow, BOOL bBetween, BOOL bAbove,
                              const CProxyBarGraph& progress, double dUpper, double dLower,
                              const CKXMatrix16* pStudiable, PFN_USER_MESSAGE pfnMessage);

// A new copy of the labelled image keeping only the particles whose labels are listed (0 entries
// ignored); null for a null image.
CBinaryMatrix* BinaryImageKeepingLabels(const CBinaryMatrix* pImage, const std::vector<LONG>& labels);

// ---- overlay bitmap --------------------------------------------------------------------------------

// An 8-bit palette image as the imaging layer provides it: rows bottom-up.
class IPaletteImage8 {
 public:
  virtual ~IPaletteImage8() = default;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // The pixels of bitmap row nRow (0 the bottom row).
  virtual BYTE* GetRowBits(int nRow) = 0;
  virtual void SetColorTableEntry(int nIndex, COLORREF colour) = 0;
};

// Renders a studiable into a new 8-bit image with its Z display preferences (null on failure). The
// imaging layer installs it; without one the overlay is not made.
typedef IPaletteImage8* (*PFN_RENDER_STUDIABLE_8BIT)(const CKXObject* pStudiable);
PFN_RENDER_STUDIABLE_8BIT SetStudiableRenderer8(PFN_RENDER_STUDIABLE_8BIT pfn);

constexpr int BINARY_OVERLAY_INDEX = 251;

// The studiable's image in which every cleared sample of the binary image takes palette index 251,
// of the given colour; sample row y lands on bitmap row ny - 1 - y. Null without a binary image, a
// studiable of the same size or a renderer. The caller owns the image.
IPaletteImage8* BinaryOverlayDIB(const CBinaryMatrix* pBinary, const CKXObject* pStudiable, COLORREF colour);
