// The drawn illustrations: the arrow's geometry, heads, commands, settings and archives; the
// circle's arcs, commands and copies; pictures of both.
#include <QImage>

#include <cmath>

#include "ArrowReserve.h"
#include "CmdUI.h"
#include "GdiQt.h"
#include "IllustrationMenus.h"
#include "PotatoeReserve.h"
#include "KXMenu.h"
#include "ProfileAccess.h"
#include "StandardColors.h"
#include "illustrations_fixture.h"
#include "resource.h"

namespace illustrations_test {

namespace {

// Written right behind a record, so a load that takes too many or too few bytes finds another
// value here.
constexpr DWORD kAfterRecord = 0xC0FFEE;

// Gives the tests illustrations that have a document but no view, and a way to ask for the state
// of a command.
class Drawn : public IllustrationsTest {
 protected:
  template <class T>
  std::unique_ptr<T> New(const CRect& rect) {
    // With a null view the document has to be set by hand. The pointer does not own it, so the
    // fixture's document must outlive the frame.
    auto f = std::make_unique<T>(nullptr, rect);
    f->m_pDocument = m_doc.get();
    return f;
  }
  // Returns what the frame's update handler did to a command. Passing a popup also makes it the
  // pending one, and several tests rely on that before sending a pick.
  CTestCmdUI Update(CReserve& f, UINT id, CKXMenu* menu = nullptr) {
    CTestCmdUI ui;
    ui.m_nID = id;
    ui.m_pMenu = menu;
    f.OnUpdateCommandUI(&ui);
    return ui;
  }
};

// Draws the frame in its own rectangle on a white image. If no device context can be made the
// image stays white, so checks for coloured pixels then fail.
QImage Drawing(CReserve& f, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  if (dc.CreateOnImage(&img)) {
    const CRect r = f.GetRect();
    f.DoDrawings(&dc, r.left, r.top, r.right, r.bottom);
    dc.DeleteDC();
  }
  return img;
}

// Accepts blended pixels at a line's edge as well as pure red.
bool IsRed(const QImage& img, int x, int y) { return img.pixel(x, y) == qRgb(255, 0, 0) || (qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 60); }

}  // namespace

// ---- the arrow ----

TEST_F(Drawn, TheHeadLengthIsAnEighthOfTheDiagonalWithinItsBounds) {
  // The diagonals are 412.3, 42.4 and 200, and their eighths 51.5, 5.3 and 25. In the last case
  // the bounds are 3 x 4 + 5 = 17 and 10 x 4 = 40, so 25 stands.
  struct {
    int w, h, t;
    double length;
  } const cases[] = {
      {400, 100, 3, 30.0},  // 51.5 clamped to 10t
      {30, 30, 2, 11.0},    // 5.3 raised to 3t + 5
      {160, 120, 4, 25.0},  // inside the bounds
  };
  for (const auto& c : cases) {
    auto f = New<CArrowReserve>(CRect(0, 0, c.w, c.h));
    EXPECT_DOUBLE_EQ(f->ComputeGeometry(0, 0, c.w, c.h, c.t).dHeadLength, c.length) << c.w << "x" << c.h;
  }
}

TEST_F(Drawn, ANewArrowIsAnUpCurvedRedArrowWithAnOpenHeadAtTheRight) {
  auto f = New<CArrowReserve>(CRect(0, 0, 400, 100));
  EXPECT_FALSE(f->m_bFrameLeft || f->m_bFrameTop || f->m_bFrameRight || f->m_bFrameBottom);
  const TArrowGeometry g = f->ComputeGeometry(0, 0, 400, 100, 3);
  EXPECT_EQ(CPoint(g.A), CPoint(0, 50));
  EXPECT_EQ(CPoint(g.B), CPoint(400, 50));
  // The ends lie at half height, and the control points at a quarter and three quarters of the
  // width, raised by a quarter of the height.
  EXPECT_EQ(CPoint(g.C1), CPoint(100, 25));
  EXPECT_EQ(CPoint(g.C2), CPoint(300, 25));
  // The wings 30 degrees each side of the curve's direction at the finish end.
  EXPECT_EQ(CPoint(g.headB[0]), CPoint(371, 58));
  // The curve arrives at B along (100, 25), about 14 degrees downward. Going back 30 pixels at 30
  // degrees to either side of that gives (378, 29) above and (371, 58) below.
  EXPECT_EQ(CPoint(g.headB[2]), CPoint(378, 29));
  EXPECT_EQ(CPoint(g.lineB), CPoint(g.B));
  // One pixel larger than the frame, so that the finish end at x = 400 still falls inside the
  // image.
  const QImage img = Drawing(*f, 401, 101);
  EXPECT_TRUE(IsRed(img, 380, 31));  // on the head's upper stroke
  // The middle of the curve is at y = (50 + 3 x 25 + 3 x 25 + 50) / 8 = 31.25, which a 3-pixel
  // line covers at 32. The chord itself, at y = 50, must stay white.
  EXPECT_TRUE(IsRed(img, 200, 32));      // the curve's top
  EXPECT_EQ(img.pixel(200, 50), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(5, 45), qRgb(255, 255, 255));  // no start head
}

TEST_F(Drawn, TheCurveBulgesTowardTheSideItsKindNames) {
  struct {
    int orientation, kind;
    bool rightOrAbove;  // the control points right of (vertical) or above (others) the chord's middle
  } const cases[] = {{0, 1, true}, {0, 2, false}, {1, 1, true}, {1, 2, false}, {2, 1, true},
                     {2, 2, false}, {3, 1, true}, {3, 2, false}};
  for (const auto& c : cases) {
    auto f = New<CArrowReserve>(CRect(0, 0, 200, 160));
    f->m_Orientation = c.orientation;
    f->m_KindOfArrow = c.kind;
    const TArrowGeometry g = f->ComputeGeometry(0, 0, 200, 160, 3);
    // The point midway between the two control points stands for the whole bulge.
    const double mx = (g.C1.x + g.C2.x) / 2.0, my = (g.C1.y + g.C2.y) / 2.0;
    // Which side of the chord from A to B the control points lie on (y down).
    const double side = (200.0 * 0 + (g.B.x - g.A.x) * (my - g.A.y) - (g.B.y - g.A.y) * (mx - g.A.x));
    // The vertical chord stands at x = 100, half of the width, so its side is read from mx alone.
    // For the others the sign of the cross product decides: with y growing downward, a negative
    // value lies above a chord that runs to the right.
    const bool rightOrAbove = c.orientation == 0 ? mx > 100 : side < 0;
    EXPECT_EQ(rightOrAbove, c.rightOrAbove) << c.orientation << "/" << c.kind;
  }
}

TEST_F(Drawn, ClosedHeadsStopTheLineAtTheirBase) {
  for (int head : {0, 1, 2}) {
    auto f = New<CArrowReserve>(CRect(0, 0, 300, 120));
    f->m_KindOfHead = head;
    // Position 3 puts a head at both ends, so both line ends can be checked in one go.
    f->SetArrowPosition(3);
    const TArrowGeometry g = f->ComputeGeometry(0, 0, 300, 120, 3);
    if (head == 0) {
      EXPECT_EQ(CPoint(g.lineA), CPoint(g.A));
      EXPECT_EQ(CPoint(g.lineB), CPoint(g.B));
    } else {
      // A closed head ends the line midway between its two wing points, so the line does not run
      // through the head to the tip. The open head above lets it reach the end itself.
      EXPECT_EQ(CPoint(g.lineA), CPoint((g.headA[0].x + g.headA[2].x) / 2, (g.headA[0].y + g.headA[2].y) / 2));
      EXPECT_EQ(CPoint(g.lineB), CPoint((g.headB[0].x + g.headB[2].x) / 2, (g.headB[0].y + g.headB[2].y) / 2));
    }
  }
}

TEST_F(Drawn, HeadsOnTheFrameEdgeAreMovedInside) {
  // A vertical arrow curved up leaves its ends at the top and bottom edges; its wings would stick
  // out beyond them without the move.
  for (int orientation : {0, 1, 2, 3})
    for (int kind : {0, 1, 2}) {
      // The frame does not start at the origin, so a head kept inside by its size alone, without
      // the frame's offset, would be noticed.
      auto f = New<CArrowReserve>(CRect(10, 20, 210, 140));
      f->m_Orientation = orientation;
      f->m_KindOfArrow = kind;
      f->SetArrowPosition(3);
      const TArrowGeometry g = f->ComputeGeometry(10, 20, 210, 140, 3);
      for (const POINT* h : {g.headA, g.headB})
        for (int i = 0; i < 3; ++i) {
          // Only top and bottom are checked, with one pixel allowed for rounding.
          EXPECT_GE(h[i].y, 20 - 1) << orientation << "/" << kind;
          EXPECT_LE(h[i].y, 140 + 1) << orientation << "/" << kind;
        }
    }
}

TEST_F(Drawn, ArrowCommandsAndChecks) {
  auto f = New<CArrowReserve>(CRect(0, 0, 300, 100));
  // The position combines the two heads: 1 is the start, 2 the finish and 3 both. Switching the
  // finish head off therefore leaves 1, and switching it on again restores 3.
  f->SetArrowPosition(3);
  EXPECT_TRUE(f->OnCommand(ID_ARROW_FINISH_HEAD));
  EXPECT_EQ(f->m_ArrowPosition, 1);
  EXPECT_EQ(Update(*f, ID_ARROW_FINISH_HEAD).m_nCheck, 0);
  EXPECT_EQ(Update(*f, ID_ARROW_START_HEAD).m_nCheck, 1);
  EXPECT_TRUE(f->OnCommand(ID_ARROW_FINISH_HEAD));
  EXPECT_EQ(f->m_ArrowPosition, 3);
  // Radio items: the current value again changes nothing.
  EXPECT_FALSE(f->OnCommand(ID_ARROW_HORIZONTAL));
  EXPECT_TRUE(f->OnCommand(ID_ARROW_DOWN_DIAGONAL));
  EXPECT_EQ(f->m_Orientation, 3);
  EXPECT_TRUE(Update(*f, ID_ARROW_DOWN_DIAGONAL).m_bRadio);
  EXPECT_FALSE(Update(*f, ID_ARROW_HORIZONTAL).m_bRadio);
  EXPECT_TRUE(f->OnCommand(ID_ARROW_FLAT));
  EXPECT_EQ(f->m_KindOfArrow, 0);
  // Picks from the popups: colour entry 7 is ignored, the thickness sets the minimum size.
  CKXMenu thickness;
  ASSERT_TRUE(FillThicknessMenu(thickness, ID_LINE_THICKNESS));
  // Entry 1 is thickness 3, the value of a new arrow. This call also makes the thickness popup the
  // pending one for the picks that follow.
  EXPECT_EQ(Update(*f, KX_FIRST_AUTO_COMMAND + 1, &thickness).m_nCheck, 1);
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 1));
  // Entry 0 is thickness 2 with a minimum size of 30; entry 2, picked next, is thickness 4 with
  // 40.
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 0));
  EXPECT_EQ(f->GetMinWidth(), 30);
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 2));
  EXPECT_EQ(f->GetMinHeight(), 40);
  // Setting the field directly replaces opening the colour popup, which would need a toolbar.
  f->m_nPendingFillInCommand = ID_ARROW_COLOR;
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + kNoColourEntry));
  EXPECT_EQ(f->m_Color, 32);
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 3));
  EXPECT_EQ(f->m_Color, 3);
  CKXMenu heads;
  ASSERT_TRUE(FillArrowHeadMenu(heads, ID_ARROW_HEAD));
  EXPECT_EQ(heads.GetItemCount(), 3);
  // Called for its side effect: the pick after it is then read as a head and not as a colour.
  Update(*f, KX_FIRST_AUTO_COMMAND, &heads);
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 2));
  EXPECT_EQ(f->m_KindOfHead, 2);
  ASSERT_TRUE(f->BuildContextMenu());
  for (UINT id : std::initializer_list<UINT>{ID_ARROW_COLOR, ID_LINE_THICKNESS, ID_ARROW_HEAD})
    EXPECT_NE(f->m_pMenu->GetSubMenuById(id), nullptr) << id;
}

