// Fill-in of non-measured points: a new, complete studiable whose non-measured points (mask cells 22)
// are interpolated from the measured points around them.
//
// Profiles are filled gap by gap with a cubic Bezier curve that continues the slopes on both sides.
// Surfaces are filled by smooth steps along rows and columns (and, for square surfaces, along both
// diagonals), blended with inverse-square distance weights, then smoothed twice with an
// exponential kernel on the filled points only. Measured points keep their values exactly.
#pragma once

#include <memory>

#include "BinaryMatrix.h"
#include "CString.h"
#include "KXMatrix16.h"

// A new filled studiable: kinds 1 and 2 through FillNonMeasuredPointsMatrix, series (kinds 4 and 5)
// member by member into a new series (a member that cannot be filled leaves its slot empty). Null
// for null or another kind. bDilateFirst first grows every non-measured region by one point
// (diagonals included), so that the points bordering a hole are refilled too.
std::unique_ptr<CKXObject> FillNonMeasuredPoints(const CKXObject* pStudiable, BOOL bDilateFirst);

// A filled copy without mask (header and Z range copied, the Z range not recomputed); a plain clone
// when the matrix has no mask. Null for null, for a masked matrix that is neither a profile nor a
// surface, or when memory runs out.
std::unique_ptr<CKXMatrix16> FillNonMeasuredPointsMatrix(const CKXMatrix16* pMatrix, BOOL bDilateFirst);

// A binary image of (nx + 2 border) x (ny + 2 border): a frame of 0, inside BINARY_SET where the
// matrix is non-measured and 0 elsewhere. Null for null.
std::unique_ptr<CBinaryMatrix> NonMeasuredPointsToBinary(const CKXMatrix16* pMatrix, int nBorder);

// Copies the samples of the source into the target (same size); the target then takes a copy of the
// source's mask, or loses its mask and its no-usable-heights flag when the source has none or one that
// marks every point measured; finally its Z range is compacted. Null arguments or different sizes do
// nothing.
void CopySamplesAndMask(CKXMatrix16* pTarget, const CKXMatrix16* pSource, const CComputationContext& context);

