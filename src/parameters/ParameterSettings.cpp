#include "ParameterSettings.h"

#include <atomic>

#include "Preferences.h"

namespace {
std::atomic<double> g_dDinFilterCutoff{0.8};
std::atomic<int> g_nSamplingLengthMode{SAMPLING_LENGTHS_ALL};
std::atomic<int> g_nSamplingLengthCount{5};
}  // namespace

double GetDinFilterCutoff() { return g_dDinFilterCutoff.load(); }
void SetDinFilterCutoff(double dCutoffMm) { g_dDinFilterCutoff.store(dCutoffMm); }
int GetSamplingLengthMode() { return g_nSamplingLengthMode.load(); }
void SetSamplingLengthMode(int nMode) { g_nSamplingLengthMode.store(nMode); }
int GetSamplingLengthCount() { return g_nSamplingLengthCount.load(); }
void SetSamplingLengthCount(int nCount) { g_nSamplingLengthCount.store(nCount); }

// The preference itself is the program-wide value: what the preferences load or the dialog sets is
// what the next computation reads.
int GetArealIsoBased() { return GetPreferences().m_3DParametersPrefs.m_bISOBased ? 1 : 0; }
void SetArealIsoBased(int bIsoBased) { GetPreferences().m_3DParametersPrefs.m_bISOBased = bIsoBased ? 1 : 0; }
