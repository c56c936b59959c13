// The histogram of the local gradient directions of a surface, drawn as a curve in a profile graph.
// No menu offers it; documents holding it and its study command make it.
#pragma once

#include <memory>

#include "ProfileReserve.h"
#include "StudyFrameOf.h"

class CKXMatrix16;

class CSlopeHistogramReserve : public CStudyFrameOf<CSlopeHistogramReserve, CProfileReserve> {
  DECLARE_SERIAL(CSlopeHistogramReserve)
 public:
  CSlopeHistogramReserve();
  CSlopeHistogramReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  // The profile-frame part; no histograms until the copy's own InitReserve.
  CSlopeHistogramReserve(const CSlopeHistogramReserve& other);
  ~CSlopeHistogramReserve() override;

  // Schema 1: the profile-frame part and 64 reserved bytes; the histograms are computed again.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  // The dimensions switch only.
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  // The drawn histogram: the axes and the Z scale follow it.
  CKXMatrix16* GetMatrix() const override;

  // The bound surface, or null.
  const CKXMatrix16* GetSurface() const;
  CKXMatrix16* GetDrawnHistogram() const;

  CKXMatrix16* m_pDirectionHistogram = nullptr;  // owned
  CKXMatrix16* m_pSlopeHistogram = nullptr;      // owned
  BOOL m_bDrawDirections = TRUE;

 private:
  void InitHistogramDefaults();
  void DeleteHistograms();
};

CReserve* NewSlopeHistogramReserve(CView* pView, const CRect& rect, int nBankPosition);
