// Tab, list and tree controls: items, states and the notifications their parent receives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTabBar>

#include <algorithm>
#include <string>
#include <vector>

#include "CommonControls.h"
#include "WndImpl.h"

namespace {

// Operates tab, list and tree controls through their MFC style calls and compares the results with
// the notifications the parent received. Parent holds a window of class CNoteParent; a control
// created as its child reports to OnNotify, which flattens the differing structures into a Note
// and appends it. Tests clear the notes before a step when they want to count that step alone. The
// Parent is declared before the control in each test, so the control object is destroyed first and
// the window after it.
struct Note {
  UINT code;
  int item;
  UINT newState;
  LPARAM lParam;
  UINT action;
};

// Records the notifications of its children.
class CNoteParent : public CWnd {
 public:
  std::vector<Note> notes;
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // Codes that are not unpacked below keep item -1 and zeros, so they can still be counted.
    Note n{hdr->code, -1, 0, 0, 0};
    // The code decides which structure lParam points to, so the wider cast is made only after the
    // check.
    if (hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_DELETEITEM) {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
      n.item = nm->iItem;
      n.newState = nm->uNewState;
      n.lParam = nm->lParam;
    } else if (hdr->code == TVN_SELCHANGED || hdr->code == TVN_DELETEITEM) {
      auto* nm = reinterpret_cast<NMTREEVIEW*>(lParam);
      // A deletion describes the departing item in itemOld, a selection change the newly chosen
      // one in itemNew.
      n.lParam = hdr->code == TVN_DELETEITEM ? nm->itemOld.lParam : nm->itemNew.lParam;
      n.action = nm->action;
    }
    notes.push_back(n);
    *pResult = 0;
    // Handled, with a result of 0. For TCN_SELCHANGING a nonzero result would forbid the change of
    // tab.
    return TRUE;
  }
  int Count(UINT code) const {
    int c = 0;
    for (const Note& n : notes) c += n.code == code;
    return c;
  }
};

struct Parent {
  CNoteParent w;
  Parent() { EXPECT_TRUE(w.CreateEx(0, nullptr, u"p", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr)); }
  ~Parent() { w.DestroyWindow(); }
};

}  // namespace

TEST(TabCtrl, ItemsSelectionAndTheUsersChoiceNotified) {
  Parent p;
  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &p.w, 10));
  EXPECT_EQ(tabs.InsertItem(0, u"General"), 0);
  // The index returned is the real position: asking for 5 with one tab present gives 1.
  EXPECT_EQ(tabs.InsertItem(5, u"Units"), 1);  // past the end: appended
  TCITEM it{};
  it.mask = TCIF_TEXT | TCIF_PARAM;
  it.pszText = const_cast<LPWSTR>(u"Colours");
  it.lParam = 77;
  // Inserted between the two, so the order becomes General, Colours, Units.
  EXPECT_EQ(tabs.InsertItem(1, &it), 1);
  EXPECT_EQ(tabs.GetItemCount(), 3);
  WCHAR buf[32];
  TCITEM get{};
  get.mask = TCIF_TEXT | TCIF_PARAM;
  // The text is copied into the caller's buffer, and cchTextMax gives its size in characters.
  get.pszText = buf;
  get.cchTextMax = 32;
  ASSERT_TRUE(tabs.GetItem(1, &get));
  EXPECT_EQ(CString(buf), CString(u"Colours"));
  EXPECT_EQ(get.lParam, 77);

  // The program's choice is not notified; the user's is.
  EXPECT_EQ(tabs.SetCurSel(2), 0);
  EXPECT_EQ(tabs.GetCurSel(), 2);
  // With three tabs, index 3 is out of range and gives -1.
  EXPECT_EQ(tabs.SetCurSel(3), -1);
  EXPECT_TRUE(p.w.notes.empty());
  CRect r;
  ASSERT_TRUE(tabs.GetItemRect(0, &r));
  // The click goes to the Qt tab bar itself, to take the path of a real user. The item rectangle
  // serves directly as a position in the bar.
  auto* bar = static_cast<QTabBar*>(tabs.QImpl()->outer.data());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.CenterPoint().x, r.CenterPoint().y),
                    bar->mapToGlobal(QPointF(r.CenterPoint().x, r.CenterPoint().y)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &press);
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_EQ(p.w.Count(TCN_SELCHANGING), 1);
  EXPECT_EQ(p.w.Count(TCN_SELCHANGE), 1);

  CRect display(0, 0, 300, 200);
  // FALSE turns the control's rectangle into the display area below the tabs; TRUE goes the other
  // way, so the two calls together must restore the start.
  tabs.AdjustRect(FALSE, &display);
  EXPECT_GT(display.top, 0);
  tabs.AdjustRect(TRUE, &display);
  EXPECT_EQ(display, CRect(0, 0, 300, 200));
}

