/*
 * Runs a stylus profiler through a COM controller object and hands its trace over as a profile.
 * The constructor obtains and initialises the controller or throws, so a finished object has one
 * until it is destroyed. StartMeasurement starts a thread whose Measure fills m_arReadings, which
 * ReturnProfile then scales; calibration moves run on a second thread. Callers follow both through
 * m_nState, m_bBusy and the status text, which ReportControllerResult writes on errors. Measure
 * holds m_MeasureLock while it works, and AbortMeasure and ReturnProfile wait on that lock.
 * Settings come from the registry and are checked before a dialog opens.
 */
#include "IIQuantrel3000.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <new>

#include "Exceptions.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "QuantrelController.h"
#include "RegistryGroup.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Utilities.h"
#include "resource.h"

// The registry stores a colour code and not a row, and SelectStylusByColour takes the first row
// with that code, so codes have to stay distinct. Row 0 is what a new object starts with.
const TQuantrelStylus kQuantrelStyli[QUANTREL_STYLUS_COUNT] = {
    {0.01, 24, 0.5, 700, IDS_QUANTREL_STYLUS_YELLOW}, {0.005, 5, 0.5, 700, IDS_QUANTREL_STYLUS_SILVER},
    {0.002, 10, 0.5, 700, IDS_QUANTREL_STYLUS_BLUE},  {0.001, 0, 0.1, 300, IDS_QUANTREL_STYLUS_BLACK},
    {0.00025, 32, 0.025, 30, IDS_QUANTREL_STYLUS_RED},
};

const TQuantrelSpeed kQuantrelSpeeds[QUANTREL_SPEED_COUNT] = {
    {0.0025, 0.0001}, {0.025, 0.001}, {0.1, 0.004}, {0.5, 0.02}, {1.0, 0.04}, {1.75, 0.07},
};

namespace {

// Both stay null until SetQuantrel3000DialogRunners is called. Without them the dialog methods
// still load settings and return TRUE, and CanCalibrate answers FALSE.
Quantrel3000DialogRunner g_pfnMeasurementDialog = nullptr;
Quantrel3000DialogRunner g_pfnCalibrationDialog = nullptr;

struct TErrorRange {
  LONG nFirst, nLast;
  const WCHAR* pszText;
};

constexpr const WCHAR* kMc = u"Software error in MC";
constexpr const WCHAR* kSlave = u"Software error in slave";
// Grouped by text rather than by number. No code may fall in two ranges: the lookup runs through
// the whole table and the last match would win. Gaps are allowed, and 1104 for example reads as an
// unknown error.
constexpr TErrorRange kErrors[] = {
    {1000, 1003, kMc}, {1007, 1008, kMc}, {1032, 1040, kMc}, {1051, 1053, kMc}, {1056, 1064, kMc},
    {1066, 1076, kMc}, {1078, 1079, kMc}, {1101, 1102, kMc},
    {1004, 1004, u"End stop detected"},
    {1005, 1006, u"Motor overload detected"},
    {1009, 1009, u"Emergency Stop Detected"},
    {1010, 1010, kSlave}, {1013, 1026, kSlave}, {1041, 1041, kSlave}, {1043, 1048, kSlave}, {1080, 1093, kSlave},
    {1011, 1011, u"Backlash Present Error"},
    {1012, 1012, u"Laser not switched on"},
    {1027, 1031, u"Software error in data logger"},
    {1042, 1042, u"Previous axis movement not complete"},
    {1049, 1049, u"Absolute position not permitted until calibrated"},
    {1050, 1050, u"Gauge status error"},
    {1054, 1055, u"Software error in Slave"},
    {1065, 1065, u"Gauge over range detected"},
    {1077, 1077, u"Gauge out of range"},
    {1100, 1100, u"Measurement aborted or Over-Range"},
    {1103, 1103, u"No raw data - data collection required"},
    {1110, 1110, u"Gauge underrange for balance procedure."},
    {1111, 1111, u"Gauge not connected - cannot be calibrated"},
    {1112, 1112, u"Timeout occurred during resistive balance"},
    {1113, 1113, u"Timeout occurred during phase balance"},
    {1114, 1114, u"Traverse unit stopped during auto-balance procedure"},
    {1115, 1115, u"Gauge out of range during auto-balance procedure"},
    {1120, 1120, u"Gauge range incorrect for balance procedure."},
    {1121, 1121, u"Error - Set Balance procedure failed"},
    {1122, 1122, u"Unable To Complete Measurement. Stylus Raised"},
    {5000, 5013, u"Software error in comms."},
};

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

CString CalibrationSection(const CString& strSection) { return strSection + u"\\Calibration"; }

CString RangeSection(const CString& strSection, int nRange) {
  return CalibrationSection(strSection) + (nRange == 0 ? u"\\LowRange" : u"\\HighRange");
}

// A registry integer that is absent reads as this, so that "absent" and every stored value differ.
constexpr int kAbsent = -0x7fff0001;

}  // namespace

