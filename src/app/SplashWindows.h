// The splash window shown while the program starts (also the about box), and the welcome dialog
// after it.
#pragma once

#include <memory>

#include "Controls.h"
#include "BaseDialog.h"
#include "Dialog.h"
#include "GdiObject.h"
#include "KXDialog.h"
#include "KXHyperLink.h"

// The product page (version) or the credits page over the background picture. As splash: modeless,
// topmost, without its buttons, closed by the frame's timer 1. As about box: modal, with "Close"
// and the page button; Esc and Enter close it too, F5 opens the trace log in the desktop's text viewer.
// While it is up it is the program's current dialog window.
class CSplashAbout : public CKXDialog {
 public:
  enum Mode { kSplash, kAbout };
  CSplashAbout(Mode mode, CWnd* pParent, int nMacroMode = 0);
  ~CSplashAbout() override;
  // The splash: the window made modeless and topmost, hidden until the caller shows it.
  BOOL CreateSplash();

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override;
  void OnCancel() override;

  Mode m_mode;
  int m_nPage = 1;  // 1 the product page, 2 the credits page
  // The credits page's title marquee, stepped by timer 998.
  int m_nTicks = 0;
  BOOL m_bMarquee = FALSE;
  CString m_strMarquee;
  CString m_strSavedTitle;

  static constexpr UINT_PTR kTimerMarquee = 998;
  // The maker's site, the target of the credits page's link.
  static constexpr const WCHAR* kMakerSite = u"https://www.arvelo-quint.example/";

  // The about box's video: no animation control exists here, so it never loads.
  BOOL m_bVideoLoaded = FALSE;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnTimer(UINT_PTR nIDEvent);
  void OnPageButton();
  LRESULT OnKickIdle(WPARAM, LPARAM) { return 1; }
  void StepMarquee();
  // The trace log in the desktop's viewer; a failure is written to the log itself.
  void OpenTraceLog();

  CBitmap m_bmpBackground;
  CBitmap m_bmpProduct;
  CBitmap m_bmpLogo;
};

class CWelcomeToQuorlandsDlg;

// The picture of a welcome choice: a click chooses it, a double click confirms it.
class CWelcomePicture : public CWnd {
 public:
  BOOL CreateOver(CWnd* pPlaceholder, UINT nId, UINT nBitmap, int nChoice, CWelcomeToQuorlandsDlg* pDlg);
  int m_nChoice = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  CBitmap m_bitmap;
  CWelcomeToQuorlandsDlg* m_pDlg = nullptr;
};

// A choice's radio button: a double click confirms it.
class CWelcomeRadio : public CButton {
 public:
  int m_nChoice = 0;
  CWelcomeToQuorlandsDlg* m_pDlg = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnLButtonDblClk(UINT nFlags, CPoint point);
};

// Asks what to open at start-up: 0 a tutorial, 1 an example document, 2 nothing, 3 any document.
// Choices whose folder is missing (no tutorials or examples installed) cannot be chosen.
class CWelcomeToQuorlandsDlg : public CBaseDialog {
 public:
  CWelcomeToQuorlandsDlg(int nMode, BOOL bShow, CWnd* pParent = nullptr);
  ~CWelcomeToQuorlandsDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  // A click on a picture: the choice becomes it and its radio button takes the focus.
  void Choose(int nChoice);
  // A double click on a picture or a radio button: the choice, confirmed as by OK.
  void ChooseAndConfirm(int nChoice);
  // Whether a choice can be taken (its folder exists).
  static BOOL IsChoiceAvailable(int nChoice);

  int m_nMode;
  BOOL m_bShow;

 private:
  CWelcomePicture m_pictures[4];
  CWelcomeRadio m_radios[4];
};
