/*
 * Turns the strongest spectral peaks of a surface into twist figures through a function fetched at
 * run time from a shared library. The library handle, the external-value lookup and the log number
 * format are file-level pointers that the functions share. LoadTwistLibrary must have succeeded
 * and a lookup must be installed before EvaluateTwist can get as far as the call. Each stage there
 * can end the evaluation with 0.
 */
#include "Twist.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <memory>

#include "FileSystem.h"
#include "NoValue.h"
#include "Resample.h"
#include "SharedKernels.h"
#include "SpyLog.h"
#include "Utilities.h"
#include "WinError.h"

namespace {
constexpr unsigned kErrorBadExeFormat = 193;  // a file that is no loadable library
}

namespace {

void* g_hTwistLibrary = nullptr;
TExternalValueLookup g_pfnLookup = nullptr;

TLogNumberFormat g_pfnLogNumber = nullptr;

CString Number(double d) {
  if (g_pfnLogNumber) return g_pfnLogNumber(d);
  CString s;
  s.Format(u"%g", d);
  return s;
}

// The member pointer selects which field of the five entries is written, so one loop serves
// amplitudes and both inverse wavelengths.
void LogSeries(const CString& strLabel, const TTwistFrequency* f, double TTwistFrequency::*member) {
  CString s = strLabel;
  for (int k = 0; k < 5; ++k) s += Number(f[k].*member) + u" ; ";
  SpyLogWrite(s);
}

}  // namespace

BOOL LoadTwistLibrary(const CString& strFolder) {
  // The old handle goes first, so a failed load leaves no library at all rather than the previous
  // one.
  FreeTwistLibrary();
  CString strDir = strFolder.IsEmpty() ? QGetProgramFolder() : strFolder;
  std::string path = QPathToNative(strDir);
  // Only an absolute path: a bare name would let the loader search other folders.
  if (path.empty() || path[0] != '/') {
    SpyLogPrintf(u"Loading Drall.dll... Fail! (Error code = %u)", static_cast<unsigned>(ERROR_MOD_NOT_FOUND));
    return FALSE;
  }
  if (path.back() != '/') path += '/';
  path += CString(TWIST_LIBRARY_FILE_NAME).ToUtf8();
  // Checking for the file first separates a missing library (ERROR_MOD_NOT_FOUND) from one that
  // exists but that dlopen refuses (193).
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    SpyLogPrintf(u"Loading Drall.dll... Fail! (Error code = %u)", static_cast<unsigned>(ERROR_MOD_NOT_FOUND));
    return FALSE;
  }
  // RTLD_NOW resolves the library's undefined functions here, so an unresolved one fails the load
  // instead of a later call; RTLD_LOCAL keeps its symbols from serving libraries loaded
  // afterwards.
  g_hTwistLibrary = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (g_hTwistLibrary == nullptr) {
    SpyLogPrintf(u"Loading Drall.dll... Fail! (Error code = %u)", kErrorBadExeFormat);
    return FALSE;
  }
  SpyLogWrite(CString(u"Loading Drall.dll... Success!"));
  return TRUE;
}

void FreeTwistLibrary() {
  if (g_hTwistLibrary != nullptr) ::dlclose(g_hTwistLibrary);
  // Clearing the handle keeps a second call from closing it twice and makes IsTwistLibraryLoaded
  // answer FALSE.
  g_hTwistLibrary = nullptr;
}

BOOL IsTwistLibraryLoaded() { return g_hTwistLibrary != nullptr; }

void SetExternalValueLookup(TExternalValueLookup pfnLookup) { g_pfnLookup = pfnLookup; }
void SetTwistLogNumberFormat(TLogNumberFormat pfnFormat) { g_pfnLogNumber = pfnFormat; }

double LookupExternalValue(const CString& strName) { return g_pfnLookup ? g_pfnLookup(strName) : NO_VALUE; }

