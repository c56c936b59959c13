// Menu items take the images of the toolbar buttons of their commands; flyout buttons give theirs to
// a submenu's title.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <vector>

#include "AppGui.h"
#include "GdiQt.h"
#include "ImageList.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "Resources.h"
#include "WinApp.h"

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

// ---- icons from resources: an icon resource, and a toolbar resource with its bitmap

namespace {

constexpr UINT kIconId = 7, kBarId = 7001, kFirst = 41411, kSecond = 41412;

std::vector<BYTE> Encoded(const QImage& img, const char* format) {
  QByteArray a;
  QBuffer buf(&a);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return std::vector<BYTE>(a.begin(), a.end());
}

QImage Filled(int w, int h, QRgb c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// An icon file of one PNG image.
std::vector<BYTE> IconFile(QRgb c) {
  const std::vector<BYTE> png = Encoded(Filled(16, 16, c), "PNG");
  std::vector<BYTE> v = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  for (DWORD x : {DWORD(png.size()), DWORD(22)})
    for (int i = 0; i < 4; ++i) v.push_back(BYTE(x >> (8 * i)));
  v.insert(v.end(), png.begin(), png.end());
  return v;
}

// The toolbar's strip: the first button red, the second blue.
std::vector<BYTE> Strip() {
  QImage img = Filled(32, 15, qRgb(200, 0, 0));
  for (int y = 0; y < 15; ++y)
    for (int x = 16; x < 32; ++x) img.setPixel(x, y, qRgb(0, 0, 200));
  return Encoded(img.convertToFormat(QImage::Format_RGB888), "BMP");
}

QRgb IconColour(HICON h) {
  ICONINFO ii{};
  if (!::GetIconInfo(h, &ii)) return 0;
  QImage img = QGdiImageFromBitmap(ii.hbmColor);
  ::DeleteObject(ii.hbmMask);
  ::DeleteObject(ii.hbmColor);
  return img.isNull() ? 0 : img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF;
}

// Makes the fixture's tables current while it lives.
struct ResourceFixture {
  std::vector<BYTE> icon = IconFile(qRgb(0, 200, 0)), strip = Strip();
  UINT buttons[3] = {kFirst, 0, kSecond};
  QRcToolBar bars[1] = {{kBarId, nullptr, 16, 15, buttons, 3}};
  QRcRawResource raw[2] = {{QRC_TYPE_BITMAP, nullptr, kBarId, nullptr, u"res/bar.bmp", strip.data(), UINT(strip.size())},
                           {QRC_TYPE_ICON, nullptr, kIconId, nullptr, u"res/green.ico", icon.data(), UINT(icon.size())}};
  QResourceTables tables{0x409, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, bars, 1, raw, 2};
  HINSTANCE before = AfxGetResourceHandle();
  ResourceFixture() { AfxSetResourceHandle(QResourceHandleFromTables(&tables)); }
  ~ResourceFixture() { AfxSetResourceHandle(before); }
};

HICON ItemIcon(CMenu* m, UINT id) {
  TPopupDesc* d = GetMenuItemDesc(FALSE, id, m);
  return d ? d->m_hIcon : nullptr;
}

}  // namespace

TEST(MenuIcons, ItemsLoadIconResourcesAndKeepTheirsUnlessForced) {
  QEnsureApplication();
  static ResourceFixture fx;  // registered tables live until the process ends
  AfxSetResourceHandle(QResourceHandleFromTables(&fx.tables));
  CKXMenu menu;
  menu.CreatePopupMenu();
  menu.AppendTextItem(0, kOpen, u"&Open");
  ASSERT_TRUE(menu.AppendTextItemWithIcon(0, kSave, u"&Save", kIconId));
  EXPECT_EQ(IconColour(ItemIcon(&menu, kSave)), qRgb(0, 200, 0) & 0xFFFFFF);

  EXPECT_TRUE(SetMenuItemIcon(&menu, kOpen, kIconId, FALSE));
  const HICON first = ItemIcon(&menu, kOpen);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(IconColour(first), qRgb(0, 200, 0) & 0xFFFFFF);
  EXPECT_TRUE(SetMenuItemIcon(&menu, kOpen, kIconId, FALSE));
  EXPECT_EQ(ItemIcon(&menu, kOpen), first);  // kept
  EXPECT_TRUE(SetMenuItemIcon(&menu, kOpen, kIconId, TRUE));
  EXPECT_NE(ItemIcon(&menu, kOpen), first);  // replaced; the menu freed the first
  ICONINFO info{};
  EXPECT_FALSE(::GetIconInfo(first, &info));

  EXPECT_FALSE(SetMenuItemIcon(&menu, kPrint, kIconId, TRUE));  // no such item
  EXPECT_FALSE(SetMenuItemIcon(&menu, kOpen, kIconId + 1, TRUE));  // no such icon
  AfxSetResourceHandle(fx.before);
}

TEST(MenuIcons, AnItemTakesTheImageOfAButtonOfAToolbarResource) {
  QEnsureApplication();
  static ResourceFixture fx;
  AfxSetResourceHandle(QResourceHandleFromTables(&fx.tables));
  CWinApp app(u"MenuIcons");
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), u"f", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr));
  CKXToolBar bar;
  ASSERT_TRUE(bar.CreateEx(&frame, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), 0xE801));
  ASSERT_TRUE(bar.LoadToolBar(kBarId));  // this bar offers the fixture's commands too
  CKXMenu menu;
  menu.CreatePopupMenu();
  menu.AppendTextItem(0, kFirst, u"&First");

  struct Case {
    const char* name;
    bool bMain;
    UINT nCommand, nToolbar, nButton;
    BOOL bResult;
  };
  const Case cases[] = {
      {"no main frame", false, kFirst, kBarId, kSecond, FALSE},
      {"command not on this bar", true, kOpen, kBarId, kSecond, FALSE},
      {"menu without the item", true, kSecond, kBarId, kSecond, FALSE},
      {"no such toolbar resource", true, kFirst, kBarId + 1, kSecond, FALSE},
      {"button not in the resource", true, kFirst, kBarId, kOpen, FALSE},
      {"the second button's image", true, kFirst, kBarId, kSecond, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.m_pMainWnd = c.bMain ? &frame : nullptr;
    EXPECT_EQ(bar.SetMenuIconFromToolbarResource(&menu, c.nCommand, c.nToolbar, c.nButton), c.bResult);
  }
  EXPECT_EQ(IconColour(ItemIcon(&menu, kFirst)), qRgb(0, 0, 200) & 0xFFFFFF);
  EXPECT_EQ(frame.GetDlgItem(0xE800), nullptr);  // the passing toolbars are gone
  app.m_pMainWnd = nullptr;
  bar.DestroyWindow();
  frame.DestroyWindow();
  AfxSetResourceHandle(fx.before);
}
