// The text-style bar: sizes outside the list leave the size undefined, disabled parts lose their
// value, clicks flip the button states and notify the parent only with a notify id.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "AppGui.h"
#include "KXFontList.h"
#include "MsgMap.h"
#include "StyleBarView.h"
#include "StyleDescriptor.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

std::vector<WPARAM> g_styleNotes;

// Collects the wParam of every style message, which carries the bar's notify id.
class CStyleParent : public CWnd {
 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnStyle(WPARAM wParam, LPARAM) {
    g_styleNotes.push_back(wParam);
    return 0;
  }
};
BEGIN_MESSAGE_MAP(CStyleParent, CWnd)
ON_MESSAGE(WM_KX_STYLE_CHANGED, &CStyleParent::OnStyle)
END_MESSAGE_MAP()

struct StyleFixture {
  CKXFontList fonts;
  CStyleParent parent;
  CStyleBarView bar;
  explicit StyleFixture(int nNotifyId) {
    QEnsureApplication();
    for (const char16_t* name : {u"Liberation Serif", u"Liberation Sans", u"Liberation Mono"}) {
      CKXFontList::CFontInfo info;
      for (int i = 0; name[i]; ++i) info.lf.lfFaceName[i] = name[i];
      fonts.AddFamily({info});
    }
    // Set before the bar is created, whose face list then holds these three families. The list is
    // a member of the fixture, so the destructor must take the pointer back.
    SetAppFontList(&fonts);
    EXPECT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)), u"style",
                                WS_POPUP | WS_VISIBLE, 0, 0, 420, 60, nullptr, nullptr));
    EXPECT_TRUE(bar.CreateBar(CRect(10, 10, 410, 40), &parent, nNotifyId));
    bar.ShowWindow(SW_SHOW);
    g_styleNotes.clear();
  }
  ~StyleFixture() {
    // Destroying the parent takes the bar's window along, as it is a child.
    parent.DestroyWindow();
    SetAppFontList(nullptr);
  }
  void Click(UINT nID) {
    // Sends what a real button sends its parent: id and notification code in wParam, its own
    // window handle in lParam.
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(bar.GetDlgItem(nID)->m_hWnd));
  }
  // The order is face, size, bold, italic, underline, colour. TRUE means that the part has a known
  // value, not that it is switched on.
  std::vector<BOOL> Defined() {
    BOOL f, s, b, i, u, c;
    bar.GetDefinedParts(f, s, b, i, u, c);
    return {f, s, b, i, u, c};
  }
};

}  // namespace

TEST(StyleBar, SizesOutsideTheListAndUnknownFacesAreUndefined) {
  StyleFixture fx(0);
  EXPECT_EQ(fx.bar.m_fontNameCombo.GetCount(), 3);
  EXPECT_EQ(fx.bar.m_fontSizeCombo.GetCount(), 24);
  EXPECT_EQ(fx.bar.m_colourCombo.GetCount(), 40);
  CStyleDescriptor style;
  // The arguments run face, size, colour, bold, italic, underline. Italic is FALSE here and still
  // counts as defined below.
  style.Set(u"Liberation Sans", 12, 5, TRUE, FALSE, TRUE, 1, 4);
  fx.bar.SetStyle(style);
  EXPECT_EQ(fx.Defined(), (std::vector<BOOL>{TRUE, TRUE, TRUE, TRUE, TRUE, TRUE}));
  CStyleDescriptor read;
  fx.bar.GetStyle(read);
  EXPECT_EQ(read.m_strFontName, CString(u"Liberation Sans"));
  EXPECT_EQ(read.m_nFontSize, 12);
  EXPECT_EQ(read.m_nFontColor, 5);
  EXPECT_EQ(read.m_bBold, TRUE);
  EXPECT_EQ(read.m_bUnderlined, TRUE);
  QSaveWindowPicture(fx.parent.m_hWnd,
                     (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "style_bar.png").c_str());

  // Neither the face nor size 17 is in the lists, so those two become undefined while the colour
  // and the three flags stay known.
  style.Set(u"Nowhere Sans", 17, 5, FALSE, FALSE, FALSE, 1, 4);
  fx.bar.SetStyle(style);
  EXPECT_EQ(fx.Defined(), (std::vector<BOOL>{FALSE, FALSE, TRUE, TRUE, TRUE, TRUE}));
  // A value different from 17 shows that GetStyle leaves the size alone, rather than giving back
  // the one last set.
  read.m_nFontSize = 33;
  fx.bar.GetStyle(read);
  // The descriptor still held "Liberation Sans" from the first read, so this name comes from the
  // style last given to SetStyle, while the size is the caller's own.
  EXPECT_EQ(read.m_strFontName, CString(u"Nowhere Sans"));  // no face chosen: the style keeps its own
  EXPECT_EQ(read.m_nFontSize, 33);  // no size chosen: the style keeps its own
  fx.bar.EnableParts(FALSE, TRUE, TRUE, TRUE, TRUE, TRUE);
  fx.bar.GetStyle(read);
  EXPECT_EQ(read.m_strFontName, CString(u"Courier New"));  // a disabled part lost its value
}

