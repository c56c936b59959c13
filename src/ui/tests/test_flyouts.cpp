// Study toolbar flyouts: a click on a bound button runs its command and then drops the flyout of its
// variants; a variant picked there takes the button's image and command; the hover mark on bound
// buttons and its removal; where the flyout opens near the work area's edges.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <vector>

#include "AppGui.h"
#include "DocView.h"
#include "GdiQt.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "MenuPopup.h"
#include "Resources.h"
#include "TestInput.h"
#include "WinApp.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

std::vector<UINT> g_flyoutCommands;

class CFlyoutFrame : public CFrameWnd {
 public:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam);
    if (id >= ID_FRAME_COLOR && id <= ID_FRAME_FREE_RESIZING + 100) {
      g_flyoutCommands.push_back(id);
      return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
  }
};

// The frame toolbar (363) docked in a frame; its "all sides" button offers the variants of the master
// page's frame toolbar (401).
struct FlyoutFixture {
  CWinApp app{u"Flyouts"};
  CFlyoutFrame* frame = new CFlyoutFrame;
  CKXToolBar bar;
  explicit FlyoutFixture(UINT nDockSide = AFX_IDW_DOCKBAR_TOP, CRect place = CRect(100, 100, 700, 500)) {
    QEnsureApplication();
    EXPECT_TRUE(frame->Create(nullptr, u"flyouts", WS_OVERLAPPEDWINDOW, place));
    frame->MoveWindow(&place);
    frame->ShowWindow(SW_SHOW);
    app.m_pMainWnd = frame;
    EXPECT_TRUE(bar.CreateEx(frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), 0xE810));
    EXPECT_TRUE(bar.LoadToolBar(IDR_FRAME_TOOLBAR));
    bar.SetBarStyle(bar.GetBarStyle() | CBRS_FLYBY);
    bar.EnableDocking(CBRS_ALIGN_ANY);
    frame->EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&bar, nDockSide);
    frame->RecalcLayout();
    bar.AddFloatToolbarRef(ID_FRAME_ALL_SIDES, IDR_MASTERPAGE_FRAME_TOOLBAR);
    g_flyoutCommands.clear();
  }
  ~FlyoutFixture() {
    bar.DestroyWindow();
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
  }
  LPARAM Centre(CWnd& wnd, int nIndex) {
    CRect r;
    static_cast<CToolBar&>(wnd).GetItemRect(nIndex, &r);
    return MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y);
  }
  void Click(int nIndex) {
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Centre(bar, nIndex));
    bar.SendMessage(WM_LBUTTONUP, 0, Centre(bar, nIndex));
  }
  CKXFloatToolbar* OpenFlyout(int nIndex) {
    Click(nIndex);
    QTestPumpUntil([&] { return bar.GetFloatToolbar() != nullptr; }, 2000);
    return bar.GetFloatToolbar();
  }
};

QImage ImageOf(CImageList* images, int nImage) {
  HICON icon = images->ExtractIcon(nImage);
  QImage image = icon ? QGdiImageFromIcon(icon).convertToFormat(QImage::Format_ARGB32) : QImage();
  if (icon) ::DestroyIcon(icon);
  return image;
}

QImage ImageInResource(UINT nToolbarId, UINT nCommand) {
  CToolBar bar;
  EXPECT_TRUE(bar.CreateEx(AfxGetApp()->m_pMainWnd, TBSTYLE_FLAT, WS_CHILD, CRect(0, 0, 0, 0), 0xE811));
  EXPECT_TRUE(bar.LoadToolBar(nToolbarId));
  UINT id = 0, style = 0;
  int image = -1;
  bar.GetButtonInfo(bar.CommandToIndex(nCommand), id, style, image);
  QImage result = ImageOf(bar.GetImageList(), image);
  bar.DestroyWindow();
  return result;
}

constexpr int kAllSides = 3;  // index of ID_FRAME_ALL_SIDES in toolbar 363, one separator before it

}  // namespace

