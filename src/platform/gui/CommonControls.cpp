/*
 * Carries the tab, list and tree controls on Qt widgets while callers keep talking in Win32
 * messages. QCreateCommonControl builds the widget and connects its signals, which become
 * WM_NOTIFY messages to the parent; QCommonControlProc takes the control messages and passes them
 * to the list, tree or tab code. The class methods at the end pack their arguments into such
 * messages. Lists and trees share a QViewState held in controlData, which remembers the last
 * reported selection, the live tree items and whether the program itself is making a change. A
 * parent may destroy the control while it handles a notification, so code that goes on afterwards
 * looks the window handle up again.
 */
#include "CommonControls.h"

#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QStyleOptionTab>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <set>

#include "DC.h"
#include "GdiObject.h"
#include "GdiQt.h"
#include "ImageList.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

LRESULT QNotifyParent(QWndImpl* p, NMHDR* hdr, UINT code) {
  hdr->hwndFrom = p->hWnd;
  hdr->idFrom = p->id;
  hdr->code = code;
  return p->hParent ? ::SendMessage(p->hParent, WM_NOTIFY, p->id, reinterpret_cast<LPARAM>(hdr)) : 0;
}

// Reports the rows whose selection differs between two sets, one LVN_ITEMCHANGED each. From {1, 2}
// to {2, 3} the changed rows are 1 (now deselected) and 3 (now selected); row 2 is not mentioned.
// A false result means that the control was destroyed by a handler, and p and previous must not be
// touched any more.
bool QNotifyListSelection(QWndImpl* p, std::set<int>& previous, const std::set<int>& now,
                          const std::function<LPARAM(int)>& paramOf) {
  std::set<int> changed;
  std::set_symmetric_difference(now.begin(), now.end(), previous.begin(), previous.end(),
                                std::inserter(changed, changed.begin()));
  // Stored before the first notification: a handler that changes the selection again is then
  // compared with the present state and not with the old one.
  previous = now;
  const HWND h = p->hWnd;
  for (int i : changed) {
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uChanged = LVIF_STATE;
    nm.uNewState = now.count(i) ? LVIS_SELECTED : 0;
    nm.uOldState = now.count(i) ? 0 : LVIS_SELECTED;
    nm.lParam = paramOf(i);
    QNotifyParent(p, &nm.hdr, LVN_ITEMCHANGED);
    if (!QWndImpl::FromHandle(h)) return false;
  }
  return true;
}

namespace {

// Column 0 of a row or tree item holds the caller's lParam under this role and the image index
// under the next one.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
// Height that TCM_ADJUSTRECT assumes for a tab control that has no tabs yet.
constexpr int kTabHeight = 24;

// What a list or tree control remembers between notifications.
struct QViewState {
  std::set<int> selected;                  // list: rows selected at the last notification
  std::set<QTreeWidgetItem*> items;        // tree: the live items (handles are checked against it)
  CImageList* images = nullptr;            // tree: TVSIL_NORMAL (not owned)
  int programmatic = 0;                    // > 0 while the program changes the control
};

// Valid for lists and trees made by QCreateCommonControl; tab controls get no such state.
QViewState* State(QWndImpl* p) { return static_cast<QViewState*>(p->controlData); }

// Marks a change as the program's own for the length of a scope. It counts, so scopes may nest.
// The tree's signal handlers read the count; the list's selection notifications go out whether it
// is set or not.
struct Prog {
  QViewState* s;
  explicit Prog(QViewState* x) : s(x) { ++s->programmatic; }
  ~Prog() { --s->programmatic; }
};

// ---- list

QTreeWidgetItem* Row(QTreeWidget* t, int i) { return i >= 0 && i < t->topLevelItemCount() ? t->topLevelItem(i) : nullptr; }

// Collects the selected rows afresh from the view and lets QNotifyListSelection work out what
// changed since the last call.
void ListSelectionChanged(QWndImpl* p, QTreeWidget* t) {
  QViewState* s = State(p);
  std::set<int> now;
  for (int i = 0; i < t->topLevelItemCount(); ++i)
    if (t->topLevelItem(i)->isSelected()) now.insert(i);
  QNotifyListSelection(p, s->selected, now, [t](int i) {
    // Looked up for each notification, since an earlier handler may have removed rows; a row that
    // is gone reports lParam 0.
    QTreeWidgetItem* r = Row(t, i);
    return r ? static_cast<LPARAM>(r->data(0, kDataRole).toLongLong()) : LPARAM(0);
  });
}

// Rows of a list as tall as its small images (at least as tall as the toolkit's own rows).
class QRowHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // In pixels, set by LVM_SETIMAGELIST; 0 keeps the toolkit's own height.
  int rowHeight = 0;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (rowHeight > 0) s.setHeight(std::max(s.height(), rowHeight));
    return s;
  }
};