// More tabs than one row holds: every tab lies inside the control, the selected tab's row stands next
// to the display area, and the display area leaves room for all the rows.
TEST(TabCtrl, MultilineTabsAllShowInRows) {
  Parent p;
  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_VISIBLE | TCS_MULTILINE, CRect(0, 0, 300, 200), &p.w, 10));
  for (int i = 0; i < 12; ++i) tabs.InsertItem(i, CString(u"Page with a title ") + CString(std::to_string(i).c_str()));
  // Returns the top of a tab's row, and on the way checks that the tab lies within the 300 pixel
  // width and is not squeezed. The checks therefore run again after each change of selection.
  auto rowTop = [&](int i) {
    CRect r;
    EXPECT_TRUE(tabs.GetItemRect(i, &r));
    EXPECT_GE(r.left, 0) << i;
    EXPECT_LE(r.right, 300) << i;
    EXPECT_GT(r.Width(), 20) << i;
    return r.top;
  };
  // y grows downwards, so the lowest row has the largest top. The start values lie beyond either
  // end, so the first tab replaces them.
  int lowest = 0, highest = 1 << 20;
  for (int i = 0; i < 12; ++i) {
    lowest = std::max(lowest, rowTop(i));
    highest = std::min(highest, rowTop(i));
  }
  EXPECT_GT(lowest, highest);  // more than one row
  // The first, the last and a middle tab in turn; whichever row holds the selection has to move to
  // the bottom place measured before.
  for (int selected : {0, 11, 5}) {
    tabs.SetCurSel(selected);
    EXPECT_EQ(rowTop(selected), lowest) << selected;
  }
  CRect display(0, 0, 300, 200);
  tabs.AdjustRect(FALSE, &display);
  CRect last;
  tabs.GetItemRect(tabs.GetCurSel(), &last);
  EXPECT_GE(display.top, last.bottom);
  tabs.AdjustRect(TRUE, &display);
  EXPECT_EQ(display, CRect(0, 0, 300, 200));
}

