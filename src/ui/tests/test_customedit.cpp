// The numeric edit: its parsers and range getters (with the two integer faults it no longer has), its
// setters' formats, and when it tells its parent of a change; the edit that resends EN_CHANGE.
#include <gtest/gtest.h>

#include <vector>

#include "CustomEdit.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "TestInput.h"
#include "afxres.h"

namespace {

// Types into and reads back real edit controls under a parent window that counts their
// notifications, and checks the two number parsers on their own. The fixture replaces message
// boxes with RecordBox, which stores the text and help id in these globals and answers OK, so
// refusals can be checked without a box waiting for a user. Timing matters in the notification
// tests: Pump lets a pause run out, while Focus makes an edit lose the focus before or after that.
std::vector<CString> g_boxes;
std::vector<UINT> g_boxHelpIds;
int RecordBox(const CString& text, UINT, UINT nHelpId) {
  g_boxes.push_back(text);
  g_boxHelpIds.push_back(nHelpId);
  return IDOK;
}

// A parent that counts what its edits tell it.
class CParent : public CWnd {
 public:
  std::vector<LPARAM> m_changed;  // WM_CUSTOM_EDIT_CHANGED, by id
  int m_nEnChange = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnChanged(WPARAM, LPARAM lParam) {
    m_changed.push_back(lParam);
    return 0;
  }
  void OnEnChange() { ++m_nEnChange; }
};

// WM_CUSTOM_EDIT_CHANGED is taken whichever edit sends it, its lParam carrying the id, while
// EN_CHANGE is counted for id 21 alone. An edit whose EN_CHANGE is to be counted must therefore be
// created with that id.
BEGIN_MESSAGE_MAP(CParent, CWnd)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CParent::OnChanged)
ON_EN_CHANGE(21, &CParent::OnEnChange)
END_MESSAGE_MAP()

class CustomEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
    m_old = SetMessageBoxHook(&RecordBox);
    // The records are globals and outlive a test, so each test starts by emptying them.
    g_boxes.clear();
    g_boxHelpIds.clear();
  }
  void TearDown() override {
    // The hook is process-wide and has to be put back, or boxes of later tests would land in these
    // records.
    SetMessageBoxHook(m_old);
    m_parent.DestroyWindow();
  }
  // An edit of the parent, id 20, with a short pause.
  void Make(CCustomEdit& edit) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 110, 30), &m_parent, 20));
  }
  // The condition is never true, so messages and timers run for the full time given.
  void Pump(int ms) { QTestPumpUntil([] { return false; }, ms); }
  // The focus as a user gives it: the window active, then the control.
  void Focus(CWnd& w) {
    m_parent.SetActiveWindow();
    w.SetFocus();
    // Waits until the focus has really moved, since the checks that follow depend on the old
    // control having lost it.
    ASSERT_TRUE(QTestPumpUntil([&w] { return CWnd::GetFocus() == &w; }, 2000));
  }
  CParent m_parent;
  PFN_MESSAGE_BOX m_old = nullptr;
};

}  // namespace

TEST(CustomEditParse, WholeNumbersAndLeadingIntegers) {
  struct Case {
    const char16_t* text;
    bool ok;
    double value;
  };
  // The whole text has to be a finite number: "1.5x" fails on its tail, and "inf", "nan" and
  // "1e999" for not being finite. Hexadecimal such as "0x10" is read.
  for (const Case& c : {Case{u"1.5", true, 1.5}, Case{u"-2e3", true, -2000}, Case{u"1.5x", false, 0}, Case{u"", false, 0},
                        Case{u"inf", false, 0}, Case{u"nan", false, 0}, Case{u"1e999", false, 0}, Case{u"0x10", true, 16}}) {
    double v = 0;
    EXPECT_EQ(ParseWholeDouble(c.text, v) != FALSE, c.ok) << CString(c.text).ToUtf8();
    if (c.ok) {
      EXPECT_EQ(v, c.value) << CString(c.text).ToUtf8();
    }
  }
  struct IntCase {
    const char16_t* text;
    LONGLONG value;
  };
  // Reading stops at the first character that is no digit, text without leading digits gives 0,
  // and values beyond 64 bits stop at LLONG_MIN or LLONG_MAX instead of wrapping.
  for (const IntCase& c : {IntCase{u"12abc", 12}, IntCase{u"  -7", -7}, IntCase{u"+9", 9}, IntCase{u"abc", 0},
                           IntCase{u"99999999999", 99999999999LL}, IntCase{u"-99999999999999999999", LLONG_MIN},
                           IntCase{u"99999999999999999999", LLONG_MAX}})
    EXPECT_EQ(ParseLeadingInteger(c.text), c.value) << CString(c.text).ToUtf8();
}

