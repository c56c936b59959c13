// Owner-drawn menus: building from descriptors, submenu ids, columns with fillers, mnemonics, and the
// picture of a popup as the layer shows it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <unistd.h>

#include "DC.h"
#include "DocView.h"
#include "KXDrawing.h"
#include "KXMenu.h"
#include "MenuPopup.h"
#include "MsgMap.h"
#include "StandardColors.h"

namespace {

std::vector<TPopupDesc> TextDescs(int n) {
  std::vector<TPopupDesc> d(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    d[static_cast<size_t>(i)].m_nKind = TPopupDesc::kText;
    d[static_cast<size_t>(i)].m_strText.Format(u"Item %d", i);
  }
  return d;
}

// A window that hands owner-drawn menu messages to the menu objects (as the frames do).
class COwner : public CWnd {
 public:
  BOOL Make() {
    return CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr);
  }
};

QString OutputFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return QDir::tempPath();
  buf[n] = 0;
  return QFileInfo(QString::fromUtf8(buf)).absolutePath();
}

}  // namespace

TEST(KXMenu, BuildGivesAutomaticIdsAndColumnBreaks) {
  auto descs = TextDescs(25);
  descs[3].m_nKind = TPopupDesc::kSeparator;
  descs[4].m_nCommandId = 777;
  CKXMenu menu;
  ASSERT_TRUE(menu.BuildFromDescs(25, descs.data(), 2, 10, TRUE, 55));
  EXPECT_EQ(menu.m_nMenuId, 55u);
  EXPECT_EQ(menu.GetItemCount(), 25);
  EXPECT_EQ(menu.GetMenuItemID(0), 54000u);
  EXPECT_EQ(menu.GetMenuItemID(1), 54001u);
  EXPECT_EQ(menu.GetMenuItemID(3), 0u);  // separators keep 0
  EXPECT_EQ(menu.GetMenuItemID(4), 777u);
  for (int i = 0; i < 25; ++i) {
    bool brk = (menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_MENUBARBREAK) != 0;
    EXPECT_EQ(brk, i == 10 || i == 20) << i;
  }
  EXPECT_TRUE(menu.GetMenuState(2, MF_BYPOSITION) & MF_CHECKED);
  TPopupDesc* d = GetMenuItemDesc(TRUE, 0, &menu);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_pOwner, &menu);
  EXPECT_NE(d, &descs[0]);  // a copy; the caller keeps its own
}

TEST(KXMenu, SubmenuIdsFrom256AndFailureWhenAllTaken) {
  CKXMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  auto* a = new CKXMenu;
  a->CreatePopupMenu();
  auto* b = new CKXMenu;
  b->CreatePopupMenu();
  ASSERT_TRUE(menu.AppendPopup(a, u"A"));
  ASSERT_TRUE(menu.AppendPopup(b, u"B"));
  EXPECT_EQ(a->m_nMenuId, 256u);
  EXPECT_EQ(b->m_nMenuId, 257u);
  EXPECT_EQ(menu.FindPosition(257), 1);
  EXPECT_EQ(menu.GetSubMenuById(256), a);
  EXPECT_TRUE(menu.HasSubmenu(b->m_hMenu));
  EXPECT_EQ(a->m_pParent, &menu);

  CKXMenu full;
  full.CreatePopupMenu();
  for (UINT id = 256; id <= 1023; ++id) full.AppendTextItem(0, id, u"x");
  CKXMenu extra;
  extra.CreatePopupMenu();
  EXPECT_FALSE(full.AppendPopup(&extra, u"none left"));
  EXPECT_EQ(full.GetItemCount(), 768);

  // Deleting the title deletes the submenu object.
  EXPECT_TRUE(menu.DeleteItem(0, MF_BYPOSITION));
  EXPECT_EQ(menu.GetItemCount(), 1);
  EXPECT_EQ(menu.FindPosition(256), -1);
}

