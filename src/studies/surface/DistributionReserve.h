// A study frame that draws the histogram of a list of values: the values, their classes over a range,
// a horizontal value axis, a vertical count axis, a title, colours and a bars dialog. It computes
// nothing itself: a derived frame fills the values and the classes in ComputeDistribution.
#pragma once

#include <memory>

#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CAxis;
class CKXMatrixDouble;

class CDistributionReserve : public CStudyFrameOf<CDistributionReserve, CMetrologyReserve, 180, 180> {
  DECLARE_SERIAL(CDistributionReserve)
 public:
  static constexpr int kDefaultSlices = 10;

  CDistributionReserve();
  CDistributionReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CDistributionReserve(const CDistributionReserve& other);
  ~CDistributionReserve() override;

  // Schema 3; 1 and 2 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void UpdateAxes() override;
  void ApplyAxisStyle() override;
  // The common code works on the histogram.
  CKXObject* GetStudiable() const override;
  void InitAxisDescriptor() override;
  virtual void ComputeDistribution() {}

  void InitDefaults();
  // The background colour of the older layouts: -1 was "no colour".
  static int ReadLegacyBackground(CArchive& ar, int nVersion);
  // The bars dialog; TRUE when the user changed the bars (the distribution is then computed again).
  BOOL EditBars();

  int m_nSlices = kDefaultSlices;
  std::unique_ptr<CKXMatrixDouble> m_pValues;
  std::unique_ptr<CKXMatrix16> m_pHistogram;
  std::unique_ptr<CAxis> m_pXAxis;
  std::unique_ptr<CAxis> m_pYAxis;
  CString m_strTitle;
};