int EvaluateTwist(const CKXMatrix16* pSurface, TTwistResults& r, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  SpyLogWrite(CString(u"Starting Spin Evaluation..."));
  // Set before the first return, so a result of 0 leaves NO_VALUE in every field.
  r.dLambda = r.dDepth = r.dPitch = r.dFq = r.dThreads = r.dAngle = NO_VALUE;
  if (g_hTwistLibrary == nullptr) return 0;
  // Fetched anew on each call, because the library may have been replaced since the last one.
  auto pfnDrallPar = reinterpret_cast<TDrallPar>(::dlsym(g_hTwistLibrary, "drallpar"));
  if (pfnDrallPar == nullptr) {
    SpyLogWrite(CString(u"Error: Drall.dll not found!"));
    return 0;
  }
  if (pSurface == nullptr) return 0;

  const int nx = NextPowerOfTwo(pSurface->m_nx), ny = NextPowerOfTwo(pSurface->m_ny);
  // Owns the resampled copy when one is made; pWork only borrows it or the caller's surface.
  std::unique_ptr<CKXMatrix16> resampled;
  const CKXMatrix16* pWork = pSurface;
  if (nx != pSurface->m_nx || ny != pSurface->m_ny) {
    const LONG nRange = pSurface->GetZMax() - pSurface->GetZMin();
    if (!ResampleMatrix16(pSurface, resampled, nx, ny, nRange, TRUE, TRUE, TRUE, pfnMessage, context) || !resampled) return 0;
    pWork = resampled.get();
  }
  TSpectralPeak peaks[5];
  if (!FindDominantSpectralPeaks(pWork, peaks, context)) {
    SpyLogWrite(CString(u"Error during spectrum calculation!"));
    return 0;
  }
  TTwistFrequency f[5];
  // The braces fill the fields in declaration order: amplitude, X, Y.
  for (int k = 0; k < 5; ++k) f[k] = {peaks[k].dAmplitude, peaks[k].dFx, peaks[k].dFy};
  SpyLogWrite(CString(u"Spin Evaluation, 5 most powerful frequencies:"));
  LogSeries(CString(u"Amplitude in ") + pSurface->GetLengthUnit(AXIS_Z) + u" : ", f, &TTwistFrequency::dAmplitude);
  LogSeries(CString(u"LambdaX in 1/mm : "), f, &TTwistFrequency::dInverseWavelengthX);
  LogSeries(CString(u"LambdaY in 1/mm : "), f, &TTwistFrequency::dInverseWavelengthY);

  const double dDiameter = LookupExternalValue(u"Diameter");
  const double dRpk = LookupExternalValue(u"Rpk");
  const double dRvk = LookupExternalValue(u"Rvk");
  if (dDiameter == NO_VALUE || dRpk == NO_VALUE || dRvk == NO_VALUE) {
    SpyLogWrite(CString(u"Error: at least one external parameter not found in log file!"));
    return 0;
  }
  SpyLogWrite(CString(u"Parameters declared in log file: Diameter=") + Number(dDiameter) + u" Rpk=" + Number(dRpk) +
              u" Rvk=" + Number(dRvk));
  SpyLogWrite(CString(u"Calling DrallPar in Drall.dll..."));
  // Starting from zero gives an output that the library leaves unwritten a defined value.
  double res[5] = {0, 0, 0, 0, 0};
  short nDegrees = 0, nMinutes = 0;
  pfnDrallPar(f, dDiameter, dRpk, dRvk, &res[0], &res[1], &res[2], &res[3], &res[4], &nDegrees, &nMinutes);
  resampled.reset();
  SpyLogWrite(CString(u"OK!"));
  r.dLambda = res[0];
  r.dDepth = res[1];
  r.dPitch = res[2];
  r.dFq = res[3];
  r.dThreads = res[4];
  // Minutes are sixtieths of a degree: 12 degrees 30 minutes gives 12 + 30 / 60 = 12.5.
  r.dAngle = nDegrees + nMinutes * 0.016666666666666666;
  SpyLogWrite(CString(u"Lambda=") + Number(r.dLambda));
  SpyLogWrite(CString(u"Tiefe=") + Number(r.dDepth));
  SpyLogWrite(CString(u"Steigung=") + Number(r.dPitch));
  SpyLogWrite(CString(u"FQ=") + Number(r.dFq));
  SpyLogWrite(CString(u"Gang=") + Number(r.dThreads));
  CString strAngle;
  strAngle.Format(u"Winkel=%d\u00B0 %d'", static_cast<int>(nDegrees), static_cast<int>(nMinutes));
  SpyLogWrite(strAngle);
  return 1;
}
