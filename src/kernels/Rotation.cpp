#include "Rotation.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "ParallelFor.h"
#include "ParallelRows.h"
#include "PlaneGeometry.h"
#include "ProxyBarGraph.h"
#include "Snake.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

namespace {

constexpr int kProgressReports = 20;  // each report is also where the row threads meet

int OutOfMemory(std::unique_ptr<CKXMatrix16>& pResult, PFN_USER_MESSAGE pfnMessage) {
  pResult.reset();
  CProxyBarGraph().Reset();
  TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
  return 0;
}

// The exact turns: result point (i, j) of an nxOut by nyOut grid takes source point map(i, j). The
// mask turns with its border ring (border cells are addressed by -1 and n).
template <class F>
int MoveSamples(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, int nxOut, int nyOut, F map) {
  const CMask* pMask = pSource->GetMask();
  std::unique_ptr<CMask> pTurned;
  if (pMask) pTurned = std::make_unique<CMask>(nxOut, nyOut);
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_ROTATING);
  level.SetStage(100, 100);
  // Tiles, so that a transposition reads the source along cache lines too.
  constexpr int kTile = 64;
  for (int j0 = 0; j0 < nyOut; j0 += kTile) {
    const int j1 = std::min(nyOut, j0 + kTile);
    for (int i0 = 0; i0 < nxOut; i0 += kTile) {
      const int i1 = std::min(nxOut, i0 + kTile);
      for (int j = j0; j < j1; ++j) {
        LONG* out = &pResult->At(0, j);
        for (int i = i0; i < i1; ++i) {
          const auto [x, y] = map(i, j);
          out[i] = pSource->At(x, y);
        }
      }
    }
    if (!level.SetProgress(j1, nyOut)) {
      level.Reset();
      pResult.reset();
      return 0;
    }
  }
  if (pTurned) {
    for (int j = -1; j <= nyOut; ++j)
      for (int i = -1; i <= nxOut; ++i) {
        const auto [x, y] = map(i, j);
        pTurned->Cell(i, j) = pMask->Cell(x, y);
      }
    pResult->SetMask(pTurned.release());
  }
  pResult->RecomputeZRange();
  return 1;
}

struct TUV {
  double u, v;
};

// The inner rectangle: the centred axis-parallel rectangle of largest area inside the turned outline,
// found exactly rather than by stepping along an edge, so that it is the same for both axes (a turned
// square stays square). The outline is centrally symmetric: a corner (u, v) keeps all four corners
// inside when |n.u| u + |n.v| v <= h for the normal n and distance h of each pair of opposite edges.
// Each size is the number of whole intervals that fit, so every result point lies inside the outline.
void InnerRectangle(const TUV P[4], int& W, int& H) {
  double A[2], B[2], h[2];
  for (int k = 0; k < 2; ++k) {
    const TUV& p = P[k];
    const TUV& q = P[k + 1];
    const double nu = q.v - p.v, nv = p.u - q.u;
    A[k] = std::abs(nu), B[k] = std::abs(nv), h[k] = std::abs(nu * p.u + nv * p.v);
  }
  auto fits = [&](double u, double v) {
    const double tol = 1e-9 * (h[0] + h[1]);
    return u >= 0 && v >= 0 && A[0] * u + B[0] * v <= h[0] + tol && A[1] * u + B[1] * v <= h[1] + tol;
  };
  double bu = 1.0, bv = 1.0, best = -1;
  auto consider = [&](double u, double v) {
    if (std::isfinite(u) && std::isfinite(v) && fits(u, v) && u * v > best) best = u * v, bu = u, bv = v;
  };
  // The best corner on one pair of edges alone, then where the two pairs meet.
  for (int k = 0; k < 2; ++k)
    if (A[k] > 0 && B[k] > 0) consider(h[k] / (2 * A[k]), h[k] / (2 * B[k]));
  const double det = A[0] * B[1] - A[1] * B[0];
  if (det != 0) consider((h[0] * B[1] - h[1] * B[0]) / det, (A[0] * h[1] - A[1] * h[0]) / det);
  W = std::max(2, SaturatedLong(std::floor(2 * bu + 1e-6)));
  H = std::max(2, SaturatedLong(std::floor(2 * bv + 1e-6)));
}

}  // namespace

