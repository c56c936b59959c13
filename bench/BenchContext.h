// The computation context the program hands its computations, for the benchmarks' direct calls.
#pragma once

#include "ComputationSettings.h"

// Read from the settings once, outside the timed loops.
inline const CComputationContext& BenchContext() {
  static const CComputationContext context = ComputationContextFromSettings();
  return context;
}
