// "Interval checking on a numerical result": the user picks the result a tolerance-limits frame
// tracks, sets its limits (two limits, or a value and a tolerance; written into the result at once),
// the frame's display options and messages, and the correct and incorrect styles (kept in the
// profile).
#pragma once

#include <functional>
#include <memory>

#include "BaseDialog.h"
#include "CommonControls.h"
#include "CustomEdit.h"
#include "StyleDescriptor.h"

class CKXDocument;
class CResultHolder;
class CResultManager;
class CStyleBarView;

class CResultManagerDlg : public CBaseDialog {
 public:
  CResultManagerDlg(CKXDocument* pDocument, CWnd* pParent = nullptr);
  ~CResultManagerDlg() override;
  BOOL OnInitDialog() override;

  // A result can be edited when it is a value no other tolerance-limits frame tracks.
  BOOL IsEditable(const CResultHolder* pHolder) const;
  // Correct when not the no-value marker and strictly inside the limits of the holder's mode.
  static BOOL IsValueCorrect(const CResultHolder& holder, double dValue);

  BOOL m_bDisplayLimits = FALSE;
  BOOL m_bShowIncorrectMessage = FALSE;
  CString m_strIncorrectMessage;
  BOOL m_bShowCorrectMessage = FALSE;
  CString m_strCorrectMessage;
  BOOL m_bTrafficLights = FALSE;
  BOOL m_bUseDecoratedName = FALSE;
  CStyleDescriptor m_CorrectStyle;
  CStyleDescriptor m_IncorrectStyle;
  int m_nFrameId = 0;
  CResultHolder* m_pSelectedResult = nullptr;  // in: the tracked result, out: the chosen one
  // Whether a frame id is a tolerance-limits frame of the document (the frames answer it).
  std::function<BOOL(int nFrameId)> m_pfnIsToleranceFrame;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override;
  void OnSelectResult(NMHDR* pNMHDR, LRESULT* pResult);
  void OnMode();
  void OnLowerSet() { OnLimitSet(TRUE); }
  void OnUpperSet() { OnLimitSet(FALSE); }
  void OnLimitSet(BOOL bLower);
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void OnMessageChecks();
  void OnPaint();

  void SelectResult(CResultHolder* pHolder);
  void RefreshLimits();
  void EnableOK();
  void ReadStyles();

  CKXDocument* m_pDocument;
  CResultManager* m_pManager;
  CResultHolder* m_pInitialResult = nullptr;
  CResultHolder* m_pCurrent = nullptr;
  CTreeCtrl m_Tree;
  CCustomEdit m_LowerEdit;
  CCustomEdit m_UpperEdit;
  std::unique_ptr<CStyleBarView> m_pCorrectBar;
  std::unique_ptr<CStyleBarView> m_pIncorrectBar;
  HBITMAP m_hCorrect = nullptr;
  HBITMAP m_hIncorrect = nullptr;
};
