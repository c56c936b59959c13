// The contour window hosted in a test window offscreen: the mapping and the view (wheel, keys, middle
// button), selection and creation with the mouse, the right-click menus by kind, what it paints
// (pictures beside the dialogs' under the build tree) and the operations its frame runs (dimensions, results, levelling,
// extending, points, dimensions of old documents).
#include <gtest/gtest.h>

#include <QImage>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <memory>
#include <vector>

#include "Axis.h"
#include "ContourWindow.h"
#include "DialogPictures.h"
#include "GdiQt.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "Menu.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Reserve.h"
#include "StandardColors.h"
#include "WndDC.h"
#include "WndImpl.h"
#include "contour_scene.h"
#include "dimension_drawing_fixture.h"
#include "registry_fixture.h"

// The toolkit's entry for a key coming from the window system: it keeps the modifier state that
// GetKeyState reads.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text = QString(),
                                    bool autorep = false, ushort count = 1);

namespace {

// Packs a client position the way mouse messages carry it, x in the low word and y in the high
// word.
LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

// Modifier keys as the platform reads them (the window asks GetKeyState).
class CHeldKeys {
 public:
  // The modifier counts as held for the lifetime of the object, so the tests put it in a block
  // around the message that should see it.
  CHeldKeys(QWidget* w, Qt::KeyboardModifiers mods) : m_w(w), m_mods(mods) { Send(QEvent::KeyPress, mods); }
  ~CHeldKeys() { Send(QEvent::KeyRelease, Qt::NoModifier); }

 private:
  void Send(QEvent::Type t, Qt::KeyboardModifiers mods) {
    const int key = (m_mods & Qt::ControlModifier) ? Qt::Key_Control : Qt::Key_Shift;
    // Without modifiers neither a press nor a release is sent, which lets table rows without a key
    // use the same block.
    if (m_mods == Qt::NoModifier) return;
    qt_handleKeyEvent(m_w->window()->windowHandle(), t, key, mods);
    // Lets the event be handled now, so that the key state is up to date before the caller sends
    // its message.
    QCoreApplication::processEvents();
  }
  QWidget* m_w;
  Qt::KeyboardModifiers m_mods;
};

// Hosts the window with the shared scene profile. The client area is 500 by 250 pixels and the
// view spans 10 by 4 mm about (5, 1), which makes 50 pixels per mm across and 62.5 per mm down;
// the pixel and mm values in the tests follow from these.
class ContourWindowTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    profile = std::make_unique<CKXMatrix16>(101, 1);
    settings = std::make_unique<CContourWindowSettings>(profile.get());
    // The constructor has already filled in its own points and view from the empty matrix; the
    // scene replaces the points and the next line the view.
    FillSceneProfile(*settings->m_pAnalysis);
    settings->SetView(CRealPoint(5, 1), CRealPoint(10, 4));
    frame.m_nReserveId = 7;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP | WS_VISIBLE, 0, 0, 520, 270, nullptr, nullptr));
    window = std::make_unique<CContourWindow>(&frame, settings.get());
    ASSERT_TRUE(window->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 510, 260), &host, CContourWindow::kChildId));
  }
  void TearDown() override {
    // The window holds pointers to the settings and the frame, so it goes first, then its parent,
    // then the settings.
    window.reset();
    host.DestroyWindow();
    // Destroying the settings can write the tolerances to the registry, so it has to happen before
    // the base class ends the test's registry.
    settings.reset();
    RegistryTest::TearDown();
  }
  CContourAnalysis& A() { return *settings->m_pAnalysis; }
  CRect Client() const {
    CRect r;
    window->GetClientRect(&r);
    return r;
  }
  // Uses the view in force at the call, so a position has to be computed again after the view
  // changes.
  POINT Px(double x, double y) const { return window->ToPixel(CRealPoint(x, y), Client()); }
  LRESULT Send(UINT msg, WPARAM wp, POINT p) { return window->SendMessage(msg, wp, Pt(p.x, p.y)); }
  void Click(POINT p, WPARAM flags = 0) {
    // As in real messages, the press reports the left button as down and the release does not.
    Send(WM_LBUTTONDOWN, MK_LBUTTON | flags, p);
    Send(WM_LBUTTONUP, flags, p);
  }
  // The reference points into the vector and may dangle once another segment is added, so it must
  // be used before that.
  CSegment& AddSegment(int first, int last) {
    CSegment s = A().MakeSegment(first, last);
    s.m_nID = A().GetNextID();
    A().m_Segments.push_back(s);
    return A().m_Segments.back();
  }
  CArc& AddArc(int first, int last) { return AddSceneArc(A(), first, last); }
  // Sample i lies at x = i * 0.1, so AddPoint(10) marks (1, 0.5) on the rise.
  CContourPoint& AddPoint(int index) {
    A().AddPointAt(A().m_Points[index]);
    return A().m_ContourPoints.back();
  }
  QImage Painted() {
    // UpdateWindow paints at once what Invalidate marked, so the grab shows the present state. The
    // common pixel format makes images comparable with ==.
    window->Invalidate(FALSE);
    window->UpdateWindow();
    return QWndImpl::FromHandle(window->m_hWnd)->client->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // DrawContents into a bitmap of w x h at (x, y), through message 1036 or directly.
  QImage Drawn(int w, int h, const RECT& target, bool bMessage) {
    CClientDC screen(window.get());
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, w, h);
    CBitmap* old = mem.SelectObject(&bitmap);
    const RECT all{0, 0, w, h};
    // A fill that stands for the untouched page, so that what was drawn over it can be told apart.
    mem.FillSolidRect(&all, RGB(200, 220, 240));
    // Passing addresses of locals is possible because SendMessage returns only after the message
    // has been handled.
    if (bMessage) window->SendMessage(CContourWindow::WM_DRAW_INTO, reinterpret_cast<WPARAM>(&mem), reinterpret_cast<LPARAM>(&target));
    else window->DrawContents(&mem, target);
    // The bitmap is taken out of the device context before its pixels are read and before it is
    // destroyed.
    mem.SelectObject(old);
    return QGdiImageFromBitmap(static_cast<HBITMAP>(bitmap.GetSafeHandle())).convertToFormat(QImage::Format_RGB32);
  }
  void Save(const QImage& img, const char* name) { EXPECT_TRUE(img.save(QString::fromStdString(DialogPicture(std::string("contour_window_") + name)))); }
  // A shape with every kind of element and a dimension of each family.
  void BuildScene() {
    // Segment 0 covers the rise, segment 1 the flat up to 5 mm, and the arc the valley from 6 to 8
    // mm. The points lie at x = 1 and x = 4.5.
    AddSegment(0, 30);
    AddSegment(30, 50);
    AddArc(60, 80);
    AddPoint(10);
    AddPoint(45);
    // A dimension is made from the selected elements, so each call is preceded by its own
    // selection. The tests rely on the resulting order: 0 is the horizontal dimension, 1 the
    // angle, 2 the radius.
    A().m_Segments[0].m_bSelected = TRUE;
    window->AddQuotation(CContourQuotation::KIND_HORIZONTAL);
    A().m_Segments[0].m_bSelected = TRUE;
    A().m_Segments[1].m_bSelected = TRUE;
    window->AddQuotation(CContourQuotation::KIND_ANGLE);
    A().m_Arcs[0].m_bSelected = TRUE;
    window->AddQuotation(CContourQuotation::KIND_RADIUS);
  }

  std::unique_ptr<CKXMatrix16> profile;
  std::unique_ptr<CContourWindowSettings> settings;
  CReserve frame;
  CWnd host;
  std::unique_ptr<CContourWindow> window;
};

}  // namespace

