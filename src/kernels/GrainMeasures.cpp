/*
 * Measures the labelled grains of an image, stores the records in archives, and uses them to split
 * grains by a threshold, mask a surface or compute a volume. ComputeAllGrainMeasures finds the
 * boxes in one scan, then runs MeasureGrainIn, the diameters and the perimeter per grain; the last
 * two read the count, box, centroid and area left by the first. Record i describes label i + 1,
 * and the splitting relies on that order and on the stored seed pixel. Lengths are in the X step's
 * unit, with r, the height of a pixel over its width, correcting for pixels that are not square.
 */
#include "GrainMeasures.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Archive.h"
#include "DocumentServices.h"
#include "ModelArchive.h"
#include "ProxyBarGraph.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

// The versionable schema lets Serialize receive objects stored under another schema number and
// decide by itself what to read; the 2 is the number tested there before the reserve is skipped.
IMPLEMENT_SERIAL(CGrainMeasures, CObject, VERSIONABLE_SCHEMA | 2)

void CGrainMeasures::Clear() {
  // The box goes to 0 as well, so a caller that still needs it must save it first, as
  // ComputeAllGrainMeasures does.
  m_nLabel = m_nPixelCount = 0;
  m_dArea = 0;
  m_nSeedX = m_nSeedY = 0;
  m_dCentroidX = m_dCentroidY = 0;
  m_nMinX = m_nMinY = m_nMaxX = m_nMaxY = 0;
  m_dOrientation = m_dEquivalentDiameter = m_dMeanDiameter = 0;
  m_dMinDiameter = m_dMinDiameterAngle = m_dMaxDiameter = m_dMaxDiameterAngle = 0;
  m_dPerimeter = m_dFormFactor = m_dAspectRatio = m_dRoundness = m_dCompactness = 0;
}

void CGrainMeasures::CopyFrom(const CGrainMeasures& o) {
  // A new field has to be added here, in Clear and in Serialize alike.
  m_nLabel = o.m_nLabel;
  m_nPixelCount = o.m_nPixelCount;
  m_dArea = o.m_dArea;
  m_nSeedX = o.m_nSeedX;
  m_nSeedY = o.m_nSeedY;
  m_dCentroidX = o.m_dCentroidX;
  m_dCentroidY = o.m_dCentroidY;
  m_nMinX = o.m_nMinX;
  m_nMinY = o.m_nMinY;
  m_nMaxX = o.m_nMaxX;
  m_nMaxY = o.m_nMaxY;
  m_dOrientation = o.m_dOrientation;
  m_dEquivalentDiameter = o.m_dEquivalentDiameter;
  m_dMeanDiameter = o.m_dMeanDiameter;
  m_dMinDiameter = o.m_dMinDiameter;
  m_dMinDiameterAngle = o.m_dMinDiameterAngle;
  m_dMaxDiameter = o.m_dMaxDiameter;
  m_dMaxDiameterAngle = o.m_dMaxDiameterAngle;
  m_dPerimeter = o.m_dPerimeter;
  m_dFormFactor = o.m_dFormFactor;
  m_dAspectRatio = o.m_dAspectRatio;
  m_dRoundness = o.m_dRoundness;
  m_dCompactness = o.m_dCompactness;
}