void SetQuantrel3000DialogRunners(Quantrel3000DialogRunner pfnMeasurement, Quantrel3000DialogRunner pfnCalibration) {
  g_pfnMeasurementDialog = pfnMeasurement;
  g_pfnCalibrationDialog = pfnCalibration;
}

// ---- construction ----

CIIQuantrel3000::CIIQuantrel3000() {
  m_Stylus = kQuantrelStyli[0];
  m_nInstrumentId = kId;
  m_strName = u"Quantrel 3000";
  m_strFullName = m_strName;
  m_strSection = u"Profilers\\" + m_strName;
  m_nComPort = -1;
  m_nPictureId = 0;
  m_bSimulation = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, m_strSection, u"SimulationInDebug", 0) == 1;

  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(QUANTREL_PROGID, &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQuantrelController, reinterpret_cast<void**>(&m_pController));
  if (FAILED(hr) || !m_pController) {
    // Registering a server by running a program is not done here: the controller is registered by
    // the program at start-up when its port is configured.
    SpyLogWrite(u"ERROR: Quantrel 3000, controller registration not available on this system.\n");
    m_pController = nullptr;
    throw CUserException();
  }
  const LONG ready = m_pController->Initialize(static_cast<SHORT>(m_bSimulation));
  if (ready != 1) {
    SpyLogPrintf(u"ERROR: Quantrel 3000, the controller is not ready (%d).\n", static_cast<int>(ready));
    // A constructor that throws gets no destructor call, so the controller is released by hand
    // here.
    m_pController->Release();
    m_pController = nullptr;
    throw CUserException();
  }
  const LONG keypad = m_pController->Keypad(1);
  if (keypad == 0)
    SpyLogWrite(u"INFOS: Quantrel 3000, keypad activation successful.\n");
  else
    SpyLogWrite(u"ERROR: Quantrel 3000, keypad activation: \"" + GetControllerErrorText(keypad) + u"\".\n");
}

// Both threads use m_pController, so they are joined before it is released; a std::thread
// destroyed while still joinable would also end the program. Destruction therefore waits for a
// trace that is still running.
CIIQuantrel3000::~CIIQuantrel3000() {
  JoinWorker(m_MeasureThread);
  JoinWorker(m_CalibrationThread);
  std::lock_guard<std::mutex> lock(m_MeasureLock);
  if (!m_pController) return;
  const LONG keypad = m_pController->Keypad(0);
  if (keypad == 0)
    SpyLogWrite(u"INFOS: Quantrel 3000, keypad deactivation successful.\n");
  else
    SpyLogWrite(u"ERROR: Quantrel 3000, keypad deactivation: \"" + GetControllerErrorText(keypad) + u"\".\n");
  m_pController->Release();
  m_pController = nullptr;
}

void CIIQuantrel3000::JoinWorker(std::thread& worker) {
  if (worker.joinable()) worker.join();
}

// ---- slots ----

BOOL CIIQuantrel3000::OpenMeasurementDialog(CWnd* pParent) {
  // The order matters: both sections hold stylus, range and speed, and the measurement's values
  // have to win here. They are saved whatever the dialog answers, unlike the calibration's, which
  // need IDOK.
  LoadCalibrationSettings();
  LoadMeasurementSettings();
  if (g_pfnMeasurementDialog) g_pfnMeasurementDialog(this, pParent);
  SaveMeasurementSettings();
  return TRUE;
}

BOOL CIIQuantrel3000::CanCalibrate() const { return g_pfnCalibrationDialog != nullptr; }

BOOL CIIQuantrel3000::OpenCalibrationDialog(CWnd* pParent) {
  LoadCalibrationSettings();
  if (g_pfnCalibrationDialog && g_pfnCalibrationDialog(this, pParent) == IDOK) SaveCalibrationSettings();
  return TRUE;
}