// Handles the list messages. The caller has already set *pHandled to true, so a case just returns
// its result, and the default branch alone hands the message back.
LRESULT ListProc(QWndImpl* p, QTreeWidget* t, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  QViewState* s = State(p);
  // Goes through the signed type so that a wParam of -1 arrives as -1, which LVM_SETITEMSTATE
  // reads as every row and LVM_GETNEXTITEM as the position before the first row.
  const int n = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case LVM_INSERTCOLUMNW: {
      const auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!c) return -1;
      // The toolkit's view always has a column: the first one inserted takes it.
      const int inserted = t->property("qcolumns").toInt();
      t->setProperty("qcolumns", inserted + 1);
      if (inserted == 0) {
        t->setHeaderLabels({(c->mask & LVCF_TEXT) && c->pszText ? QStr(c->pszText) : QString()});
        if (c->mask & LVCF_WIDTH) t->setColumnWidth(0, c->cx);
        return 0;
      }
      const int cols = t->columnCount();
      // A position past the end appends, a negative one goes to the front.
      const int at = std::clamp(n, 0, cols);
      QStringList labels;
      for (int i = 0; i < cols; ++i) labels << t->headerItem()->text(i);
      labels.insert(at, (c->mask & LVCF_TEXT) && c->pszText ? QStr(c->pszText) : QString());
      t->setColumnCount(cols + 1);
      t->setHeaderLabels(labels);
      if (c->mask & LVCF_WIDTH) t->setColumnWidth(at, c->cx);
      return at;
    }
    case LVM_DELETECOLUMN: {
      // The toolkit's lone column of a list without columns is none of the list's.
      if (n < 0 || n >= t->columnCount() || n >= t->property("qcolumns").toInt()) return FALSE;
      // The columns after it move left, texts and widths with them.
      const int cols = t->columnCount();
      QStringList labels;
      std::vector<int> widths;
      for (int i = 0; i < cols; ++i)
        if (i != n) {
          labels << t->headerItem()->text(i);
          widths.push_back(t->columnWidth(i));
        }
      for (int r = 0; r < t->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = t->topLevelItem(r);
        // Deleting column 1 of 3 copies the text of column 2 into column 1; the last column, now a
        // duplicate, is then cut off by setColumnCount.
        for (int i = n; i + 1 < cols; ++i) row->setText(i, row->text(i + 1));
      }
      // Qt's view keeps one column even when the last one is deleted. The count in qcolumns then
      // drops to 0, so the next LVM_INSERTCOLUMNW takes that column over.
      t->setColumnCount(std::max(1, cols - 1));
      if (cols > 1) t->setHeaderLabels(labels);
      t->setProperty("qcolumns", std::max(0, t->property("qcolumns").toInt() - 1));
      // The widths were read before the columns changed and are given back in the new order,
      // without the deleted one.
      for (size_t i = 0; i < widths.size(); ++i) t->setColumnWidth(static_cast<int>(i), widths[i]);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: return n >= 0 && n < t->columnCount() ? t->columnWidth(n) : 0;
    case LVM_SETCOLUMNWIDTH:
      if (n < 0 || n >= t->columnCount()) return FALSE;
      // The width travels in the low word as a signed 16-bit number.
      t->setColumnWidth(n, static_cast<int>(static_cast<short>(LOWORD(lParam))));
      return TRUE;
    case LVM_INSERTITEMW: {
      const auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it) return -1;
      Prog prog(s);
      // A row number beyond the end appends the row, so callers may pass a very large one for that
      // purpose.
      const int at = std::clamp(it->iItem, 0, t->topLevelItemCount());
      auto* row = new QTreeWidgetItem;
      if (it->mask & LVIF_TEXT) row->setText(0, it->pszText ? QStr(it->pszText) : QString());
      if (it->mask & LVIF_PARAM) row->setData(0, kDataRole, static_cast<qlonglong>(it->lParam));
      if (it->mask & LVIF_IMAGE) row->setData(0, kImageRole, it->iImage);
      t->insertTopLevelItem(at, row);
      // Rows after the new one move down: so do their remembered selections.
      std::set<int> moved;
      for (int i : s->selected) moved.insert(i >= at ? i + 1 : i);
      s->selected = moved;
      // Has to come after the remembered rows were shifted, because selecting fires
      // ListSelectionChanged at once. With row 2 selected and a new row at 1, the remembered set
      // is {3} by now, so just the new row is reported; unshifted, rows 2 and 3 would be reported
      // as well.
      if ((it->mask & LVIF_STATE) && (it->stateMask & LVIS_SELECTED) && (it->state & LVIS_SELECTED)) row->setSelected(true);
      NMLISTVIEW nm{};
      nm.iItem = at;
      nm.lParam = (it->mask & LVIF_PARAM) ? it->lParam : 0;
      QNotifyParent(p, &nm.hdr, LVN_INSERTITEM);
      return at;
    }
    case LVM_DELETEITEM: {
      QTreeWidgetItem* row = Row(t, n);
      if (!row) return FALSE;
      NMLISTVIEW nm{};
      nm.iItem = n;
      nm.lParam = static_cast<LPARAM>(row->data(0, kDataRole).toLongLong());
      // Sent while the row still exists, so the parent can read its data and release what lParam
      // refers to.
      QNotifyParent(p, &nm.hdr, LVN_DELETEITEM);
      {
        Prog prog(s);
        // takeTopLevelItem only detaches the row and passes ownership to the caller, hence the
        // delete.
        delete t->takeTopLevelItem(n);
      }
      std::set<int> moved;
      // The rows behind the deleted one move up: with {1, 4} selected, deleting row 1 leaves {3}.
      // Without this the next comparison would report rows that did not change.
      for (int i : s->selected)
        if (i != n) moved.insert(i > n ? i - 1 : i);
      s->selected = moved;
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      NMLISTVIEW nm{};
      // One notification with row -1 stands for the whole list; rows are not announced one by one.
      nm.iItem = -1;
      QNotifyParent(p, &nm.hdr, LVN_DELETEALLITEMS);
      Prog prog(s);
      t->clear();
      s->selected.clear();
      return TRUE;
    }
    case LVM_GETITEMCOUNT: return t->topLevelItemCount();
    case LVM_SETITEMTEXTW:
    case LVM_GETITEMTEXTW:
    case LVM_SETITEMW:
    case LVM_GETITEMW: {
      auto* it = reinterpret_cast<LVITEMW*>(lParam);
      // The two text messages carry the row in wParam, the two item messages carry it in the
      // structure.
      const int rowIndex = message == LVM_SETITEMTEXTW || message == LVM_GETITEMTEXTW ? n : (it ? it->iItem : -1);
      QTreeWidgetItem* row = it ? Row(t, rowIndex) : nullptr;
      // Covers a null structure, an unknown row and a column outside the view; the structure is
      // left as the caller filled it.
      if (!row || it->iSubItem < 0 || it->iSubItem >= std::max(1, t->columnCount())) return message == LVM_GETITEMTEXTW ? 0 : FALSE;
      // The text messages mean the text whatever the mask says, so their callers can leave mask at
      // 0.
      const bool text = message == LVM_SETITEMTEXTW || message == LVM_GETITEMTEXTW || (it->mask & LVIF_TEXT);
      if (message == LVM_GETITEMTEXTW || message == LVM_GETITEMW) {
        if (text) QCopyText(row->text(it->iSubItem), it->pszText, it->cchTextMax);
        if (message == LVM_GETITEMW) {
          // lParam, image and state belong to the row: they are read from column 0 or the row
          // itself, whatever iSubItem names.
          if (it->mask & LVIF_PARAM) it->lParam = static_cast<LPARAM>(row->data(0, kDataRole).toLongLong());
          if (it->mask & LVIF_IMAGE) it->iImage = row->data(0, kImageRole).toInt();
          if (it->mask & LVIF_STATE) it->state = (row->isSelected() ? LVIS_SELECTED : 0) | (t->currentItem() == row ? LVIS_FOCUSED : 0);
        }
        // The length is that of the full text, not of the part that fits cchTextMax.
        return message == LVM_GETITEMTEXTW ? static_cast<LRESULT>(row->text(it->iSubItem).size()) : TRUE;
      }
      if (text) row->setText(it->iSubItem, it->pszText ? QStr(it->pszText) : QString());
      if (message == LVM_SETITEMW && (it->mask & LVIF_PARAM)) row->setData(0, kDataRole, static_cast<qlonglong>(it->lParam));
      if (message == LVM_SETITEMW && (it->mask & LVIF_IMAGE)) row->setData(0, kImageRole, it->iImage);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      const auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it) return FALSE;
      // Row -1: every row.
      const int first = n < 0 ? 0 : n, last = n < 0 ? t->topLevelItemCount() - 1 : n;
      if (n >= t->topLevelItemCount()) return FALSE;
      // A single-selection list keeps one selected row: selecting one deselects the others.
      if (n >= 0 && (it->stateMask & LVIS_SELECTED) && (it->state & LVIS_SELECTED) &&
          t->selectionMode() == QAbstractItemView::SingleSelection)
        for (int i = 0; i < t->topLevelItemCount(); ++i)
          if (i != n) t->topLevelItem(i)->setSelected(false);
      for (int i = first; i <= last; ++i) {
        QTreeWidgetItem* row = Row(t, i);
        if (it->stateMask & LVIS_SELECTED) row->setSelected((it->state & LVIS_SELECTED) != 0);
        // The focus can be moved to a row but not taken away here. NoUpdate keeps Qt from
        // selecting the row along with it.
        if ((it->stateMask & LVIS_FOCUSED) && (it->state & LVIS_FOCUSED))
          t->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
      }
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      QTreeWidgetItem* row = Row(t, n);
      if (!row) return 0;
      const UINT st = (row->isSelected() ? LVIS_SELECTED : 0) | (t->currentItem() == row ? LVIS_FOCUSED : 0);
      return st & static_cast<UINT>(lParam);
    }
    case LVM_GETNEXTITEM: {
      const UINT flags = LOWORD(lParam);
      // Starts after row n and wants each requested property. With rows 2 and 5 selected, -1 finds
      // 2, 2 finds 5 and 5 gives -1, so feeding the result back in walks the selection.
      for (int i = n + 1; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = t->topLevelItem(i);
        if ((flags & LVNI_SELECTED) && !row->isSelected()) continue;
        if ((flags & LVNI_FOCUSED) && t->currentItem() != row) continue;
        return i;
      }
      return -1;
    }
    case LVM_GETSELECTEDCOUNT: return static_cast<LRESULT>(t->selectedItems().size());
    case LVM_ENSUREVISIBLE:
      if (QTreeWidgetItem* row = Row(t, n)) {
        t->scrollToItem(row);
        return TRUE;
      }
      return FALSE;
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      QTreeWidgetItem* row = Row(t, n);
      if (!r || !row) return FALSE;
      // On entry r->left holds the LVIR_ code for the wanted part, so it is read before the
      // rectangle is written. Qt answers in viewport coordinates; the shift below turns them into
      // those of the control, where the column header takes up space above the viewport.
      QRect q = t->visualItemRect(row);
      if (r->left == LVIR_LABEL) q.setWidth(t->columnWidth(0));
      q.translate(t->viewport()->pos());
      *r = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!info) return -1;
      // The point comes in control coordinates and itemAt wants viewport ones, the reverse of
      // LVM_GETITEMRECT.
      const QPoint vp = QPoint(info->pt.x, info->pt.y) - t->viewport()->pos();
      QTreeWidgetItem* row = t->itemAt(vp);
      info->iItem = row ? t->indexOfTopLevelItem(row) : -1;
      info->iSubItem = row ? t->columnAt(vp.x()) : 0;
      // Only column 0 counts as the label. A hit in a further column gives flags 0, yet the row is
      // still returned and iSubItem names the column.
      info->flags = row ? (info->iSubItem == 0 ? LVHT_ONITEMLABEL : 0) : LVHT_NOWHERE;
      return info->flags & LVHT_ONITEM ? info->iItem : (row ? info->iItem : -1);
    }
    case LVM_GETTOPINDEX: {
      QTreeWidgetItem* row = t->itemAt(0, 0);
      return row ? t->indexOfTopLevelItem(row) : 0;
    }
    case LVM_GETCOUNTPERPAGE: {
      // The rows have uniform heights, so the first one stands for the rest; an empty list assumes
      // 16 pixels. A viewport of 200 with rows of 20 gives 10, and a partly visible row does not
      // count.
      const int h = t->topLevelItemCount() ? std::max(1, t->visualItemRect(t->topLevelItem(0)).height()) : 16;
      return t->viewport()->height() / h;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = static_cast<DWORD>(t->property("qexstyle").toUInt());
      // A mask of 0 means every bit, which is how CListCtrl::SetExtendedStyle replaces the whole
      // set. With old 0x21, mask 0x20 and new value 0 the result is 0x01: bits outside the mask
      // stay.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      const DWORD now = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      t->setProperty("qexstyle", now);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return t->property("qexstyle").toUInt();
    case LVM_SETIMAGELIST: {
      // Only the small images' height counts here: it is the rows' height.
      auto* il = reinterpret_cast<CImageList*>(lParam);
      auto* d = dynamic_cast<QRowHeightDelegate*>(t->itemDelegate());
      CSize size(0, 0);
      if (wParam == LVSIL_SMALL && d && il && il->GetImageSize(size)) {
        d->rowHeight = size.cy;
        // Makes the view ask the delegate for the row sizes again; the rows already there would
        // otherwise keep the old height.
        t->doItemsLayout();
      }
      return 0;
    }
    case LVM_SETBKCOLOR:
      // QOwnerDrawList fills its background with this colour when the program does not erase it
      // itself.
      t->setProperty("qbkcolor", static_cast<uint>(lParam));
      t->viewport()->update();
      return TRUE;
    case LVM_GETBKCOLOR:
      return t->property("qbkcolor").isValid() ? static_cast<LRESULT>(t->property("qbkcolor").toUInt())
                                                : static_cast<LRESULT>(GetSysColor(COLOR_WINDOW));
    default:
      *pHandled = false;
      return 0;
  }
}