void CGrainMeasures::Serialize(CArchive& ar) {
  constexpr size_t kReserveBytes = 64;
  // One table serves both directions, so the write and read orders cannot drift apart. Its order
  // is the file format: changing it would make stored records load into the wrong fields.
  double* const doubles[] = {&m_dOrientation,      &m_dEquivalentDiameter, &m_dMeanDiameter, &m_dMinDiameter,
                             &m_dMinDiameterAngle, &m_dMaxDiameter,        &m_dMaxDiameterAngle,
                             &m_dPerimeter,        &m_dFormFactor,         &m_dAspectRatio,  &m_dRoundness,
                             &m_dCompactness};
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nLabel) << static_cast<LONG>(m_nPixelCount) << m_dArea;
    ar << static_cast<LONG>(m_nSeedX) << static_cast<LONG>(m_nSeedY) << m_dCentroidX << m_dCentroidY;
    const LONG box[4] = {m_nMinX, m_nMinY, m_nMaxX, m_nMaxY};
    ar.Write(box, sizeof box);
    for (double* p : doubles) ar << *p;
    model_archive::WriteZeros(ar, kReserveBytes);
    return;
  }
  // An inline read has no schema of its own (-1).
  const UINT nSchema = ar.GetObjectSchema();
  // The integers travel as LONG, so they are read into LONG locals and then assigned to the
  // fields.
  LONG nLabel = 0, nCount = 0, nSeedX = 0, nSeedY = 0, box[4] = {};
  ar >> nLabel >> nCount >> m_dArea >> nSeedX >> nSeedY >> m_dCentroidX >> m_dCentroidY;
  ar.EnsureRead(box, sizeof box);
  for (double* p : doubles) ar >> *p;
  m_nLabel = nLabel, m_nPixelCount = nCount, m_nSeedX = nSeedX, m_nSeedY = nSeedY;
  m_nMinX = box[0], m_nMinY = box[1], m_nMaxX = box[2], m_nMaxY = box[3];
  // The reserve is skipped only if both the document and the object are recent enough. The -1
  // needs its own test because as an unsigned value it is the largest number and would pass
  // nSchema >= 2.
  if (GetArchiveDocumentVersion(ar) >= 2 && nSchema != static_cast<UINT>(-1) && nSchema >= 2)
    model_archive::SkipBytes(ar, kReserveBytes, CArchiveException::endOfFile);
}

namespace {

// The ratio of the Y step to the X step, both in millimetres: rows in X steps.
double PixelAspectRatio(const CBinaryMatrix& image) {
  // Steps of 1 micrometre in X and 2 in Y give 2. An X step of 0 gives 1, square pixels, instead
  // of a division by zero.
  const double dXmm = image.GetStep(AXIS_X) * UnitToMillimetreFactor(image.GetStepUnit(AXIS_X));
  const double dYmm = image.GetStep(AXIS_Y) * UnitToMillimetreFactor(image.GetStepUnit(AXIS_Y));
  return dXmm != 0 ? dYmm / dXmm : 1.0;
}

// The first measures of a grain from the pixels of columns x0..x1 and rows y0..y1 (exclusive ends):
// the whole image, or a box known to hold the grain, which gives the same sums.
void MeasureGrainIn(const CBinaryMatrix* pImage, int nLabel, CGrainMeasures& g, int x0, int x1, int y0, int y1) {
  const int nx = pImage->m_nx, ny = pImage->m_ny;
  const double dx = pImage->GetStep(AXIS_X);
  const double r = PixelAspectRatio(*pImage);
  g.m_nLabel = nLabel;
  // The minima start past the far edge, so the first pixel found replaces them. The seed ends up
  // as the last pixel in scan order; what matters is that it lies in the grain.
  int minX = nx, minY = ny, maxX = 0, maxY = 0, seedX = 0, seedY = 0;
  long long n = 0;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = y0; y < y1; ++y) {
    const LONG* row = pImage->GetSamples() + static_cast<size_t>(y) * pImage->m_nx;
    for (int x = x0; x < x1; ++x) {
      if (row[x] != nLabel) continue;
      seedX = x, seedY = y;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
      ++n;
      sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
    }
  }
  // Without pixels, just the label and the count are written and the other fields keep what they
  // held, so a reused record should be cleared beforehand.
  g.m_nPixelCount = static_cast<int>(n);
  if (n == 0) return;  // no pixel: no centroid, no box
  g.m_nSeedX = seedX, g.m_nSeedY = seedY;
  g.m_nMinX = minX, g.m_nMinY = minY, g.m_nMaxX = maxX, g.m_nMaxY = maxY;
  // A pixel is dx wide and r * dx high: 10 pixels with dx = 0.5 and r = 2 cover 10 * 0.25 * 2 = 5.
  // The equivalent diameter below is that of the disc with this area, sqrt(4 * area / pi).
  g.m_dArea = static_cast<double>(n) * dx * dx * r;
  g.m_dCentroidX = sx / n;
  g.m_dCentroidY = sy / n;
  g.m_dEquivalentDiameter = std::sqrt(g.m_dArea * 1.2732395447351628);
  // Second moments about the centroid, with rows scaled by r so that the angle is the one on the
  // surface. They are not divided by n, since the angle depends on their ratios alone.
  const double Sxx = sxx - sx * sx / n, Syy = r * r * (syy - sy * sy / n), Sxy = r * (sxy - sx * sy / n);
  // The angle of the major axis, in degrees, counted upwards from the X axis while rows run
  // downwards. A grain falling to the right with Sxx = Syy and Sxy > 0 gives a quotient of 1, so
  // 90 + 45 = 135; with Sxy < 0 it gives 45. Sxy = 0 would divide by zero and is handled apart.
  if (Sxy != 0)
    g.m_dOrientation =
        90 + 57.29577951308232 * std::atan((Sxx - Syy + std::sqrt((Sxx - Syy) * (Sxx - Syy) + 4 * Sxy * Sxy)) / (2 * Sxy));
  // An axis-aligned grain still has a major axis; only equal spreads (a disc, a square) leave the
  // angle undetermined, and the record keeps its value. The two sums may differ in their last bits
  // where the pixels are symmetric.
  else if (std::fabs(Sxx - Syy) > 1e-12 * (Sxx + Syy))
    g.m_dOrientation = Sxx > Syy ? 0.0 : 90.0;
}

}  // namespace