TEST(Flyouts, AClickRunsTheCommandThenDropsTheVariantsAndAPickTakesTheButton) {
  FlyoutFixture fx;
  const QImage accept = ImageInResource(IDR_MASTERPAGE_FRAME_TOOLBAR, ID_FRAME_ACCEPT_OVERLAP);
  // An unbound button runs its command and opens nothing.
  fx.Click(4);
  QTestPumpUntil([] { return false; }, 50);
  EXPECT_EQ(g_flyoutCommands, std::vector<UINT>{ID_FRAME_LEFT});
  EXPECT_EQ(fx.bar.GetFloatToolbar(), nullptr);
  g_flyoutCommands.clear();

  CKXFloatToolbar* flyout = fx.OpenFlyout(kAllSides);
  EXPECT_EQ(g_flyoutCommands, std::vector<UINT>{ID_FRAME_ALL_SIDES});
  ASSERT_NE(flyout, nullptr);
  EXPECT_EQ(flyout->GetItemID(15), static_cast<UINT>(ID_FRAME_ACCEPT_OVERLAP));
  // One column, dropped from the button's lower left corner, without caption.
  CRect button, box;
  fx.bar.GetItemRect(kAllSides, &button);
  fx.bar.ClientToScreen(&button);
  flyout->GetParent()->GetWindowRect(&box);
  EXPECT_EQ(box.TopLeft(), CPoint(button.left, button.bottom));
  EXPECT_GT(box.Height(), box.Width());
  EXPECT_EQ(flyout->GetParent()->GetStyle() & WS_CAPTION, 0u);
  QSaveWindowPicture(flyout->GetParent()->m_hWnd,
                     (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "flyout_open.png").c_str());

  g_flyoutCommands.clear();
  flyout->SendMessage(WM_MOUSEMOVE, 0, fx.Centre(*flyout, 15));
  EXPECT_EQ(flyout->GetHotButtonCommand(), static_cast<UINT>(ID_FRAME_ACCEPT_OVERLAP));
  flyout->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, fx.Centre(*flyout, 15));
  flyout->SendMessage(WM_LBUTTONUP, 0, fx.Centre(*flyout, 15));
  EXPECT_EQ(g_flyoutCommands, std::vector<UINT>{ID_FRAME_ACCEPT_OVERLAP});
  EXPECT_EQ(fx.bar.GetItemID(kAllSides), static_cast<UINT>(ID_FRAME_ACCEPT_OVERLAP));
  EXPECT_EQ(ImageOf(fx.bar.GetImageList(), kAllSides - 1), accept);
  // The binding follows the new command; message 1124 closed the flyout.
  EXPECT_EQ(fx.bar.FindFloatToolbarRefByCommand(ID_FRAME_ALL_SIDES), nullptr);
  ASSERT_NE(fx.bar.FindFloatToolbarRefByCommand(ID_FRAME_ACCEPT_OVERLAP), nullptr);
  EXPECT_EQ(fx.bar.FindFloatToolbarRefByToolbar(IDR_MASTERPAGE_FRAME_TOOLBAR)->nCommandId, ID_FRAME_ACCEPT_OVERLAP);
  QTestPumpUntil([&] { return fx.bar.GetFloatToolbar() == nullptr; }, 2000);
  EXPECT_EQ(fx.bar.GetFloatToolbar(), nullptr);
  EXPECT_EQ(fx.bar.GetPendingFlyoutId(), -1);

  // The button opens the same variants again; 1124 from another window closes nothing, the
  // flyout's own closes it.
  flyout = fx.OpenFlyout(kAllSides);
  ASSERT_NE(flyout, nullptr);
  fx.bar.SendMessage(WM_KX_CLOSE_FLYOUT, 0, reinterpret_cast<LPARAM>(fx.frame->m_hWnd));
  EXPECT_EQ(fx.bar.GetFloatToolbar(), flyout);
  fx.bar.SendMessage(WM_KX_CLOSE_FLYOUT, 0, reinterpret_cast<LPARAM>(flyout->m_hWnd));
  EXPECT_EQ(fx.bar.GetFloatToolbar(), nullptr);
  fx.bar.RemoveAllFloatToolbarRefs();
  EXPECT_EQ(fx.bar.FindFloatToolbarRefByToolbar(IDR_MASTERPAGE_FRAME_TOOLBAR), nullptr);
}