BOOL CIIQuantrel3000::StartMeasurement() {
  const double speed = m_dSpeed;
  // A trace at no speed never ends: zero is refused with the negative speeds.
  if (!(speed > 0.0) || speed > m_Stylus.dMaxSpeed) {
    SpyLogPrintf(u"ERROR: Quantrel 3000, unable to start the measurement because of invalid speed (%g mm/s)\n", speed);
    return FALSE;
  }
  // The old thread has to be over before m_arReadings is cleared, since it fills that vector, and
  // before m_MeasureThread is assigned, since assigning to a joinable std::thread terminates the
  // program.
  JoinWorker(m_MeasureThread);
  m_arReadings.clear();
  m_nStartTime = Now();
  // Running from now on: a poll before the thread starts must not see the previous measurement's end.
  m_nState = STATE_RUNNING;
  m_bBusy = 1;
  try {
    m_MeasureThread = std::thread([this] {
      SpyLogWrite(u"Quantrel 3000: Measurement thread started.\n");
      Measure();
      SpyLogWrite(m_nState == STATE_DONE ? u"Quantrel 3000: Normal end of the measurement thread.\n"
                                         : u"Quantrel 3000: Abnormal end of the measurement thread.\n");
    });
  } catch (const std::system_error&) {
    m_nState = STATE_FAILED;
    m_bBusy = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL CIIQuantrel3000::WaitForMeasure() {
  SpyLogWrite(u"CIIQuantrel3000::WaitForMeasure() unsupported function call.\n");
  return FALSE;
}

BOOL CIIQuantrel3000::AbortMeasure() {
  // Stop goes out before the lock is taken: Measure holds m_MeasureLock through the whole trace,
  // and waiting first would mean waiting for its normal end.
  const LONG code = m_pController->Stop();
  m_bBusy = 0;
  ReportControllerResult(nullptr, code, FALSE);
  if (code != 0) {
    SpyLogPrintf(u"Tried to stop a measure of a Quantrel 3000 but failed (%d: \"%s\").\n", static_cast<int>(code),
                 GetControllerErrorText(code).GetString());
    return FALSE;
  }
  // Waits until Measure lets go of the lock, by which time it has set its final state. After a
  // failed Stop there is no wait.
  std::lock_guard<std::mutex> wait(m_MeasureLock);
  return TRUE;
}

BOOL CIIQuantrel3000::IsDataAvailable() {
  const int state = m_nState;
  return state == STATE_RUNNING || state == STATE_RETURNING || state == STATE_DONE;
}

BOOL CIIQuantrel3000::HasReceivedData() {
  const int state = m_nState;
  return state == STATE_RUNNING || state == STATE_DONE;
}

// ---- measurement thread ----

void CIIQuantrel3000::Measure() {
  // Declared outside the try block, so the failure path at the end still holds it and a waiting
  // caller sees the final state.
  std::unique_lock<std::mutex> lock(m_MeasureLock);
  LONG code = 0;
  // A trace answered whole but not the trace asked for (another count of readings): the reason said.
  CString malformed;
  try {
    SetStatusMessage(CString());
    m_nState = STATE_RUNNING;
    m_bBusy = 1;
    double x = 0.0;
    LONG gauge = 0, status = 0;
    code = m_pController->Poll(&x, &gauge, &status);
    ReportControllerResult(u"CIIQuantrel3000::PollAxisPositionGaugeReading()", code, FALSE);
    if (code != 0) throw CUserException();
    // Kept for two later uses: GetRemainingTimeText measures progress from here, and the stylus
    // returns here after the trace.
    m_dStartPosition = x;
    // One copy serves the request and the check of the answer, so a setting changed meanwhile
    // can't make a good trace look malformed.
    const LONG points = m_nPointsCount;
    if (!m_bStaticMeasurement) {
      SetStatusMessageById(IDS_MEASURING_PROFILE);
      code = m_pController->Trace(points, m_dSpacing, m_dSpeed);
    } else {
      SetStatusMessageById(IDS_QUANTREL_STATIC);
      code = m_pController->StaticTrace(points, m_dSpacing, m_dSpeed);
    }
    if (code != 0) throw CUserException();
    VARIANT trace;
    VariantInit(&trace);
    code = m_pController->GetTrace(&trace);
    // Starts at -1 so that an answer that isn't an array is logged as 0 readings. For 4000 points
    // the upper bound has to be 3999, as the array is taken to start at index 0.
    LONG upper = -1;
    const BOOL isArray = trace.vt == (VT_ARRAY | VT_I4) && trace.parray && SafeArrayGetDim(trace.parray) == 1 &&
                         SUCCEEDED(SafeArrayGetUBound(trace.parray, 1, &upper)) && upper + 1 == points;
    if (code != 0 || !isArray) {
      // Only an answer the controller called good gets the malformed text; otherwise its own code
      // is reported after the catch.
      if (code == 0) {
        SpyLogPrintf(u"ERROR: %s, the trace answered %d readings of the %d asked.\n", GetName().GetString(),
                     static_cast<int>(upper + 1), static_cast<int>(points));
        malformed = FormatStringById(IDS_MEASURE_FAIL_MALFORMED, 12);
      }
      VariantClear(&trace);
      throw CUserException();
    }
    void* data = nullptr;
    SafeArrayAccessData(trace.parray, &data);
    m_arReadings.assign(static_cast<const LONG*>(data), static_cast<const LONG*>(data) + points);
    // The array is unlocked before VariantClear, which can't free it while it is locked.
    SafeArrayUnaccessData(trace.parray);
    VariantClear(&trace);
    // Only a moving trace is followed by a return. Leaving STATE_RUNNING also makes
    // GetRemainingTimeText give an empty text during the way back.
    if (m_bReturnOrigin && !m_bStaticMeasurement) {
      m_nState = STATE_RETURNING;
      SetStatusMessageById(IDS_QUANTREL_RETURNING);
      SpyLogWrite(u"INFOS: Beginning return to the origin.\n");
      code = m_pController->MoveAbsolute(m_dStartPosition, GetMaxMoveSpeed());
      if (code != 0) throw CUserException();
      SpyLogWrite(u"INFOS: The stylus is back at the the origin of the measurement.\n");
    }
    // The state is set first and the lock released after it, so whoever waits for the lock finds
    // STATE_DONE.
    m_nState = STATE_DONE;
    lock.unlock();
    m_bBusy = 0;
    SetStatusMessage(CString());
  } catch (CUserException&) {
  } catch (const std::bad_alloc&) {
  }
  if (m_nState == STATE_DONE) return;
  SpyLogPrintf(u"Quantrel 3000: an error occured when measuring a profile of %g mm.\n", GetMeasurementLength());
  if (malformed.IsEmpty())
    ReportControllerResult(u"CIIQuantrel3000::Measure()", code, TRUE);
  else
    SetStatusMessage(malformed);
  // A trace read whole is kept when only the return after it failed.
  if ((code != 0 || !malformed.IsEmpty()) && m_arReadings.empty())
    SpyLogPrintf(u"ERROR: %s, the run ends without a profile: %s", GetName().GetString(), GetStatusMessage().GetString());
  else if (code != 0)
    SpyLogPrintf(u"ERROR: %s, the return after the trace ends: %s", GetName().GetString(), GetStatusMessage().GetString());
  // Set after the status text, so a poll that sees the failure can already read its reason. The
  // readings aren't cleared: ReturnProfile still gives a trace whose return move failed.
  m_nState = STATE_FAILED;
  m_bBusy = 0;
}

CKXMatrix16* CIIQuantrel3000::ReturnProfile() {
  std::lock_guard<std::mutex> lock(m_MeasureLock);
  const int n = static_cast<int>(m_arReadings.size());
  if (n < 4) return nullptr;
  try {
    auto* profile = new CKXMatrix16(n, 1);
    LONG* samples = profile->GetSamples();
    // The readings are stored back to front: with n = 4, sample 0 takes reading 3 and sample 3
    // takes reading 0.
    for (int i = 0; i < n; ++i) samples[i] = m_arReadings[static_cast<size_t>(n - 1 - i)];
    profile->m_dMeasureDuration = static_cast<double>(Now() - m_nStartTime);
    profile->SetDateFromTime(Now());
    const int range = m_nRangeIndex == 0 ? 0 : 1;
    // One count is 30 pm in range 0 and 300 pm in the other, corrected by that range's
    // calibration. With a factor of 1, 1000 counts are 30 nm or 300 nm.
    SetMeasuredProfileAxes(*profile, m_dSpacing, u"mm", (range == 0 ? 30.0 : 300.0) * m_aRangeCalibration[range].Factor(),
                           u"pm", u"pm", 1.0);
    profile->ApplyUnitPreferences(CurrentComputationContext());
    return profile;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (CUserException&) {
    return nullptr;
  }
}

// ---- controller operations ----

BOOL CIIQuantrel3000::PollAxisPositionGaugeReading(double* pdPosition, int* pnStatus, int* pnGauge) {
  // The controller answers position, gauge, status, while this method's parameters run position,
  // status, gauge. A null pointer means the caller doesn't want that value, and on failure none is
  // written.
  double x = 0.0;
  LONG gauge = 0, status = 0;
  const LONG code = m_pController->Poll(&x, &gauge, &status);
  if (code == 0) {
    if (pdPosition) *pdPosition = x;
    if (pnStatus) *pnStatus = static_cast<int>(status);
    if (pnGauge) *pnGauge = static_cast<int>(gauge);
  }
  ReportControllerResult(u"CIIQuantrel3000::PollAxisPositionGaugeReading()", code, FALSE);
  return code == 0;
}

BOOL CIIQuantrel3000::ReadGaugeMm(double* pdGauge, double* pdPosition, int* pnStatus) {
  int gauge = 0;
  if (!PollAxisPositionGaugeReading(pdPosition, pnStatus, &gauge)) return FALSE;
  if (pdGauge) *pdGauge = gauge * GaugeCountMm();
  return TRUE;
}

// The controller's argument runs opposite to the index: range 0 is sent as 1. m_nRangeIndex
// changes only once the controller has accepted, since ReturnProfile takes its scale from it.
BOOL CIIQuantrel3000::SetHighRange(int nRangeIndex) {
  const LONG code = m_pController->SelectRange(nRangeIndex == 0 ? 1 : 0);
  ReportControllerResult(u"CIIQuantrel3000::SetHighRange()", code, TRUE);
  if (code != 0) return FALSE;
  m_nRangeIndex = nRangeIndex;
  return TRUE;
}

BOOL CIIQuantrel3000::DefineCurrentAbsolutePos(double dPosition) {
  const LONG code = m_pController->DefinePosition(dPosition);
  ReportControllerResult(u"CIIQuantrel3000::DefineCurrentAbsolutePos()", code, TRUE);
  if (code != 0) return FALSE;
  Sleep(static_cast<DWORD>(m_nPositionCalibrationSleep.load()));
  return TRUE;
}

BOOL CIIQuantrel3000::DefineCurrentAbsolutePosReinit(double dPosition) {
  if (m_pController->Initialize(1) != 1) return FALSE;
  // The result is kept rather than returned at once, so that the second Initialize is called with
  // the configured mode even if defining the position failed.
  const BOOL defined = DefineCurrentAbsolutePos(dPosition);
  if (m_pController->Initialize(static_cast<SHORT>(m_bSimulation)) != 1) return FALSE;
  Sleep(static_cast<DWORD>(m_nPositionCalibrationSleep.load()));
  return defined;
}

BOOL CIIQuantrel3000::RestoreAbsolutePos() {
  const double last = CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, m_strSection, u"LastPosition", 0.0);
  const LONG code = m_pController->DefinePosition(last);
  ReportControllerResult(u"CIIQuantrel3000::RestoreAbsolutePos()", code, TRUE);
  if (code != 0) return FALSE;
  Sleep(static_cast<DWORD>(m_nPositionCalibrationSleep.load()));
  return TRUE;
}

BOOL CIIQuantrel3000::SaveLastPosition() {
  double x = 0.0;
  if (!PollAxisPositionGaugeReading(&x, nullptr, nullptr)) return FALSE;
  return CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, m_strSection, u"LastPosition", x);
}

// MoveAbsolute wants a target and not a distance, so the delta is added to a fresh reading: at
// 12.5, a delta of -2 goes to 10.5.
BOOL CIIQuantrel3000::Move(double dDelta) {
  m_bBusy = 1;
  double x = 0.0;
  if (!PollAxisPositionGaugeReading(&x, nullptr, nullptr)) {
    // Nothing moves: a flag left set would keep the position edit locked.
    m_bBusy = 0;
    return FALSE;
  }
  const LONG code = m_pController->MoveAbsolute(x + dDelta, m_dSpeed);
  m_bBusy = 0;
  ReportControllerResult(u"CIIQuantrel3000::Move()", code, TRUE);
  return code == 0;
}

// After a successful start m_bBusy stays set, because the motion goes on once the call has
// returned; AbortMeasure stops it and clears the flag.
BOOL CIIQuantrel3000::StartMoving(double dSpeed, SHORT nDirection) {
  m_bBusy = 1;
  const LONG code = m_pController->MoveContinuous(dSpeed, nDirection);
  ReportControllerResult(u"CIIQuantrel3000::StartMoving()", code, TRUE);
  return code == 0;
}

BOOL CIIQuantrel3000::LiftStylus(SHORT nLift) {
  const LONG code = m_pController->LiftStylus(nLift);
  ReportControllerResult(u"CIIQuantrel3000::LiftStylus()", code, TRUE);
  return code == 0;
}

BOOL CIIQuantrel3000::SetPhaseBalance(LONG* pnError) {
  const LONG code = m_pController->PhaseBalance();
  if (pnError) *pnError = code;
  ReportControllerResult(u"CIIQuantrel3000::SetPhaseBalance()", code, TRUE);
  return code == 0;
}

void CIIQuantrel3000::SetMeasurementLength(double dLength) {
  // Coarse spacing is used at 0.5 mm/s, or when fine spacing would need more than kMaxPoints. The
  // extra 1 counts the point at the far end: ten steps need eleven points.
  double spacing = IsNearlyEqual(m_dSpeed, 0.5) ? kCoarseSpacing : kFineSpacing;
  long long count = SaturatedLongLong(dLength / spacing + 1.0);
  if (count > kMaxPoints) spacing = kCoarseSpacing;
  count = SaturatedLongLong(dLength / spacing + 1.0);
  m_dSpacing = spacing;
  m_nPointsCount = static_cast<int>(count);
}

// ---- calibration thread ----

BOOL CIIQuantrel3000::StartCalibrationThread(int nMode) {
  // Both threads drive the same controller and write the same m_nState and m_bBusy, and this one
  // doesn't take m_MeasureLock, so a calibration and a measurement must not overlap.
  JoinWorker(m_CalibrationThread);
  try {
    m_CalibrationThread = std::thread([this, nMode] {
      SpyLogWrite(u"Quantrel 3000: Starting calibration thread.\n");
      SpyLogWrite(Calibrate(nMode) ? u"Quantrel 3000: Normal end of the calibration thread.\n"
                                   : u"Quantrel 3000: Abnormal end of the calibration thread.\n");
    });
  } catch (const std::system_error&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CIIQuantrel3000::Calibrate(int nMode) {
  m_nState = STATE_RUNNING;
  m_bBusy = 1;
  try {
    // Mode 2 alone moves the axis; other modes end at once as done.
    if (nMode == 2) RunCalibrationMoves();
  } catch (CUserException&) {
    SetStatusMessageById(IDS_MEASUREMENT_FAILED);
    m_nState = STATE_FAILED;
    m_bBusy = 0;
    return FALSE;
  }
  m_nState = STATE_DONE;
  m_bBusy = 0;
  return TRUE;
}

// Any refused step throws and ends the sequence. The stylus goes up first, so that no move runs if
// lifting failed. The axis then goes to 0, that spot is defined as the new 0, and the last two
// moves, to the end of kTravel and back to its middle, are measured from it.
void CIIQuantrel3000::RunCalibrationMoves() {
  auto check = [](LONG code) {
    if (code != 0) throw CUserException();
  };
  SetStatusMessageById(IDS_QUANTREL_LIFTING);
  const LONG lifted = m_pController->LiftStylus(1);
  ReportControllerResult(u"CIIQuantrel3000::LiftStylus()", lifted, TRUE);
  check(lifted);
  SetStatusMessageById(IDS_QUANTREL_MOVING_BACK);
  check(m_pController->MoveAbsolute(0.0, GetMaxMoveSpeed()));
  SetStatusMessageById(IDS_QUANTREL_DEFINING_ORIGIN);
  check(m_pController->DefinePosition(0.0));
  SetStatusMessageById(IDS_QUANTREL_MOVING_FORWARD);
  check(m_pController->MoveAbsolute(kTravel, GetMaxMoveSpeed()));
  SetStatusMessageById(IDS_QUANTREL_CENTERING);
  check(m_pController->MoveAbsolute(kTravel / 2, GetMaxMoveSpeed()));
}

// ---- messages ----

CString CIIQuantrel3000::GetControllerErrorText(LONG nCode) {
  // For 1065 the text ends in "01065 (Gauge over range detected)". A code that falls in no range
  // keeps the unknown text.
  const WCHAR* text = u"unknown error";
  if (nCode == 0) text = u"S_OK";
  for (const TErrorRange& r : kErrors)
    if (nCode >= r.nFirst && nCode <= r.nLast) text = r.pszText;
  CString out;
  out.Format(u"%s %05d (%s)", (LoadStringById(IDS_QUANTREL_SOFTWARE_WARNING) + u" ").GetString(),
             static_cast<int>(nCode), text);
  return out;
}

// With code 0, bClear decides whether an older message is wiped; polls pass FALSE so that they
// don't erase one that is still wanted. pszMethod may be null and goes only to the log, not to the
// status text.
void CIIQuantrel3000::ReportControllerResult(const WCHAR* pszMethod, LONG nCode, BOOL bClear) {
  if (nCode == 0) {
    if (bClear) SetStatusMessage(CString());
    return;
  }
  const CString prefix = pszMethod ? CString(pszMethod) + u": " : CString();
  if (nCode == QUANTREL_TIMEOUT_ERROR) {
    // A move or trace overran its bound: the link is dropped, a poll would only wait again.
    const CString detail =
        FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, static_cast<int>(std::min<long long>(QuantrelTimedOutReplyBytes(), 0x7FFFFFFF)));
    SetStatusMessage(detail);
    SpyLogPrintf(u"ERROR: %s %s\n", prefix.GetString(), detail.GetString());
    return;
  }
  // The controller is polled directly and not through PollAxisPositionGaugeReading, which reports
  // its errors here: a failing poll would make the two call each other without end.
  double x = 0.0;
  LONG gauge = 0, status = 0;
  CString statusText = u"unavailable";
  if (m_pController && m_pController->Poll(&x, &gauge, &status) == 0) {
    CString names;
    // Each set bit adds its name: status 12 (0x0C) gives "Right Hardware Stop | Left Hardware Stop
    // (00000012)", with the number in decimal.
    const struct {
      LONG nBit;
      const WCHAR* pszName;
    } bits[] = {{0x04, u"Right Hardware Stop"}, {0x08, u"Left Hardware Stop"}, {0x01, u"Stylus Over-Range"}};
    for (const auto& b : bits)
      if (status & b.nBit) names += (names.IsEmpty() ? CString() : CString(u" | ")) + b.pszName;
    statusText.Format(u"%s (%08d)", names.GetString(), static_cast<int>(status));
  }
  const CString detail = GetControllerErrorText(nCode) + u" Status: " + statusText;
  SetStatusMessage(detail);
  SpyLogPrintf(u"ERROR: %s %s\n", prefix.GetString(), detail.GetString());
}

CString CIIQuantrel3000::GetStatusMessage() const {
  std::lock_guard<std::mutex> lock(m_StatusLock);
  return CString(m_strStatusMessage.GetString());
}

void CIIQuantrel3000::SetStatusMessage(const CString& strText) {
  // Copied before the lock is taken, which keeps the time under it short. The status text has its
  // own lock because Measure writes it while holding m_MeasureLock for a whole trace.
  CString copy(strText.GetString());
  std::lock_guard<std::mutex> lock(m_StatusLock);
  m_strStatusMessage = copy;
}

void CIIQuantrel3000::SetStatusMessageById(UINT nId) { SetStatusMessage(LoadStringById(nId)); }

CString CIIQuantrel3000::GetRemainingTimeText() {
  const double length = GetMeasurementLength();
  if (m_nState != STATE_RUNNING || !(length > 0.0)) return CString();
  double x = 0.0;
  LONG gauge = 0, status = 0;
  const LONG code = m_pController->Poll(&x, &gauge, &status);
  ReportControllerResult(u"CIIQuantrel3000::PollAxisPositionGaugeReading()", code, FALSE);
  if (code != 0) return CString();
  // Share of the length covered so far. Up to 5 % no estimate is given, as the division would blow
  // up a small error. After 30 s at a quarter of the way, the total is 120 s and 90 s remain,
  // which shows as 1 minute because 90 / 60 is cut to a whole number.
  const double fraction = (x - m_dStartPosition) / length;
  if (!(fraction > 0.05 && fraction <= 1.0)) return CString();
  const std::int64_t now = Now();
  const LONG total = RoundToLong(static_cast<double>(now - m_nStartTime) / fraction);
  const std::int64_t remaining = m_nStartTime + total - now;
  if (remaining > 60)
    return FormatNumberWithPrefs(static_cast<double>(remaining / 60)) + u" " + LoadStringById(IDS_MINUTES_LEFT);
  return FormatNumberWithPrefs(static_cast<double>(remaining)) + u" " + LoadStringById(IDS_SECONDS_LEFT);
}

// ---- settings ----

BOOL CIIQuantrel3000::SelectStylusByColour(int nColourCode) {
  // An unknown code leaves m_Stylus untouched, so a bad stored value keeps the current stylus.
  for (const TQuantrelStylus& s : kQuantrelStyli)
    if (s.nColourCode == nColourCode) {
      m_Stylus = s;
      return TRUE;
    }
  return FALSE;
}

void CIIQuantrel3000::LoadCalibrationSettings() {
  const CString c = CalibrationSection(m_strSection);
  SelectStylusByColour(static_cast<int>(ShellGetProfileInt(c, u"StylusColour", m_Stylus.nColourCode)));
  // kAbsent fails the test below just as a bad number does, so the member keeps its value in both
  // cases.
  const int range = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, c, u"HighRange", kAbsent);
  if (range == 0 || range == 1) m_nRangeIndex = range;
  const double speed = CRegistryHelpers::ReadUserRegistryDouble(c, u"Speed", m_dSpeed);
  if (speed > 0.0 && speed < GetMaxMoveSpeed()) m_dSpeed = speed;
  // The gauge calibration is under HKEY_LOCAL_MACHINE, shared by the machine's users, while the
  // range choice above is per user. The member's present value is passed as the default for a
  // missing entry.
  for (int r = 0; r < 2; ++r) {
    const CString key = RangeSection(m_strSection, r);
    TQuantrelRangeCalibration& cal = m_aRangeCalibration[r];
    cal.dExpected = CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, key, u"ExpectedCalibration", cal.dExpected);
    cal.dMeasured = CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, key, u"MeasuredCalibration", cal.dMeasured);
    cal.strComment = CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, key, u"Comment", cal.strComment);
  }
}

