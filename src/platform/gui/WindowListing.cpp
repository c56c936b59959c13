// A listing of the visible windows for scripts that drive the program on a real display: when
// QUORLANDS_WINDOW_LIST names a file, the layer rewrites it (JSON, atomically) whenever what is shown
// changes. Each entry is one window or widget with its screen rectangle: top-level windows with their
// title and X window id, the layer's windows with class, control id and text, the standard Qt
// widgets some dialogs embed, the rows of list views, the titles of a menu bar and the items of an
// open popup menu. Beside it, "<file>.beat" counts the turns of the event loop that looked: a script
// that waits for something to show can tell a program that is busy from one that has looked and not
// seen it yet.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>
#include <QListWidget>
#include <QTreeWidget>
#include <QWidget>

#include "AppGui.h"
#include "OutputFiles.h"
#include "Menu.h"
#include "MenuModel.h"
#include "MenuPopup.h"
#include "StatusBar.h"
#include "ToolTipCtrl.h"
#include "WindowListing.h"
#include "WndImpl.h"

namespace {

QString g_path;
QByteArray g_last;

QJsonObject Rect(const QRect& r) {
  return QJsonObject{{u"x"_qs, r.x()}, {u"y"_qs, r.y()}, {u"w"_qs, r.width()}, {u"h"_qs, r.height()}};
}

QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

QString MenuText(const QMenuItem& it) {
  QString t = QString::fromUtf16(it.text.data(), static_cast<qsizetype>(it.text.size()));
  t.remove(u'&');
  return t;
}

// A menu's item, with what a script needs to pick it: text (owner-drawn items keep theirs in the
// model too), id, state and where it is on the screen.
QJsonObject MenuItemEntry(const QMenuItem& it, int index, const QRect& screen) {
  QJsonObject o{{u"kind"_qs, u"menuitem"_qs}, {u"index"_qs, index},  {u"id"_qs, static_cast<int>(it.id)},
                {u"text"_qs, MenuText(it)},     {u"rect"_qs, Rect(screen)}};
  o[u"enabled"_qs] = !(it.flags & (MF_GRAYED | MF_DISABLED));
  o[u"checked"_qs] = (it.flags & MF_CHECKED) != 0;
  o[u"separator"_qs] = (it.flags & MF_SEPARATOR) != 0;
  o[u"popup"_qs] = (it.flags & MF_POPUP) != 0;
  return o;
}

// The menu bar's titles where the bar has laid them out.
QJsonArray MenuBarTitles(HWND hFrame, HMENU hMenu, std::vector<std::pair<QRect, HMENU>>* pTitles) {
  QJsonArray out;
  QMenuRec* m = QMenuFromHandle(hMenu);
  QWidget* bar = QMenuBarWidget(hFrame);
  if (!m || !bar || !bar->isVisible()) return out;
  const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
  const std::vector<QRect> rects = QMenuBarTitleRects(hFrame);
  for (size_t i = 0; i < rects.size() && i < m->items.size(); ++i) {
    const QRect r = rects[i].translated(origin);
    QJsonObject o = MenuItemEntry(m->items[i], static_cast<int>(i), r);
    o[u"kind"_qs] = u"menutitle"_qs;
    out.append(o);
    pTitles->emplace_back(r, m->items[i].hSub);
  }
  return out;
}

void AddWidget(QWidget* w, int depth, QJsonArray& out, std::vector<std::pair<QRect, HMENU>>& titles,
               std::vector<std::pair<QWidget*, int>>& popups) {
  if (!w->isVisible()) return;
  QJsonObject o{{u"depth"_qs, depth}, {u"rect"_qs, Rect(ScreenRect(w))}, {u"qt"_qs, QString::fromLatin1(w->metaObject()->className())}};
  o[u"enabled"_qs] = w->isEnabled();
  o[u"focus"_qs] = w->hasFocus();
  if (w->isWindow()) {
    o[u"title"_qs] = w->windowTitle();
    o[u"xid"_qs] = QString::number(static_cast<qulonglong>(w->internalWinId()));
    o[u"active"_qs] = w->isActiveWindow();
  }
  QWndImpl* p = nullptr;
  if (QVariant v = w->property("qhwnd"); v.isValid()) p = QWndImpl::FromHandle(reinterpret_cast<HWND>(v.value<qulonglong>()));
  if (p && p->pWnd && (w == p->outer || (w == p->client && p->outer == p->client))) {
    o[u"kind"_qs] = u"window"_qs;
    o[u"hwnd"_qs] = QString::number(reinterpret_cast<quintptr>(p->hWnd));
    o[u"class"_qs] = QString::fromUtf16(p->className.data(), static_cast<qsizetype>(p->className.size()));
    o[u"id"_qs] = static_cast<int>(p->id);
    CString text;
    p->pWnd->GetWindowText(text);
    o[u"text"_qs] = QStr(text);
    if (p->kind == QWndKind::Button) o[u"checked"_qs] = p->pWnd->SendMessage(BM_GETCHECK) == BST_CHECKED;
    // A list view's rows (the first column's text of each) and its first selected row (-1: none).
    if (auto* list = qobject_cast<QTreeWidget*>(w); list && p->kind == QWndKind::ListView) {
      QJsonArray rows;
      int selected = -1;
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        rows.append(list->topLevelItem(i)->text(0));
        if (selected < 0 && list->topLevelItem(i)->isSelected()) selected = i;
      }
      o[u"rows"_qs] = rows;
      o[u"selected"_qs] = selected;
    }
    // The icon view's items, with where each shows on the screen.
    if (auto* icons = qobject_cast<QListWidget*>(w); icons && p->kind == QWndKind::ListView) {
      QJsonArray rows, cells;
      for (int i = 0; i < icons->count(); ++i) {
        rows.append(icons->item(i)->text());
        const QRect r = icons->visualItemRect(icons->item(i));
        cells.append(Rect(QRect(icons->viewport()->mapToGlobal(r.topLeft()), r.size())));
      }
      o[u"rows"_qs] = rows;
      o[u"cells"_qs] = cells;
    }
    // A list box's entries, where each shows on the screen, and which are selected.
    if (auto* box = qobject_cast<QListWidget*>(w); box && p->kind == QWndKind::ListBox) {
      QJsonArray rows, cells, chosen;
      for (int i = 0; i < box->count(); ++i) {
        rows.append(box->item(i)->text());
        const QRect r = box->visualItemRect(box->item(i));
        cells.append(Rect(QRect(box->viewport()->mapToGlobal(r.topLeft()), r.size())));
        if (box->item(i)->isSelected()) chosen.append(i);
      }
      o[u"rows"_qs] = rows;
      o[u"cells"_qs] = cells;
      o[u"chosen"_qs] = chosen;
    }
    // A tab control's titles, with where each tab shows on the screen.
    if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      QJsonArray rows, cells;
      for (int i = 0; i < tabs->count(); ++i) {
        rows.append(tabs->tabText(i));
        const QRect r = QTabCellRect(tabs, i);
        cells.append(Rect(QRect(tabs->mapToGlobal(r.topLeft()), r.size())));
      }
      o[u"rows"_qs] = rows;
      o[u"cells"_qs] = cells;
      o[u"selected"_qs] = tabs->currentIndex();
    }
    // A combo box's entries, so that a script checks them and picks one by its place.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && p->kind != QWndKind::ListBox) {
      QJsonArray items;
      for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
      o[u"items"_qs] = items;
    }
    // A status bar's pane texts, in pane order.
    if (auto* status = dynamic_cast<CStatusBar*>(p->pWnd)) {
      QJsonArray panes;
      for (int i = 0; i < status->GetCount(); ++i) panes.append(QStr(status->GetPaneText(i)));
      o[u"panes"_qs] = panes;
    }
    if (p->client && p->client != w) o[u"client"_qs] = Rect(ScreenRect(p->client));
  } else {
    o[u"kind"_qs] = u"widget"_qs;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) o[u"text"_qs] = b->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w)) o[u"text"_qs] = e->text();
    else if (auto* l = qobject_cast<QLabel*>(w)) o[u"text"_qs] = l->text();
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
      // With its entries: a script picks one only once the list holds it.
      o[u"text"_qs] = c->currentText();
      QJsonArray items;
      for (int i = 0; i < c->count(); ++i) items.append(c->itemText(i));
      o[u"items"_qs] = items;
    }
  }
  if (!w->objectName().isEmpty()) o[u"name"_qs] = w->objectName();
  const bool popup = w->isWindow() && (w->windowFlags() & Qt::WindowType_Mask) == Qt::Popup && !p;
  if (popup) {
    o[u"kind"_qs] = u"popupmenu"_qs;
    popups.emplace_back(w, static_cast<int>(out.size()));
  }
  // A tooltip comes and goes with the pointer's rest, whatever the program is asked to do: the
  // toolkit's and the layer's own (a window without a title that a script would take for a new dialog).
  if (w->isWindow() && (((w->windowFlags() & Qt::WindowType_Mask) == Qt::ToolTip && !p) ||
                        (p && w == p->outer && dynamic_cast<CToolTipCtrl*>(p->pWnd))))
    o[u"kind"_qs] = u"tooltip"_qs;
  out.append(o);
  if (p && p->menuBar && p->pMenu)
    for (const auto& t : MenuBarTitles(p->hWnd, p->pMenu->GetSafeHmenu(), &titles)) out.append(t);
  for (QObject* c : w->children())
    if (auto* cw = qobject_cast<QWidget*>(c); cw && !cw->isWindow()) AddWidget(cw, depth + 1, out, titles, popups);
}

