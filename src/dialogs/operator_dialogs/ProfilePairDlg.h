// The base of the dialogs on two profiles of the bank (subtraction at a displacement, join over an
// overlap): the two lists, the profiles brought to a common step, one length typed, spun, taken from
// the X offsets or detected, the template checks, the views of both profiles with their overlap
// zones marked, the overlap view, the result view and the RMS line. Each dialog says how the length
// follows a method, how it is clamped and what it computes.
#pragma once

#include <memory>

#include "AbbottView.h"
#include "Controls.h"
#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "ProfileView.h"

class CBankList;
class CKXDocument;
class CKXMatrix16;

// The methods of the template checks.
constexpr int PAIR_METHOD_MANUAL = 0;
constexpr int PAIR_METHOD_AUTOMATIC = 1;
constexpr int PAIR_METHOD_X_OFFSET = 2;

class CProfilePairDlg : public CKXDialog {
 public:
  CProfilePairDlg(UINT nTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CProfilePairDlg() override;

  // Views, lists, working profiles, unit and the first length; the dialog computes after it.
  BOOL OnInitDialog() override;

  void FillProfileLists();
  void SelectDefaultProfiles();
  // The method the template checks give.
  int CheckedMethod() const;
  // The length clamped and shown in the edit (in the unit text) when the edit shows another value.
  void ShowValue();
  double UnitFactor() const;

  // The length (mm) a method gives for the working profiles.
  virtual double ValueByMethod(int nMethod) const = 0;
  virtual void ClampValue(double& d) const = 0;
  virtual void Compute() = 0;
  // After the user set the length by hand.
  virtual void AfterManualValue() {}

  CKXDocument* m_pDocument = nullptr;  // not owned
  CBankList* m_pBank = nullptr;
  const CKXObject* m_pStoredA = nullptr;  // the operator's inputs
  const CKXObject* m_pStoredB = nullptr;
  CKXMatrix16* m_pProfileA = nullptr;     // the bank's
  CKXMatrix16* m_pProfileB = nullptr;
  const CKXMatrix16* m_pWorkingA = nullptr;  // the profile itself or the owned copy at the common step
  const CKXMatrix16* m_pWorkingB = nullptr;
  std::unique_ptr<CKXMatrix16> m_pCopyA, m_pCopyB;
  std::unique_ptr<CKXMatrix16> m_pPartA, m_pPartB, m_pResult;
  double m_dValue = 0.0;  // mm
  int m_nDefaultA = 0;
  int m_bLevel = FALSE;
  int m_bAlign = FALSE;
  int m_bHighSpeed = FALSE;
  int m_bTemplateDetection = TRUE;
  int m_bTemplateXOffset = FALSE;
  CString m_strUnit;
  CString m_strRms;
  CProfileViewWithSnakeAndMask m_ViewA, m_ViewB, m_ResultView;
  CDoubleProfileView m_OverlapView;
  CComboBox m_ListA, m_ListB;
  CCustomEdit m_ValueEdit;
  CKXHyperLink m_Links[2];
  BOOL m_bWriteValueAtInit = FALSE;  // the edit written even when it already shows the length

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnSelectProfileA();
  void OnSelectProfileB();
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);
  void OnSpin(NMHDR* pNMHDR, LRESULT* pResult);
  void OnUseXOffset();
  void OnAutomaticDetection();
  void OnLevelCheck();
  virtual void OnTemplateXOffsetCheck();
  virtual void OnTemplateDetectionCheck();
  void OnDestroy();

  // The views let go of the parts and result, which are deleted.
  void DropResults();
  // Cuts a part of a working profile between two X fractions (null when empty), levelled on demand.
  std::unique_ptr<CKXMatrix16> Part(const CKXMatrix16* p, double f0, double f1) const;
  // The profile view shows the studiable (null: nothing), its Z display reset.
  static void Show(CProfileView& view, CKXObject* p);
  // A one-line mask of n points, 22 on [i0, i1) and 9 elsewhere.
  static void MarkZone(CProfileViewWithSnakeAndMask& view, int n, int i0, int i1);
  // The RMS line of a difference (none: "0" without unit).
  void ShowRms(const CKXMatrix16* pDifference);

 private:
  void OnSelectProfile();
  void MakeWorkingCopies();
};
