// The Zolyvelk 6 (id 14): eleven magnifications and six speeds, selected like the motions by the
// gauge's output-port bytes; the input ports tell which way the traverse may move and the speed set
// on the instrument.
#pragma once

#include "InstrumentInterfaceObjectType2.h"

class CIIZolyVelk6 : public CInstrumentInterfaceObjectType2 {
 public:
  CIIZolyVelk6();

  CString& GetStylusName(CString& strOut, int nStylus) override;
  int GetStylusSkidDefault(int nStylus) override { return nStylus == 2 ? 1 : 0; }
  BOOL GetInfoForWrite(const CString& strFunction) override;
  void GetInfo() override;
  std::unique_ptr<int[]> ReadScanValues(int n, int& nCopied) override;
  BOOL CanMoveEast() const override { return TRUE; }
  BOOL CanMoveWest() const override { return TRUE; }
  BOOL CanMoveNorth() const override { return TRUE; }
  BOOL CanMoveSouth() const override { return TRUE; }
  void GetDefaultMagnification(CString& strOut) const override { strOut = u"x 100"; }
  int GetMagnificationCount() const override { return kMagnificationCount; }
  void GetMagnifications(CStringArray& arr) const override;
  void GetNeighbourMagnifications(const CString& strLabel, CStringArray& arrOut, int* pCountMinusOne) const override;
  void GetDefaultSpeed(CString& strOut) const override { strOut = u"2.5 mm/s"; }
  int GetSpeedCount() const override { return kSpeedCount; }
  void GetSpeeds(CStringArray& arr) const override;
  double GetZResolution() const override;
  BOOL SendMagnification() override;
  BOOL PrepareMeasure() override;
  BOOL MoveGaugeMm(HWND hWnd, UINT nMessage, const CString& strLabel, double dMm) override;
  int GetTotalTravel() const override { return m_nTotalTravel; }

  // Queues a move of the signed distance through MoveGaugeDB.
  BOOL MoveGauge(HWND hWnd, UINT nMessage, const CString& strLabel, double dMm);
  // The code of a magnification label, -1 when it is not one of ours.
  static int MagnificationCode(const CString& strLabel);

  static constexpr int kMagnificationCount = 11;
  static constexpr int kSpeedCount = 6;

  int m_nTotalTravel = 0;

 private:
  // Port 4 with its low nibble cleared, or 0xF0 when it reads 0.
  BYTE HighNibble(BYTE p4) const { return p4 == 0 ? 0xF0 : static_cast<BYTE>(p4 & 0xF0); }
  CString DialogMagnification() const { return m_pDialog ? m_pDialog->m_strAmplification : CString(); }
};
