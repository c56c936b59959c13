// The Korvane KV-6 roughness tester on a serial line of 7 data bits and even parity. The program sets
// the norm, the traverse length, the range and the unit with short ASCII commands sent one
// character at a time, starts a tracing and fetches the raw trace as a binary dump whose layout
// depends on the firmware. One phase of the exchange runs per tick of the measurement dialog.
#pragma once

#include <vector>

#include "IIKorvaneInstrument.h"

class CIIKorvaneKV6;
class CKXMatrix16;

using TKorvaneKV6DialogData = TKorvaneDialogData;

// Run the measurement dialog (663, or 664 when simplified) and the calibration dialog (671)
// modally; installed by the dialogs' library. They return the dialog's end code.
using KorvaneKV6DialogRunner = INT_PTR (*)(CIIKorvaneKV6* pDriver, CWnd* pParent, TKorvaneKV6DialogData& data);
using KorvaneKV6CalibrationRunner = INT_PTR (*)(CIIKorvaneKV6* pDriver, CWnd* pParent);
void SetKorvaneKV6DialogRunners(KorvaneKV6DialogRunner pfnMeasure, KorvaneKV6CalibrationRunner pfnCalibrate);

class CIIKorvaneKV6 : public CIIKorvaneInstrument {
 public:
  enum { CLASS_256 = 256, CLASS_260 = 260, CLASS_262 = 262 };
  static constexpr BYTE CR = 0x0D, LF = 0x0A;
  static constexpr int LAST_PHASE = 18;
  static constexpr int READ_CHUNK = 8192;
  // Unread bytes past this without a finished answer are no instrument talking.
  static constexpr int MAX_UNREAD = 4 * 1024 * 1024;
  static constexpr int MIN_POINTS = 8;
  static constexpr int VERSION_REFUSED = -1;

  CIIKorvaneKV6();
  ~CIIKorvaneKV6() override;

  BOOL OpenMeasurementDialog(CWnd* pParent) override;
  BOOL OpenCalibrationDialog(CWnd* pParent) override;
  BOOL StartMeasurement() override;
  // One phase of the exchange; TRUE when the run is over, with or without a dump.
  BOOL FetchData() override;
  CKXMatrix16* ReturnProfile() override;
  // Only a length of the current norm's list, exactly.
  BOOL SetTraverseLength(double dLength) override;

  // Norms 0 to 2 (anything else is taken as 0); the lengths follow, the index kept within them.
  void SetNorm(int nNorm) override;
  int GetLengthIndex() const { return m_nLengthIndex; }
  int CurrentLengthIndex() const override { return m_nLengthIndex; }
  // The index within the list (clamped); the length follows.
  void SetLengthIndex(int nIndex);
  double GetMeasurementLength() const;
  BOOL CanIso12085() const override { return m_bIso12085; }
  BOOL DetectIso12085(BOOL bProbe) override;

  void LoadSettings();
  void SaveSettings() const;
  void ResetSettings();

  // The firmware version as major x 256 + hundredths, and its dump layout.
  int GetFirmwareClass() const;
  // Reads the answer to "VER?" (digits, a point, digits, blanks around them aside); VERSION_REFUSED
  // for anything else.
  static int ParseVersionAnswer(const CString& strText);
  static BOOL IsErrorAnswer(const BYTE* pBytes, int nCount);
  // The code of an error answer at the start of the bytes; -1 when they hold none (yet).
  static int ErrorAnswerCode(const BYTE* pBytes, int nCount);
  // 0, 1, 2 for a text that begins with a norm's name; -1 otherwise.
  static int MatchNormName(const BYTE* pBytes, int nCount);
  // The dump of the unread bytes: 0 while it is not complete, 1 once decoded (its points replace the
  // last ones), -1 for a complete dump that does not hold the points its length names.
  int OnReceiveDMPBinary(int nCount, const BYTE* pBytes);

  // The command and a CR, each byte followed by the character delay; bytes written.
  int SendCommandSlow(const CString& strCommand);
  // Reads what waits, pausing between reads, while something comes, up to the drain's give-up; the
  // bytes read.
  std::vector<BYTE> DrainPort(int nPauseMs);
  // The next answer line, with its CR (after leading norm lines when bAfterNormLines), from pending
  // and what the port brings until it or the drain's give-up has come (then what came of it); the
  // bytes after it stay in pending.
  std::vector<BYTE> AwaitAnswerLine(std::vector<BYTE>& pending, BOOL bAfterNormLines);
  int ReadAvailableBytes();
  int Unread() const { return static_cast<int>(m_arReceived.size()) - m_nReadPosition; }
  void ConsumeAll() { m_nReadPosition = static_cast<int>(m_arReceived.size()); }

  // The calendar time, replaceable by tests.
  virtual LONGLONG CurrentTime() const;

  int m_nLengthIndex = 1;
  int m_nPhase = -1;
  int m_nReadPosition = 0;
  std::vector<short> m_arPoints;
  CString m_strVersion;
  int m_nVersionCode = 0;
  BOOL m_bIso12085 = FALSE;
  double m_dRaCalibration = 1.0;
  BOOL m_bApplyCalibration = TRUE;
  // The pauses of the protocol (ms).
  int m_nWakeUpWait = 2500;
  int m_nCharDelay = 200;
  int m_nDumpStallLimit = 10000;
  int m_nProbeDrain = 700;
  // A drain that still reads after this long gives up: far past any late answer at the slowest speed.
  int m_nDrainGiveUp = 5000;
  // The most points a dump holds. The dump names no count, so its step's bound is the time of the
  // largest one at the configured speed: what a 16-bit count names, as the KV-7's answer over the
  // same traverses holds at most.
  int m_nMaxDumpPoints = 65535;
  // The bytes of a dump of nPoints in the firmware's layout, its closing CR LF included.
  unsigned long long DumpBytes(int nPoints) const;

  // Shared by every instance: the step's re-entry guard, and how the dump's length last moved.
  static BOOL s_bInStep;
  static int s_nLastDumpLength;
  static DWORD s_dwLastDumpChange;

 protected:
  void RunPhase();
  // The version from the last complete line of the unread bytes; FALSE while none is complete. An
  // answer that is no version ends the run.
  BOOL ReadVersionAnswer();
  void SkipRepeatedVersion();
};