TEST_F(Drawn, ArrowSettingsAreTakenFieldByField) {
  auto f = New<CArrowReserve>(CRect(0, 0, 300, 100));
  // Without "m_Color" nothing of the arrow is read.
  ShellWriteProfileInt(u"Memo\\ArrowRes", u"m_Thickness", 4);
  // FALSE and a thickness still at 3, though the profile holds 4, show that the whole set was
  // passed over.
  EXPECT_FALSE(f->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(f->m_Thickness, 3);
  // These values differ from those of a new arrow, so finding them in the second one proves they
  // were loaded.
  f->m_Color = 12;
  f->m_Orientation = 0;
  f->SetArrowPosition(3);
  f->SaveSettings(FALSE, u"Memo");
  auto g = New<CArrowReserve>(CRect(0, 0, 300, 100));
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(g->m_Color, 12);
  EXPECT_EQ(g->m_Orientation, 0);
  EXPECT_EQ(Update(*g, ID_ARROW_START_HEAD).m_nCheck, 1);
  EXPECT_EQ(Update(*g, ID_ARROW_FINISH_HEAD).m_nCheck, 1);
  // Values out of their range leave their field alone; the others are still read.
  ShellWriteProfileInt(u"Memo\\ArrowRes", u"m_KindOfHead", 3);
  ShellWriteProfileInt(u"Memo\\ArrowRes", u"m_Orientation", -1);
  ShellWriteProfileInt(u"Memo\\ArrowRes", u"m_ArrowPosition", 4);
  // The one value in range among the four, written to show that its refused neighbours do not stop
  // it.
  ShellWriteProfileInt(u"Memo\\ArrowRes", u"m_KindOfArrow", 2);
  auto h = New<CArrowReserve>(CRect(0, 0, 300, 100));
  ASSERT_TRUE(h->LoadSettings(FALSE, u"Memo"));
  // Head 0, orientation 1 and position 2 are the values of a new arrow, kept because the stored 3,
  // -1 and 4 were refused. Colour 12 comes from the save above.
  EXPECT_EQ(h->m_KindOfHead, 0);
  EXPECT_EQ(h->m_Orientation, 1);
  EXPECT_EQ(h->m_ArrowPosition, 2);
  EXPECT_EQ(h->m_KindOfArrow, 2);
  EXPECT_EQ(h->m_Color, 12);
}

TEST_F(Drawn, ArrowArchivesOfEverySchema) {
  for (unsigned schema : {1u, 2u})
    for (int position : {3, 9}) {
      // The trace number joins both loops: 203 means schema 2 with position 3.
      SCOPED_TRACE(schema * 100 + position);
      const Bytes bytes = StoreWith([&](CArchive& ar) {
        TClassTag tag{ar, {}};
        tag.Object("CArrowReserve", schema);
        CRectReserve base;
        ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
        // The qualified call writes the base class part alone, as it stands inside an arrow's
        // record.
        base.CRectReserve::Serialize(ar);
        // The order is thickness, colour, kind of curve, orientation, head position and kind of
        // head.
        for (LONG v : {4, 20, 2, 3, position, 1}) ar << v;
        // Schema 2 added 64 reserved bytes at the end. In schema 1 the marker follows directly, so
        // a wrong skip would swallow it.
        if (schema >= 2) Zeros(ar, 64);
        ar << kAfterRecord;
      });
      auto a = RoundTrip<CArrowReserve>(bytes, kAfterRecord);
      ASSERT_TRUE(a);
      EXPECT_EQ(a->m_Thickness, 4);
      EXPECT_EQ(a->m_Color, 20);
      EXPECT_EQ(a->m_KindOfArrow, 2);
      EXPECT_EQ(a->m_Orientation, 3);
      // Position 9 is out of range and falls back to 2, a finish head alone, which is why
      // m_bStartHead is then FALSE.
      EXPECT_EQ(a->m_ArrowPosition, position == 3 ? 3 : 2);
      EXPECT_EQ(a->m_bStartHead, position == 3);
      EXPECT_EQ(a->m_KindOfHead, 1);
    }
  const Bytes bad = StoreWith([&](CArchive& ar) {
    TClassTag tag{ar, {}};
    // The record is otherwise complete, so the schema number 3 is the one reason for it to be
    // refused.
    tag.Object("CArrowReserve", 3);
    CRectReserve base;
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    base.CRectReserve::Serialize(ar);
    for (LONG v : {4, 20, 2, 3, 1, 1}) ar << v;
    Zeros(ar, 64);
  });
  EXPECT_EQ(LoadCause(bad), CArchiveException::badSchema);
}

TEST_F(Drawn, ArrowsOnPaperKeepTheirProportions) {
  auto f = New<CArrowReserve>(CRect(0, 0, 200, 80));
  QImage page(900, 400, QImage::Format_RGB32);
  page.fill(Qt::white);
  CDC printer;
  // The page acts as a printer with 300 dots per inch, so the drawing code takes its scaling path.
  ASSERT_TRUE(printer.Attach(QGdiCreatePreviewDC(&page, 300, 900, 400)));
  f->DoDrawings(&printer, 0, 0, 200, 80);
  printer.DeleteDC();
  // The finish end at 200 screen pixels lies at 625 printer pixels.
  int reddest = 0;
  for (int x = 0; x < 900; ++x)
    for (int y = 0; y < 400; ++y)
      if (IsRed(page, x, y)) reddest = std::max(reddest, x);
  // With 96 screen pixels to the inch, 200 x 300 / 96 = 625. The margin of 6 allows for the width
  // of the scaled pen.
  EXPECT_NEAR(reddest, 625, 6);
  // A frame not meant for printing must leave the page untouched, so the result is compared with a
  // page on which nothing was drawn.
  f->m_bPrintable = FALSE;
  QImage blank(900, 400, QImage::Format_RGB32);
  blank.fill(Qt::white);
  ASSERT_TRUE(printer.Attach(QGdiCreatePreviewDC(&blank, 300, 900, 400)));
  f->DoDrawings(&printer, 0, 0, 200, 80);
  printer.DeleteDC();
  QImage white(900, 400, QImage::Format_RGB32);
  white.fill(Qt::white);
  EXPECT_EQ(blank, white);
}

TEST_F(Drawn, PicturesOfArrows) {
  // Four directions by three curves by three heads, heads at both ends.
  const int cw = 130, ch = 100;
  // Nine columns hold three curves by three heads, and four rows the directions. Curve 2 with head
  // 1, for example, is in column 2 x 3 + 1 = 7.
  QImage img(cw * 9, ch * 4, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  for (int o = 0; o < 4; ++o)
    for (int k = 0; k < 3; ++k)
      for (int h = 0; h < 3; ++h) {
        const int x = (k * 3 + h) * cw, y = o * ch;
        auto f = New<CArrowReserve>(CRect(x + 10, y + 10, x + cw - 10, y + ch - 10));
        f->m_Orientation = o;
        f->m_KindOfArrow = k;
        f->m_KindOfHead = h;
        // The position runs through 1, 2 and 3, so neighbouring cells differ in which ends carry a
        // head.
        f->SetArrowPosition(1 + (o + k + h) % 3);
        // A pale line marks the top edge of the frame, which makes a head that sticks out visible.
        dc.FillSolidRect(x + 10, y + 10, cw - 20, 1, RGB(220, 220, 220));
        f->DoDrawings(&dc, x + 10, y + 10, x + cw - 10, y + ch - 10);
      }
  dc.DeleteDC();
  // The test itself only checks that the picture could be saved; judging the drawing is left to
  // the eye.
  EXPECT_TRUE(img.save(QString::fromStdString(Picture("arrows"))));
}

// ---- the circle ----

TEST_F(Drawn, TheHandDrawnRingIsFourArcs) {
  struct {
    BOOL circle;
    int t;
  } const cases[] = {{FALSE, 3}, {FALSE, 2}, {TRUE, 4}};
  for (const auto& c : cases) {
    auto f = New<CPotatoeReserve>(CRect(0, 0, 100, 80));
    f->m_bIsCircle = c.circle;
    f->m_Thickness = c.t;
    // The image is 10 pixels larger than the frame each way, so strokes that leave the frame count
    // in the comparison too.
    const QImage drawn = Drawing(*f, 110, 90);
    QImage expected(110, 90, QImage::Format_RGB32);
    expected.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&expected));
    // Colour 32 is the one a new circle has, and the test leaves it unchanged.
    CPen pen(PS_SOLID, c.t, GetStandardColor(32));
    CPen* old = dc.SelectObject(&pen);
    if (c.circle) {
      dc.Arc(1, 1, 100, 80, 1, 1, 1, 1);
    } else {
      // The boxes of a 100 x 80 frame: the second of each pair an eighth lower, the second pair t inside.
      const int t = c.t;
      dc.Arc(1, 1, 100, 80, 100, 1, 50, 80);
      // The top of this box is (80 + 7 x 1) / 8 = 10 and its end point lies at x = 1 + 297 / 4 =
      // 75. The numbers are written out, not taken from the class, so a change in its formulas
      // shows.
      dc.Arc(1, 10, 100, 80, 50, 80, 1 + 3 * 99 / 4, 10);
      // With t = 3 the inner pair runs from 4 to 97 and its middle is 101 / 2 = 50; top and bottom
      // are those of the outer pair.
      const int a = 1 + t, b = 100 - t, g = (a + b) / 2;
      dc.Arc(a, 1, b, 80, b, 1, g, 80);
      dc.Arc(a, 10, b, 80, g, 80, a + 3 * (b - a) / 4, 10);
    }
    dc.SelectObject(old);
    dc.DeleteDC();
    EXPECT_EQ(drawn, expected) << c.circle << "/" << c.t;
  }
}

