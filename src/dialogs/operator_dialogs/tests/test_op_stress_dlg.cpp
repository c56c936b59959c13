// The stress operator's dialog with its real operator: the two discs chosen among the bank's, the
// order between 1 and 12, never the same disc twice, and the labels in the hint colour.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <string>

#include "BankItem.h"
#include "BaseDialog.h"
#include "DC.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DiscTestData.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "OpStressDlg.h"
#include "ProfileAccess.h"
#include "StressOperator.h"
#include "WindowLooks.h"
#include "operator_dialog_fixture.h"
#include "resource.h"

namespace op_stress_dialog_test {

using namespace operator_dialog_test;

namespace {

// Gives the text of the combo's current row, or an empty string when no row is chosen: GetCurSel
// is then -1, which must not reach GetLBText.
std::string Selected(CDialog* d, UINT id) {
  auto* box = static_cast<CComboBox*>(d->GetDlgItem(static_cast<int>(id)));
  CString s;
  if (box->GetCurSel() >= 0) box->GetLBText(box->GetCurSel(), s);
  return s.ToUtf8();
}

// Asks the dialog for a label's colour the way the label does before painting: WM_CTLCOLORSTATIC
// goes out with a memory DC, and the colour the handler set is read back from it. Nothing is
// drawn, and the control must exist because its handle is taken unchecked.
COLORREF TextColour(CDialog* p, UINT id) {
  HDC hdc = ::CreateCompatibleDC(nullptr);
  p->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(p->GetDlgItem(id)->m_hWnd));
  const COLORREF c = CDC::FromHandle(hdc)->GetTextColor();
  ::DeleteDC(hdc);
  return c;
}

class StressDialog : public OperatorDialogTest {
 protected:
  void SetUp() override {
    OperatorDialogTest::SetUp();
    // The name ties the record type to the function that runs the dialog. The same name goes into
    // m_registered below, so the two must change together.
    RegisterOperatorDialog<CStressDialogRecord>(u"COpStressDlg", &RunStressOperatorDialog);
    m_registered.push_back(u"COpStressDlg");
  }
  // The discs differ in nothing but their name, so the tests tell them apart by name. The id
  // returned is the one an operator is built on.
  UINT AddDisc(const char16_t* name) { return Add(MakeTestDisc(21, 8, 1.0, 45.0, name)); }
  // The bank's items, in order.
  std::vector<CBankItem*> Items() const {
    std::vector<CBankItem*> items;
    for (INT_PTR i = 0; i < m_doc->m_Bank.GetCount(); ++i) items.push_back(m_doc->m_Bank.GetItemAt(i));
    return items;
  }
};

}  // namespace

// The operator starts from the second disc of two. No disc follows it in the bank, so the dialog
// proposes the one before it as the post-scan.
TEST_F(StressDialog, TheFirstInputLastGivesThePostScanBeforeIt) {
  AddDisc(u"pre");
  const UINT second = AddDisc(u"post");
  CStressOperator op(second);
  op.m_pBank = &m_doc->m_Bank;
  op.m_pDocument = m_doc.get();
  std::string shown;
  BOOL bOk = FALSE;
  CDialogScript script;
  script.Do([&](CDialog* d) {
    shown = Selected(d, IDC_OPSTRESS_PRE) + "/" + Selected(d, IDC_OPSTRESS_POST) + "/" + Text(d, IDC_OPSTRESS_ORDER).ToUtf8();
    bOk = Enabled(d, IDOK);
  });
  script.Grab(DialogPicture("op-stress-two-discs"));
  script.Click(IDOK);
  // The lambdas fill the locals by reference while Define runs the dialog, so they can be checked
  // only after it.
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(shown, "post/pre/5");
  EXPECT_TRUE(bOk);
  // Input 0 is the pre-scan and input 1 the post-scan, the same order as the two combos.
  EXPECT_EQ(op.GetInputStudiable(0)->GetName(), CString(u"post"));
  EXPECT_EQ(op.GetInputStudiable(1)->GetName(), CString(u"pre"));
  // OK also stores the order in the profile. The default of 0 makes a missing entry fail against
  // 5.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\StressOp", u"PolynomeDegree", 0), 5u);
}