void ComputeGrainMeasures(const CBinaryMatrix* pImage, int nLabel, CGrainMeasures& g) {
  if (pImage == nullptr) return;
  // Scans the whole image, for a caller that has no box yet.
  MeasureGrainIn(pImage, nLabel, g, 0, pImage->m_nx, 0, pImage->m_ny);
}

void ComputeGrainBoxes(const CBinaryMatrix* pImage, std::vector<CGrainMeasures>& grains) {
  grains.clear();
  if (pImage == nullptr || pImage->GetZMax() <= 0) return;
  const LONG nCount = pImage->GetZMax();
  grains.resize(static_cast<size_t>(nCount));
  // The largest sample is taken as the number of labels. Gaps in the numbering are allowed: they
  // give records with a pixel count of 0.
  for (LONG k = 0; k < nCount; ++k) {
    grains[k].m_nLabel = k + 1;
    grains[k].m_nMinX = pImage->m_nx;
    grains[k].m_nMinY = pImage->m_ny;
  }
  for (int y = 0; y < pImage->m_ny; ++y) {
    const LONG* row = pImage->GetSamples() + static_cast<size_t>(y) * pImage->m_nx;
    for (int x = 0; x < pImage->m_nx; ++x) {
      // Background and any value outside the array are skipped before the value is used as an
      // index.
      if (row[x] < 1 || row[x] > nCount) continue;
      CGrainMeasures& g = grains[row[x] - 1];
      ++g.m_nPixelCount;
      g.m_nSeedX = x, g.m_nSeedY = y;
      g.m_nMinX = std::min(g.m_nMinX, x), g.m_nMaxX = std::max(g.m_nMaxX, x);
      g.m_nMinY = std::min(g.m_nMinY, y), g.m_nMaxY = std::max(g.m_nMaxY, y);
    }
  }
  // A label without pixels still has the image size as its minimum; it is put back to 0.
  for (CGrainMeasures& g : grains)
    if (g.m_nPixelCount == 0) g.m_nMinX = g.m_nMinY = 0;
}

