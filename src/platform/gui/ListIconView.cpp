// The icon view of "SysListView32" (style LVS_ICON): large pictures from the list's normal image list
// above wrapped labels, laid out in rows that follow the width. Labels are edited in place
// (LVS_EDITLABELS) with LVN_BEGINLABELEDIT / LVN_ENDLABELEDIT; a drag of the selection asks the
// parent with LVN_BEGINDRAG, which starts the drag itself (DoDragDrop).
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <set>

#include "CommonControls.h"
#include "GdiQt.h"
#include "ImageList.h"
#include "WndImpl.h"

namespace {

// Presents an icon-style list view as a QListWidget and answers its LVM_ messages from that
// widget. QCreateIconList builds the widget, its delegate and a QIconListState kept in
// controlData; QIconListProc then maps messages onto rows. In the other direction, the delegate,
// the drag handler and the signal lambdas turn user actions into notifications, looking the
// control up by its handle at the time. Row data lives in the items under two roles, while the
// image list and the last known selection live in the state, so inserting or deleting a row must
// renumber that selection.
constexpr int kDataRole = Qt::UserRole;
// Stays unset when a row was given no image, which is different from a stored I_IMAGECALLBACK.
constexpr int kImageRole = Qt::UserRole + 1;
// Picture size the cells are laid out for until an image list is set, and again once it is
// removed.
constexpr int kDefaultIcon = 32;

struct QIconListState {
  std::set<int> selected;         // rows selected at the last LVN_ITEMCHANGED
  CImageList* images = nullptr;   // LVSIL_NORMAL, not owned
  int programmatic = 0;
};

QIconListState* State(QWndImpl* p) { return static_cast<QIconListState*>(p->controlData); }

// A null item, or one with no value under kDataRole, gives 0.
LPARAM ParamOf(QListWidgetItem* i) { return i ? static_cast<LPARAM>(i->data(kDataRole).toLongLong()) : 0; }

// The image of a row: its own index, or the parent's answer to LVN_GETDISPINFO.
int ImageOf(QWndImpl* p, QListWidget* l, int row) {
  QListWidgetItem* i = l->item(row);
  if (!i) return -1;
  int image = i->data(kImageRole).isValid() ? i->data(kImageRole).toInt() : -1;
  // I_IMAGECALLBACK is -1, the same value an unset role gives, so isValid is tested again: a row
  // without an image must not ask the parent.
  if (image == I_IMAGECALLBACK && i->data(kImageRole).isValid()) {
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_IMAGE;
    di.item.iItem = row;
    // Preset to -1, so a parent that does not answer leaves the row without a picture.
    di.item.iImage = -1;
    di.item.lParam = ParamOf(i);
    QNotifyParent(p, &di.hdr, LVN_GETDISPINFOW);
    image = di.item.iImage;
  }
  return image;
}

class QIconList;

// Draws the row's picture from the image list and runs the label editor with the parent's consent.
class QIconDelegate : public QStyledItemDelegate {
 public:
  QIconDelegate(QListWidget* list, HWND h) : QStyledItemDelegate(list), m_list(list), m_h(h) {}

  // Adds the picture while the row's option is being set up, so a callback image is asked for at
  // that moment and never cached in the item. Each early return leaves the option as the base
  // class filled it, with the text alone.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    QWndImpl* p = QWndImpl::FromHandle(m_h);
    QIconListState* s = p ? State(p) : nullptr;
    if (!s || !s->images) return;
    const int image = ImageOf(p, m_list, index.row());
    // The index comes from the parent and may not fit the current image list.
    if (image < 0 || image >= s->images->GetImageCount()) return;
    HICON icon = s->images->ExtractIcon(image);
    if (!icon) return;
    // The extracted icon belongs to this function, so its pixels are converted to a QImage before
    // the handle is destroyed.
    const QImage picture = QGdiImageFromIcon(icon);
    ::DestroyIcon(icon);
    option->icon = QIcon(QPixmap::fromImage(picture));
    option->features |= QStyleOptionViewItem::HasDecoration;
    // The picture is drawn at its own size, which can differ from the view's iconSize.
    option->decorationSize = picture.size();
  }

