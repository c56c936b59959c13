/*
 * Fills computation contexts from the user's settings, so that the computations get them as plain
 * values. A context starts either from the settings alone or from the thread's current context
 * with its open scopes, and the filter and parameter settings are then read into it. No result is
 * kept here, so each call reads the settings again.
 */
#include "ComputationSettings.h"

#include "NumbersPrefs.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "ShellState.h"

TDisplayUnits DisplayUnitsOf(const CNumbersPrefs& prefs) {
  TDisplayUnits d;
  d.bBestUnitXY = prefs.m_bBestUnitXY;
  d.dBaseUnitXYFactor = prefs.m_dBaseUnitXYFactor;
  d.bBestUnitZ = prefs.m_bBestUnitZ;
  d.dBaseUnitZFactor = prefs.m_dBaseUnitZFactor;
  d.bSubstituteCharacters = prefs.m_bSubstituteCharacters;
  return d;
}

// CurrentComputationContext calls this when no full scope is open, so it must not call back there:
// the two would recurse without end.
CComputationContext UnitContextFromSettings() {
  CComputationContext c;
  const CNumbersPrefs& prefs = GetNumbersPrefs();
  c.units.bMetricSystem = prefs.m_bMetricSystem;
  c.display = DisplayUnitsOf(prefs);
  c.bAbsoluteHeight = GetAbsoluteHeightSwitch();
  return c;
}

CComputationContext ComputationContextFromSettings(PFN_USER_MESSAGE pfnMessage, const CProxyBarGraph* pProgress) {
  CComputationContext c = UnitContextFromSettings();
  c.filter = ReadFilterPrefs();
  c.parameters = ReadParameterPrefs();
  c.SetMessageReceiver(pfnMessage);
  c.pProgress = pProgress;
  return c;
}

// Starts from the thread's context, so a CUnitNormalisationPause around the call still holds;
// ComputationContextFromSettings would ignore it.
CComputationContext FilteringContext(PFN_USER_MESSAGE pfnMessage) {
  CComputationContext c = CurrentComputationContext();
  c.filter = ReadFilterPrefs();
  c.SetMessageReceiver(pfnMessage);
  return c;
}

// The sampling-length mode and count and bResampleFineMotifProfiles are not read here and keep
// their defaults.
TParameterPrefs ReadParameterPrefs() {
  TParameterPrefs p;
  p.bArealIsoBased = GetPreferences().m_3DParametersPrefs.m_bISOBased ? TRUE : FALSE;
  p.bPlastics8mmFilter = ShellGetProfileInt(u"Parameters\\2D\\Plastics", u"8mmFilter", 1) != 0;
  p.bLevelOn2DParam = ShellGetProfileInt(u"Parameters", u"LevelOn2DParam", 0) != 0;
  p.nMaxStepsForAutomaticMethod2 =
      static_cast<int>(ShellGetProfileInt(u"Settings\\Step height", u"MaxNbStepsForAutomaticMethod2", 100));
  return p;
}

CComputationContext ParameterComputationContext() {
  CComputationContext c = CurrentComputationContext();
  c.filter = ReadFilterPrefs();
  c.parameters = ReadParameterPrefs();
  return c;
}
