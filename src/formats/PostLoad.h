// The normal form of every loaded studiable: positive steps, the treatment of non-measured points,
// absolute axes, the unit system, micro-sign unit texts; and the axes check over a whole load.
#pragma once

#include "WinTypes.h"

class CKXObject;
class CObArray;
class CProxyBarGraph;
class CLoadingStudiableParams;

// 1 go on, 2 cancelled, 0 failed.
int PostProcessLoadedStudiable(CKXObject* pStudiable, const CProxyBarGraph& progress, BOOL bSilent, BOOL bBatch,
                               CLoadingStudiableParams& params);
BOOL MakeAxisStepsPositive(CKXObject* pStudiable);
int OfferNonMeasuredPointsTreatment(CKXObject* pStudiable, BOOL bSilent, BOOL bBatch);
int ApplyAbsoluteAxesPreference(CKXObject* pStudiable, BOOL bSilent, BOOL bBatch);
int NormaliseAxisUnitTexts(CKXObject* pStudiable);
int ApplyLambdaSFilterOnLoad(const CLoadingStudiableParams& params, CKXObject* pStudiable, const CProxyBarGraph& progress);
BOOL ValidateLoadedAxes(const CObArray& results);