  // Every cell as wide as the grid, so that labels get the whole width whatever the first one holds.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return m_list->gridSize() - QSize(4, 4); }

  // Asks the parent before an editor opens; a nonzero answer to LVN_BEGINLABELEDIT refuses, and
  // the null return means that no edit starts.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWndImpl* p = QWndImpl::FromHandle(m_h);
    if (!p) return nullptr;
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = index.row();
    const std::u16string text = CStr(index.data().toString()).GetString();
    // pszText needs a writable buffer, so the parent gets a copy; anything it writes there is
    // ignored.
    std::u16string buf = text;
    di.item.pszText = buf.data();
    di.item.lParam = ParamOf(m_list->item(index.row()));
    if (QNotifyParent(p, &di.hdr, LVN_BEGINLABELEDITW)) return nullptr;
    // Cleared only after consent. From here on exactly one of setModelData and destroyEditor
    // reports the end of the edit, whichever runs first.
    m_committed = false;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  // The parent decides (TRUE keeps the new text); the label changes only then.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // Set before anything else, so that the destroyEditor call that follows a commit does not send
    // a second LVN_ENDLABELEDIT.
    m_committed = true;
    auto* e = qobject_cast<QLineEdit*>(editor);
    QWndImpl* p = QWndImpl::FromHandle(m_h);
    if (!e || !p) return;
    std::u16string buf = CStr(e->text()).GetString();
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = index.row();
    di.item.pszText = buf.data();
    di.item.lParam = ParamOf(m_list->item(index.row()));
    // The parent may insert or delete rows while it handles the notification. A persistent index
    // follows the row or turns invalid, where a plain one could point at a neighbour.
    const QPersistentModelIndex keep(index);
    if (QNotifyParent(p, &di.hdr, LVN_ENDLABELEDITW) && keep.isValid()) model->setData(keep, e->text());
  }

  // A cancelled edit tells the parent too, with no text.
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    if (!m_committed) {
      // Set before notifying, so a nested call cannot report the same cancel twice. pszText stays
      // null from the zeroed struct, which marks the edit as cancelled.
      m_committed = true;
      if (QWndImpl* p = QWndImpl::FromHandle(m_h)) {
        NMLVDISPINFOW di{};
        di.item.mask = LVIF_TEXT | LVIF_PARAM;
        di.item.iItem = index.row();
        di.item.lParam = ParamOf(m_list->item(index.row()));
        QNotifyParent(p, &di.hdr, LVN_ENDLABELEDITW);
      }
    }
    QStyledItemDelegate::destroyEditor(editor, index);
  }

 private:
  QListWidget* m_list;
  HWND m_h;
  // True while no edit is open. It is mutable because the delegate's editor functions are const.
  mutable bool m_committed = true;
};

// The list widget with a grid derived from the picture size and a drag handed to the parent. It
// keeps the handle rather than the QWndImpl pointer, so a control that is already gone is found as
// null.
class QIconList : public QListWidget {
 public:
  QIconList(QWidget* parent, HWND h) : QListWidget(parent), m_h(h) {}

  void ApplyIconSize(QSize icon) {
    setIconSize(icon);
    // Room for the picture and two lines of label below it, about fourteen characters wide.
    const int line = fontMetrics().height();
    setGridSize(QSize(std::max(icon.width() + 40, fontMetrics().averageCharWidth() * 14 + 8), icon.height() + 2 * line + 12));
  }

  // state() is protected in the view, so QIconListProc asks through here.
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

 protected:
  // The parent starts the drag (LVN_BEGINDRAG); the toolkit's own drag never runs.
  void startDrag(Qt::DropActions) override {
    QWndImpl* p = QWndImpl::FromHandle(m_h);
    QListWidgetItem* i = currentItem();
    if (!p || !i) return;
    NMLISTVIEW nm{};
    nm.iItem = row(i);
    // m_pressed is in viewport coordinates, while the notification carries a point relative to the
    // whole control. The press position is used because the pointer has already moved by the time
    // a drag begins.
    const QPoint at = viewport()->mapTo(this, m_pressed);
    nm.ptAction = POINT{at.x(), at.y()};
    nm.lParam = ParamOf(i);
    QNotifyParent(p, &nm.hdr, LVN_BEGINDRAG);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Recorded before the base class handles the press, so startDrag has the right point.
    m_pressed = e->position().toPoint();
    QListWidget::mousePressEvent(e);
  }

