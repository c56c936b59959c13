/*
 * Drives two variants of a profiler, with and without ZolyData, which differ in id, settings
 * section, magnification readback and the sign of the height readings. PrepareMeasure turns the
 * dialog's speed label and length into a sampling step, a speed word and counts, sampling short
 * traverses more densely, and starts the scan. Stopping takes two writes, the stop and then its
 * end, whose bytes depend on the connection protocol; protocols other than 1 and 2 are refused
 * both there and when a scan is prepared.
 */
#include "IIZolyVelk10.h"

#include "Array.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Units.h"
#include "resource.h"
#include "Saturated.h"

namespace {

struct TZV10Magnification {
  const WCHAR* pszLabel;
  double dRangeUm;  // height covered by the 65536 gauge counts
};

// The row number is also the bit number GetInfo tests in port 6, so rows can't be reordered
// freely.
constexpr TZV10Magnification kZV10Magnifications[CIIZolyVelk10::kMagnificationCount] = {
    {u"x 1000", 200}, {u"x 2000", 100}, {u"x 5000", 40}, {u"x 10000", 20}, {u"x 20000", 10}, {u"x 50000", 4},
};

constexpr const WCHAR* kZV10Speeds[CIIZolyVelk10::kSpeedCount] = {u"x 2", u"x 10", u"x 20", u"x 100"};

constexpr double kZV10CountHeight = 0.0152587890625;  // 1000 / 65536

}  // namespace

CIIZolyVelk10::CIIZolyVelk10(int nVariant) {
  const BOOL zolyData = nVariant != 0;
  m_nInstrumentId = zolyData ? 16 : 15;
  m_strName = zolyData ? u"Zolyvelk 10 with ZolyData" : u"Zolyvelk 10";
  m_strFullName = zolyData ? u"Orvane Tessick ZolyVelk 10 with ZolyData" : u"Orvane Tessick ZolyVelk 10";
  // The two names differ, so each variant keeps its own port and protocol settings.
  m_strSection = u"Profilers\\" + m_strName;
  m_nPictureId = 612;
  m_nComPort = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComPort", 0));
  // The protocol chosen in the connection dialog is stored there; keep it across sessions.
  m_nComProtocol = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComProtocol", 1));
  m_dSpeedRatio = ReadGaugeSpeedRatio();
}

void CIIZolyVelk10::GetMagnifications(CStringArray& arr) const {
  arr.RemoveAll();
  for (const TZV10Magnification& m : kZV10Magnifications) arr.Add(m.pszLabel);
}

void CIIZolyVelk10::GetSpeeds(CStringArray& arr) const {
  arr.RemoveAll();
  for (const WCHAR* s : kZV10Speeds) arr.Add(s);
}

void CIIZolyVelk10::GetNeighbourMagnifications(const CString& strLabel, CStringArray& arrOut,
                                               int* pCountMinusOne) const {
  if (pCountMinusOne) *pCountMinusOne = kMagnificationCount - 1;
  CStringArray all;
  GetMagnifications(all);
  AddNeighbourLabels(all, strLabel, arrOut);
}

double CIIZolyVelk10::GetZResolution() const {
  const CString label = m_pDialog ? m_pDialog->m_strAmplification : CString();
  for (const TZV10Magnification& m : kZV10Magnifications)
    if (label == m.pszLabel) return m.dRangeUm * kZV10CountHeight;
  return kZV10CountHeight;
}

BOOL CIIZolyVelk10::GetInfoForWrite(const CString& strFunction) {
  for (int port : {1, 3, 4, 6}) m_Library.GetPort(port);
  const BOOL stop = strFunction == u"GetStop";
  if (!stop && strFunction != u"GetStopEnd") {
    SpyLogPrintf(u"ERROR: CIIZolyVelk10::GetInfoForWrite(), unknown function name \"%s\"", strFunction.GetString());
    return FALSE;
  }
  BYTE x = 0;
  if (m_nComProtocol == 1) {
    // Protocol 1 tells the stop from its end by this byte; protocol 2 sends the same one for both.
    x = stop ? 0xFB : 0xFF;
  } else if (m_nComProtocol == 2) {
    x = 0xF3;
  } else {
    SpyLogPrintf(u"ERROR: CIIZolyVelk10::GetInfoForWrite(), unknown Com Protocol value %d", m_nComProtocol);
    return FALSE;
  }
  return m_Library.InitParam(0, 0, 0xFF, x, 0xFF, 0xC2);
}

BOOL CIIZolyVelk10::AbortMeasure() {
  CInstrumentInterfaceObjectType2::AbortMeasure();
  // The instrument needs the stop to settle before it takes the end of the stop.
  Sleep(300);
  // The loaded text has to be exactly GetStopEnd for the end to be written. The result returned is
  // that of this second write; the result of the stop itself is dropped.
  return GetInfoForWrite(LoadStringById(IDS_GAUGE_STOP_END));
}