TEST_F(ContourWindowTest, MappingViewAndHitTolerance) {
  EXPECT_EQ(Client(), CRect(0, 0, 500, 250));
  settings->SetView(CRealPoint(5, 0), CRealPoint(10, 8));
  // The isotropic view takes its scale from the width: 500 pixels for 10 mm are 50 per mm, so 250
  // pixels show 5 mm and the extent of 8 is ignored. Otherwise the 8 mm fill the height.
  struct {
    BOOL isotropic;
    double shown;      // height the Y axes span
    POINT top;         // where (5, shown / 2) lands
  } cases[] = {{TRUE, 5, {250, 0}}, {FALSE, 8, {250, 0}}};
  for (const auto& c : cases) {
    settings->m_bIsotropic = c.isotropic;
    EXPECT_DOUBLE_EQ(window->GetShownHeight(Client()), c.shown);
    // Profile heights grow upwards and pixel rows downwards: with the centre at 0, half the shown
    // height falls on row 0.
    const POINT p = Px(5, c.shown / 2);
    EXPECT_EQ(p.x, c.top.x);
    EXPECT_EQ(p.y, c.top.y);
    const CRealPoint back = window->ToProfile(Px(2, 1), Client());
    // within half a pixel
    EXPECT_NEAR(back.x, 2, 0.01);
    // A pixel is 10 / 500 = 0.02 mm wide and, in the second case, 8 / 250 = 0.032 mm high; half of
    // each gives the two bounds.
    EXPECT_NEAR(back.y, 1, 0.016);
  }
  // 5 pixels of 0.02 mm each.
  EXPECT_DOUBLE_EQ(window->GetHitTolerance(), 0.1);
  window->MoveWindow(10, 10, 0, 100);
  // A window without width has no scale, and -1 stands for that instead of a division by zero.
  EXPECT_EQ(window->GetHitTolerance(), -1);
  // a right click on an empty window does nothing
  A().m_ContourPoints.push_back(CContourPoint());
  A().m_ContourPoints.back().m_bSelected = TRUE;
  Send(WM_RBUTTONUP, 0, POINT{0, 0});
  EXPECT_TRUE(A().m_ContourPoints.back().m_bSelected);
}

