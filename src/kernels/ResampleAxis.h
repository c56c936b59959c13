// One-axis resampling of a masked studiable, sample scaling and sub-masks.
//
// Shrinking averages the measured source points of each band (spacing (old - 1) / new, so the last
// source row or column never contributes); growing interpolates linearly between the two
// neighbours, taking the measured one alone when the other is not measured, and marks a new point
// non-measured when its nearest source point is. The result always carries a mask of its own.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "UserMessage.h"

// A new matrix with the source's columns and nNewRows rows (header copied without the index window,
// steps unchanged). Null for a null source, a count below 1, or a cancel. A source without usable
// heights gives a flagged result whose every point is non-measured.
std::unique_ptr<CKXMatrix16> ResampleRows(const CKXMatrix16* pSource, int nNewRows,
                                          const CProxyBarGraph& progress = CProxyBarGraph());
// The same along X.
std::unique_ptr<CKXMatrix16> ResampleColumns(const CKXMatrix16* pSource, int nNewColumns,
                                             const CProxyBarGraph& progress = CProxyBarGraph());

// Every sample becomes RoundToLong(sample / divisor); the Z range is left as it was. 1 when done or
// when the matrix has no usable heights (nothing changed), 0 for a null matrix, a divisor of 0 or a
// cancel (the samples are then unchanged).
int DivideSamples(const CProxyBarGraph& progress, double dDivisor, CKXMatrix<LONG>* pMatrix);

// The part of a mask inside the rectangle given in fractions (x0, y0) - (x1, y1): the index range
// of each axis from FractionToMaskIndex clamped to 0..n, so a part reaching the right or lower end
// includes the border column or row after the last point. The new mask has (end - start + 1) points
// per axis; its border is non-measured. Null for null, or on memory exhaustion (after message 293 to
// pfnMessage).
std::unique_ptr<CMask> ExtractSubMask(const CMask* pMask, double x0, double y0, double x1, double y1,
                                      PFN_USER_MESSAGE pfnMessage);
