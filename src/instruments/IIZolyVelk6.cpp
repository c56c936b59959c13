/*
 * Drives the gauge through m_Library: input ports are read, three output bytes are worked out from
 * them and from the dialog's choices, and the bytes go out with a command, a scan or a move.
 * GetInfo works the other way, copying the instrument's motion and speed bits into the dialog.
 * PrepareMeasure turns length and speed into a step, a speed word and a point count. It leaves
 * m_dStep and m_nSpeedWord behind for MoveGauge, so a move depends on the scan set up before it.
 */
#include "IIZolyVelk6.h"

#include <cmath>

#include "Array.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Units.h"
#include "Saturated.h"

namespace {

struct TMagnification {
  const WCHAR* pszLabel;
  double dRangeUm;  // height covered by the 65536 gauge counts
};

// The position in this table is the code that MagnificationCode returns and that goes into the low
// nibble of port 4's byte, so reordering the rows changes what the instrument is told. Eleven rows
// fit the nibble's sixteen values.
constexpr TMagnification kMagnifications[CIIZolyVelk6::kMagnificationCount] = {
    {u"x 100", 500},   {u"x 200", 250},    {u"x 500", 100},     {u"x 1000", 50},
    {u"x 2000", 25},   {u"x 5000", 10},    {u"x 10000", 5},     {u"x 20000", 2.5},
    {u"x 50000", 1},   {u"x 100000", 0.5}, {u"x 200000", 0.25},
};

constexpr const WCHAR* kSpeeds[CIIZolyVelk6::kSpeedCount] = {u"Neutral",  u"2.5 mm/s", u"1 mm/s",
                                                             u"0.25 mm/s", u"0.1 mm/s", u"0.05 mm/s"};

// One factor serves both readings because a range in µm times 1000 gives nm: "x 100" covers 500
// µm, so a count is 500 * 0.0152587890625 = 7.63 nm.
constexpr double kCountHeight = 0.0152587890625;  // 1000 / 65536: nm per count and µm of range

}  // namespace

// The name must be set before the section, which is built from it and is then the key under which
// the port is looked up.
CIIZolyVelk6::CIIZolyVelk6() {
  m_nInstrumentId = 14;
  m_strName = u"Zolyvelk 6";
  m_strFullName = u"Orvane Tessick Zolyvelk 6";
  m_strSection = u"Profilers\\" + m_strName;
  m_nPictureId = 611;
  m_nComPort = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComPort", 0));
}

CString& CIIZolyVelk6::GetStylusName(CString& strOut, int nStylus) {
  if (nStylus == 1) {
    strOut = u"Standard 625 µm skidless";
  } else if (nStylus == 2) {
    strOut = u"Standard with nosepiece";
  } else {
    strOut.Format(u"Stylus #%d", nStylus);
  }
  return strOut;
}

int CIIZolyVelk6::MagnificationCode(const CString& strLabel) {
  for (int i = 0; i < kMagnificationCount; ++i)
    if (strLabel == kMagnifications[i].pszLabel) return i;
  return -1;
}

void CIIZolyVelk6::GetMagnifications(CStringArray& arr) const {
  arr.RemoveAll();
  for (const TMagnification& m : kMagnifications) arr.Add(m.pszLabel);
}

void CIIZolyVelk6::GetSpeeds(CStringArray& arr) const {
  arr.RemoveAll();
  for (const WCHAR* s : kSpeeds) arr.Add(s);
}

// The count handed back is the last index, 10, and a caller that doesn't want it may pass null.
void CIIZolyVelk6::GetNeighbourMagnifications(const CString& strLabel, CStringArray& arrOut, int* pCountMinusOne) const {
  if (pCountMinusOne) *pCountMinusOne = kMagnificationCount - 1;
  CStringArray all;
  GetMagnifications(all);
  AddNeighbourLabels(all, strLabel, arrOut);
}

// Without a dialog the label is empty and matches no row; the result is then that of a 1 µm range,
// the same as "x 50000".
double CIIZolyVelk6::GetZResolution() const {
  const int code = MagnificationCode(DialogMagnification());
  return code < 0 ? kCountHeight : kMagnifications[code].dRangeUm * kCountHeight;
}