// The pointer moving on after the click, to another button or off the bar, before the flyout had
// its turn: the flyout still opens, once, and stays open.
TEST(Flyouts, ThePointerMovingOnRightAfterTheClickDoesNotLoseTheFlyout) {
  struct Case {
    const char* name;
    UINT nMessage;
    int nIndex;  // where the pointer goes, -1 for none
  } cases[] = {
      {"to another button", WM_MOUSEMOVE, 4},
      {"off the bar", WM_MOUSELEAVE, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlyoutFixture fx;
    fx.bar.SendMessage(WM_MOUSEMOVE, 0, fx.Centre(fx.bar, kAllSides));
    fx.Click(kAllSides);
    fx.bar.SendMessage(c.nMessage, 0, c.nIndex >= 0 ? fx.Centre(fx.bar, c.nIndex) : 0);
    QTestPumpUntil([&] { return fx.bar.GetFlyoutsOpened() > 0; }, 2000);
    EXPECT_EQ(fx.bar.GetFlyoutsOpened(), 1);
    QTestPumpUntil([] { return false; }, 100);  // what a late focus or activation change would do
    EXPECT_NE(fx.bar.GetFloatToolbar(), nullptr) << "the flyout closed as it opened";
    EXPECT_EQ(fx.bar.GetFlyoutsOpened(), 1);
  }
}

TEST(Flyouts, TheHoverMarkIsARedCornerOnBoundButtonsOnlyAndGoesWithTheCursor) {
  FlyoutFixture fx;
  CImageList* images = fx.bar.GetImageList();
  const int image = kAllSides - fx.bar.CountSeparatorsBefore(kAllSides);
  ASSERT_EQ(image, 2);
  const QImage before = ImageOf(images, image);
  fx.bar.SendMessage(WM_MOUSEMOVE, 0, fx.Centre(fx.bar, kAllSides));
  EXPECT_EQ(fx.bar.GetHoverIndex(), kAllSides);
  const QImage marked = ImageOf(images, image);
  const int w = marked.width(), h = marked.height();
  ASSERT_EQ(QSize(w, h), QSize(16, 15));
  // The red inside of the triangle (w-7, h-2), (w-2, h-2), (w-2, h-7); black round it; the rest kept.
  auto inInner = [&](int x, int y) { return x <= w - 2 && y <= h - 2 && (x - (w - 7)) + (y - (h - 7)) >= 5; };
  auto inOuter = [&](int x, int y) { return x <= w - 1 && y <= h - 1 && (x - (w - 9)) + (y - (h - 9)) >= 8; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = marked.pixel(x, y);
      if (inInner(x, y))
        EXPECT_EQ(p, qRgb(255, 0, 0)) << x << "," << y;
      else if (inOuter(x, y))
        EXPECT_EQ(p, qRgb(0, 0, 0)) << x << "," << y;
      else
        EXPECT_EQ(p, before.pixel(x, y)) << x << "," << y;
    }
  }
  // An unbound button: the image comes back exactly and nothing is marked.
  fx.bar.SendMessage(WM_MOUSEMOVE, 0, fx.Centre(fx.bar, 4));
  EXPECT_EQ(fx.bar.GetHoverIndex(), -1);
  EXPECT_EQ(ImageOf(images, image), before);
  // A disabled bound button shows no mark; leaving the bar removes one.
  fx.bar.SendMessage(TB_ENABLEBUTTON, ID_FRAME_ALL_SIDES, FALSE);
  fx.bar.SendMessage(WM_MOUSEMOVE, 0, fx.Centre(fx.bar, kAllSides));
  EXPECT_EQ(fx.bar.GetHoverIndex(), -1);
  fx.bar.SendMessage(TB_ENABLEBUTTON, ID_FRAME_ALL_SIDES, TRUE);
  fx.bar.SendMessage(WM_MOUSEMOVE, 0, fx.Centre(fx.bar, 4));
  fx.bar.SendMessage(WM_MOUSEMOVE, 0, fx.Centre(fx.bar, kAllSides));
  EXPECT_EQ(fx.bar.GetHoverIndex(), kAllSides);
  fx.bar.SendMessage(WM_MOUSELEAVE);
  EXPECT_EQ(fx.bar.GetHoverIndex(), -1);
  EXPECT_EQ(ImageOf(images, image), before);
}

