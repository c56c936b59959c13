// Alt and a character on a frame open the menu-bar title they name: a text title by its mnemonic, an
// owner-drawn one by the frame's WM_MENUCHAR answer.
#include <gtest/gtest.h>

#include <string>

#include "DocView.h"
#include "Menu.h"
#include "MsgMap.h"

namespace {

std::string g_menuLog;

class CMenuCharFrame : public CFrameWnd {
 public:
  LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu*) {
    g_menuLog += "char-" + std::string(1, static_cast<char>(nChar)) + (nFlags & MF_POPUP ? "-popup " : " ");
    if (nChar == 'x') return MAKELRESULT(1, MNC_EXECUTE);
    if (nChar == 'z') return MAKELRESULT(7, MNC_EXECUTE);  // no such title
    return 0;
  }
  void OnInitMenuPopup(CMenu*, UINT nIndex, BOOL) { g_menuLog += "popup" + std::to_string(nIndex) + " "; }
  void OnEnterIdle(UINT nWhy, CWnd*) {
    if (nWhy == MSGF_MENU) EndMenu();
  }
  void OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) {
    mis->itemWidth = 40;
    mis->itemHeight = 18;
  }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuCharFrame, CFrameWnd)
ON_WM_MENUCHAR()
ON_WM_INITMENUPOPUP()
ON_WM_ENTERIDLE()
ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

}  // namespace

TEST(MenuBar, AltCharacterOpensTheTitleByMnemonicOrByTheOwnersAnswer) {
  auto* frame = new CMenuCharFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200)));
  CMenu bar, file, pictures;
  bar.CreateMenu();
  file.CreatePopupMenu();
  file.AppendMenu(MF_STRING, 41301, u"&New");
  pictures.CreatePopupMenu();
  pictures.AppendMenu(MF_STRING, 41302, u"&Show");
  bar.AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(file.m_hMenu), u"&File");
  bar.AppendMenu(MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(pictures.m_hMenu), reinterpret_cast<LPCTSTR>(1));
  frame->SetMenu(&bar);

  struct Case {
    WCHAR ch;
    const char* log;
  };
  const Case cases[] = {
      {u'F', "popup0 "},                    // mnemonic, either case
      {u'x', "char-x popup1 "},             // owner-drawn title: the frame answers
      {u'q', "char-q "},                    // nobody: nothing opens
      {u'z', "char-z "},                    // an answer beyond the titles is ignored
  };
  for (const Case& c : cases) {
    g_menuLog.clear();
    frame->SendMessage(WM_SYSCHAR, c.ch, 1 << 29);
    EXPECT_EQ(g_menuLog, c.log) << static_cast<char>(c.ch);
  }
  frame->SetMenu(nullptr);
  frame->DestroyWindow();
}