// Each command is a triple of output bytes, partly constant and partly taken from the ports just
// read, so bits that a command doesn't concern keep their present state. An unknown name sends
// nothing and returns FALSE.
BOOL CIIZolyVelk6::GetInfoForWrite(const CString& strFunction) {
  m_Library.GetPort(1);
  const BYTE p3 = m_Library.GetPort(3);
  const BYTE p4 = m_Library.GetPort(4);
  m_Library.GetPort(5);
  // With port 4 at 0x35 and "x 1000" (code 3), the byte becomes 0x30 | 3 = 0x33; with port 4 at 0
  // it becomes 0xF3.
  const int code = MagnificationCode(DialogMagnification());
  // An unknown magnification keeps only port 4's high nibble (nothing when port 4 reads 0).
  const BYTE withCode = code < 0 ? static_cast<BYTE>(p4 & 0xF0) : static_cast<BYTE>(HighNibble(p4) | code);
  BYTE a = 0, b = 0, c = 0;
  if (strFunction == u"GetStop") {
    a = 0xFF, b = 0xFF, c = withCode;
  } else if (strFunction == u"GetScan") {
    a = 0xF7, b = 0xFF, c = static_cast<BYTE>(p4 | 0xF0);
  } else if (strFunction == u"GetMoveEst") {
    a = 0xFB, b = 0xF7, c = p4;
  } else if (strFunction == u"GetMoveOuest") {
    a = 0xFB, b = 0xFB, c = p4;
  } else if (strFunction == u"GetMoveNord") {
    // The two motions differ in bits 4 and 5 of the last byte: this one clears both, GetMoveSud
    // clears bit 4 and sets bit 5. From 0x35 they give 0x05 and 0x25.
    a = 0xFB, b = p3, c = static_cast<BYTE>(p4 & 0xCF);
  } else if (strFunction == u"GetMoveSud") {
    a = 0xFB, b = p3, c = static_cast<BYTE>((p4 & 0xEF) | 0x20);
  } else if (strFunction == u"GetCodAmplif") {
    a = 0xFB, b = p3, c = withCode;
  } else {
    SpyLogPrintf(u"ERROR: CIIZolyVelk6::GetInfoForWrite(), unknown function \"%s\".\n", strFunction.GetString());
    return FALSE;
  }
  return m_Library.InitParam(0, 0, a, b, c, 0xC1);
}

void CIIZolyVelk6::GetInfo() {
  m_Library.GetPort(1);
  const BYTE p3 = m_Library.GetPort(3);
  m_Library.GetPort(4);
  m_Library.GetPort(5);
  const BYTE p6 = m_Library.GetPort(6);
  if (!m_pDialog) return;
  BOOL changed = FALSE;
  // The move buttons are left alone during an acquisition; the speed below is still followed.
  if (m_pDialog->HasMoveButtons() && !m_bAcquiring) {
    // A motion is allowed when two bits agree: one of port 3, shared by a pair of directions, and
    // its own in port 6.
    const BOOL states[4] = {(p3 & 0x10) && (p6 & 0x02), (p3 & 0x10) && (p6 & 0x01), (p3 & 0x20) && (p6 & 0x40),
                            (p3 & 0x20) && (p6 & 0x80)};
    for (int i = 0; i < 4; ++i) {
      if (m_pDialog->m_bMove[i] != states[i]) {
        m_pDialog->m_bMove[i] = states[i];
        changed = TRUE;
      }
    }
  }
  // Bits 3 to 5 of port 6 hold the speed switch: 0x30 gives 6, "2.5 mm/s". Positions 0 and 1 have
  // no label, and the test keeps their null entries from reaching the string comparison.
  const int s = (p6 >> 3) & 7;
  if (s > 1) {
    static constexpr const WCHAR* kBySwitch[8] = {nullptr,     nullptr,  u"0.05 mm/s", u"0.1 mm/s",
                                                  u"0.25 mm/s", u"1 mm/s", u"2.5 mm/s",  u"Neutral"};
    if (m_pDialog->m_strSpeed != kBySwitch[s]) {
      m_pDialog->m_strSpeed = kBySwitch[s];
      changed = TRUE;
    }
  }
  // The controls are redrawn only on a change, but polling is restarted each time, or the next
  // reading would not be asked for here.
  if (changed) m_pDialog->RefreshGaugeControls();
  m_pDialog->RestartPolling();
}

std::unique_ptr<int[]> CIIZolyVelk6::ReadScanValues(int n, int& nCopied) {
  return ReadLibraryValues(n, n, nCopied, u"CIIZolyVelk6");
}

BOOL CIIZolyVelk6::SendMagnification() {
  if (!m_pDialog) return FALSE;
  return GetInfoForWrite(u"GetCodAmplif");
}

