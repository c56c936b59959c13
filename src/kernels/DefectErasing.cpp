/*
 * Rebuilds points of a profile or surface, chosen as the non-measured ones, those inside a drawn
 * region or both, by one of several fills. EraseDefects builds a mask W in which MASK_MEASURED
 * marks a point to rebuild, whatever its state in the studiable, and passes it to one fill with a
 * working copy of the matrix. Commit writes that copy back once the fill has succeeded, so a
 * failed fill leaves the studiable as it was. FillLabelledZones takes the same path from a label
 * image. The zone routines outside the anonymous namespace write straight into the matrix they are
 * given.
 */
#include "DefectErasing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "FillNonMeasured.h"
#include "FormFit.h"
#include "MaskShapes.h"
#include "Placeholders.h"
#include "SeriesMembers.h"
#include "Utilities.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

struct TPointZ {
  int x, y;
  LONG z;
};

bool IsMeasured(const CKXMatrix16& m, int x, int y) { return !m.GetMask() || m.GetMask()->IsMeasured(x, y); }

void SetMeasured(CKXMatrix16& m, int x, int y) {
  if (CMask* p = m.GetMask()) p->Cell(x, y) = MASK_MEASURED;
}

// Right and bottom are the last cells of the grain, not one past them, so loops over such a box
// run with <=.
RECT BoxOf(const CGrainMeasures& g) { return RECT{g.m_nMinX, g.m_nMinY, g.m_nMaxX, g.m_nMaxY}; }

// The finished work copy goes into the studiable: samples, mask and range, then the range compacted.
void Commit(CKXMatrix16* pTarget, const CKXMatrix16& work, const CComputationContext& context) {
  std::copy_n(work.GetSamples(), work.GetSampleCount(), pTarget->GetSamples());
  pTarget->SetMask(work.GetMask() ? new CMask(*work.GetMask()) : nullptr);
  pTarget->SetZRange(work.GetZMin(), work.GetZMax());
  pTarget->CompactZRange(context);
}

// The zones of W to rebuild as a label image with their boxes.
std::unique_ptr<CBinaryMatrix> ZonesOf(const CMask& W, std::vector<CGrainMeasures>& zones) {
  auto pLabels = LabelMaskRegions(&W, MASK_MEASURED);
  ComputeGrainBoxes(pLabels.get(), zones);
  return pLabels;
}

// B. A smooth shape: profiles by the fill-in's curves, surfaces by inverse distance.
int FillProfileZonesWithCurves(CKXMatrix16& m, const CMask& W) {
  std::vector<CGrainMeasures> zones;
  ZonesOf(W, zones);
  // The fill-in works on the points its matrix calls non-measured, so a copy gets W inverted as
  // its mask. Only the zones are taken back from the result.
  CKXMatrix16 holed(m);
  auto pHoles = std::make_unique<CMask>(W);
  pHoles->SwapValues(MASK_MEASURED, MASK_NOT_MEASURED);
  holed.SetMask(pHoles.release());
  std::unique_ptr<CKXMatrix16> pFilled = FillNonMeasuredPointsMatrix(&holed, FALSE);
  if (!pFilled) return 0;
  for (const CGrainMeasures& g : zones)
    for (int x = g.m_nMinX; g.m_nPixelCount > 0 && x <= g.m_nMaxX; ++x) {
      // In a single row a zone is one unbroken run, so its box holds no foreign point and no label
      // test is needed.
      m.At(x, 0) = pFilled->At(x, 0);
      SetMeasured(m, x, 0);
    }
  return 1;
}

int FillZonesFromSurroundings(CKXMatrix16& m, const CMask& W) {
  std::vector<CGrainMeasures> zones;
  auto pLabels = ZonesOf(W, zones);
  for (const CGrainMeasures& g : zones)
    if (g.m_nPixelCount > 0) FillZoneByInverseDistance(&m, *pLabels, g.m_nLabel, BoxOf(g), nullptr);
  return 1;
}

