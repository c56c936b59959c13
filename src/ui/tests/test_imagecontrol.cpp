// A picture over a placeholder: its place and size, the bitmap stretched into it, the background made
// the window colour when loaded transparent, and no picture without placeholder or bitmap.
#include <gtest/gtest.h>

#include "Controls.h"
#include "DC.h"
#include "ImageControl.h"
#include "WindowLooks.h"
#include "resource.h"

TEST(ImageControl, ThePictureCoversItsPlaceholder) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  CStatic place;
  ASSERT_TRUE(place.Create(u"", WS_CHILD, CRect(20, 30, 84, 94), &parent, IDC_OPERATOR_PICTURE_PLACE));
  struct Case {
    BOOL transparent;
    COLORREF corner;  // the bitmap's grey background as shown
  };
  for (const Case& c : {Case{FALSE, ::GetSysColor(COLOR_3DFACE)}, Case{TRUE, ::GetSysColor(COLOR_WINDOW)}}) {
    SCOPED_TRACE(c.transparent);
    CImageControl picture;
    ASSERT_TRUE(picture.CreateOverControl(&parent, 1768, IDC_OPERATOR_PICTURE_PLACE, IDB_OPERATOR, c.transparent));
    CRect r;
    picture.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(20, 30, 84, 94));
    EXPECT_FALSE(picture.IsWindowEnabled());
    picture.UpdateWindow();
    const std::string path = ::testing::TempDir() + (c.transparent ? "picture-transparent.png" : "picture.png");
    ASSERT_TRUE(QSaveWindowPicture(picture.m_hWnd, path.c_str()));
    QImage img(QString::fromStdString(path));
    ASSERT_EQ(img.size(), QSize(64, 64));  // the 32 x 32 bitmap stretched to the placeholder
    const QRgb corner = img.pixel(0, 0) & 0xFFFFFF;
    EXPECT_EQ(corner, static_cast<QRgb>(GetRValue(c.corner) << 16 | GetGValue(c.corner) << 8 | GetBValue(c.corner)));
    picture.DestroyWindow();
  }
  CImageControl none;
  EXPECT_FALSE(none.CreateOverControl(&parent, 1769, 4242, IDB_OPERATOR, FALSE));
  CImageControl noBitmap;
  EXPECT_FALSE(noBitmap.CreateOverControl(&parent, 1770, IDC_OPERATOR_PICTURE_PLACE, 4242, FALSE));
  parent.DestroyWindow();
}