TEST(StyleBar, DisabledPartsLoseTheirValueAndClicksFlipTheStates) {
  StyleFixture fx(0);
  CStyleDescriptor style;
  style.Set(u"Liberation Mono", 10, 3, TRUE, TRUE, FALSE, 1, 4);
  fx.bar.SetStyle(style);
  // The order here differs from GetDefinedParts: colour is third and bold fourth. The FALSE
  // therefore turns off bold, which shows up as the third entry of Defined.
  fx.bar.EnableParts(TRUE, TRUE, TRUE, FALSE, TRUE, TRUE);
  EXPECT_EQ(fx.bar.m_nBold, 2);
  EXPECT_EQ(fx.bar.m_boldButton.GetState(), 2);
  EXPECT_FALSE(fx.bar.m_boldButton.IsWindowEnabled());
  EXPECT_EQ(fx.Defined(), (std::vector<BOOL>{TRUE, TRUE, FALSE, TRUE, TRUE, TRUE}));
  // Face, size and colour go off and bold comes back on. Bold stays undefined all the same,
  // because enabling a part does not bring back its lost value.
  fx.bar.EnableParts(FALSE, FALSE, FALSE, TRUE, TRUE, TRUE);
  EXPECT_EQ(fx.Defined(), (std::vector<BOOL>{FALSE, FALSE, FALSE, TRUE, TRUE, FALSE}));
  // Enabled again, a click on the undetermined bold sets it off; without a notify id nothing is sent.
  fx.Click(IDC_STYLE_BOLD);
  EXPECT_EQ(fx.bar.m_nBold, 0);
  // Italic was set by the style, so one click takes it from 1 to 0.
  fx.Click(IDC_STYLE_ITALIC);
  EXPECT_EQ(fx.bar.m_nItalic, 0);
  EXPECT_EQ(fx.bar.m_italicButton.GetState(), 0);
  EXPECT_TRUE(g_styleNotes.empty());
  // WM_ENABLE takes every control along.
  fx.bar.SendMessage(WM_ENABLE, FALSE);
  EXPECT_FALSE(fx.bar.m_fontSizeCombo.IsWindowEnabled());
  EXPECT_FALSE(fx.bar.m_underlineButton.IsWindowEnabled());
}

TEST(StyleBar, ChangesAreReportedWithTheNotifyId) {
  StyleFixture fx(7);
  fx.Click(IDC_STYLE_UNDERLINE);
  EXPECT_EQ(fx.bar.m_nUnderline, 1);
  // Sends the notification without choosing another size, so the report follows the message and
  // not a comparison of values.
  fx.bar.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STYLE_FONT_SIZE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(fx.bar.m_fontSizeCombo.m_hWnd));
  // One entry for the click and one for the size. Both carry the same id, so the parent must ask
  // the bar what changed.
  EXPECT_EQ(g_styleNotes, (std::vector<WPARAM>{7, 7}));
}
