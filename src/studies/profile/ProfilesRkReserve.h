// The Rk calculation profiles study of a profile: the intermediate profiles of the valley-suppression
// double filter (first reference line, profile with its holes filled, final reference line,
// roughness), one at a time, optionally over the raw profile.
#pragma once

#include <memory>

#include "ProfileReserve.h"
#include "UnitFamilies.h"
#include "StudyFrameOf.h"

class CKXMatrix16;

class CProfilesRkReserve : public CStudyFrameOf<CProfilesRkReserve, CProfileReserve> {
  DECLARE_SERIAL(CProfilesRkReserve)
 public:
  // The typed (or shortened) cut-off of m_nCutoffChoice.
  static constexpr int kFreeCutoff = 5;
  enum { FIRST_REFERENCE = 1, HOLES_FILLED = 2, FINAL_REFERENCE = 3, ROUGHNESS = 4 };

  CProfilesRkReserve();
  CProfilesRkReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CProfilesRkReserve(const CProfilesRkReserve& other);
  ~CProfilesRkReserve() override;

  // Schema 11; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  // The raw profile while it is drawn behind, else the viewed computed profile (possibly null).
  CKXObject* GetStudiable() const override;

  void InitDefaults();
  void DeleteProfiles();
  // Suggestions and limits for the bound profile; the cut-off matched to a suggestion, or kept as a
  // free value in the custom cut-off mode when it lies inside the limits.
  void CheckCutoff();
  void ComputeProfiles();
  BOOL EditFilterSettings();
  // The title of the viewed profile.
  CString GetCaption() const;
  const CKXMatrix16* GetRkProfile(int nViewed) const;

  int m_nViewedProfile = ROUGHNESS;
  BOOL m_bViewPProfile = FALSE;
  int m_nPProfileColor = 4;
  std::unique_ptr<CKXMatrix16> m_pRkProfiles[4];
  double m_dCutoff = 0.8;
  int m_nCutoffChoice = 0;
  TCutoffSuggestion m_SuggestedCutoffs[CUTOFF_SUGGESTION_COUNT] = {};
  CString m_strCutoffUnit;
  BOOL m_bManageEndEffects = FALSE;
  double m_dMinCutoff = 0, m_dMaxCutoff = 0;

 private:
  void InitRkDefaults();
  const CKXMatrix16* BoundProfile() const;
  void AfterViewChange();
};

CReserve* NewProfilesRkReserve(CView* pView, const CRect& rect, int nBankPosition);