std::unique_ptr<CKXMatrix16> MaskSurfaceByBinaryImage(const CKXMatrix16* pSurface, const CKXMatrix<LONG>* pImage,
                                                      BOOL bAlignByOffsets, const CComputationContext& context) {
  if (pSurface == nullptr || pImage == nullptr) return nullptr;
  auto pCopy = std::make_unique<CKXMatrix16>(*pSurface);
  // The measured state is read from the source surface, because the mask of the copy is about to
  // be overwritten with MASK_NOT_MEASURED.
  const CMask* pSource = pSurface->GetMask();
  if (pCopy->GetMask() == nullptr) pCopy->NewMask();
  CMask* pMask = pCopy->GetMask();
  pMask->Fill(MASK_NOT_MEASURED);
  int dX = 0, dY = 0;
  if (bAlignByOffsets) {
    const double sx = pSurface->GetStepMm(AXIS_X), sy = pSurface->GetStepMm(AXIS_Y);
    const double fx = sx != 0 ? (pImage->GetAxisOffsetMm(AXIS_X) - pSurface->GetAxisOffsetMm(AXIS_X)) / sx : 0;
    const double fy = sy != 0 ? (pImage->GetAxisOffsetMm(AXIS_Y) - pSurface->GetAxisOffsetMm(AXIS_Y)) / sy : 0;
    // Surface column of the image's column 0: offsets of 0.5 mm and 0.2 mm with a step of 0.1 mm
    // give 3.
    dX = RoundToLong(fx);
    dY = RoundToLong(fy);
  }
  // Surface points x0..x1 (exclusive) and y0..y1 meet image points x - dX, y - dY.
  const long long x0 = std::max(0, dX), y0 = std::max(0, dY);
  // Computed in 64 bits because a huge offset added to the width could overflow an int. Without
  // overlap the end lies before the start, the loops do not run and no point is marked as
  // measured.
  const long long x1 = std::min<long long>(pSurface->m_nx, static_cast<long long>(pImage->m_nx) + dX);
  const long long y1 = std::min<long long>(pSurface->m_ny, static_cast<long long>(pImage->m_ny) + dY);
  for (long long y = y0; y < y1; ++y)
    for (long long x = x0; x < x1; ++x) {
      const int xi = static_cast<int>(x), yi = static_cast<int>(y);
      if (pImage->At(static_cast<int>(x - dX), static_cast<int>(y - dY)) != 0 && (!pSource || pSource->IsMeasured(xi, yi)))
        pMask->Cell(xi, yi) = MASK_MEASURED;
    }
  pCopy->FillNonMeasuredWithMinimum();
  pCopy->CompactZRange(context);
  return pCopy;
}

void ComputeGrainPerimeter(const CBinaryMatrix* pImage, int nLabel, CGrainMeasures& g) {
  // The box, the pixel count and the area must already be filled in; with a count of 0 the record
  // is left alone.
  if (pImage == nullptr || g.m_nPixelCount <= 0) return;
  const int nx = pImage->m_nx, ny = pImage->m_ny;
  const double dx = pImage->GetStep(AXIS_X), r = PixelAspectRatio(*pImage);
  long long V = 0, H = 0, C = 0, E = 0;
  const int x0 = std::max(g.m_nMinX, 0), x1 = std::min(g.m_nMaxX, nx - 1);
  const int y0 = std::max(g.m_nMinY, 0), y1 = std::min(g.m_nMaxY, ny - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (pImage->At(x, y) != nLabel) continue;
      // A side is open at the image edge or against background. A neighbour belonging to another
      // grain does not open it, so a border shared by two touching grains adds nothing.
      const bool left = x == 0 || pImage->At(x - 1, y) == 0;
      const bool right = x == nx - 1 || pImage->At(x + 1, y) == 0;
      const bool top = y == 0 || pImage->At(x, y - 1) == 0;
      const bool bottom = y == ny - 1 || pImage->At(x, y + 1) == 0;
      const int o = left + right + top + bottom;
      // One open side is a straight piece of outline: V counts vertical pieces, each r * dx long,
      // and H horizontal ones of length dx.
      if (o == 1) (left || right ? V : H) += 1;
      else if (o == 2) ++C;
      else if (o == 3) ++E;
    }
  // Runs of corner or end pixels share one step of the outline.
  auto f = [](long long n) { return static_cast<double>(n > 1 ? n - 1 : n); };
  // A 4 x 4 square with dx = r = 1 has V = 4, H = 4 and C = 4, which gives 4 + 4 + 3 * sqrt(2),
  // about 12.24.
  g.m_dPerimeter = dx * (r * V + H + std::sqrt(1 + r * r) * f(C) + (1 + r) * f(E));
  // 4 * pi * area / perimeter^2, which is 1 for an ideal disc. A pixel open on all four sides is
  // in none of the counts, so the perimeter can be 0, and then the form factor is not written.
  if (g.m_dPerimeter != 0) g.m_dFormFactor = 12.566370614359172 * g.m_dArea / (g.m_dPerimeter * g.m_dPerimeter);
}