TEST_F(ContourWindowTest, SettingsFromAProfileStartInTheSelectionToolOverTheWholeProfile) {
  // 201 points over 2 mm, heights from -300 to 500 nm
  CKXMatrix16 p(201, 1);
  // One unit of height is 0.001 µm, so the samples -300 and 500 are nanometres and their range is
  // 800e-6 mm.
  p.SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00b5m", 2.0, 0, FALSE, 0.001);
  for (int i = 0; i < 201; ++i) p.At(i, 0) = i == 50 ? -300 : i == 150 ? 500 : 0;
  // The range follows the samples, so it is computed after they have been set and before the
  // settings read the profile.
  p.RecomputeZRange();
  const CContourWindowSettings s(&p);
  // a new window selects: the drawing tools are chosen by the user
  EXPECT_EQ(s.m_nMode, CContourWindow::MODE_SELECTION);
  // Compared as one list, so that a failure prints all the values side by side; the flags are read
  // as 0 and 1.
  EXPECT_EQ((std::vector<int>{s.m_nProfileColor, s.m_nBackgroundColor, s.m_nElementColor, s.m_nSelectedColor,
                              s.m_nSecondSelectedColor, s.m_bShowSegments, s.m_bShowArcs, s.m_bShowPoints,
                              s.m_bIsotropic, s.m_bShowAxes, s.m_bLevelled}),
            (std::vector<int>{11, 0, 30, 32, 32, 1, 1, 1, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(s.m_ptCentre.x, 1.0);
  // The view is centred on height 0, not on 100 nm, the middle of the range. With twice the range
  // as its height it spans -800 to 800 nm and still holds both extremes.
  EXPECT_DOUBLE_EQ(s.m_ptCentre.y, 0.0);
  EXPECT_DOUBLE_EQ(s.m_Extent.x, 2.0);
  EXPECT_NEAR(s.m_Extent.y, 2 * 800e-6, 1e-12);
  EXPECT_EQ(s.m_pQuotes->GetSize(), 0);
}

TEST_F(ContourWindowTest, WheelKeysAndMiddleButtonMoveTheView) {
  QWidget* w = QWndImpl::FromHandle(window->m_hWnd)->client.data();
  // One wheel notch or keypad key changes both extents by a tenth: 10 becomes 9 or 11. Six notches
  // outwards stop at 1.5 times, 15 by 6. An arrow moves the centre by 0.5 % of the extent, with
  // Shift by 5 %: 0.05 or 0.5 across, 0.02 or 0.2 down. The centre moves against the arrow, so the
  // profile appears to move with it: left takes the centre from 5 to 5.05.
  struct {
    const char* what;
    UINT msg;
    int arg;  // wheel delta or key
    Qt::KeyboardModifiers mods;
    double cx, cy, width, height;
  } cases[] = {
      {"wheel +120", WM_MOUSEWHEEL, 120, Qt::NoModifier, 5, 1, 9, 3.6},
      {"wheel -720 clamped", WM_MOUSEWHEEL, -720, Qt::NoModifier, 5, 1, 15, 6},
      {"keypad +", WM_KEYDOWN, VK_ADD, Qt::NoModifier, 5, 1, 9, 3.6},
      {"keypad -", WM_KEYDOWN, VK_SUBTRACT, Qt::NoModifier, 5, 1, 11, 4.4},
      {"left", WM_KEYDOWN, VK_LEFT, Qt::NoModifier, 5.05, 1, 10, 4},
      {"shift right", WM_KEYDOWN, VK_RIGHT, Qt::ShiftModifier, 4.5, 1, 10, 4},
      {"up", WM_KEYDOWN, VK_UP, Qt::NoModifier, 5, 0.98, 10, 4},
      {"shift down", WM_KEYDOWN, VK_DOWN, Qt::ShiftModifier, 5, 1.2, 10, 4},
      {"other key", WM_KEYDOWN, 'A', Qt::NoModifier, 5, 1, 10, 4},
  };
  for (const auto& c : cases) {
    // Every row starts from the same view, so the rows do not depend on their order.
    settings->SetView(CRealPoint(5, 1), CRealPoint(10, 4));
    {
      CHeldKeys keys(w, c.mods);
      // The delta travels as a signed 16-bit value in the high word; the casts keep the bits of
      // -720. The cursor is off the centre, yet the expected centre does not move: the zoom is
      // about the middle of the window.
      if (c.msg == WM_MOUSEWHEEL) window->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(c.arg))), Pt(100, 100));
      else window->SendMessage(WM_KEYDOWN, static_cast<WPARAM>(c.arg), 1);
    }
    EXPECT_NEAR(settings->m_ptCentre.x, c.cx, 1e-12) << c.what;
    EXPECT_NEAR(settings->m_ptCentre.y, c.cy, 1e-12) << c.what;
    EXPECT_NEAR(settings->m_Extent.x, c.width, 1e-12) << c.what;
    EXPECT_NEAR(settings->m_Extent.y, c.height, 1e-12) << c.what;
  }
  // middle button: the profile follows the cursor (50 pixels = 1 mm across, 62.5 pixels = 1 mm down)
  settings->SetView(CRealPoint(5, 1), CRealPoint(10, 4));
  Send(WM_MBUTTONDOWN, MK_MBUTTON, POINT{100, 100});
  Send(WM_MOUSEMOVE, MK_MBUTTON, POINT{150, 50});
  // The cursor went 50 pixels right, 1 mm, so the centre goes from 5 to 4. It also went 50 pixels
  // up, 50 / 62.5 = 0.8 mm, so the centre goes from 1 down to 0.2.
  EXPECT_NEAR(settings->m_ptCentre.x, 4, 1e-12);
  EXPECT_NEAR(settings->m_ptCentre.y, 0.2, 1e-12);
}

