// What dialogs rely on from the window layer: the template's font on every item (and the dialog units
// that follow it), F1 as WM_HELP, the focus leaving before a dialog ends, window icons, controls that
// ask their parent for colours, and exceptions that stop at the window procedure.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "Controls.h"
#include "DC.h"
#include "Dialog.h"
#include "Exceptions.h"
#include "MsgMap.h"
#include "Resources.h"
#include "TestInput.h"
#include "TestTables.h"

namespace {

constexpr UINT kSupShell = 9101, kSupSans = 9102, kSupArial = 9103;
constexpr UINT kSupEdit = 100, kSupLabel = 101, kSupCheck = 102, kSupButton = 103;

// The three templates share these items, so a difference in measured size can come from the font
// alone. Their item count is written as 5 in each row of kSupDialogs and must change with this
// list.
const QRcDialogItem kSupItems[] = {
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 0, 7, 7, 50, 14, kSupEdit, QRC_CLASS_EDIT, u"Edit", u"", 0},
    {WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 7, 25, 80, 8, kSupLabel, QRC_CLASS_STATIC, u"Static", u"Label", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 7, 37, 80, 10, kSupCheck, QRC_CLASS_BUTTON, u"Button", u"Check", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 100, 7, 50, 14, kSupButton, QRC_CLASS_BUTTON, u"Button", u"Push", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 100, 25, 50, 14, IDOK, QRC_CLASS_BUTTON, u"Button", u"OK", 0},
};
constexpr DWORD kSupStyle = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Two fonts of 8 points and one of 10. The face names are compared as spelt here, so ARIAL must
// come back in capitals.
const QRcDialog kSupDialogs[] = {
    {kSupShell, nullptr, TRUE, kSupStyle, 0, 0, 0, 0, 160, 60, u"Shell", nullptr, 0, nullptr, 8, 400, 0, 1, u"MS Shell Dlg", kSupItems, 5},
    {kSupSans, nullptr, FALSE, kSupStyle, 0, 0, 0, 0, 160, 60, u"Sans", nullptr, 0, nullptr, 8, 0, 0, 0, u"MS Sans Serif", kSupItems, 5},
    {kSupArial, nullptr, TRUE, kSupStyle, 0, 0, 0, 0, 160, 60, u"Arial", nullptr, 0, nullptr, 10, 400, 0, 1, u"ARIAL", kSupItems, 5},
};
// nDialogs must match the rows of kSupDialogs; the other tables stay zeroed.
QResourceTables MakeSupTables() {
  QResourceTables t{};
  t.pDialogs = kSupDialogs;
  t.nDialogs = 3;
  return t;
}
const QResourceTables g_supTables = MakeSupTables();

// If the window reports no font, the LOGFONT stays zeroed, and the caller's comparison fails on an
// empty face and a height of 0 instead of reading stray memory.
LOGFONT SupFontOf(CWnd* pWnd) {
  LOGFONT lf{};
  if (auto h = reinterpret_cast<HFONT>(pWnd->SendMessage(WM_GETFONT))) ::GetObject(h, sizeof lf, &lf);
  return lf;
}

// An edit that notes whether its dialog still stood when it lost the focus.
class CLeavingEdit : public CEdit {
 public:
  // Stays false if the edit never loses the focus, so the test cannot pass without a loss.
  bool m_bLeftWhileOpen = false;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnKillFocus(CWnd* pNewWnd) {
    CEdit::OnKillFocus(pNewWnd);
    CWnd* pParent = GetParent();
    // Each loss overwrites the flag. A second one after the dialog is hidden would turn true back
    // into false, so the flag speaks for the last loss.
    m_bLeftWhileOpen = pParent && pParent->IsWindowVisible();
  }
};

BEGIN_MESSAGE_MAP(CLeavingEdit, CEdit)
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

// A dialog that records what reaches it.
class CRecordingDlg : public CDialog {
 public:
  explicit CRecordingDlg(UINT nID) : CDialog(nID) {}
  std::vector<int> m_helpIds;
  std::vector<UINT> m_colourAsks;  // WM_CTLCOLOR* message, by the asking control's id * 0x10000
  // It is a member of the dialog object, so its flag can still be read after DoModal has returned
  // and the window is gone.
  CLeavingEdit m_edit;
  int m_nThrow = 0;  // 1 user exception, 2 archive exception, 3 memory exception on WM_APP

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnHelpInfo(HELPINFO* p) {
    // Keeps each request, so the test can tell one WM_HELP from two.
    m_helpIds.push_back(p->iCtrlId);
    return TRUE;
  }
  // Id and kind share one number, the id in the upper half: the label, id 101, asking with kind 6
  // gives 101 * 65536 + 6 = 6619142. This holds as long as the kind stays below 0x10000.
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
    m_colourAsks.push_back(static_cast<UINT>(pWnd->GetDlgCtrlID()) * 0x10000u + nCtlColor);
    if (pWnd->GetDlgCtrlID() == kSupLabel) pDC->SetTextColor(RGB(200, 0, 0));
    return nullptr;
  }
  // The item's window already exists at this point, so m_edit can take it over, and it does so
  // before the base class starts its own set-up.
  BOOL OnInitDialog() override {
    m_edit.SubclassDlgItem(kSupEdit, this);
    return CDialog::OnInitDialog();
  }
  // The 7 marks a normal return. It must differ from the 0 that the test expects after a caught
  // exception.
  LRESULT OnThrow(WPARAM, LPARAM) {
    if (m_nThrow == 1) AfxThrowUserException();
    if (m_nThrow == 2) AfxThrowArchiveException(CArchiveException::endOfFile);
    if (m_nThrow == 3) throw std::bad_alloc();
    return 7;
  }
};

