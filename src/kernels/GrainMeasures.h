// What the kernels use of the grain code: the measures of one grain (a region of one label of a
// label image: 0 background, 1..N the grains, N the image's Z maximum) and the masking of a surface
// by a binary image. The grain studies add the perimeter, diameters, archive and images.
#pragma once

#include <memory>
#include <vector>

#include "BinaryMatrix.h"
#include "Object.h"
#include "UserMessage.h"

class CComputationContext;

class CGrainMeasures : public CObject {
  DECLARE_SERIAL(CGrainMeasures)

 public:
  CGrainMeasures() { Clear(); }
  CGrainMeasures(const CGrainMeasures& other) : CObject() { CopyFrom(other); }
  CGrainMeasures& operator=(const CGrainMeasures& other) {
    CopyFrom(other);
    return *this;
  }
  ~CGrainMeasures() override = default;

  // 216 bytes: the fields in order, then a reserve block of 64 zeros. Loading reads the reserve
  // only when the record comes as an object of schema 2 or later in a document of format 2 or later:
  // a record read inline ends after the compactness.
  void Serialize(CArchive& ar) override;

  // Every field 0.
  void Clear();
  void CopyFrom(const CGrainMeasures& other);

  int m_nLabel;
  int m_nPixelCount;
  double m_dArea;
  int m_nSeedX, m_nSeedY;  // the grain's last pixel in row order
  double m_dCentroidX, m_dCentroidY;
  int m_nMinX, m_nMinY, m_nMaxX, m_nMaxY;  // bounding box, inclusive
  double m_dOrientation;
  double m_dEquivalentDiameter;
  double m_dMeanDiameter;
  double m_dMinDiameter, m_dMinDiameterAngle;
  double m_dMaxDiameter, m_dMaxDiameterAngle;
  double m_dPerimeter;
  double m_dFormFactor;
  double m_dAspectRatio;
  double m_dRoundness;
  double m_dCompactness;
};

// Label, pixel count, area (in the square of the X step unit, rows scaled by the pixel aspect
// ratio), seed, centroid, bounding box, equivalent diameter and, when defined, the orientation of
// the major axis (degrees 0..180). A label without pixels leaves the record as it was but for the
// label and a zero count. Nothing for a null image.
void ComputeGrainMeasures(const CBinaryMatrix* pImage, int nLabel, CGrainMeasures& measures);

// One pass over the image for every label 1 .. its Z maximum: grains[i] holds label i + 1 with its
// pixel count, seed and bounding box, the other fields cleared (the values ComputeGrainMeasures
// gives them).
void ComputeGrainBoxes(const CBinaryMatrix* pImage, std::vector<CGrainMeasures>& grains);

// A copy of the surface whose mask is 9 exactly where the image is set and the surface measured,
// 22 elsewhere; the two grids are matched index by index, or, with bAlignByOffsets, shifted by the
// difference of their physical offsets in whole surface steps. Non-measured points are filled as the
// application's option asks and the Z range compacted. Null when either is null.
std::unique_ptr<CKXMatrix16> MaskSurfaceByBinaryImage(const CKXMatrix16* pSurface, const CKXMatrix<LONG>* pImage,
                                                      BOOL bAlignByOffsets, const CComputationContext& context);

// The perimeter, from the open sides of the grain's pixels over its bounding box (needs the area and
// the box of ComputeGrainMeasures), and the form factor when the perimeter is not 0.
void ComputeGrainPerimeter(const CBinaryMatrix* pImage, int nLabel, CGrainMeasures& measures);
// Chords through the centroid in 180 directions, whole degrees on the surface whatever the pixels'
// aspect (needs the centroid, area and equivalent diameter):
// mean, minimum and maximum diameters with their angles, and the ratios whose divisors are not 0.
void ComputeGrainDiameters(const CBinaryMatrix* pImage, int nLabel, CGrainMeasures& measures);

// Every measure of every grain: grains[i] for label i + 1; an image whose Z maximum is not positive
// is labelled first. nCount receives the number of labels. 0 for a null image, exhausted memory or
// a cancel (the array then empty); "Not enough memory!" goes to pfnMessage.
BOOL ComputeAllGrainMeasures(CBinaryMatrix* pImage, std::vector<CGrainMeasures>& grains, int& nCount,
                             PFN_USER_MESSAGE pfnMessage);

// The grain's height above a reference level of the surface (zmin + the rounded fraction of the Z
// range, in sample units) and the volume between the grain's surface and that level: dMaxHeight in the
// Z length unit, dVolume in cubic millimetres; points below the level count negative. Only the grain's
// label and bounding box are used. FALSE, both 0, when either image is null or their sizes differ; a
// grain with no pixel in its box gives 0 and 0.
BOOL ComputeGrainVolume(const CKXMatrix16* pSurface, const CBinaryMatrix* pLabels, double& dMaxHeight,
                        double& dVolume, double dLevelFraction, CGrainMeasures grain);

// The measure of a grain parameter code 1 .. 11 (area, perimeter, equivalent, mean, minimum and
// maximum diameters, orientation, form factor, aspect ratio, roundness, compactness); FALSE for
// another code.
BOOL GetGrainParameter(const CGrainMeasures& measures, int nCode, double& dValue);

// The grains whose measure of the code reaches the threshold (threshold <= measure) into pReached,
// the others into pNotReached; both new label images numbered from 1, the caller's. The array holds
// a record per label of the image. 0 (both null) for a null image, a short array, exhausted memory
// or a cancel.
BOOL SplitGrainsByThreshold(const CBinaryMatrix* pImage, CBinaryMatrix*& pReached, CBinaryMatrix*& pNotReached,
                            const std::vector<CGrainMeasures>& grains, int nCode, double dThreshold,
                            PFN_USER_MESSAGE pfnMessage);