void ComputeGrainDiameters(const CBinaryMatrix* pImage, int nLabel, CGrainMeasures& g) {
  if (pImage == nullptr || g.m_nPixelCount <= 0) return;
  const int nx = pImage->m_nx, ny = pImage->m_ny;
  const double dx = pImage->GetStep(AXIS_X), r = PixelAspectRatio(*pImage);
  const double cx = g.m_dCentroidX, cy = g.m_dCentroidY;
  // The walks start at the pixel nearest the centroid, but lengths are measured from the exact
  // centroid.
  const int X0 = std::clamp<int>(RoundToLong(cx), 0, nx - 1), Y0 = std::clamp<int>(RoundToLong(cy), 0, ny - 1);
  double dMin = 1e9, dMax = -1e9, dSum = 0;
  auto inGrain = [&](int x, int y) { return pImage->At(x, y) == nLabel; };
  // The 180 directions are whole degrees on the surface, whatever the pixels' aspect: on pixels r
  // times taller than wide, a direction of slope t crosses t / r rows per column.
  for (int a = -90; a <= 89; ++a) {
    const double t = a == -90 ? -1e9 : a == 0 ? 1e-9 : std::tan(a * 0.017453292519943295);
    const double s = t / r;
    double D = 0;
    // The walk follows the axis along which the other coordinate moves by at most about one pixel
    // per step, so no pixel of the line is jumped. The tolerance sends 45 degrees, whose computed
    // tangent can fall just short of 1, the same way as -45.
    if (std::fabs(s) >= 1 - 1e-12) {
      // Row by row: down from the centre, then up from where that walk stopped.
      const double k = std::sqrt(1 / (s * s) + r * r);
      auto column = [&](int Y) { return std::clamp<int>(RoundToLong((Y - cy) / s + cx), 0, nx - 1); };
      int Y = Y0;
      for (bool in = true; Y < ny - 1 && in;) {
        ++Y;
        in = inGrain(column(Y), Y);
      }
      D += std::fabs(Y - cy) * k;
      for (bool in = true; Y > 0 && in;) {
        --Y;
        in = inGrain(column(Y), Y);
      }
      D += std::fabs(Y - cy) * k;
    } else {
      // Length of one column step along the direction, in X steps. In direction 0, a grain on
      // columns 10 to 14 with its centroid at 12 stops the walks at 15 and 9, the first pixels
      // outside, so D = 6.
      const double k = std::sqrt(1 + r * r * s * s);
      auto row = [&](int X) { return std::clamp<int>(RoundToLong((X - cx) * s + cy), 0, ny - 1); };
      int X = X0;
      for (bool in = true; X < nx - 1 && in;) {
        ++X;
        in = inGrain(X, row(X));
      }
      D += std::fabs(X - cx) * k;
      X = X0;
      for (bool in = true; X > 0 && in;) {
        --X;
        in = inGrain(X, row(X));
      }
      D += std::fabs(X - cx) * k;
    }
    dSum += D;
    // Strict comparisons: among equal diameters the first direction, counted from -90, gives the
    // angle.
    if (D < dMin) dMin = D, g.m_dMinDiameterAngle = a;
    if (D > dMax) dMax = D, g.m_dMaxDiameterAngle = a;
  }
  g.m_dMinDiameter = dx * dMin;
  g.m_dMaxDiameter = dx * dMax;
  // Mean over the 180 directions.
  g.m_dMeanDiameter = dx * dSum * 0.005555555555555556;
  if (g.m_dMinDiameter != 0) g.m_dAspectRatio = g.m_dMaxDiameter / g.m_dMinDiameter;
  if (g.m_dMaxDiameter != 0) {
    // Area over that of the disc with the maximum diameter. The compactness below is the square
    // root of this same ratio, as the equivalent diameter comes from the area.
    g.m_dRoundness = g.m_dArea / (g.m_dMaxDiameter * g.m_dMaxDiameter * 0.7853981633974483);
    g.m_dCompactness = g.m_dEquivalentDiameter / g.m_dMaxDiameter;
  }
}

