// Drivers that reach their profiler through the gauge and scan driver library. The library owns the
// port, a reader thread and a command queue; it answers each command by posting a message to the
// dialog that runs for the driver. The driver reads the dialog's current choices (magnification,
// speed, length) through the dialog interface below, which the dialogs' library implements.
#pragma once

#include <memory>

#include "BrovellaLibrary.h"
#include "CString.h"
#include "InstrumentInterfaceObject.h"

class CStringArray;

// Messages of the gauge protocol, as the dialogs' maps and the library's calls use them.
constexpr UINT WM_GAUGE_MOVE_WEST = 0x0400 + 3;     // 1027
constexpr UINT WM_GAUGE_MOVE_EAST = 0x0400 + 4;     // 1028
constexpr UINT WM_GAUGE_MOVE_NORTH = 0x0400 + 5;    // 1029
constexpr UINT WM_GAUGE_MOVE_SOUTH = 0x0400 + 6;    // 1030
constexpr UINT WM_GAUGE_SCAN_END = 0x0400 + 11;     // 1035
constexpr UINT WM_GAUGE_POSITION = 0x0400 + 12;     // 1036
constexpr UINT WM_GAUGE_ALTITUDE = 0x0400 + 13;     // 1037
constexpr UINT WM_GAUGE_MOVE_RELEASE = 0x0400 + 15; // 1039
constexpr UINT WM_GAUGE_MOVE_END = 0x0400 + 16;     // 1040
constexpr UINT WM_GAUGE_PREMOVE_END = 0x0400 + 32;  // 1056
constexpr UINT WM_GAUGE_LINK_FAILED = 1225;
// The library gave up a command: wParam says why (0: dropped by a stop or refused, no reason of the
// run's), lParam the bytes received since it went out.
constexpr UINT WM_GAUGE_NOT_CONFIRMED = 1224;
// The same reasons come with 1225, the link's failure.
constexpr WPARAM GAUGE_END_TIME_OUT = 1;         // past its time bound, or no value within the silence period
constexpr WPARAM GAUGE_END_TOO_MANY_VALUES = 2;  // values well past the scan's count
constexpr WPARAM GAUGE_END_MALFORMED = 3;        // bytes of no frame on the line
constexpr WPARAM GAUGE_END_NO_MEMORY = 4;        // the library could not hold what came
constexpr WPARAM GAUGE_END_UNASKED = 5;          // a stop acknowledged that no stop sent on the link awaited
constexpr UINT IDT_GAUGE_POLL = 1;
constexpr UINT GAUGE_POLL_MS = 250;

enum { GAUGE_EAST = 0, GAUGE_WEST = 1, GAUGE_NORTH = 2, GAUGE_SOUTH = 3 };

// What a Type2 driver reads from and tells its dialog.
class IType2Dialog {
 public:
  virtual ~IType2Dialog() = default;
  // The window that receives the library's messages.
  virtual HWND GaugeWindow() const = 0;
  // Starts (or restarts) the gauge poll timer.
  virtual void RestartPolling() = 0;
  // The move buttons' states changed, or the speed label did: the dialog shows them.
  virtual void RefreshGaugeControls() {}
  // The dialog is the scan dialog (it has move buttons).
  virtual BOOL HasMoveButtons() const { return FALSE; }

  CString m_strAmplification;  // current magnification label
  CString m_strSpeed;          // current speed label
  double m_dLength = 4.8;      // traverse length in the shown unit
  CString m_strLengthUnit = u"mm";
  double m_dDeadDistance = 0.0;
  BOOL m_bCalibrationMode = FALSE;
  int m_nCalibrationKind = 0;
  double m_dSpeedCalibration = 1.0;  // the speed record's value
  BOOL m_bMove[4] = {FALSE, FALSE, FALSE, FALSE};
};

// Makes and runs a dialog of a Type2 driver; installed by the dialogs' library. Returns the modal
// result. Calibration is offered once its runner is installed.
using Type2DialogRunner = INT_PTR (*)(class CInstrumentInterfaceObjectType2* pDriver, CWnd* pParent);
void SetType2MeasurementRunner(Type2DialogRunner pfnRunner);
void SetType2CalibrationRunner(Type2DialogRunner pfnRunner);

class CInstrumentInterfaceObjectType2 : public CInstrumentInterfaceObject {
 public:
  CInstrumentInterfaceObjectType2();
  ~CInstrumentInterfaceObjectType2() override;

