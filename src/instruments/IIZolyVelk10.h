// The Zolyvelk 10, plain (id 15) or fitted with the ZolyData interface (id 16), which reports the
// magnification set on the instrument on an input port. Its scans go out as two frames; the plain
// instrument's gauge counts upside down.
#pragma once

#include "InstrumentInterfaceObjectType2.h"

class CIIZolyVelk10 : public CInstrumentInterfaceObjectType2 {
 public:
  explicit CIIZolyVelk10(int nVariant);

  BOOL AbortMeasure() override;
  BOOL GetInfoForWrite(const CString& strFunction) override;
  void GetInfo() override;
  std::unique_ptr<int[]> ReadScanValues(int n, int& nCopied) override;
  BOOL HasComProtocolSetting() const override { return TRUE; }
  void GetDefaultMagnification(CString& strOut) const override { strOut = u"x 1000"; }
  int GetMagnificationCount() const override { return kMagnificationCount; }
  void GetMagnifications(CStringArray& arr) const override;
  void GetNeighbourMagnifications(const CString& strLabel, CStringArray& arrOut, int* pCountMinusOne) const override;
  void GetDefaultSpeed(CString& strOut) const override { strOut = u"x 2"; }
  int GetSpeedCount() const override { return kSpeedCount; }
  void GetSpeeds(CStringArray& arr) const override;
  double GetZResolution() const override;
  BOOL PrepareMeasure() override;
  int GetTotalTravel() const override { return m_nTotalTravel; }

  BOOL HasZolyData() const { return m_nInstrumentId == 16; }

  static constexpr int kMagnificationCount = 6;
  static constexpr int kSpeedCount = 4;

  double m_dSpeedRatio = 1.0;
  int m_nTotalTravel = 0;

 private:
  // The divisor of the last known speed, kept for a label that is not one of ours.
  int m_nSpeedDivisor = 0;
};