TEST_F(ContourWindowTest, ZoomStopsAtTheLimitsInsteadOfReachingZeroOrInfinity) {
  for (const BOOL in : {TRUE, FALSE}) {
    settings->SetView(CRealPoint(5, 1), CRealPoint(10, 4));
    // Enough steps to leave the range of a double if nothing stopped them: even a factor of 1.5 a
    // step makes about 10 to the power 352 after 2000 steps.
    for (int i = 0; i < 2000; ++i) window->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(in ? 600 : -600)), Pt(1, 1));
    const CRealPoint e = settings->m_Extent;
    EXPECT_TRUE(e.x > 0 && e.y > 0 && std::isfinite(e.x) && std::isfinite(e.y));
    // The 10 to 4 ratio of the start must survive, so neither axis may reach its limit and stop
    // without the other.
    EXPECT_NEAR(e.x / e.y, 2.5, 1e-9);
    window->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(in ? 600 : -600)), Pt(1, 1));
    EXPECT_EQ(settings->m_Extent.x, e.x) << "a zoom past the limit does nothing";
    const POINT p = Px(5, 1);
    // The centre of the view still falls on the middle column, 500 / 2, at both extremes.
    EXPECT_EQ(p.x, 250);
    Painted();  // draws without dividing by zero
  }
}

TEST_F(ContourWindowTest, ClicksSelectLabelThenPointThenSegmentThenArc) {
  BuildScene();
  Painted();  // the labels get their rectangles
  CContourQuotation& horizontal = window->GetQuotation(0);
  // The rectangle is set while the label is drawn, hence the painting before; an empty one would
  // make the click position below meaningless.
  const RECT label = horizontal.m_rcLabel;
  ASSERT_LT(label.left, label.right);
  const POINT onLabel{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  // The steps build on each other: each starts with the selection the one before left. A plain
  // click replaces the selection, a click with Shift adds to it or takes the clicked element out.
  // (1, 0.5) lies on segment 0 as well as on point 0, so that step shows that the point wins. (7,
  // 0.5) is the bottom of the valley, and (9, 3) is far from the profile.
  struct {
    const char* what;
    POINT at;
    WPARAM flags;
    // selected afterwards: dimension 0, point 0, segment 0, segment 1, arc 0
    bool dim, point, seg0, seg1, arc;
  } steps[] = {
      {"label", onLabel, 0, true, false, false, false, false},
      {"point over a segment", Px(1, 0.5), 0, false, true, false, false, false},
      {"segment, shift keeps", Px(2, 1), MK_SHIFT, false, true, true, false, false},
      {"second segment", Px(4, 1.5), 0, false, false, false, true, false},
      {"arc", Px(7, 0.5), 0, false, false, false, false, true},
      {"shift on the arc again toggles it", Px(7, 0.5), MK_SHIFT, false, false, false, false, false},
      {"nothing", Px(9, 3), 0, false, false, false, false, false},
  };
  for (const auto& s : steps) {
    Click(s.at, s.flags);
    EXPECT_EQ(!!horizontal.m_bSelected, s.dim) << s.what;
    EXPECT_EQ(!!A().m_ContourPoints[0].m_bSelected, s.point) << s.what;
    EXPECT_EQ(!!A().m_Segments[0].m_bSelected, s.seg0) << s.what;
    EXPECT_EQ(!!A().m_Segments[1].m_bSelected, s.seg1) << s.what;
    EXPECT_EQ(!!A().m_Arcs[0].m_bSelected, s.arc) << s.what;
  }
  // Escape clears, a right click selects what it names: menus by kind, none for a point
  A().m_Segments[0].m_bSelected = TRUE;
  window->SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_FALSE(A().m_Segments[0].m_bSelected);
  const RECT angleLabel = window->GetQuotation(1).m_rcLabel;
  const POINT onAngle{(angleLabel.left + angleLabel.right) / 2, (angleLabel.top + angleLabel.bottom) / 2};
  // The menu depends on more than the kind: both labels are dimensions, but the angle opens 662
  // and the horizontal one 595. For the point the answer is -1 and no menu opens.
  struct {
    POINT at;
    int kind, menu;
    const char* picture;  // null: no menu opens
  } right[] = {{Px(1, 0.5), CContourWindow::KIND_POINT, -1, nullptr},
               {Px(2, 1), CContourWindow::KIND_SEGMENT, 592, "menu_segment"},
               {Px(7, 0.5), CContourWindow::KIND_ARC, 594, "menu_arc"},
               {onAngle, CContourWindow::KIND_DIMENSION, 662, "menu_angle"},
               {onLabel, CContourWindow::KIND_DIMENSION, 595, "menu_dimension"}};
  for (const auto& r : right) {
    // the menu that opens is kept as a picture and closed
    QString shown;
    // Started before the click, because an open menu can hold the call until it is closed; the
    // timer then fires while the menu is up.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        shown = r.picture;
        popup->grab().toImage().save(QString::fromStdString(DialogPicture(std::string("contour_window_") + r.picture)));
      }
      EndMenu();
    });
    closer.start(50);
    Send(WM_RBUTTONUP, 0, r.at);
    EXPECT_EQ(window->GetElementMenu(r.kind), r.menu);
    if (r.picture) {
      while (closer.isActive()) QCoreApplication::processEvents();
      // The name is set only when the timer found an open popup, so an empty string here means
      // that no menu appeared.
      EXPECT_EQ(shown, QString(r.picture));
    } else {
      // There is nothing to wait for in this case; the timer is destroyed at the end of the
      // iteration, which stops it.
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      EXPECT_TRUE(A().m_ContourPoints[0].m_bSelected) << "a right click toggles the point";
    }
  }
  // The last right click was on the horizontal label, so it is selected and the angle clicked
  // before it no longer is.
  EXPECT_TRUE(horizontal.m_bSelected);
  EXPECT_FALSE(window->GetQuotation(1).m_bSelected);
  window->SetMode(CContourWindow::MODE_ARCS);
  // In a drawing mode the answer is 0 even for a segment, which has a menu in the selection tool.
  EXPECT_EQ(window->GetElementMenu(CContourWindow::KIND_SEGMENT), 0);
}