  BOOL OpenMeasurementDialog(CWnd* pParent) override;
  BOOL OpenCalibrationDialog(CWnd* pParent) override;
  BOOL StartMeasurement() override;
  BOOL AbortMeasure() override;
  BOOL HasReceivedData() override { return m_bAcquiring; }
  // StartCom on "COM<index + 1>"; an index outside 0-254 has no port number and fails.
  BOOL InitComPort() override;
  BOOL CanCalibrate() const override;

  virtual BOOL GetInfoForWrite(const CString& strFunction) = 0;
  virtual void GetInfo() {}
  // A zeroed array of n values, the first nCopied filled by the library; null on failure.
  virtual std::unique_ptr<int[]> ReadScanValues(int n, int& nCopied) = 0;
  // What the drivers' ReadScanValues share: a zeroed array of n values of which the library fills at
  // most nAsked (n, or n - 1 for the drivers that leave the last point); null when it fills none.
  // With a driver name, a short read is logged as that driver's warning.
  std::unique_ptr<int[]> ReadLibraryValues(int n, int nAsked, int& nCopied, const WCHAR* pszDriver = nullptr);
  virtual BOOL HasComProtocolSetting() const { return FALSE; }
  virtual BOOL HasMainsFrequencySetting() const { return FALSE; }
  virtual BOOL CanMoveEast() const { return FALSE; }
  virtual BOOL CanMoveWest() const { return FALSE; }
  virtual BOOL CanMoveNorth() const { return FALSE; }
  virtual BOOL CanMoveSouth() const { return FALSE; }
  virtual void GetDefaultMagnification(CString& strOut) const = 0;
  virtual int GetMagnificationCount() const = 0;
  virtual void GetMagnifications(CStringArray& arr) const = 0;
  // The magnifications that a calibration of strLabel also marks, in list order; pCountMinusOne gets
  // the list's count less one.
  virtual void GetNeighbourMagnifications(const CString& strLabel, CStringArray& arrOut, int* pCountMinusOne) const = 0;
  virtual void GetDefaultSpeed(CString& strOut) const = 0;
  virtual int GetSpeedCount() const = 0;
  virtual void GetSpeeds(CStringArray& arr) const = 0;
  virtual double GetZResolution() const = 0;
  virtual BOOL SendMagnification() { return FALSE; }
  virtual BOOL PrepareMeasure() = 0;
  // Queues a move of the signed distance (mm) that posts nMessage at its end; FALSE when not offered.
  virtual BOOL MoveGaugeMm(HWND /*hWnd*/, UINT /*nMessage*/, const CString& /*strLabel*/, double /*dMm*/) {
    return FALSE;
  }
  // Points travelled by the last scan, run-up included.
  virtual int GetTotalTravel() const { return 0; }

  BOOL LoadGaugeLibrary() { return m_Library.Load(TRUE); }
  void StopMeasurement();
  int GetAltitude() { return m_Library.GetAltitude(); }
  BOOL AskForGaugePosition();
  BOOL AskForGaugeAltitude();
  BOOL SendFunction(UINT nStringId);
  BOOL MoveEast();
  BOOL MoveWest();
  BOOL MoveNorth();
  BOOL MoveSouth();
  int IndexOfSpeed(const CString& strLabel) const;
  void SetComFrequency(int nHertz);
  void SetComProtocol(int nProtocol);

  IType2Dialog* m_pDialog = nullptr;
  BOOL m_bAcquiring = FALSE;
  double m_dMinLength = 0.25;
  double m_dMaxLength = 120.0;
  CBrovella m_Library;
  int m_nComProtocol = 1;
  int m_nComFrequency = 50;
  double m_dZFactor = 1.0;
  double m_dStep = 0.0;  // µm between two points of the next scan
  int m_nSpeedWord = 0;
  int m_nPointCount = 0;
  // A run ended on a fault: the link is started again before the next one (a line that hung up stays
  // dead until it is reopened).
  BOOL m_bRelink = FALSE;

 protected:
  BOOL OpenDialog(CWnd* pParent, Type2DialogRunner pfnRunner);
};

// Rounds half away from zero with the drivers' bias.
int RoundGauge(double x);

// Fills arrOut with the two labels of arrAll below strLabel and the two above, strLabel left out; a
// label not in the list counts as the first.
void AddNeighbourLabels(const CStringArray& arrAll, const CString& strLabel, CStringArray& arrOut);

// The speed ratio "SmRatio" of the gauge-library drivers; 1.0 when absent or not a finite positive number.
double ReadGaugeSpeedRatio();
