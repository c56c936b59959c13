// The page view's context menus in a started program: which of the frame, selection and page menus a
// right click shows, and the state each menu is shown in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "KXMenu.h"
#include "MenuPopup.h"
#include "MetrologyReserve.h"
#include "Preferences.h"
#include "frame_placing.h"
#include "program_child.h"
#include "resource.h"

namespace page_context_menus_test {

// Adds only the activatable flag to its base, so frames can be placed without any study content.
class CPlainFrame : public CMetrologyReserve {
 public:
  CPlainFrame() { m_bActivatable = TRUE; }
};

// Heights of the three menus as the platform lays them out: they tell which one is shown.
int g_heights[3];
// Index i means the same menu here, in kMenus and in g_heights; reordering one of them alone would
// report a wrong name.
const char* const kNames[] = {"frame", "selection", "page"};
constexpr UINT kMenus[] = {IDR_FRAME_CONTEXT, IDR_SELECTION_CONTEXT, IDR_PAGE_CONTEXT};

// Right clicks at a page point and returns the name of the menu that opened, "none" if no popup
// was up, or the raw height if it matches no known menu.
std::string RightClick(CKXView* view, CPoint page, const char* picture = nullptr) {
  CPoint screen = view->PageToClient(page);
  view->ClientToScreen(&screen);
  int height = -1;
  bool fired = false;
  // The timer is armed before the message is sent, because an open menu runs its own event loop
  // and holds up SendMessage. The callback fires inside that loop, measures the popup and closes
  // it.
  QTimer::singleShot(50, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      height = popup->height();
      if (picture) popup->grab().toImage().save(QCoreApplication::applicationDirPath() + "/" + picture);
    }
    // Set whether or not a popup was found, so the wait below ends even when no menu opened. The
    // callback holds references to locals, so the function must not return before this has run.
    fired = true;
    EndMenu();
  });
  // WM_CONTEXTMENU carries screen coordinates, hence the two conversions of the page point above.
  view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(screen.x, screen.y));
  while (!fired) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
  if (height < 0) return "none";
  // The first menu within 4 pixels wins, so menus of nearly equal height could not be told apart.
  for (int i = 0; i < 3; ++i)
    if (std::abs(g_heights[i] - height) <= 4) return kNames[i];  // the popup's border
  return "height " + std::to_string(height);
}

// Gives one letter per id, in the order asked: x not in the menu, g greyed, c checked, e enabled.
// "egege" for the order items thus means that Shuffle Down and Send to Back are greyed.
std::string States(CKXView* view, UINT nMenu, CReserve* frame, std::initializer_list<UINT> ids) {
  CKXMenu menu;
  if (!CMainFrame::PrepareContextMenu(menu, nMenu, view, frame)) return "not loaded";
  std::string s;
  for (UINT id : ids) {
    const UINT state = menu.GetMenuState(id, MF_BYCOMMAND);
    // A missing item yields -1, which has all bits set, so it is tested before the masks;
    // otherwise it would read as greyed. Grey also hides a check mark.
    s += state == static_cast<UINT>(-1) ? 'x' : (state & MF_GRAYED) ? 'g' : (state & MF_CHECKED) ? 'c' : 'e';
  }
  return s;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = dynamic_cast<CKXView*>(main->GetActiveView());
  if (!doc || !view) std::_Exit(4);
  // RightClick compares against these heights, so they must be filled in before the first click.
  for (int i = 0; i < 3; ++i) {
    CKXMenu menu;
    CMainFrame::PrepareContextMenu(menu, kMenus[i], view, nullptr);
    g_heights[i] = QRenderPopupMenu(::GetSubMenu(menu.m_hMenu, 0), main->m_hWnd).height();
  }
  // The frame placed last lies on top. The back frame can therefore only move up, the front one
  // only down, and the middle one both ways.
  CReserve* back = PlaceFrame(doc, view, new CPlainFrame, CRect(40, 40, 200, 160));
  CReserve* middle = PlaceFrame(doc, view, new CPlainFrame, CRect(240, 40, 400, 160));
  CReserve* front = PlaceFrame(doc, view, new CPlainFrame, CRect(40, 200, 200, 320));
  // The first point lies outside all three rectangles; each of the others lies inside just one.
  const CPoint empty(300, 400), inBack(100, 100), inMiddle(300, 100), inFront(100, 250);

  // Order items: Shuffle Up, Shuffle Down, Bring to the Front, Send to Back, then Duplicate.
  const std::initializer_list<UINT> order = {ID_RESERVE_SHUFFLE_UP, ID_RESERVE_SHUFFLE_DOWN, ID_RESERVE_BRING_TO_FRONT,
                      ID_RESERVE_SEND_TO_BACK, ID_DUPLICATE_RESERVES};
  std::fprintf(stderr, "states: back=%s middle=%s front=%s\n", States(view, IDR_FRAME_CONTEXT, back, order).c_str(),
               States(view, IDR_FRAME_CONTEXT, middle, order).c_str(), States(view, IDR_FRAME_CONTEXT, front, order).c_str());
  GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = TRUE;
  // Kept as a string before the preference is switched off, because the check mark is read when
  // the menu is prepared.
  const std::string gridOn = States(view, IDR_PAGE_CONTEXT, nullptr, {ID_USE_MAGNETIC_GRID, ID_PAGES_INFO, ID_APPEND_PAGE});
  GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = FALSE;
  std::fprintf(stderr, "page: on=%s off=%s\n", gridOn.c_str(),
               States(view, IDR_PAGE_CONTEXT, nullptr, {ID_USE_MAGNETIC_GRID, ID_PAGES_INFO, ID_APPEND_PAGE}).c_str());

  std::string shown = RightClick(view, empty, "page_context_menu.png");
  // Only the back frame is selected now, so a click in it gives the frame menu, while a click in
  // the unselected middle frame gives none.
  view->SelectReserve(back, FALSE);
  shown += " " + RightClick(view, inBack, "frame_context_menu.png");
  shown += " " + RightClick(view, inMiddle);
  // TRUE adds to the selection: with two frames selected, a click in one of them gives the
  // selection menu.
  view->SelectReserve(middle, TRUE);
  shown += " " + RightClick(view, inMiddle, "selection_context_menu.png");
  shown += " " + RightClick(view, inFront);
  // The same empty place gave the page menu before; in a locked document it gives none. This comes
  // last because the lock stays on.
  doc->m_bLocked = TRUE;
  shown += " " + RightClick(view, empty);
  std::fprintf(stderr, "shown: %s\n", shown.c_str());
}

}  // namespace page_context_menus_test

TEST(PageContextMenus, TheClickedPlaceAndTheSelectionChooseTheMenu) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-page-menus-", "run");
  // The child's stderr is matched as a regular expression; "(.*\n)*" lets other lines stand
  // between the states and the clicks.
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { page_context_menus_test::Drive(app); }),
              testing::ExitedWithCode(0),
              "states: back=egege middle=eeeee front=gegee\n"
              "page: on=cxe off=exe\n(.*\n)*"
              "shown: page frame none selection none none\n");
  std::filesystem::remove_all(registry);
}