// C. A straight line over each run to rebuild of the profile, from the measured point before it to
// the one after it.
void FillProfileSegmentsLinearly(CKXMatrix16& m, const CMask& W, int nStart, int nEnd, BOOL bNonMeasuredOnly) {
  const int nx = m.m_nx;
  // A segment runs from one kept point to the next, and only the points strictly between are
  // rewritten. If 4 to 6 are to be rebuilt, the segment is (3, 7); with heights 10 and 30 there,
  // point 4 gets 10 + 1 * 20 / 4 = 15.
  std::vector<std::pair<int, int>> segments;
  if (!bNonMeasuredOnly) {
    segments.emplace_back(nStart, nEnd);
  } else {
    bool bOpen = false;
    int b = 0;
    for (int i = nStart; i < nEnd; ++i) {
      const bool bRebuild = W.Cell(i, 0) == MASK_MEASURED;
      if (bRebuild && !bOpen) {
        b = i == nStart ? i : i - 1;
        bOpen = true;
      } else if (!bRebuild && bOpen) {
        segments.emplace_back(b, i);  // i is the first point kept after the run
        bOpen = false;
      }
    }
    if (bOpen) segments.emplace_back(b, nEnd);
  }
  for (auto [b, e] : segments) {
    // Clamping keeps the reads inside the profile. Should both ends meet, the loop is empty, so e
    // - b is not 0 where it divides.
    b = std::clamp(b, 0, nx - 1);
    e = std::clamp(e, 0, nx - 1);
    const double zb = W.Cell(b, 0) == MASK_MEASURED ? 0 : m.At(b, 0);
    const double ze = W.Cell(e, 0) == MASK_MEASURED ? 0 : m.At(e, 0);
    for (int l = b + 1; l < e; ++l) {
      m.At(l, 0) = zb == ze ? SaturatedLong(zb) : SaturatedLong(std::trunc(zb + (l - b) * (ze - zb) / (e - b)));
      SetMeasured(m, l, 0);
    }
  }
}

// The least-squares plane of the reference points (the selection for sources 0 and 1, the whole
// studiable for source 2; measured points only) through the points to rebuild.
int FillZonesWithPlane(CKXMatrix16& m, const CMask& W, const CMask* pSelection, int nSource, const RECT& rect) {
  // Stays null when there is neither a selection to apply nor a mask. The fit runs before any
  // height is replaced, so measured points about to be rebuilt can take part in it too.
  std::unique_ptr<CMask> pFit;
  if (pSelection && nSource != DEFECTS_REFERENCE_WHOLE) {
    pFit = std::make_unique<CMask>(*pSelection);
    if (m.GetMask()) pFit->ReplaceWhereOtherEquals(*m.GetMask(), MASK_NOT_MEASURED, MASK_NOT_MEASURED);
  } else if (m.GetMask()) {
    pFit = std::make_unique<CMask>(*m.GetMask());
  }
  CPolynome plane;
  {
    CNoBarGraphScope silent;
    CKXMatrix16* pForm = nullptr;
    const int nFit = FitAndRemoveForm(1, &m, &pForm, pFit.get(), nullptr, nullptr, &plane);
    // Only the polynomial is wanted; deleting the form before the test covers the failure return
    // too.
    delete pForm;
    if (!nFit || !plane.IsAllocated()) return 0;  // no reference point, or no plane through them
  }
  for (int y = rect.top; y <= rect.bottom; ++y)
    for (int x = rect.left; x <= rect.right; ++x)
      if (W.Cell(x, y) == MASK_MEASURED) {
        m.At(x, y) = RoundToLong(plane.Evaluate(x, y));
        SetMeasured(m, x, y);
      }
  return 1;
}