TEST_F(ContourWindowTest, DraggingCreatesSegmentsAndArcsAlsoInTwoClicks) {
  struct {
    int mode;
    bool twoClicks;
  } cases[] = {{CContourWindow::MODE_SEGMENTS, false}, {CContourWindow::MODE_ARCS, true}};
  for (const auto& c : cases) {
    A().m_Segments.clear();
    A().m_Arcs.clear();
    window->SetMode(c.mode);
    // At 0.1 mm a sample these positions lie at samples 5 and 25, which the finished element has
    // to include.
    const POINT from = Px(0.5, 0), to = Px(2.5, 0);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, from);
    // The band reaches down to the lower edge of the client area, whatever the height of the
    // press.
    EXPECT_EQ(window->m_rcBand.bottom, 250);
    if (c.twoClicks) {
      // A release where the press was does not finish the element; it only places the first point,
      // and the band then follows the cursor with no button held.
      Send(WM_LBUTTONUP, 0, from);
      EXPECT_TRUE(A().m_Arcs.empty() && A().m_Segments.empty());
      EXPECT_TRUE(window->m_bFirstPlaced);
      Send(WM_MOUSEMOVE, 0, to);
      EXPECT_EQ(window->m_rcBand.left, from.x);
      EXPECT_EQ(window->m_rcBand.right, to.x);
      Send(WM_LBUTTONDOWN, MK_LBUTTON, to);
      EXPECT_EQ(window->m_ptPress.x, from.x) << "the second press keeps the first point";
    } else {
      Send(WM_MOUSEMOVE, MK_LBUTTON, to);
    }
    Send(WM_LBUTTONUP, 0, to);
    // Stays null unless exactly one element of the kind drawn exists, so the assertion below also
    // catches a missing or a doubled element.
    const CContourObject* made = c.mode == CContourWindow::MODE_SEGMENTS
                                     ? (A().m_Segments.size() == 1 ? static_cast<const CContourObject*>(&A().m_Segments[0]) : nullptr)
                                     : (A().m_Arcs.size() == 1 ? static_cast<const CContourObject*>(&A().m_Arcs[0]) : nullptr);
    ASSERT_NE(made, nullptr);
    // the element grows along the profile from the samples under the press and the release
    EXPECT_LE(made->m_nStartIndex, 5);
    EXPECT_GE(made->m_nEndIndex, 25);
    EXPECT_FALSE(window->m_bDragging);
  }
}

TEST_F(ContourWindowTest, PaintEqualsDrawingIntoABitmapAndIntoAPage) {
  BuildScene();
  A().m_Segments[1].m_bSelected = TRUE;
  const QImage painted = Painted();
  const QImage direct = Drawn(500, 250, RECT{0, 0, 500, 250}, false);
  // The same size and the same state must give identical pixels, whether the window paints itself
  // or is drawn into a bitmap.
  EXPECT_TRUE(painted == direct);
  // message 1036 into the same rectangle of a larger page: the rest of the page untouched
  const QImage page = Drawn(700, 400, RECT{100, 80, 600, 330}, true);
  // The target is as large as the client area and only shifted by (100, 80), so the part cut out
  // there must match without any scaling.
  EXPECT_TRUE(page.copy(100, 80, 500, 250) == direct);
  // point markers: a plus of 2-pixel arms 6 long, in the element colour
  const POINT p = Px(1, 0.5);
  // The two colour types order their bytes differently, so the colour is put together again from
  // its components.
  const QRgb element = qRgb(GetRValue(GetStandardColor(30)), GetGValue(GetStandardColor(30)), GetBValue(GetStandardColor(30)));
  // Counts the pixels of the marker's colour to the right of the point, along its row.
  int arm = 0;
  while (direct.pixel(p.x + arm + 1, p.y) == element) ++arm;
  EXPECT_GE(arm, 5);
  EXPECT_LE(arm, 6);
  // Off the two arms the colour must be another one, which tells a plus from a filled square or a
  // diagonal cross.
  EXPECT_NE(direct.pixel(p.x + 4, p.y + 4), element);
}

