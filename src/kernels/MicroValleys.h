// The network of micro-valleys (furrows) of a surface: form removal by a moving average,
// thresholding at the 5 % bearing level, smoothing, valley-point detection, dilation, thinning to a
// one-point-wide skeleton, and vectorisation into short straight vectors with a length and a depth.
#pragma once

#include <array>
#include <memory>

#include "Array.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "UserMessage.h"

class CComputationContext;

// One vector of the network.
class CSKVector : public CObject {
 public:
  double x1 = 0.0, y1 = 0.0;  // start, fractions of the X and Y extents
  double x2 = 0.0, y2 = 0.0;  // end
  double dLength = 0.0;       // mm
  double dDepth = 0.0;        // mean depth below the smoothed surface's highest point, its Z length unit
};

typedef CArray<CSKVector, CSKVector&> CSKVectorArray;

// The whole pipeline. 1 with the vectors, their count and the smoothed surface; 0 on cancel or
// failure (the outs then empty); "Not enough memory!" goes to pfnMessage.
int ComputeMicroValleyNetwork(const CKXMatrix16* pSource, CSKVectorArray& vectors, int& nCount,
                              std::unique_ptr<CKXMatrix16>& pSmoothed, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// Over the first nCount vectors whose depth lies in lowest..highest: their total length, largest
// and mean depth (all 0 without such a vector).
void ValleyNetworkStatistics(int nCount, double& dTotalLength, const CSKVectorArray& vectors, double& dLargestDepth,
                             double& dMeanDepth, double dLowest, double dHighest);

// Building blocks. Maps are surfaces of the source's size holding small integers; (i, j) is (row,
// column).

// The source minus its moving average over windows of about 1/a of each size (a at least 2). The
// moving average's answer (0 after a cancel).
int RemoveFormByMovingAverage(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, int a,
                              const CComputationContext& context, const CProxyBarGraph& progress = CProxyBarGraph());
// Mean over a window symmetric about each point, at most hx columns and hy rows either side, rounded
// half away from zero; Z range compacted. 1, or 0 on cancel.
int MovingAverageSmooth(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, int hx, int hy,
                        const CComputationContext& context, const CProxyBarGraph& progress = CProxyBarGraph());
// 1 at the valley points of the ring test at distance 2, else 0.
std::unique_ptr<CKXMatrix16> DetectValleyPoints(const CKXMatrix16& smoothed);
// Interior points set where the map or one of its eight neighbours is set.
std::unique_ptr<CKXMatrix16> DilateBinaryMap(const CKXMatrix16& map);
// Entry k set when the 8-bit neighbourhood code k matches the pattern ("X" any, "1", "0"; up-left,
// left, down-left, down, down-right, right, up-right, up) or one of its rotations by 45 degrees.
std::array<bool, 256> BuildThinningTable(const char* pPattern);
void ThinSkeleton(CKXMatrix16& map);
void CountSkeletonNeighbours(CKXMatrix16& map);
void VectorizeValleySkeleton(CKXMatrix16& skeleton, const CKXMatrix16& smoothed, CSKVectorArray& vectors,
                             int& nCount);
void ComputeValleyVectorLengths(const CKXMatrix16& smoothed, CSKVectorArray& vectors, int nCount);
