// Every registered study frame class in a started program: an entry picked from each popup of its
// context menu, with the popup really open (keys to the menu as a user presses them), must change the
// setting of that popup and no other, exactly as the same pick made with the popup named beforehand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "MenuPopup.h"
#include "PageViewHost.h"
#include "ParameterTestProfiles.h"
#include "Registry.h"
#include "Reserve.h"
#include "ReserveClassTable.h"
#include "TestInput.h"
#include "program_child.h"
#include "resource.h"

namespace frame_popup_picks_test {

using TSettings = std::map<std::u16string, std::vector<BYTE>>;

// What the frame saves as its settings, read back value by value.
TSettings Settings(CReserve* frame, const char16_t* profile) {
  frame->SaveSettings(TRUE, profile);
  TSettings values;
  CWinApp* app = AfxGetApp();
  HKEY key = app ? app->GetSectionKey(profile) : nullptr;
  if (!key) return values;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    DWORD nameLength = 256, type = 0, size = 65536;
    std::vector<BYTE> data(size);
    if (RegEnumValue(key, i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    data.resize(size);
    values[std::u16string(name, nameLength)] = data;
  }
  RegCloseKey(key);
  return values;
}

// Names whose values differ between two readings.
std::vector<std::u16string> Changed(const TSettings& before, const TSettings& after) {
  std::vector<std::u16string> names;
  for (const auto& [name, value] : after) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != value) names.push_back(name);
  }
  return names;
}

// A failed check shows in the program's error output too, which is all the parent sees of it.
void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ADD_FAILURE() << what;
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string Names(const std::vector<std::u16string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : ",") + Narrow(n);
  return s.empty() ? "nothing" : s;
}

void Press(int key) {
  if (QWidget* popup = QApplication::activePopupWidget()) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(popup, &down);
  }
  QCoreApplication::processEvents();
}

// Key presses (Down skips separators only) that reach item i of a menu from no highlight.
int DownsTo(CMenu& menu, int index) {
  int n = 0;
  for (int i = 0; i <= index; ++i)
    if (!IsMenuSeparatorAt(menu, i)) ++n;
  return n;
}

void MakeActive(CKXView* view, CReserve* frame) {
  view->GetSelection().RemoveAll();
  view->DeactivateActiveReserve();
  frame->Activate(0);
  // The study bar shows the active frame's toolbar, as after a click.
  if (IPageViewHost* host = GetPageViewHost()) host->UpdateToolBarForReserve(view);
}

// Runs the keys of a pick from the menu's own loop, where a user's keys are handled. The timer may also
// fire while a progress window polls its own messages (a 3-D frame redrawn under the menu): input for
// any other window waits for the end of that poll, so the keys would reach the menu only after the
// pick was judged; it tries again once the poll is over.
void WhenKeysAreHandled(int nDelay, const std::function<void()>& keys) {
  QTimer::singleShot(nDelay, [keys] {
    if (QTestInputWaits()) WhenKeysAreHandled(20, keys);
    else keys();
  });
}

// An entry of a popup of picks to choose: one that is enabled and not checked (the current one), from
// the tenth on where the popup is that long (the first colours are the frames' usual ones).
int EntryToPick(CKXMenu* popup) {
  const int n = popup->GetItemCount();
  auto usable = [&](int i) {
    const UINT state = popup->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
    const UINT id = popup->GetMenuItemID(i);
    return !(state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) && !IsMenuSeparatorAt(*popup, i) &&
           id >= KX_FIRST_AUTO_COMMAND && id < KX_FIRST_AUTO_COMMAND + 1000;
  };
  for (int i = std::min(9, n - 1); i < n; ++i)
    if (i >= 0 && usable(i)) return static_cast<int>(popup->GetMenuItemID(i) - KX_FIRST_AUTO_COMMAND);
  for (int i = std::min(9, n - 1) - 1; i >= 0; --i)
    if (usable(i)) return static_cast<int>(popup->GetMenuItemID(i) - KX_FIRST_AUTO_COMMAND);
  return -1;
}

