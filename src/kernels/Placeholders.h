// Small constructors shared by the document, the bank, the operators and the kernels: placeholder
// studiables (flagged as having no usable heights), flagged clones, masks from label images, crops
// of matrices and masks by margins, and the owning point array used as a stack by the flood fills.
#pragma once

#include "Array.h"
#include "Geometry.h"
#include "KXMatrix16.h"

// Placeholder sizes.
constexpr int PLACEHOLDER_NX = 8;
constexpr int PLACEHOLDER_NY = 8;

// A new placeholder of kind 1 (profile 8 x 1) or 2 (surface 8 x 8) with the no-usable-heights flag
// and every point non-measured (filled with the minimum and unmasked when the application keeps no
// non-measured points). Kinds 3 to 6 (binary image, series, disc) give null until those classes
// exist; any other kind gives null, and so does exhausted memory.
CKXObject* CreateEmptyStudiable(int nKind);

// With bClone, a clone of the studiable with the no-usable-heights flag; without, a placeholder of
// its kind. Null for null or when memory is exhausted.
CKXObject* CloneForNonMeasuredPoints(const CKXObject* pStudiable, BOOL bClone);

// A new mask of the matrix's size: 22 where the sample equals the value, 9 elsewhere (border
// included). Null for null.
CMask* MaskFromLabel(const CKXMatrix<LONG>* pMatrix, LONG value);

// Every sample becomes the 32-bit value whose four bytes all equal the byte.
void FillSamplesWithByte(CKXMatrix<LONG>* pMatrix, BYTE value);

// A new matrix of columns left .. nx-right-1 and rows top .. ny-bottom-1, header copied without
// the identity fields, offsets unchanged, no mask, Z range recomputed. Null for null, negative
// margins or nothing left.
CKXMatrix16* CropMatrix16(const CKXMatrix16* pMatrix, int nLeft, int nRight, int nTop, int nBottom);

// A new mask of the same interior cells; its border takes the cells just around the region. Null
// for null, negative margins or nothing left.
CMask* CropMask(const CMask* pMask, int nLeft, int nRight, int nTop, int nBottom);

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
