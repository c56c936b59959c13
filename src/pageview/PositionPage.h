// "Position and Size": where one frame lies on its page, its size and its attributes, in points
// (screen pixels) or millimetres, relative to its own page or to the first one.
#pragma once

#include "BaseDialog.h"
#include "CustomEdit.h"

class CReserve;

class CPositionPage : public CBaseDialog {
 public:
  explicit CPositionPage(CWnd* pParent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  // Reads and checks the values; a size under the frame's minimum or a position off the page asks
  // whether to correct it (the corrected values are shown) and gives FALSE.
  BOOL CheckPosition();
  // Moves and sets up the frame from the dialog's values once they pass the checks.
  BOOL ApplyToReserve();
  LRESULT OnValueChange(WPARAM, LPARAM lParam);

  CReserve* m_pReserve = nullptr;
  // The screen's logical pixels per inch, for the millimetres.
  int m_nDpi = 96;
  int m_nLocked = 0, m_nKeepAspect = 0, m_nPrintable = 1;
  int m_nUnit = 0;       // 0 points, 1 mm
  int m_nReference = 0;  // 0 current page, 1 first page
  int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0, m_nWidth = 0, m_nHeight = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnUnits();
  void OnReference();
  void OnLocked();
  void OnAttribute();
  void OnApply();
  void OnHelp();
  // Points to the unit shown, and back.
  int ToUnit(int nPoints) const;
  int ToPoints(int nValue) const;
  int PageOffset() const;
  void ShowValues();
  void EnableEdits();
  // right from left and width, bottom from top and height (one less in points: the last pixel).
  void RecomputeRight();
  void RecomputeBottom();
  // Commits what is typed in the edits, as when they report it.
  void CommitEdits();
  int m_nShownUnit = 0, m_nShownReference = 0;
  CCustomEdit m_Edits[6];
};