// ---- tree

QTreeWidgetItem* Item(QViewState* s, HTREEITEM h) {
  // A handle is the item's address. It is looked up among the live items before anything is read
  // through it, so a handle of a deleted item gives null, and so do the TVI_ constants.
  auto* i = reinterpret_cast<QTreeWidgetItem*>(h);
  return i && s->items.count(i) ? i : nullptr;
}
HTREEITEM Handle(QTreeWidgetItem* i) { return reinterpret_cast<HTREEITEM>(i); }

// Tree items sort by their text, case aside, as the tree control sorts.
class QCaseTreeItem : public QTreeWidgetItem {
 public:
  // sortChildren calls this through the base class, so the items have to be created as
  // QCaseTreeItem for the order to hold.
  bool operator<(const QTreeWidgetItem& other) const override {
    return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
  }
};

// The index is stored even when no list is set or it lies out of range; the item then shows no
// icon, and TVM_SETIMAGELIST can build the icon later from the stored index.
void SetTreeItemImage(QViewState* s, QTreeWidgetItem* i, int nImage) {
  i->setData(0, kImageRole, nImage);
  QIcon icon;
  if (s->images && nImage >= 0 && nImage < s->images->GetImageCount())
    if (HICON h = s->images->ExtractIcon(nImage)) {
      // The pixmap holds its own copy of the image, so the extracted icon is destroyed right
      // after.
      icon = QIcon(QPixmap::fromImage(QGdiImageFromIcon(h)));
      ::DestroyIcon(h);
    }
  i->setIcon(0, icon);
}

// A null item gives a null handle and zeros, as needed when nothing was selected before or nothing
// is selected now.
void FillTreeItem(QTreeWidgetItem* i, TVITEMW& out) {
  out.hItem = Handle(i);
  out.lParam = i ? static_cast<LPARAM>(i->data(0, kDataRole).toLongLong()) : 0;
  out.state = i ? ((i->isSelected() ? TVIS_SELECTED : 0) | (i->isExpanded() ? TVIS_EXPANDED : 0) | (i->font(0).bold() ? TVIS_BOLD : 0)) : 0;
}

// The bold and expanded states (the others are the view's own).
void ApplyTreeItemState(QTreeWidgetItem* i, UINT nState, UINT nMask) {
  // Bold has no flag of its own: it lives in the item's font, and the state queries read it back
  // from there.
  if (nMask & TVIS_BOLD) {
    QFont f = i->font(0);
    f.setBold((nState & TVIS_BOLD) != 0);
    i->setFont(0, f);
  }
  if (nMask & TVIS_EXPANDED) i->setExpanded((nState & TVIS_EXPANDED) != 0);
}

// Announces an item and everything below it as deleted, children first: for A with children B and
// C the order is B, C, A. Each item still exists during its own notification, and its handle stops
// being valid right after. The items themselves are freed by the caller, which has to do so
// afterwards.
void Forget(QViewState* s, QTreeWidgetItem* i, QWndImpl* p) {
  for (int c = 0; c < i->childCount(); ++c) Forget(s, i->child(c), p);
  NMTREEVIEW nm{};
  FillTreeItem(i, nm.itemOld);
  QNotifyParent(p, &nm.hdr, TVN_DELETEITEM);
  s->items.erase(i);
}

