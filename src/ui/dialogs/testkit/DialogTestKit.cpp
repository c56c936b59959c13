/*
 * Plays prepared user input on modal dialogs and answers message boxes without showing them.
 * Script methods only store closures; nothing touches a dialog until CDialog::s_pfnModalShown
 * calls Run, which takes the front script of the current runner and plays it. The hooks find their
 * runner or recorder through the two file-wide pointers. Runners may nest and must be destroyed in
 * reverse order, while a recorder clears the hook when it goes, so only one should live at a time.
 * DialogLooksProblems stands apart and checks the layout of a shown window.
 */
#include "DialogTestKit.h"

#include "Controls.h"
#include "MessageBoxes.h"
#include "TestInput.h"
#include "WindowLooks.h"

namespace {

CDialogScriptRunner* g_pRunner = nullptr;
CMessageBoxRecorder* g_pRecorder = nullptr;

// The condition never holds, so the pump always runs for its full time.
void Pump(int nMilliseconds) {
  QTestPumpUntil([]() { return false; }, nMilliseconds);
}

}  // namespace

CDialogScript& CDialogScript::Click(UINT nID) {
  return Do([nID](CDialog* pDlg) {
    if (CWnd* c = pDlg->GetDlgItem(static_cast<int>(nID))) QTestClick(c);
  });
}

CDialogScript& CDialogScript::ClickBox(UINT nID) {
  return Do([nID](CDialog* pDlg) {
    CWnd* c = pDlg->GetDlgItem(static_cast<int>(nID));
    if (!c) return;
    CRect rc;
    c->GetClientRect(&rc);
    // Six pixels from the left edge at mid-height: in a control 20 pixels high, the click lands at
    // (6, 10).
    QTestClick(c, CPoint(6, rc.Height() / 2));
  });
}

void QTestClickRadio(CDialog* pDlg, UINT nID) {
  CWnd* radio = pDlg->GetDlgItem(static_cast<int>(nID));
  if (!radio) return;
  CRect rc;
  radio->GetClientRect(&rc);
  QTestClick(radio, CPoint(6, rc.Height() / 2));
}

CDialogScript& CDialogScript::ClickRadio(UINT nID) {
  return Do([nID](CDialog* pDlg) { QTestClickRadio(pDlg, nID); });
}

CDialogScript& CDialogScript::Type(UINT nID, const CString& strText) {
  return Do([nID, strText](CDialog* pDlg) {
    CWnd* c = pDlg->GetDlgItem(static_cast<int>(nID));
    if (!c) return;
    pDlg->GotoDlgCtrl(c);
    c->SendMessage(EM_SETSEL, 0, -1);
    QTestType(c, strText);
  });
}

CDialogScript& CDialogScript::Leave(UINT nID) {
  return Do([nID](CDialog* pDlg) {
    CWnd* c = pDlg->GetDlgItem(static_cast<int>(nID));
    if (!c) return;
    // NextDlgCtrl starts from the focused control, so the control must have the focus before it
    // can lose it.
    if (CWnd::GetFocus() != c) pDlg->GotoDlgCtrl(c);
    pDlg->NextDlgCtrl();
  });
}

CDialogScript& CDialogScript::Pick(UINT nID, int nIndex) {
  return Do([nID, nIndex](CDialog* pDlg) {
    CWnd* c = pDlg->GetDlgItem(static_cast<int>(nID));
    if (!c) return;
    c->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nIndex));
    // CB_SETCURSEL does not notify the parent, so the selection change a user's pick would cause
    // is sent by hand.
    pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(nID, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c->m_hWnd));
  });
}

CDialogScript& CDialogScript::MoveTo(CPoint ptClient) {
  return Do([ptClient](CDialog* pDlg) { QTestMouseMove(pDlg, ptClient); });
}

CDialogScript& CDialogScript::Button(CPoint ptClient, int nQtButton, bool bDown) {
  return Do([ptClient, nQtButton, bDown](CDialog* pDlg) { QTestMouseButton(pDlg, ptClient, nQtButton, bDown); });
}

CDialogScript& CDialogScript::Key(UINT nVirtualKey) {
  return Do([nVirtualKey](CDialog* pDlg) { QTestKey(pDlg, nVirtualKey); });
}

CDialogScript& CDialogScript::Grab(const std::string& strPath) {
  return Do([strPath](CDialog* pDlg) {
    pDlg->UpdateWindow();
    QSaveWindowPicture(pDlg->m_hWnd, strPath.c_str());
  });
}

CDialogScript& CDialogScript::Wait(int nMilliseconds) {
  return Do([nMilliseconds](CDialog*) { Pump(nMilliseconds); });
}

CDialogScript& CDialogScript::WaitUntil(std::function<bool(CDialog*)> done, int nTimeoutMs) {
  return Do([done = std::move(done), nTimeoutMs](CDialog* pDlg) { QTestPumpUntil([&] { return done(pDlg); }, nTimeoutMs); });
}

CDialogScript& CDialogScript::Do(Step step) {
  m_steps.push_back(std::move(step));
  return *this;
}

