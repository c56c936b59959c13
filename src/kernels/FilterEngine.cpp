#include "FilterEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "EndEffects.h"
#include "FFT.h"
#include "FillNonMeasured.h"
#include "FilterShape.h"
#include "KernelAssert.h"
#include "ParallelFor.h"
#include "Placeholders.h"
#include "RobustRegressionFilter.h"
#include "Spectrum.h"
#include "UnitNormalisation.h"
#include "Utilities.h"
#include "resource.h"

namespace {

// Per-thread line buffer of the transforms, kept for the next line.
std::vector<double>& LineBuffer(std::size_t nDoubles) {
  thread_local std::vector<double> buffer;
  if (buffer.size() < nDoubles) buffer.resize(nDoubles);
  return buffer;
}

int TransformLength(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The place of every pair of a padded line of n values in N pairs, in the order the transform's
// butterflies start from: pair j of the reordered line holds value(index[j]). Filling a line so,
// the butterflies run on it as it is. The padding continues both ends by their mirror, the right
// one first: the periodic transform then sees the line run on into itself smoothly, as the
// end-effect extension does.
std::vector<int> ReorderedLineIndices(int n, int N) {
  std::vector<int> natural(static_cast<std::size_t>(N));
  for (int i = 0; i < n; ++i) natural[static_cast<std::size_t>(i)] = i;
  const int nPad = N - n, nRight = (nPad + 1) / 2;
  for (int k = 0; k < nPad; ++k)
    natural[static_cast<std::size_t>(n + k)] =
        k < nRight ? FoldedMirrorIndex(n - 1 + (k + 1), n) : FoldedMirrorIndex(-(nPad - k), n);
  const std::uint32_t* rev = fft::BitReversedIndices(N);
  std::vector<int> index(static_cast<std::size_t>(N));
  for (int j = 0; j < N; ++j) index[static_cast<std::size_t>(j)] = natural[rev[j]];
  return index;
}

// The real part of a transfer function in the reordered order: pShape[rev[j]] at j.
std::vector<double> ReorderedShape(const float* pShape, int N) {
  const std::uint32_t* rev = fft::BitReversedIndices(N);
  std::vector<double> h(static_cast<std::size_t>(N));
  for (int j = 0; j < N; ++j) h[static_cast<std::size_t>(j)] = pShape[2 * static_cast<std::size_t>(rev[j])];
  return h;
}

// The spectrum of N pairs times a real, even transfer function (both parts alike), so that two real
// lines transformed together as one complex line come back filtered each on its own; written in
// the order the inverse transform's butterflies start from (hRev: the function in that order).
void MultiplyRealReordered(const double* pLine, const double* hRev, int N, const std::uint32_t* rev, double* pOut) {
  for (int j = 0; j < N; ++j) {
    const double* in = pLine + 2 * static_cast<std::size_t>(rev[j]);
    pOut[2 * j] = in[0] * hRev[j];
    pOut[2 * j + 1] = in[1] * hRev[j];
  }
}

// The transfer function of a kind; the spline's with the tension of the settings.
std::unique_ptr<CKXFilterShape> Shape(int nKind, int n, int nCut, BOOL bWaviness, double dSplineBeta) {
  return MakeFilterShape(nKind, n, nCut, bWaviness, dSplineBeta);
}

// The rows a surface filtering reads: a stored matrix's, or those of an end-effect extension made
// as each is read.
class CFilterRows {
 public:
  explicit CFilterRows(const CKXMatrix16& stored) : m_pStored(&stored), m_nx(stored.m_nx), m_ny(stored.m_ny) {}
  explicit CFilterRows(const CEndEffectRows& made, bool bCells)
      : m_pMade(&made), m_bCells(bCells), m_nx(made.GetNx()), m_ny(made.GetNy()) {}
  int GetNx() const { return m_nx; }
  int GetNy() const { return m_ny; }
  // Row y, in place or made into this thread's buffer nBuffer (0 or 1).
  const LONG* Row(int y, int nBuffer) const {
    if (m_pStored) return m_pStored->GetSamples() + static_cast<std::size_t>(y) * m_nx;
    thread_local std::vector<LONG> rows[2];
    thread_local std::vector<BYTE> cells;
    std::vector<LONG>& row = rows[nBuffer];
    if (row.size() < static_cast<std::size_t>(m_nx)) row.resize(static_cast<std::size_t>(m_nx));
    if (m_bCells && cells.size() < static_cast<std::size_t>(m_nx)) cells.resize(static_cast<std::size_t>(m_nx));
    // The cells decide the samples of point symmetry, as they do for the stored extension.
    m_pMade->Row(y, row.data(), m_bCells ? cells.data() : nullptr);
    return row.data();
  }

 private:
  const CKXMatrix16* m_pStored = nullptr;
  const CEndEffectRows* m_pMade = nullptr;
  bool m_bCells = false;
  int m_nx, m_ny;
};

// Columns go through the column pass in groups of kColumnGroup from column 0, two a complex line.
constexpr int kColumnGroup = 8;

// Filters a surface by its separable transfer function: rows, then columns, two lines per complex
// transform. v receives the waviness of columns x0 to x1 (x0 a multiple of kColumnGroup, x1 one too
// or the width), row after row, x1 - x0 values a row: the values of those columns whatever the
// strip, since each line pairs with the same other line.
void FilterSurfaceSamples(const CFilterRows& work, int nKind, int nCutX, int nCutY, double dSplineBeta, int x0, int x1,
                          double* v) {
  const int nx = work.GetNx(), ny = work.GetNy(), w = x1 - x0;
  const int Nx = TransformLength(nx), Ny = TransformLength(ny);
  const int nAxisKind = nKind == FILTER_SHAPE_SPLINE ? FILTER_SHAPE_SPLINE : FILTER_SHAPE_GAUSSIAN;
  const auto pShapeX = Shape(nAxisKind, Nx, nCutX, TRUE, dSplineBeta);
  const auto pShapeY = Shape(nAxisKind, Ny, nCutY, TRUE, dSplineBeta);
  const float* hx = pShapeX->GetData();
  const float* hy = pShapeY->GetData();

  const std::uint32_t* revX = fft::BitReversedIndices(Nx);
  const std::uint32_t* revY = fft::BitReversedIndices(Ny);
  const std::vector<int> indexX = ReorderedLineIndices(nx, Nx);
  const std::vector<double> hxRev = ReorderedShape(hx, Nx), hyRev = ReorderedShape(hy, Ny);

  const double dScaleX = 1.0 / Nx, dScaleY = 1.0 / Ny;
  auto rows = [&](int p) {
    const int y0 = 2 * p, y1 = std::min(y0 + 1, ny - 1);
    double* line = LineBuffer(4 * static_cast<std::size_t>(Nx)).data();
    double* filtered = line + 2 * static_cast<std::size_t>(Nx);
    const LONG* r0 = work.Row(y0, 0);
    const LONG* r1 = work.Row(y1, 1);
    // Gathered in the transform's order: the two rows are small enough to stay in the first cache.
    for (int j = 0; j < Nx; ++j) {
      const int i = indexX[static_cast<std::size_t>(j)];
      line[2 * j] = static_cast<double>(r0[i]);
      line[2 * j + 1] = static_cast<double>(r1[i]);
    }
    fft::Butterflies(line, Nx, 1);
    MultiplyRealReordered(line, hxRev.data(), Nx, revX, filtered);
    fft::Butterflies(filtered, Nx, -1);
    double* o0 = v + static_cast<std::size_t>(y0) * w - x0;
    double* o1 = v + static_cast<std::size_t>(y1) * w - x0;
    for (int i = x0; i < x1; ++i) o0[i] = filtered[2 * i] * dScaleX;
    if (y1 != y0)
      for (int i = x0; i < x1; ++i) o1[i] = filtered[2 * i + 1] * dScaleX;
  };
  qpar::ParallelFor((ny + 1) / 2, rows);

  // Columns in groups (pairs of lines), read and written row by row: the group's columns are copied
  // out whole cache lines at a time, and each line is gathered from that copy.
  constexpr int kGroup = kColumnGroup;
  const std::vector<int> indexY = ReorderedLineIndices(ny, Ny);
  auto columns = [&](int g) {
    const int c0 = g * kGroup, nCols = std::min(kGroup, w - c0);
    const int nLines = (nCols + 1) / 2;
    double* lines =
        LineBuffer(2 * static_cast<std::size_t>(Ny) * (nLines + 1) + static_cast<std::size_t>(kGroup) * ny).data();
    double* filtered = lines + 2 * static_cast<std::size_t>(Ny) * nLines;
    double* group = filtered + 2 * static_cast<std::size_t>(Ny);
    for (int j = 0; j < ny; ++j)
      std::copy_n(v + static_cast<std::size_t>(j) * w + c0, nCols, group + static_cast<std::size_t>(j) * kGroup);
    for (int l = 0; l < nLines; ++l) {
      double* line = lines + 2 * static_cast<std::size_t>(Ny) * l;
      const int l0 = 2 * l, l1 = std::min(l0 + 1, nCols - 1);
      for (int k = 0; k < Ny; ++k) {
        const double* src = group + static_cast<std::size_t>(indexY[static_cast<std::size_t>(k)]) * kGroup;
        line[2 * k] = src[l0];
        line[2 * k + 1] = src[l1];
      }
      fft::Butterflies(line, Ny, 1);
      MultiplyRealReordered(line, hyRev.data(), Ny, revY, filtered);
      fft::Butterflies(filtered, Ny, -1);
      std::copy_n(filtered, 2 * static_cast<std::size_t>(ny), line);
    }
    for (int j = 0; j < ny; ++j) {
      double* row = v + static_cast<std::size_t>(j) * w + c0;
      for (int c = 0; c < nCols; ++c) row[c] = lines[2 * static_cast<std::size_t>(Ny) * (c / 2) + 2 * j + (c & 1)] * dScaleY;
    }
  };
  qpar::ParallelFor((w + kGroup - 1) / kGroup, columns);
}

// A profile through the kind's own shapes (the complex 2RC included): the waviness into wave, the
// roughness into rough, each when asked.
void FilterProfileSamples(const CKXMatrix16& work, int nKind, int nCut, double dSplineBeta, bool bWave, bool bRough,
                          std::vector<double>& wave, std::vector<double>& rough) {
  const int n = work.m_nx, N = TransformLength(n);
  std::vector<double> spectrum(2 * static_cast<std::size_t>(N)), line(2 * static_cast<std::size_t>(N));
  const LONG* z = work.GetSamples();
  const std::vector<int> index = ReorderedLineIndices(n, N);
  for (int j = 0; j < N; ++j) spectrum[2 * static_cast<std::size_t>(j)] = static_cast<double>(z[index[static_cast<std::size_t>(j)]]);
  fft::Butterflies(spectrum.data(), N, 1);
  for (int pass = 0; pass < 2; ++pass) {
    const BOOL bWavePass = pass == 0;
    if (!(bWavePass ? bWave : bRough)) continue;
    const auto pShape = Shape(nKind, N, nCut, bWavePass, dSplineBeta);
    const float* h = pShape->GetData();
    for (int k = 0; k < N; ++k) {
      const double ar = spectrum[2 * k], ai = spectrum[2 * k + 1], br = h[2 * k], bi = h[2 * k + 1];
      line[2 * k] = ar * br - ai * bi;
      line[2 * k + 1] = ar * bi + ai * br;
    }
    fft::Transform(line.data(), N, -1);
    std::vector<double>& out = bWavePass ? wave : rough;
    out.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[i] = line[2 * i] / N;
  }
}

}  // namespace

BOOL FilterSamples(const CKXMatrix16& work, int nKind, int nCutX, int nCutY, double dSplineBeta, BOOL bWaviness,
                   BOOL bRoughness, std::vector<double>& wave, std::vector<double>& rough) {
  KERNEL_EXPECT(work.m_nx >= 1 && work.m_ny >= 1, FALSE);
  KERNEL_EXPECT(nKind >= FILTER_SHAPE_GAUSSIAN && nKind <= FILTER_SHAPE_SPLINE, FALSE);
  if (work.m_ny > 1) {
    wave.resize(work.GetSampleCount());
    FilterSurfaceSamples(CFilterRows(work), nKind, nCutX, nCutY, dSplineBeta, 0, work.m_nx, wave.data());
    if (bRoughness) {
      const LONG* z = work.GetSamples();
      rough.resize(wave.size());
      for (std::size_t i = 0; i < wave.size(); ++i) rough[i] = static_cast<double>(z[i]) - wave[i];
    }
  } else {
    FilterProfileSamples(work, nKind, nCutX, dSplineBeta, bWaviness != FALSE, bRoughness != FALSE, wave, rough);
  }
  return TRUE;
}

int FilterShapeKind(int nFilterCode) {
  switch (nFilterCode) {
    case FILTER_CODE_RC2_PHASE_CORRECTED: return FILTER_SHAPE_RC_PHASE_CORRECTED;
    case FILTER_CODE_RC2: return FILTER_SHAPE_RC;
    case FILTER_CODE_SPLINE: return FILTER_SHAPE_SPLINE;
    default: return FILTER_SHAPE_GAUSSIAN;
  }
}

TEndCutFractions FilterEndCuts(int nFilterCode, const TFilterPrefs& prefs) {
  switch (nFilterCode) {
    case FILTER_CODE_RC2_PHASE_CORRECTED: return prefs.rc2PhaseCorrected;
    case FILTER_CODE_RC2: return prefs.rc2;
    case FILTER_CODE_SPLINE: return prefs.spline;
    default: return prefs.gaussian;
  }
}

namespace {

// Non-measured points would enter the transforms with whatever they hold: a copy whose holes are
// filled from the measured points around them is filtered instead. Null when nothing is to fill.
std::unique_ptr<CKXMatrix16> FilledForFiltering(const CKXMatrix16* pSource, const CMask* pMask) {
  const CMask* m = pMask ? pMask : pSource->GetMask();
  if (m == nullptr || m->GetNx() != pSource->m_nx || m->GetNy() != pSource->m_ny) return nullptr;
  if (m->IsUniform(MASK_MEASURED)) return nullptr;
  CKXMatrix16 masked(*pSource);
  masked.SetMask(new CMask(*m));
  return FillNonMeasuredPointsMatrix(&masked, FALSE);
}

// From a plane of values this large (bytes), the waviness alone is made in two strips of columns.
constexpr std::size_t kStripsFrom = std::size_t(16) << 20;

// The waviness alone of the rows into a target of their size (header set): the values of a large
// surface in two strips of columns, a quarter and the rest, the quarter made twice (once for the
// range of all the values, which the samples' scale takes, then for its samples), so that no more
// than three quarters of the plane of values is held, and the target beside the quarter only.
void WavinessInStrips(const CFilterRows& rows, int nKind, int nCutX, int nCutY, double dSplineBeta, CKXMatrix16& target) {
  const int nx = rows.GetNx(), ny = rows.GetNy();
  const int xSplit = static_cast<std::size_t>(nx) * ny * sizeof(double) > kStripsFrom
                         ? nx / 4 / kColumnGroup * kColumnGroup
                         : 0;
  const int wRest = nx - xSplit;
  CSampleStorage<double> plane = NewSampleStorage<double>(static_cast<std::size_t>(ny) * wRest);
  double* v = plane.get();
  TValuesRange range;
  auto strip = [&](int x0, int x1) { FilterSurfaceSamples(rows, nKind, nCutX, nCutY, dSplineBeta, x0, x1, v); };
  auto addRange = [&](int w) {
    for (std::size_t i = 0, n = static_cast<std::size_t>(ny) * w; i < n; ++i) range.Add(v[i]);
  };
  if (xSplit > 0) {
    strip(0, xSplit);
    addRange(xSplit);
  }
  strip(xSplit, nx);
  addRange(wRest);
  const double dScale = ScaleValuesRangeTo(&target, range);
  LONG* out = target.GetSamples();
  // The values go back to the system as they are converted, so that the target grows as much as
  // they shrink.
  auto convert = [&](int x0, int x1) {
    const int w = x1 - x0;
    const int nChunk = std::max(1, static_cast<int>((std::size_t(1) << 21) / sizeof(double) / static_cast<std::size_t>(w)));
    for (int j0 = 0; j0 < ny; j0 += nChunk) {
      const int j1 = std::min(ny, j0 + nChunk);
      for (int j = j0; j < j1; ++j) {
        const double* in = v + static_cast<std::size_t>(j) * w;
        LONG* o = out + static_cast<std::size_t>(j) * nx + x0;
        for (int i = 0; i < w; ++i) o[i] = ValueToSample(in[i], dScale);
      }
      ReleaseSampleStoragePages(v + static_cast<std::size_t>(j0) * w, static_cast<std::size_t>(j1 - j0) * w * sizeof(double));
    }
  };
  convert(xSplit, nx);
  if (xSplit > 0) {
    strip(0, xSplit);
    convert(0, xSplit);
  }
}

}  // namespace

BOOL ApplyStudiableFilter(const CKXMatrix16* pSource, const CMask* pSourceMask, CKXMatrix16** ppRoughness,
                          BOOL bRoughness, CKXMatrix16** ppWaviness, BOOL bWaviness, int nFilterCode, BOOL bCutEnds,
                          BOOL bCompactZ, const CProxyBarGraph& progress, double dCutoffXMm, double dCutoffYMm,
                          const TFilterPrefs& prefs, const CComputationContext& context) {
  if (!pSource) return FALSE;
  std::unique_ptr<CKXMatrix16> filled = FilledForFiltering(pSource, pSourceMask);
  if (filled) pSource = filled.get();
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_PROGRESS_FILTERING);
  for (CKXMatrix16** pp : {ppRoughness, ppWaviness})
    if (pp) {
      delete *pp;
      *pp = nullptr;
    }
  auto fail = [&]() {
    level.Reset();
    return FALSE;
  };
  try {
    const int nx = pSource->m_nx, ny = pSource->m_ny;
    const bool bSurface = ny > 1;
    if (bCutEnds) {
      if ((nx - 1) * pSource->GetStepMm(1) < dCutoffXMm) return fail();
      if (pSource->GetStudiableType() == 2 && pSource->GetYLengthMm() < dCutoffYMm) return fail();
    }
    level.SetStage(5, 100);
    const LONG nPtsX = std::max<LONG>(3, RoundToLong(dCutoffXMm / pSource->GetStepMm(1)) + 1);
    const LONG nPtsY = bSurface ? std::max<LONG>(3, RoundToLong(dCutoffYMm / pSource->GetStepMm(2)) + 1) : 1;
    const TEndCutFractions cuts = FilterEndCuts(nFilterCode, prefs);
    const double c1 = cuts.c1, c2 = cuts.c2;
    auto margin = [](double c, LONG nPts) { return SaturatedLong(std::min(c * nPts, kMaxEndCutMargin)); };
    int left = margin(c1, nPtsX), right = margin(c2, nPtsX);
    int top = bSurface ? margin(c1, nPtsY) : 0, bottom = bSurface ? margin(c2, nPtsY) : 0;

    // The working matrix. With end-effect method 0 the extension hands back the source itself:
    // it is then neither released nor cropped (no margins were added).
    // A surface's waviness alone reads the extension's rows as it makes them: none is stored.
    const bool bWavinessAlone = bSurface && !bRoughness;
    const CKXMatrix16* pWork = pSource;
    std::unique_ptr<CKXMatrix16> extended;
    std::optional<CEndEffectRows> madeRows;
    bool bCrop = true;
    if (!bCutEnds) {
      if (prefs.nEndEffectMethod == END_EFFECT_NONE) {
        bCrop = false;
      } else if (bWavinessAlone) {
        madeRows.emplace(*pSource, left, right, top, bottom, prefs.nEndEffectMethod);
      } else {
        CKXMatrix16* p = bSurface ? ExtendMatrixForEndEffects(pSource, left, right, top, bottom, prefs.nEndEffectMethod)
                                  : ExtendProfileForEndEffects(pSource, left, right, prefs.nEndEffectMethod);
        if (!p) return fail();
        extended.reset(p);
        pWork = p;
      }
    }
    const int nxE = madeRows ? madeRows->GetNx() : pWork->m_nx, nyE = madeRows ? madeRows->GetNy() : pWork->m_ny;
    if (dCutoffXMm / pWork->GetStepMm(1) < 0.1) return fail();
    // The cut ends may take half the points, rounded up: data two cut-offs long, 2 lc / dx + 1 points,
    // lose lc / dx + 1 to them and keep the one sampling length of lc / dx points left.
    if (bCutEnds && (left + right > (nxE + 1) / 2 || (bSurface && top + bottom > (nyE + 1) / 2))) return fail();

    // The filter runs on the data themselves, at their own step: the transforms are padded, never
    // resampled, so the cut-off in points is that of the data.
    level.SetStage(40, 100);
    std::unique_ptr<CKXMatrix16> rough, wave;
    auto newHeader = [&] {
      auto out = std::make_unique<CKXMatrix16>(nxE, nyE);
      out->CopyHeader(pWork, FALSE);
      return out;
    };
    auto settle = [&](CKXMatrix16* out, BOOL bWav) {
      if (bCompactZ) out->CompactZRange(context);
      else out->RecomputeZRange();
      if (bCutEnds) {
        out->m_dXOffset += out->XFromMm(c1 * dCutoffXMm);
        if (bSurface) out->m_dYOffset += out->YFromMm(c1 * dCutoffYMm);
      }
      if (!bWav) {
        out->m_dZOffset = 0.0;
        out->m_bZAbsolute = FALSE;
      }
    };
    auto newOutput = [&](const double* pValues, BOOL bWav) -> std::unique_ptr<CKXMatrix16> {
      auto out = newHeader();
      if (!ValuesToMatrix16(out.get(), pValues)) return nullptr;
      settle(out.get(), bWav);
      return out;
    };
    // The waviness; a profile's roughness has a shape of its own (2RC), a surface's is the samples
    // less the waviness, computed in place once the waviness is out.
    // A surface's values go to storage left unset (every value is written by the row pass): on a
    // large surface, clearing it first costs as much as a filtering pass.
    std::vector<double> values, profileRough;
    CSampleStorage<double> surfaceValues;
    double* pValues = nullptr;
    if (bWavinessAlone) {
      // The extension's samples are those ExtendMatrixForEndEffects would store, mask cells and all.
      const CFilterRows rows = madeRows ? CFilterRows(*madeRows, pSource->GetMask() != nullptr) : CFilterRows(*pSource);
      wave = newHeader();
      WavinessInStrips(rows, FilterShapeKind(nFilterCode), nPtsX, nPtsY, prefs.dSplineBeta, *wave);
    } else if (bSurface) {
      surfaceValues = NewSampleStorage<double>(pWork->GetSampleCount());
      pValues = surfaceValues.get();
      FilterSurfaceSamples(CFilterRows(*pWork), FilterShapeKind(nFilterCode), nPtsX, nPtsY, prefs.dSplineBeta, 0, nxE,
                           pValues);
    } else {
      if (!FilterSamples(*pWork, FilterShapeKind(nFilterCode), nPtsX, nPtsY, prefs.dSplineBeta, bWaviness, bRoughness,
                         values, profileRough))
        return fail();
      pValues = values.data();
    }
    level.SetStage(80, 100);
    if (bWavinessAlone) {
      if (bWaviness) settle(wave.get(), TRUE);
      else wave.reset();
    } else if (bSurface) {
      // Both outputs in one pass over the values, as they would be converted each from its own
      // array (the roughness being the samples less the waviness); the values go back to the system
      // as they are converted, so that the outputs grow as much as they shrink.
      const LONG* z = pWork->GetSamples();
      const std::size_t n = pWork->GetSampleCount();
      TValuesRange waveRange, roughRange;
      if (bRoughness)
        for (std::size_t i = 0; i < n; ++i) {
          waveRange.Add(pValues[i]);
          roughRange.Add(static_cast<double>(z[i]) - pValues[i]);
        }
      else
        for (std::size_t i = 0; i < n; ++i) waveRange.Add(pValues[i]);
      double dWaveScale = 0.0, dRoughScale = 0.0;
      if (bWaviness) {
        wave = newHeader();
        dWaveScale = ScaleValuesRangeTo(wave.get(), waveRange);
      }
      if (bRoughness) {
        rough = newHeader();
        dRoughScale = ScaleValuesRangeTo(rough.get(), roughRange);
      }
      LONG* pWave = wave ? wave->GetSamples() : nullptr;
      LONG* pRough = rough ? rough->GetSamples() : nullptr;
      constexpr std::size_t kChunk = std::size_t(1) << 18;  // 2 MiB of values
      for (std::size_t i0 = 0; i0 < n; i0 += kChunk) {
        const std::size_t i1 = std::min(n, i0 + kChunk);
        for (std::size_t i = i0; i < i1; ++i) {
          if (pWave) pWave[i] = ValueToSample(pValues[i], dWaveScale);
          if (pRough) pRough[i] = ValueToSample(static_cast<double>(z[i]) - pValues[i], dRoughScale);
        }
        ReleaseSampleStoragePages(pValues + i0, (i1 - i0) * sizeof(double));
      }
      surfaceValues.reset();
      pValues = nullptr;
      extended.reset();
      pWork = nullptr;
      if (wave) settle(wave.get(), TRUE);
      if (rough) settle(rough.get(), FALSE);
    } else {
      if (bWaviness) {
        wave = newOutput(pValues, TRUE);
        if (!wave) return fail();
      }
      if (bRoughness) {
        rough = newOutput(profileRough.data(), FALSE);
        if (!rough) return fail();
      }
    }

    const int cropL = bCrop ? left : 0, cropR = bCrop ? right : 0;
    const int cropT = bCrop ? top : 0, cropB = bCrop ? bottom : 0;
    // A surface's output is given up to its crop, so that the two are never whole at once.
    auto finish = [&](std::unique_ptr<CKXMatrix16>& out) -> bool {
      std::unique_ptr<CKXMatrix16> cropped =
          bSurface ? CropMatrix16(std::move(out), cropL, cropR, cropT, cropB) : CropProfile(out.get(), cropL, cropR);
      if (!cropped) return false;
      out = std::move(cropped);
      if (bCutEnds) {
        SetIndexRangeAfterCut(left, out.get(), 1, right);
        if (bSurface) SetIndexRangeAfterCut(top, out.get(), 2, bottom);
      }
      if (pSourceMask) {
        const int fc = out->m_nWindowFirstColumn, fr = bSurface ? out->m_nWindowFirstRow : 0;
        out->SetMask(NewShiftedMask(*pSourceMask, out->m_nx, out->m_ny, fc, fr));
      }
      return true;
    };
    level.SetStage(95, 100);
    if (rough && !finish(rough)) return fail();
    level.SetStage(100, 100);
    if (wave && !finish(wave)) return fail();
    if (rough && ppRoughness) *ppRoughness = rough.release();
    if (wave && ppWaviness) *ppWaviness = wave.release();
    return TRUE;
  } catch (const std::bad_alloc&) {
    return fail();
  }
}

