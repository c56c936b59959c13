// The Quantrel 3000 stylus step-height profiler, driven through its outside instrument controller.
// Long operations (a trace, the calibration of the traverse) run on worker threads of the driver;
// the dialogs read their progress from the state and the status message on timers. The driver keeps
// the stylus, speed, range and length settings and the calibration of both gauge ranges.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "InstrumentInterfaceObject.h"
#include "QuantrelController.h"

class CIIQuantrel3000;
class IQuantrelController;
class CWnd;

struct TQuantrelRangeCalibration {
  double dExpected = 0.0;  // mm
  double dMeasured = 0.0;  // mm
  CString strComment;
  LONG nReserved1 = 0;
  LONG nReserved2 = 0;
  BOOL IsCalibrated() const { return dExpected > 0.0 && dMeasured > 0.0; }
  double Factor() const { return IsCalibrated() ? dExpected / dMeasured : 1.0; }
};

struct TQuantrelStylus {
  double dTipSize = 0.0;   // mm
  int nColourCode = 0;
  double dMaxSpeed = 0.0;  // mm/s
  double dMaxForce = 0.0;  // uN
  int nDescriptionId = 0;
};

struct TQuantrelSpeed {
  double dMm;    // mm/s
  double dInch;  // inch/s
};

constexpr int QUANTREL_STYLUS_COUNT = 5;
extern const TQuantrelStylus kQuantrelStyli[QUANTREL_STYLUS_COUNT];
constexpr int QUANTREL_SPEED_COUNT = 6;
extern const TQuantrelSpeed kQuantrelSpeeds[QUANTREL_SPEED_COUNT];

// Runs a dialog of the driver modally (measurement IDD_MEASUREMENT_QUANTREL, calibration); installed
// by the dialogs' library. Returns the dialog's end code.
using Quantrel3000DialogRunner = INT_PTR (*)(CIIQuantrel3000* pDriver, CWnd* pParent);
void SetQuantrel3000DialogRunners(Quantrel3000DialogRunner pfnMeasurement, Quantrel3000DialogRunner pfnCalibration);

class CIIQuantrel3000 : public CInstrumentInterfaceObject {
 public:
  enum { STATE_IDLE = 0, STATE_FAILED = 1, STATE_RUNNING = 2, STATE_RETURNING = 3, STATE_DONE = 4 };
  static constexpr int kId = 21;
  static constexpr double kLowCount = 3e-8;   // mm per gauge count
  static constexpr double kHighCount = 3e-7;
  static constexpr int kMaxPoints = 120000;
  static constexpr double kFineSpacing = 0.00005;
  static constexpr double kCoarseSpacing = 0.0005;
  static constexpr double kTravel = QUANTREL_TRAVEL_MM;

  // Throws CUserException when the controller cannot be created or does not become ready.
  CIIQuantrel3000();
  ~CIIQuantrel3000() override;

  BOOL OpenMeasurementDialog(CWnd* pParent) override;
  BOOL OpenCalibrationDialog(CWnd* pParent) override;
  BOOL CanDownload() const override { return FALSE; }
  // Until the calibration dialog is installed there is nothing to calibrate with.
  BOOL CanCalibrate() const override;
  BOOL StartMeasurement() override;
  BOOL WaitForMeasure() override;
  BOOL AbortMeasure() override;
  BOOL IsDataAvailable() override;
  BOOL FetchData() override { return m_nState == STATE_DONE; }
  CKXMatrix16* ReturnProfile() override;
  BOOL HasReceivedData() override;
  BOOL InitComPort() override { return FALSE; }

  // ---- controller operations ----
  IQuantrelController* Controller() const { return m_pController; }
  BOOL PollAxisPositionGaugeReading(double* pdPosition, int* pnStatus, int* pnGauge);
  BOOL ReadGaugeMm(double* pdGauge, double* pdPosition = nullptr, int* pnStatus = nullptr);
  BOOL SetHighRange(int nRangeIndex);
  BOOL DefineCurrentAbsolutePos(double dPosition);
  BOOL DefineCurrentAbsolutePosReinit(double dPosition);
  BOOL RestoreAbsolutePos();
  BOOL SaveLastPosition();
  BOOL Move(double dDelta);
  BOOL StartMoving(double dSpeed, SHORT nDirection);
  BOOL LiftStylus(SHORT nLift);
  BOOL SetPhaseBalance(LONG* pnError);
  void SetMeasurementLength(double dLength);
  double GetMaxMoveSpeed() const { return m_bSimulation ? 1.0 : 1.75; }
  double GetMeasurementLength() const { return (m_nPointsCount - 1) * m_dSpacing; }
  BOOL StartCalibrationThread(int nMode);
  BOOL Calibrate(int nMode);

  // ---- messages ----
  static CString GetControllerErrorText(LONG nCode);
  // The error text of the code with the status, into the status message and the log on error.
  void ReportControllerResult(const WCHAR* pszMethod, LONG nCode, BOOL bClear);
  CString GetStatusMessage() const;
  void SetStatusMessage(const CString& strText);
  void SetStatusMessageById(UINT nId);
  CString GetRemainingTimeText();

  // ---- settings ----
  void LoadCalibrationSettings();
  void SaveCalibrationSettings();
  void LoadMeasurementSettings();
  void SaveMeasurementSettings();
  // Copies the table's row of that colour code; FALSE (stylus kept) when none has it.
  BOOL SelectStylusByColour(int nColourCode);
  double GaugeCountMm() const { return m_nRangeIndex == 0 ? kLowCount : kHighCount; }

  // Shared with the dialogs and the worker threads: each value is read and written whole.
  std::atomic<double> m_dSpeed{0.1};
  std::atomic<int> m_bReturnOrigin{0};
  std::atomic<int> m_bStaticMeasurement{0};
  std::atomic<int> m_nPointsCount{20001};
  std::atomic<double> m_dSpacing{kFineSpacing};
  TQuantrelStylus m_Stylus;
  TQuantrelRangeCalibration m_aRangeCalibration[2];
  std::atomic<double> m_dStepHeightCalibrationLength{1.0};
  std::atomic<int> m_nPositionCalibrationSleep{1000};
  std::atomic<int> m_nRangeIndex{1};
  std::atomic<std::int64_t> m_nStartTime{0};
  int m_bSimulation = 0;
  std::vector<LONG> m_arReadings;
  std::atomic<double> m_dStartPosition{0.0};
  std::atomic<int> m_bBusy{0};
  std::atomic<int> m_nState{STATE_IDLE};

 protected:
  void Measure();
  void RunCalibrationMoves();
  // Joins a worker that has ended (or waits for it), so a new one may start.
  static void JoinWorker(std::thread& worker);

  IQuantrelController* m_pController = nullptr;
  std::mutex m_MeasureLock;
  mutable std::mutex m_StatusLock;
  CString m_strStatusMessage;
  std::thread m_MeasureThread;
  std::thread m_CalibrationThread;
};