TEST_F(ContourWindowTest, Pictures) {
  BuildScene();
  A().m_Segments[1].m_bSelected = TRUE;
  A().m_ContourPoints[1].m_bSelected = TRUE;
  Save(Painted(), "window");
  settings->m_nBackgroundColor = 6;
  window->SetColours(6, 11);
  Save(Painted(), "window_white");
  settings->m_bShowAxes = TRUE;
  settings->m_bIsotropic = TRUE;
  Save(Drawn(500, 250, RECT{0, 0, 500, 250}, false), "axes_metric");
  {
    // The preference is shared by the whole process, so it is put back for the tests that follow.
    const BOOL metric = GetNumbersPrefs().m_bMetricSystem;
    GetNumbersPrefs().m_bMetricSystem = FALSE;
    Save(Drawn(500, 250, RECT{0, 0, 500, 250}, false), "axes_imperial");
    GetNumbersPrefs().m_bMetricSystem = metric;
  }
  settings->m_bShowAxes = FALSE;
  settings->m_bIsotropic = FALSE;
  window->SetColours(7, 11);
  Save(Drawn(500, 250, RECT{0, 0, 500, 250}, false), "background7_inactive");
  // Nothing else differs from the picture before, so the two show what the active frame changes.
  frame.m_bActive = TRUE;
  const QImage active = Drawn(500, 250, RECT{0, 0, 500, 250}, false);
  Save(active, "background7_active");
  EXPECT_EQ(active.pixel(5, 245), qRgb(255, 255, 255));
  frame.m_bActive = FALSE;
  settings->m_nBackgroundColor = 0;
  window->SetMode(CContourWindow::MODE_SEGMENTS);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Px(1, 0));
  Send(WM_MOUSEMOVE, MK_LBUTTON, Px(3, 0));
  // Taken while the button is still down, because the release ends the band and makes the element.
  Save(QWndImpl::FromHandle(window->m_hWnd)->client->grab().toImage(), "creation_band");
  Send(WM_LBUTTONUP, 0, Px(3, 0));
}

// The pixels a recorded text covers, from its reference point and alignment.
RECT TextBox(const dimension_test::TText& t, SIZE ext) {
  // The alignment values share bits: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE (24)
  // contains TA_BOTTOM (8). The fields are therefore masked out and compared whole; testing single
  // bits would take centred text for right-aligned.
  const UINT h = t.align & (TA_CENTER | TA_RIGHT), v = t.align & TA_BASELINE;
  const LONG left = h == TA_CENTER ? t.pt.x - ext.cx / 2 : h == TA_RIGHT ? t.pt.x - ext.cx : t.pt.x;
  // The baseline is taken to lie three quarters of the way down: a text 20 high with its baseline
  // at y = 100 starts at 85.
  const LONG top = v == TA_BASELINE ? t.pt.y - ext.cy * 3 / 4 : v == TA_BOTTOM ? t.pt.y - ext.cy : t.pt.y;
  return RECT{left, top, left + ext.cx, top + ext.cy};
}

bool Intersect(const RECT& a, const RECT& b) {
  // The right and bottom edges are exclusive, so boxes that merely touch, one ending at 10 and the
  // next starting at 10, do not count as overlapping.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_F(ContourWindowTest, AxisLabelsOverlapNothingAndTheAxesLeaveTheIdTagAlone) {
  settings->m_bShowAxes = TRUE;
  frame.m_bActive = TRUE;
  frame.m_nReserveId = 17;
  const BOOL metric = GetNumbersPrefs().m_bMetricSystem;
  // The rows vary what moves the labels: the scale, the length of the numbers, the units, and a
  // target that is small and does not start at the origin.
  const struct {
    const char* name;
    RECT rc;
    CRealPoint centre, extent;
    BOOL isotropic, metric;
  } cases[] = {
      {"isotropic", {0, 0, 500, 250}, {5, 1}, {10, 4}, TRUE, TRUE},
      {"long Y labels", {0, 0, 500, 250}, {0.2, 0}, {0.45, 0.005}, FALSE, TRUE},
      {"imperial", {0, 0, 500, 250}, {5, 1}, {10, 4}, FALSE, FALSE},
      {"small, on a page", {100, 80, 320, 200}, {5, 1}, {10, 4}, FALSE, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings->SetView(c.centre, c.extent);
    settings->m_bIsotropic = c.isotropic;
    GetNumbersPrefs().m_bMetricSystem = c.metric;
    const dimension_test::TRecording r = dimension_test::Record([&](CDC* dc) { window->DrawContents(dc, c.rc); });
    // A device context just for measuring, so that the text sizes and the tag's rectangle can be
    // had without drawing in the window.
    CMetaFileDC mf;
    ASSERT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
    RECT tag;
    ASSERT_TRUE(GetFrameIdTagRect(&mf, c.rc, 17, tag));
    std::vector<RECT> boxes;
    for (const dimension_test::TText& t : r.texts) {
      // The identifier is recorded as a text too, but what the labels must avoid is its whole tag,
      // so the tag's rectangle takes the place of the text's box.
      if (t.text == u" 17 ") {
        boxes.push_back(tag);
        continue;
      }
      const RECT b = TextBox(t, CAxis::GetLabelExtent(&mf, t.text));
      if (!Intersect(b, c.rc)) continue;  // clipped away whole: not seen
      SCOPED_TRACE(t.text.ToUtf8());
      EXPECT_GE(b.left, c.rc.left);
      EXPECT_GE(b.top, c.rc.top);
      EXPECT_LE(b.right, c.rc.right);
      EXPECT_LE(b.bottom, c.rc.bottom);
      boxes.push_back(b);
    }
    DeleteEnhMetaFile(mf.CloseEnhanced());
    // Guards the comparison below, which would pass trivially if hardly any label had been drawn.
    EXPECT_GT(boxes.size(), 6u);
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j)
        EXPECT_FALSE(Intersect(boxes[i], boxes[j])) << "boxes " << i << " and " << j;
    // no axis line or tick crosses the tag
    const COLORREF ink = GetStandardColor(GetContrastColourIndex(settings->m_nBackgroundColor));
    int axisLines = 0;
    for (const dimension_test::TLine& l : r.lines) {
      // Axes and ticks are recognised by the contrast colour; other lines, such as the profile,
      // may cross the tag and are left out. The top byte is no part of the colour and is masked.
      if ((l.colour & 0xFFFFFF) != (ink & 0xFFFFFF)) continue;
      ++axisLines;
      // a line leaves out its last pixel
      const POINT last{l.b.x + (l.a.x > l.b.x) - (l.a.x < l.b.x), l.b.y + (l.a.y > l.b.y) - (l.a.y < l.b.y)};
      // Makes a box with exclusive edges for Intersect, whichever way the line was drawn. A line
      // from x = 10 to 20 at y = 5 ends on pixel 19 and gives 10 to 20 by 5 to 6; the 1 added
      // keeps horizontal and vertical lines from having an empty box.
      const RECT span{std::min(l.a.x, last.x), std::min(l.a.y, last.y), std::max(l.a.x, last.x) + 1, std::max(l.a.y, last.y) + 1};
      EXPECT_FALSE(Intersect(span, tag)) << "(" << l.a.x << ", " << l.a.y << ") - (" << l.b.x << ", " << l.b.y << ")";
    }
    // Shows that the colour filter really found the axes and ticks, and not just a few stray
    // lines.
    EXPECT_GT(axisLines, 20);
  }
  GetNumbersPrefs().m_bMetricSystem = metric;
  settings->SetView(CRealPoint(5, 1), CRealPoint(10, 4));
  settings->m_bIsotropic = FALSE;
  Save(Drawn(500, 250, RECT{0, 0, 500, 250}, false), "axes_active");
  frame.m_bActive = FALSE;
}