 private:
  HWND m_h;
  QPoint m_pressed;
};

struct Prog {
  QIconListState* s;
  explicit Prog(QIconListState* x) : s(x) { ++s->programmatic; }
  ~Prog() { --s->programmatic; }
};

// Collects the selected rows afresh and passes the old and new sets on for comparison. It walks
// all rows, so its cost grows with the list and not with the size of the change.
void SelectionChanged(QWndImpl* p, QListWidget* l) {
  QIconListState* s = State(p);
  std::set<int> now;
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i)->isSelected()) now.insert(i);
  QNotifyListSelection(p, s->selected, now, [l](int i) { return ParamOf(l->item(i)); });
}

// Gives a row's cell, or its icon or label part, in control coordinates; n must be a valid row.
// For a cell with top 10, height 72 and a 32 high picture, the icon part takes 38 pixels (10 to
// 47) and the label starts at 48. Other codes give the whole cell.
QRect ItemRect(QListWidget* l, int n, int code) {
  QRect q = l->visualItemRect(l->item(n));
  const int icon = l->iconSize().height() + 6;
  if (code == LVIR_ICON) q.setHeight(std::min(q.height(), icon));
  if (code == LVIR_LABEL) q.setTop(std::min(q.bottom(), q.top() + icon));
  return q.translated(l->viewport()->pos());
}

}  // namespace

// LVS_ICON is zero, so it cannot be tested as a bit; the type field is masked out and compared.
bool QIsIconListView(const QWndImpl* p) { return p->kind == QWndKind::ListView && (p->style & LVS_TYPEMASK) == LVS_ICON; }

