// Posting to windows through the handler the window layer installs.
#include <gtest/gtest.h>

#include <vector>

#include "WindowMessage.h"

namespace {

struct TPost {
  HWND hWnd;
  UINT nMsg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<TPost> g_posts;
const HWND kGone = reinterpret_cast<HWND>(0x99);

// Records a post and accepts it, except for kGone. It would accept a null window too, so the FALSE
// for nullptr in the test has to come from QPostWindowMessage.
BOOL Queue(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == kGone) return FALSE;  // no longer a window
  g_posts.push_back({hWnd, nMsg, wParam, lParam});
  return TRUE;
}

}  // namespace

TEST(WindowMessage, PostsGoThroughTheInstalledHandler) {
  // The earlier handler is kept and put back at the end, so other tests in the process see no
  // change.
  const QPostMessageHandler previous = QSetPostMessageHandler(nullptr);
  const HWND wnd = reinterpret_cast<HWND>(0x10);
  EXPECT_FALSE(QPostWindowMessage(wnd, 1224, 0, 0));  // no window layer: dropped

  g_posts.clear();
  EXPECT_EQ(QSetPostMessageHandler(&Queue), nullptr);
  EXPECT_TRUE(QPostWindowMessage(wnd, 1225, 3, 4));
  EXPECT_FALSE(QPostWindowMessage(kGone, 1225, 0, 0));
  EXPECT_FALSE(QPostWindowMessage(nullptr, 1225, 0, 0));
  // Of the four posts, the one sent with no handler, the one to kGone and the null one must leave
  // no record.
  ASSERT_EQ(g_posts.size(), 1u);
  EXPECT_EQ(g_posts[0].hWnd, wnd);
  EXPECT_EQ(g_posts[0].nMsg, 1225u);
  EXPECT_EQ(g_posts[0].wParam, 3u);
  EXPECT_EQ(g_posts[0].lParam, 4);
  QSetPostMessageHandler(previous);
}