CKXMatrix16* FilterAtCutoff(const CKXMatrix16* pSource, const CMask* pSourceMask, int nFilterCode, BOOL bWaviness,
                            BOOL bCutEnds, BOOL bCompactZ, double dCutoffMm, int* pnCutoffPoints,
                            const TFilterPrefs& prefs, const CComputationContext& context) {
  if (dCutoffMm == 0.0) return pSource ? static_cast<CKXMatrix16*>(pSource->Clone()) : nullptr;
  if (!pSource) return nullptr;
  CKXMatrix16* pRough = nullptr;
  CKXMatrix16* pWave = nullptr;
  BOOL ok = FALSE;
  if (nFilterCode == FILTER_CODE_ROBUST_REGRESSION) {
    // Long enough to deserve the main frame's progress window.
    std::unique_ptr<CKXMatrix16> rough, wave;
    ok = RobustRegressionFilterStudiable(pSource, pSourceMask, rough, !bWaviness, wave, bWaviness, bCutEnds, bCompactZ,
                                         CProxyBarGraph(), FALSE, dCutoffMm, dCutoffMm, prefs, context);
    pRough = rough.release();
    pWave = wave.release();
  } else {
    ok = ApplyStudiableFilter(pSource, pSourceMask, &pRough, !bWaviness, &pWave, bWaviness, nFilterCode, bCutEnds,
                              bCompactZ, CProxyBarGraph(nullptr), dCutoffMm, dCutoffMm, prefs, context);
  }
  std::unique_ptr<CKXMatrix16> rough(pRough), wave(pWave);
  if (!ok) return nullptr;
  std::unique_ptr<CKXMatrix16>& out = bWaviness ? wave : rough;
  if (!out) return nullptr;
  if (pnCutoffPoints) {
    // The points of one sampling length as the kernels split them (consecutive lengths share no
    // point): as many as the cut-off has steps, so that k cut-offs of data, k lc / dx + 1 points,
    // hold k lengths.
    LONG n = RoundToLong(dCutoffMm / out->GetStepMm(1));
    if (n <= 0) n = 1;
    if (n >= out->m_nx) n = out->m_nx - 1;
    *pnCutoffPoints = n;
  }
  return out.release();
}