void CIIQuantrel3000::SaveCalibrationSettings() {
  const CString c = CalibrationSection(m_strSection);
  ShellWriteProfileInt(c, u"StylusColour", m_Stylus.nColourCode);
  if (m_nRangeIndex == 0 || m_nRangeIndex == 1)
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, c, u"HighRange", m_nRangeIndex);
  CRegistryHelpers::WriteUserRegistryDouble(c, u"Speed", m_dSpeed);
  for (int r = 0; r < 2; ++r) {
    const TQuantrelRangeCalibration& cal = m_aRangeCalibration[r];
    // An uncalibrated range is skipped, so its stored pair isn't overwritten.
    if (!cal.IsCalibrated()) continue;
    // A range's pair and comment go in together: an interrupted write keeps the old calibration whole.
    CRegistryWriteGroup group;
    const CString key = RangeSection(m_strSection, r);
    CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, key, u"ExpectedCalibration", cal.dExpected);
    CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, key, u"MeasuredCalibration", cal.dMeasured);
    CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, key, u"Comment", cal.strComment);
  }
}

void CIIQuantrel3000::LoadMeasurementSettings() {
  const CString& s = m_strSection;
  SelectStylusByColour(static_cast<int>(ShellGetProfileInt(s, u"StylusColour", m_Stylus.nColourCode)));
  const int range = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, s, u"HighRange", kAbsent);
  if (range == 0 || range == 1) m_nRangeIndex = range;
  const double speed = CRegistryHelpers::ReadUserRegistryDouble(s, u"Speed", m_dSpeed);
  if (speed > 0.0 && speed < GetMaxMoveSpeed()) m_dSpeed = speed;
  const int points = static_cast<int>(ShellGetProfileInt(s, u"PointsCount", m_nPointsCount.load()));
  if (points > 0 && points < kMaxPoints) m_nPointsCount = points;
  const double spacing = CRegistryHelpers::ReadUserRegistryDouble(s, u"Spacing", m_dSpacing);
  // Only the two spacings that SetMeasurementLength can choose are accepted; anything else keeps
  // the current one.
  if (spacing == kFineSpacing || spacing == kCoarseSpacing) m_dSpacing = spacing;
  const int origin = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, s, u"ReturnOrigin", kAbsent);
  if (origin == 0 || origin == 1) m_bReturnOrigin = origin;
  const int still = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, s, u"StaticMeasurement", kAbsent);
  if (still == 0 || still == 1) m_bStaticMeasurement = still;
  const int sleep = static_cast<int>(ShellGetProfileInt(s, u"PositionCalibrationSleep",
                                                        m_nPositionCalibrationSleep.load()));
  // Unlike the settings above, a value out of bounds is replaced by a fixed one and not by the
  // current value: 45000 becomes 3000. The length below is treated the same way, with 1.0.
  m_nPositionCalibrationSleep = sleep >= 0 && sleep <= 30000 ? sleep : 3000;
  const double length = CRegistryHelpers::ReadUserRegistryDouble(s, u"StepHeightCalibrationLength", m_dStepHeightCalibrationLength);
  m_dStepHeightCalibrationLength = length >= 0.1 && length <= 15.0 ? length : 1.0;
}

void CIIQuantrel3000::SaveMeasurementSettings() {
  const CString& s = m_strSection;
  ShellWriteProfileInt(s, u"StylusColour", m_Stylus.nColourCode);
  if (m_nRangeIndex == 0 || m_nRangeIndex == 1)
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, s, u"HighRange", m_nRangeIndex);
  CRegistryHelpers::WriteUserRegistryDouble(s, u"Speed", m_dSpeed);
  ShellWriteProfileInt(s, u"PointsCount", m_nPointsCount);
  CRegistryHelpers::WriteUserRegistryDouble(s, u"Spacing", m_dSpacing);
  if (m_bReturnOrigin == 0 || m_bReturnOrigin == 1)
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, s, u"ReturnOrigin", m_bReturnOrigin);
  if (m_bStaticMeasurement == 0 || m_bStaticMeasurement == 1)
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, s, u"StaticMeasurement", m_bStaticMeasurement);
}