BOOL CIIZolyVelk6::PrepareMeasure() {
  SpyLogPrintf(u"INFOS: CIIZolyVelk6::PrepareMeasure().\n");
  if (!m_pDialog) return FALSE;
  m_Library.GetPort(1);
  m_Library.GetPort(3);
  const BYTE p4 = m_Library.GetPort(4);
  m_Library.GetPort(5);
  const int code = MagnificationCode(m_pDialog->m_strAmplification);
  const BYTE c = code < 0 ? static_cast<BYTE>(p4 & 0xF0) : static_cast<BYTE>(HighNibble(p4) | code);
  // The length becomes whole µm, whatever unit the dialog shows.
  int length = SaturatedLong(UnitToMillimetreFactor(m_pDialog->m_strLengthUnit) * m_pDialog->m_dLength * 1000.0);
  double step = 1.0;
  int dead = SaturatedLong(m_pDialog->m_dDeadDistance);
  const CString& speed = m_pDialog->m_strSpeed;
  int word = m_nSpeedWord;
  // The words run inversely to the speed, about 921.6 divided by the mm/s. Short scans at the
  // slower speeds take a finer step, which shrinks the word and multiplies the points by the same
  // ratio. For 2 mm at 0.1 mm/s: step 0.25, word 9216 * 0.25 = 2304, 2000 / 0.25 = 8000 points,
  // and 65536 - 2304 = 63232 is sent.
  if (speed == u"2.5 mm/s") {
    word = 368;
  } else if (speed == u"1 mm/s") {
    word = 921;
    if (length <= 5000) step = 0.5;
  } else if (speed == u"0.25 mm/s" || speed == u"0.1 mm/s" || speed == u"0.05 mm/s") {
    word = speed == u"0.25 mm/s" ? 3686 : speed == u"0.1 mm/s" ? 9216 : 18432;
    if (length <= 2500) step = 0.25;
  } else if (speed.IsEmpty() || speed == u"Neutral") {
    SpyLogPrintf(u"ERROR: CIIZolyVelk6::PrepareMeasure(), invalid speed : %s\n", speed.GetString());
    return FALSE;
  }
  word = RoundGauge(word * step);
  length = RoundGauge(length / step);
  dead = RoundGauge(dead / step);
  if (word <= 100) word = 100;
  word = 65536 - word;
  // These must be stored before the calibration branch, since MoveGauge reads the step and the
  // speed word from the members.
  m_dStep = step;
  m_nSpeedWord = word;
  m_nPointCount = length;
  const HWND hWnd = m_pDialog->GaugeWindow();
  int offset = 0;
  // This calibration first backs the gauge by 2.5 mm; the offset puts that into the travel, -2500
  // at step 1.
  if (m_pDialog->m_bCalibrationMode && m_pDialog->m_nCalibrationKind == 3) {
    MoveGauge(hWnd, WM_GAUGE_PREMOVE_END, m_pDialog->m_strAmplification, -2.5);
    dead = 1;
    offset = SaturatedLong(-2.5 / step * 1000.0);
  }
  if (!m_pDialog->m_bCalibrationMode) {
    length = RoundGauge(length * m_pDialog->m_dSpeedCalibration);
    m_nPointCount = length;
  }
  // The total is in steps, not µm, like its three terms.
  m_nTotalTravel = length + offset + dead;
  return m_Library.ScanDB(hWnd, static_cast<int>(WM_GAUGE_SCAN_END), word, length, dead, 0xF7, 0xF7, c, 0xC1);
}

BOOL CIIZolyVelk6::MoveGauge(HWND hWnd, UINT nMessage, const CString& strLabel, double dMm) {
  const BYTE p4 = m_Library.GetPort(4);
  // The sign goes out only as this byte, so the step count below uses the absolute distance.
  const BYTE direction = dMm < 0 ? 0xFB : 0xFF;
  const int code = MagnificationCode(strLabel);
  const BYTE port = code < 0 ? HighNibble(p4) : static_cast<BYTE>(HighNibble(p4) | (code + 1));
  // A step not yet set would divide by zero; 1 µm stands in. At step 0.5, 2.5 mm makes 5000 steps.
  const double step = m_dStep > 0 ? m_dStep : 1.0;
  const int steps = SaturatedLong(std::fabs(dMm) / step * 1000.0);
  return m_Library.MoveGaugeDB(hWnd, static_cast<int>(nMessage), m_nSpeedWord, steps, 0xFB, direction, port, 0xC1);
}

BOOL CIIZolyVelk6::MoveGaugeMm(HWND hWnd, UINT nMessage, const CString& strLabel, double dMm) {
  return MoveGauge(hWnd, nMessage, strLabel, dMm);
}