// Handles the tree messages under the same contract for *pHandled as ListProc. Handles from
// outside pass through Item before use.
LRESULT TreeProc(QWndImpl* p, QTreeWidget* t, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  QViewState* s = State(p);
  switch (message) {
    case TVM_INSERTITEMW: {
      const auto* ins = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
      if (!ins) return 0;
      QTreeWidgetItem* parent = ins->hParent == TVI_ROOT || !ins->hParent ? nullptr : Item(s, ins->hParent);
      // A parent handle that is no longer live refuses the insertion; null and TVI_ROOT both mean
      // the top level.
      if (ins->hParent && ins->hParent != TVI_ROOT && !parent) return 0;
      Prog prog(s);
      auto* item = new QCaseTreeItem;
      if (ins->item.mask & TVIF_TEXT) item->setText(0, ins->item.pszText ? QStr(ins->item.pszText) : QString());
      if (ins->item.mask & TVIF_PARAM) item->setData(0, kDataRole, static_cast<qlonglong>(ins->item.lParam));
      if (ins->item.mask & TVIF_IMAGE) SetTreeItemImage(s, item, ins->item.iImage);
      const int count = parent ? parent->childCount() : t->topLevelItemCount();
      // The end is the default, and it also serves TVI_LAST and an hInsertAfter that is not a
      // child of this parent. TVI_SORT goes behind the texts that are less or equal, case aside:
      // "b" among "a", "B", "c" goes to position 2. It expects the siblings to be in order
      // already.
      int at = count;
      if (ins->hInsertAfter == TVI_FIRST) {
        at = 0;
      } else if (ins->hInsertAfter == TVI_SORT) {
        at = 0;
        while (at < count && (parent ? parent->child(at) : t->topLevelItem(at))->text(0).compare(item->text(0), Qt::CaseInsensitive) <= 0) ++at;
      } else if (QTreeWidgetItem* after = Item(s, ins->hInsertAfter); after && after->parent() == parent) {
        at = (parent ? parent->indexOfChild(after) : t->indexOfTopLevelItem(after)) + 1;
      }
      if (parent) parent->insertChild(at, item);
      else t->insertTopLevelItem(at, item);
      // Shows the expand button before any child exists, for trees that fill a branch when it is
      // opened.
      if ((ins->item.mask & TVIF_CHILDREN) && ins->item.cChildren)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      s->items.insert(item);
      // Comes after the insertion, since the expanded state belongs to the view and an item
      // outside a tree cannot take it.
      if (ins->item.mask & TVIF_STATE) ApplyTreeItemState(item, ins->item.state, ins->item.stateMask);
      return reinterpret_cast<LRESULT>(Handle(item));
    }
    case TVM_DELETEITEM: {
      auto* h = reinterpret_cast<HTREEITEM>(lParam);
      Prog prog(s);
      if (h == TVI_ROOT || !h) {
        // Every item is announced and forgotten before clear() frees them. The selection change
        // that clear() sets off then finds the old item no longer among the live ones and does not
        // read it.
        for (int i = 0; i < t->topLevelItemCount(); ++i) Forget(s, t->topLevelItem(i), p);
        t->clear();
        s->items.clear();
        return TRUE;
      }
      QTreeWidgetItem* i = Item(s, h);
      if (!i) return FALSE;
      Forget(s, i, p);
      // Deleting the item also takes it out of the tree and frees its children, whose handles
      // Forget has just dropped.
      delete i;
      return TRUE;
    }
    // Counts the items of all levels, not just the top one.
    case TVM_GETCOUNT: return static_cast<LRESULT>(s->items.size());
    case TVM_GETNEXTITEM: {
      QTreeWidgetItem* i = Item(s, reinterpret_cast<HTREEITEM>(lParam));
      switch (wParam) {
        case TVGN_ROOT: return reinterpret_cast<LRESULT>(Handle(t->topLevelItemCount() ? t->topLevelItem(0) : nullptr));
        case TVGN_CARET: return reinterpret_cast<LRESULT>(Handle(t->currentItem()));
        case TVGN_CHILD:
          // Null or TVI_ROOT asks for the first top-level item, so a walk over the tree can start
          // without a handle.
          if (!lParam || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT)
            return reinterpret_cast<LRESULT>(Handle(t->topLevelItemCount() ? t->topLevelItem(0) : nullptr));
          return i && i->childCount() ? reinterpret_cast<LRESULT>(Handle(i->child(0))) : 0;
        case TVGN_PARENT: return i ? reinterpret_cast<LRESULT>(Handle(i->parent())) : 0;
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          if (!i) return 0;
          QTreeWidgetItem* parent = i->parent();
          // The position among the siblings, one step on or back. Before the first and after the
          // last the answer is 0, which ends a caller's loop.
          const int idx = (parent ? parent->indexOfChild(i) : t->indexOfTopLevelItem(i)) + (wParam == TVGN_NEXT ? 1 : -1);
          const int count = parent ? parent->childCount() : t->topLevelItemCount();
          if (idx < 0 || idx >= count) return 0;
          return reinterpret_cast<LRESULT>(Handle(parent ? parent->child(idx) : t->topLevelItem(idx)));
        }
        default: return 0;
      }
    }
    case TVM_SELECTITEM: {
      QTreeWidgetItem* i = Item(s, reinterpret_cast<HTREEITEM>(lParam));
      // A null handle is allowed and clears the current item; a handle that is not live is
      // refused.
      if (lParam && !i) return FALSE;
      // The parent still gets TVN_SELCHANGED, but with TVC_UNKNOWN as the action, so it can tell
      // this from a choice of the user.
      Prog prog(s);
      t->setCurrentItem(i);
      return TRUE;
    }
    case TVM_EXPAND: {
      QTreeWidgetItem* i = Item(s, reinterpret_cast<HTREEITEM>(lParam));
      if (!i) return FALSE;
      // Keeps the expanding notifications from going out, since the program asked for the change
      // itself.
      Prog prog(s);
      const UINT code = static_cast<UINT>(wParam) & 3;
      // The item ends up open for TVE_EXPAND, and for TVE_TOGGLE if it was closed; in the other
      // cases it ends up closed.
      i->setExpanded(code == TVE_EXPAND || (code == TVE_TOGGLE && !i->isExpanded()));
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      QTreeWidgetItem* i = Item(s, reinterpret_cast<HTREEITEM>(lParam));
      if (!i) return FALSE;
      t->scrollToItem(i);
      return TRUE;
    }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
      auto* it = reinterpret_cast<TVITEMW*>(lParam);
      QTreeWidgetItem* i = it ? Item(s, it->hItem) : nullptr;
      if (!i) return FALSE;
      if (message == TVM_GETITEMW) {
        if (it->mask & TVIF_TEXT) QCopyText(i->text(0), it->pszText, it->cchTextMax);
        if (it->mask & TVIF_PARAM) it->lParam = static_cast<LPARAM>(i->data(0, kDataRole).toLongLong());
        if (it->mask & TVIF_IMAGE) it->iImage = i->data(0, kImageRole).toInt();
        if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = i->data(0, kImageRole).toInt();
        // The mask limits the answer to the bits the caller asked for.
        if (it->mask & TVIF_STATE) it->state = ((i->isSelected() ? TVIS_SELECTED : 0) | (i->isExpanded() ? TVIS_EXPANDED : 0) | (i->font(0).bold() ? TVIS_BOLD : 0)) & it->stateMask;
        // Tells whether real children exist; an expand button requested at insertion does not
        // count.
        if (it->mask & TVIF_CHILDREN) it->cChildren = i->childCount() > 0;
        return TRUE;
      }
      if (it->mask & TVIF_TEXT) i->setText(0, it->pszText ? QStr(it->pszText) : QString());
      if (it->mask & TVIF_PARAM) i->setData(0, kDataRole, static_cast<qlonglong>(it->lParam));
      if (it->mask & TVIF_IMAGE) SetTreeItemImage(s, i, it->iImage);
      if (it->mask & TVIF_STATE) ApplyTreeItemState(i, it->state, it->stateMask);
      return TRUE;
    }
    case TVM_SETIMAGELIST: {
      if (wParam != TVSIL_NORMAL) return 0;
      CImageList* old = s->images;
      // Just the pointer is kept, so the caller's list has to live as long as the tree uses it.
      // The previous list goes back to the caller.
      s->images = reinterpret_cast<CImageList*>(lParam);
      CSize size(16, 16);
      if (s->images && s->images->GetImageSize(size)) t->setIconSize(QSize(size.cx, size.cy));
      // Rebuilds the icons from the stored indexes, so the list may be set after the items; items
      // that were never given an image are left alone.
      for (QTreeWidgetItem* i : s->items)
        if (i->data(0, kImageRole).isValid()) SetTreeItemImage(s, i, i->data(0, kImageRole).toInt());
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST: return wParam == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(s->images) : 0;
    case TVM_SORTCHILDREN: {
      // The model keeps the current item and the handles while it reorders.
      auto* h = reinterpret_cast<HTREEITEM>(lParam);
      // Qt hangs the top-level items under an invisible root, so the top level can be sorted like
      // any other branch.
      QTreeWidgetItem* i = h == TVI_ROOT || !h ? t->invisibleRootItem() : Item(s, h);
      if (!i) return FALSE;
      Prog prog(s);
      i->sortChildren(0, Qt::AscendingOrder);
      return TRUE;
    }
    default:
      *pHandled = false;
      return 0;
  }
}

}  // namespace