// Near the work area's bottom the flyout opens above the button, 2 pixels clear; from a bar docked
// at the right it opens to the button's left.
TEST(Flyouts, NearTheWorkAreasEdgesTheFlyoutOpensAboveOrLeft) {
  CRect work;
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  struct Case {
    const char* name;
    UINT nDockSide;
    CRect place;
    bool bLeft;  // left of the button rather than above it
  } cases[] = {
      {"flyout_above_bottom_bar.png", AFX_IDW_DOCKBAR_BOTTOM,
       CRect(work.left + 50, work.bottom - 200, work.left + 650, work.bottom), false},
      {"flyout_left_of_right_bar.png", AFX_IDW_DOCKBAR_RIGHT,
       CRect(work.right - 400, work.top + 50, work.right, work.top + 650), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlyoutFixture fx(c.nDockSide, c.place);
    CKXFloatToolbar* flyout = fx.OpenFlyout(kAllSides);
    ASSERT_NE(flyout, nullptr);
    CRect button, box;
    fx.bar.GetItemRect(kAllSides, &button);
    fx.bar.ClientToScreen(&button);
    flyout->GetParent()->GetWindowRect(&box);
    if (c.bLeft) {
      EXPECT_EQ(box.top, button.top);
      EXPECT_EQ(box.right, button.left - 2);
    } else {
      EXPECT_EQ(box.left, button.left);
      EXPECT_EQ(box.bottom, button.top - 2);
    }
    QSaveWindowPicture(flyout->GetParent()->m_hWnd,
                       (std::filesystem::read_symlink("/proc/self/exe").parent_path() / c.name).c_str());
  }
}

namespace {

// The items of a menu as commands and texts.
struct TMenuRow {
  UINT id;
  CString text;
  bool icon;
};

std::vector<TMenuRow> MenuRows(CKXMenu& menu) {
  std::vector<TMenuRow> rows;
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    TPopupDesc* d = GetMenuItemDesc(TRUE, static_cast<UINT>(i), &menu);
    if (!d) {
      ADD_FAILURE() << "no descriptor at " << i;
      continue;
    }
    rows.push_back({menu.GetMenuItemID(i), d->m_strText, d->m_hIcon != nullptr});
  }
  return rows;
}

}  // namespace

TEST(Flyouts, AMenuFromAToolbarHasOneItemPerButtonWithItsCommandTextAndImage) {
  FlyoutFixture fx;
  const UINT toolbars[] = {IDR_FRAME_TOOLBAR, IDR_MASTERPAGE_FRAME_TOOLBAR, IDR_ZOOM_TOOLBAR, IDR_ZOOM_SHAPES_TOOLBAR,
                           IDR_ZOOM_UNITS_TOOLBAR};
  for (UINT toolbar : toolbars) {
    const QRcToolBar* resource = QFindToolBarResource(toolbar);
    ASSERT_TRUE(resource) << toolbar;
    CKXMenuFromToolbar menu;
    ASSERT_TRUE(menu.Fill(toolbar, 0, 0, TRUE, 0)) << toolbar;
    EXPECT_EQ(menu.m_nMenuId, toolbar);
    const std::vector<TMenuRow> rows = MenuRows(menu);
    ASSERT_EQ(rows.size(), resource->nButtons) << toolbar;
    for (UINT i = 0; i < resource->nButtons; ++i) {
      const UINT id = resource->pButtons[i];
      EXPECT_EQ(rows[i].id, id) << toolbar << " item " << i;
      if (id == 0) {
        EXPECT_TRUE(rows[i].text.IsEmpty()) << toolbar << " separator " << i;
        continue;
      }
      // The tooltip part of the command's string, the button's image as icon.
      CString prompt;
      prompt.LoadString(id);
      const int newline = prompt.Find(u'\n');
      EXPECT_EQ(rows[i].text, newline >= 0 ? prompt.Mid(newline + 1) : prompt) << toolbar << " item " << i;
      EXPECT_TRUE(rows[i].icon) << toolbar << " item " << i;
    }
  }
  CKXMenuFromToolbar shapes;
  ASSERT_TRUE(shapes.Fill(IDR_ZOOM_SHAPES_TOOLBAR, 0, 0, TRUE, 4242));
  EXPECT_EQ(shapes.m_nMenuId, 4242u);
  const QImage picture = QRenderPopupMenu(shapes.m_hMenu, fx.frame->m_hWnd, -1);
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(QString::fromStdString(
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "flyout_menu_from_toolbar.png").string())));
  // A toolbar the resources do not have makes no menu.
  CKXMenuFromToolbar missing;
  EXPECT_FALSE(missing.Fill(64999, 0, 0, TRUE, 0));
}
