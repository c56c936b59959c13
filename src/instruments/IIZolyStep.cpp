/*
 * Translates between the dialog's labels and the port bytes and scan words of a step-height gauge.
 * GetInfo copies the speed and magnification set on the gauge into the dialog, while
 * GetInfoForWrite sends the bytes for stop, scan and moves. PrepareMeasure turns the dialog's
 * length, dead distance and speed into a sampling step, a speed word and step counts, then starts
 * the scan through the library. The step and the word stay behind in members that the move methods
 * use, so a move is counted in the steps of the last prepared scan.
 */
#include "IIZolyStep.h"

#include <cstdlib>

#include "Array.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Units.h"
#include "Saturated.h"

namespace {

struct TZolyStepMagnification {
  const WCHAR* pszLabel;
  double dRangeUm;  // height covered by the 65536 gauge counts
  BYTE nPort6;      // what port 6 reads when the gauge is set to it
};

// Each range is half the one before. The port codes clear one bit, from bit 7 down to bit 0, and
// the last row clears none; they must stay distinct because GetInfo finds the row by exact match.
constexpr TZolyStepMagnification kZolyStepMagnifications[CIIZolyStep::kMagnificationCount] = {
    {u"5 x 1000", 32, 0x7F},       {u"1 x 10.000", 16, 0xBF},   {u"2 x 10.000", 8, 0xDF},
    {u"5 x 10.000", 4, 0xEF},      {u"1 x 100.000", 2, 0xF7},   {u"2 x 100.000", 1, 0xFB},
    {u"5 x 100.000", 0.5, 0xFD},   {u"1 x 1.000.000", 0.25, 0xFE}, {u"2 x 1.000.000", 0.125, 0xFF},
};

constexpr const WCHAR* kSpeeds50Hz[CIIZolyStep::kSpeedCount] = {u"0.1 mm/s", u"0.025 mm/s", u"0.0025 mm/s"};
// Must keep the order of kSpeeds50Hz and kZolyStepScans, since one speed index serves all three.
// Each value is 1.2 times its 50 Hz counterpart.
constexpr const WCHAR* kSpeedsOther[CIIZolyStep::kSpeedCount] = {u"0.120 mm/s", u"0.030 mm/s", u"0.003 mm/s"};

struct TZolyStepSpeed {
  int nDivisor50Hz;
  int nDivisorOther;
  double dStep;
  int nLengthFactor;
  int nDeadFactor;
};

// The divisors are proportional to the time per sample: 0.5 um at 0.1 mm/s takes 5 ms and has
// 4608, 0.25 um at 0.025 mm/s takes 10 ms and has 9216. The length factor is the reciprocal of the
// step, so it turns micrometres into samples.
constexpr TZolyStepSpeed kZolyStepScans[CIIZolyStep::kSpeedCount] = {
    {4608, 3840, 0.5, 2, 4}, {9216, 7680, 0.25, 4, 4}, {36864, 30720, 0.1, 10, 10}};

// Multiplied by a range in um this gives nm per count, about 0.488 nm for the 32 um range.
constexpr double kZolyStepCountHeight = 0.0152587890625;  // 1000 / 65536

}  // namespace

CIIZolyStep::CIIZolyStep() {
  m_nInstrumentId = 17;
  m_strName = u"ZolyStep";
  m_strFullName = u"Orvane Tessick ZolyStep";
  // Built from the name and used by the profile reads below, so name and section have to be set
  // first.
  m_strSection = u"Profilers\\" + m_strName;
  m_nPictureId = 609;
  m_nComPort = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComPort", 0));
  m_nComFrequency = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComFrequency", 50));
  m_dSpeedRatio = ReadGaugeSpeedRatio();
  m_dMinLength = 0.05;
  m_dMaxLength = 2.0;
  m_nPointCount = 1000;
  m_dStep = 1.0;
}

