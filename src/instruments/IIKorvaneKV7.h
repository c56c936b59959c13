// The Korvane KV-7, a portable roughness and contour profiler behind a USB serial bridge. Every
// command is one framed exchange: ESC, the instrument's ACK, the command byte with up to two
// parameters and ETX, then the answer's body and EOT. A measurement is a list of steps, one run per
// tick of the measurement dialog, with errors counted and the failed exchange retried.
#pragma once

#include <vector>

#include "IIKorvaneInstrument.h"

class CComboBox;
class CIIKorvaneKV7;
class CKXDocument;
class CKXMatrix16;

using TKorvaneKV7DialogData = TKorvaneDialogData;

// Runs the measurement dialog (10640, or 10641 when simplified) modally; installed by the dialogs'
// library. Returns the dialog's end code.
using KorvaneKV7DialogRunner = INT_PTR (*)(CIIKorvaneKV7* pDriver, CWnd* pParent, TKorvaneKV7DialogData& data);
void SetKorvaneKV7DialogRunner(KorvaneKV7DialogRunner pfnRunner);
// Runs the download dialog (10642) modally for the document; installed by the dialogs' library.
using KorvaneKV7DownloadRunner = INT_PTR (*)(CIIKorvaneKV7* pDriver, CWnd* pParent, CKXDocument* pDocument);
void SetKorvaneKV7DownloadRunner(KorvaneKV7DownloadRunner pfnRunner);
// Runs the calibration dialog (10639) modally; installed by the dialogs' library.
using KorvaneKV7CalibrationRunner = INT_PTR (*)(CIIKorvaneKV7* pDriver, CWnd* pParent);
void SetKorvaneKV7CalibrationRunner(KorvaneKV7CalibrationRunner pfnRunner);

class CIIKorvaneKV7 : public CIIKorvaneInstrument {
 public:
  // One step of a sequence: the unread received bytes; 1 done, 0 not yet, -1 an error of the step.
  using StepHandler = int (CIIKorvaneKV7::*)(const BYTE* pBytes, int nCount);

  enum { STYLUS_ROUGHNESS = 1, STYLUS_CONTOUR = 2 };
  static constexpr BYTE ESC = 0x1B, ACK = 0x06, NAK = 0x15, ETX = 0x03, EOT = 0x04;
  // The largest answer: a data answer of 65535 points. Unread bytes beyond it are no answer.
  static constexpr int MAX_ANSWER = 2 * 65535 + 6;
  static constexpr int READ_CHUNK = 8192;
  static constexpr DWORD ACK_TIMEOUT_MS = 5000;
  // An exchange outside the sequences gives up on an acknowledge, or on the end of its answer, after this.
  static constexpr int GIVE_UP_MS = 2000;

  CIIKorvaneKV7();
  ~CIIKorvaneKV7() override;

  BOOL OpenMeasurementDialog(CWnd* pParent) override;
  BOOL StartMeasurement() override;
  // Downloads go through the download dialog.
  BOOL WaitForMeasure() override { return FALSE; }
  // One step of the sequence; TRUE when it is finished, with or without data.
  BOOL FetchData() override;
  CKXMatrix16* ReturnProfile() override;
  // Any length is taken: the dialog checks the bounds of the norm.
  BOOL SetTraverseLength(double dLength) override;
  BOOL OpenCalibrationDialog(CWnd* pParent) override;
  BOOL CanDownload() const override { return TRUE; }
  BOOL OpenDownloadDialog(CWnd* pParent, CKXDocument* pDocument) override;
  // Stops the gauge stream and the instrument's remote mode, then closes the port.
  void Disconnect() override;

  // ---- the instrument's memory ----
  // Profiles stored in the instrument; -1 when the question fails or the answer is unreadable.
  int QueryStoredCount();
  // TRUE once the instrument confirmed that its memory is empty.
  BOOL DeleteStoredProfiles();
  // The steps that download the given memory positions (1-based), in their order.
  int BuildDownloadSequence(const std::vector<int>& arPositions);
  // One step of a download; nPercent gets the progress and bMore turns 0 after the last step.
  // FALSE when the download failed.
  BOOL StepDownload(int& nPercent, int& bMore);
  // Hands the downloaded profiles (an empty entry for each that gave none) to the target, deleting
  // what the target held; the driver keeps none.
  int TakeDownloadedProfiles(std::vector<CKXMatrix16*>& arTarget);
  std::vector<int> m_arPositions;
  int m_nDownloadPosition = 0;
  std::vector<CKXMatrix16*> m_arDownloaded;
  DWORD m_dwLastByte = 0;
  // The largest count of stored profiles taken as an answer.
  static constexpr int MAX_STORED = 9999;

  // Norms 0 to 2; anything else throws a user exception.
  void SetNorm(int nNorm) override;
  void SetStylus(int nStylus) { m_nStylus = nStylus; }
  int GetStylus() const { return m_nStylus; }
  int FindLengthIndex() const;
  int CurrentLengthIndex() const override { return FindLengthIndex(); }
  BOOL CanIso12085() const override { return m_bCanIso12085; }
  void SetCalibrationMode(int nMode) { m_nCalibrationMode = nMode; }
  void SetZFactor(double d);
  void SetLengthFactor(double d);
  void SetPreTravel(double d);
  BOOL HasZAndLengthCalibration() const { return m_bZFactor && m_bLengthFactor; }
  // Registry sub-section names are the untranslated ones.
  CString GetStylusModeName(int nMode, BOOL bTranslated) const;
  void FillStylusCombo(CComboBox* pCombo, BOOL bSelectCurrent) const;

