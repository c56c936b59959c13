#include "FilterEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "ComplexMatrix.h"
#include "CutoffLimits.h"
#include "EndEffects.h"
#include "FillNonMeasured.h"
#include "FormFitServices.h"
#include "Placeholders.h"
#include "RegistryHelpers.h"
#include "Resample.h"
#include "RobustRegressionFilter.h"
#include "Spectrum.h"
#include "UnitNormalisation.h"
#include "Utilities.h"

namespace {

constexpr UINT IDS_FILTERING = 508;

}  // namespace

TFilterSettings GetFilterSettings(int nFilterCode) {
  switch (nFilterCode) {
    case FILTER_CODE_RC2_PHASE_CORRECTED: return {u"RC2-PC", 0.5, 0.5, FILTER_SHAPE_RC_PHASE_CORRECTED};
    case FILTER_CODE_RC2: return {u"RC2", 1.0, 0.0, FILTER_SHAPE_RC};
    case FILTER_CODE_SPLINE: return {u"Spline", 0.5, 0.5, FILTER_SHAPE_SPLINE};
    default: return {u"Gaussian", 0.5, 0.5, FILTER_SHAPE_GAUSSIAN};
  }
}

BOOL ApplyStudiableFilter(const CKXMatrix16* pSource, const CMask* pSourceMask, CKXMatrix16** ppRoughness,
                          BOOL bRoughness, CKXMatrix16** ppWaviness, BOOL bWaviness, int nFilterCode, BOOL bCutEnds,
                          BOOL bCompactZ, const CProxyBarGraph& progress, double dCutoffXMm, double dCutoffYMm) {
  if (!pSource) return FALSE;
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_FILTERING);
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
    const TFilterSettings settings = GetFilterSettings(nFilterCode);
    const CString strSection = CString(u"General\\Filters\\") + settings.pszName;
    const double c1 = ReadUserRegistryDouble(strSection, u"CutEnds-c1", settings.dDefaultC1);
    const double c2 = ReadUserRegistryDouble(strSection, u"CutEnds-c2", settings.dDefaultC2);
    int left = static_cast<int>(c1 * nPtsX), right = static_cast<int>(c2 * nPtsX);
    int top = bSurface ? static_cast<int>(c1 * nPtsY) : 0, bottom = bSurface ? static_cast<int>(c2 * nPtsY) : 0;

    // The working matrix. With end-effect method 0 the extension hands back the source itself:
    // it is then neither released nor cropped (no margins were added).
    const CKXMatrix16* pWork = pSource;
    std::unique_ptr<CKXMatrix16> extended;
    bool bCrop = true;
    if (!bCutEnds) {
      CKXMatrix16* p = bSurface ? ExtendMatrixForEndEffects(pSource, left, right, top, bottom, END_EFFECT_FROM_PROFILE)
                                : ExtendProfileForEndEffects(pSource, left, right, END_EFFECT_FROM_PROFILE);
      if (!p) return fail();
      if (p == pSource) {
        bCrop = false;
      } else {
        extended.reset(p);
        pWork = p;
      }
    }
    const int nxE = pWork->m_nx, nyE = pWork->m_ny;
    const int nxP = ChooseFftSize(nxE);
    const int nyP = bSurface ? ChooseFftSize(nyE) : nyE;
    if (dCutoffXMm / pWork->GetStepMm(1) < 0.1) return fail();

    const bool bNoResampling = GetNoResamplingPreference() != FALSE;
    std::unique_ptr<CKXMatrix16> resampled;
    const int nZLevels = pWork->GetZMax() - pWork->GetZMin();
    if (!bNoResampling && (nxP != nxE || nyP != nyE)) {
      if (!ResampleMatrix16(pWork, resampled, nxP, nyP, nZLevels, FALSE, FALSE, bCompactZ, progress)) return fail();
      pWork = resampled.get();
    }

    level.SetStage(10, 100);
    std::unique_ptr<CKXComplexMatrix> spectrum;
    if (!MatrixToPaddedComplex(-1, -1, pWork, spectrum, progress) || !spectrum) return fail();
    level.SetStage(35, 100);
    if (!spectrum->Transform(1, progress)) return fail();

    const int nKind = settings.nShapeKind;
    if (bCutEnds && (left + right > nxP / 2 || (bSurface && top + bottom > nyP / 2))) return fail();

    // The cut-off in points of the transformed data: scaled with the resampling, unchanged when the
    // data are only padded (the step stays).
    const LONG nCutX = bNoResampling ? nPtsX : std::max<LONG>(3, RoundToLong(static_cast<double>(nxP) * nPtsX / nxE));
    const LONG nCutY = bNoResampling ? std::max<LONG>(3, nPtsY) : std::max<LONG>(3, (nyP * nPtsY) / nyE);
    const int nxOut = bNoResampling ? nxE : nxP, nyOut = bNoResampling ? nyE : nyP;

    auto makeOutput = [&](CKXComplexMatrix& spec, BOOL bWav, double dStageShape, double dStageInverse,
                          double dStageOut) -> std::unique_ptr<CKXMatrix16> {
      level.SetStage(dStageShape, 100);
      if (!spec.ApplyFilterShape(nKind, nCutX, nCutY, bWav, progress)) return nullptr;
      level.SetStage(dStageInverse, 100);
      const BOOL ok = (bWav && !bSurface) ? spec.Transform1D(0, progress) : spec.Transform2D(0, progress);
      if (!ok) return nullptr;
      level.SetStage(dStageOut, 100);
      auto out = std::make_unique<CKXMatrix16>(nxOut, nyOut);
      out->CopyHeader(pWork, FALSE);
      if (!ComplexToMatrix16(out.get(), &spec, 0, nxOut, 0, nyOut)) return nullptr;
      if (bCompactZ) out->CompactZRange();
      else out->RecomputeZRange();
      if (bCutEnds) {
        out->m_dXOffset += out->XFromMm(c1 * dCutoffXMm);
        if (bSurface) out->m_dYOffset += out->YFromMm(c1 * dCutoffYMm);
      }
      if (!bWav) {
        out->m_dZOffset = 0.0;
        out->m_bZAbsolute = FALSE;
      }
      return out;
    };

    std::unique_ptr<CKXComplexMatrix> waveSpectrum;
    if (bWaviness && bRoughness) waveSpectrum = std::make_unique<CKXComplexMatrix>(*spectrum);
    std::unique_ptr<CKXMatrix16> rough, wave;
    if (bRoughness) {
      rough = makeOutput(*spectrum, FALSE, 40, 50, 60);
      if (!rough) return fail();
    }
    if (bWaviness) {
      wave = makeOutput(waveSpectrum ? *waveSpectrum : *spectrum, TRUE, 70, 80, 90);
      if (!wave) return fail();
    }
    spectrum.reset();
    waveSpectrum.reset();

    const int cropL = bCrop ? left : 0, cropR = bCrop ? right : 0;
    const int cropT = bCrop ? top : 0, cropB = bCrop ? bottom : 0;
    auto finish = [&](std::unique_ptr<CKXMatrix16>& out) -> bool {
      if (resampled) {
        if (!ResampleMatrix16(out.get(), out, nxE, nyE, nZLevels, FALSE, FALSE, bCompactZ, progress)) return false;
      }
      std::unique_ptr<CKXMatrix16> cropped =
          bSurface ? CropMatrix16(out.get(), cropL, cropR, cropT, cropB) : CropProfile(out.get(), cropL, cropR);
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
                            BOOL bCutEnds, BOOL bCompactZ, double dCutoffMm, int* pnCutoffPoints) {
  if (dCutoffMm == 0.0) return pSource ? static_cast<CKXMatrix16*>(pSource->Clone()) : nullptr;
  if (!pSource) return nullptr;
  CKXMatrix16* pRough = nullptr;
  CKXMatrix16* pWave = nullptr;
  BOOL ok = FALSE;
  if (nFilterCode == FILTER_CODE_ROBUST_REGRESSION) {
    // Long enough to deserve the main frame's progress window.
    std::unique_ptr<CKXMatrix16> rough, wave;
    ok = RobustRegressionFilterStudiable(pSource, pSourceMask, rough, !bWaviness, wave, bWaviness, bCutEnds, bCompactZ,
                                         CProxyBarGraph(), FALSE, dCutoffMm, dCutoffMm);
    pRough = rough.release();
    pWave = wave.release();
  } else {
    ok = ApplyStudiableFilter(pSource, pSourceMask, &pRough, !bWaviness, &pWave, bWaviness, nFilterCode, bCutEnds,
                              bCompactZ, CProxyBarGraph(nullptr), dCutoffMm, dCutoffMm);
  }
  std::unique_ptr<CKXMatrix16> rough(pRough), wave(pWave);
  if (!ok) return nullptr;
  std::unique_ptr<CKXMatrix16>& out = bWaviness ? wave : rough;
  if (!out) return nullptr;
  if (pnCutoffPoints) {
    LONG n = RoundToLong(dCutoffMm / out->GetStepMm(1)) + 1;
    if (n <= 0) n = 1;
    if (n >= out->m_nx) n = out->m_nx - 1;
    *pnCutoffPoints = n;
  }
  return out.release();
}

BOOL ReplaceProfileByMeanLine(CKXMatrix16* pProfile, double dCutoffMm) {
  if (!pProfile || pProfile->m_ny != 1) return FALSE;
  if ((pProfile->m_nx - 1) * pProfile->GetStepMm(1) < 2.0 * dCutoffMm) return FALSE;
  CUnitNormalisationPause pause;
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
      FilterAtCutoff(pInput, pProfile->GetMask(), FILTER_CODE_GAUSSIAN, TRUE, FALSE, FALSE, dCutoffMm, nullptr));
  if (!mean || mean->m_nx != pProfile->m_nx) return FALSE;
  mean->RecomputeZRange();
  std::copy(mean->GetSamples(), mean->GetSamples() + pProfile->m_nx, pProfile->GetSamples());
  pProfile->CompactZRange();
  return TRUE;
}
