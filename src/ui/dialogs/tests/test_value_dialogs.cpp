// The value entry box run as a user runs it (typed numbers, Enter, Cancel, values refused with their
// prompt) and the information line that fits its text.
#include <gtest/gtest.h>

#include <string>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "WindowLooks.h"
#include "ValueDialogs.h"
#include "WndDC.h"
#include "resource.h"

namespace {

struct ValueCase {
  const char16_t* name;
  double start, lo, hi;
  const char16_t* typed;
  bool leaveFirst;  // the edit is left before OK (its value is read then)
  UINT endKey;      // VK_RETURN, or 0 for a click on Cancel
  INT_PTR result;
  double value;
  const char16_t* box;  // the prompt shown, or null
};

}  // namespace

TEST(GetValueDialog, TypedNumbersComeBackCheckedAgainstTheBounds) {
  const ValueCase cases[] = {
      {u"enter", 10, 0.1, 90, u"45", false, VK_RETURN, IDOK, 45, nullptr},
      {u"no-bounds-negative", 1, 0, 0, u"-1e6", false, VK_RETURN, IDOK, -1e6, nullptr},
      {u"no-bounds-zero", 1, 0, 0, u"0", false, VK_RETURN, IDOK, 0, nullptr},
      {u"out-of-range", 45, 0.1, 90, u"120", true, VK_RETURN, IDOK, 45, u"Please enter a number between 0.1 and 90."},
      {u"not-a-number", 45, 0.1, 90, u"12abc", true, VK_RETURN, IDOK, 45, u"Please enter a number."},
      {u"not-finite", 45, 0, 0, u"1e999", true, VK_RETURN, IDOK, 45, u"Please enter a number."},
      {u"cancel", 45, 0.1, 90, u"30", false, 0, IDCANCEL, 30, nullptr},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(CString(c.name).ToUtf8());
    CMessageBoxRecorder boxes;
    CGetValueDialog dlg;
    dlg.m_strPrompt = u"Angle of rotation";
    dlg.m_strUnit = u"°";
    dlg.m_dValue = c.start;
    dlg.m_dMin = c.lo;
    dlg.m_dMax = c.hi;
    std::vector<std::string> problems;
    CString shownPrompt, shownStart;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_GET_VALUE_PROMPT, shownPrompt);
      p->GetDlgItemText(IDC_GET_VALUE_EDIT, shownStart);
      problems = DialogLooksProblems(p);
    });
    if (CString(c.name) == u"enter") script.Grab(DialogPicture("get-value"));
    script.Type(IDC_GET_VALUE_EDIT, c.typed);
    if (c.leaveFirst) script.Leave(IDC_GET_VALUE_EDIT);
    if (c.endKey)
      script.Key(c.endKey);
    else
      script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), c.result);
    EXPECT_EQ(shownPrompt, CString(u"Angle of rotation"));
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    // Cancel leaves the caller's value to the caller: the member followed the typing, OK did not run.
    if (c.result == IDOK) {
      EXPECT_EQ(dlg.m_dValue, c.value);
    }
    if (c.box) {
      ASSERT_EQ(boxes.m_boxes.size(), 1u);
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(c.box));
    } else {
      EXPECT_TRUE(boxes.m_boxes.empty()) << boxes.m_boxes[0].strText.ToUtf8();
    }
  }
}

TEST(ContextualInfoDlg, TheWindowFitsItsTextOnceAndKeepsItsPlaceForTheSameText) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), u"o", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
  CContextualInfoDlg info(&owner);
  ASSERT_TRUE(info.Create(IDD_CONTEXTUAL_INFO, &owner));
  ASSERT_NE(info.m_Text.m_hWnd, nullptr);
  // As a drag shows it: the window is up, and its text changes as the drag goes on.
  info.ShowWindow(SW_SHOWNA);
  info.ShowText(u"Drop");
  const CString text(u"Drop to open 3 studiables");
  info.ShowText(text);
  CSize extent;
  {
    CClientDC dc(&info.m_Text);
    dc.SelectObject(reinterpret_cast<HFONT>(info.m_Text.SendMessage(WM_GETFONT)));
    extent = dc.GetTextExtent(text);
  }
  CRect r;
  info.GetClientRect(&r);
  EXPECT_EQ(r.Size(), extent);
  CRect t;
  info.m_Text.GetWindowRect(&t);
  EXPECT_EQ(t.Size(), extent);
  // The caller places it; the same text again changes nothing.
  info.SetWindowPos(nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  info.ShowText(text);
  CRect again;
  info.GetWindowRect(&again);
  EXPECT_EQ(again.TopLeft(), CPoint(120, 80));
  info.UpdateWindow();
  const std::vector<std::string> problems = DialogLooksProblems(&info);
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
  EXPECT_TRUE(QSaveWindowPicture(info.m_hWnd, DialogPicture("contextual-info").c_str()));
  info.DestroyWindow();
  owner.DestroyWindow();
}

// A value asked in degrees opens as the other angle fields show it, and comes back as the field shows
// it; in another unit the value keeps its digits.
TEST(GetValueDialog, AnAngleOpensAndComesBackAsItsFieldShowsIt) {
  struct Case {
    const char16_t* unit;
    double start;
    const char16_t* typed;
    const char16_t* opened;  // null: anything but "0"
    double value;            // the typed value as it comes back
  } cases[] = {{u"\u00B0", 7.15e-05, nullptr, u"0", 7.15e-05},
               {u"\u00B0", 30, u"12.34567", u"30", 12.346},
               {u"\u00B5m", 7.15e-05, nullptr, nullptr, 7.15e-05},
               {u"\u00B5m", 30, u"12.34567", u"30", 12.34567}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.unit).ToUtf8() + " " + std::to_string(c.start));
    CGetValueDialog dlg;
    dlg.m_strPrompt = u"Notch angle";
    dlg.m_strUnit = c.unit;
    dlg.m_dValue = c.start;
    CString opened;
    CDialogScript script;
    script.Do([&](CDialog* p) { p->GetDlgItemText(IDC_GET_VALUE_EDIT, opened); });
    if (c.typed) script.Type(IDC_GET_VALUE_EDIT, c.typed).Leave(IDC_GET_VALUE_EDIT);
    script.Key(VK_RETURN);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    if (c.opened)
      EXPECT_EQ(opened, CString(c.opened));
    else
      EXPECT_NE(opened, CString(u"0"));
    if (c.typed) EXPECT_EQ(dlg.m_dValue, c.value);
  }
}
