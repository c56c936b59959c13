// The distribution of one grain parameter over the grains of a binary image: every grain measured,
// the chosen measure of each counted into the histogram of the distribution frame.
#pragma once

#include "DistributionReserve.h"
#include "StudyFrameOf.h"

class CBinaryMatrix;

class CGrainDistributionReserve : public CStudyFrameOf<CGrainDistributionReserve, CDistributionReserve> {
  DECLARE_SERIAL(CGrainDistributionReserve)
 public:
  CGrainDistributionReserve();
  CGrainDistributionReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CGrainDistributionReserve(const CGrainDistributionReserve& other);
  ~CGrainDistributionReserve() override;

  // Schema 4; 1 to 3 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  using CDistributionReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void ComputeDistribution() override;

  // The parameter dialog; TRUE when a parameter was chosen (the range is then automatic again).
  BOOL ChooseParameter();
  CBinaryMatrix* BinaryImage() const;

  // Grain parameter code 1 (area) .. 13 (maximum diameter angle).
  int m_nSelectedParameter = 1;

 private:
  void InitGrainDefaults();
};

CReserve* NewGrainDistributionReserve(CView* pView, const CRect& rect, int nBankPosition);