int RotateMatrix16Quarter(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, int nOrientation,
                          PFN_USER_MESSAGE pfnMessage) {
  pResult.reset();
  if (pSource == nullptr) return 0;
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  try {
    pResult = std::make_unique<CKXMatrix16>(ny, nx);
    pResult->CopyTransposedHeader(pSource);
    if (nOrientation == ROTATE_QUARTER_90)
      return MoveSamples(pSource, pResult, ny, nx, [&](int i, int j) { return std::pair(nx - 1 - j, i); });
    return MoveSamples(pSource, pResult, ny, nx, [&](int i, int j) { return std::pair(j, ny - 1 - i); });
  } catch (const std::bad_alloc&) {
    return OutOfMemory(pResult, pfnMessage);
  }
}

int RotateMatrix16Half(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, PFN_USER_MESSAGE pfnMessage) {
  pResult.reset();
  if (pSource == nullptr) return 0;
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  try {
    pResult = std::make_unique<CKXMatrix16>(nx, ny);
    pResult->CopyHeader(pSource, FALSE);
    pResult->SetAxisOffset(AXIS_X, 0);
    pResult->SetAxisOffset(AXIS_Y, 0);
    return MoveSamples(pSource, pResult, nx, ny, [&](int i, int j) { return std::pair(nx - 1 - i, ny - 1 - j); });
  } catch (const std::bad_alloc&) {
    return OutOfMemory(pResult, pfnMessage);
  }
}

