// The splash window shown while the program starts, and the welcome dialog after it, in the least
// form start-up needs.
#pragma once

#include "Dialog.h"

// The product bitmap with the program's name and version; in splash mode a modeless window over the
// main frame, closed by the frame's timer 1.
class CSplashAbout : public CWnd {
 public:
  enum Mode { kSplash, kAbout };
  CSplashAbout(Mode mode, CWnd* pParent);
  ~CSplashAbout() override;
  BOOL CreateSplash();
  // The about box: the same window, modal over its parent until a click, a key or closing it.
  INT_PTR DoModal();
  Mode m_mode;
  CWnd* m_pParent;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnClose();
  bool m_bModal = false;
};

// Asks what to open at start-up: 0 a tutorial, 1 an example document, 2 nothing, 3 any document.
class CWelcomeToQuorlandsDlg : public CDialog {
 public:
  CWelcomeToQuorlandsDlg(int nMode, BOOL bShow, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  int m_nMode;
  BOOL m_bShow;
};
