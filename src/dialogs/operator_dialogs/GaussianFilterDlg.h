// The filtering dialog of surfaces: Gaussian, spline or robust Gaussian filter at a cut-off chosen
// among five suggested for the surface or typed, with the surface edges cut or the end effects
// managed; the source with the filter window, the roughness and the waviness previewed at once.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "FilterDialogParts.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "SurfaceViewPreviews.h"

class CFilteringDialogRecord;
class CKXMatrix16;
class CMask;

class CGaussianFilterDlg : public CKXDialog {
 public:
  CGaussianFilterDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CGaussianFilterDlg() override;

  void SetRecord(CFilteringDialogRecord& record);
  void GetRecord(CFilteringDialogRecord& record) const;
  // 2 Gaussian, 7 spline, 9 robust Gaussian; any other code leaves the choice.
  void SetFilterType(int nCode);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  void FillCutoffChoices();
  virtual void ComputePreview();
  const CKXMatrix16* GetRoughness() const { return m_pRoughness.get(); }
  const CKXMatrix16* GetWaviness() const { return m_pWaviness.get(); }
  const CSurfaceViewWithFilter& GetSourceView() const { return m_SourceView; }
  const TCutoffChoices& GetCutoffChoices() const { return m_choices; }

  CKXMatrix16* m_pSource = nullptr;       // filtered (non-measured points filled); not owned
  CKXMatrix16* m_pShownSource = nullptr;  // the bank item's own; not owned
  const CMask* m_pMask = nullptr;         // the shown source's non-measured points; not owned
  BOOL m_bWantRoughness = TRUE;
  BOOL m_bWantWaviness = FALSE;
  int m_nFilterChoice = 0;  // 0 Gaussian, 1 spline, 2 robust Gaussian
  int m_nFilterCode = 2;
  double m_dCutoff = 0.8;  // mm
  int m_nCutoffChoice = CUTOFF_CHOICE_TYPED;
  int m_nEndEffects = 0;  // 0 cut the edges, 1 manage end effects
  BOOL m_bMacro = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnFilterChoice();
  void OnEndEffects();
  void OnCutoffChoice();
  LRESULT OnCutoffTyped(WPARAM wParam, LPARAM lParam);
  void OnOK() override;

  void ControlsToMembers();
  void MembersToControls();

  CSurfaceViewWithFilter m_SourceView;
  CSurfaceView m_RoughnessView;
  CSurfaceView m_WavinessView;
  std::unique_ptr<CKXMatrix16> m_pRoughness;
  std::unique_ptr<CKXMatrix16> m_pWaviness;
  TCutoffChoices m_choices;
  CCustomEdit m_cutoffEdit;
  CKXHyperLink m_links[2];
};
