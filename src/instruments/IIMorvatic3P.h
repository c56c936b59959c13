// The Morvatic 3P (id 12): one speed, two ranges, no traverse moves; the gauge is only told to stop
// or to scan.
#pragma once

#include "InstrumentInterfaceObjectType2.h"

class CIIMorvatic3P : public CInstrumentInterfaceObjectType2 {
 public:
  CIIMorvatic3P();

  CString& GetStylusName(CString& strOut, int nStylus) override;
  int GetStylusSkidDefault(int /*nStylus*/) override { return 1; }
  BOOL GetInfoForWrite(const CString& strFunction) override;
  void GetInfo() override;
  std::unique_ptr<int[]> ReadScanValues(int n, int& nCopied) override;
  // Must be spelled exactly as in the range table, since the resolution is found by comparing
  // labels.
  void GetDefaultMagnification(CString& strOut) const override { strOut = u"999.9 µm"; }
  int GetMagnificationCount() const override { return kMagnificationCount; }
  void GetMagnifications(CStringArray& arr) const override;
  void GetNeighbourMagnifications(const CString& strLabel, CStringArray& arrOut, int* pCountMinusOne) const override;
  void GetDefaultSpeed(CString& strOut) const override { strOut = u"1000 µm/s"; }
  int GetSpeedCount() const override { return 1; }
  void GetSpeeds(CStringArray& arr) const override;
  double GetZResolution() const override;
  BOOL PrepareMeasure() override;
  int GetTotalTravel() const override { return m_nTotalTravel; }

  // Also sizes the range table: raised without a new row, it would leave an entry with a null
  // label.
  static constexpr int kMagnificationCount = 2;

  // Counted in points, not micrometres, as PrepareMeasure last set it: 5 mm with a dead distance
  // of 100 gives 10200 when the speed calibration is 1.
  int m_nTotalTravel = 0;
};
