// Owner-drawn list views: every visible row drawn through the parent's WM_DRAWITEM reflected to the
// control, on the background the control's WM_ERASEBKGND paints; rows as tall as the small images;
// insertion notified; one selected row in a single-selection list; columns really removed.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>
#include <vector>

#include "AppGui.h"
#include "CommonControls.h"
#include "DC.h"
#include "ImageList.h"
#include "MsgMap.h"
#include "WindowLooks.h"
#include "WndImpl.h"

namespace {

class CDrawnList : public CListCtrl {
 public:
  struct Drawn {
    UINT item, type;
    RECT rc;
    bool selected;
  };
  std::vector<Drawn> drawn;
  int erased = 0;
  std::vector<int> inserted;
  void DrawItem(LPDRAWITEMSTRUCT d) override {
    drawn.push_back({d->itemID, d->CtlType, d->rcItem, (d->itemState & ODS_SELECTED) != 0});
    CDC::FromHandle(d->hDC)->FillSolidRect(&d->rcItem, RGB(0, 0, 200));
  }

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnEraseBkgnd(CDC* pDC) {
    ++erased;
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(0, 180, 0));
    return TRUE;
  }
  void OnInserted(NMHDR* pNMHDR, LRESULT* pResult) {
    inserted.push_back(reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iItem);
    *pResult = 0;
  }
};

BEGIN_MESSAGE_MAP(CDrawnList, CListCtrl)
ON_WM_ERASEBKGND()
ON_NOTIFY_REFLECT(LVN_INSERTITEM, &CDrawnList::OnInserted)
END_MESSAGE_MAP()

}  // namespace

TEST(OwnerDrawnList, RowsDrawnByTheProgramOnItsBackgroundAtTheImagesHeight) {
  QEnsureApplication();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
  CDrawnList list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | WS_CHILD | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER,
                          CRect(0, 0, 300, 250), &parent, 12));
  // The first column inserted is the view's only one: no column is left over.
  EXPECT_EQ(list.InsertColumn(0, u"a", LVCFMT_LEFT, 100), 0);
  EXPECT_EQ(list.InsertColumn(1, u"b", LVCFMT_LEFT, 150), 1);
  EXPECT_TRUE(list.DeleteColumn(0));
  EXPECT_EQ(list.GetColumnWidth(0), 150);
  EXPECT_EQ(list.InsertColumn(0, u"a", LVCFMT_LEFT, 100), 0);

  CImageList images;
  ASSERT_TRUE(images.Create(60, 60, ILC_COLOR32, 0, 2));
  list.SetImageList(&images, LVSIL_SMALL);
  for (int i = 0; i < 3; ++i) list.InsertItem(i, u"row");
  EXPECT_EQ(list.inserted, (std::vector<int>{0, 1, 2}));
  CRect r0, r1;
  ASSERT_TRUE(list.GetItemRect(0, &r0, LVIR_BOUNDS));
  ASSERT_TRUE(list.GetItemRect(1, &r1, LVIR_BOUNDS));
  EXPECT_EQ(r0.Height(), 60);
  EXPECT_EQ(r1.top, r0.bottom);

  // One selected row at a time.
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedCount(), 1u);

  parent.ShowWindow(SW_SHOW);
  const QImage picture = QWndImpl::FromHandle(list.m_hWnd)->outer->grab().toImage();
  ASSERT_EQ(list.drawn.size(), 3u);  // 3 rows of 60 fit in 250
  EXPECT_GE(list.erased, 1);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.drawn[i].item, i);
    EXPECT_EQ(list.drawn[i].type, static_cast<UINT>(ODT_LISTVIEW));
    EXPECT_EQ(list.drawn[i].selected, i == 2);
  }
  // What the program drew is what shows: the rows blue, below them the background green.
  const QRect vp = QRect(QPoint(list.drawn[0].rc.left, list.drawn[0].rc.top), QSize(10, 10));
  EXPECT_EQ(picture.pixelColor(vp.center()).rgb() & 0xFFFFFF, 0x0000C8u);
  EXPECT_EQ(picture.pixelColor(20, list.drawn[2].rc.bottom + 10).rgb() & 0xFFFFFF, 0x00B400u);
  parent.DestroyWindow();
}

// A destroyed list's widgets live on until their deferred deletion and still receive events: the
// enabling of a window over them (a dialog opened next) reaches the rows' area, whose event filter
// must no longer point at the destroyed window's record.
TEST(OwnerDrawnList, ItsRowsAreaForgetsTheWindowOnceDestroyed) {
  QEnsureApplication();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
  auto* list = new CDrawnList;
  ASSERT_TRUE(list->Create(WS_VISIBLE | WS_CHILD | LVS_REPORT | LVS_OWNERDRAWFIXED, CRect(0, 0, 300, 250), &parent, 12));
  list->InsertColumn(0, u"a", LVCFMT_LEFT, 100);
  list->InsertItem(0, u"row");
  parent.ShowWindow(SW_SHOW);
  QPointer<QWidget> widget = QWndImpl::FromHandle(list->m_hWnd)->outer.data();
  ASSERT_TRUE(widget);
  std::vector<QWndFilter*> filters;
  for (QObject* o : widget->findChildren<QObject*>())
    if (auto* f = dynamic_cast<QWndFilter*>(o)) filters.push_back(f);
  ASSERT_FALSE(filters.empty());
  list->DestroyWindow();
  delete list;
  ASSERT_TRUE(widget);  // not deleted yet: what follows is what reaches it meanwhile
  parent.EnableWindow(FALSE);
  parent.EnableWindow(TRUE);
  for (QWndFilter* f : filters) EXPECT_EQ(f->m_pImpl, nullptr);
  parent.DestroyWindow();
}