// The frame's context menu opened by the page view; in it the popup at title position nTitle opened
// and one of its entries chosen, all with keys: that entry (-1 when none could be).
int PickThroughContextMenu(CKXView* view, CReserve* frame, int nTitle) {
  // In front of the others, so that the right click lands on it.
  CReserveList& frames = frame->m_pDocument->m_Reserves;
  if (POSITION pos = frames.Find(frame)) {
    frames.RemoveAt(pos);
    frames.AddTail(frame);
  }
  MakeActive(view, frame);
  CKXMenu& top = *frame->m_pMenu;
  CMenu* sub = top.GetSubMenu(nTitle);
  int nEntry = -1;
  bool fired = false;
  WhenKeysAreHandled(50, [&] {
    for (int k = DownsTo(top, nTitle); k > 0; --k) Press(Qt::Key_Down);
    Press(Qt::Key_Right);
    // The entry is chosen in the popup as it opened, with the states its frame gave it then.
    auto* open = dynamic_cast<CKXMenu*>(sub);
    nEntry = open ? EntryToPick(open) : -1;
    if (nEntry >= 0) {
      for (int k = DownsTo(*sub, nEntry); k > 0; --k) Press(Qt::Key_Down);
      Press(Qt::Key_Return);
    }
    fired = true;
    // A menu the keys did not close is closed without a pick (and the checks then fail).
    if (QApplication::activePopupWidget()) EndMenu();
  });
  CPoint at = view->PageToClient(frame->m_rect.CenterPoint());
  view->ClientToScreen(&at);
  view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(at.x, at.y));
  while (!fired) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QProcessPendingMessages();
  return nEntry;
}

// The same pick with the popup named beforehand, as the frame's own tests make it.
void PickNamed(CKXView* view, CReserve* frame, UINT nPopup, int nEntry) {
  MakeActive(view, frame);
  frame->m_nPendingFillInCommand = nPopup;
  GetMainFrame()->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + nEntry);
  QProcessPendingMessages();
}

