// Property pages on the program's base: bold group boxes sharing one font, coloured statics, the
// page's help topic, the resource texts kept in English; and the sheet that shows them as tabs.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "AppGui.h"
#include "BasePropertyPage.h"
#include "DC.h"
#include "DialogServices.h"
#include "Resources.h"
#include "WindowLooks.h"

namespace {

constexpr UINT kPageId = 64000;

// A page of three group boxes, each round one static; the second static is highlighted.
const QRcDialogItem kItems[] = {
    {WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 7, 7, 180, 30, 101, QRC_CLASS_BUTTON, u"Button", u"Units", 0},
    {WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 14, 18, 160, 8, 111, QRC_CLASS_STATIC, u"Static", u"Millimetres", 0},
    {WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 7, 42, 180, 30, 102, QRC_CLASS_BUTTON, u"Button", u"Magnetic grid", 0},
    {WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 14, 53, 160, 8, 112, QRC_CLASS_STATIC, u"Static", u"Ten points per centimetre", 0},
    {WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 7, 77, 180, 30, 103, QRC_CLASS_BUTTON, u"Button", u"Drawing", 0},
    {WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 0, 14, 88, 160, 10, 113, QRC_CLASS_BUTTON, u"Button",
     u"Fast redraw", 0},
};
const QRcDialog kPage = {kPageId, nullptr, FALSE, WS_CHILD | DS_SETFONT | DS_CONTROL | WS_CAPTION, 0, 0, 0, 0, 194, 114,
                         u"Preferences", nullptr, 0, nullptr, 8, FW_NORMAL, 0, DEFAULT_CHARSET, u"MS Shell Dlg",
                         kItems, static_cast<UINT>(std::size(kItems))};

class CTestPage : public CBasePropertyPage {
 public:
  CTestPage() : CBasePropertyPage(kPageId, 0) {
    m_psp.dwFlags |= PSP_DLGINDIRECT;
    m_psp.pResource = &kPage;
  }
};

UINT g_nPageHelp = 0;

LONG Weight(CWnd* pControl) {
  LOGFONT lf{};
  const auto font = reinterpret_cast<HFONT>(pControl->SendMessage(WM_GETFONT));
  return font && ::GetObject(font, sizeof lf, &lf) ? lf.lfWeight : 0;
}

}  // namespace

TEST(BasePropertyPage, BoldGroupBoxesColouredStaticsHelpAndEnglishTexts) {
  QEnsureApplication();
  CTestPage page;
  page.AddControlColor(112, RGB(0, 0, 255));
  page.AddHighlightedControl(112);  // the last entry for an id wins
  EXPECT_EQ(page.m_psp.dwSize, 48u);
  EXPECT_EQ(page.m_nHelpTopicId, kPageId);
  CPropertySheet sheet(u"Preferences");
  sheet.AddPage(&page);
  ASSERT_TRUE(sheet.Create());
  // Three group boxes, one bold font; the other controls keep theirs.
  const auto first = page.GetDlgItem(101)->SendMessage(WM_GETFONT);
  for (int id : {101, 102, 103}) {
    EXPECT_EQ(page.GetDlgItem(id)->SendMessage(WM_GETFONT), first) << id;
    EXPECT_EQ(Weight(page.GetDlgItem(id)), FW_BOLD) << id;
  }
  EXPECT_EQ(reinterpret_cast<HFONT>(first), static_cast<HFONT>(page.GetBoldFont()->GetSafeHandle()));
  EXPECT_NE(Weight(page.GetDlgItem(111)), FW_BOLD);
  page.SetControlBold(4242);  // not on the page: nothing happens

  // In English (no translation manager) the resource texts stay, the tab shows the caption.
  CString text;
  page.GetDlgItem(102)->GetWindowText(text);
  EXPECT_EQ(text, CString(u"Magnetic grid"));
  EXPECT_EQ(page.m_psp.dwFlags & PSP_USETITLE, 0u);
  EXPECT_EQ(page.GetTabTitle(), CString(u"Preferences"));

  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  for (int id : {111, 112}) {
    dc.SetTextColor(RGB(1, 2, 3));
    page.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                     reinterpret_cast<LPARAM>(page.GetDlgItem(id)->m_hWnd));
    EXPECT_EQ(dc.GetTextColor() & 0xFFFFFF, id == 112 ? RGB(140, 32, 128) : RGB(1, 2, 3)) << id;
  }

  PFN_SHOW_HELP_TOPIC old = SetHelpTopicHandler([](UINT nId) { g_nPageHelp = nId; });
  HELPINFO info{};
  info.cbSize = sizeof info;
  page.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(g_nPageHelp, kPageId);
  SetHelpTopicHandler(old);
  QSaveWindowPicture(sheet.m_hWnd,
                     (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "property_page.png").c_str());
  sheet.DestroyWindow();
}
