// What the form fits and the filtering engine need of subsystems that are not built yet: the
// display formatting of a value, the absolute-height switch of the application and the
// no-resampling preference. The owners of those settings set them through these calls.
#pragma once

#include "CString.h"
#include "WinTypes.h"

// The value as the application's number-format settings write it.
CString FormatDisplayValue(double dValue);

// Set when a profiler recipe is imported; while off, levelling leaves the Z origin alone.
BOOL GetAbsoluteHeightSwitch();
void SetAbsoluteHeightSwitch(BOOL bOn);

// When set, the frequency-domain filters pad with zeros to the next power of two instead of
// resampling to a power of two.
BOOL GetNoResamplingPreference();
void SetNoResamplingPreference(BOOL bOn);
