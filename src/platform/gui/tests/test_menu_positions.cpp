// Menu calls by position answer for the last item and refuse the position one past it, leaving the
// menu as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Menu.h"

namespace {

TEST(MenuPositions, TheLastPositionIsFoundAndOnePastItIsRefused) {
  struct Call {
    const char* what;
    UINT nLast;  // the last position the call answers for (a popup has no command id)
    std::function<bool(HMENU, UINT)> found;  // the call answered as for an item at the position
  };
  const Call calls[] = {
      {"GetMenuItemID", 0, [](HMENU h, UINT n) { return ::GetMenuItemID(h, static_cast<int>(n)) != UINT(-1); }},
      {"GetSubMenu", 1, [](HMENU h, UINT n) { return ::GetSubMenu(h, static_cast<int>(n)) != nullptr; }},
      {"GetMenuState", 1, [](HMENU h, UINT n) { return ::GetMenuState(h, n, MF_BYPOSITION) != UINT(-1); }},
      {"GetMenuString", 1,
       [](HMENU h, UINT n) {
         WCHAR text[16] = {};
         return ::GetMenuString(h, n, text, 16, MF_BYPOSITION) > 0;
       }},
      {"GetMenuItemInfo", 1,
       [](HMENU h, UINT n) {
         MENUITEMINFO mii{};
         mii.cbSize = sizeof mii;
         mii.fMask = MIIM_ID | MIIM_STATE;
         return ::GetMenuItemInfo(h, n, TRUE, &mii) != FALSE;
       }},
      {"EnableMenuItem", 1,
       [](HMENU h, UINT n) { return ::EnableMenuItem(h, n, MF_BYPOSITION | MF_ENABLED) != UINT(-1); }},
      {"CheckMenuItem", 1,
       [](HMENU h, UINT n) { return ::CheckMenuItem(h, n, MF_BYPOSITION | MF_UNCHECKED) != DWORD(-1); }},
      {"ModifyMenu", 1, [](HMENU h, UINT n) { return ::ModifyMenu(h, n, MF_BYPOSITION | MF_STRING, 0, u"Tools") != FALSE; }},
  };
  for (const Call& c : calls)
    for (const bool bRemovedPopup : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (bRemovedPopup ? ", a popup removed" : ", a command removed"));
      // An item, then a popup last; a third item was removed: one past the end must not see what it
      // left behind.
      HMENU hMenu = ::CreateMenu();
      HMENU hPopup = ::CreatePopupMenu(), hRemoved = ::CreatePopupMenu();
      ASSERT_TRUE(::AppendMenu(hPopup, MF_STRING, 12, u"Inner"));
      ASSERT_TRUE(::AppendMenu(hMenu, MF_STRING, 11, u"File"));
      ASSERT_TRUE(::AppendMenu(hMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(hPopup), u"Tools"));
      if (bRemovedPopup)
        ASSERT_TRUE(::AppendMenu(hMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(hRemoved), u"Extra"));
      else
        ASSERT_TRUE(::AppendMenu(hMenu, MF_STRING, 13, u"Extra"));
      ASSERT_TRUE(::RemoveMenu(hMenu, 2, MF_BYPOSITION));
      EXPECT_TRUE(c.found(hMenu, c.nLast));
      EXPECT_FALSE(c.found(hMenu, 2));
      EXPECT_EQ(2, ::GetMenuItemCount(hMenu));
      ::DestroyMenu(hMenu);
      ::DestroyMenu(hRemoved);
    }
  // Removing one past the end removes nothing.
  HMENU hMenu = ::CreatePopupMenu();
  ASSERT_TRUE(::AppendMenu(hMenu, MF_STRING, 11, u"File"));
  EXPECT_FALSE(::RemoveMenu(hMenu, 1, MF_BYPOSITION));
  EXPECT_FALSE(::DeleteMenu(hMenu, 1, MF_BYPOSITION));
  EXPECT_EQ(1, ::GetMenuItemCount(hMenu));
  EXPECT_EQ(11u, ::GetMenuItemID(hMenu, 0));
  ::DestroyMenu(hMenu);
}

}  // namespace
