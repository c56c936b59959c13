// The palette list's ramps and flags, and the item under a point of a report list.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

#include "AppGui.h"
#include "CommonControls.h"
#include "GdiObject.h"
#include "KXDrawing.h"
#include "KXPalette.h"
#include "KXPaletteListBox.h"

namespace {

// Checks palette list entries by drawing them into an off-screen image and reading single pixels
// back, and checks the lookup of a report list's item by point against a real list control. Each
// test builds a parent window first, then the list as its child, and destroys them in the reverse
// order. Colours are compared without their top byte, and ramp ends only approximately.
COLORREF Pixel(CDC& dc, int x, int y) { return dc.GetPixel(x, y) & 0xFFFFFF; }
// The ends of a 250-entry ramp lie within a few levels of the palette's end colours.
bool Near(COLORREF a, COLORREF b) {
  // The channel values are bytes that widen to int before the subtraction, so a negative
  // difference survives until abs. Against 255, a level of 249 passes and 248 fails.
  return std::abs(GetRValue(a) - GetRValue(b)) <= 6 && std::abs(GetGValue(a) - GetGValue(b)) <= 6 &&
         std::abs(GetBValue(a) - GetBValue(b)) <= 6;
}

// Joins the list control and the display mode interface in one object, so that a test can switch
// the answer between lookups.
class CModesList : public CListCtrl, public IKXListDisplayModes {
 public:
  BOOL m_bMode = FALSE;
  BOOL HasDisplayMode() const override { return m_bMode; }
};

}  // namespace

TEST(PaletteListBox, RampOfTheEditedCopyFrameOnSelectionAndTheKeepFlag) {
  QEnsureApplication();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
  CKXPaletteListBox list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED, CRect(0, 0, 120, 100), &parent, 1));
  CKXPalette stored, edited, kept;
  stored.AddControlPoint(0, 255, 0, 0);
  stored.AddControlPoint(255, 0, 0, 255);
  edited.AddControlPoint(0, 0, 255, 0);
  edited.AddControlPoint(255, 0, 255, 0);
  // Entry 2 is expected to be flagged later, while entry 0, whose palette keeps its initial count,
  // is not.
  kept.m_nRefCount = 1;
  TPalettePair plain{&stored, nullptr}, editedPair{&stored, &edited}, keptPair{&kept, nullptr}, empty{};
  // Without LBS_SORT the entries keep this order, and the flag checks below rely on indices 0 to
  // 3. The list gets bare pointers to these locals, so they must outlive its use of them.
  for (TPalettePair* p : {&plain, &editedPair, &keptPair, &empty}) list.SetItemDataPtr(list.AddString(u""), p);

  MEASUREITEMSTRUCT mis{};
  list.MeasureItem(&mis);
  EXPECT_EQ(mis.itemHeight, 25u);
  EXPECT_EQ(list.CompareItem(nullptr), 0);

  QImage image(100, 25, QImage::Format_RGB32);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&image));
  auto draw = [&](TPalettePair* p, UINT action, UINT state) {
    // The grey wipes out the previous drawing and marks untouched pixels, which is how the empty
    // pair is shown to draw nothing.
    dc.FillSolidRect(0, 0, 100, 25, RGB(128, 128, 128));
    DRAWITEMSTRUCT dis{ODT_LISTBOX, 1, 0, action, state, list.m_hWnd, dc.m_hDC, {0, 0, 100, 25}, reinterpret_cast<ULONG_PTR>(p)};
    list.DrawItem(&dis);
  };
  draw(&plain, ODA_DRAWENTIRE, 0);
  EXPECT_TRUE(Near(Pixel(dc, 0, 12), RGB(255, 0, 0)));  // the ramp runs red to blue across the entry
  EXPECT_TRUE(Near(Pixel(dc, 99, 12), RGB(0, 0, 255)));
  EXPECT_TRUE(Near(Pixel(dc, 1, 1), RGB(255, 0, 0)));   // no frame
  // The stored ramp would give a mix of red and blue at x = 50, so pure green can only come from
  // the edited palette.
  draw(&editedPair, ODA_DRAWENTIRE, ODS_SELECTED);
  EXPECT_EQ(Pixel(dc, 50, 12), RGB(0, 255, 0));  // the edited copy is shown
  EXPECT_EQ(Pixel(dc, 1, 1), RGB(0, 0, 0));      // the selection frame, 2 pixels wide along the inset rectangle
  EXPECT_EQ(Pixel(dc, 0, 12), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(dc, 1, 12), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(dc, 3, 12), RGB(0, 255, 0));
  draw(&plain, ODA_SELECT, 0);                    // losing the selection redraws the ramp
  EXPECT_TRUE(Near(Pixel(dc, 1, 1), RGB(255, 0, 0)));
  draw(&empty, ODA_DRAWENTIRE, 0);                 // no palette: nothing drawn
  EXPECT_EQ(Pixel(dc, 50, 12), RGB(128, 128, 128));

  EXPECT_FALSE(IsItemPaletteFlagged(0, &list));
  EXPECT_TRUE(IsItemPaletteFlagged(2, &list));
  EXPECT_FALSE(IsItemPaletteFlagged(3, &list));   // no stored palette
  EXPECT_FALSE(IsItemPaletteFlagged(4, &list));   // beyond the entries
  EXPECT_FALSE(IsItemPaletteFlagged(-1, &list));
  EXPECT_FALSE(IsItemPaletteFlagged(0, nullptr));
  list.DestroyWindow();
  parent.DestroyWindow();
}

TEST(ListItemAtPoint, OnlyTheFirstColumnOfAnItemAnswers) {
  QEnsureApplication();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  CModesList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 280, 180), &parent, 2));
  list.InsertColumn(0, u"Name", LVCFMT_LEFT, 100);
  list.InsertColumn(1, u"Size", LVCFMT_LEFT, 100);
  for (int i = 0; i < 3; ++i) {
    list.InsertItem(i, u"surface");
    list.SetItemText(i, 1, u"512 x 512");
  }
  CRect item;
  ASSERT_TRUE(list.GetItemRect(1, &item, LVIR_BOUNDS));
  // The height is taken from the middle of row 1, so a hit must report index 1.
  const int y = item.CenterPoint().y;
  struct Case {
    BOOL bMode;
    CPoint pt;
    BOOL bFound;
    int nIndex;
  };
  // The first column is 100 wide, so an offset of 20 falls inside it and 150 in the second. The
  // last case repeats the first point with the mode off, so only the mode can change the result.
  const Case cases[] = {
      {TRUE, CPoint(item.left + 20, y), TRUE, 1},   // first column
      {TRUE, CPoint(item.left + 150, y), FALSE, -1},  // second column
      {TRUE, CPoint(item.left + 20, 170), FALSE, -1},  // below the items
      {FALSE, CPoint(item.left + 20, y), FALSE, -1},   // no display mode
  };
  for (const Case& c : cases) {
    list.m_bMode = c.bMode;
    // No case expects 99, so a lookup that fails without writing -1 would show.
    int n = 99;
    EXPECT_EQ(ListItemAtPoint(&list, c.pt, n), c.bFound) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(n, c.nIndex);
  }
  int n = 5;
  EXPECT_FALSE(ListItemAtPoint(nullptr, CPoint(0, 0), n));
  EXPECT_EQ(n, -1);
  list.DestroyWindow();
  parent.DestroyWindow();
}