void CIIZolyVelk10::GetInfo() {
  for (int port : {1, 3, 4, 5}) m_Library.GetPort(port);
  const BYTE p6 = m_Library.GetPort(6);
  if (!HasZolyData() || !m_pDialog || p6 == 0xFF) return;
  for (int bit = 0; bit < kMagnificationCount; ++bit) {
    // The active bit is the clear one, and the lowest clear bit wins: 0xFB has bit 2 clear and
    // selects x 5000. If just bits 6 or 7 are clear, the dialog keeps its label.
    if (p6 & (1 << bit)) continue;
    if (m_pDialog->m_strAmplification != kZV10Magnifications[bit].pszLabel) {
      m_pDialog->m_strAmplification = kZV10Magnifications[bit].pszLabel;
      m_pDialog->RefreshGaugeControls();
    }
    return;
  }
}

std::unique_ptr<int[]> CIIZolyVelk10::ReadScanValues(int n, int& nCopied) {
  std::unique_ptr<int[]> values = ReadLibraryValues(n, n - 1, nCopied);
  // Without ZolyData the counts run the other way and are mirrored within 16 bits: 1000 becomes
  // 64535. The loop stops at nCopied, the number of values delivered.
  if (values && !HasZolyData())
    for (int i = 0; i < nCopied; ++i) values[i] = 65535 - values[i];
  return values;
}

BOOL CIIZolyVelk10::PrepareMeasure() {
  SpyLogPrintf(u"INFOS: CIIZolyVelk10::PrepareMeasure().\n");
  if (!m_pDialog) return FALSE;
  for (int port : {1, 3, 4, 5}) m_Library.GetPort(port);
  if (m_nComProtocol != 1 && m_nComProtocol != 2) {
    SpyLogPrintf(u"ERROR: CIIZolyVelk10::PrepareMeasure(), unknown Com Protocol value %d", m_nComProtocol);
    return FALSE;
  }
  const int base = SaturatedLong(921600.0 / m_dSpeedRatio);
  int length = SaturatedLong(UnitToMillimetreFactor(m_pDialog->m_strLengthUnit) * m_pDialog->m_dLength * 1000.0);
  double step = 1.0;
  // Calibration kind 3 starts from a dead distance of 1, which is still scaled with the step
  // below.
  int dead = m_pDialog->m_bCalibrationMode && m_pDialog->m_nCalibrationKind == 3
                 ? 1
                 : SaturatedLong(m_pDialog->m_dDeadDistance);
  const CString& speed = m_pDialog->m_strSpeed;
  // A label matched by no branch below keeps the divisor of the previous call, with a step of 1.
  int word = m_nSpeedDivisor;
  if (speed == u"x 2") {
    word = 590;
  } else if (speed == u"x 10") {
    word = base / 500;
    // Halving divisor and step together keeps the traverse speed. With a speed ratio of 1, 2 mm at
    // x 10 gives 921600 / 500 = 1843, then 921, and 4000 samples of 0.5 um.
    if (length <= 5000) {
      word /= 2;
      step = 0.5;
      length *= 2;
      dead *= 2;
    }
  } else if (speed == u"x 20" || speed == u"x 100") {
    word = speed == u"x 20" ? base / 156 : base / 50;
    // Same scheme with quarter steps. Both limits cap a refined scan at 10000 samples before the
    // speed calibration: 5000 * 2 or 2500 * 4.
    if (length <= 2500) {
      word /= 4;
      step = 0.25;
      length *= 4;
      dead *= 4;
    }
  }
  // Stored before the clamp and the complement, because the next call may start from it as a plain
  // divisor.
  m_nSpeedDivisor = word;
  if (word <= 100) word = 100;
  word = 65536 - word;
  m_dStep = step;
  m_nSpeedWord = word;
  m_nPointCount = length;
  if (!m_pDialog->m_bCalibrationMode) {
    length = RoundGauge(length * m_pDialog->m_dSpeedCalibration);
    m_nPointCount = length;
  }
  // The extra tenth is added after the speed calibration, which leaves the dead distance alone. It
  // counts in the total travel but not in m_nPointCount: 4000 samples with a dead distance of 200
  // travel 4220 steps.
  dead = SaturatedLong(dead * 1.1);
  m_nTotalTravel = length + dead;
  return m_Library.ScanDBTS10(m_pDialog->GaugeWindow(), static_cast<int>(WM_GAUGE_SCAN_END), word, length, dead, 0xF7,
                              0xF7, 0xFF, 0xC2, 0xF7, 0xFF, 0xFF, 0xC2);
}