// A popup shows the submenu of the title or item it hangs from: the bar puts it one pixel below its
// title, a popup puts a submenu two pixels right of the item. Its items are laid out as the popup
// lays them out, so a script can click them.
void AddPopupItems(QJsonArray& out, std::vector<std::pair<QRect, HMENU>>& anchors,
                   const std::vector<std::pair<QWidget*, int>>& popups, HWND hOwner) {
  std::vector<bool> done(popups.size(), false);
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t k = 0; k < popups.size(); ++k) {
      if (done[k]) continue;
      const QPoint at = popups[k].first->mapToGlobal(QPoint(0, 0));
      HMENU hMenu = nullptr;
      for (const auto& [r, h] : anchors)
        if (h && (at == r.bottomLeft() + QPoint(0, 1) || at == QPoint(r.right() + 2, r.top()))) hMenu = h;
      // A context menu hangs from nothing: it is the tracked one.
      HMENU hTracked = nullptr;
      if (!hMenu && popups[k].first == QTrackedPopupMenu(&hTracked)) hMenu = hTracked;
      if (!hMenu) continue;
      done[k] = progress = true;
      QMenuLayout layout;
      layout.Build(hMenu, hOwner);
      QJsonObject entry = out[popups[k].second].toObject();
      entry[u"menu"_qs] = QString::number(reinterpret_cast<quintptr>(hMenu));
      out[popups[k].second] = entry;
      QMenuRec* m = QMenuFromHandle(hMenu);
      for (const QMenuLayoutItem& li : layout.items) {
        const QMenuItem& it = m->items[static_cast<size_t>(li.index)];
        QRect r = li.rect.translated(at + QPoint(1, 1));  // inside the popup's one-pixel border
        QJsonObject o = MenuItemEntry(it, li.index, r);
        o[u"menu"_qs] = entry[u"menu"_qs];
        out.append(o);
        anchors.emplace_back(li.rect.translated(at), it.hSub);  // where the popup places a submenu from
      }
    }
  }
}

