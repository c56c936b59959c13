// Small constructors shared by the document, the bank, the operators and the kernels: placeholder
// studiables (flagged as having no usable heights), flagged clones, masks from label images, crops
// of matrices and masks by margins, and the owning point array used as a stack by the flood fills.
#pragma once

#include <memory>

#include "Array.h"
#include "BinaryMatrix.h"
#include "Geometry.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"

// Placeholder sizes.
constexpr int PLACEHOLDER_NX = 8;
constexpr int PLACEHOLDER_NY = 8;

// A new placeholder with the no-usable-heights flag: kind 1 a profile of 8 x 1, 2 a surface of 8 x 8,
// 6 a disc of 8 x 8, each with every point non-measured (filled with the minimum and unmasked when
// the application keeps no non-measured points); 3 a binary image of 8 x 8 of zeros without mask;
// 4 and 5 a series of two placeholder profiles or surfaces. Null for any other kind, and when memory
// is exhausted.
std::unique_ptr<CKXObject> CreateEmptyStudiable(int nKind);

// Every sample 0 and every mask cell, border included, non-measured; owned by the caller.
CKXMatrix16* NewNonMeasuredMatrix(int nx, int ny);

// A flagged series of nCount flagged members of nx x ny points (samples as the matrix constructor
// leaves them).
std::unique_ptr<CKXMatrix16Series> NewPlaceholderSeries(int nCount, int nx, int ny);

// A label image of the mask's size: the regions of cells equal to the value, labelled 1, 2, ... by
// CBinaryMatrix::LabelRegions (Z maximum the number of regions). Null for null.
std::unique_ptr<CBinaryMatrix> LabelMaskRegions(const CMask* pMask, BYTE value);

// A binary image of (nx + 2 border) x (ny + 2 border): a frame of 0, inside BINARY_SET where the
// sample equals the value and 0 elsewhere. Null for null.
std::unique_ptr<CBinaryMatrix> LabelToBinary(const CKXMatrix<LONG>* pMatrix, LONG value, int nBorder);

// With bClone, a clone of the studiable with the no-usable-heights flag; without, a placeholder of
// its kind. Null for null or when memory is exhausted.
std::unique_ptr<CKXObject> CloneForNonMeasuredPoints(const CKXObject* pStudiable, BOOL bClone);

// A new mask of the matrix's size: 22 where the sample equals the value, 9 elsewhere (border
// included). Null for null.
std::unique_ptr<CMask> MaskFromLabel(const CKXMatrix<LONG>* pMatrix, LONG value);

// Every sample becomes the 32-bit value whose four bytes all equal the byte.
void FillSamplesWithByte(CKXMatrix<LONG>* pMatrix, BYTE value);

// A new matrix of columns left .. nx-right-1 and rows top .. ny-bottom-1, header copied without
// the identity fields, offsets unchanged, no mask, Z range recomputed. Null for null, negative
// margins or nothing left.
std::unique_ptr<CKXMatrix16> CropMatrix16(const CKXMatrix16* pMatrix, int nLeft, int nRight, int nTop, int nBottom);
// The same, the matrix given up: its rows go back to the system as they are copied, so that the
// two never stand whole side by side. The matrix is released either way.
std::unique_ptr<CKXMatrix16> CropMatrix16(std::unique_ptr<CKXMatrix16> pMatrix, int nLeft, int nRight, int nTop,
                                          int nBottom);

// A new mask of the same interior cells; its border takes the cells just around the region. Null
// for null, negative margins or nothing left.
std::unique_ptr<CMask> CropMask(const CMask* pMask, int nLeft, int nRight, int nTop, int nBottom);

// An array of owned points. Destroying it deletes every point.
class CPointArray : public CPtrArray {
 public:
  CPointArray() = default;
  ~CPointArray() override;
  CPointArray(const CPointArray&) = delete;
  CPointArray& operator=(const CPointArray&) = delete;

  CPoint* GetPoint(INT_PTR nIndex) const { return static_cast<CPoint*>(GetAt(nIndex)); }
  // Removes the point from the array and deletes it; an index outside throws CInvalidArgException.
  void RemoveAndDelete(INT_PTR nIndex);
  // Copies the last point out, removes and deletes it; an empty array throws CInvalidArgException.
  void PopLast(CPoint& point);
  // Adds a new point (owned by the array).
  void Push(int x, int y) { Add(new CPoint(x, y)); }
  void DeleteAll();
};