TEST(KXMenu, ColumnsPastTheLimitEndWithFillers) {
  auto descs = TextDescs(12);
  CKXMenu menu;
  ASSERT_TRUE(menu.BuildFromDescs(12, descs.data(), -1, 0, TRUE, 0));
  MEASUREITEMSTRUCT mis{};
  GetMenuItemDesc(TRUE, 0, &menu)->MeasureItem(&mis);
  int h = static_cast<int>(mis.itemHeight);
  ASSERT_GE(h, 24);
  menu.BreakIntoColumns(5 * h);  // the sixth item breaks: columns of 6 (5 + the breaking one) ...
  // Every column must be equally tall once the fillers are in.
  std::vector<long long> heights{0};
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    if (i > 0 && (menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_MENUBARBREAK)) heights.push_back(0);
    MEASUREITEMSTRUCT m{};
    GetMenuItemDesc(TRUE, static_cast<UINT>(i), &menu)->MeasureItem(&m);
    heights.back() += m.itemHeight;
  }
  ASSERT_GE(heights.size(), 2u);
  for (long long c : heights) EXPECT_EQ(c, heights.front());
  EXPECT_GT(menu.GetItemCount(), 12);  // fillers were added
  EXPECT_EQ(menu.GetMenuItemID(menu.GetItemCount() - 1), 0u);
}

TEST(KXMenu, MnemonicsCaseFoldedAndDoubledAmpersandSkipped) {
  COwner frame;
  ASSERT_TRUE(frame.Make());
  std::vector<TPopupDesc> d = TextDescs(3);
  d[0].m_strText = u"Fish && &Chips";
  d[1].m_strText = u"&Save";
  d[2].m_strText = u"s&ave as";
  CKXMenu menu;
  ASSERT_TRUE(menu.BuildFromDescs(3, d.data(), -1, 0, TRUE, 0));
  EXPECT_EQ(FindMnemonicItem(&frame, MF_POPUP, &menu, 'A'), MAKELRESULT(2, MNC_EXECUTE));
  EXPECT_EQ(FindMnemonicItem(&frame, MF_POPUP, &menu, 's'), MAKELRESULT(1, MNC_EXECUTE));
  EXPECT_EQ(FindMnemonicItem(&frame, MF_POPUP, &menu, 'c'), MAKELRESULT(0, MNC_EXECUTE));
  EXPECT_EQ(FindMnemonicItem(&frame, MF_POPUP, &menu, 'z'), 0);
  EXPECT_EQ(FindMnemonicItem(&frame, MF_SYSMENU | MF_POPUP, &menu, 's'), 0);
  frame.DestroyWindow();
}

