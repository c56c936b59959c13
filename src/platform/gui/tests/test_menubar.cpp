// The menu bar and popups of a frame: Alt and a character open the title they name (a text title by
// its mnemonic, an owner-drawn one by the frame's WM_MENUCHAR answer); texts are measured with the
// menu font they are drawn with; a title is lit only while the mouse is on it or its menu is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "DC.h"
#include "DocView.h"
#include "GdiObject.h"
#include "Menu.h"
#include "MenuPopup.h"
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

namespace {

// The columns of a rectangle of the picture that hold pixels of the colour.
std::vector<int> InkColumns(const QImage& img, const QRect& r, COLORREF colour) {
  std::vector<int> cols;
  for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y) {
      const QRgb c = img.pixel(x, y);
      if (RGB(qRed(c), qGreen(c), qBlue(c)) == colour) {
        cols.push_back(x);
        break;
      }
    }
  return cols;
}

// Runs of ink split where the gap is at least nGap columns: first and last column of each run.
std::vector<std::pair<int, int>> InkRuns(const std::vector<int>& cols, int nGap) {
  std::vector<std::pair<int, int>> runs;
  for (int x : cols) {
    if (runs.empty() || x - runs.back().second > nGap) runs.emplace_back(x, x);
    else runs.back().second = x;
  }
  return runs;
}

// How wide the text's ink is when drawn alone in the system's menu font (mnemonic underlined).
int MenuFontInkWidth(const char16_t* text) {
  QImage img(600, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  NONCLIENTMETRICS ncm{};
  ncm.cbSize = sizeof ncm;
  EXPECT_TRUE(::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0));
  CDC dc;
  CFont font;
  EXPECT_TRUE(dc.CreateOnImage(&img) && font.CreateFontIndirect(&ncm.lfMenuFont));
  CFont* old = dc.SelectObject(&font);
  dc.SetTextColor(RGB(0, 0, 0));
  RECT rc{0, 0, 600, 40};
  dc.DrawText(text, -1, &rc, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  dc.SelectObject(old);
  dc.DeleteDC();
  const std::vector<int> cols = InkColumns(img, img.rect(), RGB(0, 0, 0));
  return cols.empty() ? 0 : cols.back() - cols.front() + 1;
}

// A menu bar of titles, each over a popup of one item, set on the frame.
struct CTitleBar {
  CMenu bar;
  std::vector<CMenu> pops;
  CTitleBar(CFrameWnd* pFrame, const std::vector<const char16_t*>& titles) : pops(titles.size()) {
    bar.CreateMenu();
    for (size_t i = 0; i < titles.size(); ++i) {
      pops[i].CreatePopupMenu();
      pops[i].AppendMenu(MF_STRING, 41500 + static_cast<UINT>(i), u"Item");
      bar.AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(pops[i].m_hMenu), titles[i]);
    }
    pFrame->SetMenu(&bar);
  }
};

// Each time a menu waits, the next step of the script acts on the open popup; at the end it closes.
class CKeyScriptFrame : public CFrameWnd {
 public:
  std::vector<std::function<void(QWidget*)>> steps;
  std::string opened;
  void OnInitMenuPopup(CMenu*, UINT nIndex, BOOL) { opened += std::to_string(nIndex) + " "; }
  void OnEnterIdle(UINT nWhy, CWnd*) {
    if (nWhy != MSGF_MENU) return;
    QWidget* popup = QApplication::activePopupWidget();
    if (steps.empty() || !popup) {
      EndMenu();
      return;
    }
    const auto step = steps.front();
    steps.erase(steps.begin());
    step(popup);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeyScriptFrame, CFrameWnd)
ON_WM_INITMENUPOPUP()
ON_WM_ENTERIDLE()
END_MESSAGE_MAP()

}  // namespace

TEST(MenuBar, PopupTextsAreMeasuredWithTheFontTheyAreDrawnWith) {
  struct Case {
    const char16_t* item;   // the menu text
    const char16_t* label;  // what shows left (its mnemonic underlined)
    const char16_t* accel;  // what shows right, or null
  };
  const Case cases[] = {
      {u"Open a document\tCtrl+O", u"Open a document", u"Ctrl+O"},
      {u"Save the document As ...", u"Save the document As ...", nullptr},
      {u"Hide the bank of studiables  ", u"Hide the bank of studiables", nullptr},
      {u"&About Quorlands v4.1...", u"&About Quorlands v4.1...", nullptr},
      {u"W&WWWWWWW\tShift+F11", u"W&WWWWWWW", u"Shift+F11"},  // wide glyphs: a narrower font would cut them
  };
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  UINT id = 41400;
  for (const Case& c : cases) menu.AppendMenu(MF_STRING, id++, c.item);
  QMenuLayout layout;
  layout.Build(menu.m_hMenu, nullptr);
  QImage img;
  layout.Paint(img, -1);
  ASSERT_EQ(layout.items.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const QRect& r = layout.items[i].rect;
    const auto runs = InkRuns(InkColumns(img, r, ::GetSysColor(COLOR_MENUTEXT)), 12);
    ASSERT_EQ(runs.size(), c.accel ? 2u : 1u) << i;
    // The text shows whole, in the menu font, inside the item.
    EXPECT_EQ(runs[0].second - runs[0].first + 1, MenuFontInkWidth(c.label)) << i;
    EXPECT_LT(runs.back().second, r.right() - 8) << i;
    if (c.accel) EXPECT_EQ(runs[1].second - runs[1].first + 1, MenuFontInkWidth(c.accel)) << i;
  }
}

