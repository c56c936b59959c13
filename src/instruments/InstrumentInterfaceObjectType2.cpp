/*
 * Runs the gauge-library drivers: opening their dialogs, linking to the serial port, starting and
 * aborting runs, and fetching scan values. Two runner pointers, installed from outside, make and
 * run the dialogs, and OpenDialog brackets each run with loading the library before it and closing
 * the link and unloading after it. Within that span InitComPort starts the link, StartMeasurement
 * leaves the instrument's own preparation to the derived driver, and the moves go out through
 * GetInfoForWrite. m_bAcquiring records that a run or move was started, and m_bRelink makes the
 * next start reopen the link first.
 */
#include "InstrumentInterfaceObjectType2.h"

#include <algorithm>
#include <cmath>

#include "Array.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "Sync.h"
#include "resource.h"
#include "Saturated.h"

namespace {
// Null until a runner is installed; OpenDialog then returns FALSE, and a null calibration runner
// also makes CanCalibrate return FALSE.
Type2DialogRunner g_pfnType2Measurement = nullptr;
Type2DialogRunner g_pfnType2Calibration = nullptr;
}  // namespace

void SetType2MeasurementRunner(Type2DialogRunner pfnRunner) { g_pfnType2Measurement = pfnRunner; }
void SetType2CalibrationRunner(Type2DialogRunner pfnRunner) { g_pfnType2Calibration = pfnRunner; }

// The extra 0.000000001 lifts values that fall just short of a half: 2.4999999995 becomes
// 3.0000000005 before the conversion, where a plain 0.5 would leave it below 3.
int RoundGauge(double x) { return SaturatedLong(x >= 0 ? x + 0.500000001 : x - 0.500000001); }

// A window of two places either side of the label's index is cut to the list's bounds. With five
// labels and the label at index 3, the window is 1 to 4 and arrOut gets 1, 2 and 4; at index 0 it
// gets 1 and 2. If the label occurs more than once, the last occurrence is the centre. An empty
// list gives an empty result, since the upper bound is then -1.
void AddNeighbourLabels(const CStringArray& arrAll, const CString& strLabel, CStringArray& arrOut) {
  arrOut.RemoveAll();
  const INT_PTR n = arrAll.GetSize();
  INT_PTR k = 0;
  for (INT_PTR i = 0; i < n; ++i)
    if (arrAll[i] == strLabel) k = i;
  for (INT_PTR i = std::max<INT_PTR>(k - 2, 0); i <= std::min<INT_PTR>(k + 2, n - 1); ++i)
    if (i != k) arrOut.Add(arrAll[i]);
}

double ReadGaugeSpeedRatio() {
  CString section;
  section.Format(u"%s%d", LoadStringById(IDS_SPEED_RATIO_SECTION).GetString(), 0);
  const double ratio = CRegistryHelpers::ReadUserRegistryDouble(section, LoadStringById(IDS_SPEED_RATIO_VALUE), 1.0);
  // The ratio divides the scan's base divisor: nothing but a finite positive number makes sense there.
  return std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0;
}

CInstrumentInterfaceObjectType2::CInstrumentInterfaceObjectType2() = default;

CInstrumentInterfaceObjectType2::~CInstrumentInterfaceObjectType2() = default;

// TRUE means that the runner ran, whatever modal result it gave. The library is loaded first
// because the dialog works through it, and m_pDialog is cleared at the end so that later calls do
// not reach a dialog that has finished.
BOOL CInstrumentInterfaceObjectType2::OpenDialog(CWnd* pParent, Type2DialogRunner pfnRunner) {
  // Every system this runs on has what the library needs: no operating-system check here.
  if (!pfnRunner) return FALSE;
  LoadGaugeLibrary();
  pfnRunner(this, pParent);
  StopMeasurement();
  m_pDialog = nullptr;
  return TRUE;
}

BOOL CInstrumentInterfaceObjectType2::OpenMeasurementDialog(CWnd* pParent) {
  return OpenDialog(pParent, g_pfnType2Measurement);
}

BOOL CInstrumentInterfaceObjectType2::OpenCalibrationDialog(CWnd* pParent) {
  return OpenDialog(pParent, g_pfnType2Calibration);
}

BOOL CInstrumentInterfaceObjectType2::CanCalibrate() const { return g_pfnType2Calibration != nullptr; }

BOOL CInstrumentInterfaceObjectType2::StartMeasurement() {
  // The old link is stopped and closed before the port is opened again. m_bRelink is cleared only
  // once that has worked, so a failed attempt is repeated at the next start.
  if (m_bRelink) {
    m_Library.StopAllProcess();
    m_Library.FinishCom();
    if (!InitComPort()) {
      SpyLogPrintf(u"ERROR: %s, the link could not be started again.\n", GetName().GetString());
      return FALSE;
    }
    m_bRelink = FALSE;
  }
  if (!PrepareMeasure()) return FALSE;
  // Set only after PrepareMeasure has succeeded, so a refused start does not make HasReceivedData
  // return TRUE.
  m_bAcquiring = TRUE;
  SpyLogPrintf(u"Start Measurement.");
  return TRUE;
}