void WriteListing() {
  QJsonArray out;
  std::vector<std::pair<QRect, HMENU>> titles;
  std::vector<std::pair<QWidget*, int>> popups;
  HWND hMenuOwner = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    AddWidget(w, 0, out, titles, popups);
    if (QVariant v = w->property("qhwnd"); v.isValid() && !hMenuOwner) {
      QWndImpl* p = QWndImpl::FromHandle(reinterpret_cast<HWND>(v.value<qulonglong>()));
      if (p && p->menuBar && w->isVisible()) hMenuOwner = p->hWnd;
    }
  }
  if (!popups.empty()) AddPopupItems(out, titles, popups, hMenuOwner);
  QByteArray data = QJsonDocument(out).toJson(QJsonDocument::Indented);
  if (data == g_last) return;
  if (QWriteOutputFile(g_path.toStdString(), data.constData(), static_cast<size_t>(data.size())) == 0) g_last = data;
}

}  // namespace

void QStartWindowListing() {
  const QByteArray path = qgetenv("QUORLANDS_WINDOW_LIST");
  if (path.isEmpty() || !g_path.isEmpty()) return;
  g_path = QString::fromLocal8Bit(path);
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    static bool busy = false;  // measuring a menu can run a nested loop
    if (busy) return;
    busy = true;
    WriteListing();
    static qulonglong beats = 0;
    const QByteArray beat = QByteArray::number(++beats);
    QWriteOutputFile((g_path + u".beat"_qs).toStdString(), beat.constData(), static_cast<size_t>(beat.size()));
    busy = false;
  });
  timer->start(150);
}