  void LoadSettings();
  void SaveSettings() const;
  // The calibration of the current stylus.
  void ApplyStylus();
  void SaveCalibration() const;
  // A calibration of the type (1 Ra, 3 Sm: roughness; 4 step height, 5 distance: contour): the factor
  // expected / measured becomes the Z factor (1, 4) or the length factor (3, 5) of the current
  // stylus, in use and saved. FALSE, and nothing changed, for a measured or expected value that is
  // not above 0 or a type outside these.
  BOOL ValidateCalibration(int nType, double dExpectedMm, double dMeasuredMm, double* pdFactor = nullptr);
  // The mean of the gauge levels streamed since the last call (0 to 4095), 0 when none.
  int ReadGaugeSignal();
  // Whether the instrument takes the ISO 12085 norm; asks it unless a recent answer is kept.
  BOOL DetectIso12085Support(BOOL bForce);
  BOOL DetectIso12085(BOOL bProbe) override { return DetectIso12085Support(bProbe); }

  // The error detection on the unread bytes: TRUE for an error; pnCode gets a refusal's code or -1.
  BOOL CheckAnswer(const BYTE* pBytes, int nCount, int* pnCode = nullptr) const;
  // One phase of the framed exchange per call: the escape (returns 0), then, once a byte is there,
  // the frame (TRUE when all of it went out). nParam2 is sent only after nParam1; -1 for none.
  BOOL SendCommand(BYTE nCode, int nParam1 = -1, int nParam2 = -1);
  // A whole exchange outside the sequences, ended by the answer's EOT or the give-up time; the answer
  // is appended to answer. 0 on failure.
  BOOL SendCommandEx(BYTE nCode, int nParam, std::vector<BYTE>& answer);
  BOOL SendCommandNoAnswer(BYTE nCode, int nParam = -1);
  // The steps of a measurement, from the first (the port is the caller's).
  void BuildMeasurementSequence();
  // The traverse sent by 'a', in micrometres, capped at 15000.
  int TraverseMicrometres() const;

  int m_nStep = -1;
  std::vector<StepHandler> m_arSteps;
  int m_nConsumed = 0;
  std::vector<short> m_arSamples;
  int m_nZResolution = 0;
  int m_nErrorCount = 0;
  // The code of the instrument's last refusal in this run, -1 for none.
  int m_nLastRefusal = -1;
  // Bytes read by the steps of this run.
  unsigned long long m_nRunBytes = 0;
  int m_nMaxErrorCount = 5;
  int m_nStylus = STYLUS_CONTOUR;
  BOOL m_bCanIso12085 = FALSE;
  double m_dPreTravel = 0.0;
  BOOL m_bPreTravel = FALSE;
  double m_dZFactor = 1.0;
  BOOL m_bZFactor = FALSE;
  double m_dLengthFactor = 1.0;
  BOOL m_bLengthFactor = FALSE;
  int m_nCalibrationMode = 0;
  BOOL m_bGaugeStreaming = FALSE;
  BOOL m_bWaitingForAck = FALSE;
  DWORD m_dwEscTime = 0;
  BOOL m_bLiftMessagePending = TRUE;
  int m_nCharDelay = 10;
  int m_nDetectDelay = 2500;
  // The pauses of the gauge reading and of the detection (ms).
  int m_nGaugeSettle = 500;
  int m_nDetectDrain = 700;
  // The part of the length that the capped traverse covers (1 when nothing was capped).
  double m_dSentRatio = 1.0;

  // Re-entry guard shared by every instance.
  static BOOL s_bInStep;

 protected:
  void ResetAcquisition();
  // The instrument is put in remote measurement mode before the port is taken.
  BOOL OnPortOpened(CString& strFailure) override;
  // Bytes arrive within the time a running gauge stream takes between two levels (read and dropped).
  BOOL LineTalks();
  CString PortFailureDetail(DWORD dwCode) const override;
 public:
  BOOL IsAnswerStep(StepHandler h) const;
  void StepError();
  int Unread() const { return static_cast<int>(m_arReceived.size()) - m_nConsumed; }
  // Index of the first EOT after the first unread byte, or -1; remembers how far it looked.
  int FindFrameEnd();
  void Consume(int n);
  void DrainPort();
  // Every read of the line goes through here: a byte read is the instrument heard.
  int Hear(BYTE* pBuffer, int nMax);
  // How long the instrument has owed an acknowledge or an answer without a byte heard; 0 when it owes
  // none. Past ACK_TIMEOUT_MS an exchange looks once for it.
  DWORD Silence() const;

  int SendNorm(const BYTE*, int);
  int SendStart(const BYTE*, int);
  int SendMemory(const BYTE*, int);
  int SendLength(const BYTE*, int);
  int SendLastSetUp(const BYTE*, int);
  int SendMeasure(const BYTE*, int);
  int SendPoints(const BYTE*, int);
  int SendReturn(const BYTE*, int);
  int OnAnswer(const BYTE* pBytes, int nCount);
  int OnAnswer2(const BYTE* pBytes, int nCount);
  int OnPointsAnswer(const BYTE* pBytes, int nCount);
  int OnStoredLengthAnswer(const BYTE* pBytes, int nCount);
  int SendStoredProfile(const BYTE*, int);
  int SendStoredLength(const BYTE*, int);
  int AppendDownloaded(const BYTE*, int);
  void ClearDownloaded();

  int m_nScanned = 0;  // FindFrameEnd looked up to here (absolute index)
  // The instrument owes an answer to an escape since it was last heard (m_dwHeard), on this port and
  // speed: kept when the port closes, so that the next opening knows a silent instrument.
  BOOL m_bOwed = FALSE;
  BOOL m_bEscapeWritten = FALSE;  // the last escape went out
  DWORD m_dwHeard = 0;
  int m_nOwedPort = -1;
  int m_nOwedSpeed = 0;
};
