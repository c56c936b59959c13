// The graphical study of the Rq parameters: the bearing-ratio curve replotted with the material ratio
// on the normal probability scale, the plateau and valley regions where it is nearly straight, their
// least-squares lines and the cross where the lines meet.
#pragma once

#include <memory>

#include "AbbottReserve.h"
#include "StudyFrameOf.h"

class CAbbottRqReserve : public CStudyFrameOf<CAbbottRqReserve, CAbbottReserve> {
  DECLARE_SERIAL(CAbbottRqReserve)
 public:
  // At most this many depth classes, one per raw height step below it.
  static constexpr int kMaxClasses = 65536;

  CAbbottRqReserve();
  CAbbottRqReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CAbbottRqReserve(const CAbbottRqReserve& other);
  ~CAbbottRqReserve() override;

  // Schema 1.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  // The Rk/Sk frame's areas colour and filter, on the toolbar both frames share, show disabled.
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void UpdateAxes() override;

  // 1 when it made a construction; 0 leaves the previous curve or crossing.
  BOOL ComputeRq();

  std::unique_ptr<CKXMatrix16> m_pProbabilityCurve;
  std::unique_ptr<CKXMatrix16> m_pProbabilityHeightCurve;
  double m_dPlateauStart = 0, m_dPlateauEnd = 0;
  double m_dValleyStart = 0, m_dValleyEnd = 0;
  double m_dPlateauSlope = 0, m_dPlateauIntercept = 0;
  double m_dValleySlope = 0, m_dValleyIntercept = 0;
  double m_dTransitionQuantile = 0, m_dTransitionHeight = 0;
  // The regions and lines belong to the height curve shown: a curve too short for the fits has none.
  BOOL m_bConstruction = FALSE;

 private:
  void InitRqDefaults();
};

CReserve* NewAbbottRqReserve(CView* pView, const CRect& rect, int nBankPosition);