TEST_F(Drawn, CircleCommandsAndCopies) {
  auto f = New<CPotatoeReserve>(CRect(0, 0, 100, 80));
  EXPECT_FALSE(f->m_bFrameLeft || f->m_bFrameTop || f->m_bFrameRight || f->m_bFrameBottom);
  EXPECT_TRUE(Update(*f, ID_CIRCLE_HAND_DRAWN).m_bRadio);
  EXPECT_FALSE(Update(*f, ID_CIRCLE_CLEAN).m_bRadio);
  // A new circle is hand-drawn already, so choosing that again reports no change.
  EXPECT_FALSE(f->OnCommand(ID_CIRCLE_HAND_DRAWN));
  EXPECT_TRUE(f->OnCommand(ID_CIRCLE_CLEAN));
  EXPECT_TRUE(Update(*f, ID_CIRCLE_CLEAN).m_bRadio);
  EXPECT_FALSE(f->OnCommand(ID_CIRCLE_CLEAN));
  // The thickness popup checks the current width; picking it again changes nothing.
  CKXMenu thickness;
  ASSERT_TRUE(FillThicknessMenu(thickness, ID_LINE_THICKNESS));
  EXPECT_EQ(Update(*f, KX_FIRST_AUTO_COMMAND + 1, &thickness).m_nCheck, 1);
  EXPECT_EQ(Update(*f, KX_FIRST_AUTO_COMMAND + 2, &thickness).m_nCheck, 0);
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 1));
  // The pick is read as a thickness because the Update calls above made that popup the pending
  // one: entry 2 is thickness 4.
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 2));
  EXPECT_EQ(f->m_Thickness, 4);
  f->m_nPendingFillInCommand = ID_CIRCLE_COLOR;
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + kNoColourEntry));
  // Entry 0 is a valid colour, so the zero offset must not be taken for "nothing picked".
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 0));
  EXPECT_EQ(f->m_Color, 0);
  EXPECT_EQ(f->GetMinWidth(), 30);
  // A copy has no border even when its source had one.
  f->m_bFrameLeft = f->m_bFrameTop = TRUE;
  // Clone returns a plain pointer that the caller owns.
  std::unique_ptr<CReserve> copy(f->Clone());
  auto* c = dynamic_cast<CPotatoeReserve*>(copy.get());
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->m_bFrameLeft || c->m_bFrameTop);
  // Thickness 4 and the clean outline differ from the defaults, so they show that the copy got
  // them back after its defaults were set.
  EXPECT_EQ(c->m_Thickness, 4);
  EXPECT_TRUE(c->m_bIsCircle);
  ASSERT_TRUE(f->BuildContextMenu());
  EXPECT_NE(f->m_pMenu->GetSubMenuById(ID_CIRCLE_COLOR), nullptr);
}

