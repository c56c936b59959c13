// Peaks of a surface per altitude slice, counted as islands: the height range is cut into n equal
// slices, each point gets the slice of its height in a one-byte level map, and from the top slice
// down every 4-connected region of the points at or above the slice is one island.
#pragma once

#include <vector>

#include "Mask.h"
#include "ProxyBarGraph.h"

class CKXMatrix16;

// Slices a level map can hold: one byte per point.
constexpr int PEAK_COUNT_MAX_SLICES = 255;

// The level map of the surface: a mask of its size, 0 on the border ring and on non-measured
// points, the slice of the point elsewhere (the highest points, and every point of a flat surface,
// in slice n - 1). FALSE for n outside 1..255 or on cancel.
BOOL MakeSliceLevelMap(const CKXMatrix16& surface, int n, CMask& map, const CProxyBarGraph& progress = CProxyBarGraph());

// Islands per slice from the level map: counts[j] 4-connected islands and areas[j] points at or above
// slice j; nMaxSlice is the highest slice with the largest count. FALSE on cancel or a map too large
// to index (over 2^31 points with its ring). The same results whatever the number of threads.
BOOL CountIslandsPerSlice(CMask& map, int n, std::vector<int>& counts, std::vector<LONG>& areas, int& nMaxSlice,
                          const CProxyBarGraph& progress = CProxyBarGraph());
