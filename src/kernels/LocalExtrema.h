// Segmentation of a surface from its local extrema: the list of peaks and valleys (extrema closer
// than 5 points merged), and labelled regions grown around them by moving a level through the Z
// range in 200 steps, the points where two regions meet marked apart.
#pragma once

#include <memory>
#include <vector>

#include "KXMatrix16.h"
#include "List.h"

struct TExtremumRecord {
  LONG nNumber = 0;  // 1-based, the region's label
  LONG x = 0;
  LONG y = 0;
  LONG nHeight = 0;
  LONG nPointCount = 0;  // of its region
  LONG reserved[10] = {};
};

// Label of a point where two regions meet.
constexpr LONG REGION_BOUNDARY = -100;

// Empties both arrays and fills them with the interior local maxima and minima.
void FindLocalExtrema(const CKXMatrix16* pSurface, std::vector<TExtremumRecord>& peaks,
                      std::vector<TExtremumRecord>& valleys);

// Regions grown from the records (their point counts updated): pLabels receives 0 (not reached), a
// record number or REGION_BOUNDARY per point; pFirst and pSecond are work copies of the surface
// (seeds at the start level; boundaries at the Z minimum in the second). nNeighbourhood: 0 four
// neighbours, 1 four plus the left diagonals, 2 four plus the right diagonals, other eight. Nothing
// for a null surface or no record.
void GrowRegionsFromExtrema(const CKXMatrix16* pSurface, std::unique_ptr<CKXMatrix16>& pLabels,
                            std::unique_ptr<CKXMatrix16>& pFirst, std::unique_ptr<CKXMatrix16>& pSecond,
                            std::vector<TExtremumRecord>& records, BOOL bAscending, int nNeighbourhood);

// 0 when no neighbour carries a positive label, 1 with that label in nLabel when all labelled
// neighbours agree, 2 (nLabel the first label found) as soon as two labels meet.
int RegionLabelOfNeighbours4(const CKXMatrix16& labels, int x, int y, LONG& nLabel, int nWidth, int nHeight);
int RegionLabelOfNeighbours6(const CKXMatrix16& labels, int x, int y, LONG& nLabel, int nWidth, int nHeight,
                             BOOL bLeftDiagonals);
int RegionLabelOfNeighbours8(const CKXMatrix16& labels, int x, int y, LONG& nLabel, int nWidth, int nHeight);

// Deletes every object of the list and empties it.
void DeleteOwnedObjects(CObList& list);
