/*
 * Reads the filter settings from the store into one plain record. The record starts with its
 * defaults, and each is passed as the fallback of its own read, so the defaults stand in one
 * place, the struct. An end margin out of range is replaced by its default, while the
 * robust-regression numbers are pulled to the nearest bound.
 */
#include "FilterPrefs.h"

#include <algorithm>

#include "ProfileAccess.h"
#include "RegistryGroup.h"
#include "RegistryHelpers.h"

namespace {

TEndCutFractions ReadEndCuts(const WCHAR* pszName, TEndCutFractions defaults) {
  const CString strSection = CString(u"General\\Filters\\") + pszName;
  auto read = [&](const WCHAR* pszValue, double dDefault) {
    const double c = CRegistryHelpers::ReadUserRegistryDouble(strSection, pszValue, dDefault);
    // NaN fails both comparisons and so gives the default too; 0.7 is kept, -1.0 and 12.0 are not.
    return c >= 0.0 && c <= kMaxEndCutFraction ? c : dDefault;
  };
  return {read(u"CutEnds-c1", defaults.c1), read(u"CutEnds-c2", defaults.c2)};
}

int ReadInt(const WCHAR* pszSection, const WCHAR* pszEntry, int nDefault) {
  return static_cast<int>(ShellGetProfileInt(pszSection, pszEntry, nDefault));
}

}  // namespace

TFilterPrefs ReadFilterPrefs() {
  // one look at the store for the whole record: the filters read it on every run
  CRegistryReadBatch batch;
  TFilterPrefs p;
  p.nEndEffectMethod = ReadInt(u"Settings\\EndEffects", u"EEMethod", p.nEndEffectMethod);
  p.gaussian = ReadEndCuts(u"Gaussian", p.gaussian);
  p.rc2PhaseCorrected = ReadEndCuts(u"RC2-PC", p.rc2PhaseCorrected);
  p.rc2 = ReadEndCuts(u"RC2", p.rc2);
  p.spline = ReadEndCuts(u"Spline", p.spline);
  p.dSplineBeta = CRegistryHelpers::ReadUserRegistryDouble(u"General\\Filters\\Spline", u"beta", p.dSplineBeta);
  const WCHAR* pszRobust = u"General\\Filters\\RobustRegression";
  // Clamped, not reset to the default: a stored 0 gives 1 pass and a stored 80 gives 50.
  p.nRobustPassesProfile = std::clamp(ReadInt(pszRobust, u"nIterationProfile", p.nRobustPassesProfile), 1, 50);
  p.nRobustPassesSurface = std::clamp(ReadInt(pszRobust, u"nIterationSurface", p.nRobustPassesSurface), 1, 50);
  p.nRobustDegree = std::clamp(ReadInt(pszRobust, u"nDegree", p.nRobustDegree), 0, 2);
  p.nMinCutoffPointsProfile = ReadInt(u"Filters", u"nMinPtCutoffSurface", p.nMinCutoffPointsProfile);
  p.nMinCutoffPointsSurface = ReadInt(u"Filters", u"nMinPtCutoffProfile", p.nMinCutoffPointsSurface);
  return p;
}