void CIIZolyStep::GetMagnifications(CStringArray& arr) const {
  arr.RemoveAll();
  for (const TZolyStepMagnification& m : kZolyStepMagnifications) arr.Add(m.pszLabel);
}

void CIIZolyStep::GetNeighbourMagnifications(const CString& strLabel, CStringArray& arrOut,
                                             int* pCountMinusOne) const {
  if (pCountMinusOne) *pCountMinusOne = kMagnificationCount - 1;
  CStringArray all;
  GetMagnifications(all);
  AddNeighbourLabels(all, strLabel, arrOut);
}

void CIIZolyStep::GetDefaultSpeed(CString& strOut) const { strOut = m_nComFrequency == 50 ? u"0.025 mm/s" : u"0.030 mm/s"; }

void CIIZolyStep::GetSpeeds(CStringArray& arr) const {
  arr.RemoveAll();
  for (const WCHAR* s : m_nComFrequency == 50 ? kSpeeds50Hz : kSpeedsOther) arr.Add(s);
}

double CIIZolyStep::GetZResolution() const {
  const CString label = m_pDialog ? m_pDialog->m_strAmplification : CString();
  for (const TZolyStepMagnification& m : kZolyStepMagnifications)
    if (label == m.pszLabel) return m.dRangeUm * kZolyStepCountHeight;
  // Without a dialog or a matching label the result is that of a 1 um range.
  return kZolyStepCountHeight;
}

BOOL CIIZolyStep::GetInfoForWrite(const CString& strFunction) {
  m_Library.GetPort(1);
  const BYTE p3 = m_Library.GetPort(3);
  const BYTE p4 = m_Library.GetPort(4);
  m_Library.GetPort(5);
  BYTE a = 0, b = 0, c = 0;
  if (strFunction == u"GetStop") {
    a = 0xFF, b = 0xFF, c = static_cast<BYTE>(p4 | 0xF0);
  } else if (strFunction == u"GetScan") {
    a = 0xF7, b = 0xFF, c = static_cast<BYTE>(p4 | 0xF0);
  } else if (strFunction == u"GetMoveEst") {
    a = 0xFB, b = 0xF7, c = p4;
  } else if (strFunction == u"GetMoveOuest") {
    a = 0xFB, b = 0xFB, c = p4;
  } else if (strFunction == u"GetMoveNord" || strFunction == u"GetMoveSud") {
    a = 0xFB, b = p3, c = p4;
  } else {
    // An unknown name writes nothing, although the ports have been read by then.
    return FALSE;
  }
  return m_Library.InitParam(0, 0, a, b, c, 0xC2);
}

void CIIZolyStep::GetInfo() {
  m_Library.GetPort(1);
  const BYTE p3 = m_Library.GetPort(3);
  m_Library.GetPort(4);
  const BYTE p5 = m_Library.GetPort(5);
  const BYTE p6 = m_Library.GetPort(6);
  if (!m_pDialog) return;
  BOOL changed = FALSE;
  // Port 3 bits 4 and 5 above port 5 bit 6.
  const int k = ((p3 >> 3) & 6) | ((p5 >> 6) & 1);
  // A valid code has exactly one of its three bits clear. With port 3 = 0x20 and port 5 = 0x40, k
  // is 4 | 1 = 5, the first speed. Other codes are logged and leave the dialog's speed as it is.
  const int speedIndex = k == 5 ? 0 : k == 3 ? 1 : k == 6 ? 2 : -1;
  if (speedIndex < 0) {
    SpyLogPrintf(u"WARNING: CIIZolyStep::GetInfo(), unknown speed bit-code : 0x%08X, Port3 = 0x%08X, Port5 = 0x%08X\n", k,
                 p3, p5);
  } else {
    CStringArray speeds;
    GetSpeeds(speeds);
    if (m_pDialog->m_strSpeed != speeds[speedIndex]) {
      m_pDialog->m_strSpeed = speeds[speedIndex];
      changed = TRUE;
    }
  }
  const TZolyStepMagnification* found = nullptr;
  for (const TZolyStepMagnification& m : kZolyStepMagnifications)
    if (m.nPort6 == p6) found = &m;
  if (!found) {
    SpyLogPrintf(u"WARNING: CIIZolyStep::GetInfo(), unknown amplification code on port 6 : 0x%08X\n", p6);
  } else if (m_pDialog->m_strAmplification != found->pszLabel) {
    m_pDialog->m_strAmplification = found->pszLabel;
    changed = TRUE;
  }
  if (changed) m_pDialog->RefreshGaugeControls();
  // Polling restarts even when a code was unknown or nothing changed.
  m_pDialog->RestartPolling();
}