TEST_F(ContourWindowTest, DimensionLabelsPushedInsideKeepClearOfTheAxes) {
  // a horizontal dimension whose line lies above the window: its label comes inside, below the
  // top axis's ticks when the axes show
  CSegment& seg = AddSegment(20, 40);
  // Replaces the line fitted to the samples by a level one at 2.9. The view ends at height 3, so
  // it lies about 6 pixels below the upper edge.
  seg.SetFromPoints(CRealPoint(2, 2.9), CRealPoint(4, 2.9));
  seg.m_bSelected = TRUE;
  window->AddQuotation(CContourQuotation::KIND_HORIZONTAL);
  const CContourQuotation& q = window->GetQuotation(0);
  const RECT rc{0, 0, 500, 250};
  for (const BOOL axes : {FALSE, TRUE}) {
    SCOPED_TRACE(axes);
    settings->m_bShowAxes = axes;
    const dimension_test::TRecording r = dimension_test::Record([&](CDC* dc) { window->DrawContents(dc, rc); });
    const dimension_test::TText* label = nullptr;
    // The axis texts are recorded as well, so the label is found by the text the dimension gives
    // for itself.
    for (const dimension_test::TText& t : r.texts)
      if (t.text == q.GetLabelText(TQuotationNumbers())) label = &t;
    ASSERT_TRUE(label);
    CMetaFileDC mf;
    ASSERT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
    CFont font;
    // The extent depends on the selected font, so the label has to be measured in its own font and
    // not in the default one.
    ASSERT_TRUE(q.CreateLabelFont(font, &mf, 0));
    CFont* old = mf.SelectObject(&font);
    const RECT box = TextBox(*label, mf.GetTextExtent(label->text));
    // The font is taken out again before it is destroyed at the end of the iteration.
    mf.SelectObject(old);
    DeleteEnhMetaFile(mf.CloseEnhanced());
    // Without axes the label touches the upper edge; with them it keeps 8 pixels free for the
    // ticks.
    EXPECT_EQ(box.top, axes ? 8 : 0);
    EXPECT_GE(box.left, rc.left);
    EXPECT_LE(box.right, rc.right);
  }
  settings->m_bShowAxes = FALSE;
}