TEST(KXMenu, RemoveExtraSeparatorsAndTextFromItems) {
  CKXMenu menu;
  menu.CreatePopupMenu();
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, 100, u"&Copy\tCtrl+C");
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, 101, u"Paste");
  menu.AppendTextItem(MF_SEPARATOR);
  // A submenu of eight items between separators is no separator.
  CMenu eight;
  eight.CreatePopupMenu();
  for (UINT i = 0; i < 8; ++i) eight.AppendMenu(MF_STRING, 200 + i, u"item");
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(eight.Detach()), u"Eight");
  menu.AppendTextItem(MF_SEPARATOR);
  EXPECT_FALSE(menu.AppendTextItem(MF_POPUP, 5, u"refused"));
  EXPECT_TRUE(menu.RemoveExtraSeparators());
  ASSERT_EQ(menu.GetItemCount(), 5);
  EXPECT_TRUE(menu.GetMenuState(4, MF_BYPOSITION) & MF_POPUP);
  CString text;
  menu.GetItemText(100, text, MF_BYCOMMAND);
  EXPECT_EQ(text, CString(u"&Copy\tCtrl+C"));
  EXPECT_TRUE(menu.GetMenuState(1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_TRUE(menu.ModifyTextItem(101, MF_BYCOMMAND, 102, u"Paste special"));
  menu.GetItemText(102, text, MF_BYCOMMAND);
  EXPECT_EQ(text, CString(u"Paste special"));
}

TEST(KXMenu, PopupPictureIsPixelExactWhereTheMenuDrawsItself) {
  COwner owner;
  ASSERT_TRUE(owner.Make());
  std::vector<TPopupDesc> d(4);
  d[0].m_nKind = TPopupDesc::kText;
  d[0].m_strText = u"&Copy\tCtrl+C";
  d[1].m_nKind = TPopupDesc::kSeparator;
  d[2].m_nKind = TPopupDesc::kSwatch;
  d[2].m_nValue = 32;
  d[3].m_nKind = TPopupDesc::kText;
  d[3].m_strText = u"Checked";
  CKXMenu menu;
  ASSERT_TRUE(menu.BuildFromDescs(4, d.data(), 3, 0, TRUE, 0));
  QImage img = QRenderPopupMenu(menu.m_hMenu, owner.m_hWnd, 0);
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save(OutputFolder() + u"/kxmenu_popup.png"_qs));
  auto px = [&](int x, int y) {
    QRgb c = img.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  };
  MEASUREITEMSTRUCT m0{};
  GetMenuItemDesc(TRUE, 0, &menu)->MeasureItem(&m0);
  int h0 = static_cast<int>(m0.itemHeight);
  // The selected first item: the selection fill framed in the highlight colour.
  EXPECT_EQ(px(0, 0), ::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(px(3, h0 / 2 - 8), LightenColour(0.75, ::GetSysColor(COLOR_HIGHLIGHT)));
  // The separator row: icon strip then the menu background.
  int ySep = h0 + 1;
  EXPECT_EQ(px(2, ySep), LightenColour(0.25, ::GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(px(26, ySep), DarkenColour(0.02, ::GetSysColor(COLOR_WINDOW)));
  // The swatch: the standard colour inside a black frame, centred in the item.
  int ySw = h0 + 3;
  EXPECT_EQ(px(img.width() / 2, ySw + 13), GetStandardColor(32) & 0xFFFFFF);
  // The checked last item: its icon strip framed in the highlight.
  EXPECT_EQ(px(1, ySw + 26 + 12), ::GetSysColor(COLOR_HIGHLIGHT));
  owner.DestroyWindow();
}

namespace {

// The first and last column of each stretch of text-coloured pixels in the rectangle, stretches
// being split by at least nGap blank columns.
std::vector<std::pair<int, int>> TextStretches(const QImage& img, const QRect& r, int nGap) {
  const COLORREF text = ::GetSysColor(COLOR_MENUTEXT);
  std::vector<std::pair<int, int>> out;
  for (int x = r.left(); x <= r.right(); ++x) {
    bool ink = false;
    for (int y = r.top(); y <= r.bottom() && !ink; ++y) {
      const QRgb c = img.pixel(x, y);
      ink = RGB(qRed(c), qGreen(c), qBlue(c)) == text;
    }
    if (!ink) continue;
    if (out.empty() || x - out.back().second > nGap) out.emplace_back(x, x);
    else out.back().second = x;
  }
  return out;
}

// The ink of one item drawn by its descriptor into a rectangle as wide as the text could wish.
int UnconstrainedInkWidth(TPopupDesc* pDesc) {
  QImage img(1200, 40, QImage::Format_RGB32);
  CDC dc;
  EXPECT_TRUE(dc.CreateOnImage(&img));
  DRAWITEMSTRUCT dis{ODT_MENU, 0, 0, ODA_DRAWENTIRE, 0, nullptr, dc.m_hDC, RECT{0, 0, 1200, 40}, 0};
  pDesc->DrawItem(&dis);
  dc.DeleteDC();
  const auto runs = TextStretches(img, QRect(0, 0, 1200, 40), 1000);
  return runs.empty() ? 0 : runs[0].second - runs[0].first + 1;
}

class CKXMenuFrame : public CFrameWnd {};

}  // namespace

// Each owner-drawn item gets the room its text takes in the font it is drawn with: the text shows
// whole, and a shortcut stands apart from it.
TEST(KXMenu, ItemsAreMeasuredWithTheFontTheyAreDrawnWith) {
  COwner owner;
  ASSERT_TRUE(owner.Make());
  const char16_t* texts[] = {u"Open a document \tCtrl+O", u"Save the document\tCtrl+S", u"Hide the bank of studiables  ",
                             u"About Quorlands v4.1...", u"Operators"};
  std::vector<TPopupDesc> d(std::size(texts));
  for (size_t i = 0; i < d.size(); ++i) {
    d[i].m_nKind = TPopupDesc::kText;
    d[i].m_strText = texts[i];
  }
  CKXMenu menu;
  ASSERT_TRUE(menu.BuildFromDescs(static_cast<int>(d.size()), d.data(), -1, 0, TRUE, 0));
  QMenuLayout layout;
  layout.Build(menu.m_hMenu, owner.m_hWnd);
  QImage img;
  layout.Paint(img, -1);
  ASSERT_EQ(layout.items.size(), d.size());
  for (size_t i = 0; i < d.size(); ++i) {
    const QRect& r = layout.items[i].rect;
    TPopupDesc* desc = GetMenuItemDesc(TRUE, static_cast<UINT>(i), &menu);
    ASSERT_NE(desc, nullptr);
    const bool withShortcut = desc->m_strText.Find(u'\t') >= 0;
    const auto runs = TextStretches(img, r.adjusted(24, 0, 0, 0), 2);
    ASSERT_FALSE(runs.empty()) << i;
    if (!withShortcut) {
      EXPECT_EQ(runs.back().second - runs.front().first + 1, UnconstrainedInkWidth(desc)) << i;
      continue;
    }
    // The text from the left, the shortcut to the right, each as wide as drawn alone: they do not
    // overlap, and the shortcut ends inside the item.
    TPopupDesc label(*desc), shortcut(*desc);
    const int tab = desc->m_strText.Find(u'\t');
    label.m_strText = desc->m_strText.Left(tab);
    shortcut.m_strText = desc->m_strText.Mid(tab + 1);
    const int labelEnd = runs.front().first + UnconstrainedInkWidth(&label) - 1;
    const int shortcutStart = runs.back().second - UnconstrainedInkWidth(&shortcut) + 1;
    EXPECT_LT(labelEnd, shortcutStart - 1) << i;
    EXPECT_LE(runs.back().second, r.right() - 24) << i;
  }
  owner.DestroyWindow();
}

// Owner-drawn menu-bar titles get a margin at both sides: titles never run together.
TEST(KXMenu, MenuBarTitlesStandApart) {
  auto* frame = new CKXMenuFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 200)));
  CKXMenu bar;
  bar.m_bPopup = FALSE;
  ASSERT_TRUE(bar.CreateMenu());
  const char16_t* titles[] = {u"&File", u"&Operators", u"&Studies", u"&Illustrations", u"&Reserves"};
  for (const char16_t* t : titles) {
    auto* sub = new CKXMenu;
    ASSERT_TRUE(sub->CreatePopupMenu());
    sub->AppendTextItem(0, 41600, u"Item");
    ASSERT_TRUE(bar.AppendPopup(sub, t));
  }
  frame->SetMenu(&bar);
  const std::vector<QRect> rects = QMenuBarTitleRects(frame->m_hWnd);
  const QImage img = QRenderMenuBar(frame->m_hWnd);
  ASSERT_EQ(rects.size(), std::size(titles));
  for (size_t i = 0; i < rects.size(); ++i) {
    const auto runs = TextStretches(img, rects[i], 1000);
    ASSERT_EQ(runs.size(), 1u) << i;
    EXPECT_GE(runs[0].first - rects[i].left(), 4) << i;
    EXPECT_GE(rects[i].right() - runs[0].second, 4) << i;
  }
  frame->SetMenu(nullptr);
  frame->DestroyWindow();
}
