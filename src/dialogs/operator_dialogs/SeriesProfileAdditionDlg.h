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

// The help topic of the T axis links.
constexpr UINT SERIES_T_AXIS_HELP = 150021;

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

// What both addition dialogs share: the T axis, the copy position, the item labels, the series texts
// and the operator's state put back on any ending but OK.
class CSeriesAdditionDlgBase : public CKXDialog {
 public:
  CSeriesAdditionDlgBase(UINT nIDTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent);

  void SetRecord(CSeriesAdditionDialogRecord& record);
  void GetRecord(CSeriesAdditionDialogRecord& record);
  INT_PTR DoModal() override;

  // "Profile 3 (Series)" ("Surface 3 (Series)") for a member of the input series, else the name of
  // the bank entry.
  CString GetItemLabel(int nCandidate) const;

  BOOL m_bUseTAxis = FALSE;
  double m_dTSpacing = 0.0;
  CString m_sTUnit;
  BOOL m_bTAxisEditable = TRUE;
  int m_nCopyPosition = 0;  // 0 after, 1 before

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnTAxisChanged();
  // The views let go of the series before the one saved replaces it.
  virtual void ReleaseViews() = 0;
  virtual BOOL ForSurfaces() const = 0;
  // The series view after the series changed, and the buttons after the lists changed.
  virtual void ShowSeries() = 0;
  virtual void UpdateButtons() = 0;
  // Views, OK, texts and buttons after a copy or a removal.
  void AfterEdit();

  CSeriesProfileAdditionOperator* Operator() const;
  void UpdateTAxisControls();
  void UpdateSeriesTexts();
  BOOL SeriesIsComplete() const;

 private:
  CSeriesAdditionSnapshot m_saved;
};

class CSeriesProfileAdditionDlg : public CSeriesAdditionDlgBase {
 public:
  CSeriesProfileAdditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSeriesProfileAdditionDlg() override;

  BOOL OnInitDialog() override;

  std::unique_ptr<CSerieProfileView> m_pSeriesView;
  std::unique_ptr<CProfileView> m_pProfileView;
  CKXHyperLink m_link;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnCopy();
  void OnCopyAll();
  void OnRemove();
  void OnRemoveAll();
  void OnAvailableChanged();
  void OnUsedChanged();
  void OnUsedDoubleClick();
  void ReleaseViews() override;
  BOOL ForSurfaces() const override { return FALSE; }

  CListBox* List(UINT nId) const;
  std::vector<int> Selected(UINT nId) const;
  void FillLists();
  void ShowProfile(CKXObject* pProfile);
  void ShowSeries() override;
  void UpdateButtons() override;
};