TEST_F(Drawn, CircleSettingsAndArchives) {
  auto f = New<CPotatoeReserve>(CRect(0, 0, 100, 80));
  // Nothing has been saved under this profile yet, so loading has to report FALSE.
  EXPECT_FALSE(f->LoadSettings(FALSE, u"Memo"));
  f->m_bIsCircle = TRUE;
  f->m_Color = 5;
  f->SaveSettings(FALSE, u"Memo");
  // Reads the profile directly to fix the key name, on which settings saved earlier depend. The
  // fallback of -1 tells a missing value from a stored one.
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"Memo\\PotatoesRes", u"m_Color", -1)), 5);
  auto g = New<CPotatoeReserve>(CRect(0, 0, 100, 80));
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_TRUE(g->m_bIsCircle);
  EXPECT_EQ(g->m_Color, 5);
  // The view's creation drops the "Default" profile after reading it, under the same key.
  f->SaveSettings(FALSE, u"Default");
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"Default\\PotatoesRes", u"m_Color", -1)), 5);
  f->DeleteSettings(u"Default");
  // The fallback comes back, so the key is really gone and not just reset to a default.
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"Default\\PotatoesRes", u"m_Color", -1)), -1);
  for (unsigned schema : {1u, 2u}) {
    SCOPED_TRACE(schema);
    const Bytes bytes = StoreWith([&](CArchive& ar) {
      TClassTag tag{ar, {}};
      tag.Object("CPotatoeReserve", schema);
      CRectReserve base;
      ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
      base.CRectReserve::Serialize(ar);
      // Thickness 2, colour 14 and a clean outline, in the order Serialize reads them; none equals
      // the value of a new circle.
      for (LONG v : {2, 14, 1}) ar << v;
      if (schema >= 2) Zeros(ar, 64);
      ar << kAfterRecord;
    });
    auto p = RoundTrip<CPotatoeReserve>(bytes, kAfterRecord);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_Thickness, 2);
    EXPECT_EQ(p->m_Color, 14);
    EXPECT_TRUE(p->m_bIsCircle);
  }
  const Bytes bad = StoreWith([&](CArchive& ar) {
    TClassTag tag{ar, {}};
    // One above kSchema, in a record that is complete otherwise.
    tag.Object("CPotatoeReserve", 3);
    CRectReserve base;
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    base.CRectReserve::Serialize(ar);
    for (LONG v : {2, 14, 1}) ar << v;
    Zeros(ar, 64);
  });
  EXPECT_EQ(LoadCause(bad), CArchiveException::badSchema);
}

