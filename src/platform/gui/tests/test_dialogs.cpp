// Dialogs from templates: geometry in dialog units, modal codes and idle messages, dialog keys,
// data exchange.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <unistd.h>

#include "AppGui.h"
#include "Controls.h"
#include "Dialog.h"
#include "MsgMap.h"
#include "Resources.h"
#include "TestTables.h"
#include "WndImpl.h"

namespace {

constexpr UINT kDlg = 9001;
constexpr UINT kEdit = 100;
constexpr UINT kNumber = 101;
constexpr UINT kCheck = 102;
constexpr UINT kRadio1 = 103;
constexpr UINT kRadio2 = 104;
constexpr UINT kCombo = 105;

// The order of the rows is the tab order. WS_GROUP on kRadio1 opens the radio group and the one on
// kCombo closes it, so the arrow keys and DDX_Radio see exactly two buttons. Moving a row or
// dropping a WS_GROUP changes what the key tests expect.
const QRcDialogItem kItems[] = {
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 7, 7, 50, 14, kEdit, QRC_CLASS_EDIT, u"Edit", u"", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 0, 7, 25, 50, 14, kNumber, QRC_CLASS_EDIT, u"Edit", u"", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 70, 7, 60, 10, kCheck, QRC_CLASS_BUTTON, u"Button", u"&Check", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 0, 70, 20, 60, 10, kRadio1, QRC_CLASS_BUTTON, u"Button", u"One", 0},
    {WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 0, 70, 32, 60, 10, kRadio2, QRC_CLASS_BUTTON, u"Button", u"Two", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST, 0, 0, 7, 45, 60, 60, kCombo, QRC_CLASS_COMBOBOX, u"ComboBox", u"", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 143, 7, 50, 14, IDOK, QRC_CLASS_BUTTON, u"Button", u"OK", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 143, 25, 50, 14, IDCANCEL, QRC_CLASS_BUTTON, u"Button", u"Cancel", 0},
};

const QRcDialog kDialogs[] = {
    {kDlg, nullptr, TRUE, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, 200, 100,
     u"Fixture", nullptr, 0, nullptr, 8, 400, 0, 1, u"MS Shell Dlg", kItems, static_cast<UINT>(std::size(kItems))},
};

// One dialog table and nothing else; nDialogs must follow the rows of kDialogs.
QResourceTables MakeTables() {
  QResourceTables t{};
  t.pDialogs = kDialogs;
  t.nDialogs = 1;
  return t;
}
const QResourceTables g_tables = MakeTables();

// To be declared before the dialog, so that it is destroyed after it.
struct ResourceScope : QTablesScope {
  ResourceScope() : QTablesScope(g_tables) {}
};