// The library's pending work is stopped before the stop command goes to the instrument. If either
// step fails, m_bAcquiring keeps its value and polling is not restarted, so the caller can tell
// from FALSE that the run is not known to have ended.
BOOL CInstrumentInterfaceObjectType2::AbortMeasure() {
  if (!m_Library.StopAllProcess()) return FALSE;
  const BOOL sent = GetInfoForWrite(LoadStringById(IDS_GAUGE_STOP));
  if (sent) {
    m_bAcquiring = FALSE;
    if (m_pDialog) m_pDialog->RestartPolling();
  } else {
    Sleep(1);
  }
  return sent;
}

std::unique_ptr<int[]> CInstrumentInterfaceObjectType2::ReadLibraryValues(int n, int nAsked, int& nCopied,
                                                                           const WCHAR* pszDriver) {
  nCopied = 0;
  // Asking for more than n values would let the library write past the array. A driver that leaves
  // the last point passes n - 1.
  if (nAsked <= 0 || nAsked > n) return nullptr;
  // The trailing parentheses zero the array, so after a short read the tail is defined: with n =
  // 1000 and 600 values copied, elements 600 to 999 are 0.
  std::unique_ptr<int[]> values(new int[static_cast<size_t>(n)]());
  nCopied = m_Library.GetValues(values.get(), nAsked, 0);
  if (nCopied <= 0) {
    nCopied = 0;
    return nullptr;
  }
  if (pszDriver && nCopied < nAsked)
    SpyLogPrintf(u"WARNING: %s::ReadScanValues(), %d values received of %d asked.\n", pszDriver, nCopied, nAsked);
  return values;
}

BOOL CInstrumentInterfaceObjectType2::InitComPort() {
  // The library takes the port number as a byte: an index past 254 would wrap round to another port.
  if (m_nComPort < 0 || m_nComPort > 254) {
    SpyLogPrintf(u"ERROR: CInstrumentInterfaceObjectType2::InitComPort(), no serial port for index %d.\n", m_nComPort);
    return FALSE;
  }
  if (!m_Library.IsLoaded()) return FALSE;
  // Without a dialog the link is still started, but with no window to post messages to.
  const HWND hWnd = m_pDialog ? m_pDialog->GaugeWindow() : nullptr;
  return m_Library.StartCom(1, static_cast<SHORT>(m_nComPort + 1), 0, 0, 0, 0, 0, 0, 0, 0, hWnd) != 0;
}

// The order matters: the processes stop before the port is closed, and the library is unloaded
// last because both earlier calls go through it.
void CInstrumentInterfaceObjectType2::StopMeasurement() {
  SpyLogPrintf(u"Stop Measurement.");
  m_Library.StopAllProcess();
  m_Library.FinishCom();
  m_Library.Unload();
}

BOOL CInstrumentInterfaceObjectType2::AskForGaugePosition() {
  if (!m_Library.IsLoaded() || !m_pDialog) return FALSE;
  return m_Library.AskForGaugePosition(m_pDialog->GaugeWindow(), static_cast<int>(WM_GAUGE_POSITION));
}

BOOL CInstrumentInterfaceObjectType2::AskForGaugeAltitude() {
  if (!m_Library.IsLoaded() || !m_pDialog) return FALSE;
  return m_Library.AskForGaugeAltitude(m_pDialog->GaugeWindow(), static_cast<int>(WM_GAUGE_ALTITUDE), 2);
}

// A function that was sent counts as activity just as a scan does: HasReceivedData returns TRUE
// from here until an abort succeeds or something else clears the flag.
BOOL CInstrumentInterfaceObjectType2::SendFunction(UINT nStringId) {
  if (!GetInfoForWrite(LoadStringById(nStringId))) return FALSE;
  m_bAcquiring = TRUE;
  return TRUE;
}

BOOL CInstrumentInterfaceObjectType2::MoveEast() { return SendFunction(IDS_GAUGE_MOVE_EAST); }
BOOL CInstrumentInterfaceObjectType2::MoveWest() { return SendFunction(IDS_GAUGE_MOVE_WEST); }
BOOL CInstrumentInterfaceObjectType2::MoveNorth() { return SendFunction(IDS_GAUGE_MOVE_NORTH); }
BOOL CInstrumentInterfaceObjectType2::MoveSouth() { return SendFunction(IDS_GAUGE_MOVE_SOUTH); }

// The result indexes the list that GetSpeeds gives; -1 means the label is not in it, so test for
// that before using it as an index.
int CInstrumentInterfaceObjectType2::IndexOfSpeed(const CString& strLabel) const {
  CStringArray speeds;
  GetSpeeds(speeds);
  for (INT_PTR i = 0; i < speeds.GetSize(); ++i)
    if (speeds[i] == strLabel) return static_cast<int>(i);
  return -1;
}

void CInstrumentInterfaceObjectType2::SetComFrequency(int nHertz) {
  m_nComFrequency = nHertz;
  ShellWriteProfileInt(m_strSection, u"ComFrequency", nHertz);
}

void CInstrumentInterfaceObjectType2::SetComProtocol(int nProtocol) {
  m_nComProtocol = nProtocol;
  ShellWriteProfileInt(m_strSection, u"ComProtocol", nProtocol);
}