// LVS_OWNERDRAWFIXED: the program draws the background and each row into one buffer, then the buffer
// is shown (the toolkit paints nothing of the list itself).
class QOwnerDrawList : public QTreeWidget {
 public:
  // Keeps the window handle and not the QWndImpl pointer, so each paint can find out whether the
  // control still exists.
  QOwnerDrawList(QWidget* parent, HWND h) : QTreeWidget(parent), m_h(h) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QWndImpl* p = QWndImpl::FromHandle(m_h);
    QWidget* vp = viewport();
    if (!p || vp->width() <= 0 || vp->height() <= 0) return;
    const QPoint off = vp->pos();  // the viewport in the control's client
    CDC dc;
    CBitmap bmp;
    if (!dc.CreateCompatibleDC(nullptr) || !bmp.CreateBitmap(vp->width(), vp->height(), 1, 32, nullptr)) return;
    CBitmap* pOld = dc.SelectObject(&bmp);
    // Moves the origin so that the program draws in the control's client coordinates. If the
    // viewport begins 24 pixels down, below the header, client row 24 lands on row 0 of the
    // bitmap.
    dc.SetViewportOrg(-off.x(), -off.y());
    // A zero answer means that the background was not erased, so it is filled with the colour set
    // by LVM_SETBKCOLOR, or else the system's window colour.
    if (!::SendMessage(m_h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0)) {
      const CRect all(off.x(), off.y(), off.x() + vp->width(), off.y() + vp->height());
      dc.FillSolidRect(&all, static_cast<COLORREF>(property("qbkcolor").isValid() ? property("qbkcolor").toUInt()
                                                                                   : GetSysColor(COLOR_WINDOW)));
    }
    for (int i = 0; i < topLevelItemCount() && p->hParent; ++i) {
      QTreeWidgetItem* row = topLevelItem(i);
      QRect r = visualItemRect(row);
      // Both rectangles are in viewport coordinates here, so the test has to come before the
      // translation. Rows outside the area to repaint are left out of the buffer; Qt clips the
      // final drawing to that area, so the gaps do not show.
      if (r.isEmpty() || !r.intersects(e->rect())) continue;
      r.translate(off);
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_LISTVIEW;
      dis.CtlID = p->id;
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      // The focus state is passed on only while the list has the keyboard focus.
      dis.itemState = (row->isSelected() ? ODS_SELECTED : 0) | (currentItem() == row && hasFocus() ? ODS_FOCUS : 0);
      dis.hwndItem = m_h;
      dis.hDC = dc.GetSafeHdc();
      dis.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      dis.itemData = static_cast<ULONG_PTR>(row->data(0, kDataRole).toLongLong());
      // Undoes what the program selected or set while drawing one row, so that the next row starts
      // from the same state.
      const int nSaved = dc.SaveDC();
      ::SendMessage(p->hParent, WM_DRAWITEM, p->id, reinterpret_cast<LPARAM>(&dis));
      dc.RestoreDC(nSaved);
      // The parent may have destroyed the control while drawing. This has to stop the loop before
      // its condition reads p again.
      if (!QWndImpl::FromHandle(m_h)) break;
    }
    // The bitmap is taken out of the device context before its pixels are read and before both
    // objects are destroyed.
    dc.SelectObject(pOld);
    const QImage img = QGdiImageFromBitmap(static_cast<HBITMAP>(bmp.GetSafeHandle()));
    QPainter painter(vp);
    painter.drawImage(0, 0, img);
  }

 private:
  HWND m_h;
};

namespace {

// A tab control with TCS_MULTILINE: tabs that do not fit in one row go on in further rows, each row
// stretched to the full width, and the row of the selected tab stands next to the pages (the rows
// turn round so that the order stays). A property sheet's tabs stack this way, so that every page
// can be reached without scrolling.
class QRowsTabBar : public QTabBar {
 public:
  explicit QRowsTabBar(QWidget* parent) : QTabBar(parent) {
    setUsesScrollButtons(false);
    setExpanding(false);
    setDrawBase(false);
    setElideMode(Qt::ElideNone);
  }

  // The tabs' rectangles for a bar of the width (and the number of rows).
  std::vector<QRect> Cells(int nWidth, int* pRows = nullptr) const {
    // Works in two steps: the tabs are first dealt out to rows by their preferred sizes, then each
    // row gets its place and its final widths. Painting, hit testing and the size hints all rely
    // on this result, so they agree with each other.
    const int n = count();
    std::vector<QRect> cells(static_cast<size_t>(n));
    std::vector<int> rowOf(static_cast<size_t>(n), 0);
    std::vector<std::vector<int>> rows(1);
    int x = 0, h = 0;
    for (int i = 0; i < n; ++i) {
      const QSize size = tabSizeHint(i);
      h = std::max(h, size.height());
      // At width 100, tabs of 60, 50 and 30 give the rows {60} and {50, 30}. The test for x > 0
      // lets a tab wider than the bar have a row to itself instead of leaving an empty row before
      // it.
      if (x > 0 && x + size.width() > nWidth) {
        rows.emplace_back();
        x = 0;
      }
      rows.back().push_back(i);
      cells[static_cast<size_t>(i)].setSize(size);
      x += size.width();
    }
    const int nRows = static_cast<int>(rows.size());
    // Without a current tab the first row counts as the selected one.
    int selected = 0;
    for (int r = 0; r < nRows; ++r)
      for (int i : rows[static_cast<size_t>(r)])
        if (i == currentIndex()) selected = r;
    for (int r = 0; r < nRows; ++r) {
      const auto& row = rows[static_cast<size_t>(r)];
      int natural = 0;
      for (int i : row) natural += cells[static_cast<size_t>(i)].width();
      // Several rows fill the width; a single row keeps its tabs' own widths.
      const int extra = nRows > 1 && natural < nWidth ? nWidth - natural : 0;
      // Turns the rows so that the selected one comes last, at the bottom. With three rows and row
      // 0 selected, row 0 goes to place 2, row 1 to place 0 and row 2 to place 1.
      const int y = ((r + nRows - 1 - selected) % nRows) * h;
      int left = 0;
      for (size_t k = 0; k < row.size(); ++k) {
        // Spreads the spare pixels without losing any to rounding: 10 extra over three tabs add 3,
        // 3 and 4. The row then ends exactly at the bar's width.
        const int w = cells[static_cast<size_t>(row[k])].width() +
                      static_cast<int>(extra * (k + 1) / row.size() - extra * k / row.size());
        cells[static_cast<size_t>(row[k])] = QRect(left, y, w, h);
        left += w;
      }
    }
    // The list of rows begins with an empty one, so a bar without tabs has to be reported as 0
    // rows separately.
    if (pRows) *pRows = n ? nRows : 0;
    return cells;
  }

  int HeightFor(int nWidth) const {
    int rows = 0;
    const std::vector<QRect> cells = Cells(nWidth, &rows);
    // The cells share the height of the tallest tab, so the first one is enough.
    return cells.empty() ? 0 : rows * cells.front().height();
  }

  // Gives an empty rectangle for an index that does not exist.
  QRect Cell(int i) const {
    const std::vector<QRect> cells = Cells(width());
    return i >= 0 && i < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(i)] : QRect();
  }

