// What the form fits and the filtering engine need of subsystems above them: the absolute-height
// switch of the application and the no-resampling preference. The owners of those settings set them
// through these calls.
#pragma once

#include "WinTypes.h"

// Set when a profiler recipe is imported; while off, levelling leaves the Z origin alone.
BOOL GetAbsoluteHeightSwitch();
void SetAbsoluteHeightSwitch(BOOL bOn);

// When set, the frequency-domain filters pad with zeros to the next power of two instead of
// resampling to a power of two.
BOOL GetNoResamplingPreference();
void SetNoResamplingPreference(BOOL bOn);
