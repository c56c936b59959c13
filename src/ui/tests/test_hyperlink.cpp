// The help link: its text and topic, the click that opens the topic, sizing to its text; the
// dialog-text translation hook and the bold font of a control.
#include <gtest/gtest.h>

#include "DialogServices.h"
#include "GdiObject.h"
#include "KXHyperLink.h"
#include "WndDC.h"
#include "afxres.h"

namespace {

UINT g_nTopic = 0;
void RecordTopic(UINT nId) { g_nTopic = nId; }

BOOL TranslateOne(UINT nDialog, UINT nControl, CString& text) {
  if (nDialog != 291 || nControl != 7930) return FALSE;
  text = u"En savoir plus...";
  return TRUE;
}

}  // namespace

TEST(HyperLink, OpensItsTopicAndTakesTheSizeOfItsText) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr));
  PFN_SHOW_HELP_TOPIC old = SetHelpTopicHandler(&RecordTopic);
  struct Case {
    DWORD nAlign;
    int nLeft, nRight;  // the edge kept: -1 none
  };
  for (const Case& c : {Case{SS_LEFT, 20, -1}, Case{SS_RIGHT, -1, 320}}) {
    CKXHyperLink link;
    ASSERT_TRUE(link.Create(u"More about Master Page...", WS_CHILD | WS_VISIBLE | SS_NOTIFY | c.nAlign,
                            CRect(20, 40, 320, 80), &parent, 7930));
    link.SetHelpTopic(100503);
    EXPECT_EQ(link.GetLinkText(), CString(u"More about Master Page..."));
    g_nTopic = 0;
    link.SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(g_nTopic, 100503u);
    link.AdjustSizeToText();
    CRect r;
    link.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    CSize extent;
    {
      CClientDC dc(&link);
      extent = dc.GetTextExtent(CString(u"More about Master Page..."));
    }
    EXPECT_EQ(r.Width(), extent.cx);
    EXPECT_EQ(r.CenterPoint().y, 60);
    if (c.nLeft >= 0) EXPECT_EQ(r.left, c.nLeft);
    if (c.nRight >= 0) EXPECT_EQ(r.right, c.nRight);
    link.DestroyWindow();
  }
  SetHelpTopicHandler(old);
  parent.DestroyWindow();
}

TEST(DialogServices, DialogTextsTranslateOnlyWhereATranslationExists) {
  EXPECT_EQ(TranslateDialogText(291, 7930, u"More about documents..."), CString(u"More about documents..."));
  PFN_TRANSLATE_DIALOG_TEXT old = SetDialogTextTranslator(&TranslateOne);
  EXPECT_EQ(TranslateDialogText(291, 7930, u"More about documents..."), CString(u"En savoir plus..."));
  EXPECT_EQ(TranslateDialogText(291, 1056, u"Option"), CString(u"Option"));
  SetDialogTextTranslator(old);
}

TEST(DialogServices, TheBoldFontIsMadeOnceAndGivenToTheControl) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  CStatic group;
  ASSERT_TRUE(group.Create(u"Preview", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 50), &parent, 8042));
  CFont bold;
  SetControlBoldFont(bold, &group);
  ASSERT_NE(bold.GetSafeHandle(), nullptr);
  LOGFONT lf{};
  bold.GetLogFont(&lf);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  const HGDIOBJ first = bold.GetSafeHandle();
  SetControlBoldFont(bold, &group);
  EXPECT_EQ(bold.GetSafeHandle(), first);
  parent.DestroyWindow();
}
