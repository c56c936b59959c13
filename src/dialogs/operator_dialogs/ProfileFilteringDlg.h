// The filtering dialog of profiles: six filters (Gaussian, 2CR, 2CR-PC, cubic spline, double Gaussian,
// robust Gaussian) at a suggested or typed cut-off, ends cut or end effects managed; the source with
// its waviness line and the roughness previewed, with a panel describing the source.
#pragma once

#include <memory>

#include "AbbottView.h"
#include "CustomEdit.h"
#include "FilterDialogParts.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "ProfileView.h"

class CFilteringDialogRecord;
class CKXMatrix16;
class CMask;

constexpr int PROFILE_FILTER_CHOICES = 6;

class CNewProfileFilteringDlg : public CKXDialog {
 public:
  CNewProfileFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CNewProfileFilteringDlg() override;

  void SetRecord(CFilteringDialogRecord& record);
  void GetRecord(CFilteringDialogRecord& record) const;
  // 2 Gaussian, 4 2CR, 3 2CR-PC, 7 spline, 5 double Gaussian, 9 robust Gaussian; any other code
  // leaves the choice.
  void SetFilterType(int nCode);
  static int FilterCodeOf(int nChoice);

  BOOL OnInitDialog() override;
  void FillCutoffChoices();
  virtual void ComputePreview();
  const CKXMatrix16* GetRoughness() const { return m_pRoughness.get(); }
  const CKXMatrix16* GetWaviness() const { return m_pWaviness.get(); }
  const CDoubleProfileView& GetSourceView() const { return m_SourceView; }

  CKXMatrix16* m_pSource = nullptr;       // filtered (non-measured points filled); not owned
  CKXMatrix16* m_pShownSource = nullptr;  // the bank item's own; not owned
  const CMask* m_pMask = nullptr;         // not owned
  BOOL m_bWantRoughness = TRUE;
  BOOL m_bWantWaviness = FALSE;
  int m_nFilterChoice = 0;
  int m_nFilterCode = 2;
  double m_dCutoff = 0.8;  // mm
  int m_nCutoffChoice = CUTOFF_CHOICE_TYPED;
  int m_nEndEffects = 0;  // 0 cut the ends, 1 manage end effects
  BOOL m_bMacro = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnWantChanged();
  void OnFilterChoice();
  void OnEndEffects();
  void OnCutoffChoice();
  LRESULT OnCutoffTyped(WPARAM wParam, LPARAM lParam);
  void OnOK() override;

  void ControlsToMembers();
  void MembersToControls();
  void EnableOk();

  CDoubleProfileView m_SourceView;
  CProfileView m_RoughnessView;
  std::unique_ptr<CKXMatrix16> m_pRoughness;
  std::unique_ptr<CKXMatrix16> m_pWaviness;
  TCutoffChoices m_choices;
  CCustomEdit m_cutoffEdit;
  CKXHyperLink m_link;
};