// The initial member values double as the expected first contents of the controls, so changing one
// means changing the round-trip test.
class CFixtureDlg : public CDialog {
 public:
  CFixtureDlg(CWnd* pParent = nullptr) : CDialog(kDlg, pParent) {}
  CString m_text = u"hello";
  double m_number = 2.5;
  int m_check = 1;
  // An index into the group, not an id: 1 is the second button, kRadio2. The tab and arrow key
  // tests rely on that button being checked at the start.
  int m_radio = 1;
  int m_combo = 2;
  UINT m_endAfter = 0;  // timer period after which the dialog ends with code 4
  // The same code runs in both directions, as told by pDX. Each DDV call comes right after the DDX
  // call for its control, so a value is stored first and judged second: 12 lands in m_number and
  // is then refused by the limit of 10.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, kEdit, m_text);
    DDV_MaxChars(pDX, m_text, 10);
    DDX_Text(pDX, kNumber, m_number);
    DDV_MinMaxDouble(pDX, m_number, 0.0, 10.0);
    DDX_Check(pDX, kCheck, m_check);
    DDX_Radio(pDX, kRadio1, m_radio);
    DDX_CBIndex(pDX, kCombo, m_combo);
  }
  BOOL OnInitDialog() override {
    auto* combo = reinterpret_cast<CComboBox*>(GetDlgItem(kCombo));
    // The strings go in before the base class call, which moves the members into the controls:
    // selecting index 2 needs the third string to be there. The combo box has no sorting style, so
    // the indexes follow this order.
    for (LPCTSTR s : {u"a", u"b", u"c"}) combo->AddString(s);
    CDialog::OnInitDialog();
    if (m_endAfter) SetTimer(1, m_endAfter);
    return TRUE;
  }
  void OnTimer(UINT_PTR) {
    // Stops the timer first, so no further tick can try to end the dialog again.
    KillTimer(1);
    EndDialog(4);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFixtureDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

class COwnerWnd : public CWnd {
 public:
  int idles = 0;
  CDialog* pEndOnIdle = nullptr;
  // WM_ENTERIDLE also comes from menus, so other reasons are left out of the count. Without
  // pEndOnIdle the handler just counts.
  void OnEnterIdle(UINT nWhy, CWnd* pWho) {
    if (nWhy != MSGF_DIALOGBOX) return;
    ++idles;
    // The first idle moment of the modal loop ends the dialog with code 3.
    if (pEndOnIdle && pWho == pEndOnIdle) pEndOnIdle->EndDialog(3);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnerWnd, CWnd)
ON_WM_ENTERIDLE()
END_MESSAGE_MAP()

CRect ItemRect(CDialog& dlg, UINT id) {
  // GetWindowRect gives screen coordinates; taking them into the client area makes the result
  // independent of where the dialog was placed.
  CRect r;
  dlg.GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
  dlg.ScreenToClient(&r);
  return r;
}

// The events go straight to the control's client widget, whatever has the focus, so callers first
// move the focus there themselves. sendEvent delivers at once and takes no ownership, which is why
// the events can live on the stack.
void SendKey(CWnd* pTarget, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* w = pTarget->QImpl()->client;
  QKeyEvent press(QEvent::KeyPress, qtKey, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, mods);
  QApplication::sendEvent(w, &release);
}

}  // namespace

TEST(Dialogs, TemplateGeometryInDialogUnitsOfShellFont) {
  ResourceScope res;
  CFixtureDlg dlg;
  ASSERT_TRUE(dlg.Create(kDlg));
  CRect client;
  dlg.GetClientRect(&client);
  // 6 x 13 base units: x * 6 / 4, y * 13 / 8, rounded.
  EXPECT_EQ(client.Width(), 300);
  // 200 * 6 / 4 = 300 exactly, while 100 * 13 / 8 = 162.5 is rounded up to 163.
  EXPECT_EQ(client.Height(), 163);
  // The corner at 7, 7 gives 10.5 and 11.375, both 11 after rounding; the size of 50 x 14 gives 75
  // and 22.75, so 23.
  EXPECT_EQ(ItemRect(dlg, kEdit), CRect(11, 11, 11 + 75, 11 + 23));
  EXPECT_EQ(ItemRect(dlg, IDOK), CRect(215, 11, 215 + 75, 11 + 23));
  // Just the corner is compared, since the template height of a drop-down list includes its
  // dropped part. The top is 45 * 13 / 8 = 73.125, so 73.
  EXPECT_EQ(ItemRect(dlg, kCombo).TopLeft(), CPoint(11, 73));
  SIZE base = QDialogBaseUnits(u"MS Shell Dlg", 8);
  EXPECT_EQ(base.cx, 6);
  EXPECT_EQ(base.cy, 13);
  dlg.DestroyWindow();
}

TEST(Dialogs, DataExchangeRoundTripAndValidation) {
  ResourceScope res;
  CFixtureDlg dlg;
  ASSERT_TRUE(dlg.Create(kDlg));
  CString s;
  dlg.GetDlgItemText(kEdit, s);
  EXPECT_EQ(s, CString(u"hello"));
  dlg.GetDlgItemText(kNumber, s);
  EXPECT_EQ(s, CString(u"2.5"));
  EXPECT_EQ(dlg.IsDlgButtonChecked(kCheck), 1u);
  EXPECT_EQ(dlg.IsDlgButtonChecked(kRadio2), 1u);
  EXPECT_EQ(reinterpret_cast<CComboBox*>(dlg.GetDlgItem(kCombo))->GetCurSel(), 2);

  // Each control gets a value unlike its member's, so a field left out of the exchange would show
  // up below.
  dlg.SetDlgItemText(kEdit, u"world");
  dlg.SetDlgItemText(kNumber, u"7.25");
  dlg.CheckDlgButton(kCheck, 0);
  dlg.CheckRadioButton(kRadio1, kRadio2, kRadio1);
  reinterpret_cast<CComboBox*>(dlg.GetDlgItem(kCombo))->SetCurSel(0);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.m_text, CString(u"world"));
  EXPECT_DOUBLE_EQ(dlg.m_number, 7.25);
  EXPECT_EQ(dlg.m_check, 0);
  EXPECT_EQ(dlg.m_radio, 0);
  EXPECT_EQ(dlg.m_combo, 0);

  // Text that is no number fails before the member changes; a number out of range is stored and
  // then refused.
  for (LPCTSTR bad : {u"abc", u"", u"1e999"}) {
    // The three texts fail in different ways: no digits, nothing at all, and a well-formed number
    // beyond the range of a double. The member is checked once after the loop and must still hold
    // 7.25.
    dlg.SetDlgItemText(kNumber, bad);
    EXPECT_FALSE(dlg.UpdateData(TRUE)) << CString(bad).ToUtf8();
  }
  EXPECT_DOUBLE_EQ(dlg.m_number, 7.25);
  dlg.SetDlgItemText(kNumber, u"12");
  EXPECT_FALSE(dlg.UpdateData(TRUE));
  EXPECT_DOUBLE_EQ(dlg.m_number, 12.0);
  // Puts a valid number back, so the refusal below can come from the text alone: 17 characters
  // against a limit of 10.
  dlg.SetDlgItemText(kNumber, u"1");
  dlg.SetDlgItemText(kEdit, u"far too long text");
  EXPECT_FALSE(dlg.UpdateData(TRUE));
  dlg.DestroyWindow();
}

