// The normal form of every loaded studiable: positive steps, the treatment of non-measured points,
// absolute axes, the unit system, micro-sign unit texts; and the axes check over a whole load.
#pragma once

#include "CString.h"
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
// Every axis of a studiable read has a length above 0 and a step that the own surface files hold;
// pstrReason, when given, gets the cause of a refusal in the readers' words.
BOOL ValidateLoadedAxes(const CObArray& results, CString* pstrReason = nullptr);
