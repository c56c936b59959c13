// The roughness and waviness motifs of a profile: found by the ISO 12085 rules or by a watershed
// segmentation, drawn over the profile with the upper envelope, their values (R, AR, Rx, Pt or W, AW,
// Wx, Wte) written in the graph and given to the document's results.
#pragma once

#include <memory>

#include "ProfileReserve.h"
#include "StudyFrameOf.h"

class CKXMatrix16;
class CMotifs;

// The motifs frame's looks and the settings of its search: what a copy takes over.
struct TMotifsOptions {
  BOOL m_bViewRMotifs = TRUE;
  BOOL m_bViewSupEnveloppe = FALSE;
  BOOL m_bViewParameters = TRUE;
  BOOL m_bViewPProfile = TRUE;
  int m_nMotifsColor = 32;
  int m_nSupEnveloppeColor = 8;
  double m_dLimitA = 0.5;  // mm
  double m_dLimitB = 2.5;  // mm
  double m_dDiscrimination = 5;  // percent
  BOOL m_bUseSegmentation = FALSE;
  BOOL m_bUseMorphologicalEnvelope = FALSE;
  BOOL m_bUseDepthDiscrimination = TRUE;
  BOOL m_bUseTotalHeightAsReference = FALSE;
  BOOL m_bLimitMotifsWidth = FALSE;
  double m_dEnvelopeRadius = 1.0;  // mm
  int m_nErosionType = 1;
  double m_dOutlierRadius = 1.0;  // mm
};

class CMotifsReserve : public CStudyFrameOf<CMotifsReserve, CProfileReserve>, public TMotifsOptions {
  DECLARE_SERIAL(CMotifsReserve)
 public:
  CMotifsReserve();
  CMotifsReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CMotifsReserve(const CMotifsReserve& other);
  ~CMotifsReserve() override;

  // Schema 11; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  // The profile prepared for the motifs: the axes follow it.
  CKXObject* GetStudiable() const override;

  // Both kinds of motifs and the eight values; 0 when it stopped before the values.
  BOOL ComputeMotifs();
  void RegisterResults();
  CString FormatParameterLine() const;
  // The dialog of "Limits": the whole method or the limits alone, by the "Accept" setting.
  BOOL EditLimits();

  std::unique_ptr<CKXMatrix16> m_pMotifProfile;
  std::unique_ptr<CKXMatrix16> m_pRMotifProfile;
  std::unique_ptr<CKXMatrix16> m_pUpperEnvelope;
  std::unique_ptr<CMotifs> m_pRMotifs;
  std::unique_ptr<CMotifs> m_pWMotifs;
  double m_dR, m_dRx, m_dPt, m_dAR, m_dW, m_dWx, m_dWte, m_dAW;

 private:
  void InitMotifsDefaults();
  void ClearValues();
  void DeleteComputed();
  const CKXMatrix16* BoundProfile() const;
  BOOL ComputeIsoMotifs(const CKXMatrix16* pSource);
  BOOL ComputeSegmentedMotifs(const CKXMatrix16* pSource);
  void Redraw();
};

CReserve* NewMotifsReserve(CView* pView, const CRect& rect, int nBankPosition);
