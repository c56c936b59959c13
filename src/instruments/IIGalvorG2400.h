// The Galvor Tester G2400 (id 19): a polled text-command exchange over a serial port the user
// configures. Direct mode measures one profile now and receives its heights as text; off-line mode
// downloads every profile stored in the instrument, one binary block each, as a series. One step of
// the exchange runs at each tick of the measurement dialog, on whatever bytes have arrived.
#pragma once

#include <memory>
#include <vector>

#include "InstrumentInterfaceObjectType4.h"

class CKXMatrix16Series;

class CIIGalvorG2400 : public CInstrumentInterfaceObjectType4 {
 public:
  CIIGalvorG2400();
  ~CIIGalvorG2400() override;

  BOOL OpenMeasurementDialog(CWnd* pParent) override;
  // Direct mode.
  BOOL StartMeasurement() override;
  // Off-line mode: downloads the stored profiles.
  BOOL WaitForMeasure() override;
  BOOL AbortMeasure() override;
  BOOL IsDataAvailable() override { return IsPortOpen(); }
  // One step; TRUE when the job is finished (with or without a result).
  BOOL FetchData() override;
  CKXMatrix16* ReturnProfile() override;
  BOOL HasReceivedData() override { return m_nReceived > 0; }
  BOOL CanCalibrate() const override { return FALSE; }
  CKXObject* ReturnProfileSeries() override;

  void ResetSettings();

  enum { MODE_IDLE = 0, MODE_DOWNLOAD = 1, MODE_MEASURE = 2 };
  // The unread part beyond which a job ends as an error.
  static constexpr size_t MAX_UNREAD = 4u << 20;

  std::vector<BYTE> m_Buffer;  // bytes not yet dropped; m_nReadPos indexes it
  size_t m_nReadPos = 0;
  unsigned long long m_nReceived = 0;  // bytes received since the job started
  int m_nMode = MODE_IDLE;
  // The job went through every step of its exchange: only then is there a result.
  bool m_bComplete = false;
  bool m_bConnected = false;
  int m_nPhase = 0;
  std::vector<double> m_arrValues;  // heights of a direct measurement, µm
  CString m_strVerticalUnit;
  int m_nRangeCode = 0;
  int m_nProfileTotal = 0;
  int m_nCurrentProfile = 0;
  std::unique_ptr<CKXMatrix16Series> m_pSeries;

  // Shared by the instances: the wake-up's unanswered steps and the character tried.
  static int s_nWakeUpRetries;
  static short s_nWakeUpIndex;

 private:
  void ReadAvailableBytes();
  void SendCommand(const char* pszText);
  void SendParameter(const CString& strText);
  BOOL WakeUp();
  BOOL StepMeasurement();
  BOOL StepDownload();
  // The error code (1 to 4) of an error answer waiting, else 0.
  int CheckErrorAnswer();
  void Next() { ++m_nPhase; }
  const BYTE* Unread() const { return m_Buffer.data() + m_nReadPos; }
  size_t UnreadSize() const { return m_Buffer.size() - m_nReadPos; }
  void Consume(size_t n);
  void ResetJob(int nMode);

  int ExpectCrLf();
  int ExpectCrLfCrLf();
  int ParseMessAnswer();
  int ParsePoutAnswer();
  int ParseSmbdAnswer();
  int ParseSpnrAnswer();
  int ParseSpixAnswer();
  int ParseSkopAnswer();
};
