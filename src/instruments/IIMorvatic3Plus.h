// The Morvatic 3+ (id 11) and Morvatic 25 (id 24) roughness testers: one profile sent as a binary
// block of height increments over a 9600 baud 8N1 line, on request (after a wake-up) or on its own.
#pragma once

#include <vector>

#include "CommPort.h"
#include "InstrumentInterfaceObjectType1.h"

class CIIMorvatic3Plus : public CInstrumentInterfaceObjectType1 {
 public:
  explicit CIIMorvatic3Plus(int nId);
  ~CIIMorvatic3Plus() override;

  BOOL StartMeasurement() override;
  BOOL WaitForMeasure() override;
  BOOL AbortMeasure() override;
  BOOL IsDataAvailable() override;
  BOOL FetchData() override;
  CKXMatrix16* ReturnProfile() override;
  BOOL HasReceivedData() override { return !m_Buffer.empty(); }
  ULONGLONG BytesReceived() const override { return m_Buffer.size(); }
  BOOL InitComPort() override;
  BOOL CanStartMeasurement() override { return TRUE; }
  virtual void WakeUp();
  virtual void ClosePort();

  DCB m_SavedState{};
  std::vector<BYTE> m_Buffer;
  // The block came whole, closed by its trailer: only then is there a profile.
  bool m_bComplete = false;
  // The block's step ends this long after it began (the request, or the first bytes of a measurement
  // started on the instrument), plus twice the time the block it announces takes on the line, however
  // much the line talks meanwhile.
  int m_nStepTimeoutMs = 60000;
  DWORD m_dwStepStart = 0;
  bool m_bStepTimed = false;

 private:
  void RaiseRts();
  BOOL StepOverdue() const;
};