TEST(MenuBar, TitlesAreMeasuredAsDrawnAndLitOnlyWhileHoveredOrOpen) {
  auto* frame = new CKeyScriptFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 200)));
  const std::vector<const char16_t*> titles = {u"&File", u"&Operators", u"&Studies", u"S&tatistics", u"&Illustrations", u"&Reserves"};
  CTitleBar bar(frame, titles);
  const std::vector<QRect> rects = QMenuBarTitleRects(frame->m_hWnd);
  ASSERT_EQ(rects.size(), titles.size());
  QImage img = QRenderMenuBar(frame->m_hWnd);
  for (size_t i = 0; i < rects.size(); ++i) {
    if (i > 0) EXPECT_GE(rects[i].left(), rects[i - 1].right()) << i;
    const std::vector<int> ink = InkColumns(img, rects[i], ::GetSysColor(COLOR_MENUTEXT));
    ASSERT_FALSE(ink.empty()) << i;
    EXPECT_EQ(ink.back() - ink.front() + 1, MenuFontInkWidth(titles[i])) << i;
    EXPECT_GE(ink.front() - rects[i].left(), 4) << i;
    EXPECT_GE(rects[i].right() - ink.back(), 4) << i;
  }

  // Hovered, the title is lit; once its menu has been opened and closed with the mouse elsewhere,
  // no title stays lit.
  QWidget* w = QMenuBarWidget(frame->m_hWnd);
  ASSERT_NE(w, nullptr);
  const QPoint mid = rects[1].center();
  auto lit = [&] {
    const QImage now = QRenderMenuBar(frame->m_hWnd);
    const QRgb c = now.pixel(rects[1].left() + 1, mid.y());
    return RGB(qRed(c), qGreen(c), qBlue(c)) == ::GetSysColor(COLOR_HIGHLIGHT);
  };
  QMouseEvent move(QEvent::MouseMove, QPointF(mid), QPointF(w->mapToGlobal(mid)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  EXPECT_TRUE(lit());
  QCursor::setPos(w->mapToGlobal(QPoint(rects.back().right() + 200, 150)));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(mid), QPointF(w->mapToGlobal(mid)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  EXPECT_FALSE(lit());
  frame->SetMenu(nullptr);
  frame->DestroyWindow();
}


// With a menu of the bar open, the arrow keys move on to the neighbouring titles (round the ends), and
// the pointer to the title it is over.
TEST(MenuBar, ArrowKeysAndThePointerMoveFromTitleToTitle) {
  auto* frame = new CKeyScriptFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 200)));
  CTitleBar bar(frame, {u"&File", u"&Edit", u"&Help"});
  auto key = [](Qt::Key k) {
    return [k](QWidget* popup) {
      QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
      QApplication::sendEvent(popup, &e);
    };
  };
  // The open popup has the mouse: moved over a title of the bar, it is told so.
  auto pointTo = [&](int nTitle) {
    return [&, nTitle](QWidget* popup) {
      QWidget* w = QMenuBarWidget(frame->m_hWnd);
      const QPoint global = w->mapToGlobal(QMenuBarTitleRects(frame->m_hWnd)[static_cast<size_t>(nTitle)].center());
      QMouseEvent e(QEvent::MouseMove, QPointF(popup->mapFromGlobal(global)), QPointF(global), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
      QApplication::sendEvent(popup, &e);
    };
  };
  struct Case {
    std::vector<std::function<void(QWidget*)>> steps;
    const char* opened;
  };
  const Case cases[] = {
      {{key(Qt::Key_Right), key(Qt::Key_Right)}, "0 1 2 "},
      {{key(Qt::Key_Left)}, "0 2 "},
      {{key(Qt::Key_Down), key(Qt::Key_Right), key(Qt::Key_Left)}, "0 1 0 "},
      {{pointTo(2), pointTo(2), pointTo(1)}, "0 2 1 "},
  };
  for (const Case& c : cases) {
    frame->steps = c.steps;
    frame->opened.clear();
    frame->SendMessage(WM_SYSCHAR, u'f', 1 << 29);
    EXPECT_EQ(frame->opened, c.opened);
  }
  frame->SetMenu(nullptr);
  frame->DestroyWindow();
}
