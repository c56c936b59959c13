// Edited numbers: what a typed text reads as in both modes, refused texts with their prompt and the
// focus back, and the kept text shown again while it still reads as the value.
#include <gtest/gtest.h>

#include "DialogTestKit.h"
#include "EditNumber.h"
#include "resource.h"

TEST(EditNumber, TypedTextsReadAsTheirNumbers) {
  const struct {
    const char16_t* typed;
    int mode;
    bool accepted;
    const char16_t* kept;
    double value;
  } cases[] = {
      {u"12.7", 0, true, u"12", 12},
      {u"1.5.3", 1, true, u"1.5", 1.5},
      {u"-", 1, true, u"-", 0},
      {u".", 0, true, u"", 0},
      {u"", 1, true, u"", 0},
      {u"  0.25\t", 1, true, u"  0.25\t", 0.25},
      {u"-3e2", 1, true, u"-3e2", -300},
      {u"abc", 1, false, u"", 0},
      {u"12abc", 1, false, u"", 0},
      {u"1e999", 1, false, u"", 0},
      {u"nan", 1, false, u"", 0},
      // Only the first 31 characters count: the 32nd and later (here letters) are not read.
      {u"1234567890123456789012345678901xxxxxxxxx", 1, true, u"1234567890123456789012345678901", 1234567890123456789012345678901.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.typed).ToUtf8());
    CString kept;
    double value = -1;
    ASSERT_EQ(ReadEditNumber(c.typed, c.mode, kept, value), c.accepted ? TRUE : FALSE);
    if (!c.accepted) continue;
    EXPECT_EQ(kept, CString(c.kept));
    EXPECT_DOUBLE_EQ(value, c.value);
  }
}

TEST(EditNumber, ExchangeRefusesWithThePromptAndKeepsTheTypedText) {
  CDialog dlg(IDD_GET_VALUE);
  ASSERT_TRUE(dlg.Create(IDD_GET_VALUE, nullptr));
  TEditNumber n;
  n.mode = 1;
  EXPECT_EQ(n.text, CString(u"0"));

  // Refused: the prompt, the exchange fails and the number keeps its value.
  {
    CMessageBoxRecorder boxes;
    dlg.SetDlgItemText(IDC_GET_VALUE_EDIT, u"abc");
    n.value = 4;
    CDataExchange dx(&dlg, TRUE);
    bool failed = false;
    try {
      DDX_EditNumber(&dx, IDC_GET_VALUE_EDIT, n);
    } catch (CUserException&) {
      failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(n.value, 4);
    ASSERT_EQ(boxes.m_boxes.size(), 1u);
    EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Please enter a number."));
  }

  // Accepted and shown again: the typed text while it reads as the value, else the value formatted.
  const struct {
    const char16_t* typed;
    double valueBeforeLoading;
    const char16_t* shown;
  } cases[] = {{u"1.50", 1.5, u"1.50"}, {u"1.50", 2.25, u"2.25"}};
  for (const auto& c : cases) {
    dlg.SetDlgItemText(IDC_GET_VALUE_EDIT, c.typed);
    CDataExchange save(&dlg, TRUE);
    DDX_EditNumber(&save, IDC_GET_VALUE_EDIT, n);
    EXPECT_EQ(n.text, CString(c.typed));
    n.value = c.valueBeforeLoading;
    CDataExchange load(&dlg, FALSE);
    DDX_EditNumber(&load, IDC_GET_VALUE_EDIT, n);
    CString shown;
    dlg.GetDlgItemText(IDC_GET_VALUE_EDIT, shown);
    EXPECT_EQ(shown, CString(c.shown));
  }
  dlg.DestroyWindow();
}