TEST(Dialogs, DoModalCodesAndIdleMessagesToOwner) {
  ResourceScope res;
  COwnerWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                             nullptr, nullptr));
  {
    CFixtureDlg dlg(&owner);
    dlg.m_endAfter = 5000;  // only if no idle message ever came
    owner.pEndOnIdle = &dlg;
    // The code tells who ended the dialog: 3 is the owner's idle handler, 4 would be the fallback
    // timer.
    EXPECT_EQ(dlg.DoModal(), 3);
    EXPECT_GT(owner.idles, 0);
    EXPECT_FALSE(IsWindow(dlg.m_hWnd));
    // A modal dialog disables its owner while it runs, and has to enable it again before DoModal
    // returns.
    EXPECT_TRUE(owner.IsWindowEnabled());
  }
  {
    // No template has this id, so DoModal reports -1 without running a modal loop.
    CDialog missing(12345, &owner);
    EXPECT_EQ(missing.DoModal(), -1);
  }
  owner.DestroyWindow();
}

TEST(Dialogs, EnterEscapeAndTabOrder) {
  ResourceScope res;
  // The overrides count and do not call the base class, so Enter and Escape leave the dialog open
  // for the next step.
  struct CKeysDlg : CFixtureDlg {
    int ok = 0, cancel = 0;
    void OnOK() override { ++ok; }
    void OnCancel() override { ++cancel; }
  } dlg;
  ASSERT_TRUE(dlg.Create(kDlg));
  dlg.ShowWindow(SW_SHOW);
  dlg.SetActiveWindow();
  QProcessPendingMessages();
  CWnd* edit = dlg.GetDlgItem(kEdit);
  dlg.GotoDlgCtrl(edit);
  SendKey(edit, Qt::Key_Return);
  EXPECT_EQ(dlg.ok, 1);
  SendKey(edit, Qt::Key_Escape);
  EXPECT_EQ(dlg.cancel, 1);
  // Tab walks the WS_TABSTOP items in template order, Shift+Tab back.
  std::vector<int> seen;
  // The walk starts at kEdit, which had the focus for the keys above, so the first step lands on
  // kNumber. A lost focus is noted as 0 and fails the comparison.
  for (int i = 0; i < 4; ++i) {
    dlg.NextDlgCtrl();
    seen.push_back(CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0);
  }
  // A group of radio buttons is one stop, at its checked button (the second one here).
  EXPECT_EQ(seen, (std::vector<int>{kNumber, kCheck, kRadio2, kCombo}));
  dlg.PrevDlgCtrl();
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), static_cast<int>(kRadio2));
  dlg.DestroyWindow();
}