BOOL ComputeAllGrainMeasures(CBinaryMatrix* pImage, std::vector<CGrainMeasures>& grains, int& nCount,
                             PFN_USER_MESSAGE pfnMessage) {
  if (pImage == nullptr) return FALSE;
  CNewProxyBagraphLevel level;
  level.SetStage(25, 100);
  grains.clear();
  // A positive maximum is taken to mean that the image is already labelled; otherwise the caller's
  // image itself is labelled here.
  if (pImage->GetZMax() <= 0) pImage->LabelRegions();
  nCount = std::max<int>(pImage->GetZMax(), 0);
  try {
    // The boxes bound each grain's first pass; one scan of the image finds them all.
    ComputeGrainBoxes(pImage, grains);
  } catch (const std::bad_alloc&) {
    grains.clear();
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return FALSE;
  }
  level.SetStage(100, 100);
  CNewProxyBagraphLevel grainLevel(level);
  grainLevel.SetStage(100, 100);
  for (int i = 0; i < nCount; ++i) {
    CGrainMeasures& g = grains[static_cast<size_t>(i)];
    const bool bEmpty = g.m_nPixelCount == 0;
    // The box is saved before Clear wipes it, and the ends become exclusive as MeasureGrainIn
    // expects. Limiting each pass to its box avoids a scan of the whole image per grain.
    const int x0 = g.m_nMinX, x1 = g.m_nMaxX + 1, y0 = g.m_nMinY, y1 = g.m_nMaxY + 1;
    g.Clear();
    g.m_nLabel = i + 1;
    if (!bEmpty) {
      // This call has to come first: the diameters need its centroid and area, the perimeter its
      // box and area.
      MeasureGrainIn(pImage, i + 1, g, x0, x1, y0, y1);
      ComputeGrainDiameters(pImage, i + 1, g);
      ComputeGrainPerimeter(pImage, i + 1, g);
    }
    // Progress is reported once per 16 grains. A cancel empties the list but leaves nCount as it
    // was, so callers should go by the returned value.
    if (i % 16 == 0 && !grainLevel.SetProgress(i, nCount)) {
      grains.clear();
      grains.shrink_to_fit();
      grainLevel.Reset();
      return FALSE;
    }
  }
  return TRUE;
}

BOOL ComputeGrainVolume(const CKXMatrix16* pSurface, const CBinaryMatrix* pLabels, double& dMaxHeight,
                        double& dVolume, double dLevelFraction, CGrainMeasures g) {
  dMaxHeight = dVolume = 0;
  if (pSurface == nullptr || pLabels == nullptr || pSurface->m_nx != pLabels->m_nx || pSurface->m_ny != pLabels->m_ny)
    return FALSE;
  const LONG zMin = pSurface->GetZMin(), zMax = pSurface->GetZMax();
  // Reference height between the surface's extremes: 100 and 300 with a fraction of 0.25 give 150.
  const long long level = zMin + RoundToLong((static_cast<double>(zMax) - zMin) * dLevelFraction);
  const int x0 = std::max(g.m_nMinX, 0), x1 = std::min(g.m_nMaxX, pLabels->m_nx - 1);
  const int y0 = std::max(g.m_nMinY, 0), y1 = std::min(g.m_nMaxY, pLabels->m_ny - 1);
  bool bFound = false;
  long long hMax = 0, sum = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (pLabels->At(x, y) != g.m_nLabel) continue;
      const long long h = pSurface->At(x, y);
      hMax = bFound ? std::max(hMax, h) : h;
      bFound = true;
      // Points below the level count negatively, so the sum, and with it the volume, is net and
      // may be below 0.
      sum += h - level;
    }
  // A label absent from its box is not an error: both results stay 0.
  if (!bFound) return TRUE;
  dMaxHeight = static_cast<double>(hMax - level) * pSurface->GetStep(AXIS_Z) / pSurface->GetUnitRatio(AXIS_Z);
  auto stepMm = [&](SHORT a) { return UnitToMillimetreFactor(pSurface->GetStepUnit(a)) * pSurface->GetStep(a); };
  dVolume = static_cast<double>(sum) * stepMm(AXIS_Z) * stepMm(AXIS_X) * stepMm(AXIS_Y);
  return TRUE;
}