// Builds the widget and its state for a control that already has its handle. The styles for single
// selection and label editing are read here once for the widget's modes.
QWidget* QCreateIconList(QWndImpl* p, QWidget* parent) {
  const HWND h = p->hWnd;
  auto* l = new QIconList(parent, h);
  auto* state = new QIconListState;
  p->controlData = state;
  // controlData is a void pointer, so the deleter has to restore the type before deleting.
  p->freeControlData = [](void* d) { delete static_cast<QIconListState*>(d); };
  l->setViewMode(QListView::IconMode);
  l->setMovement(QListView::Static);
  // Adjust lays the items out again when the widget is resized; Static keeps the user from moving
  // them out of the grid.
  l->setResizeMode(QListView::Adjust);
  l->setWrapping(true);
  l->setWordWrap(true);
  l->setTextElideMode(Qt::ElideRight);
  l->ApplyIconSize(QSize(kDefaultIcon, kDefaultIcon));
  l->setItemDelegate(new QIconDelegate(l, h));
  l->setSelectionMode((p->style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  // SelectedClicked opens the editor on a click on an item that is already selected, so the first
  // click only selects.
  l->setEditTriggers((p->style & LVS_EDITLABELS) ? QAbstractItemView::SelectedClicked : QAbstractItemView::NoEditTriggers);
  // Without this the view would not call startDrag, and LVN_BEGINDRAG would never be sent.
  l->setDragEnabled(true);
  l->setDragDropMode(QAbstractItemView::DragOnly);
  // The lambda captures the handle and looks the control up when the signal fires, so a signal
  // arriving late does nothing.
  QObject::connect(l, &QListWidget::itemSelectionChanged, l, [h, l]() {
    if (QWndImpl* q = QWndImpl::FromHandle(h)) SelectionChanged(q, l);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [h, l](QListWidgetItem* i) {
    if (QWndImpl* q = QWndImpl::FromHandle(h)) {
      NMITEMACTIVATE nm{};
      nm.iItem = l->row(i);
      const QPoint at = l->viewport()->mapTo(l, l->viewport()->mapFromGlobal(QCursor::pos()));
      nm.ptAction = POINT{at.x(), at.y()};
      nm.lParam = ParamOf(i);
      QNotifyParent(q, &nm.hdr, NM_DBLCLK);
    }
  });
  return l;
}

// Handles one message for the icon view. The outer widget must be the one made by QCreateIconList,
// because the casts are unchecked. Messages without a case clear pHandled.
LRESULT QIconListProc(QWndImpl* p, UINT message, WPARAM wParam, LPARAM lParam, bool* pHandled) {
  auto* l = static_cast<QIconList*>(static_cast<QListWidget*>(p->outer.data()));
  QIconListState* s = State(p);
  // Going through INT_PTR keeps a wParam of -1 negative, which several messages use for "all rows"
  // or "before the first".
  const int n = static_cast<int>(static_cast<INT_PTR>(wParam));
  auto item = [&](int i) { return i >= 0 && i < l->count() ? l->item(i) : nullptr; };
  switch (message) {
    case LVM_INSERTITEMW: {
      const auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it) return -1;
      Prog prog(s);
      // An index past the end appends and a negative one inserts at the front; the clamped index
      // is what the caller gets back.
      const int at = std::clamp(it->iItem, 0, l->count());
      auto* row = new QListWidgetItem;
      if (it->mask & LVIF_TEXT) row->setText(it->pszText ? QStr(it->pszText) : QString());
      if (it->mask & LVIF_PARAM) row->setData(kDataRole, static_cast<qlonglong>(it->lParam));
      if (it->mask & LVIF_IMAGE) row->setData(kImageRole, it->iImage);
      row->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
      if (p->style & LVS_EDITLABELS) row->setFlags(row->flags() | Qt::ItemIsEditable);
      l->insertItem(at, row);
      std::set<int> moved;
      // Rows at or after the new one move up by one. Inserting at 2 turns the set {1, 2, 5} into
      // {1, 3, 6}.
      for (int i : s->selected) moved.insert(i >= at ? i + 1 : i);
      s->selected = moved;
      NMLISTVIEW nm{};
      nm.iItem = at;
      nm.lParam = ParamOf(row);
      QNotifyParent(p, &nm.hdr, LVN_INSERTITEM);
      return at;
    }
    case LVM_DELETEITEM: {
      QListWidgetItem* row = item(n);
      if (!row) return FALSE;
      NMLISTVIEW nm{};
      nm.iItem = n;
      nm.lParam = ParamOf(row);
      // Sent while the row still exists, so the parent can read the item and free what its lParam
      // refers to.
      QNotifyParent(p, &nm.hdr, LVN_DELETEITEM);
      {
        Prog prog(s);
        delete l->takeItem(n);
      }
      std::set<int> moved;
      // The deleted row drops out and later rows move down. Deleting 2 turns {1, 2, 5} into {1,
      // 4}.
      for (int i : s->selected)
        if (i != n) moved.insert(i > n ? i - 1 : i);
      s->selected = moved;
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      // Each item is announced, last first, so that owners of per-item data free it in step.
      for (int i = l->count() - 1; i >= 0; --i) {
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = ParamOf(l->item(i));
        QNotifyParent(p, &nm.hdr, LVN_DELETEITEM);
        Prog prog(s);
        delete l->takeItem(i);
      }
      s->selected.clear();
      return TRUE;
    }
    case LVM_GETITEMCOUNT: return l->count();
    case LVM_SETITEMTEXTW:
    case LVM_GETITEMTEXTW:
    case LVM_SETITEMW:
    case LVM_GETITEMW: {
      auto* it = reinterpret_cast<LVITEMW*>(lParam);
      // The text messages carry the row in wParam, the item messages in the structure. A null
      // structure ends up without a row and fails below.
      const int rowIndex = message == LVM_SETITEMTEXTW || message == LVM_GETITEMTEXTW ? n : (it ? it->iItem : -1);
      QListWidgetItem* row = it ? item(rowIndex) : nullptr;
      // The icon view has only the label column, so any other subitem is refused.
      if (!row || it->iSubItem != 0) return message == LVM_GETITEMTEXTW ? 0 : FALSE;
      const bool text = message == LVM_SETITEMTEXTW || message == LVM_GETITEMTEXTW || (it->mask & LVIF_TEXT);
      if (message == LVM_GETITEMTEXTW || message == LVM_GETITEMW) {
        if (text) QCopyText(row->text(), it->pszText, it->cchTextMax);
        if (message == LVM_GETITEMW) {
          if (it->mask & LVIF_PARAM) it->lParam = ParamOf(row);
          // Returns the stored value as it is; a callback image is not resolved through the parent
          // here.
          if (it->mask & LVIF_IMAGE) it->iImage = row->data(kImageRole).isValid() ? row->data(kImageRole).toInt() : -1;
          if (it->mask & LVIF_STATE)
            it->state = (row->isSelected() ? LVIS_SELECTED : 0) | (l->currentItem() == row ? LVIS_FOCUSED : 0);
        }
        return message == LVM_GETITEMTEXTW ? static_cast<LRESULT>(row->text().size()) : TRUE;
      }
      if (text) row->setText(it->pszText ? QStr(it->pszText) : QString());
      if (message == LVM_SETITEMW && (it->mask & LVIF_PARAM)) row->setData(kDataRole, static_cast<qlonglong>(it->lParam));
      if (message == LVM_SETITEMW && (it->mask & LVIF_IMAGE)) row->setData(kImageRole, it->iImage);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      const auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it || n >= l->count()) return FALSE;
      // A negative index applies the change to every row; in an empty list the range is 0 to -1
      // and the loop does not run.
      const int first = n < 0 ? 0 : n, last = n < 0 ? l->count() - 1 : n;
      if (n >= 0 && (it->stateMask & LVIS_SELECTED) && (it->state & LVIS_SELECTED) &&
          l->selectionMode() == QAbstractItemView::SingleSelection)
        for (int i = 0; i < l->count(); ++i)
          if (i != n) l->item(i)->setSelected(false);
      for (int i = first; i <= last; ++i) {
        QListWidgetItem* row = l->item(i);
        if (it->stateMask & LVIS_SELECTED) row->setSelected((it->state & LVIS_SELECTED) != 0);
        // NoUpdate moves the focus without touching the selection. Only setting the focus has an
        // effect; a request to clear it is passed over.
        if ((it->stateMask & LVIS_FOCUSED) && (it->state & LVIS_FOCUSED))
          l->setCurrentItem(row, QItemSelectionModel::NoUpdate);
      }
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      QListWidgetItem* row = item(n);
      if (!row) return 0;
      const UINT st = (row->isSelected() ? LVIS_SELECTED : 0) | (l->currentItem() == row ? LVIS_FOCUSED : 0);
      return st & static_cast<UINT>(lParam);
    }
    case LVM_GETNEXTITEM: {
      const UINT flags = LOWORD(lParam);
      // Starts after n, so -1 begins at row 0. With rows 1 and 4 selected, LVNI_SELECTED gives 1,
      // then 4, then -1. When both flags are set, a row must meet both.
      for (int i = n + 1; i < l->count(); ++i) {
        QListWidgetItem* row = l->item(i);
        if ((flags & LVNI_SELECTED) && !row->isSelected()) continue;
        if ((flags & LVNI_FOCUSED) && l->currentItem() != row) continue;
        return i;
      }
      return -1;
    }
    case LVM_GETSELECTEDCOUNT: return static_cast<LRESULT>(l->selectedItems().size());
    case LVM_ENSUREVISIBLE:
      if (QListWidgetItem* row = item(n)) {
        l->scrollToItem(row);
        return TRUE;
      }
      return FALSE;
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !item(n)) return FALSE;
      // On entry r->left holds the LVIR_ code, so it is read before the rectangle is written over
      // it. Width and height are used because a RECT's right and bottom edges are exclusive,
      // unlike QRect's.
      const QRect q = ItemRect(l, n, r->left);
      *r = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!info) return -1;
      // itemAt expects viewport coordinates, while ItemRect answers in control coordinates; that
      // is why the untranslated point is used for the icon test further down.
      const QPoint vp = QPoint(info->pt.x, info->pt.y) - l->viewport()->pos();
      QListWidgetItem* row = l->itemAt(vp);
      info->iItem = row ? l->row(row) : -1;
      info->iSubItem = 0;
      info->flags = LVHT_NOWHERE;
      if (row) info->flags = ItemRect(l, info->iItem, LVIR_ICON).contains(QPoint(info->pt.x, info->pt.y)) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
      return info->iItem;
    }
    case LVM_GETTOPINDEX: {
      // The first row whose cell shows in the view.
      for (int i = 0; i < l->count(); ++i)
        if (l->visualItemRect(l->item(i)).intersects(l->viewport()->rect())) return i;
      return 0;
    }
    case LVM_GETCOUNTPERPAGE: {
      const QSize g = l->gridSize();
      if (g.width() <= 0 || g.height() <= 0) return 0;
      // Counts whole cells only, but at least one each way. A 300 by 200 viewport with 106 by 76
      // cells gives 2 * 2 = 4.
      return std::max(1, l->viewport()->width() / g.width()) * std::max(1, l->viewport()->height() / g.height());
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = static_cast<DWORD>(l->property("qexstyle").toUInt());
      // A zero mask means that all bits are replaced. Otherwise only masked bits change: old 0x21
      // with mask 0x20 and value 0 becomes 0x01.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      l->setProperty("qexstyle", (old & ~mask) | (static_cast<DWORD>(lParam) & mask));
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return l->property("qexstyle").toUInt();
    case LVM_SETIMAGELIST: {
      if (wParam != LVSIL_NORMAL) return 0;
      CImageList* old = s->images;
      // The list is only borrowed, so the caller must keep it alive while it is set; the previous
      // one is handed back, not deleted.
      s->images = reinterpret_cast<CImageList*>(lParam);
      CSize size(kDefaultIcon, kDefaultIcon);
      if (s->images) s->images->GetImageSize(size);
      l->ApplyIconSize(QSize(size.cx, size.cy));
      l->viewport()->update();
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: return wParam == LVSIL_NORMAL ? reinterpret_cast<LRESULT>(s->images) : 0;
    case LVM_SETBKCOLOR: {
      // The raw colour is kept beside the palette so that LVM_GETBKCOLOR can return the same
      // value; until one is set, the system window colour is reported.
      l->setProperty("qbkcolor", static_cast<uint>(lParam));
      QPalette pal = l->palette();
      pal.setColor(QPalette::Base, QColorFromRef(static_cast<COLORREF>(lParam)));
      l->setPalette(pal);
      return TRUE;
    }
    case LVM_GETBKCOLOR:
      return l->property("qbkcolor").isValid() ? static_cast<LRESULT>(l->property("qbkcolor").toUInt())
                                                : static_cast<LRESULT>(GetSysColor(COLOR_WINDOW));
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
    case LVM_ARRANGE:
      l->viewport()->update();
      return TRUE;
    case LVM_EDITLABELW: {
      QListWidgetItem* row = item(n);
      if (!row || !(p->style & LVS_EDITLABELS)) return 0;
      l->setCurrentItem(row, QItemSelectionModel::NoUpdate);
      l->editItem(row);
      // The delegate may have been refused by the parent, so the view's state decides the result.
      // The control's own handle stands for the edit control.
      return l->IsEditing() ? reinterpret_cast<LRESULT>(p->hWnd) : 0;
    }
    case LVM_GETEDITCONTROL: return l->IsEditing() ? reinterpret_cast<LRESULT>(p->hWnd) : 0;
    // closeEditor is emitted without commitData, so setModelData is bypassed and destroyEditor
    // still finds the edit uncommitted.
    case LVM_CANCELEDITLABEL:
      // Closing the editor without committing tells the parent with no text.
      for (QLineEdit* e : l->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) emit l->itemDelegate()->closeEditor(e, QAbstractItemDelegate::RevertModelCache);
      return TRUE;
    default:
      *pHandled = false;
      return 0;
  }
}
