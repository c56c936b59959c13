// "Position and Size": where one frame lies on its page, its size and its attributes, in points
// (screen pixels) or millimetres, relative to its own page or to the first one.
#pragma once

#include "Dialog.h"

class CReserve;

class CPositionPage : public CDialog {
 public:
  explicit CPositionPage(CWnd* pParent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  // Moves and sets up the frame from the dialog's values, held to its minimum size and to the
  // document's extent; FALSE when the values are not numbers.
  BOOL ApplyToReserve();

  CReserve* m_pReserve = nullptr;
  int m_nLocked = 0, m_nKeepAspect = 0, m_nPrintable = 1;
  int m_nUnit = 0;       // 0 points, 1 mm
  int m_nReference = 0;  // 0 current page, 1 first page
  int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0, m_nWidth = 0, m_nHeight = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnUnits();
  void OnReference();
  void OnApply();
  // Points to the unit shown, and back.
  int ToUnit(int nPoints) const;
  int ToPoints(int nValue) const;
  int PageOffset() const;
  void ShowValues();
  int m_nShownUnit = 0, m_nShownReference = 0;
};