// D.
void MarkPointsNonMeasured(CKXMatrix16& m, const CMask& W, const RECT& rect) {
  // Without the fill, points outside W would take whatever state a new mask starts with.
  if (m.GetMask() == nullptr) {
    m.NewMask();
    m.GetMask()->Fill(MASK_MEASURED);
  }
  for (int y = rect.top; y <= rect.bottom; ++y)
    for (int x = rect.left; x <= rect.right; ++x)
      if (W.Cell(x, y) == MASK_MEASURED) m.GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
}

// E. The maximum, minimum or mean of the reference points.
int FillZonesWithValue(CKXMatrix16& m, const CMask& W, const CMask* pSelection, const RECT& rect,
                       const std::vector<TPointZ>& outline, int nMethod, int nSource) {
  LONG v;
  if (pSelection && nSource != DEFECTS_REFERENCE_WHOLE) {
    std::vector<LONG> refs;
    if (nSource == DEFECTS_REFERENCE_INSIDE) {
      for (int y = rect.top; y <= rect.bottom; ++y)
        for (int x = rect.left; x <= rect.right; ++x)
          if (pSelection->IsMeasured(x, y) && IsMeasured(m, x, y)) refs.push_back(m.At(x, y));
    } else {
      for (const TPointZ& p : outline) refs.push_back(p.z);
    }
    // Without a reference there is no value to give; the caller then drops the work copy and
    // reports failure.
    if (refs.empty()) return 0;
    if (nMethod == DEFECTS_MAXIMUM) {
      v = *std::max_element(refs.begin(), refs.end());
    } else if (nMethod == DEFECTS_MINIMUM) {
      v = *std::min_element(refs.begin(), refs.end());
    } else {
      // The sum of many heights can pass 32 bits. The size is cast because dividing by an unsigned
      // 64-bit count would turn a negative sum into a huge one. The quotient is cut toward 0:
      // heights -1 and -2 give -1.
      long long sum = 0;
      for (LONG z : refs) sum += z;
      v = static_cast<LONG>(sum / static_cast<long long>(refs.size()));
    }
  } else {
    v = nMethod == DEFECTS_MAXIMUM ? m.GetZMax() : (nMethod == DEFECTS_MINIMUM ? m.GetZMin() : 0);
  }
  for (int y = rect.top; y <= rect.bottom; ++y)
    for (int x = rect.left; x <= rect.right; ++x)
      if (W.Cell(x, y) == MASK_MEASURED) {
        m.At(x, y) = v;
        SetMeasured(m, x, y);
      }
  return 1;
}

// The profile's non-measured runs grown by p points on each side (the last point of the profile is
// left alone after a run, as the scan always did).
void DilateProfileRuns(CMask& R, int nx, int p) {
  // With p = 2, a run at 4 and 5 in a profile of 10 points grows to 2 to 7: the left side is
  // marked on entering the run, the right side on leaving it.
  bool bInRun = false;
  int i = 0;
  while (i < nx) {
    const bool bHole = R.Cell(i, 0) == MASK_NOT_MEASURED;
    if (bHole && !bInRun) {
      for (int k = std::max(0, i - p); k < i; ++k) R.Cell(k, 0) = MASK_NOT_MEASURED;
      bInRun = true;
    } else if (!bHole && bInRun) {
      const int nEnd = std::min(nx - 1, i + p);
      for (int k = i; k < nEnd; ++k) R.Cell(k, 0) = MASK_NOT_MEASURED;
      bInRun = false;
      if (nEnd > i) {
        // Jumps past the points just marked. Read again, they would pass for a new run, and with p
        // above 1 the growth would creep on along the profile.
        i = nEnd;
        continue;
      }
    }
    ++i;
  }
}

}  // namespace

