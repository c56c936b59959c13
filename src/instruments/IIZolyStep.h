// The ZolyStep (id 17), a step-height profiler: short traverses, three speeds whose values follow the
// mains frequency, nine magnifications read back from the gauge, and moves along X only.
#pragma once

#include "InstrumentInterfaceObjectType2.h"

class CIIZolyStep : public CInstrumentInterfaceObjectType2 {
 public:
  CIIZolyStep();

  BOOL GetInfoForWrite(const CString& strFunction) override;
  void GetInfo() override;
  std::unique_ptr<int[]> ReadScanValues(int n, int& nCopied) override;
  BOOL HasMainsFrequencySetting() const override { return TRUE; }
  BOOL CanMoveEast() const override { return TRUE; }
  BOOL CanMoveWest() const override { return TRUE; }
  void GetDefaultMagnification(CString& strOut) const override { strOut = u"2 x 1.000.000"; }
  int GetMagnificationCount() const override { return kMagnificationCount; }
  void GetMagnifications(CStringArray& arr) const override;
  void GetNeighbourMagnifications(const CString& strLabel, CStringArray& arrOut, int* pCountMinusOne) const override;
  void GetDefaultSpeed(CString& strOut) const override;
  int GetSpeedCount() const override { return kSpeedCount; }
  void GetSpeeds(CStringArray& arr) const override;
  double GetZResolution() const override;
  BOOL PrepareMeasure() override;
  BOOL MoveGaugeMm(HWND hWnd, UINT nMessage, const CString& strLabel, double dMm) override;
  int GetTotalTravel() const override { return m_nTotalTravel; }

  // Queues a move of the signed distance (mm) in sampling steps of the last scan.
  BOOL MoveGauge(double dMm, HWND hWnd, UINT nMessage);
  // Queues a move of that many sampling steps, back to the origin when not positive.
  virtual BOOL MoveGaugeSteps(int nSteps, HWND hWnd, UINT nMessage);

  static constexpr int kMagnificationCount = 9;
  static constexpr int kSpeedCount = 3;

  double m_dSpeedRatio = 1.0;
  int m_nTotalTravel = 0;
};