// Arrow keys on a radio button move to the next one of its group that can take the focus, round
// the group, and choose it as a click would; the dialog hears BN_CLICKED.
TEST(Dialogs, ArrowKeysMoveThroughARadioGroupAndChoose) {
  ResourceScope res;
  struct CClicksDlg : CFixtureDlg {
    std::vector<int> clicked;
    // Notes the click and passes it on, so the dialog handles its commands as usual. The high word
    // is the notification code and the low word the control id.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
      if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == kRadio1 || LOWORD(wParam) == kRadio2)) clicked.push_back(LOWORD(wParam));
      return CFixtureDlg::OnCommand(wParam, lParam);
    }
  };
  struct Case {
    UINT nFrom;
    int qtKey;
    bool bFirstDisabled;
    UINT nExpected;  // focused and checked afterwards
  } cases[] = {
      {kRadio1, Qt::Key_Down, false, kRadio2},
      {kRadio2, Qt::Key_Down, false, kRadio1},  // round the group
      {kRadio2, Qt::Key_Up, false, kRadio1},
      {kRadio1, Qt::Key_Right, false, kRadio2},
      {kRadio2, Qt::Key_Down, true, kRadio2},  // nothing else can take it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nFrom << " key " << c.qtKey << " disabled " << c.bFirstDisabled);
    // A new dialog for each case, so the check marks and the list of clicks start afresh, with
    // kRadio2 checked.
    CClicksDlg dlg;
    ASSERT_TRUE(dlg.Create(kDlg));
    dlg.ShowWindow(SW_SHOW);
    dlg.SetActiveWindow();
    QProcessPendingMessages();
    if (c.bFirstDisabled) dlg.GetDlgItem(kRadio1)->EnableWindow(FALSE);
    CWnd* from = dlg.GetDlgItem(static_cast<int>(c.nFrom));
    dlg.GotoDlgCtrl(from);
    SendKey(from, c.qtKey);
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), static_cast<int>(c.nExpected));
    EXPECT_EQ(dlg.IsDlgButtonChecked(c.nExpected), static_cast<UINT>(BST_CHECKED));
    const UINT other = c.nExpected == kRadio1 ? kRadio2 : kRadio1;
    EXPECT_EQ(dlg.IsDlgButtonChecked(other), static_cast<UINT>(BST_UNCHECKED));
    // Where the key leads to kRadio2, that button was checked from the start, so the check mark
    // alone proves little; the focus and this one click show the move. With no other button to go
    // to, no click may be heard.
    const std::vector<int> clicked = c.nExpected != c.nFrom ? std::vector<int>{static_cast<int>(c.nExpected)} : std::vector<int>{};
    EXPECT_EQ(dlg.clicked, clicked);
    dlg.DestroyWindow();
  }
}

// The control that had the focus gets it back when the dialog is activated again or is given the
// focus itself; at first, the first tab stop has it.
TEST(Dialogs, ActivationGivesTheFocusBackToItsControl) {
  ResourceScope res;
  CFixtureDlg dlg;
  ASSERT_TRUE(dlg.Create(kDlg));
  dlg.ShowWindow(SW_SHOW);
  dlg.SetActiveWindow();
  QProcessPendingMessages();
  ASSERT_NE(CWnd::GetFocus(), nullptr);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), static_cast<int>(kEdit));
  // Not the first tab stop, so finding the focus here later cannot be mistaken for the initial
  // choice.
  dlg.GotoDlgCtrl(dlg.GetDlgItem(kCheck));
  // Sent by hand, so the test does not depend on another window really taking the activation.
  dlg.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
  dlg.SetFocus();  // the dialog's own client: the focus goes on to the control
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), static_cast<int>(kCheck));
  dlg.DestroyWindow();
}

TEST(Dialogs, ScreenshotKeepsTemplateGeometry) {
  ResourceScope res;
  CFixtureDlg dlg;
  ASSERT_TRUE(dlg.Create(kDlg));
  dlg.ShowWindow(SW_SHOW);
  QProcessPendingMessages();
  QWidget* w = dlg.QImpl()->outer;
  QImage shot = w->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(300, 163));
  // Kept beside the test binary for review.
  char buf[4096];
  // readlink writes no terminating zero, so one byte of the buffer is held back for the one added
  // below.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  ASSERT_GT(n, 0);
  buf[n] = 0;
  std::string dir(buf);
  // Cuts at the last slash, slash included: /a/b/tests becomes /a/b, and the file name brings its
  // own slash.
  dir.resize(dir.find_last_of('/'));
  EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/dialog_fixture.png")));
  // The dialog's own background where no control lies.
  EXPECT_EQ(shot.pixel(150, 155) & 0xFFFFFF, static_cast<QRgb>(qRgb(GetRValue(::GetSysColor(COLOR_BTNFACE)),
                                                                    GetGValue(::GetSysColor(COLOR_BTNFACE)),
                                                                    GetBValue(::GetSysColor(COLOR_BTNFACE))) & 0xFFFFFF));
  dlg.DestroyWindow();
}