TEST_F(Drawn, PicturesOfCircles) {
  // Clean and hand-drawn at thickness 2, 3 and 4, and the popups' line samples and heads.
  QImage img(3 * 140, 2 * 110 + 70, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  for (int row = 0; row < 2; ++row)
    for (int t = 2; t <= 4; ++t) {
      // Cells are 140 by 110 with a margin of 10, so thickness 2, 3 and 4 begin at x = 10, 150 and
      // 290.
      const int x = (t - 2) * 140 + 10, y = row * 110 + 10;
      auto f = New<CPotatoeReserve>(CRect(x, y, x + 120, y + 90));
      f->m_bIsCircle = row == 0;
      f->m_Thickness = t;
      f->DoDrawings(&dc, x, y, x + 120, y + 90);
    }
  for (int i = 0; i < 3; ++i) {
    // The struct starts zeroed, so the menu items are drawn in their plain state, neither selected
    // nor greyed.
    DRAWITEMSTRUCT dis{};
    dis.hDC = dc.GetSafeHdc();
    // The samples fill the 70 pixels below the two rows of circles: they start at 230, take 20
    // each and end at the image's lower edge, 290.
    dis.rcItem = RECT{10, 230 + 20 * i, 110, 250 + 20 * i};
    CLineSampleMenuItem(kFirstLineThickness + i).DrawItem(&dis);
    dis.rcItem = RECT{150, 230 + 20 * i, 250, 250 + 20 * i};
    const UINT heads[] = {IDB_ARROW_HEAD_OPEN, IDB_ARROW_HEAD_OUTLINED, IDB_ARROW_HEAD_FILLED};
    CBitmapMenuItem(heads[i]).DrawItem(&dis);
  }
  dc.DeleteDC();
  EXPECT_TRUE(img.save(QString::fromStdString(Picture("circles_and_popups"))));
}

}  // namespace illustrations_test
