// Menu items take the images of the toolbar buttons of their commands; flyout buttons give theirs to
// a submenu's title.
#include <gtest/gtest.h>

#include <QImage>

#include "AppGui.h"
#include "GdiQt.h"
#include "ImageList.h"
#include "KXMenu.h"
#include "KXToolBar.h"

namespace {

constexpr UINT kOpen = 41401, kSave = 41402, kPrint = 41403, kFlyout = 41404;

class CFlyoutToolBar : public CKXToolBar {
 public:
  UINT m_nFlyout = 0;  // the toolbar resource the last button opens
  UINT GetFlyoutToolbarId(int nIndex) const override { return nIndex == 2 ? m_nFlyout : 0; }
};

}  // namespace

TEST(MenuIcons, ItemsTakeTheirButtonsImagesInSubmenusWhenAsked) {
  QEnsureApplication();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr));
  CFlyoutToolBar bar;
  ASSERT_TRUE(bar.CreateEx(&parent, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), 0xE800));
  const UINT ids[] = {kOpen, kSave, kFlyout};
  ASSERT_TRUE(bar.SetButtons(ids, 3));
  CImageList* images = bar.GetImageList();
  ASSERT_TRUE(images->Create(16, 15, ILC_COLOR32, 3, 1));
  for (QRgb c : {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)}) {
    QImage img(16, 15, QImage::Format_RGB32);
    img.fill(c);
    CBitmap bm;
    bm.Attach(QGdiBitmapFromImage(img));
    images->Add(&bm, static_cast<CBitmap*>(nullptr));
  }
  ASSERT_EQ(images->GetImageCount(), 3);

  CKXMenu menu;
  auto* sub = new CKXMenu;  // the menu owns its submenus
  menu.CreatePopupMenu();
  sub->CreatePopupMenu();
  menu.AppendTextItem(0, kOpen, u"&Open");
  menu.AppendTextItem(0, kPrint, u"&Print");  // no button
  sub->AppendTextItem(0, kSave, u"&Save");
  ASSERT_TRUE(menu.AppendPopup(sub, u"&More"));
  const UINT subId = static_cast<UINT>(menu.FindSubmenuId(sub->m_hMenu));

  auto icon = [](CMenu* m, UINT id) {
    TPopupDesc* d = GetMenuItemDesc(FALSE, id, m);
    return d ? d->m_hIcon : reinterpret_cast<HICON>(-1);
  };
  bar.m_nFlyout = subId;
  EXPECT_TRUE(menu.SetIconsFromToolbar(&bar, FALSE));
  EXPECT_NE(icon(&menu, kOpen), nullptr);
  EXPECT_EQ(icon(&menu, kPrint), nullptr);
  EXPECT_EQ(icon(sub, kSave), nullptr);      // not without recursion
  EXPECT_NE(icon(&menu, subId), nullptr);     // the flyout's image on the submenu's title
  EXPECT_NE(icon(&menu, subId), icon(&menu, kOpen));
  const HICON first = icon(&menu, kOpen);
  bar.m_nFlyout = 0;  // (the submenu itself holds no flyout title: that would fail there)
  EXPECT_TRUE(menu.SetIconsFromToolbar(&bar, TRUE));
  EXPECT_NE(icon(sub, kSave), nullptr);
  // Taking them again replaces the item's icon; the menu frees the one it made before.
  EXPECT_NE(icon(&menu, kOpen), nullptr);
  ICONINFO info{};
  EXPECT_FALSE(::GetIconInfo(first, &info));

  bar.m_nFlyout = 999;  // a flyout without its submenu
  EXPECT_FALSE(menu.SetIconsFromToolbar(&bar, FALSE));
  EXPECT_FALSE(menu.SetIconsFromToolbar(nullptr, FALSE));
  bar.DestroyWindow();
  parent.DestroyWindow();
}
