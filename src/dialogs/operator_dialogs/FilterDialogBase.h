// The base of the surface and profile filtering dialogs: the operator's record in and out, the filter
// radios and their codes, the five suggested cut-offs and the typed one, the end effects, and the
// waviness and roughness previews the operator adopts.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "FilterDialogParts.h"
#include "KXDialog.h"

class CFilteringDialogRecord;
class CKXMatrix16;
class CMask;

// A filter the dialog offers: its radio and the operator's code.
struct TFilterChoice {
  UINT nRadio;
  int nCode;
};

class CFilterDialogBase : public CKXDialog {
 public:
  CFilterDialogBase(UINT nTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent, const TFilterChoice* pFilters,
                    int nFilters, UINT nWantRoughness, UINT nWantWaviness);
  ~CFilterDialogBase() override;

  void SetRecord(CFilteringDialogRecord& record);
  void GetRecord(CFilteringDialogRecord& record) const;
  // The filter of the operator's code; any code the dialog does not offer leaves the choice.
  void SetFilterType(int nCode);

  void FillCutoffChoices();
  virtual void ComputePreview() = 0;
  // The previews let go of the results about to be freed (a filter's progress repaints them).
  virtual void DetachPreviews() {}
  const CKXMatrix16* GetRoughness() const { return m_pRoughness.get(); }
  const CKXMatrix16* GetWaviness() const { return m_pWaviness.get(); }
  const TCutoffChoices& GetCutoffChoices() const { return m_choices; }

  CKXMatrix16* m_pSource = nullptr;       // filtered (non-measured points filled); not owned
  CKXMatrix16* m_pShownSource = nullptr;  // the bank item's own; not owned
  const CMask* m_pMask = nullptr;         // the shown source's non-measured points; not owned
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
  // The two end-effect radios: a hint text between them starts a group of its own, so the dialog
  // keeps them exclusive itself.
  void OnCutEnds();
  void OnManageEnds();
  void SetEndEffects(int nEndEffects);
  void OnCutoffChoice();
  LRESULT OnCutoffTyped(WPARAM wParam, LPARAM lParam);
  void OnOK() override;

  void ControlsToMembers();
  void MembersToControls();
  // The previews of the chosen filter at the cut-off; 293 on memory exhaustion.
  void FilterPreviews();
  // The views go before the results they show: the derived dialog's destructor calls it.
  static void DestroyViews(CWnd* const* ppViews, int n);

  const TFilterChoice* m_pFilters;
  int m_nFilters;
  UINT m_nWantRoughness, m_nWantWaviness;
  std::unique_ptr<CKXMatrix16> m_pRoughness;
  std::unique_ptr<CKXMatrix16> m_pWaviness;
  TCutoffChoices m_choices;
  CCustomEdit m_cutoffEdit;
};
