// What a computation below the interface takes from its caller instead of reading settings or
// process-wide state: the unit policy, the display units of the user's number settings, the filter
// settings, the absolute-height switch, the message receiver and the progress. The operator, frame, view, loader thread or
// headless run that starts a computation builds one (ComputationSettings.h reads the settings into
// it) and passes it down to the model's unit normalisation, the kernels and the parameter
// computations. Nothing here reads a setting.
//
// A thread also has a current context: the innermost CComputationScope it opened, else the unit
// settings as they are, with messages shown as boxes (ShowUserMessage). Each thread has its own:
// what one thread opens never reaches another.
#pragma once

#include "FilterPrefs.h"
#include "UserMessage.h"
#include "WinTypes.h"

class CProxyBarGraph;

// What the unit normalisation does after each computation.
struct TUnitPolicy {
  BOOL bNormalise = TRUE;            // off: every unit is kept as the computation left it
  BOOL bAutomaticConversion = TRUE;  // off: the same, for the code that converts units itself
  BOOL bMetricSystem = TRUE;         // the unit system the user chose (FALSE: imperial)
};

// The display units of the user's number settings: chosen to suit each extent, or fixed, given as
// the unit's size in millimetres (or inches).
struct TDisplayUnits {
  BOOL bBestUnitXY = TRUE;
  double dBaseUnitXYFactor = 1.0;
  BOOL bBestUnitZ = TRUE;
  double dBaseUnitZFactor = 1.0;
  BOOL bSubstituteCharacters = FALSE;  // units written "u" and "A" instead of "µ" and "Å"
};

// Sampling lengths of the profile parameters: every whole length, a fixed number of lengths, or the
// whole profile as one length.
enum : int { SAMPLING_LENGTHS_ALL = 0, SAMPLING_LENGTHS_FIXED_COUNT = 1, SAMPLING_LENGTHS_WHOLE = 2 };

// What the parameter computations take of the user's settings.
struct TParameterPrefs {
  int nSamplingLengthMode = SAMPLING_LENGTHS_ALL;
  int nSamplingLengthCount = 5;
  // "ISOBased" of "Settings\3DParameters": the ISO definitions of Sz, Sds and Ssc, else those of the
  // EUR 15178N report.
  BOOL bArealIsoBased = FALSE;
  BOOL bPlastics8mmFilter = TRUE;           // "8mmFilter" of "Parameters\2D\Plastics"
  BOOL bLevelOn2DParam = FALSE;             // "LevelOn2DParam" of "Parameters"
  int nMaxStepsForAutomaticMethod2 = 100;   // of "Settings\Step height"
  // The document's setting that resamples profiles finer than 0.004 mm before their motifs are
  // computed; off, as long as no document sets it.
  BOOL bResampleFineMotifProfiles = FALSE;
};

class CComputationContext {
 public:
  TUnitPolicy units;
  TDisplayUnits display;
  TFilterPrefs filter;
  TParameterPrefs parameters;
  // The application's absolute-height switch, off until a profiler recipe is imported: while it is
  // off, the plane levelling and the line correction leave the Z origin where it was.
  BOOL bAbsoluteHeight = FALSE;
  const CProxyBarGraph* pProgress = nullptr;  // null: no progress shown
  // 1 at start; while it is 0 the kernels tell nothing: a computation that chains many of them (a
  // parameter list) passes them a context with it cleared, and its caller's stays as it was.
  int KernelWarningsEnabled = 1;

  // The caller's receiver (null drops the messages). What the computation tells goes to
  // GetMessageReceiver, which is null while the warnings are off, so no kernel can reach round it.
  void SetMessageReceiver(PFN_USER_MESSAGE pfnMessage) { m_pfnMessage = pfnMessage; }
  PFN_USER_MESSAGE GetMessageReceiver() const { return KernelWarningsEnabled ? m_pfnMessage : nullptr; }

  // The same context with the kernels' warnings off for what it computes.
  CComputationContext WithoutKernelWarnings() const {
    CComputationContext c(*this);
    c.KernelWarningsEnabled = 0;
    return c;
  }

  // The same context with the normalisation off (or on) for what it computes.
  CComputationContext KeepingUnits() const {
    CComputationContext c(*this);
    c.units.bNormalise = FALSE;
    return c;
  }
  CComputationContext Normalising() const {
    CComputationContext c(*this);
    c.units.bNormalise = TRUE;
    return c;
  }
  CComputationContext WithoutAutomaticConversion() const {
    CComputationContext c(*this);
    c.units.bAutomaticConversion = FALSE;
    return c;
  }

 private:
  PFN_USER_MESSAGE m_pfnMessage = nullptr;
};

// The context of what runs on this thread (see above), as a copy: a scope the callee opens does not
// change what its caller handed it.
CComputationContext CurrentComputationContext();

// Makes a context the current one of this thread for its lifetime, then puts back the one before.
class CComputationScope {
 public:
  explicit CComputationScope(const CComputationContext& context);
  ~CComputationScope();
  CComputationScope(const CComputationScope&) = delete;
  CComputationScope& operator=(const CComputationScope&) = delete;

 protected:
  // A scope that changes only the unit policy of the context around it, which stays as it is.
  CComputationScope(BOOL bNormalise, BOOL bAutomaticConversion);

 private:
  friend CComputationContext CurrentComputationContext();
  CComputationContext m_context;
  bool m_bPolicyOnly = false;
  const CComputationScope* m_pOuter;
};

// The current context of this thread with the unit normalisation off, for the scope's lifetime.
class CUnitNormalisationPause : public CComputationScope {
 public:
  CUnitNormalisationPause() : CComputationScope(FALSE, TRUE) {}
};

// The same with the automatic unit conversion off.
class CAutoUnitConversionOff : public CComputationScope {
 public:
  CAutoUnitConversionOff() : CComputationScope(TRUE, FALSE) {}
};
