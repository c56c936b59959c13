// "Define a list of parameters": the user picks the parameters a list computes from the catalogue of
// its kind, sets the filter, cut-off, band values or motif limits of the chosen ones, and the styles
// of the table that shows them. The chosen list holds working copies; the caller's list is rewritten
// by OK only.
#pragma once

#include <memory>
#include <vector>

#include "BaseDialog.h"
#include "CustomEdit.h"
#include "DisplayedValues.h"
#include "EditNumber.h"
#include "KXHyperLink.h"
#include "StyleBarView.h"
#include "UnitFamilies.h"

class CKXBaseMatrix;
class CParamList;
struct TParamEntry;

class CParametersSettings : public CBaseDialog {
 public:
  explicit CParametersSettings(CWnd* pParent = nullptr);
  ~CParametersSettings() override;

  // What the caller sets before the run.
  CParamList* m_pList = nullptr;
  const CKXBaseMatrix* m_pStudiable = nullptr;
  int m_nSingleMode = 0;
  TDisplayedValueDescriptorArray m_Descriptors;  // owned, one per chosen parameter
  CDisplayedValueDescriptor m_TitleDescriptor;
  CDisplayedValueDescriptor m_FilterDescriptor;
  CString m_strNameText;
  CString m_strCommentText;

  // Replaces the owned descriptors by deep copies of the array's.
  void CopyDescriptorsFrom(const TDisplayedValueDescriptorArray& source);
  // Deep copies of the owned descriptors into the array, whose elements are deleted first.
  void CopyDescriptorsTo(TDisplayedValueDescriptorArray& target) const;

  // The joined names of the selected parameters as group titles show them: "/" between names, a
  // text longer than 12 characters cut to 10 and "...".
  static CString JoinNamesForTitle(const std::vector<CString>& names);
  // The help topic of a family, 0 when it has none (profile or areal studiable).
  static UINT FamilyHelpTopic(BOOL bProfile, int nFamily);

  // Entries behind the items of either list (tests read them).
  const TParamEntry* GetAvailableEntry(int i) const;
  const TParamEntry* GetChosenEntry(int i) const;
  int GetAvailableCount() const;
  int GetChosenCount() const;

  static constexpr int kProfileFamilies = 11;
  static constexpr int kArealFamilies = 8;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy();

  // The two lists.
  void OnFamilyChange();
  void OnCopy();
  void OnCopyAll();
  void OnRemove();
  void OnRemoveAll();
  void OnAvailableSelChange();
  void OnChosenSelChange();
  void OnAdvanced();
  void OnShowDescription();
  LRESULT OnStyleChanged(WPARAM wParam, LPARAM lParam);

  // The settings of the selected parameters.
  void OnFilterButton(UINT nID);
  void OnEndEffects();
  void OnSuggestedCutoff(UINT nID);
  void OnCustomCutoffChange();
  void OnCustomCutoffKillFocus();
  void OnLevelChange();
  void OnReferenceChange();
  void OnPercentChange();
  void OnFromChange();
  void OnToChange();
  void OnThresholdChange();
  void OnMultipleChange();
  void OnRecommendedLimits();
  void OnOtherLimits();
  LRESULT OnLimitEdited(WPARAM wParam, LPARAM lParam);
  LRESULT OnRelayout(WPARAM wParam, LPARAM lParam);
  static constexpr UINT kRelayoutMessage = WM_USER + 76;

 private:
  CListBox& Available() { return m_availableList; }
  CListBox& Chosen() { return m_chosenList; }
  std::vector<int> SelectedItems(const CListBox& list) const;
  std::vector<TParamEntry*> SelectedEntries();
  TParamEntry* EntryOf(const CListBox& list, int i) const;
  void FreeItems(CListBox& list);
  void FillAvailable(int nFamilyCode);
  void FillFamilies();
  // bAgain: a parameter that may be listed several times is copied even when the list holds it with
  // the same settings already (Copy asks for it); Copy all adds only what the list lacks.
  BOOL CopyEntry(const TParamEntry& entry, BOOL bAgain = TRUE);
  void ClampCutoff(TParamEntry& entry) const;
  // After a copy: says which cut-off the studiable could not take, and which the copies use instead.
  void TellClampedCutoff();
  double m_dClampedFrom = 0, m_dClampedTo = 0;  // mm; equal when no copy was clamped
  void DeleteChosen(int i);
  void AfterRemoval();

  // Advanced layout and the buttons' place.
  void ApplyLayout();
  std::vector<CWnd*> ChildrenInside(const CRect& rc) const;
  CRect ChildRect(UINT nID) const;

  // The right-hand groups.
  void ComputeSuggestions();
  void RefreshSettings(int nClickedFilter = -1);
  void EnableFilterButtons(const std::vector<TParamEntry*>& sel);
  void ShowFilterAndCutoff(BOOL bShow);
  void SetGroupTitle(UINT nID, const CString& strBase, BOOL bEnabled, const CString& strSuffix);
  void RefreshStyle(const std::vector<TParamEntry*>& sel);
  void ApplyParameterStyle();
  void SetText(UINT nID, const CString& strText);
  void SetNumber(UINT nID, TEditNumber& number, double dValue);
  double CutoffUnitFactor() const;
  double ZUnitFactor() const;
  void ApplyCutoffToSelection(double dDisplayValue);

  // Band rows.
  int BandRowOf(const TParamEntry& entry) const;
  void ShowBandRow(const std::vector<TParamEntry*>& sel);
  void HideBandRow();
  void LayoutBandRow(const std::vector<UINT>& ids);
  void ShowPercent(BOOL bShow);
  BOOL ReadNumber(UINT nID, TEditNumber& number);
  // "From" (0) or "to" (1) typed: into the selected entries' settings.
  void ApplyBandLimit(UINT nID, TEditNumber& number, int nLimit);

  // Motif limits.
  void FillMotifLimits(const std::vector<TParamEntry*>& sel, BOOL bEnabled);
  void ApplyLimitsToSelection();
  void SetLimitText(UINT nID, double dValue);

  CListBox m_availableList;
  CListBox m_chosenList;
  CComboBox m_familyCombo;
  CComboBox m_referenceCombo;
  CKXHyperLink m_moreParametersLink;
  CKXHyperLink m_moreParameterLink;
  CCustomEdit m_limitAEdit;
  CCustomEdit m_limitBEdit;
  std::unique_ptr<CStyleBarView> m_pStyleBars[3];

  std::vector<int> m_familyCodes;
  int m_nFamilyIndex = 0;
  short m_nAdvancedState = 0;
  int m_bShowTitle = 1;
  int m_bShowFilter = 1;
  int m_nShowDescription = 0;
  int m_bClosing = 0;
  int m_bFilling = 0;  // texts set by the dialog itself are not the user's changes

  // The settings groups.
  TCutoffSuggestion m_suggestions[CUTOFF_SUGGESTION_COUNT] = {};
  CString m_strSuggestionUnit;
  TEditNumber m_customCutoff;
  double m_dPreviousCutoff = 0;
  TEditNumber m_level, m_percent, m_from, m_to, m_threshold, m_multiple;
  int m_nBandRow = 0;
  double m_dLimitA = 0.5, m_dLimitB = 2.5;  // display unit
  std::vector<CWnd*> m_advancedChildren;
  std::vector<UINT> m_motifIds;
};
