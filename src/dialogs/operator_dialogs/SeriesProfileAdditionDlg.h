// The dialog that builds or edits a series of profiles: the profiles on offer on the left, the series'
// members on the right, copied in before or after a chosen member or removed, and an optional T axis.
// It edits the operator's series and member list while it runs and puts back what it found on any
// ending but OK, so that a cancelled edit never leaves the operator out of step with the bank.
#pragma once

#include <memory>
#include <vector>

#include "KXDialog.h"
#include "KXHyperLink.h"
#include "ProfileSeriesEdits.h"

class CKXMatrix16Series;
class CProfileView;
class CSerieProfileView;
class CSeriesAdditionDialogRecord;
class CSeriesProfileAdditionOperator;

// What the operator held when an addition dialog opened: put back on any ending but OK.
class CSeriesAdditionSnapshot {
 public:
  void Take(CSeriesProfileAdditionOperator* pOperator);
  void PutBack();
  void Forget() { m_pOperator = nullptr; }

 private:
  CSeriesProfileAdditionOperator* m_pOperator = nullptr;
  std::unique_ptr<CKXMatrix16Series> m_pSeries;
  std::vector<int> m_aSelection;
};

// The T units offered, in their order, and the entry a stored unit selects.
void FillTUnits(CComboBox* pCombo, const CString& strUnit);

class CSeriesProfileAdditionDlg : public CKXDialog {
 public:
  CSeriesProfileAdditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSeriesProfileAdditionDlg() override;

  void SetRecord(CSeriesAdditionDialogRecord& record);
  void GetRecord(CSeriesAdditionDialogRecord& record);

  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;

  // "Profile 3 (Series)" for a member of the input series, else the name of the bank entry.
  CString GetItemLabel(int nCandidate) const;

  BOOL m_bUseTAxis = FALSE;
  double m_dTSpacing = 0.0;
  CString m_sTUnit;
  BOOL m_bTAxisEditable = TRUE;
  int m_nCopyPosition = 0;  // 0 after, 1 before
  std::unique_ptr<CSerieProfileView> m_pSeriesView;
  std::unique_ptr<CProfileView> m_pProfileView;
  CKXHyperLink m_link;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCopy();
  void OnCopyAll();
  void OnRemove();
  void OnRemoveAll();
  void OnAvailableChanged();
  void OnUsedChanged();
  void OnUsedDoubleClick();
  void OnTAxisChanged();

  CSeriesProfileAdditionOperator* Operator() const;
  CListBox* List(UINT nId) const;
  std::vector<int> Selected(UINT nId) const;
  void FillLists();
  void ShowProfile(CKXObject* pProfile);
  void BindSeries();
  void UpdateTAxisControls();
  void UpdateButtons();
  void UpdateSeriesTexts();
  BOOL SeriesIsComplete() const;

 private:
  CSeriesAdditionSnapshot m_saved;
};