int CountNeighboursWithLabel(LONG label, const RECT& rect, int nRow, const CKXMatrix<LONG>& labels, int nColumn) {
  // Looks at the left, right, upper and lower neighbours, diagonals left out. An inverted rect
  // stands for the whole image; a valid one may reach beyond it, which the second test in the loop
  // catches.
  RECT r = rect;
  if (r.right < r.left || r.bottom < r.top) r = RECT{0, 0, labels.m_nx - 1, labels.m_ny - 1};
  static const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    const int x = nColumn + dx[k], y = nRow + dy[k];
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
    if (x < 0 || y < 0 || x >= labels.m_nx || y >= labels.m_ny) continue;
    if (labels.At(x, y) == label) ++n;
  }
  return n;
}

int FillZoneByInverseDistance(CKXMatrix16* pMatrix, const CBinaryMatrix& labels, LONG label, const RECT& box,
                              const CProxyBarGraph* pProgress) {
  if (pMatrix == nullptr || labels.m_nx != pMatrix->m_nx || labels.m_ny != pMatrix->m_ny) return 0;
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  const bool bProfile = ny < 2;
  const RECT z = {std::max<LONG>(0, box.left), std::max<LONG>(0, box.top), std::min<LONG>(nx - 1, box.right),
                  std::min<LONG>(ny - 1, box.bottom)};
  // One cell wider than the zone, to take in the points around it; a profile stays on row 0.
  const RECT w = {std::max<LONG>(0, z.left - 1), bProfile ? 0 : std::max<LONG>(0, z.top - 1),
                  std::min<LONG>(nx - 1, z.right + 1), bProfile ? 0 : std::min<LONG>(ny - 1, z.bottom + 1)};
  std::vector<TPointZ> border;
  for (int y = w.top; y <= w.bottom; ++y)
    for (int x = w.left; x <= w.right; ++x)
      if (labels.At(x, y) != label && CountNeighboursWithLabel(label, w, y, labels, x) > 0)
        border.push_back({x, y, pMatrix->At(x, y)});
  std::optional<CNewProxyBagraphLevel> level;
  if (pProgress) {
    level.emplace(*pProgress);
    level->SetStage(100, 100);
  }
  for (int y = z.top; y <= z.bottom; ++y) {
    for (int x = z.left; x <= z.right; ++x) {
      if (labels.At(x, y) != label) continue;
      double sw = 0, swz = 0, dNearest = 2147483647.0;
      LONG zNearest = 0;
      for (const TPointZ& b : border) {
        // No border point carries the label, so d2 is at least 1 and the weight stays finite. It
        // falls with the fourth power of the distance: heights 10 at distance 1 and 40 at distance
        // 2 weigh 1 and 1/16, giving 12.5 / 1.0625, about 11.8.
        const double d2 = double(x - b.x) * (x - b.x) + double(y - b.y) * (y - b.y);
        const double wgt = 1.0 / (d2 * d2);
        sw += wgt;
        swz += wgt * b.z;
        if (d2 < dNearest) dNearest = d2, zNearest = b.z;
      }
      // A zone that fills the whole studiable has no border and becomes 0. A weighted sum of
      // exactly 0 takes the nearest border height instead.
      pMatrix->At(x, y) = border.empty() ? 0 : (swz == 0 ? zNearest : RoundToLong(swz / sw));
      SetMeasured(*pMatrix, x, y);
    }
    // A cancel leaves the rows done so far in pMatrix, so a caller that passes a progress should
    // hand in a copy.
    if (level && (y - z.top) % 5 == 0 && !level->SetProgress(y - z.top, z.bottom - z.top)) {
      level->Reset();
      return 0;
    }
  }
  return 1;
}

void SetZoneToValue(CKXMatrix16* pMatrix, const CBinaryMatrix& labels, const CGrainMeasures& g, LONG value) {
  if (pMatrix == nullptr || g.m_nPixelCount == 0) return;
  // Boxes of different zones can overlap, so the label of each cell decides.
  for (int y = g.m_nMinY; y <= g.m_nMaxY; ++y)
    for (int x = g.m_nMinX; x <= g.m_nMaxX; ++x)
      if (labels.At(x, y) == g.m_nLabel) {
        pMatrix->At(x, y) = value;
        SetMeasured(*pMatrix, x, y);
      }
}

