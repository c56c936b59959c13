// The tests' kit for modal dialogs: a script of what a user does once a dialog shows (clicks, typed
// or left edits, combo picks, keys, pictures), run in the dialog's own modal loop; the DoModal code;
// and the message boxes shown meanwhile.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Dialog.h"

class CDialogScript {
 public:
  using Step = std::function<void(CDialog*)>;
  // A click on the control (a real press and release on it).
  CDialogScript& Click(UINT nID);
  // A click on a check box's or radio button's box: the toolkit's button takes clicks on its box and
  // text only, and a wide control's middle may lie past its text.
  CDialogScript& ClickBox(UINT nID);
  // A click on a radio button's circle (the toolkit's buttons take clicks on their circle and text only).
  CDialogScript& ClickRadio(UINT nID);
  // The control takes the focus, its text is selected and the characters are typed over it.
  CDialogScript& Type(UINT nID, const CString& strText);
  // The focus leaves the control for the next one in tab order.
  CDialogScript& Leave(UINT nID);
  // The combo box's item becomes the selection, as a pick in its list tells the dialog.
  CDialogScript& Pick(UINT nID, int nIndex);
  // The mouse moves to a point of the dialog's client area (a preview drag moves it while pressed).
  CDialogScript& MoveTo(CPoint ptClient);
  // A mouse button (Qt's LeftButton 1, RightButton 2, MiddleButton 4) pressed or released there.
  CDialogScript& Button(CPoint ptClient, int nQtButton, bool bDown);
  // A key on the control that has the focus.
  CDialogScript& Key(UINT nVirtualKey);
  // The dialog to a PNG file (the folder must exist).
  CDialogScript& Grab(const std::string& strPath);
  // Messages and timers run for that long (an edit's pause).
  CDialogScript& Wait(int nMilliseconds);
  // Messages and timers run until the condition holds on the dialog; the bound is for a fault only
  // (the steps after it find what did not happen).
  CDialogScript& WaitUntil(std::function<bool(CDialog*)> done, int nTimeoutMs = 60000);
  // Anything else, on the dialog.
  CDialogScript& Do(Step step);

  std::vector<Step> m_steps;
};

// While it lives, each modal dialog that shows runs the next script of the queue (a nested dialog
// the next one again); a dialog without a script left, or still open when its script has run, ends
// with IDCANCEL and is counted.
class CDialogScriptRunner {
 public:
  CDialogScriptRunner();
  ~CDialogScriptRunner();
  CDialogScriptRunner& Then(CDialogScript script);
  int m_nUnscripted = 0;
  int m_nLeftOpen = 0;  // dialogs still open when their script ended (then cancelled)
  std::vector<UINT> m_shownTemplates;  // the help ids of the dialogs shown, in order

 private:
  static void Run(CDialog* pDlg);
  std::deque<CDialogScript> m_queue;
  void (*m_pfnPrevious)(CDialog*) = nullptr;
  CDialogScriptRunner* m_pPrevious = nullptr;
};

// What is wrong with how a shown window lays out its controls: a text that does not fit its control in
// the font it is drawn with, or two controls over one another (but for a group box around another).
// Empty when all is well.
std::vector<std::string> DialogLooksProblems(CWnd* pWnd);

// The click of ClickRadio, at once.
void QTestClickRadio(CDialog* pDlg, UINT nID);

// DoModal of the dialog with the script.
INT_PTR RunScripted(CDialog& dlg, CDialogScript script);

// While it lives, message boxes are recorded (text, type, help id) and answered with nAnswer.
class CMessageBoxRecorder {
 public:
  struct Box {
    CString strText;
    UINT nType;
    UINT nHelpId;
  };
  explicit CMessageBoxRecorder(int nAnswer = 1 /*IDOK*/);
  ~CMessageBoxRecorder();
  std::vector<Box> m_boxes;
  int m_nAnswer;
};
