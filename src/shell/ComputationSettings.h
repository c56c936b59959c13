// The computation context as the user's settings give it: what the callers above the computations
// (operators, frames, views, loader threads, the headless run) build and pass down.
#pragma once

#include "ComputationContext.h"

class CNumbersPrefs;

// The display units of number settings.
TDisplayUnits DisplayUnitsOf(const CNumbersPrefs& prefs);
// The unit policy (normalisation on, automatic conversion on, the unit system of the settings), the
// display units of the application's number settings and its absolute-height switch.
CComputationContext UnitContextFromSettings();
// That, with the filter settings, the message receiver and the progress.
CComputationContext ComputationContextFromSettings(PFN_USER_MESSAGE pfnMessage = nullptr,
                                                   const CProxyBarGraph* pProgress = nullptr);
// The settings the parameter computations read.
TParameterPrefs ReadParameterPrefs();
// The context of this thread with the filter and parameter settings read: for the callers of the
// parameter computations.
CComputationContext ParameterComputationContext();
// The context of this thread with the filter settings read and the message receiver given: for the
// callers of filters, whose results are compacted under the units the context holds.
CComputationContext FilteringContext(PFN_USER_MESSAGE pfnMessage);