TEST_F(CustomEditTest, GettersAcceptTheRangeAndKeepTheValueWithTheStandardPrompts) {
  CCustomEdit edit;
  Make(edit);
  enum Kind { Double, Float, Int, ULong, Short, UShort };
  struct Case {
    Kind kind;
    const char16_t* text;
    // A double holds every bound used by the integer getters exactly, 4294967295 included, so one
    // table serves all six types.
    double lo, hi;
    bool ok;
    double value;          // when accepted
    const char16_t* box;   // when refused
    UINT help;
  };
  // 4294967396 is 2^32 + 100: cut to 32 bits it would be 100 and pass the range 0 to 1000, so the
  // comparison has to come before the narrowing. The real-number getters have separate prompts for
  // unreadable text and for a value out of range; the refused integer cases all give the range
  // prompt.
  const Case cases[] = {
      {Double, u"10", 0, 10, true, 10, nullptr, 0},
      {Double, u"15", 0, 10, false, 0, u"Please enter a number between 0 and 10.", AFX_IDP_PARSE_REAL_RANGE},
      {Double, u"1.5x", 0, 10, false, 0, u"Please enter a number.", AFX_IDP_PARSE_REAL},
      {Double, u"-inf", -1e300, 1e300, false, 0, u"Please enter a number.", AFX_IDP_PARSE_REAL},
      {Float, u"0.25", 0, 1, true, 0.25, nullptr, 0},
      {Float, u"1e39", -1e30, 1e30, false, 0, u"Please enter a number between -1e+30 and 1e+30.", AFX_IDP_PARSE_REAL_RANGE},
      {Int, u"12abc", 0, 100, true, 12, nullptr, 0},
      // Beyond the 32-bit range: refused, not wrapped into it.
      {Int, u"99999999999", 0, 100, false, 0, u"Please enter an integer between 0 and 100.", AFX_IDP_PARSE_INT_RANGE},
      {Int, u"4294967396", 0, 1000, false, 0, u"Please enter an integer between 0 and 1000.", AFX_IDP_PARSE_INT_RANGE},
      {ULong, u"-1", 0, 10, false, 0, u"Please enter an integer between 0 and 10.", AFX_IDP_PARSE_INT_RANGE},
      {ULong, u"4000000000", 0, 4294967295.0, true, 4000000000.0, nullptr, 0},
      // 70000 is 4464 in 16 bits: compared before it is narrowed.
      {Short, u"70000", 0, 10000, false, 0, u"Please enter an integer between 0 and 10000.", AFX_IDP_PARSE_INT_RANGE},
      {Short, u"-300", -500, 500, true, -300, nullptr, 0},
      {UShort, u"70000", 0, 10000, false, 0, u"Please enter an integer between 0 and 10000.", AFX_IDP_PARSE_INT_RANGE},
      {UShort, u"65535", 0, 65535, true, 65535, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.text).ToUtf8());
    g_boxes.clear();
    g_boxHelpIds.clear();
    edit.SetWindowText(c.text);
    // No accepted case expects 7, so finding it afterwards means that the getter left the caller's
    // variable alone.
    constexpr double kKept = 7;
    double got = kKept;
    int r = 0;
    switch (c.kind) {
      case Double: r = edit.GetDoubleInRange(&got, c.lo, c.hi); break;
      case Float: {
        // Each getter writes through a pointer to its own type, so the case needs a local of that
        // type, widened to double afterwards for the common check.
        float f = static_cast<float>(kKept);
        r = edit.GetFloatInRange(&f, static_cast<float>(c.lo), static_cast<float>(c.hi));
        got = f;
        break;
      }
      case Int: {
        LONG v = static_cast<LONG>(kKept);
        r = edit.GetIntInRange(&v, static_cast<LONG>(c.lo), static_cast<LONG>(c.hi));
        got = v;
        break;
      }
      case ULong: {
        ULONG v = static_cast<ULONG>(kKept);
        r = edit.GetULongInRange(&v, static_cast<ULONG>(c.lo), static_cast<ULONG>(c.hi));
        got = v;
        break;
      }
      case Short: {
        short v = static_cast<short>(kKept);
        r = edit.GetShortInRange(&v, static_cast<short>(c.lo), static_cast<short>(c.hi));
        got = v;
        break;
      }
      case UShort: {
        unsigned short v = static_cast<unsigned short>(kKept);
        r = edit.GetUShortInRange(&v, static_cast<unsigned short>(c.lo), static_cast<unsigned short>(c.hi));
        got = v;
        break;
      }
    }
    EXPECT_EQ(r, c.ok ? 1 : 0);
    EXPECT_EQ(got, c.ok ? c.value : kKept);
    if (c.ok) {
      EXPECT_TRUE(g_boxes.empty());
    } else {
      // ASSERT, since reading element 0 of an empty list below would be undefined.
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0], CString(c.box));
      EXPECT_EQ(g_boxHelpIds[0], c.help);
    }
  }
}