std::unique_ptr<int[]> CIIZolyStep::ReadScanValues(int n, int& nCopied) {
  return ReadLibraryValues(n, n - 1, nCopied);
}

BOOL CIIZolyStep::PrepareMeasure() {
  SpyLogPrintf(u"INFOS: CIIZolyStep::PrepareMeasure().\n");
  if (!m_pDialog) return FALSE;
  m_Library.GetPort(1);
  m_Library.GetPort(3);
  const BYTE p4 = m_Library.GetPort(4);
  m_Library.GetPort(5);
  int length = SaturatedLong(UnitToMillimetreFactor(m_pDialog->m_strLengthUnit) * m_pDialog->m_dLength * 1000.0);
  int dead = SaturatedLong(m_pDialog->m_dDeadDistance);
  const int i = IndexOfSpeed(m_pDialog->m_strSpeed);
  // Leaves before any member is written, so the step and word of the previous scan stay valid for
  // moves.
  if (i < 0) return FALSE;
  const TZolyStepSpeed& scan = kZolyStepScans[i];
  int word = m_nComFrequency == 50 ? scan.nDivisor50Hz : scan.nDivisorOther;
  length *= scan.nLengthFactor;
  dead *= scan.nDeadFactor;
  if (word <= 100) word = 100;
  // The library gets the divisor as its complement to 65536: 9216 becomes 56320.
  word = 65536 - word;
  m_dStep = scan.dStep;
  m_nSpeedWord = word;
  m_nPointCount = length;
  if (dead <= 0) dead = 1;
  // Calibration mode keeps the nominal count. Otherwise 1 mm at 0.025 mm/s is 1000 * 4 = 4000
  // samples, and a speed calibration of 1.01 makes it 4040.
  if (!m_pDialog->m_bCalibrationMode) {
    length = RoundGauge(length * m_pDialog->m_dSpeedCalibration);
    m_nPointCount = length;
  }
  m_nTotalTravel = length + dead;
  return m_Library.ScanDB(m_pDialog->GaugeWindow(), static_cast<int>(WM_GAUGE_SCAN_END), word, length, dead, 0xF7, 0xF7,
                          p4, 0xC2);
}

BOOL CIIZolyStep::MoveGauge(double dMm, HWND hWnd, UINT nMessage) {
  // The step is in um: 0.5 mm at a step of 0.25 gives 2000 steps.
  const double step = m_dStep > 0 ? m_dStep : 1.0;
  return MoveGaugeSteps(SaturatedLong(dMm / step * 1000.0), hWnd, nMessage);
}

BOOL CIIZolyStep::MoveGaugeSteps(int nSteps, HWND hWnd, UINT nMessage) {
  const BYTE p4 = m_Library.GetPort(4);
  // The count goes out unsigned and the direction travels in the port 3 byte, with the same values
  // GetInfoForWrite uses: 0xF7 for east, 0xFB for west.
  return m_Library.MoveGaugeDB(hWnd, static_cast<int>(nMessage), m_nSpeedWord, std::abs(nSteps), 0xFB,
                               nSteps <= 0 ? 0xFB : 0xF7, p4, 0xC2);
}

BOOL CIIZolyStep::MoveGaugeMm(HWND hWnd, UINT nMessage, const CString& /*strLabel*/, double dMm) {
  return MoveGauge(dMm, hWnd, nMessage);
}