void FillProfileZoneLinearly(CKXMatrix16* pMatrix, const CBinaryMatrix& labels, const CGrainMeasures& g) {
  if (pMatrix == nullptr || pMatrix->m_ny > 1 || g.m_nPixelCount == 0) return;
  const int nx = pMatrix->m_nx, x0 = g.m_nMinX, x1 = g.m_nMaxX;
  // Read before the loop, which overwrites the zone's own ends, and 64 bits wide for the product
  // below.
  long long a, b;
  if (!IsMeasured(*pMatrix, x0, 0)) {
    // The zone is the hole: bridge from the points just outside it.
    a = x0 >= 1 ? pMatrix->At(x0 - 1, 0) : 0;
    b = x1 <= nx - 2 ? pMatrix->At(x1 + 1, 0) : 0;
  } else {
    a = x0 >= 1 ? pMatrix->At(x0, 0) : 0;
    b = x1 < nx - 1 ? pMatrix->At(x1, 0) : 0;
  }
  for (int c = 0; x0 + c <= x1; ++c) {
    if (labels.At(x0 + c, 0) != g.m_nLabel) continue;
    // Multiplying before dividing keeps the fraction, and the test for a single point avoids a
    // division by 0. A hole at 4 to 6 between heights 10 and 30 gets 10, 20 and 30: its end points
    // take the outer heights themselves.
    pMatrix->At(x0 + c, 0) = static_cast<LONG>(x0 == x1 ? a : a + (b - a) * c / (x1 - x0));
    SetMeasured(*pMatrix, x0 + c, 0);
  }
}

int FillLabelledZones(std::unique_ptr<CBinaryMatrix>& pLabels, CKXMatrix16* pMatrix, int nValueSource, int nKind,
                      BOOL bSmallZones, int nSize, BOOL bDilate, const CProxyBarGraph* pProgress, const CComputationContext& context) {
  if (pMatrix == nullptr) return 0;
  // An empty pLabels is filled here and stays with the caller, who can pass it again. Dilation
  // comes before labelling so that zones which grow together share one label.
  if (!pLabels) {
    pLabels = NonMeasuredPointsToBinary(pMatrix, 0);
    if (!pLabels) return 0;
    if (bDilate) pLabels->Dilate(1);
    pLabels->LabelRegions();
  }
  if (pLabels->m_nx != pMatrix->m_nx || pLabels->m_ny != pMatrix->m_ny) return 0;
  LONG value = 0;
  if (nValueSource == 0)
    value = pMatrix->GetZMax();
  else if (nValueSource == 1)
    value = pMatrix->GetZMin();
  else if (nValueSource != 2)
    return 1;
  if (nKind < 1 || nKind > 3) return 1;
  std::vector<CGrainMeasures> zones;
  ComputeGrainBoxes(pLabels.get(), zones);
  CKXMatrix16 work(*pMatrix);
  std::optional<CNewProxyBagraphLevel> level;
  if (nKind == 1 && pProgress) {
    level.emplace(*pProgress);
    level->SetTextFromResource(IDS_PROGRESS_ERASING_NON_MEASURED);
    level->SetStage(100, 100);
  }
  const int nCount = static_cast<int>(zones.size());
  for (int i = 0; i < nCount; ++i) {
    const CGrainMeasures& g = zones[i];
    // The limit is exclusive: nSize 10 fills zones of up to 9 points, whereas EraseDefects with a
    // limit of 10 still treats one of 10.
    if (g.m_nPixelCount > 0 && (!bSmallZones || g.m_nPixelCount < nSize)) {
      if (nKind == 1)
        FillZoneByInverseDistance(&work, *pLabels, g.m_nLabel, BoxOf(g), nullptr);
      else if (nKind == 2)
        SetZoneToValue(&work, *pLabels, g, value);
      else
        FillProfileZoneLinearly(&work, *pLabels, g);
    }
    if (level && !level->SetProgress(i + 1, nCount)) {
      level->Reset();
      return 0;
    }
  }
  Commit(pMatrix, work, context);
  return 1;
}