  // The height depends on the present width, since a narrower bar may need more rows. The minimum
  // width of 0 below lets a layout make the bar narrower than its tabs.
  QSize sizeHint() const override { return QSize(width(), HeightFor(width())); }
  QSize minimumSizeHint() const override { return QSize(0, HeightFor(width())); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    const std::vector<QRect> cells = Cells(width());
    const int current = currentIndex();
    // The line under the tabs, then the tabs, the selected one last: it stands over that line.
    const int bottom = HeightFor(width());
    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = shape();
    base.rect = QRect(0, bottom - 1, width(), 1);
    base.tabBarRect = current >= 0 ? cells[static_cast<size_t>(current)] : QRect();
    base.selectedTabRect = base.tabBarRect;
    painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < count(); ++i) {
        // Pass 0 draws the unselected tabs and pass 1 the selected one.
        if ((i == current) != (pass == 1)) continue;
        QStyleOptionTab tab;
        initStyleOption(&tab, i);
        tab.rect = cells[static_cast<size_t>(i)];
        // QRect::right() is left + width - 1, so in a bar 200 wide the last cell of a full row
        // ends at 199. A tab's place in its row is read from these edges, as a tab in the middle
        // of the order can be the first of its row.
        const bool first = tab.rect.left() == 0, last = tab.rect.right() >= width() - 1;
        tab.position = first && last ? QStyleOptionTab::OnlyOneTab
                       : first       ? QStyleOptionTab::Beginning
                       : last        ? QStyleOptionTab::End
                                     : QStyleOptionTab::Middle;
        painter.drawControl(QStyle::CE_TabBarTab, tab);
      }
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) {
      e->ignore();
      return;
    }
    const std::vector<QRect> cells = Cells(width());
    // Tests against the stacked cells; QTabBar's own handling knows the tabs as one row and would
    // pick the wrong one.
    for (int i = 0; i < count(); ++i)
      if (cells[static_cast<size_t>(i)].contains(e->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        // Emitted before the current tab changes: the TCN_SELCHANGING handler compares the clicked
        // index with the one still current.
        emit tabBarClicked(i);
        if (isTabEnabled(i)) setCurrentIndex(i);
        return;
      }
  }
  // Moves and releases are kept from the base class, which would work from its one-row layout.
  void mouseMoveEvent(QMouseEvent* e) override { e->ignore(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->ignore(); }

  void tabLayoutChange() override {
    // Added, removed or renamed tabs can change the number of rows, so the layout has to ask for
    // the height again.
    updateGeometry();
    update();
  }
  void resizeEvent(QResizeEvent* e) override {
    QTabBar::resizeEvent(e);
    update();
  }
};

}  // namespace

// The one place that knows both layouts; use it instead of tabRect, which does not know the
// stacked rows. A null bar gives an empty rectangle.
QRect QTabCellRect(const QTabBar* pTabs, int nTab) {
  if (const auto* rows = dynamic_cast<const QRowsTabBar*>(pTabs)) return rows->Cell(nTab);
  return pTabs ? pTabs->tabRect(nTab) : QRect();
}

namespace {
// The rows turn round when the selection changes row.
void RepaintRows(QTabBar* tabs) {
  if (dynamic_cast<QRowsTabBar*>(tabs)) tabs->update();
}
}  // namespace

// Builds the Qt widget for a tab, list or tree window and connects its signals; the default branch
// returns null for other kinds. Lists in an icon view are built elsewhere.
QWidget* QCreateCommonControl(QWndImpl* p, QWidget* parent) {
  if (QIsIconListView(p)) return QCreateIconList(p, parent);
  // The signal handlers below capture the handle, not p, and look the window up on each call; once
  // it is gone they do nothing.
  const HWND h = p->hWnd;
  switch (p->kind) {
    case QWndKind::Tab: {
      auto* tabs = p->style & TCS_MULTILINE ? new QRowsTabBar(parent) : new QTabBar(parent);
      if (!(p->style & TCS_MULTILINE)) {
        tabs->setExpanding(false);
        tabs->setDrawBase(true);
      }
      QObject::connect(tabs, &QTabBar::tabBarClicked, tabs, [h](int index) {
        QWndImpl* q = QWndImpl::FromHandle(h);
        auto* bar = q ? qobject_cast<QTabBar*>(q->outer.data()) : nullptr;
        // A click on the tab that is already current changes nothing, so nothing is announced.
        if (bar && index >= 0 && index != bar->currentIndex()) {
          NMHDR hdr{};
          QNotifyParent(q, &hdr, TCN_SELCHANGING);
        }
      });
      QObject::connect(tabs, &QTabBar::currentChanged, tabs, [h](int) {
        QWndImpl* q = QWndImpl::FromHandle(h);
        // Comes before the check for the program's own changes, because the rows have to be
        // redrawn in both cases.
        if (q) RepaintRows(qobject_cast<QTabBar*>(q->outer.data()));
        // TCN_SELCHANGE reports the user's choices; changes made through messages are marked with
        // qprog and stay silent.
        if (!q || q->outer->property("qprog").toBool()) return;
        NMHDR hdr{};
        QNotifyParent(q, &hdr, TCN_SELCHANGE);
      });
      return tabs;
    }
    case QWndKind::ListView:
    case QWndKind::TreeView: {
      const bool ownerDraw = p->kind == QWndKind::ListView && (p->style & LVS_OWNERDRAWFIXED);
      auto* t = ownerDraw ? new QOwnerDrawList(parent, h) : new QTreeWidget(parent);
      if (ownerDraw) {
        // The program's own mouse handling (hot buttons, tips) sees the rows' area too.
        auto* filter = new QWndFilter(p);
        // The viewport owns the filter, so both go together.
        filter->setParent(t->viewport());
        t->viewport()->installEventFilter(filter);
        // Without tracking, Qt delivers mouse moves only while a button is down.
        t->viewport()->setMouseTracking(true);
      }
      if (p->kind == QWndKind::ListView) t->setItemDelegate(new QRowHeightDelegate(t));
      auto* state = new QViewState;
      p->controlData = state;
      // controlData is untyped, so the matching delete is stored with it for whoever takes the
      // window down.
      p->freeControlData = [](void* d) { delete static_cast<QViewState*>(d); };
      const bool list = p->kind == QWndKind::ListView;
      t->setColumnCount(1);
      t->setRootIsDecorated(!list && (p->style & (TVS_HASBUTTONS | TVS_LINESATROOT)));
      t->setHeaderHidden(!list || (p->style & LVS_NOCOLUMNHEADER));
      t->setSelectionMode(list && !(p->style & LVS_SINGLESEL) ? QAbstractItemView::ExtendedSelection
                                                               : QAbstractItemView::SingleSelection);
      // LVM_GETCOUNTPERPAGE relies on this when it measures the first row alone.
      t->setUniformRowHeights(true);
      if (list) {
        QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [h, t]() {
          if (QWndImpl* q = QWndImpl::FromHandle(h)) ListSelectionChanged(q, t);
        });
        QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [h]() {
          if (QWndImpl* q = QWndImpl::FromHandle(h)) {
            NMHDR hdr{};
            QNotifyParent(q, &hdr, NM_DBLCLK);
          }
        });
      } else {
        QObject::connect(t, &QTreeWidget::currentItemChanged, t, [h](QTreeWidgetItem* now, QTreeWidgetItem* old) {
          QWndImpl* q = QWndImpl::FromHandle(h);
          if (!q) return;
          QViewState* s = State(q);
          NMTREEVIEW nm{};
          // A change not marked by Prog is reported as the user's.
          nm.action = s->programmatic ? TVC_UNKNOWN : TVC_BYMOUSE;
          // The old item may have been forgotten already, when its deletion caused this change. It
          // is then reported as null, and its memory is not read.
          FillTreeItem(old && s->items.count(old) ? old : nullptr, nm.itemOld);
          FillTreeItem(now, nm.itemNew);
          QNotifyParent(q, &nm.hdr, TVN_SELCHANGED);
        });
        // Qt signals after the item has opened or closed, so both notifications follow the change,
        // one right after the other. Changes under Prog send neither.
        auto expand = [h](QTreeWidgetItem* i, UINT action) {
          QWndImpl* q = QWndImpl::FromHandle(h);
          if (!q || State(q)->programmatic) return;
          NMTREEVIEW nm{};
          nm.action = action;
          FillTreeItem(i, nm.itemNew);
          QNotifyParent(q, &nm.hdr, TVN_ITEMEXPANDING);
          // The first notification may have destroyed the control, so the handle is looked up
          // again before the second.
          if (QWndImpl::FromHandle(h)) QNotifyParent(q, &nm.hdr, TVN_ITEMEXPANDED);
        };
        QObject::connect(t, &QTreeWidget::itemExpanded, t, [expand](QTreeWidgetItem* i) { expand(i, TVE_EXPAND); });
        QObject::connect(t, &QTreeWidget::itemCollapsed, t, [expand](QTreeWidgetItem* i) { expand(i, TVE_COLLAPSE); });
      }
      return t;
    }
    default:
      return nullptr;
  }
}