TEST_F(CustomEditTest, SettersFormatAndReplaceTheWholeText) {
  CCustomEdit edit;
  Make(edit);
  struct Case {
    int decimals;
    double value;
    const char16_t* text;
  };
  // Decimals of 0, 2 and 5 give fixed notation, while -1 and 7 fall back to six significant
  // digits: 3.14159 with 7 decimals stays "3.14159", not "3.1415900". 2.5 without decimals becomes
  // "2", because the tie goes to the even digit.
  for (const Case& c : {Case{2, 3.14159, u"3.14"}, Case{0, 2.5, u"2"}, Case{5, 1.0 / 3, u"0.33333"},
                        Case{7, 3.14159, u"3.14159"}, Case{-1, 1234567.0, u"1.23457e+06"}}) {
    edit.SetWindowText(u"junk");
    edit.SetDoubleWithDecimals(c.decimals, TRUE, c.value);
    CString shown;
    edit.GetWindowText(shown);
    EXPECT_EQ(shown, CString(c.text)) << c.decimals;
    // With the replace flag set, the new text also becomes the committed one.
    EXPECT_EQ(edit.GetCommittedText(), CString(c.text));
  }
  edit.SetInt(-42);
  CString shown;
  edit.GetWindowText(shown);
  EXPECT_EQ(shown, CString(u"-42"));
  edit.SetShort(7);
  edit.GetWindowText(shown);
  EXPECT_EQ(shown, CString(u"7"));
  // The low word of EM_GETSEL is the start of the selection; for the one-character text "7", 1 is
  // its end.
  EXPECT_EQ(LOWORD(edit.SendMessage(EM_GETSEL)), 1);  // the caret at the end
}

TEST_F(CustomEditTest, TheParentHearsOncePerPauseOrLeavingAndOnlyOfAChangedText) {
  // A pause of 40 ms with notification on. The 150 ms pumps below leave ample room for it to run
  // out.
  CCustomEdit edit(40, 1);
  Make(edit);
  CEdit other;
  ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(120, 10, 220, 30), &m_parent, 21));
  m_parent.SetActiveWindow();
  edit.SetFocus();
  // Two keystrokes inside the pause: one message, after the pause.
  QTestType(&edit, u"12");
  QTestType(&edit, u"3");
  EXPECT_TRUE(m_parent.m_changed.empty());
  Pump(150);
  // Exactly one entry, holding the edit's id 20, shows that the second keystroke restarted or
  // joined the pause of the first.
  EXPECT_EQ(m_parent.m_changed, std::vector<LPARAM>{20});
  // A blank after the number changes nothing once trimmed.
  QTestType(&edit, u" ");
  Pump(150);
  EXPECT_EQ(m_parent.m_changed.size(), 1u);
  // Leaving before the pause runs out reports at once; leaving without a change reports nothing.
  QTestType(&edit, u"4");
  Focus(other);
  EXPECT_EQ(m_parent.m_changed.size(), 2u);
  Focus(edit);
  Focus(other);
  // Gives a timer left over from the typing time to fire; a second report of the same text would
  // raise the count to 3.
  Pump(100);
  EXPECT_EQ(m_parent.m_changed.size(), 2u);
  // A value set without the replace flag is no change to report.
  edit.SetDouble(FALSE, 9.5);
  Pump(100);
  EXPECT_EQ(m_parent.m_changed.size(), 2u);
  // The edit's own EN_CHANGE never reaches the parent.
  EXPECT_EQ(m_parent.m_nEnChange, 0);
}

TEST_F(CustomEditTest, WithoutNotifyNothingIsEverSent) {
  // The second argument, 0, turns notification off. Both routes are then tried: the 10 ms pause
  // running out, and the edit losing the focus.
  CCustomEdit edit(10, 0);
  Make(edit);
  CEdit other;
  ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(120, 10, 220, 30), &m_parent, 22));
  Focus(edit);
  QTestType(&edit, u"5");
  Pump(60);
  Focus(other);
  EXPECT_TRUE(m_parent.m_changed.empty());
}

TEST_F(CustomEditTest, TheTimerEditPassesOneEnChangeAfterThePause) {
  CEnChangeTimer edit;
  // Uses id 21, the one whose EN_CHANGE the parent counts.
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 110, 30), &m_parent, 21));
  Focus(edit);
  QTestType(&edit, u"ab");
  // Two characters were typed, yet the parent has heard nothing: the edit holds its EN_CHANGE
  // back.
  EXPECT_EQ(m_parent.m_nEnChange, 0);
  // The pause is the program's 2 s; leaving the field reports at once instead.
  CEdit other;
  ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(120, 10, 220, 30), &m_parent, 23));
  Focus(other);
  EXPECT_EQ(m_parent.m_nEnChange, 1);
  Focus(edit);
  Focus(other);
  // Entering and leaving again without typing adds no report, so one change is passed on once.
  EXPECT_EQ(m_parent.m_nEnChange, 1);
}