int EraseDefects(CKXMatrix16* pMatrix, const CDefectsNMPOperation* pStep, const CComputationContext& context, const CProxyBarGraph*) {
  if (pMatrix == nullptr || pStep == nullptr) return 0;
  const CMask* pOwn = pMatrix->GetMask();
  const BOOL bOnlyHoles = pStep->m_bNonMeasuredOnly;
  if (bOnlyHoles && !pOwn) return 1;
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  const bool bProfile = ny < 2;

  // A. The reference mask R: the holes to treat.
  std::unique_ptr<CMask> pR;
  if (bOnlyHoles && pStep->m_bSmallZones) {
    // Holes above the size limit are turned to measured in this copy, so they are left alone. This
    // precedes the dilation, so only the small holes grow.
    pR = std::make_unique<CMask>(*pOwn);
    auto pLabels = LabelMaskRegions(pOwn, MASK_NOT_MEASURED);
    std::vector<CGrainMeasures> zones;
    ComputeGrainBoxes(pLabels.get(), zones);
    for (const CGrainMeasures& g : zones) {
      if (g.m_nPixelCount <= pStep->m_nSmallZoneSize) continue;
      for (int y = g.m_nMinY; y <= g.m_nMaxY; ++y)
        for (int x = g.m_nMinX; x <= g.m_nMaxX; ++x)
          if (pLabels->At(x, y) == g.m_nLabel) pR->Cell(x, y) = MASK_MEASURED;
    }
  }
  if (bOnlyHoles && pStep->m_bDilation) {
    const double d = pStep->m_dDilationDistance;
    const double sx = pMatrix->GetStepMm(AXIS_X), sy = pMatrix->GetStepMm(AXIS_Y);
    // The negated tests make NaN fail as well. The Y step matters for a surface only.
    if (!(d >= 0) || !std::isfinite(d) || !(sx > 0) || (!bProfile && !(sy > 0))) return 0;
    if (!pR) pR = std::make_unique<CMask>(*pOwn);
    // A distance beyond the studiable reaches no further than its size.
    if (bProfile) {
      DilateProfileRuns(*pR, nx, SaturatedLong(std::min<double>(nx, std::trunc(d / sx))));
    } else {
      // The distance in steps is rounded and at least 1, while a profile cuts it and may get 0:
      // 0.054 mm at a step of 0.02 mm is 2.7 steps, so 3 here and 2 there. Capping at the size
      // comes before the conversion to an integer.
      const int dx = std::clamp<int>(RoundToLong(std::min<double>(nx, d / sx)), 1, nx);
      const int dy = std::clamp<int>(RoundToLong(std::min<double>(ny, d / sy)), 1, ny);
      DilateMaskWithEllipse(pR.get(), dx, dy);
    }
  }
  const CMask* R = pR ? pR.get() : pOwn;

  CMask W(nx, ny);
  // With no restriction every point is rebuilt. For holes only, W becomes the inverse of R, and a
  // region then narrows it to the points inside.
  W.Fill(MASK_MEASURED);
  if (bOnlyHoles && R) {
    W.Fill(MASK_NOT_MEASURED);
    W.ReplaceWhereOtherEquals(*R, MASK_MEASURED, MASK_NOT_MEASURED);
  }
  RECT rect = {0, 0, nx - 1, ny - 1};
  // Stays null without a region, which makes the plane and value fills take the whole studiable as
  // reference.
  std::unique_ptr<CMask> S;
  const bool bRegion = pStep->m_bRegion != 0;
  if (bRegion) {
    if (!pStep->m_pSnake) return 0;
    S = std::make_unique<CMask>(nx, ny);
    S->SetFromSnake(pStep->m_pSnake.get(), rect, MASK_MEASURED, MASK_NOT_MEASURED);
    W.KeepWhereBothEqual(*S, MASK_NOT_MEASURED, MASK_MEASURED);
    // The fills index cells by this rectangle without checks, so it must lie inside the matrix.
    rect = RECT{std::max<LONG>(0, rect.left), std::max<LONG>(0, rect.top), std::min<LONG>(nx - 1, rect.right),
                std::min<LONG>(ny - 1, rect.bottom)};
  }
  // Only FillZonesWithValue reads these points; when the outline is the reference and none of it
  // is measured, that fill fails.
  std::vector<TPointZ> outline;
  if (bRegion && pStep->m_nReferenceSource == DEFECTS_REFERENCE_OUTLINE) {
    const CSnake& snake = *pStep->m_pSnake;
    CMask scratch(nx, ny);
    INT_PTR nOutside = 0;
    scratch.FillShape(MASK_NOT_MEASURED, snake.GetRealPointBuffer(), snake.GetPointCount(), MASK_OUTLINE,
                      MASK_NOT_MEASURED, nOutside);
    for (int y = rect.top; y <= rect.bottom; ++y)
      for (int x = rect.left; x <= rect.right; ++x)
        if (scratch.Cell(x, y) == MASK_OUTLINE && IsMeasured(*pMatrix, x, y)) outline.push_back({x, y, pMatrix->At(x, y)});
  }

  CKXMatrix16 work(*pMatrix);
  // Stays 0 for an unknown method, so nothing is written back.
  int nResult = 0;
  switch (pStep->m_nMethod) {
    case DEFECTS_SMOOTH:
      nResult = bProfile ? FillProfileZonesWithCurves(work, W) : FillZonesFromSurroundings(work, W);
      break;
    case DEFECTS_LINE_OR_PLANE:
      if (bProfile) {
        FillProfileSegmentsLinearly(work, W, rect.left, rect.right, bOnlyHoles);
        nResult = 1;
      } else {
        nResult = FillZonesWithPlane(work, W, S.get(), pStep->m_nReferenceSource, rect);
      }
      break;
    case DEFECTS_NON_MEASURED:
      MarkPointsNonMeasured(work, W, rect);
      nResult = 1;
      break;
    case DEFECTS_MAXIMUM:
    case DEFECTS_MINIMUM:
    case DEFECTS_MEAN:
      nResult = FillZonesWithValue(work, W, bRegion ? S.get() : nullptr, rect, outline, pStep->m_nMethod,
                                   pStep->m_nReferenceSource);
      break;
    default:
      break;
  }
  if (!nResult) return 0;
  Commit(pMatrix, work, context);
  return 1;
}