int RotateMatrix16(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, BOOL bOuter, double dAngle,
                   PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  pResult.reset();
  if (pSource == nullptr || pSource->m_nx < 2 || pSource->m_ny < 2 || !std::isfinite(dAngle)) return 0;
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  const double dx = pSource->GetStepMm(AXIS_X), dy = pSource->GetStepMm(AXIS_Y);
  if (!(dx > 0) || !(dy > 0)) return 0;
  double dWrapped = dAngle;
  WrapAngle360(dWrapped);
  const double theta = dWrapped * 0.017453292519943295, c = std::cos(theta), s = std::sin(theta);
  const double cx = (nx - 1) / 2.0, cy = (ny - 1) / 2.0;
  const double dxr = (std::abs(c * dx) + std::abs(s * dy)) / (std::abs(c) + std::abs(s));
  const double dyr = (std::abs(s * dx) + std::abs(c * dy)) / (std::abs(c) + std::abs(s));

  TUV P[4];
  const double corners[4][2] = {{0, 0}, {nx - 1.0, 0}, {nx - 1.0, ny - 1.0}, {0, ny - 1.0}};
  int W = 0, H = 0;
  for (int k = 0; k < 4; ++k) {
    const double X = corners[k][0] - cx, Y = cy - corners[k][1];
    P[k] = {(c * X * dx + s * Y * dy) / dxr, (-s * X * dx + c * Y * dy) / dyr};
    W = std::max<int>(W, RoundToLong(2 * P[k].u));
    H = std::max<int>(H, RoundToLong(2 * P[k].v));
  }
  W = std::max(W, 2);
  H = std::max(H, 2);
  if (!bOuter) InnerRectangle(P, W, H);

  try {
    auto pOut = std::make_unique<CKXMatrix16>(W + 1, H + 1);
    const CMask* pMask = pSource->GetMask();
    std::unique_ptr<CMask> pTurned;
    if (pMask) {
      pTurned = std::make_unique<CMask>(W + 1, H + 1);
      pTurned->Fill(MASK_MEASURED);
    }
    CNewProxyBagraphLevel level;
    level.SetTextFromResource(IDS_PROGRESS_ROTATING);
    level.SetStage(100, 100);
    const LONG* S = pSource->GetSamples();
    auto row = [&](int j) {
      const double Yo = H / 2.0 - j;
      LONG* out = &pOut->At(0, j);
      for (int i = 0; i <= W; ++i) {
        const double Xo = i - W / 2.0;
        const double xs = std::clamp((c * Xo * dxr + s * Yo * dyr) / dx + cx, 0.01, nx - 1 - 0.01);
        const double ys = std::clamp(cy - (-s * Xo * dxr + c * Yo * dyr) / dy, 0.01, ny - 1 - 0.01);
        const int ix = static_cast<int>(xs), iy = static_cast<int>(ys);
        const LONG* r0 = S + static_cast<size_t>(iy) * nx + ix;
        const LONG* r1 = r0 + nx;
        const double fx = xs - ix, fy = ys - iy;
        if (!pMask) {
          const double z0 = RoundToLong(r0[1] * fx + r0[0] * (1 - fx)), z1 = RoundToLong(r1[1] * fx + r1[0] * (1 - fx));
          out[i] = RoundToLong(z1 * fy + z0 * (1 - fy));
          continue;
        }
        // A row blends its measured neighbours; two or more missing of four make the point missing.
        const bool m00 = pMask->IsMeasured(ix, iy), m10 = pMask->IsMeasured(ix + 1, iy);
        const bool m01 = pMask->IsMeasured(ix, iy + 1), m11 = pMask->IsMeasured(ix + 1, iy + 1);
        if (!m00 + !m10 + !m01 + !m11 >= 2) {
          out[i] = 0;
          pTurned->Cell(i, j) = MASK_NOT_MEASURED;
          continue;
        }
        auto rowValue = [fx](const LONG* r, bool a, bool b) {
          return a && b ? static_cast<double>(RoundToLong(r[1] * fx + r[0] * (1 - fx))) : (a ? r[0] : r[1]);
        };
        out[i] = RoundToLong(rowValue(r1, m01, m11) * fy + rowValue(r0, m00, m10) * (1 - fy));
      }
    };
    const int nBlock = std::max(1, (H + 1) / kProgressReports);
    for (int j = 0; j <= H; j += nBlock) {
      const int jEnd = std::min(H + 1, j + nBlock);
      // Each row is its own: the same result whatever the threads.
      qpar::ParallelForBlocks(jEnd - j, 4, [&](int, int a, int b) {
        for (int r = a; r < b; ++r) row(j + r);
      });
      if (!level.SetProgress(jEnd, H + 1)) {
        level.Reset();
        return 0;
      }
    }

    if (bOuter) {
      // The turned outline: inside measured, the rest non-measured.
      CRealPoint polygon[4];
      for (int k = 0; k < 4; ++k)
        polygon[k] = CRealPoint(std::clamp(RoundToLong(W / 2 + P[k].u) / (W - 1.0), 0.0, 1.0),
                                std::clamp(RoundToLong(H / 2 + P[k].v) / (H - 1.0), 0.0, 1.0));
      auto pOutline = std::make_unique<CMask>(W + 1, H + 1);
      INT_PTR nOutside = 0;
      pOutline->FillShape(MASK_MEASURED, polygon, 4, MASK_NOT_MEASURED, MASK_NOT_MEASURED, nOutside);
      if (pTurned)
        pTurned->ReplaceWhereOtherEquals(*pOutline, MASK_NOT_MEASURED, MASK_NOT_MEASURED);
      else
        pTurned = std::move(pOutline);
    }
    if (pTurned) pOut->SetMask(pTurned.release());

    // Closer to a quarter than to a half turn: the axes exchange their names and units.
    const int nDegrees = std::abs(static_cast<int>(RoundToLong(dWrapped))) % 180;
    if (nDegrees >= 45 && nDegrees < 135) {
      pOut->CopyTransposedHeader(pSource);
      pOut->SetStep(AXIS_X, dxr / UnitToMillimetreFactor(pSource->GetStepUnit(AXIS_Y)));
      pOut->SetStep(AXIS_Y, dyr / UnitToMillimetreFactor(pSource->GetStepUnit(AXIS_X)));
    } else {
      pOut->CopyHeader(pSource, FALSE);
      pOut->SetStep(AXIS_X, dxr / UnitToMillimetreFactor(pSource->GetStepUnit(AXIS_X)));
      pOut->SetStep(AXIS_Y, dyr / UnitToMillimetreFactor(pSource->GetStepUnit(AXIS_Y)));
    }
    pOut->SetAxisOffset(AXIS_X, 0);
    pOut->SetAxisOffset(AXIS_Y, 0);
    pOut->RecomputeZRange();
    pOut->FillNonMeasuredWithMinimum();
    pOut->CompactZRange(context);
    pResult = std::move(pOut);
    return 1;
  } catch (const std::bad_alloc&) {
    return OutOfMemory(pResult, pfnMessage);
  }
}