BOOL ReplaceProfileByMeanLine(CKXMatrix16* pProfile, double dCutoffMm, const TFilterPrefs& prefs, const CComputationContext& context) {
  if (!pProfile || pProfile->m_ny != 1) return FALSE;
  if ((pProfile->m_nx - 1) * pProfile->GetStepMm(1) < 2.0 * dCutoffMm) return FALSE;
  // The mean line keeps the profile's units: nothing in it is normalised.
  const CComputationContext kept = context.KeepingUnits();
  // Non-measured points would enter the transform with whatever they hold: a filled copy is
  // filtered instead, with the profile's mask passed along.
  std::unique_ptr<CKXMatrix16> filled;
  const CKXMatrix16* pInput = pProfile;
  if (pProfile->GetMask()) {
    filled = FillNonMeasuredPointsMatrix(pProfile, FALSE);
    if (!filled) return FALSE;
    pInput = filled.get();
  }
  std::unique_ptr<CKXMatrix16> mean(
      FilterAtCutoff(pInput, pProfile->GetMask(), FILTER_CODE_GAUSSIAN, TRUE, FALSE, FALSE, dCutoffMm, nullptr, prefs, kept));
  if (!mean || mean->m_nx != pProfile->m_nx) return FALSE;
  mean->RecomputeZRange();
  // The mean line comes on a finer Z step of its own: the profile keeps its step (a series' members
  // share theirs), each height taken to the nearest of its steps.
  const double dRatio = mean->GetStepMm(AXIS_Z) / pProfile->GetStepMm(AXIS_Z);
  const LONG* m = mean->GetSamples();
  LONG* out = pProfile->GetSamples();
  for (int i = 0; i < pProfile->m_nx; ++i) out[i] = RoundToLong(std::clamp(m[i] * dRatio, -2147483648.0, 2147483647.0));
  pProfile->CompactZRange(kept);
  return TRUE;
}
