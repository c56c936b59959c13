/*
 * Loads and saves the norm preference records, one section of the user's settings for each. Load
 * replaces the fields with the stored values, or with defaults equal to the initialisers in the
 * header, so a default has to be changed in both places. Save writes the fields back under the
 * same names. Nothing is loaded on construction: a record holds the header's defaults until Load
 * is called.
 */
#include "MetrologyPrefs.h"

#include "ProfileAccess.h"
#include "RegistryHelpers.h"

namespace {
const WCHAR kIso12085[] = u"Settings\\Iso12085";
const WCHAR kIso13565[] = u"Settings\\Iso 13565";
const WCHAR kMicroroughness[] = u"Settings\\MicroRoughness";
const WCHAR kSamplingLength[] = u"";
const WCHAR kFilter[] = u"Settings\\Filter";
}  // namespace

void CIso12085Prefs::Load() {
  m_dRLimit = CRegistryHelpers::ReadUserRegistryDouble(kIso12085, u"RValue", 0.5);
  m_dWLimit = CRegistryHelpers::ReadUserRegistryDouble(kIso12085, u"WValue", 2.5);
  m_nLimitsChoice = static_cast<int>(ShellGetProfileInt(kIso12085, u"RWLimits", 0));
  m_bAdjustSpacing = static_cast<BOOL>(ShellGetProfileInt(kIso12085, u"AdjustSpacing", 1));
  // The bounds are constants, not settings: Load sets them again each time and Save leaves them
  // out.
  m_dRLimitMin = 0.0001;
  m_dRLimitMax = 100000000.0;
  m_dWLimitMin = 0.0002;
  m_dWLimitMax = 500000000.0;
}

void CIso12085Prefs::Save() const {
  CRegistryHelpers::WriteUserRegistryDouble(kIso12085, u"RValue", m_dRLimit);
  CRegistryHelpers::WriteUserRegistryDouble(kIso12085, u"WValue", m_dWLimit);
  ShellWriteProfileInt(kIso12085, u"RWLimits", m_nLimitsChoice);
  ShellWriteProfileInt(kIso12085, u"AdjustSpacing", m_bAdjustSpacing);
}

void CIso13565Prefs::Load() {
  // The custom value is read and saved whatever the choice is, so it survives while a fixed
  // cut-off is selected.
  m_dCustomCutoff = CRegistryHelpers::ReadUserRegistryDouble(kIso13565, u"CustomRkCutoff", 0.8);
  m_nCutoffChoice = static_cast<int>(ShellGetProfileInt(kIso13565, u"RkCutoff", 0));
  m_nCutoffMode = static_cast<int>(ShellGetProfileInt(kIso13565, u"CutoffMode", 1));
}

void CIso13565Prefs::Save() const {
  CRegistryHelpers::WriteUserRegistryDouble(kIso13565, u"CustomRkCutoff", m_dCustomCutoff);
  ShellWriteProfileInt(kIso13565, u"RkCutoff", m_nCutoffChoice);
  ShellWriteProfileInt(kIso13565, u"CutoffMode", m_nCutoffMode);
}

void CMicroroughnessPrefs::Load() {
  m_bFilter = static_cast<BOOL>(ShellGetProfileInt(kMicroroughness, u"bFilter", 1));
  m_nCutoffChoice = static_cast<int>(ShellGetProfileInt(kMicroroughness, u"MRValue", 0));
  m_dCustomCutoff = CRegistryHelpers::ReadUserRegistryDouble(kMicroroughness, u"MRCustom2", 2.5);
}

void CMicroroughnessPrefs::Save() const {
  ShellWriteProfileInt(kMicroroughness, u"bFilter", m_bFilter);
  ShellWriteProfileInt(kMicroroughness, u"MRValue", m_nCutoffChoice);
  CRegistryHelpers::WriteUserRegistryDouble(kMicroroughness, u"MRCustom2", m_dCustomCutoff);
}

// The copy constructor and the assignment both rely on this, so a new field must be added here or
// copies will miss it.
void CMicroroughnessPrefs::CopyFrom(const CMicroroughnessPrefs& other) {
  m_bFilter = other.m_bFilter;
  m_nCutoffChoice = other.m_nCutoffChoice;
  m_dCustomCutoff = other.m_dCustomCutoff;
}

// The fixed choices are in millimetres: choice 1 gives 0.008, which is 8 µm. Any index outside 0
// to 2, a negative one included, gives the custom value.
double CMicroroughnessPrefs::GetLambdaS() const {
  switch (m_nCutoffChoice) {
    case 0: return 0.0025;
    case 1: return 0.008;
    case 2: return 0.025;
    default: return m_dCustomCutoff;
  }
}

void CSamplingLengthPrefs::Load() {
  m_nMode = static_cast<int>(ShellGetProfileInt(kSamplingLength, u"SLMode", 0));
  // The count is kept in every mode, though it matters for mode 1 alone.
  m_nCount = static_cast<int>(ShellGetProfileInt(kSamplingLength, u"SLValue", 5));
}

void CSamplingLengthPrefs::Save() const {
  ShellWriteProfileInt(kSamplingLength, u"SLMode", m_nMode);
  ShellWriteProfileInt(kSamplingLength, u"SLValue", m_nCount);
}

void CFilterPrefs::Load() { m_nFilterMode = static_cast<int>(ShellGetProfileInt(kFilter, u"FilterMode", 0)); }

void CFilterPrefs::Save() const { ShellWriteProfileInt(kFilter, u"FilterMode", m_nFilterMode); }
