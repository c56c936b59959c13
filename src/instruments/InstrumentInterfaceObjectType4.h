// Drivers whose port settings the user chooses among what the instrument allows: raw port I/O for a
// polled exchange, the settings kept in the driver's profile section, and a traverse length with
// bounds. The measurement dialog polls them from its timers.
#pragma once

#include <vector>

#include "CommPort.h"
#include "InstrumentInterfaceObjectType1.h"
#include "LineTime.h"

class CKXObject;

// Makes the measurement dialog of a Type4 driver on the parent; installed by the dialogs' library.
void SetType4DialogFactory(InstrumentDialogFactory pfnFactory);
InstrumentDialogFactory GetType4DialogFactory();

class CInstrumentInterfaceObjectType4 : public CInstrumentInterfaceObject {
 public:
  ~CInstrumentInterfaceObjectType4() override;

  // Opens "COM<n>" with the current settings; a failure is logged, leaves the port closed and
  // returns FALSE.
  BOOL InitComPort() override;
  // The data received in download mode, as a new studiable owned by the caller, or null.
  virtual CKXObject* ReturnProfileSeries() = 0;
  virtual double GetTraverseLength() const { return m_dTraverseLength; }
  // FALSE, and nothing changed, outside [minimum, maximum].
  virtual BOOL SetTraverseLength(double dLength);

  void LoadPortSettings();
  void SavePortSettings() const;
  // Bytes written, 0 on failure.
  int WritePort(const void* pBytes, int nCount);
  // What waits on the port, at most nMax bytes; 0 when nothing waits or on failure. Never blocks.
  int ReadPort(void* pBuffer, int nMax);
  // Everything waiting, appended to data; the count appended.
  int ReadAllPending(std::vector<BYTE>& data);
  void ClosePort();
  BOOL IsPortOpen() const { return m_hPort != nullptr; }

  int GetComSpeed() const { return m_nComSpeed; }
  void SetComSpeed(int n) { m_nComSpeed = n; }
  char GetComParity() const { return m_cComParity; }
  void SetComParity(char c) { m_cComParity = c; }
  int GetComBitsData() const { return m_nComBitsData; }
  void SetComBitsData(int n) { m_nComBitsData = n; }
  int GetComBitsStop() const { return m_nComBitsStop; }
  void SetComBitsStop(int n) { m_nComBitsStop = n; }
  // Every byte ReadPort and ReadAllPending have read since the driver was made: the dialog's data
  // time-out counts silence by it.
  unsigned long long GetBytesRead() const { return m_nBytesRead; }

  // Why the last run ended without a result, as the dialog shows it; empty unless it failed.
  CString m_strFailure;
  // The clock of the exchange's time bounds; tests replace it.
  virtual DWORD Now() const;
  // End the run without a result: the reason kept for the dialog and written to the trace.
  void FailRun(const CString& strWhy);
  void FailTimeout(unsigned long long nBytes);
  void FailMalformed(int nStep);
  void FailErrorCode(int nCode);

  int m_nPollPeriod = 500;
  int m_nDataTimeout = 50000;
  HANDLE m_hPort = nullptr;
  DCB m_SavedState{};
  std::vector<int> m_arrAllowedPorts;
  std::vector<int> m_arrAllowedSpeeds;
  std::vector<char> m_arrAllowedParities;
  std::vector<int> m_arrAllowedStopBits;
  std::vector<int> m_arrAllowedDataBits;
  int m_nComSpeed = 9600;
  char m_cComParity = 'E';
  int m_nComBitsData = 7;
  int m_nComBitsStop = 1;
  BOOL m_bXon = FALSE;
  double m_dMinTraverseLength = 0.0;
  double m_dMaxTraverseLength = 0.0;
  double m_dTraverseLength = 0.0;
  CString m_strStatusText;

 protected:
  // Each step of an exchange has the data time-out from its start, plus the time of what it is known
  // to carry at the configured speed, however much the line talks meanwhile: a flood ends a run as
  // soon as silence does. A step that heard nothing is the dialog's silence time-out's to end. nBytes
  // counts the run's bytes so far.
  void BeginStep(unsigned long long nBytes) {
    m_dwStepStart = Now();
    m_nStepBytes = nBytes;
    m_nStepCarries = 0;
    m_bStepTimed = TRUE;
  }
  // The current step's answer is nBytes long, as far as it has told.
  void StepCarries(unsigned long long nBytes) { m_nStepCarries = nBytes; }
  long long StepBound() const {
    return StepBoundMs(m_nStepCarries, m_nComSpeed, LineBitsPerChar(m_nComBitsData, m_cComParity, m_nComBitsStop),
                       m_nDataTimeout);
  }
  BOOL StepOverdue(unsigned long long nBytes) const {
    const long long bound = StepBound();
    return m_bStepTimed && nBytes != m_nStepBytes && bound > 0 && static_cast<long long>(Now() - m_dwStepStart) > bound;
  }

  unsigned long long m_nBytesRead = 0;
  DWORD m_dwStepStart = 0;
  BOOL m_bStepTimed = FALSE;  // a run's step began: its time-out counts
  unsigned long long m_nStepBytes = 0;
  unsigned long long m_nStepCarries = 0;
};
