// The palette strip: drags past the ends, re-sorting that keeps the dragged point selected, at most
// 26 points, deleting the last or only point; the colour box's swatches and its empty edit part.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "AppGui.h"
#include "ColourControls.h"
#include "DC.h"
#include "GdiQt.h"
#include "StandardColors.h"
#include "WindowLooks.h"

namespace {

// Drives a palette strip with the window messages a mouse would cause, then checks its points,
// rectangles and selection directly. StripFixture creates the strip as a child of CPaletteDialog,
// which answers the strip's calls to its parent by recording them and handing back a fixed colour,
// so no colour picker has to open. The colour box test needs no window: it paints into an image
// through a device context and reads the pixels back.
class CPaletteDialog : public CWnd, public ICustomPaletteParent {
 public:
  void ShowSelectedPosition(int nPosition) override { m_nShown = nPosition; }
  void EditCurrentColour() override { ++m_nEdits; }
  // Returning TRUE with a colour lets a double-click go on to add its point; the count shows
  // whether the strip asked at all.
  BOOL AskNewPointColour(COLORREF& rColour) override {
    ++m_nAsks;
    rColour = RGB(0, 128, 255);
    return TRUE;
  }
  // -1 is no position on the strip, so a missing ShowSelectedPosition call cannot pass for a point
  // at 0.
  int m_nShown = -1, m_nEdits = 0, m_nAsks = 0;
};

struct StripFixture {
  CPaletteDialog dialog;
  CCustomPaletteWnd strip;
  StripFixture() {
    QEnsureApplication();
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and gtest
    // does not allow that in a constructor.
    EXPECT_TRUE(dialog.CreateEx(0, AfxRegisterWndClass(0), u"palette", WS_POPUP | WS_VISIBLE, 0, 0, 300, 120, nullptr, nullptr));
    EXPECT_TRUE(strip.Create(300, CRect(10, 10, 270, 40), CRect(10, 40, 270, 60), &dialog));
  }
  ~StripFixture() { dialog.DestroyWindow(); }
  // Reads the positions in array order, so comparing the result also checks the sorting.
  std::vector<int> Positions() const {
    std::vector<int> p;
    for (INT_PTR i = 0; i < strip.m_Palette.m_arrCtrlPoints.GetSize(); ++i) p.push_back(strip.m_Palette.m_arrCtrlPoints[i].nPosition);
    return p;
  }
  // Builds the mouse coordinates of a press on a marker: its x, and 4 pixels below its top so that
  // the point falls inside it.
  LPARAM AtMarker(int nIndex) const {
    const CPoint m = strip.MarkerPoint(strip.m_Palette.m_arrCtrlPoints[nIndex].nPosition);
    return MAKELPARAM(m.x, m.y + 4);
  }
};

}  // namespace

TEST(PaletteStrip, RectanglesAndPositionsFromTheDialogsPlaceholders) {
  StripFixture fx;
  // The strip spans both placeholders, 260 by 50. Each rectangle is its placeholder in the strip's
  // own coordinates, inset by 6 at the sides and 1 above and below: the band 0..260 by 0..30
  // becomes 6..254 by 1..29.
  EXPECT_EQ(fx.strip.m_rectBand, CRect(6, 1, 254, 29));
  EXPECT_EQ(fx.strip.m_rectMarkers, CRect(6, 31, 254, 49));
  EXPECT_EQ(fx.strip.PositionFromX(6), 0);
  EXPECT_EQ(fx.strip.PositionFromX(254), 255);
  // The 248 pixels of the band stand for 0 to 255, so x = 300 gives (300 - 6) * 255 / 248 = 302.
  // Callers have to limit the result before storing it in a BYTE.
  EXPECT_EQ(fx.strip.PositionFromX(300), 302);  // not clamped
  EXPECT_EQ(fx.strip.MarkerPoint(128), CPoint(6 + 124, 31));
  fx.strip.AddControlPoint(1000, RGB(1, 2, 3));  // clamped to the strip's end
  fx.strip.AddControlPoint(-5, RGB(4, 5, 6));
  EXPECT_EQ(fx.Positions(), (std::vector<int>{0, 255}));
  EXPECT_EQ(fx.strip.m_nSelectedPoint, 0);  // the new point, sorted to the front
  double fx0 = -1, fy0 = -1;
  fx.strip.GetSelectedPointFraction(fx0, fy0);
  EXPECT_EQ(fx0, 0.0);
  // Fractions are taken within the marker rectangle: half of its width is 6 + 124, and 1.0 is its
  // bottom edge, 49.
  EXPECT_EQ(fx.strip.FractionToPoint(0.5, 1.0), CPoint(6 + 124, 49));
}

