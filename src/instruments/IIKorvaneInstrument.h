// What the Korvane roughness testers have in common: the serial port opened with the user's settings
// for a polled exchange, the norms with their traverse lengths, the settings of the simplified
// measurement dialog, and the line and the clock that tests replace.
#pragma once

#include <vector>

#include "InstrumentInterfaceObjectType4.h"

// What the creator gives the measurement dialogs and takes back from them.
struct TKorvaneDialogData {
  BOOL bSimplified = FALSE;
  CString strComment;
  // The simplified dialog's lists and selections.
  std::vector<CString> arrLogos;
  std::vector<CString> arrUsers;
  int nLogo = 0;
  int nUser = 0;
  int nCutoff = 0;
};

class CIIKorvaneInstrument : public CInstrumentInterfaceObjectType4 {
 public:
  enum { NORM_ISO_DIN = 0, NORM_JIS = 1, NORM_ISO12085 = 2 };

  // The instrument's id, name (its settings under "Profilers\<name>") and picture.
  CIIKorvaneInstrument(int nInstrumentId, const CString& strName, int nPictureId);

  // Opens the port with the current settings, reads return at once with what waits; a failure is
  // logged and leaves the port closed.
  BOOL InitComPort() override;
  // Ends the instrument's exchange and closes the port.
  virtual void Disconnect() { ClosePort(); }
  BOOL AbortMeasure() override;
  BOOL IsDataAvailable() override { return IsPortOpen(); }
  BOOL HasReceivedData() override { return !m_arReceived.empty(); }
  CKXObject* ReturnProfileSeries() override { return nullptr; }
  BOOL CanCalibrate() const override { return TRUE; }

  virtual void SetNorm(int nNorm) = 0;
  int GetNorm() const { return m_nNorm; }
  const std::vector<double>& GetLengths() const { return m_arLengths; }
  // The current length's place in the norm's list.
  virtual int CurrentLengthIndex() const = 0;
  virtual BOOL CanIso12085() const = 0;
  // Whether the instrument takes ISO 12085: a recent answer kept in the registry unless bProbe.
  virtual BOOL DetectIso12085(BOOL bProbe) = 0;

  // The comment and, for the simplified dialog, its logos, users and cut-off, in the driver's section.
  void LoadDialogData(TKorvaneDialogData& data) const;
  void SaveDialogData(const TKorvaneDialogData& data) const;

  // Time and the line, replaceable by tests and benchmarks.
  virtual void Wait(DWORD dwMs);
  virtual int ReceiveBytes(BYTE* pBuffer, int nMax);
  virtual int SendBytes(const BYTE* pBytes, int nCount);

  std::vector<double> m_arLengths;
  int m_nNorm = NORM_ISO_DIN;
  std::vector<BYTE> m_arReceived;

 protected:
  // The kept answer about ISO 12085 into bCan when it comes from a probe of the same day of the month
  // less than two days before now; FALSE, bCan untouched, when there is none so recent.
  BOOL RecentIso12085Answer(LONGLONG now, BOOL& bCan) const;
  // A successful probe's answer, kept with its time.
  void KeepIso12085Answer(LONGLONG now, BOOL bCan) const;
  // Once the port is set up: FALSE, with the failure's format, refuses it.
  virtual BOOL OnPortOpened(CString& /*strFailure*/) { return TRUE; }
  // Appended to the log line of a failed opening.
  virtual CString PortFailureDetail(DWORD /*dwCode*/) const { return CString(); }
};
