// Dropped files reach the window as WM_DROPFILES; the handle lives for the message only.
#include <gtest/gtest.h>

#include "MsgMap.h"
#include "WndImpl.h"

namespace {

// A window that records what a drop delivers: the handler asks for the file count, copies each
// name and takes the drop point while the handle is valid. It also keeps the raw handle, so that
// the test can query it after the message and find no files left.
class CDropWnd : public CWnd {
 public:
  std::vector<CString> files;
  CPoint at;
  HDROP seen = nullptr;
  void OnDropFiles(HDROP h) {
    seen = h;
    UINT n = DragQueryFile(h, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      WCHAR buf[260];
      DragQueryFile(h, i, buf, 260);
      files.emplace_back(buf);
    }
    DragQueryPoint(h, &at);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDropWnd, CWnd)
ON_WM_DROPFILES()
END_MESSAGE_MAP()

}  // namespace

TEST(DropFiles, NamesAndPointThenHandleFreed) {
  CDropWnd w;
  ASSERT_TRUE(w.CreateEx(WS_EX_ACCEPTFILES, AfxRegisterWndClass(0), u"d", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  // The handler has run by the time this returns, as the checks follow without pumping messages.
  QSendDropFiles(w.m_hWnd, {u"/tmp/a.qrl", u"/tmp/b c.txt"}, POINT{7, 9});
  ASSERT_EQ(w.files.size(), 2u);
  EXPECT_EQ(w.files[1], CString(u"/tmp/b c.txt"));
  EXPECT_EQ(w.at, CPoint(7, 9));
  EXPECT_EQ(DragQueryFile(w.seen, 0xFFFFFFFF, nullptr, 0), 0u);  // freed after the message
  w.DestroyWindow();
}
