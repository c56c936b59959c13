// Retouching of points: one step of the retouching operator rebuilds, in place, the non-measured
// points, the points inside a selection shape, or both, of a profile or surface: by a smooth shape
// from the neighbours, a straight line or oblique plane, a value taken from the selection (its
// maximum, minimum or mean), or by marking them non-measured. The fill-in of non-measured points
// uses the zone helpers.
//
// Work data: the treatment mask W (9 a point to rebuild, 22 a point to leave), the selection mask
// S (9 inside) with its bounding rectangle (inclusive indices), and label images of the zones
// (CBinaryMatrix, labels 1..N, N its Z maximum). The studiable changes only when a step finishes.
#pragma once

#include <memory>

#include "BinaryMatrix.h"
#include "DefectsNMPOperation.h"
#include "GrainMeasures.h"
#include "ProxyBarGraph.h"
#include "UserMessage.h"

// 1 on success (also when there is nothing to do), 0 on failure (no reference point, a failed
// plane, bad sizes) with the matrix unchanged. The progress window is not used.
int EraseDefects(CKXMatrix16* pMatrix, const CDefectsNMPOperation* pStep, const CComputationContext& context, const CProxyBarGraph* pProgress = nullptr);

// A profile or surface: EraseDefects; a series of profiles: every member or none; other kinds: 1
// and no change.
// "Not enough memory!" goes to pfnMessage.
int EraseDefectsOfStudiable(CKXObject* pStudiable, const CDefectsNMPOperation* pStep, const CProxyBarGraph* pProgress,
                            PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// Neighbours (of the four) of (nColumn, nRow) inside the rectangle that carry the label; an empty
// rectangle stands for the whole image.
int CountNeighboursWithLabel(LONG label, const RECT& rect, int nRow, const CKXMatrix<LONG>& labels, int nColumn);

// The points of the label (in its box) get the inverse-distance (weights 1/d^4) mean of the points
// bordering it in the box widened by one, and mask cell 9. With a progress window, 0 on a cancel
// (points already written stay: callers work on a copy); else 1.
int FillZoneByInverseDistance(CKXMatrix16* pMatrix, const CBinaryMatrix& labels, LONG label, const RECT& box,
                              const CProxyBarGraph* pProgress);

// Every point of the zone gets the value and mask cell 9.
void SetZoneToValue(CKXMatrix16* pMatrix, const CBinaryMatrix& labels, const CGrainMeasures& zone, LONG value);
// Profiles only: the zone bridged linearly between the points around it.
void FillProfileZoneLinearly(CKXMatrix16* pMatrix, const CBinaryMatrix& labels, const CGrainMeasures& zone);

// The zones of a label image (built from the non-measured points, optionally dilated once, and
// handed back when pLabels is empty) filled by kind: 1 inverse distance, 2 a constant (value
// source 0 the Z maximum, 1 the Z minimum, 2 zero; another source does nothing), 3 linearly
// (profiles); kind 0 nothing. With bSmallZones only zones of fewer than nSize points. The Z range is
// compacted. 1, or 0 on a cancel (the matrix unchanged).
int FillLabelledZones(std::unique_ptr<CBinaryMatrix>& pLabels, CKXMatrix16* pMatrix, int nValueSource, int nKind,
                      BOOL bSmallZones, int nSize, BOOL bDilate, const CProxyBarGraph* pProgress, const CComputationContext& context);