TEST(ListCtrl, ColumnsRowsStatesAndNotifications) {
  Parent p;
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &p.w, 11));
  EXPECT_EQ(list.InsertColumn(0, u"Name", LVCFMT_LEFT, 120), 0);
  EXPECT_EQ(list.InsertColumn(1, u"Size", LVCFMT_RIGHT, 60), 1);
  EXPECT_EQ(list.GetColumnWidth(0), 120);
  const char16_t* names[] = {u"alpha", u"beta", u"gamma"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.InsertItem(i, names[i]), i);
    list.SetItemData(i, static_cast<DWORD_PTR>(100 + i));
  }
  // beta moves to row 2 and gamma to row 3, and their data moves with them, as the check for 102
  // in row 3 shows.
  EXPECT_EQ(list.InsertItem(1, u"first"), 1);  // before beta
  EXPECT_TRUE(list.SetItemText(2, 1, u"2 KB"));
  EXPECT_EQ(list.GetItemText(2, 0), CString(u"beta"));
  EXPECT_EQ(list.GetItemText(2, 1), CString(u"2 KB"));
  // There are four rows, so row 9 is refused and not created.
  EXPECT_FALSE(list.SetItemText(9, 0, u"none"));
  EXPECT_EQ(list.GetItemData(3), 102u);

  // Selection: the parent hears of each change of state, with the row's data.
  ASSERT_TRUE(list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
  // Two state bits were set in one call, yet a single notification is expected, and its new state
  // names the selection alone.
  ASSERT_EQ(p.w.Count(LVN_ITEMCHANGED), 1);
  EXPECT_EQ(p.w.notes.back().item, 2);
  EXPECT_EQ(p.w.notes.back().newState, static_cast<UINT>(LVIS_SELECTED));
  EXPECT_EQ(p.w.notes.back().lParam, 101);
  // The search begins after the given index, so -1 includes row 0, and starting from 2 leaves out
  // row 2 itself.
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), -1);
  EXPECT_EQ(list.GetItemState(2, LVIS_FOCUSED), static_cast<UINT>(LVIS_FOCUSED));
  EXPECT_EQ(list.GetSelectedCount(), 1u);

  // Deleting a row above the selection moves it up without a change of state.
  p.w.notes.clear();
  // Removes alpha, whose data is 100, and the selected beta goes from row 2 to row 1.
  ASSERT_TRUE(list.DeleteItem(0));
  ASSERT_EQ(p.w.Count(LVN_DELETEITEM), 1);
  EXPECT_EQ(p.w.notes.front().lParam, 100);
  EXPECT_EQ(p.w.Count(LVN_ITEMCHANGED), 0);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_FALSE(list.DeleteItem(7));
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(TreeCtrl, InsertNavigateSelectDeleteAndStaleHandles) {
  Parent p;
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 300, 200), &p.w, 12));
  HTREEITEM root = tree.InsertItem(u"Documents");
  HTREEITEM b = tree.InsertItem(u"beta", root);
  // TVI_SORT places the item among its siblings by text: Alpha goes before the existing beta, and
  // gamma after it.
  HTREEITEM a = tree.InsertItem(u"Alpha", root, TVI_SORT);
  HTREEITEM c = tree.InsertItem(u"gamma", root, TVI_SORT);
  ASSERT_NE(root, nullptr);
  tree.SetItemData(b, 42);
  EXPECT_EQ(tree.GetCount(), 4u);
  EXPECT_EQ(tree.GetRootItem(), root);
  EXPECT_EQ(tree.GetChildItem(root), a);
  EXPECT_EQ(tree.GetNextSiblingItem(a), b);
  EXPECT_EQ(tree.GetNextSiblingItem(b), c);
  EXPECT_EQ(tree.GetNextSiblingItem(c), nullptr);
  EXPECT_EQ(tree.GetPrevSiblingItem(b), a);
  EXPECT_EQ(tree.GetParentItem(b), root);
  EXPECT_EQ(tree.GetItemText(c), CString(u"gamma"));
  EXPECT_TRUE(tree.ItemHasChildren(root));

  ASSERT_TRUE(tree.Expand(root, TVE_EXPAND));
  EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
  ASSERT_TRUE(tree.SelectItem(b));
  EXPECT_EQ(tree.GetSelectedItem(), b);
  ASSERT_EQ(p.w.Count(TVN_SELCHANGED), 1);
  EXPECT_EQ(p.w.notes.back().lParam, 42);
  // TVC_UNKNOWN marks a selection made by the program, as opposed to one by mouse or keyboard.
  EXPECT_EQ(p.w.notes.back().action, static_cast<UINT>(TVC_UNKNOWN));

  // Deleting a branch tells of every item in it; its handles are refused afterwards.
  p.w.notes.clear();
  ASSERT_TRUE(tree.DeleteItem(root));
  // The root and its three children, one notification for each.
  EXPECT_EQ(p.w.Count(TVN_DELETEITEM), 4);
  EXPECT_EQ(tree.GetCount(), 0u);
  EXPECT_FALSE(tree.SelectItem(b));
  EXPECT_TRUE(tree.GetItemText(b).IsEmpty());
  // A parent handle that has gone makes the insert fail with null.
  EXPECT_EQ(tree.InsertItem(u"orphan", a), nullptr);
}

TEST(ListCtrl, DeletingColumnsEndsWhenNoneIsLeftAndTheListTakesNewOnes) {
  Parent p;
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &p.w, 11));
  EXPECT_FALSE(list.DeleteColumn(0));  // a list made without columns has none
  // The second round repeats the first on the emptied list, so removing the last column must leave
  // nothing behind that disturbs new columns or rows.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(list.InsertColumn(0, u"Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertColumn(1, u"Size", LVCFMT_RIGHT, 60), 1);
    EXPECT_EQ(list.InsertItem(0, u"alpha"), 0);
    EXPECT_TRUE(list.SetItemText(0, 1, u"2 KB"));
    EXPECT_EQ(list.GetItemText(0, 1), CString(u"2 KB"));
    EXPECT_TRUE(list.DeleteAllItems());
    // Index 0 is used twice because the remaining column moves down to 0. The third call fails,
    // which is what ends a loop that deletes column 0 until it is refused.
    EXPECT_TRUE(list.DeleteColumn(0));
    EXPECT_TRUE(list.DeleteColumn(0));
    EXPECT_FALSE(list.DeleteColumn(0));
  }
}