// The initialisers save the earlier hook and runner before the body replaces them; the destructor
// puts both back.
CDialogScriptRunner::CDialogScriptRunner() : m_pfnPrevious(CDialog::s_pfnModalShown), m_pPrevious(g_pRunner) {
  g_pRunner = this;
  CDialog::s_pfnModalShown = &CDialogScriptRunner::Run;
}

CDialogScriptRunner::~CDialogScriptRunner() {
  g_pRunner = m_pPrevious;
  CDialog::s_pfnModalShown = m_pfnPrevious;
}

CDialogScriptRunner& CDialogScriptRunner::Then(CDialogScript script) {
  m_queue.push_back(std::move(script));
  return *this;
}

void CDialogScriptRunner::Run(CDialog* pDlg) {
  CDialogScriptRunner* self = g_pRunner;
  if (!self) return;
  // Noted before the queue is looked at, so dialogs without a script are listed too.
  self->m_shownTemplates.push_back(pDlg->m_nIDHelp);
  if (self->m_queue.empty()) {
    ++self->m_nUnscripted;
    pDlg->EndDialog(IDCANCEL);
    return;
  }
  // The script leaves the queue before its first step runs. A step that opens another modal dialog
  // re-enters Run, which must find the next script at the front.
  CDialogScript script = std::move(self->m_queue.front());
  self->m_queue.pop_front();
  // The handle is copied because the checks below must still work after a step has destroyed the
  // window.
  HWND h = pDlg->m_hWnd;
  // Input goes where a user's would: to the active dialog's focused control.
  pDlg->SetActiveWindow();
  // Waits at most 2 seconds for the focus to reach the dialog or one of its children, and stops
  // early if the window is gone.
  QTestPumpUntil([pDlg, h]() {
    CWnd* f = CWnd::GetFocus();
    return !::IsWindow(h) || (f && (f == pDlg || pDlg->IsChild(f)));
  }, 2000);
  // IsWindow is asked first, so pDlg is used only while its window exists; an ended dialog may
  // still exist but be hidden.
  auto open = [pDlg, h]() { return ::IsWindow(h) && pDlg->IsWindowVisible(); };
  for (const CDialogScript::Step& step : script.m_steps) {
    // A step may end the dialog (a click on OK): the rest has nothing to act on.
    if (!open()) break;
    step(pDlg);
  }
  // A script that does not end its dialog would leave the test waiting: it ends here, counted.
  if (open()) {
    ++self->m_nLeftOpen;
    pDlg->EndDialog(IDCANCEL);
  }
}

// The runner lives until DoModal has returned, so nested dialogs opened by the script are caught
// as well.
INT_PTR RunScripted(CDialog& dlg, CDialogScript script) {
  CDialogScriptRunner runner;
  runner.Then(std::move(script));
  return dlg.DoModal();
}

CMessageBoxRecorder::CMessageBoxRecorder(int nAnswer) : m_nAnswer(nAnswer) {
  g_pRecorder = this;
  // The lambda captures nothing and finds the recorder through g_pRecorder.
  SetMessageBoxHook([](const CString& strText, UINT nType, UINT nHelpId) -> int {
    if (!g_pRecorder) return IDOK;
    g_pRecorder->m_boxes.push_back({strText, nType, nHelpId});
    return g_pRecorder->m_nAnswer;
  });
}

CMessageBoxRecorder::~CMessageBoxRecorder() {
  SetMessageBoxHook(nullptr);
  g_pRecorder = nullptr;
}

std::vector<std::string> DialogLooksProblems(CWnd* pWnd) {
  std::vector<std::string> problems;
  const std::vector<QShownWindow> shown = QShownWindows(pWnd->m_hWnd);
  auto name = [](HWND h) {
    CWnd* w = CWnd::FromHandle(h);
    CString text;
    w->GetWindowText(text);
    return "control " + std::to_string(w->GetDlgCtrlID()) + " \"" + text.ToUtf8() + "\"";
  };
  // Strict comparisons: rectangles that only touch, one ending at 50 and the next starting at 50,
  // do not overlap.
  auto overlap = [](const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  auto inside = [](const RECT& a, const RECT& b) {
    return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
  };
  for (const QShownWindow& s : shown) {
    QTextRoom room;
    if (!QControlTextRoom(s.hWnd, &room)) continue;
    if (room.need.cx > room.room.right - room.room.left || room.need.cy > room.room.bottom - room.room.top)
      problems.push_back(name(s.hWnd) + ": the text needs " + std::to_string(room.need.cx) + "x" +
                         std::to_string(room.need.cy) + ", the control leaves " +
                         std::to_string(room.room.right - room.room.left) + "x" +
                         std::to_string(room.room.bottom - room.room.top));
  }
  // Starting k after i compares each pair once and no window with itself.
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t k = i + 1; k < shown.size(); ++k) {
      const QShownWindow& a = shown[i];
      const QShownWindow& b = shown[k];
      if (a.hIn != b.hIn || !overlap(a.rc, b.rc)) continue;
      // A group box excuses only what lies wholly inside it; a control crossing its frame is still
      // reported.
      if ((QIsGroupBox(a.hWnd) && inside(b.rc, a.rc)) || (QIsGroupBox(b.hWnd) && inside(a.rc, b.rc))) continue;
      problems.push_back(name(a.hWnd) + " overlaps " + name(b.hWnd));
    }
  return problems;
}