TEST_F(StressDialog, OrderBetween1And12AndNeverTheSameDiscTwice) {
  AddDisc(u"a");
  AddDisc(u"b");
  // The operator is built on the bank's first item, "a", so the dialog opens with "a" as the
  // pre-scan.
  CStressOperator op(static_cast<UINT>(m_doc->m_Bank.GetItemAt(0)->m_nId));
  op.m_pBank = &m_doc->m_Bank;
  op.m_pDocument = m_doc.get();
  CMessageBoxRecorder boxes;
  std::string after13, after12;
  // Both start at the opposite of what is expected, so a step that did not run would fail the
  // test.
  BOOL bSame = TRUE, bApart = FALSE;
  CDialogScript script;
  // The field is left after typing and before its text is read. 13 is one above the limit, and the
  // 5 shown at the start comes back.
  script.Type(IDC_OPSTRESS_ORDER, u"13").Leave(IDC_OPSTRESS_ORDER);
  script.Do([&](CDialog* d) { after13 = Text(d, IDC_OPSTRESS_ORDER).ToUtf8(); });
  script.Type(IDC_OPSTRESS_ORDER, u"0").Leave(IDC_OPSTRESS_ORDER);
  script.Type(IDC_OPSTRESS_ORDER, u"12").Leave(IDC_OPSTRESS_ORDER);
  script.Do([&](CDialog* d) { after12 = Text(d, IDC_OPSTRESS_ORDER).ToUtf8(); });
  // Row 0 is "a", already the pre-scan, so OK goes off. Moving the pre-scan to row 1, "b", parts
  // them again and OK returns, with the two discs swapped.
  script.Pick(IDC_OPSTRESS_POST, 0).Do([&](CDialog* d) { bSame = Enabled(d, IDOK); });
  script.Pick(IDC_OPSTRESS_PRE, 1).Do([&](CDialog* d) { bApart = Enabled(d, IDOK); });
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  // One box for 13, one for 0 and none for 12. The size is asserted because the next line indexes
  // the list.
  ASSERT_EQ(boxes.m_boxes.size(), 2u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Please enter an integer between 1 and 12."));
  EXPECT_EQ(after13, "5");
  EXPECT_EQ(after12, "12");
  EXPECT_FALSE(bSame);
  EXPECT_TRUE(bApart);
  EXPECT_EQ(op.m_nPolynomeDegree, 12);
  EXPECT_EQ(op.GetInputStudiable(0)->GetName(), CString(u"b"));
  EXPECT_EQ(op.GetInputStudiable(1)->GetName(), CString(u"a"));
}

// Both runs ask for "a" and "c". Without the flag the second input gives way to "b", the disc
// following the first; with it "c" stays.
TEST_F(StressDialog, TheMacroFlagKeepsTheSecondInput) {
  AddDisc(u"a");
  AddDisc(u"b");
  AddDisc(u"c");
  CStressOperator op;
  op.m_pBank = &m_doc->m_Bank;
  const std::vector<CBankItem*> items = Items();
  const struct {
    BOOL bMacro;
    const char* post;
  } cases[] = {{FALSE, "b"}, {TRUE, "c"}};
  for (const auto& c : cases) {
    // The dialog is built directly, not through Define, so its operator and both inputs are set by
    // hand before it runs.
    COpStressDlg dlg(0, items, c.bMacro, nullptr);
    dlg.m_pOperator = &op;
    dlg.m_pFirstInput = items[0]->m_pStudiable;
    dlg.m_pSecondInput = items[2]->m_pStudiable;
    std::string shown;
    EXPECT_EQ(RunScripted(dlg, CDialogScript()
                                   .Do([&](CDialog* d) {
                                     shown = Selected(d, IDC_OPSTRESS_PRE) + "/" + Selected(d, IDC_OPSTRESS_POST);
                                   })
                                   .Click(IDOK)),
              IDOK);
    EXPECT_EQ(shown, std::string("a/") + c.post);
    EXPECT_EQ(dlg.m_nPreScanId, items[0]->m_nId);
  }
}

// Two discs are needed and the bank offers one disc and one surface. The dialog returns IDCANCEL
// although the script ends on OK, and the script's first step never runs.
TEST_F(StressDialog, OneDiscAmongSurfacesClosesAtOnce) {
  AddDisc(u"disc");
  auto* surface = new CKXMatrix16(8, 8);
  surface->SetName(u"surface");
  Add(surface);
  CStressOperator op;
  COpStressDlg dlg(0, Items(), FALSE, nullptr);
  dlg.m_pOperator = &op;
  bool bShown = false;
  EXPECT_EQ(RunScripted(dlg, CDialogScript().Do([&](CDialog*) { bShown = true; }).Click(IDOK)), IDCANCEL);
  EXPECT_FALSE(bShown);
}

TEST_F(StressDialog, LabelsInTheHintColour) {
  AddDisc(u"a");
  AddDisc(u"b");
  CStressOperator op;
  auto& services = DialogFrameworkServices();
  // The services are reached by reference, so the replaced function would outlive this test; the
  // last line puts the old one back.
  const auto previous = services.pfnOsCode;
  for (int os : {5, 6}) {
    // The lambda below has no capture, so it can reach the current code only through a static
    // variable.
    static int s_os;
    s_os = os;
    services.pfnOsCode = [] { return s_os; };
    const COLORREF expected = os == 6 ? PALETTERGB(140, 32, 128) : RGB(194, 152, 204);
    COpStressDlg dlg(0, Items(), FALSE, nullptr);
    dlg.m_pOperator = &op;
    COLORREF pre = 0, post = 0, order = 0;
    std::string problems;
    int drawn = 0;
    RunScripted(dlg, CDialogScript()
                         .Do([&](CDialog* p) {
                           pre = TextColour(p, IDC_OPSTRESS_PRE_LABEL);
                           post = TextColour(p, IDC_OPSTRESS_POST_LABEL);
                           order = TextColour(p, IDC_OPSTRESS_ORDER_LABEL);
                           const std::vector<std::string> found = DialogLooksProblems(p);
                           if (!found.empty()) problems = found[0];
                           CWnd* label = p->GetDlgItem(IDC_OPSTRESS_PRE_LABEL);
                           label->UpdateWindow();
                           const std::string path = DialogPicture("op-stress-label-" + std::to_string(os));
                           // ASSERT_TRUE inside a lambda leaves only the lambda: the dialog still
                           // gets its Cancel, and drawn stays 0 and fails further down.
                           ASSERT_TRUE(QSaveWindowPicture(label->m_hWnd, path.c_str()));
                           const QImage img(QString::fromStdString(path));
                           // Counts the pixels of exactly the expected colour. Both sides are
                           // masked to 24 bits, which drops the alpha, and GetRValue and its
                           // fellows leave out the flag byte that PALETTERGB sets. Blended edges
                           // of letters do not count, hence the modest threshold of 20.
                           for (int y = 0; y < img.height(); ++y)
                             for (int x = 0; x < img.width(); ++x)
                               drawn += (img.pixel(x, y) & 0xFFFFFF) ==
                                        (qRgb(GetRValue(expected), GetGValue(expected), GetBValue(expected)) & 0xFFFFFF);
                         })
                         .Click(IDCANCEL));
    EXPECT_EQ(pre, expected) << os;
    EXPECT_EQ(post, expected) << os;
    // The order label is the counter-example: it must not take the hint colour.
    EXPECT_NE(order, expected) << os;
    EXPECT_GT(drawn, 20) << os;
    EXPECT_EQ(problems, "") << os;
  }
  services.pfnOsCode = previous;
}

}  // namespace op_stress_dialog_test