int EraseDefectsOfStudiable(CKXObject* pStudiable, const CDefectsNMPOperation* pStep, const CProxyBarGraph* pProgress,
                            PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  if (pStudiable == nullptr) return 0;
  const int nKind = pStudiable->GetStudiableType();
  if (nKind == STUDIABLE_PROFILE || nKind == STUDIABLE_SURFACE) {
    auto* pMatrix = dynamic_cast<CKXMatrix16*>(pStudiable);
    return pMatrix ? EraseDefects(pMatrix, pStep, context, pProgress) : 0;
  }
  if (nKind == STUDIABLE_PROFILE_SERIES) {
    auto* pSeries = dynamic_cast<CKXMatrix16Series*>(pStudiable);
    if (!pSeries) return 0;
    // Each member is treated with the context handed to it, not the outer one. The settings are
    // shared, but a dilation distance in millimetres is turned into points by each member's own
    // steps.
    return ApplyToEachMember(
        pSeries, [&](CKXMatrix16* p, const CComputationContext& member) { return EraseDefects(p, pStep, member, pProgress); },
        FALSE, FALSE, pfnMessage, context, pProgress ? *pProgress : CProxyBarGraph(nullptr));
  }
  // Other kinds of studiable are left as they are and count as success.
  return 1;
}