BOOL GetGrainParameter(const CGrainMeasures& g, int nCode, double& v) {
  switch (nCode) {
    case 1: v = g.m_dArea; return TRUE;
    case 2: v = g.m_dPerimeter; return TRUE;
    case 3: v = g.m_dEquivalentDiameter; return TRUE;
    case 4: v = g.m_dMeanDiameter; return TRUE;
    case 5: v = g.m_dMinDiameter; return TRUE;
    case 6: v = g.m_dMaxDiameter; return TRUE;
    case 7: v = g.m_dOrientation; return TRUE;
    case 8: v = g.m_dFormFactor; return TRUE;
    case 9: v = g.m_dAspectRatio; return TRUE;
    case 10: v = g.m_dRoundness; return TRUE;
    case 11: v = g.m_dCompactness; return TRUE;
    // An unknown code leaves v as it was; SplitGrainsByThreshold then treats the grain as not
    // reaching the threshold.
    default: return FALSE;
  }
}

BOOL SplitGrainsByThreshold(const CBinaryMatrix* pImage, CBinaryMatrix*& pReached, CBinaryMatrix*& pNotReached,
                            const std::vector<CGrainMeasures>& grains, int nCode, double dThreshold,
                            PFN_USER_MESSAGE pfnMessage) {
  if (pImage == nullptr) return FALSE;
  delete pReached, pReached = nullptr;
  delete pNotReached, pNotReached = nullptr;
  const int nCount = std::max<int>(pImage->GetZMax(), 0);
  // The records must come from this image, since their seeds are used in it. The previous results
  // are already deleted at this point, so a refusal leaves both pointers null.
  if (grains.size() < static_cast<size_t>(nCount)) return FALSE;
  std::unique_ptr<CBinaryMatrix> reached, notReached;
  try {
    // Both results start as full copies, and a grain is then erased from the one it does not
    // belong to.
    reached = std::make_unique<CBinaryMatrix>(*pImage);
    notReached = std::make_unique<CBinaryMatrix>(*pImage);
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return FALSE;
  }
  {
    CNewProxyBagraphLevel level;
    level.SetStage(100, 100);
    for (int i = 0; i < nCount; ++i) {
      const CGrainMeasures& g = grains[static_cast<size_t>(i)];
      double v = 0;
      // The threshold is inclusive: a value equal to it counts as reached.
      const bool bReaches = GetGrainParameter(g, nCode, v) && dThreshold <= v;
      // A label without pixels has no seed: filling there would erase another grain.
      if (g.m_nPixelCount > 0) (bReaches ? notReached : reached)->FloodFillLabel(g.m_nSeedY, g.m_nSeedX, 0);
      if (!level.SetProgress(i, nCount)) {
        level.Reset();
        return FALSE;
      }
    }
  }
  // Erased grains leave gaps in the labels, so both images are labelled afresh; their labels need
  // not match the records any more.
  for (CBinaryMatrix* p : {reached.get(), notReached.get()}) {
    p->Binarize();
    p->LabelRegions();
  }
  // Ownership passes to the caller at the very end, so after a cancel or a memory failure both
  // pointers are null and the copies are freed.
  pReached = reached.release();
  pNotReached = notReached.release();
  return TRUE;
}
