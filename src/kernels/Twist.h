// Evaluation of the twist (helical lay) of a turned or ground shaft surface by the optional outside
// twist library. The library is a shared library named "drall.dll" with one C function "drallpar";
// it is loaded only by absolute path from the program's own folder, never from a search path.
#pragma once

#include "CString.h"
#include "KXMatrix16.h"
#include "UserMessage.h"

// One of the five strongest frequencies handed to the library.
struct TTwistFrequency {
  double dAmplitude;  // in the surface's Z length unit
  double dInverseWavelengthX;  // 1/mm
  double dInverseWavelengthY;  // 1/mm
};

// The library's function: frequencies (five), diameter, Rpk, Rvk, five results, degrees, minutes.
extern "C" typedef void (*TDrallPar)(TTwistFrequency*, double, double, double, double*, double*, double*, double*,
                                     double*, short*, short*);

constexpr const WCHAR* TWIST_LIBRARY_FILE_NAME = u"drall.dll";

// Loads "drall.dll" from the folder (empty: the program's folder) and keeps its handle for the run,
// replacing one loaded before; writes "Loading Drall.dll... Success!" or "Loading Drall.dll... Fail!
// (Error code = %u)" to the trace log. TRUE when loaded.
BOOL LoadTwistLibrary(const CString& strFolder = CString());
void FreeTwistLibrary();
BOOL IsTwistLibraryLoaded();

// The external values declared by command files ("Diameter", "Rpk", "Rvk"), looked up by exact name
// in the result manager of the active document. The result layer installs the lookup; without one,
// or for a name it does not hold, the value is -8888.
using TExternalValueLookup = double (*)(const CString& strName);
void SetExternalValueLookup(TExternalValueLookup pfnLookup);
double LookupExternalValue(const CString& strName);

// How the trace log writes the values: the program installs the user's number format; without one,
// "%g".
using TLogNumberFormat = CString (*)(double dValue);
void SetTwistLogNumberFormat(TLogNumberFormat pfnFormat);

struct TTwistResults {
  double dLambda, dDepth, dPitch, dFq, dThreads;  // the library's five results
  double dAngle;                                  // decimal degrees
};

// Prepares the five strongest frequencies of the surface (resampled to power-of-two sizes when it is
// not) and the three external values, and calls the library, writing every step to the trace log.
// 1 when the library ran; 0 with every result -8888 without library, surface, spectrum or external
// values. The resampling's message goes to pfnMessage.
int EvaluateTwist(const CKXMatrix16* pSurface, TTwistResults& results, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
