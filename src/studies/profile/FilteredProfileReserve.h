// The roughness and waviness study of a profile: the profile split by one of six filters at a
// cut-off, either or both parts drawn over the raw profile, each part offered to the pages
// information dialog as the frame's own studiable.
#pragma once

#include <memory>
#include <vector>

#include "ParamList.h"
#include "ProfileReserve.h"
#include "UnitFamilies.h"
#include "StudyFrameOf.h"

class CKXMatrix16;

// The filtered profile's curves, colours and filter: what a copy takes over.
struct TFilteredProfileOptions {
  int m_RoughnessColor = 18;
  int m_WavinessColor = 32;
  BOOL m_bWithPProfile = TRUE;
  BOOL m_bRCurve = FALSE;
  BOOL m_bWCurve = TRUE;
  int m_FilterType = 1;
  int m_FilterSize = 2;
  double m_FilterSizeValue = 0.8;
  BOOL m_bCutEnds = TRUE;
  BOOL m_bManageEndEffects = FALSE;
};

class CFilteredProfileReserve : public CStudyFrameOf<CFilteredProfileReserve, CProfileReserve>,
                                public TFilteredProfileOptions {
  DECLARE_SERIAL(CFilteredProfileReserve)
 public:
  // The free-value choice of m_FilterSize.
  static constexpr int kFreeCutoff = 5;

  CFilteredProfileReserve();
  CFilteredProfileReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CFilteredProfileReserve(const CFilteredProfileReserve& other);
  ~CFilteredProfileReserve() override;

  // Schema 23; 1 to 22 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL HasButtonActions() const override { return TRUE; }
  // "Roughness Profile", "Waviness Profile", "Filter settings".
  void GetButtonActions(std::vector<TButtonAction>& actions) const override;
  BOOL RunButtonAction(int nAction) override;
  // "SET_FILTER type cut-off(mm)", then the base's commands.
  int ExecuteTextCommand(const CString& strCommand) override;
  // The active frame shows its own toolbar.
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL HasOwnStudiables() const override { return TRUE; }
  // The roughness when it is shown, else the waviness (possibly null).
  void GetOwnStudiables(CPtrArray& studiables) const override;
  BOOL BuildContextMenu() override;
  // The shown curve of largest height range, for the axes.
  CKXObject* GetStudiable() const override;

  void SetDefaults();
  // The limits and suggestions for the bound profile; the cut-off matched to a suggestion, or
  // clamped into the limits and replaced by the nearest usable one.
  void NormalizeCutoffChoice();
  void ComputeFilteredProfiles();
  // The caption above the graph: curve names, filter and cut-off in the profile's X unit.
  CString GetCaption() const;
  BOOL EditFilterSettings();

  std::unique_ptr<CKXMatrix16> m_pRoughness;
  std::unique_ptr<CKXMatrix16> m_pWaviness;
  CParamList m_ParamList;
  double m_dMinCutoff = 0;
  double m_dMaxCutoff = 0;
  CString m_CutoffUnit;
  TCutoffSuggestion m_SuggestedCutoffs[CUTOFF_SUGGESTION_COUNT] = {};

 private:
  void InitFilteredDefaults();
  void AfterDisplayChange();
  const CKXMatrix16* BoundProfile() const;
};

CReserve* NewFilteredProfileReserve(CView* pView, const CRect& rect, int nBankPosition);
