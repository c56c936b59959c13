// "Vectorisation of the Micro-valleys Network": the furrows of a surface as short vectors drawn with
// a colour and a width that grow with their depth, and three results over the furrows whose depth
// lies in the kept range: their largest and mean depth and their length per unit area. "Sort the
// furrows" keeps all of them, the shallow ones or the deep ones, by a depth threshold.
#pragma once

#include <memory>

#include "ImageReserve.h"
#include "MicroValleys.h"
#include "StudyFrameOf.h"

class CKXMatrix16;

class CMicroValleysNetworkReserve : public CStudyFrameOf<CMicroValleysNetworkReserve, CImageReserve, 210, 210> {
  DECLARE_SERIAL(CMicroValleysNetworkReserve)
 public:
  enum { VALUE_MAX_DEPTH, VALUE_MEAN_DEPTH, VALUE_DENSITY, VALUE_COUNT };

  CMicroValleysNetworkReserve();
  CMicroValleysNetworkReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CMicroValleysNetworkReserve(const CMicroValleysNetworkReserve& other);
  ~CMicroValleysNetworkReserve() override;

  // Schema 11; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  BOOL InvalidateResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  using CImageReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;

  void InitDefaults();
  // The three results from the vectors and the depth bounds, then the results table.
  void ComputeNetworkResults();
  // (Z max - Z min) / Z unit ratio x Z step of the network matrix; 0 without one.
  double NetworkDepthRange() const;
  // "Sort the furrows": the dialog, then the new bounds, results and image. FALSE on Cancel.
  BOOL SortFurrows();

  CSKVectorArray m_Vectors;
  int m_nVectorCount = 0;
  std::unique_ptr<CKXMatrix16> m_pNetworkMatrix;
  double m_dMinDepth = 0.0;
  double m_dMaxDepth = 0.0;
  int m_nFurrowDisplayMode = 0;
  double m_dMaxVectorDepth = 0.0;
  double m_dMeanVectorDepth = 0.0;
  double m_dVectorDensity = 0.0;  // cm/cm2

 private:
  // The network drawn into the image rectangle of the frame, its non-measured points painted.
  void RebuildImage(const CKXObject* pSurface, const CRect& rcImage);
  void ApplyValueStyles();
};

CReserve* NewMicroValleysNetworkReserve(CView* pView, const CRect& rect, int nBankPosition);
