/*
 * Holds the settings shared by instrument drivers, the one table of driver constructors, and the
 * helpers that give a filled profile its axes. Setters change the driver's field first and then
 * the stored setting. The axis helpers set steps, units and ratios before they recompute the Z
 * range and compact it.
 */
#include "InstrumentInterfaceObject.h"

#include "KXMatrix16.h"

#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"

namespace {
constexpr UINT kStylusFormat = 7629;
}

CInstrumentInterfaceObject::CInstrumentInterfaceObject() : m_strSection(u"Profilers") {
  m_nComPort = static_cast<int>(ShellGetProfileInt(u"Profilers", u"ComPort", 0));
}

// Fills the caller's string and returns that same string, so the reference lives as long as the
// caller's.
CString& CInstrumentInterfaceObject::GetStylusName(CString& strOut, int nStylus) {
  strOut.Format(LoadStringById(kStylusFormat).GetString(), nStylus);
  return strOut;
}

// The field takes any value, even one that is not written to the registry.
void CInstrumentInterfaceObject::SetInvertProfile(int nValue, BOOL bSave) {
  m_bInvertProfile = nValue;
  if (bSave && (nValue == 0 || nValue == 1))
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, m_strSection, u"Invert Profile", nValue);
}

void CInstrumentInterfaceObject::SetInvertBarGraph(int nValue, BOOL bSave) {
  m_bInvertBarGraph = nValue;
  if (bSave && (nValue == 0 || nValue == 1))
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, m_strSection, u"Invert BarGraph", nValue);
}

void CInstrumentInterfaceObject::SetComPort(int nIndex) {
  m_nComPort = nIndex;
  ShellWriteProfileInt(m_strSection, u"ComPort", nIndex);
}

// Built on the first call with null entries, then shared by all callers; it must be filled before
// a driver is made.
CProfilerServices& ProfilerServices() {
  static CProfilerServices services;
  return services;
}

void SetMeasuredProfileAxes(CKXMatrix16& profile, double dXStep, const CString& strXUnit, double dZStep,
                            const CString& strZStepUnit, const CString& strZLengthUnit, double dZRatio) {
  profile.SetStep(AXIS_X, dXStep);
  profile.SetStepUnit(AXIS_X, strXUnit);
  profile.SetLengthUnit(AXIS_X, strXUnit);
  profile.SetUnitRatio(AXIS_X, 1.0);
  profile.SetStep(AXIS_Z, dZStep);
  profile.SetStepUnit(AXIS_Z, strZStepUnit);
  profile.SetLengthUnit(AXIS_Z, strZLengthUnit);
  profile.SetUnitRatio(AXIS_Z, dZRatio);
  profile.RecomputeZRange();
  profile.CompactZRange(CurrentComputationContext());
}

void SetMicrometreProfileAxes(CKXMatrix16& profile, double dXStepUm, double dZStepNm, const CComputationContext& context) {
  profile.SetStep(AXIS_X, dXStepUm);
  profile.SetStepUnit(AXIS_X, u"\u00B5m");
  profile.SetLengthUnit(AXIS_X, u"mm");
  // The ratio is step units per length unit: 4000 steps of 0.5 µm make 2000 µm, shown as 2 mm.
  profile.SetUnitRatio(AXIS_X, 1000.0);
  profile.SetStep(AXIS_Z, dZStepNm);
  profile.SetStepUnit(AXIS_Z, u"nm");
  profile.SetLengthUnit(AXIS_Z, u"\u00B5m");
  profile.SetUnitRatio(AXIS_Z, 1000.0);
  profile.RecomputeZRange();
  profile.CompactZRange(context);
  // Comes last because the steps and units above are metric; converting earlier would let them
  // overwrite the imperial ones.
  if (!context.units.bMetricSystem) profile.ConvertToImperial(context);
}