// The popup's command given to the frame as its study-bar button gives it: the frame drops the popup
// under the button and an entry of it is chosen with keys. That entry, or -1 when none was shown.
int PickThroughDropDown(CKXView* view, CReserve* frame, UINT nPopup) {
  MakeActive(view, frame);
  int nEntry = -1;
  bool fired = false;
  WhenKeysAreHandled(50, [&] {
    HMENU shown = nullptr;
    QTrackedPopupMenu(&shown);
    auto* popup = dynamic_cast<CKXMenu*>(shown ? CMenu::FromHandle(shown) : nullptr);
    nEntry = popup ? EntryToPick(popup) : -1;
    if (nEntry >= 0) {
      for (int k = DownsTo(*popup, nEntry); k > 0; --k) Press(Qt::Key_Down);
      Press(Qt::Key_Return);
    }
    fired = true;
    if (QApplication::activePopupWidget()) EndMenu();
  });
  GetMainFrame()->SendMessage(WM_COMMAND, nPopup);
  if (!fired) {
    // The command dropped nothing: the timer has nothing to answer.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  }
  while (!fired) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QProcessPendingMessages();
  return nEntry;
}

CReserve* NewFrame(CMainFrame* main, CKXDocument* doc, UINT nCommand) {
  const int before = static_cast<int>(doc->m_Reserves.GetCount());
  main->SendMessage(WM_COMMAND, nCommand);
  QProcessPendingMessages();
  if (static_cast<int>(doc->m_Reserves.GetCount()) <= before) return nullptr;
  return doc->m_Reserves.GetTail();
}

struct TKind {
  int nKind;
  const char* pszName;
  std::function<CKXObject*()> make;
};

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  const TKind kinds[] = {
      {1, "profile",
       [] {
         CKXMatrix16* p = MakeTestProfile(4001, 1.0, 1.0, [](int i) { return 800.0 * ((i % 200) < 100 ? 1 : -1) + (i % 37) * 9.0; }).release();
         p->SetName(u"Popups");
         return p;
       }},
      {2, "surface",
       [] {
         // A few points not measured: their colour popup is offered only then.
         CKXMatrix16* m = program_child::Filled(new CKXMatrix16(60, 40), u"Popups");
         m->NewMask();
         m->GetMask()->Fill(MASK_MEASURED);
         for (int y = 10; y < 14; ++y)
           for (int x = 20; x < 24; ++x) m->GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
         return m;
       }},
  };
  int popupsTried = 0;
  for (const TKind& kind : kinds) {
    CKXObject* studiable = kind.make();
    doc->AddToBank(nullptr, studiable, FALSE);
    for (UINT command : ListReserveClassCommands(kind.nKind)) {
      doc->m_pCurrentStudiable = studiable;
      CReserve* shown = NewFrame(main, doc, command);
      CReserve* named = NewFrame(main, doc, command);
      if (!shown || !named) continue;  // a study this studiable does not offer
      const std::string cls = std::string(kind.pszName) + " " + shown->GetRuntimeClass()->m_lpszClassName;
      MakeActive(view, shown);
      if (!shown->m_pMenu || !shown->m_pMenu->m_hMenu) continue;
      // The popups of picks and their entries, read once: the menu is rebuilt on every activation.
      std::vector<std::pair<int, UINT>> popups;
      for (int i = 0; i < static_cast<int>(shown->m_pMenu->GetMenuItemCount()); ++i)
        if (CKXMenu* sub = shown->FindOwnPopup(::GetSubMenu(shown->m_pMenu->m_hMenu, i)))
          if (sub->m_nMenuId != 0 && EntryToPick(sub) >= 0) popups.emplace_back(i, sub->m_nMenuId);
      for (const auto& [title, id] : popups) {
        MakeActive(view, shown);
        CKXMenu* sub = shown->FindOwnPopup(::GetSubMenu(shown->m_pMenu->m_hMenu, title));
        if (!sub) continue;
        // The menu is built anew on every activation: what the checks need of it is read now.
        const int entries = sub->GetItemCount();
        doc->SetModifiedFlag(FALSE);
        const TSettings shownBefore = Settings(shown, u"Popups\\Shown");
        const TSettings namedBefore = Settings(named, u"Popups\\Named");
        const int entry = PickThroughContextMenu(view, shown, title);
        if (entry < 0) continue;  // every entry disabled while it is open
        const bool modified = doc->IsModified() != FALSE;
        PickNamed(view, named, id, entry);
        ++popupsTried;
        const auto shownChanged = Changed(shownBefore, Settings(shown, u"Popups\\Shown"));
        const auto namedChanged = Changed(namedBefore, Settings(named, u"Popups\\Named"));
        const std::string what = cls + " popup " + std::to_string(id) + " entry " + std::to_string(entry);
        // A popup whose pick leaves the saved settings alone (a view-only choice) still must match.
        Check(Names(shownChanged) == Names(namedChanged),
              what + ": " + Names(shownChanged) + " changed, not " + Names(namedChanged));
        Check(shown->m_nPendingFillInCommand == 0, what + ": the pick left its popup pending");
        Check(namedChanged.empty() || modified, what + ": the document is not marked modified");
        // Bad picks change nothing: one whose popup is not known any more (its menu was closed by
        // another window, the pick comes later), one beyond the popup's entries.
        const TSettings settled = Settings(named, u"Popups\\Named");
        MakeActive(view, named);
        GetMainFrame()->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + (entry == 0 ? 1 : 0));
        QProcessPendingMessages();
        PickNamed(view, named, id, entries + 3);
        const auto badChanged = Changed(settled, Settings(named, u"Popups\\Named"));
        Check(badChanged.empty(), what + ": a bad pick changed " + Names(badChanged));
        // The same popup dropped from the study bar's button of its command, where the bar has one.
        MakeActive(view, shown);
        CKXToolBar& bar = GetMainFrame()->GetStudyToolBar();
        if (bar.m_hWnd && (bar.GetStyle() & WS_VISIBLE) && bar.CommandToIndex(id) >= 0) {
          const TSettings shownAgain = Settings(shown, u"Popups\\Shown");
          const TSettings namedAgain = Settings(named, u"Popups\\Named");
          const int dropped = PickThroughDropDown(view, shown, id);
          if (dropped >= 0) {
            PickNamed(view, named, id, dropped);
            const auto a = Changed(shownAgain, Settings(shown, u"Popups\\Shown"));
            const auto b = Changed(namedAgain, Settings(named, u"Popups\\Named"));
            Check(Names(a) == Names(b), what + " from the study bar: " + Names(a) + " changed, not " + Names(b));
            std::fprintf(stderr, "%s from the study bar, entry %d: %s\n", what.c_str(), dropped, Names(a).c_str());
          }
        }
      }
      view->DeactivateActiveReserve();
      view->GetSelection().RemoveAll();
      doc->RemoveReserve(shown);
      doc->RemoveReserve(named);
    }
  }
  Check(popupsTried > 0, "no popup was tried");
}

}  // namespace frame_popup_picks_test

TEST(FramePopupPicks, EachPopupOfEachStudyFrameChangesItsOwnSetting) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-popup-picks-", "run");
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { frame_popup_picks_test::Drive(app); }),
              testing::ExitedWithCode(0), "");
  std::filesystem::remove_all(registry);
}