BEGIN_MESSAGE_MAP(CRecordingDlg, CDialog)
ON_WM_HELPINFO()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_APP, &CRecordingDlg::OnThrow)
END_MESSAGE_MAP()

std::vector<CString> g_supReports;
// The handler is a plain function without a context argument, hence the global list. Answering
// IDOK lets the test go on with no message box to close.
int RecordSupReport(const CString& text, UINT) {
  g_supReports.push_back(text);
  return IDOK;
}

// The condition wants a child of the dialog focused, as the dialog itself does not count. The
// result of the wait is dropped, so a timeout shows up in the checks of the calling test.
void WaitForFocusIn(CDialog& dlg) {
  dlg.SetActiveWindow();
  QTestPumpUntil([&dlg] { return CWnd::GetFocus() && dlg.IsChild(CWnd::GetFocus()); }, 2000);
}

}  // namespace

TEST(DialogSupport, ItemsTakeTheTemplateFontAndDialogUnitsFollowIt) {
  QTablesScope scope(g_supTables);
  // The heights are character heights, hence negative, and fit 96 dots to the inch: 8 points give
  // 8 * 96 / 72 = 10.67, so -11, and 10 points give 13.33, so -13.
  struct Case {
    UINT id;
    const char16_t* face;
    int height;
    SIZE base;
  };
  // The old dialog font measures as the shell's; another face and size bring their own units.
  for (const Case& c : {Case{kSupShell, u"MS Shell Dlg", -11, {6, 13}}, Case{kSupSans, u"MS Sans Serif", -11, {6, 13}},
                        Case{kSupArial, u"ARIAL", -13, QDialogBaseUnits(u"ARIAL", 10)}}) {
    SCOPED_TRACE(CString(c.face).ToUtf8());
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(c.id));
    for (UINT item : {kSupEdit, kSupLabel, kSupButton}) {
      const LOGFONT lf = SupFontOf(dlg.GetDlgItem(static_cast<int>(item)));
      EXPECT_EQ(CString(lf.lfFaceName), CString(c.face));
      EXPECT_EQ(lf.lfHeight, c.height);
    }
    CRect r;
    dlg.GetDlgItem(kSupButton)->GetWindowRect(&r);
    // MulDiv rounds to nearest. With base units of 6 x 13 the button of 50 x 14 becomes 50 * 6 / 4
    // = 75 wide and 14 * 13 / 8 = 22.75, so 23, high.
    EXPECT_EQ(r.Width(), MulDiv(50, c.base.cx, 4));
    EXPECT_EQ(r.Height(), MulDiv(14, c.base.cy, 8));
    dlg.DestroyWindow();
  }
  // A template in memory with another font: the same rule.
  CDialogTemplate t;
  ASSERT_TRUE(t.Load(kSupShell));
  // The shell template starts at 8 points, so a height of -13 below can only come from this
  // change.
  ASSERT_TRUE(t.SetFont(u"ARIAL", 10));
  CDialog dlg;
  ASSERT_TRUE(dlg.CreateIndirect(t.GetTemplate(), nullptr));
  EXPECT_EQ(SupFontOf(dlg.GetDlgItem(kSupLabel)).lfHeight, -13);
  dlg.DestroyWindow();
  // No row of kSupDialogs has this id, so loading has to fail, even on an object that held a
  // template before.
  EXPECT_FALSE(t.Load(4242));
}

TEST(DialogSupport, F1AsksForHelpWithTheFocusedControl) {
  QTablesScope scope(g_supTables);
  CRecordingDlg dlg(kSupShell);
  ASSERT_TRUE(dlg.Create(kSupShell));
  dlg.ShowWindow(SW_SHOW);
  WaitForFocusIn(dlg);
  // The check box is not the first tab stop, so its id in the help request shows that the focus
  // was followed and not a default.
  dlg.GotoDlgCtrl(dlg.GetDlgItem(kSupCheck));
  QTestKey(&dlg, VK_F1);
  EXPECT_EQ(dlg.m_helpIds, std::vector<int>{static_cast<int>(kSupCheck)});
  dlg.DestroyWindow();
}