TEST(PaletteStrip, DragsPastTheEndsAndPastANeighbourKeepTheDraggedPointSelected) {
  StripFixture fx;
  for (int x : {30, 130, 200}) fx.strip.AddControlPoint(x, RGB(x, 0, 0));
  // The expected positions are built from what the strip stored, so the cases do not depend on how
  // AddControlPoint converts its argument.
  const std::vector<int> start = fx.Positions();
  struct Case {
    const char* name;
    int x;
    std::vector<int> positions;
    int selected;
  } cases[] = {
      {"past the right end", 400, {start[1], start[2], 255}, 2},
      {"past the left end", -50, {0, start[0], start[1]}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous drag moved and re-sorted the points, so each case first puts the three
    // positions back in ascending order.
    fx.strip.m_Palette.m_arrCtrlPoints[0].nPosition = static_cast<BYTE>(start[0]);
    fx.strip.m_Palette.m_arrCtrlPoints[1].nPosition = static_cast<BYTE>(start[1]);
    fx.strip.m_Palette.m_arrCtrlPoints[2].nPosition = static_cast<BYTE>(start[2]);
    // Character 9 of the name picks the point: 'r' of "right" drags the first one, anything else
    // the last. A renamed case must keep that letter in place.
    fx.strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, fx.AtMarker(c.name[9] == 'r' ? 0 : 2));
    EXPECT_TRUE(fx.strip.m_bDragging);
    // For x = -50 the low word is 0xFFCE, which the strip has to read as signed; as 65486 it would
    // end at 255 instead of 0.
    fx.strip.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.x, 40));
    fx.strip.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, 40));
    EXPECT_FALSE(fx.strip.m_bDragging);
    EXPECT_EQ(fx.Positions(), c.positions);
    EXPECT_EQ(fx.strip.m_nSelectedPoint, c.selected);
    EXPECT_EQ(fx.dialog.m_nShown, c.positions[static_cast<size_t>(c.selected)]);
  }
  // A press off every marker selects nothing.
  fx.strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 10));
  EXPECT_FALSE(fx.strip.m_bDragging);
  EXPECT_EQ(fx.strip.m_nHitPoint, 0);
  // Saves the picture beside the test program, found through Linux's /proc. The result of saving
  // is not checked, so a failed save does not fail the test.
  QSaveWindowPicture(fx.dialog.m_hWnd,
                     (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "palette_strip.png").c_str());
}

TEST(PaletteStrip, DoubleClicksAddUpToTwentySixPointsAndEditAMarker) {
  StripFixture fx;
  for (int i = 0; i < 25; ++i) fx.strip.AddControlPoint(6 + i * 9, RGB(i * 10, 0, 0));
  fx.strip.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(250, 20));
  EXPECT_EQ(fx.dialog.m_nAsks, 1);
  EXPECT_EQ(fx.strip.m_Palette.m_arrCtrlPoints.GetSize(), 26);
  EXPECT_EQ(fx.strip.m_Palette.m_nCtrlPoints, 26);
  // A full strip refuses before it asks, so the user is not made to choose a colour that would
  // then be dropped.
  fx.strip.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(252, 20));
  EXPECT_EQ(fx.dialog.m_nAsks, 1);  // no 27th point
  EXPECT_EQ(fx.strip.m_Palette.m_arrCtrlPoints.GetSize(), 26);
  // Editing a marker still works with all 26 points in place.
  fx.strip.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, fx.AtMarker(3));
  EXPECT_EQ(fx.dialog.m_nEdits, 1);
  EXPECT_EQ(fx.strip.m_nSelectedPoint, 3);
}

TEST(PaletteStrip, DeletingTheLastPointSelectsTheOneBeforeAndTheOnlyOneNone) {
  StripFixture fx;
  for (int x : {30, 130, 200}) fx.strip.AddControlPoint(x, RGB(0, 0, 0));
  // Deleting index 2 of three leaves 0 and 1, so the selection has to step back to stay valid.
  fx.strip.m_nSelectedPoint = 2;
  fx.strip.DeleteSelectedPoint();
  EXPECT_EQ(fx.strip.m_nSelectedPoint, 1);
  fx.strip.m_nSelectedPoint = 0;
  fx.strip.DeleteSelectedPoint();
  EXPECT_EQ(fx.strip.m_nSelectedPoint, 0);  // a middle point: the selection stays where it was
  fx.strip.DeleteSelectedPoint();
  EXPECT_EQ(fx.strip.m_nSelectedPoint, -1);
  EXPECT_EQ(fx.strip.m_Palette.m_nCtrlPoints, 0);
  // With nothing selected the call throws, so a caller has to check for a selection first.
  EXPECT_ANY_THROW(fx.strip.DeleteSelectedPoint());
}

TEST(ColourComboBox, SwatchesFramesAndTheGreyEmptyEditPart) {
  QEnsureApplication();
  QImage image(60, 20, QImage::Format_RGB32);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&image));
  CColourComboBox box;
  // Qt keeps red in the high colour byte and COLORREF in the low one, so the channels are taken
  // apart and packed again before comparing.
  auto at = [&](int x, int y) {
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  };
  struct Case {
    UINT item;
    UINT state;
    COLORREF centre, edge;
  } cases[] = {
      {static_cast<UINT>(-1), 0, RGB(192, 192, 192), RGB(192, 192, 192)},
      {5, 0, GetStandardColor(5), RGB(192, 192, 192)},
      {5, ODS_SELECTED, GetStandardColor(5), RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    // Starts each case from white, so pixels left by the previous one cannot satisfy the checks.
    image.fill(Qt::white);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.itemID = c.item;
    // Stays 5 even for item -1, which shows that the empty edit part is painted grey whatever the
    // item data holds.
    dis.itemData = 5;
    dis.itemState = c.state;
    dis.hDC = dc.GetSafeHdc();
    dis.rcItem = CRect(0, 0, 60, 20);
    box.DrawItem(&dis);
    EXPECT_EQ(at(30, 10), c.centre & 0xFFFFFF) << c.item << " " << c.state;
    EXPECT_EQ(at(0, 0), c.edge) << c.item << " " << c.state;
    if (c.item != static_cast<UINT>(-1)) EXPECT_EQ(at(2, 2), RGB(0, 0, 0));  // the swatch's outline
  }
}
