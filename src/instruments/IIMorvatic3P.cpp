/*
 * Presents a two-range profiler to the measurement dialog and prepares its scans through the gauge
 * library. PrepareMeasure reads the dialog's length and dead distance, derives a step, a speed
 * word and a point count, keeps them in members and passes the scan to ScanDB. One range table
 * supplies both the labels offered and the height of a gauge count.
 */
#include "IIMorvatic3P.h"

#include "Array.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Units.h"
#include "Saturated.h"

namespace {

struct TMorvatic3PRange {
  const WCHAR* pszLabel;
  double dRangeUm;  // height covered by the 65536 gauge counts
};

// Labels act as keys: GetZResolution and GetNeighbourMagnifications compare them as text, so both
// spellings, micro sign included, must match what the dialog holds.
constexpr TMorvatic3PRange kMorvatic3PRanges[CIIMorvatic3P::kMagnificationCount] = {{u"999.9 µm", 1000}, {u"99.99 µm", 100}};

constexpr double kRangeCountHeight = 0.0152587890625;  // 1000 / 65536

}  // namespace

CIIMorvatic3P::CIIMorvatic3P() {
  m_nInstrumentId = 12;
  m_strName = u"Morvatic 3P";
  m_strFullName = u"Orvane Tessick Morvatic 3P";
  m_strSection = u"Profilers\\" + m_strName;
  m_nPictureId = 613;
  m_nComPort = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComPort", 0));
}

CString& CIIMorvatic3P::GetStylusName(CString& strOut, int nStylus) {
  if (nStylus == 1)
    strOut = u"112 / 1502";
  else
    strOut.Format(u"Stylus #%d", nStylus);
  return strOut;
}

void CIIMorvatic3P::GetMagnifications(CStringArray& arr) const {
  arr.RemoveAll();
  for (const TMorvatic3PRange& r : kMorvatic3PRanges) arr.Add(r.pszLabel);
}

void CIIMorvatic3P::GetSpeeds(CStringArray& arr) const {
  arr.RemoveAll();
  arr.Add(u"1000 µm/s");
}

void CIIMorvatic3P::GetNeighbourMagnifications(const CString& strLabel, CStringArray& arrOut, int* pCountMinusOne) const {
  if (pCountMinusOne) *pCountMinusOne = kMagnificationCount - 1;
  arrOut.RemoveAll();
  for (const TMorvatic3PRange& r : kMorvatic3PRanges)
    if (strLabel != r.pszLabel) arrOut.Add(r.pszLabel);
}

// The range in µm over 65536 counts, times 1000, gives nanometres per count: 15.26 for the 1000 µm
// range, 1.526 for the 100 µm one.
double CIIMorvatic3P::GetZResolution() const {
  const CString label = m_pDialog ? m_pDialog->m_strAmplification : CString();
  for (const TMorvatic3PRange& r : kMorvatic3PRanges)
    if (label == r.pszLabel) return r.dRangeUm * kRangeCountHeight;
  return kRangeCountHeight;
}

// The port values are dropped, and the reads happen even for a name that ends in FALSE. Stop and
// scan differ only in the third and fourth arguments.
BOOL CIIMorvatic3P::GetInfoForWrite(const CString& strFunction) {
  m_Library.GetPort(1);
  m_Library.GetPort(3);
  m_Library.GetPort(4);
  m_Library.GetPort(5);
  if (strFunction == u"GetStop") return m_Library.InitParam(0, 0, 0xFF, 0xFB, 0xFF, 0xC9);
  if (strFunction == u"GetScan") return m_Library.InitParam(0, 0, 0xF7, 0xF7, 0xFF, 0xC9);
  return FALSE;
}

void CIIMorvatic3P::GetInfo() {
  // Nothing on this instrument follows its input ports; the reads keep the library's exchange as the
  // others have it. The poll is deliberately not restarted.
  for (int port : {1, 3, 4, 5, 6}) m_Library.GetPort(port);
}

std::unique_ptr<int[]> CIIMorvatic3P::ReadScanValues(int n, int& nCopied) {
  return ReadLibraryValues(n, n, nCopied, u"CIIMorvatic3P");
}

BOOL CIIMorvatic3P::PrepareMeasure() {
  SpyLogPrintf(u"INFOS: CIIMorvatic3P::PrepareMeasure().\n");
  if (!m_pDialog) return FALSE;
  int length = SaturatedLong(UnitToMillimetreFactor(m_pDialog->m_strLengthUnit) * m_pDialog->m_dLength * 1000.0);
  int dead = m_pDialog->m_bCalibrationMode && m_pDialog->m_nCalibrationKind == 3
                 ? 1
                 : SaturatedLong(m_pDialog->m_dDeadDistance);
  int word = 921;
  double step = 1.0;
  // Below 8 mm the points lie twice as close: 4 mm gives 4000, then 8000 points at step 0.5. The
  // dead distance doubles too, as it is counted in the same points.
  if (length < 8000) {
    word = 460;
    length *= 2;
    dead *= 2;
    step = 0.5;
  }
  if (word <= 100) word = 100;
  word = 65536 - word;
  m_dStep = step;
  m_nSpeedWord = word;
  m_nPointCount = length;
  if (!m_pDialog->m_bCalibrationMode) {
    // Speed calibration stretches the measured length only; the dead distance is added unscaled,
    // and a calibration run keeps its raw length.
    length = RoundGauge(length * m_pDialog->m_dSpeedCalibration);
    m_nPointCount = length;
  }
  m_nTotalTravel = length + dead;
  return m_Library.ScanDB(m_pDialog->GaugeWindow(), static_cast<int>(WM_GAUGE_SCAN_END), word, length, dead, 0xF7, 0xF7,
                          0xFF, 0xC9);
}