// Entry point for messages to these controls. *pHandled starts as true, and the procedures set it
// to false for a message they do not know, which tells the caller to go on with it.
LRESULT QCommonControlProc(QWndImpl* p, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  *pHandled = true;
  if (QIsIconListView(p)) return QIconListProc(p, message, wParam, lParam, pHandled);
  if (p->kind == QWndKind::ListView) return ListProc(p, static_cast<QTreeWidget*>(p->outer.data()), message, wParam, lParam, pHandled);
  if (p->kind == QWndKind::TreeView) return TreeProc(p, static_cast<QTreeWidget*>(p->outer.data()), message, wParam, lParam, pHandled);
  auto* tabs = qobject_cast<QTabBar*>(p->outer.data());
  if (!tabs) {
    *pHandled = false;
    return 0;
  }
  const int n = static_cast<int>(static_cast<INT_PTR>(wParam));
  // Marks a change as the program's own for the currentChanged handler. It is needed for more than
  // TCM_SETCURSEL: the first tab inserted becomes current by itself, and removing the current tab
  // moves the selection. It is a plain flag and not a count, so these calls must not be nested.
  auto prog = [&](auto f) {
    tabs->setProperty("qprog", true);
    f();
    tabs->setProperty("qprog", false);
  };
  switch (message) {
    case TCM_INSERTITEMW: {
      const auto* it = reinterpret_cast<const TCITEMW*>(lParam);
      if (!it) return -1;
      int at = std::clamp(n, 0, tabs->count());
      prog([&] {
        // The index that Qt reports back is used from here on, for the tab's data and as the
        // result.
        at = tabs->insertTab(at, (it->mask & TCIF_TEXT) && it->pszText ? QStr(it->pszText) : QString());
      });
      if (it->mask & TCIF_PARAM) tabs->setTabData(at, static_cast<qlonglong>(it->lParam));
      return at;
    }
    case TCM_GETITEMW:
    case TCM_SETITEMW: {
      auto* it = reinterpret_cast<TCITEMW*>(lParam);
      if (!it || n < 0 || n >= tabs->count()) return FALSE;
      if (message == TCM_GETITEMW) {
        if (it->mask & TCIF_TEXT) QCopyText(tabs->tabText(n), it->pszText, it->cchTextMax);
        if (it->mask & TCIF_PARAM) it->lParam = static_cast<LPARAM>(tabs->tabData(n).toLongLong());
      } else {
        if (it->mask & TCIF_TEXT) tabs->setTabText(n, it->pszText ? QStr(it->pszText) : QString());
        if (it->mask & TCIF_PARAM) tabs->setTabData(n, static_cast<qlonglong>(it->lParam));
      }
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (n < 0 || n >= tabs->count()) return FALSE;
      prog([&] { tabs->removeTab(n); });
      return TRUE;
    case TCM_DELETEALLITEMS:
      prog([&] {
        while (tabs->count()) tabs->removeTab(0);
      });
      return TRUE;
    case TCM_GETITEMCOUNT: return tabs->count();
    case TCM_GETCURSEL: return tabs->currentIndex();
    case TCM_SETCURSEL: {
      // -1 reports a bad index. It is also what a successful call returns when no tab was current
      // before.
      if (n < 0 || n >= tabs->count()) return -1;
      const int old = tabs->currentIndex();
      prog([&] { tabs->setCurrentIndex(n); });
      return old;
    }
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || n < 0 || n >= tabs->count()) return FALSE;
      // Goes through QTabCellRect so that stacked rows report the place where the tab is really
      // drawn.
      const QRect q = QTabCellRect(tabs, n);
      *r = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      // The tabs take a row at the top; the display area is the rest, inset by the frame.
      // Rows of tabs take the height their number needs at the width the rectangle gives.
      const auto* rows = dynamic_cast<const QRowsTabBar*>(tabs);
      // The height is computed for the width of the whole control. Going from the display area
      // outwards, that is 4 more than the given width, 2 for each side, so both directions arrive
      // at the same number of rows.
      const int width = r->right - r->left + (wParam ? 4 : 0);
      const int h = !tabs->count() ? kTabHeight : rows ? rows->HeightFor(width) : tabs->sizeHint().height();
      // The two directions undo each other. With tabs 24 high, the control's rectangle (0, 0, 200,
      // 100) gives the display area (2, 24, 198, 98), and a non-zero wParam leads from there back
      // to the first.
      if (wParam) {
        r->top -= h;
        r->left -= 2;
        r->right += 2;
        r->bottom += 2;
      } else {
        r->top += h;
        r->left += 2;
        r->right -= 2;
        r->bottom -= 2;
      }
      return 0;
    }
    default:
      *pHandled = false;
      return 0;
  }
}

// ---- the classes' calls

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // The Win32 class name selects the kind of control, and WS_CHILD is added whatever style the
  // caller passes.
  return CWnd::Create(u"SysTabControl32", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  TCITEMW it{};
  it.mask = TCIF_TEXT;
  // The structure has a non-const text pointer because the same type also serves for reading; an
  // insertion only reads from it.
  it.pszText = const_cast<LPWSTR>(lpszItem);
  return InsertItem(nItem, &it);
}
LONG CTabCtrl::InsertItem(int nItem, TCITEM* p) { return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, nItem, reinterpret_cast<LPARAM>(p))); }
BOOL CTabCtrl::GetItem(int nItem, TCITEM* p) const {
  // SendMessage is not const, so the const getters here cast that away; the messages they send are
  // queries.
  return static_cast<BOOL>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETITEMW, nItem, reinterpret_cast<LPARAM>(p)));
}
BOOL CTabCtrl::SetItem(int nItem, TCITEM* p) { return static_cast<BOOL>(SendMessage(TCM_SETITEMW, nItem, reinterpret_cast<LPARAM>(p))); }
BOOL CTabCtrl::DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, nItem)); }
BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
int CTabCtrl::GetItemCount() const { return static_cast<int>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETITEMCOUNT)); }
int CTabCtrl::GetCurSel() const { return static_cast<int>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETCURSEL)); }
int CTabCtrl::SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, nItem)); }
BOOL CTabCtrl::GetItemRect(int nItem, LPRECT lpRect) const {
  return static_cast<BOOL>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETITEMRECT, nItem, reinterpret_cast<LPARAM>(lpRect)));
}
void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, bLarger, reinterpret_cast<LPARAM>(lpRect)); }

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"SysListView32", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMNW c{};
  // A negative width or subitem means "not given" and stays out of the mask, so the column keeps
  // the width Qt gives it.
  c.mask = LVCF_TEXT | LVCF_FMT | (nWidth >= 0 ? LVCF_WIDTH : 0) | (nSubItem >= 0 ? LVCF_SUBITEM : 0);
  c.fmt = nFormat;
  c.cx = nWidth;
  c.pszText = const_cast<LPWSTR>(lpszColumnHeading);
  c.iSubItem = nSubItem;
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, nCol, reinterpret_cast<LPARAM>(&c)));
}
BOOL CListCtrl::DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, nCol)); }
int CListCtrl::GetColumnWidth(int nCol) const { return static_cast<int>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETCOLUMNWIDTH, nCol)); }
BOOL CListCtrl::SetColumnWidth(int nCol, int cx) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, nCol, MAKELPARAM(cx, 0))); }
int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = nItem;
  it.pszText = const_cast<LPWSTR>(lpszItem);
  return InsertItem(&it);
}
// The row position is taken from pItem->iItem; wParam is not used for it.
int CListCtrl::InsertItem(const LVITEM* pItem) { return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(pItem))); }
BOOL CListCtrl::DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, nItem)); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
int CListCtrl::GetItemCount() const { return static_cast<int>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETITEMCOUNT)); }
BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  LVITEMW it{};
  // No mask is needed, since LVM_SETITEMTEXTW concerns the text by definition; the row goes in
  // wParam.
  it.iSubItem = nSubItem;
  it.pszText = const_cast<LPWSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&it)));
}
CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  WCHAR buf[1024];
  LVITEMW it{};
  it.iSubItem = nSubItem;
  it.pszText = buf;
  it.cchTextMax = 1024;
  // For a row or column that does not exist ListProc writes nothing, and this makes the result an
  // empty string instead of stray memory.
  buf[0] = 0;
  const_cast<CListCtrl*>(this)->SendMessage(LVM_GETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&it));
  return CString(buf);
}
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = nItem;
  it.lParam = static_cast<LPARAM>(dwData);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = nItem;
  const_cast<CListCtrl*>(this)->SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  // Still 0 from the initialisation when the row does not exist, which looks the same as a row
  // whose data is 0.
  return static_cast<DWORD_PTR>(it.lParam);
}
// Only the bits in nMask are considered, and nItem -1 applies the change to every row.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEMW it{};
  it.state = nState;
  it.stateMask = nMask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it)));
}
UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
  return static_cast<UINT>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETITEMSTATE, nItem, nMask));
}
// Pass -1 to begin and then the last result to go on; -1 comes back when no further row matches.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
  return static_cast<int>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
}
UINT CListCtrl::GetSelectedCount() const { return static_cast<UINT>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETSELECTEDCOUNT)); }
BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, nItem, bPartialOK)); }
BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  // Has to be checked here, because the wanted part is handed over in lpRect->left before the
  // message is sent.
  if (!lpRect) return FALSE;
  lpRect->left = static_cast<LONG>(nCode);
  return static_cast<BOOL>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETITEMRECT, nItem, reinterpret_cast<LPARAM>(lpRect)));
}
int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  LVHITTESTINFO info{};
  info.pt = pt;
  const int n = static_cast<int>(const_cast<CListCtrl*>(this)->SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  // The flags are optional. The row alone tells whether something was hit: it is -1 when there is
  // none under the point.
  if (pFlags) *pFlags = info.flags;
  return n;
}
DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
  // The mask of 0 replaces the whole set of styles; the previous set comes back.
  return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
}
DWORD CListCtrl::GetExtendedStyle() const {
  return static_cast<DWORD>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}
CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  return reinterpret_cast<CImageList*>(SendMessage(LVM_SETIMAGELIST, nImageListType, reinterpret_cast<LPARAM>(pImageList)));
}
COLORREF CListCtrl::GetBkColor() const { return static_cast<COLORREF>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETBKCOLOR)); }
BOOL CListCtrl::SetBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(cr))); }
int CListCtrl::SubItemHitTest(CPoint pt, int* pItem) const {
  LVHITTESTINFO info{};
  info.pt = pt;
  const int n = static_cast<int>(const_cast<CListCtrl*>(this)->SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (pItem) *pItem = n;
  // The column means something only when a row was hit, so a miss gives -1 here and in pItem too.
  return n >= 0 ? info.iSubItem : -1;
}
CImageList* CListCtrl::GetImageList(int nImageListType) const {
  return reinterpret_cast<CImageList*>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETIMAGELIST, nImageListType));
}
BOOL CListCtrl::EditLabel(int nItem) { return SendMessage(LVM_EDITLABELW, nItem) != 0; }
BOOL CListCtrl::IsEditingLabel() const { return const_cast<CListCtrl*>(this)->SendMessage(LVM_GETEDITCONTROL) != 0; }
BOOL CListCtrl::CancelEditLabel() { return static_cast<BOOL>(SendMessage(LVM_CANCELEDITLABEL)); }
BOOL CListCtrl::RedrawItems(int nFirst, int nLast) { return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, nFirst, nLast)); }
BOOL CListCtrl::Update(int nItem) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, nItem)); }
int CListCtrl::GetTopIndex() const { return static_cast<int>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETTOPINDEX)); }
int CListCtrl::GetCountPerPage() const { return static_cast<int>(const_cast<CListCtrl*>(this)->SendMessage(LVM_GETCOUNTPERPAGE)); }
// Empty by default; a list with LVS_OWNERDRAWFIXED overrides it to draw one row.
void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}
// Brings the drawing back to the list: QOwnerDrawList sends WM_DRAWITEM to the parent for each
// row, and when that is passed on to the control, DrawItem gets it. The structure lives on the
// painter's stack, so DrawItem must not keep the pointer.
BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(u"SysTreeView32", nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCT lpInsertStruct) {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(lpInsertStruct)));
}
// Shortcut for an item that has only a text; data, image and state can be set later through the
// handle it returns, which is null if the parent is not live.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = hParent;
  ins.hInsertAfter = hInsertAfter;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<LPWSTR>(lpszItem);
  return InsertItem(&ins);
}
// Null or TVI_ROOT empties the whole tree, so check a handle that may be null before passing it
// on.
BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem))); }
UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETCOUNT)); }
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const {
  // nCode is a TVGN_ value naming the direction; the other handle walks go through this one
  // message.
  return reinterpret_cast<HTREEITEM>(const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
}
BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hItem))); }
BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) { return static_cast<BOOL>(SendMessage(TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem))); }
BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem))); }
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  WCHAR buf[1024];
  // A handle that is not live leaves the buffer alone, so the result is then an empty string.
  buf[0] = 0;
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = hItem;
  it.pszText = buf;
  it.cchTextMax = 1024;
  const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return CString(buf);
}
BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) {
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = hItem;
  // A null text is taken as an empty one by TreeProc.
  it.pszText = const_cast<LPWSTR>(lpszItem);
  return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TVITEMW it{};
  it.mask = TVIF_PARAM;
  it.hItem = hItem;
  const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  // 0 for a handle that is not live, as the structure starts out zeroed.
  return static_cast<DWORD_PTR>(it.lParam);
}
BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
  TVITEMW it{};
  it.mask = TVIF_PARAM;
  it.hItem = hItem;
  it.lParam = static_cast<LPARAM>(dwData);
  return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}
UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
  TVITEMW it{};
  it.mask = TVIF_STATE;
  it.hItem = hItem;
  it.stateMask = nStateMask;
  const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  // Holds just the bits asked for in nStateMask, and 0 for a handle that is not live.
  return it.state;
}
// Bold and expanded are the states that can be set this way; selecting goes through SelectItem. A
// bit in the mask but not in nState is cleared: TVIS_BOLD with a mask of bold and expanded also
// closes the item.
BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
  TVITEMW it{};
  it.mask = TVIF_STATE;
  it.hItem = hItem;
  it.state = nState;
  it.stateMask = nStateMask;
  return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}
// Returns the list used before. Neither list is owned by the tree, so the caller frees them, and
// not while the tree still uses them.
CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  return reinterpret_cast<CImageList*>(SendMessage(TVM_SETIMAGELIST, nImageListType, reinterpret_cast<LPARAM>(pImageList)));
}
CImageList* CTreeCtrl::GetImageList(int nImageListType) const {
  return reinterpret_cast<CImageList*>(const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETIMAGELIST, nImageListType));
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
  TVITEMW it{};
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = hItem;
  it.iImage = nImage;
  it.iSelectedImage = nSelectedImage;
  return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  TVITEMW it{};
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = hItem;
  const BOOL ok = static_cast<BOOL>(const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  // Both outputs are written in any case, as 0 when the handle is not live, so the returned BOOL
  // tells whether they mean anything.
  nImage = it.iImage;
  nSelectedImage = it.iSelectedImage;
  return ok;
}
// Null or TVI_ROOT sorts the top level. Items added later are not kept in order by this; they need
// TVI_SORT or another call.
BOOL CTreeCtrl::SortChildren(HTREEITEM hItem, BOOL) {
  return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(hItem)));
}
