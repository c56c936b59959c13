#include "ComputationSettings.h"

#include "NumbersPrefs.h"

TDisplayUnits DisplayUnitsOf(const CNumbersPrefs& prefs) {
  TDisplayUnits d;
  d.bBestUnitXY = prefs.m_bBestUnitXY;
  d.dBaseUnitXYFactor = prefs.m_dBaseUnitXYFactor;
  d.bBestUnitZ = prefs.m_bBestUnitZ;
  d.dBaseUnitZFactor = prefs.m_dBaseUnitZFactor;
  d.bSubstituteCharacters = prefs.m_bSubstituteCharacters;
  return d;
}

CComputationContext UnitContextFromSettings() {
  CComputationContext c;
  const CNumbersPrefs& prefs = GetNumbersPrefs();
  c.units.bMetricSystem = prefs.m_bMetricSystem;
  c.display = DisplayUnitsOf(prefs);
  return c;
}

CComputationContext ComputationContextFromSettings(PFN_USER_MESSAGE pfnMessage, const CProxyBarGraph* pProgress) {
  CComputationContext c = UnitContextFromSettings();
  c.filter = ReadFilterPrefs();
  c.pfnMessage = pfnMessage;
  c.pProgress = pProgress;
  return c;
}

CComputationContext FilteringContext(PFN_USER_MESSAGE pfnMessage) {
  CComputationContext c = CurrentComputationContext();
  c.filter = ReadFilterPrefs();
  c.pfnMessage = pfnMessage;
  return c;
}
