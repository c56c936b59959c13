// The frames' push button: measured size, placement in its rectangle, raised or sunken edge, the
// picture at the left shrunk to fit, and scaling on a printing context.
#include <gtest/gtest.h>

#include <QImage>

#include "AppGui.h"
#include "GdiObject.h"
#include "GdiQt.h"
#include "KXReserveButton.h"

namespace {

class CRedPicture : public IKXButtonPicture {
 public:
  explicit CRedPicture(CSize size) : m_size(size) {}
  CSize GetPixelSize() const override { return m_size; }
  void Render(CDC* pDC, const CRect& rect) override {
    m_last = rect;
    pDC->FillSolidRect(&rect, RGB(255, 0, 0));
  }
  CSize m_size;
  CRect m_last;
};

struct ButtonCanvas {
  QImage image{240, 80, QImage::Format_RGB32};
  CDC dc;
  ButtonCanvas() {
    QEnsureApplication();
    image.fill(Qt::white);
    dc.CreateOnImage(&image);
  }
  COLORREF At(int x, int y) const {
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
};

}  // namespace

TEST(ReserveButton, MeasureAddsMarginsAndPictureAndKeepsAMinimumHeight) {
  ButtonCanvas c;
  CFont font;
  font.CreateFont(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, u"ARIAL");
  CFont* pOld = c.dc.SelectObject(&font);
  const CSize text = c.dc.GetTextExtent(CString(u"  Next Page  "));
  c.dc.SelectObject(pOld);
  CRedPicture small(CSize(16, 16)), tall(CSize(10, 30));
  EXPECT_EQ(MeasureReserveButton(nullptr, nullptr, &c.dc, 12, u"  Next Page  "), CSize(text.cx + 12, 20));
  EXPECT_EQ(MeasureReserveButton(nullptr, &small, &c.dc, 12, u"  Next Page  "), CSize(text.cx + 12 + 16, 20));
  EXPECT_EQ(MeasureReserveButton(nullptr, &tall, &c.dc, 12, u"  Next Page  ").cy, 30);
  EXPECT_EQ(MeasureReserveButton(nullptr, nullptr, nullptr, 12, u"x"), CSize(0, 0));

  // A printing context at 600 dpi: font and margins scale, the minimum height does not.
  QImage page(100, 100, QImage::Format_RGB32);
  CDC printing;
  ASSERT_TRUE(printing.Attach(QGdiCreatePreviewDC(&page, 600, 4960, 7016)));
  const CSize printed = MeasureReserveButton(nullptr, nullptr, &printing, 12, u"  Next Page  ");
  EXPECT_NEAR(double(printed.cx) / (text.cx + 12), 600.0 / 96, 1.0);
  EXPECT_EQ(printed.cy, 20);
}

TEST(ReserveButton, PlacementEdgesAndPicture) {
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE), light = ::GetSysColor(COLOR_BTNHIGHLIGHT),
                 shadow = ::GetSysColor(COLOR_BTNSHADOW);
  struct Case {
    int nLayout, nPressed;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 0}};  // centred, at the top left + 2 (pressed), filling
  for (const Case& k : cases) {
    ButtonCanvas c;
    CRedPicture picture(CSize(10, 100));  // taller than the space: shrinks to fit
    TReserveButton b;
    b.nLayout = k.nLayout;
    b.nPressed = k.nPressed;
    b.nMinHeight = 34;
    b.pPicture = &picture;
    b.rect = CRect(10, 10, 210, 70);
    b.strCaption = u"  Next Page  ";
    CFont font;
    font.CreateFont(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                    PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, u"ARIAL");
    CFont* pOld = c.dc.SelectObject(&font);
    const int width = c.dc.GetTextExtent(b.strCaption).cx + 12 + 12;  // caption, 6 x 2, picture + 2
    c.dc.SelectObject(pOld);
    const CSize got = DrawReserveButton(b, &c.dc);
    CRect want;
    if (k.nLayout == 2) want = b.rect;
    else if (k.nLayout == 1) want = CRect(12, 12, 12 + width, 12 + 34);
    else want = CRect(10 + (200 - width) / 2, 10 + (60 - 34) / 2, 10 + (200 - width) / 2 + width, 10 + (60 - 34) / 2 + 34);
    EXPECT_EQ(got, want.Size()) << k.nLayout;
    // The edge: light above and left when raised, shadow when pressed; the face inside.
    EXPECT_EQ(c.At(want.left + 5, want.top), k.nPressed ? shadow : light) << k.nLayout;
    EXPECT_EQ(c.At(want.left + 5, want.bottom - 1), k.nPressed ? light : shadow) << k.nLayout;
    EXPECT_EQ(c.At(want.right - 3, want.top + 3), face) << k.nLayout;
    if (k.nLayout != 2) EXPECT_EQ(c.At(want.left - 1, want.top + 5), RGB(255, 255, 255));
    // The picture at the left, 2 pixels in, its height the button's less 2 x 3, centred.
    EXPECT_EQ(picture.m_last.left, want.left + 2);
    EXPECT_EQ(picture.m_last.Height(), want.Height() - 6);
    EXPECT_EQ(picture.m_last.top, want.top + 3);
    EXPECT_LT(picture.m_last.Width(), 12);
  }
}
