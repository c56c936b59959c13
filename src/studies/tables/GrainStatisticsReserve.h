// The statistics over all grains of a binary image: the grain count, the area they cover, their
// density and the mean and deviation of the grain measures, as a text table whose rows the user
// chooses; every shown value is published to the document's results.
#pragma once

#include "GrainMeasures.h"
#include "TextReserve.h"
#include "StudyFrameOf.h"

class CBinaryMatrix;

class CGrainStatisticsReserve : public CStudyFrameOf<CGrainStatisticsReserve, CTextReserve, 210, 110> {
  DECLARE_SERIAL(CGrainStatisticsReserve)
 public:
  static constexpr UINT kSchema = 10;
  static constexpr int kRows = 15;
  enum : int {
    ROW_TITLE, ROW_COUNT, ROW_TOTAL_AREA, ROW_DENSITY, ROW_AREA, ROW_PERIMETER, ROW_EQUIVALENT_DIAMETER,
    ROW_MEAN_DIAMETER, ROW_MIN_DIAMETER, ROW_MAX_DIAMETER, ROW_FORM_FACTOR, ROW_ASPECT_RATIO, ROW_ROUNDNESS,
    ROW_COMPACTNESS, ROW_ORIENTATION
  };

  CGrainStatisticsReserve();
  CGrainStatisticsReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CGrainStatisticsReserve(const CGrainStatisticsReserve& other);

  // Schema 10 written; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void RegisterResultTitle(UINT nCommandId) override;
  BOOL PublishesResults() const override { return TRUE; }
  BOOL BuildContextMenu() override;
  void BuildText(void* pData) override;

  void CreateDescriptors();
  // Labels the image in place and fills the means and deviations of the shown measures.
  void ComputeStatistics();

  CGrainMeasures m_Means;
  CGrainMeasures m_Deviations;
  int m_nGrains = 0;
  BOOL m_bDisplayDiameters = FALSE;
  BOOL m_bDisplayFormFactor = FALSE;
  int m_nSignificantDigits = 0;

 private:
  void InitDefaults();
  BOOL Shown(int nRow) const;
};

CReserve* NewGrainStatisticsReserve(CView* pView, const CRect& rect, int nBankPosition);
