#include "ParameterSettings.h"

#include <atomic>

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

namespace {
std::atomic<int> g_bArealIsoBased{0};
}  // namespace

int GetArealIsoBased() { return g_bArealIsoBased.load(); }
void SetArealIsoBased(int bIsoBased) { g_bArealIsoBased.store(bIsoBased ? 1 : 0); }