TEST(DialogSupport, TheFocusLeavesItsControlBeforeTheDialogEnds) {
  QTablesScope scope(g_supTables);
  CRecordingDlg dlg(kSupShell);
  // DoModal blocks until the dialog ends, so the steps run from this hook. The lambda captures
  // nothing, which lets it convert to a function pointer.
  CDialog::s_pfnModalShown = [](CDialog* p) {
    WaitForFocusIn(*p);
    // The edit must hold the focus when the dialog ends, or it would have none to lose.
    p->GotoDlgCtrl(p->GetDlgItem(kSupEdit));
    p->EndDialog(IDOK);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The hook is static: left in place, it would also end the modal dialogs of later tests.
  CDialog::s_pfnModalShown = nullptr;
  EXPECT_TRUE(dlg.m_edit.m_bLeftWhileOpen);
}

TEST(DialogSupport, ControlsAskTheirParentForColoursAndDrawWithThem) {
  QTablesScope scope(g_supTables);
  CRecordingDlg dlg(kSupShell);
  ASSERT_TRUE(dlg.Create(kSupShell));
  dlg.ShowWindow(SW_SHOW);
  // A read-only edit asks for its colours as a static control does, which the third check below
  // relies on.
  dlg.SendDlgItemMessage(kSupEdit, EM_SETREADONLY, TRUE);
  // The condition is never met, so this pumps for the whole period and lets the first painting
  // finish. Clearing the list afterwards leaves just the requests of the forced repaints.
  QTestPumpUntil([] { return false; }, 100);
  dlg.m_colourAsks.clear();
  for (UINT id : {kSupEdit, kSupLabel, kSupCheck, kSupButton}) {
    dlg.GetDlgItem(static_cast<int>(id))->Invalidate();
    dlg.GetDlgItem(static_cast<int>(id))->UpdateWindow();
  }
  QTestPumpUntil([] { return false; }, 100);
  auto asked = [&dlg](UINT id, UINT kind) {
    for (UINT a : dlg.m_colourAsks)
      if (a == id * 0x10000u + kind) return true;
    return false;
  };
  constexpr UINT kAskStatic = 6, kAskBtn = 3;  // CTLCOLOR_STATIC, CTLCOLOR_BTN
  EXPECT_TRUE(asked(kSupLabel, kAskStatic));
  EXPECT_TRUE(asked(kSupCheck, kAskStatic));
  EXPECT_TRUE(asked(kSupEdit, kAskStatic));  // read-only
  EXPECT_TRUE(asked(kSupButton, kAskBtn));
  dlg.DestroyWindow();
}

TEST(DialogSupport, WindowIconsAreKept) {
  QTablesScope scope(g_supTables);
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(kSupShell));
  // 32 x 32 pixels take 4096 bytes at 32 bits each, and the mask takes 128 bytes at one bit each.
  BYTE colour[32 * 32 * 4] = {};
  BYTE mask[32 * 32 / 8] = {};
  // CreateIconIndirect copies both bitmaps, so these two remain the test's to delete.
  ICONINFO ii{TRUE, 0, 0, ::CreateBitmap(32, 32, 1, 1, mask), ::CreateBitmap(32, 32, 1, 32, colour)};
  HICON icon = ::CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  // WM_SETICON answers with the icon it replaces: 0 the first time, and the icon itself when it is
  // taken off again below. The small icon has a slot of its own and stays 0.
  EXPECT_EQ(dlg.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_GETICON, ICON_BIG)), icon);
  EXPECT_EQ(dlg.SendMessage(WM_GETICON, ICON_SMALL), 0);
  EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_SETICON, ICON_BIG, 0)), icon);
  dlg.DestroyWindow();
  ::DestroyIcon(icon);
  ::DeleteObject(ii.hbmMask);
  ::DeleteObject(ii.hbmColor);
}

TEST(DialogSupport, ExceptionsStopAtTheWindowProcedure) {
  QTablesScope scope(g_supTables);
  CRecordingDlg dlg(kSupShell);
  ASSERT_TRUE(dlg.Create(kSupShell));
  // The handler is global to the program, so it is reset to nullptr before the test ends.
  AfxSetReportErrorHandler(&RecordSupReport);
  // Case 0 throws nothing and proves that the message reaches OnThrow: its 7 passes through. The
  // others expect 0, with one report for the archive and memory exceptions.
  struct Case {
    int nThrow;
    LRESULT result;
    size_t reports;
  };
  // A user exception was told to the user by whoever threw it: it passes in silence.
  for (const Case& c : {Case{0, 7, 0}, Case{1, 0, 0}, Case{2, 0, 1}, Case{3, 0, 1}}) {
    g_supReports.clear();
    dlg.m_nThrow = c.nThrow;
    // Neither 7 nor 0, so a call that does not return a result cannot match a case.
    LRESULT r = -1;
    EXPECT_NO_THROW(r = dlg.SendMessage(WM_APP));
    EXPECT_EQ(r, c.result) << c.nThrow;
    EXPECT_EQ(g_supReports.size(), c.reports) << c.nThrow;
  }
  AfxSetReportErrorHandler(nullptr);
  dlg.DestroyWindow();
}