TEST_F(ContourWindowTest, CtrlArrowsResizeTheSelectedSegmentAndDeleteRemovesTheSelection) {
  QWidget* w = QWndImpl::FromHandle(window->m_hWnd)->client.data();
  // Left and right move the start of the segment, up and down its end, each towards lower or
  // higher samples.
  struct {
    UINT key;
    int startMoves, endMoves;  // sign of the change
  } cases[] = {{VK_LEFT, -1, 0}, {VK_RIGHT, 1, 0}, {VK_UP, 0, 1}, {VK_DOWN, 0, -1}};
  for (const auto& c : cases) {
    A().m_Segments.clear();
    CSegment& s = AddSegment(40, 60);
    s.m_bSelected = TRUE;
    const CRealPoint centre = settings->m_ptCentre;
    {
      // With Ctrl held the arrows act on the segment; without it the same keys would move the
      // view.
      CHeldKeys keys(w, Qt::ControlModifier);
      window->SendMessage(WM_KEYDOWN, c.key, 1);
    }
    // Read from the list again, not through s, which would dangle if the key had rebuilt the list.
    const CSegment& after = A().m_Segments[0];
    // Just the direction is compared, so the test does not depend on how many samples one key
    // press moves the end.
    auto sign = [](int d) { return (d > 0) - (d < 0); };
    EXPECT_EQ(sign(after.m_nStartIndex - 40), c.startMoves) << c.key;
    EXPECT_EQ(sign(after.m_nEndIndex - 60), c.endMoves) << c.key;
    EXPECT_EQ(settings->m_ptCentre.x, centre.x) << "the view stays";
  }
  // Delete: the selected elements no dimension uses, then the selected dimensions
  A().m_Segments.clear();
  BuildScene();
  A().m_Segments.back().m_bSelected = TRUE;  // used by the angle
  A().m_ContourPoints[0].m_bSelected = TRUE;
  window->GetQuotation(2).m_bSelected = TRUE;
  // Taken after the scene is complete, so that the counts below show what the key alone removed.
  const size_t segments = A().m_Segments.size(), points = A().m_ContourPoints.size();
  window->SendMessage(WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(A().m_ContourPoints.size(), points - 1);
  EXPECT_EQ(A().m_Segments.size(), segments);
  ASSERT_EQ(window->GetQuotationCount(), 2);
  // The horizontal dimension and the angle keep their places; the radius, which was selected at
  // index 2, is the one that went.
  EXPECT_EQ(window->GetQuotation(1).m_nKind, CContourQuotation::KIND_ANGLE);
}

TEST_F(ContourWindowTest, PanningTakesInTheMovesAlreadyQueued) {
  settings->SetView(CRealPoint(5, 1), CRealPoint(10, 4));
  Send(WM_MBUTTONDOWN, MK_MBUTTON, POINT{100, 100});
  // moves queued meanwhile are taken in by the first handled one: none is left for later, none is
  // counted twice, and the view ends under the last cursor position (450, 200)
  for (int x : {300, 400, 450}) window->PostMessage(WM_MOUSEMOVE, MK_MBUTTON, Pt(x, 200));
  // This move is sent, so it is handled at once, ahead of the three posted ones still waiting in
  // the queue.
  Send(WM_MOUSEMOVE, MK_MBUTTON, POINT{150, 50});
  MSG left{};
  // Looks without removing, so the check itself cannot be what empties the queue.
  EXPECT_FALSE(::PeekMessage(&left, window->m_hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE | PM_NOYIELD));
  // Handles whatever else is waiting: a move counted twice would shift the centre again before the
  // values are compared.
  QProcessPendingMessages();
  // The whole way from the press counts: 450 - 100 = 350 pixels are 7 mm, so x ends at 5 - 7 = -2;
  // 200 - 100 = 100 pixels down are 1.6 mm, so y ends at 2.6.
  EXPECT_NEAR(settings->m_ptCentre.x, 5 - 350 / 50.0, 1e-12);
  EXPECT_NEAR(settings->m_ptCentre.y, 1 + 100 / 62.5, 1e-12);
  // a move without the middle button pans nothing
  Send(WM_MOUSEMOVE, 0, POINT{300, 150});
  EXPECT_NEAR(settings->m_ptCentre.x, -2, 1e-12);
}

TEST_F(ContourWindowTest, DrawnIntoAPrinterPageAtItsResolution) {
  BuildScene();
  // a page of 600 dots per inch: the window's rectangle in screen pixels scaled by 600 / 96
  QImage page(4400, 2200, QImage::Format_RGB32);
  page.fill(qRgb(200, 220, 240));
  CDC dc;
  ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&page, 600, page.width(), page.height())));
  // A precondition of the test: the context has to present itself as a printer for the scaling to
  // be exercised.
  ASSERT_TRUE(dc.IsPrinting());
  CRect before;
  dc.GetClipBox(&before);
  // Given in screen pixels, as for a bitmap; the window has to convert it to the resolution of the
  // page.
  const RECT target{100, 80, 600, 330};
  window->SendMessage(CContourWindow::WM_DRAW_INTO, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(&target));
  CRect after;
  dc.GetClipBox(&after);
  EXPECT_EQ(before, after);  // the page's clipping comes back
  dc.Detach();
  // Each edge times 600 / 96 = 6.25: 100 gives 625, 80 gives 500, 600 gives 3750, and 330 gives
  // 2062.5, cut to 2062.
  const CRect scaled(625, 500, 3750, 2062);
  EXPECT_TRUE(page.save(QString::fromStdString(DialogPicture("contour_window_printed"))));
  int outside = 0, insideRight = 0;
  // Looking at every third pixel both ways is a ninth of the work and still finds lines and areas
  // that stray outside.
  for (int y = 0; y < page.height(); y += 3)
    for (int x = 0; x < page.width(); x += 3) {
      // The background the window paints counts as drawn too, since it replaces the colour the
      // page was filled with.
      const bool drawn = page.pixel(x, y) != qRgb(200, 220, 240);
      if (!scaled.PtInRect(CPoint(x, y))) outside += drawn;
      else if (x > 3500) insideRight += drawn;
    }
  EXPECT_EQ(outside, 0);
  // Only the last 250 columns of the scaled rectangle are counted here; contents drawn at screen
  // size would end at column 600 and leave them empty.
  EXPECT_GT(insideRight, 100);  // the contents reach the scaled right edge
}
