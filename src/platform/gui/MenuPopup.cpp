// Showing menus: popups and the menu bar of a frame are the layer's own widgets, because owner-drawn
// items must be measured (WM_MEASUREITEM) and drawn (WM_DRAWITEM) by their owner and columns break
// where the items say (MF_MENUBREAK, MF_MENUBARBREAK).
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include "AppGui.h"
#include "DC.h"
#include "Menu.h"
#include "MenuImpl.h"
#include "MenuModel.h"
#include "MenuPopup.h"
#include "WndImpl.h"

// Lays out, paints and tracks popup menus and the menu bar of a frame. A QMenuLayout measures the
// items and paints them into an image; QWndPopupMenu wraps one and turns mouse and keys into a
// choice. TrackPopup runs events until the root popup is done and returns its command, and the bar
// uses it for one title after another through a QMenuBarLink. Owners may change a menu on
// WM_INITMENUPOPUP, so that message goes out before the popup is built. The handle here names the
// menu during WM_MEASUREITEM, whose structure has no field for it.
HMENU g_hQMeasuringMenu = nullptr;

namespace {

// The least height of a text item in a popup, but the exact height of the menu bar and its titles.
constexpr int kTextItemHeight = 20;
constexpr int kSeparatorHeight = 9;
// The left margin also holds the check mark or radio bullet, which starts 8 pixels in.
constexpr int kTextMarginLeft = 24;
constexpr int kTextMarginRight = 16;
constexpr int kAcceleratorGap = 24;  // between an item's text and its shortcut
constexpr int kArrowWidth = 12;      // the submenu arrow at the right
constexpr int kBarTitlePadding = 8;  // each side of a menu-bar title

// The root popup being tracked, not its submenus. A QPointer turns null by itself if the widget is
// destroyed.
QPointer<QWidget> g_activePopup;
// Raised by EndMenu and polled by TrackPopup, which clears it before its loop starts.
bool g_endMenu = false;

// Drops single & marks and turns && into one &. The underline position is an index into the
// stripped text: "E&xit" gives "Exit" and 1, and -1 means no mark.
QString StripMnemonic(const std::u16string& text, int* pUnderline) {
  QString out;
  if (pUnderline) *pUnderline = -1;
  QString t = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  for (int i = 0; i < t.size(); ++i) {
    if (t[i] == u'&') {
      if (i + 1 < t.size() && t[i + 1] == u'&') {
        out += u'&';
        ++i;
        continue;
      }
      // Only the first mark counts. A lone & at the very end gives an index equal to the length,
      // so callers must check the upper bound as well.
      if (pUnderline && *pUnderline < 0) *pUnderline = static_cast<int>(out.size());
      continue;
    }
    out += t[i];
  }
  return out;
}

// The menu font of the system metrics: menus are measured and drawn with it.
LOGFONT MenuLogFont() {
  NONCLIENTMETRICS ncm{};
  ncm.cbSize = sizeof ncm;
  ::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0);
  return ncm.lfMenuFont;
}

// A device context with the menu font selected, for measuring texts as they will be drawn.
class QMenuMeasureDC {
 public:
  QMenuMeasureDC() : m_image(1, 1, QImage::Format_RGB32) {
    const LOGFONT lf = MenuLogFont();
    m_font.CreateFontIndirect(&lf);
    // Without a DC nothing is selected and m_pOld stays null, which the destructor tests before it
    // selects the old font back.
    if (m_dc.CreateOnImage(&m_image)) m_pOld = m_dc.SelectObject(&m_font);
  }
  ~QMenuMeasureDC() {
    if (m_pOld) m_dc.SelectObject(m_pOld);
    m_dc.DeleteDC();
  }
  int Width(const QString& text) const {
    if (text.isEmpty()) return 0;
    return m_dc.GetTextExtent(reinterpret_cast<LPCTSTR>(text.utf16()), static_cast<int>(text.size())).cx;
  }
  // The text of an item as DrawText shows it: mnemonic marks taken out.
  int ItemWidth(const std::u16string& text) const { return Width(StripMnemonic(text, nullptr)); }
  int Height() const { return m_dc.GetTextExtent(u"Ag", 2).cy; }

 private:
  // The DC draws on this image and has the font selected, so both are declared before it and
  // outlive it when the members are destroyed.
  QImage m_image;
  CFont m_font;
  CDC m_dc;
  CFont* m_pOld = nullptr;
};

// Cuts at the first tab: "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab the whole text is
// the label and the shortcut is empty.
void SplitAccelerator(const std::u16string& text, std::u16string& label, std::u16string& accel) {
  label = text;
  accel.clear();
  const size_t tab = label.find(u'\t');
  if (tab == std::u16string::npos) return;
  accel = label.substr(tab + 1);
  label.resize(tab);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layout and drawing of a popup (shared by the widget, tests and benchmarks)

void QMenuLayout::Build(HMENU hMenu, HWND hOwner) {
  // Works in two passes: first the size of each item, then its place in a column. Item order is
  // kept, and each entry stores its index in the menu, which HitTest returns and Paint uses to
  // find the record again.
  m_hMenu = hMenu;
  m_hOwner = hOwner;
  items.clear();
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m) return;
  QMenuMeasureDC measure;
  // Text items grow with the menu font: a font height of 12 keeps the 20 pixels, one of 18 gives
  // 24.
  const int textItemHeight = std::max(kTextItemHeight, measure.Height() + 6);
  // Measure: owner-drawn items ask their owner, the others are measured here.
  std::vector<QSize> sizes;
  sizes.reserve(m->items.size());
  for (size_t i = 0; i < m->items.size(); ++i) {
    const QMenuItem& it = m->items[i];
    QSize sz;
    if (it.flags & MF_OWNERDRAW) {
      // Width and height start at 0, so an item whose owner fills in nothing takes up no room.
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
      // The previous handle is put back afterwards, so a layout built from inside a WM_MEASUREITEM
      // handler does not lose the outer menu.
      HMENU saved = g_hQMeasuringMenu;
      g_hQMeasuringMenu = hMenu;
      if (hOwner) ::SendMessage(hOwner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      else if (CMenu* pm = CMenu::FromHandle(hMenu)) pm->MeasureItem(&mis);
      g_hQMeasuringMenu = saved;
      sz = QSize(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight));
    } else if (it.flags & MF_SEPARATOR) {
      sz = QSize(0, kSeparatorHeight);
    } else {
      std::u16string label, accel;
      SplitAccelerator(it.text, label, accel);
      // A label 40 pixels wide needs 24 + 40 + 16 = 80, or 92 with a submenu arrow. A shortcut of
      // 30 pixels then adds 24 + 30. The paint code uses the same margins, so change them
      // together.
      int w = kTextMarginLeft + measure.ItemWidth(label) + kTextMarginRight + ((it.flags & MF_POPUP) ? kArrowWidth : 0);
      // The shortcut is measured with its & characters left in, because it is drawn with
      // DT_NOPREFIX.
      if (!accel.empty()) w += kAcceleratorGap + measure.Width(QString::fromStdU16String(accel));
      sz = QSize(w, textItemHeight);
    }
    sizes.push_back(sz);
  }
  // Columns: an item with a break starts a new column; the column is as wide as its widest item.
  int x = 0, y = 0, colStart = 0, colWidth = 0;
  size_t colFirst = 0;
  height = 0;
  // Widens the items from colFirst up to end to the full column, so that highlights, separators
  // and hit tests span it, and moves x to the column's right edge. It must run before colStart,
  // colWidth and colFirst are reset.
  auto closeColumn = [&](size_t end) {
    for (size_t k = colFirst; k < end; ++k) items[k].rect.setWidth(colWidth);
    x = colStart + colWidth;
  };
  for (size_t i = 0; i < m->items.size(); ++i) {
    const QMenuItem& it = m->items[i];
    // A break on the first item is ignored, since there is no column to close yet.
    if (i > 0 && (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK))) {
      closeColumn(i);
      // After a first column 80 pixels wide the next one starts at 80, or at 81 for
      // MF_MENUBARBREAK, which leaves a one-pixel strip of background between them.
      colStart = x + ((it.flags & MF_MENUBARBREAK) ? 1 : 0);
      colWidth = 0;
      colFirst = i;
      y = 0;
    }
    QMenuLayoutItem li;
    li.index = static_cast<int>(i);
    li.rect = QRect(colStart, y, sizes[i].width(), sizes[i].height());
    items.push_back(li);
    colWidth = std::max(colWidth, sizes[i].width());
    y += sizes[i].height();
    // The menu is as tall as its tallest column, while y starts again at 0 in each.
    height = std::max(height, y);
  }
  closeColumn(items.size());
  width = x;
}

// Takes a point in layout coordinates, without the one-pixel border of the widget. Gives -1
// outside the items, such as below a short column.
int QMenuLayout::HitTest(QPoint pt) const {
  for (const auto& li : items)
    if (li.rect.contains(pt)) return li.index;
  return -1;
}

// Draws the items at the places found by Build, which has to run first. The records are read
// afresh from the menu, so the menu must still hold the items that were laid out.
void QMenuLayout::Paint(QImage& image, int hot) {
  QMenuRec* m = QMenuFromHandle(m_hMenu);
  if (!m) return;
  // The caller's image is kept when size and format already fit, so moving the hot item does not
  // allocate a new one. The size is at least 1 by 1, even for an empty menu.
  if (image.size() != QSize(std::max(width, 1), std::max(height, 1)) || image.format() != QImage::Format_RGB32)
    image = QImage(QSize(std::max(width, 1), std::max(height, 1)), QImage::Format_RGB32);
  image.fill(QColorFromRef(::GetSysColor(COLOR_MENU)));
  CDC dc;
  if (!dc.CreateOnImage(&image)) return;
  dc.m_pWnd = CWnd::FromHandle(m_hOwner);
  const LOGFONT lf = MenuLogFont();
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* pOldFont = dc.SelectObject(&font);
  for (const auto& li : items) {
    const QMenuItem& it = m->items[static_cast<size_t>(li.index)];
    RECT rc{li.rect.left(), li.rect.top(), li.rect.left() + li.rect.width(), li.rect.top() + li.rect.height()};
    bool disabled = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    // Owner-drawn items get ODS_SELECTED even when disabled, and the owner decides how that looks.
    // Text items are highlighted only when enabled.
    UINT state = (li.index == hot ? ODS_SELECTED : 0) | ((it.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                 ((it.flags & MF_DISABLED) ? ODS_DISABLED : 0) | ((it.flags & MF_CHECKED) ? ODS_CHECKED : 0);
    if (it.flags & MF_OWNERDRAW) {
      // For menus the window field of the structure carries the menu handle, which tells the owner
      // which menu the item belongs to.
      DRAWITEMSTRUCT dis{ODT_MENU, 0, it.id, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(m_hMenu), dc.m_hDC, rc, it.data};
      // Saved and restored around the owner's drawing, so fonts, colours or modes it leaves in the
      // DC do not reach the next item.
      int saved = dc.SaveDC();
      if (m_hOwner) ::SendMessage(m_hOwner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
      else if (CMenu* pm = CMenu::FromHandle(m_hMenu)) pm->DrawItem(&dis);
      dc.RestoreDC(saved);
      continue;
    }
    if (it.flags & MF_SEPARATOR) {
      // Two lines make an etched groove: in a separator 9 pixels high, a shadow at offset 4 and a
      // highlight at offset 5.
      int yMid = rc.top + (rc.bottom - rc.top) / 2;
      dc.FillSolidRect(rc.left + 4, yMid, rc.right - rc.left - 8, 1, ::GetSysColor(COLOR_BTNSHADOW));
      dc.FillSolidRect(rc.left + 4, yMid + 1, rc.right - rc.left - 8, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
      continue;
    }
    bool selected = li.index == hot && !disabled;
    if (selected) dc.FillSolidRect(&rc, ::GetSysColor(COLOR_HIGHLIGHT));
    COLORREF text = disabled ? ::GetSysColor(COLOR_GRAYTEXT) : selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                                        : ::GetSysColor(COLOR_MENUTEXT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    if (it.flags & MF_CHECKED) {
      // A check mark, or a bullet for a radio item.
      int cx = rc.left + 8, cy = rc.top + (rc.bottom - rc.top) / 2;
      if (it.type & MFT_RADIOCHECK)
        dc.FillSolidRect(cx, cy - 2, 5, 5, text);
      else
        for (int k = 0; k < 3; ++k) {
          // Each pass draws one column of the falling stroke and one of the rising stroke. The
          // tops run cy-1, cy, cy+1, cy+1, cy, cy-1, which makes a V six pixels wide.
          dc.FillSolidRect(cx + k, cy + k - 1, 1, 3, text);
          dc.FillSolidRect(cx + 3 + k, cy + 1 - k, 1, 3, text);
        }
    }
    std::u16string label, accel;
    SplitAccelerator(it.text, label, accel);
    // Label and shortcut share this rectangle, one aligned left and the other right. Build made it
    // wide enough to keep them apart.
    RECT rt{rc.left + kTextMarginLeft, rc.top, rc.right - kTextMarginRight - ((it.flags & MF_POPUP) ? kArrowWidth : 0),
            rc.bottom};
    dc.DrawText(label.c_str(), static_cast<int>(label.size()), &rt, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (!accel.empty())
      dc.DrawText(accel.c_str(), static_cast<int>(accel.size()), &rt, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (it.flags & MF_POPUP) {
      int ax = rc.right - 10, ay = rc.top + (rc.bottom - rc.top) / 2;
      // Four columns of height 7, 5, 3 and 1 around ay form a triangle pointing right.
      for (int k = 0; k < 4; ++k) dc.FillSolidRect(ax + k, ay - 3 + k, 1, 7 - 2 * k, text);
    }
  }
  // The font is declared after the DC and so destroyed first; it must not be selected any more by
  // then.
  dc.SelectObject(pOldFont);
}

// ---------------------------------------------------------------------------------------------
// The popup widget

// What a popup opened from a menu bar knows of the bar: the pointer or the arrow keys may move to
// another title, which the bar then opens in its place.
struct QMenuBarLink {
  virtual ~QMenuBarLink() = default;
  virtual int TitleAt(QPoint global) const = 0;
  // The index of the title whose popup is shown, set by the bar before each tracking.
  int nOpen = -1;
  int nCount = 0;
  // The title to open next, or -1 when the popup ended by a choice or a dismissal. SwitchTitle
  // writes it and the loop in OpenItem reads it.
  int nSwitchTo = -1;
};

class QWndPopupMenu : public QWidget {
 public:
  QWndPopupMenu(HMENU hMenu, HWND hOwner, QWndPopupMenu* parentPopup)
      : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_parentPopup(parentPopup) {
    // Closing must not delete the widget: TrackPopup still reads the result afterwards, and
    // deletion is left to it and to CloseChild.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    // The menu is measured once, here, so changes to its items have to be made before the popup is
    // constructed.
    m_layout.Build(hMenu, hOwner);
    // One pixel on each side for the border. Mouse points are shifted back by (1, 1) before the
    // hit test.
    resize(std::max(m_layout.width, 1) + 2, std::max(m_layout.height, 1) + 2);
  }

  QMenuLayout m_layout;
  int m_hot = -1;
  UINT m_result = 0;
  bool m_done = false;
  QWndPopupMenu* m_parentPopup = nullptr;
  QWndPopupMenu* m_child = nullptr;
  QMenuBarLink* m_pBarLink = nullptr;  // of the first popup of a menu bar's title

  QWndPopupMenu* Root() {
    QWndPopupMenu* p = this;
    while (p->m_parentPopup) p = p->m_parentPopup;
    return p;
  }

  // Closes the cascade so that the menu bar opens the title nStep away (wrapping), or nTitle.
  bool SwitchTitle(int nTitle, int nStep) {
    QMenuBarLink* link = Root()->m_pBarLink;
    if (!link || link->nCount <= 1) return false;
    // Wraps at both ends: from title 0 of 4, a step of -1 gives (0 - 1 + 4) % 4 = 3. With no title
    // under the pointer the call is (-1, 0), which gives the open title again and so changes
    // nothing.
    const int to = nTitle >= 0 ? nTitle : (link->nOpen + nStep + link->nCount) % link->nCount;
    if (to == link->nOpen) return false;
    // Set before Finish, which ends the tracking with 0. The bar then tells a switch from a plain
    // dismissal by this field.
    link->nSwitchTo = to;
    Finish(0);
    return true;
  }

  // Marks this popup and its ancestors up to the root, whose result is the one TrackPopup reads.
  // Popups opened below this one are not touched; TrackPopup removes those. A result of 0 stands
  // for no choice.
  void Finish(UINT result) {
    for (QWndPopupMenu* p = this; p; p = p->m_parentPopup) {
      p->m_result = result;
      p->m_done = true;
      p->hide();
    }
  }

  void SetHot(int index) {
    if (index == m_hot) return;
    m_hot = index;
    update();
    QMenuRec* m = QMenuFromHandle(m_layout.m_hMenu);
    if (!m || index < 0 || !m_layout.m_hOwner) return;
    const QMenuItem& it = m->items[static_cast<size_t>(index)];
    UINT flags = (it.flags & 0xFFFF) | MF_HILITE;
    // WM_MENUSELECT names a submenu by its position and a plain item by its id.
    UINT id = (it.flags & MF_POPUP) ? static_cast<UINT>(index) : it.id;
    ::SendMessage(m_layout.m_hOwner, WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(m_layout.m_hMenu));
  }

  void Activate(int index) {
    QMenuRec* m = QMenuFromHandle(m_layout.m_hMenu);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return;
    const QMenuItem& it = m->items[static_cast<size_t>(index)];
    if (it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) return;
    if (it.flags & MF_POPUP) {
      OpenChild(index);
      return;
    }
    Finish(it.id);
  }

  void OpenChild(int index);

  // Takes down the deepest popup first. The call can come from an event handler of the child
  // itself, as when the pointer moves from it to another item of the parent, so deletion is
  // deferred.
  void CloseChild() {
    if (!m_child) return;
    m_child->CloseChild();
    m_child->hide();
    m_child->deleteLater();
    m_child = nullptr;
  }

  // The popup of the cascade (this one or an ancestor) under a screen point, and its item there.
  QWndPopupMenu* PopupAt(QPoint global, int& index) {
    // Starts at this popup and goes up, so a submenu wins where it overlaps its parent. A point on
    // the border returns the popup with index -1, so a press there does not dismiss the menu.
    for (QWndPopupMenu* p = this; p; p = p->m_parentPopup) {
      const QPoint local = p->mapFromGlobal(global);
      if (p->rect().contains(local)) {
        index = p->m_layout.HitTest(local - QPoint(1, 1));
        return p;
      }
    }
    return nullptr;
  }

  // Hovering opens a submenu at once and closes the one of another item.
  void Hover(int i) {
    // Mouse moves within one item end here; otherwise its submenu would be closed and built again
    // at every move.
    if (i == m_hot) return;
    SetHot(i);
    CloseChild();
    QMenuRec* m = QMenuFromHandle(m_layout.m_hMenu);
    if (m && i >= 0 && static_cast<size_t>(i) < m->items.size()) {
      const UINT flags = m->items[static_cast<size_t>(i)].flags;
      if ((flags & MF_POPUP) && !(flags & (MF_GRAYED | MF_DISABLED))) OpenChild(i);
    }
  }

  void Release(int i) {
    QMenuRec* m = QMenuFromHandle(m_layout.m_hMenu);
    if (!m || i < 0) return;
    // A submenu item opened by hovering stays open when the button comes up on it.
    if ((m->items[static_cast<size_t>(i)].flags & MF_POPUP) && m_child) return;
    Activate(i);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    m_layout.Paint(m_image, m_hot);
    QPainter p(this);
    p.fillRect(rect(), QColorFromRef(::GetSysColor(COLOR_BTNSHADOW)));
    p.drawImage(1, 1, m_image);
  }
  // The open popup of a cascade takes the mouse: points over an ancestor popup go to that one.
  void mouseMoveEvent(QMouseEvent* e) override {
    int i = -1;
    const QPoint global = e->globalPosition().toPoint();
    if (QWndPopupMenu* p = PopupAt(global, i)) p->Hover(i);
    else if (QMenuBarLink* link = Root()->m_pBarLink) SwitchTitle(link->TitleAt(global), 0);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    int i = -1;
    if (QWndPopupMenu* p = PopupAt(e->globalPosition().toPoint(), i)) p->Release(i);
  }
  void mousePressEvent(QMouseEvent* e) override {
    int i = -1;
    if (!PopupAt(e->globalPosition().toPoint(), i)) Finish(0);
  }
  void keyPressEvent(QKeyEvent* e) override {
    QMenuRec* m = QMenuFromHandle(m_layout.m_hMenu);
    if (!m) return;
    int n = static_cast<int>(m->items.size());
    auto step = [&](int dir) {
      for (int k = 1; k <= n; ++k) {
        // Adding 2 * n keeps the sum positive before the modulo. With 5 items, Down from 4 gives
        // (4 + 1 + 10) % 5 = 0. With nothing hot, Down starts at the first item and Up at the
        // last. Separators are skipped, and a menu with nothing else keeps its hot item.
        int i = ((m_hot < 0 ? (dir > 0 ? -1 : n) : m_hot) + dir * k + 2 * n) % n;
        if (!(m->items[static_cast<size_t>(i)].flags & MF_SEPARATOR)) {
          SetHot(i);
          return;
        }
      }
    };
    switch (e->key()) {
      case Qt::Key_Down: step(1); return;
      case Qt::Key_Up: step(-1); return;
      case Qt::Key_Right:
        if (m_hot >= 0 && (m->items[static_cast<size_t>(m_hot)].flags & MF_POPUP)) OpenChild(m_hot);
        else SwitchTitle(-1, 1);
        return;
      case Qt::Key_Left:
        // In a submenu Left closes only that submenu, as Escape does. In the root it goes to the
        // previous title, or dismisses the menu when there is no bar to move along.
        if (!m_parentPopup && SwitchTitle(-1, -1)) return;
        [[fallthrough]];
      case Qt::Key_Escape:
        if (m_parentPopup) {
          m_done = true;
          m_parentPopup->CloseChild();
        } else {
          Finish(0);
        }
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Activate(m_hot);
        return;
      default:
        break;
    }
    QString t = e->text();
    if (t.isEmpty()) return;
    // The owner answers for owner-drawn menus (WM_MENUCHAR); plain texts match their mnemonic.
    UINT ch = t.at(0).unicode();
    if (m_layout.m_hOwner) {
      LRESULT r = ::SendMessage(m_layout.m_hOwner, WM_MENUCHAR, MAKEWPARAM(ch, MF_POPUP),
                                reinterpret_cast<LPARAM>(m_layout.m_hMenu));
      // The high word of the answer is the action and the low word an item position. Activate
      // checks the position and refuses grayed items.
      if (HIWORD(r) == MNC_EXECUTE) {
        Activate(LOWORD(r));
        return;
      }
      if (HIWORD(r) == MNC_SELECT) {
        SetHot(LOWORD(r));
        return;
      }
      if (HIWORD(r) == MNC_CLOSE) {
        Finish(0);
        return;
      }
    }
    QString want = t.toCaseFolded();
    for (int i = 0; i < n; ++i) {
      int u = -1;
      QString s = StripMnemonic(m->items[static_cast<size_t>(i)].text, &u);
      // The first matching item is activated, with case ignored. The bound on u covers a text that
      // ends in a lone &.
      if (u >= 0 && u < s.size() && QString(s[u]).toCaseFolded() == want) {
        Activate(i);
        return;
      }
    }
  }

 private:
  QImage m_image;
};

void QWndPopupMenu::OpenChild(int index) {
  QMenuRec* m = QMenuFromHandle(m_layout.m_hMenu);
  if (!m) return;
  HMENU sub = m->items[static_cast<size_t>(index)].hSub;
  // One popup has at most one child, so the old one goes before m_child is overwritten.
  CloseChild();
  if (m_layout.m_hOwner)
    ::SendMessage(m_layout.m_hOwner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(index, FALSE));
  auto* child = new QWndPopupMenu(sub, m_layout.m_hOwner, this);
  m_child = child;
  const QRect& r = m_layout.items[static_cast<size_t>(index)].rect;
  // Item rectangles leave out the border, so the child starts just right of the item, over the
  // parent's border. Its own border row puts its first item level with the parent item: both at
  // r.top() + 1.
  child->move(mapToGlobal(QPoint(r.right() + 2, r.top())));
  child->show();
}

namespace {

// Tracks a popup until it is done; returns the chosen command (0 when dismissed).
UINT TrackPopup(QWndPopupMenu* popup, QPoint at) {
  QEnsureApplication();
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    QRect avail = screen->availableGeometry();
    // A popup that would run off the right or bottom edge is pushed back inside, but not past the
    // left or top, so the start of a menu too large for the screen stays in view.
    if (at.x() + popup->width() > avail.right()) at.setX(std::max(avail.left(), avail.right() - popup->width()));
    if (at.y() + popup->height() > avail.bottom()) at.setY(std::max(avail.top(), avail.bottom() - popup->height()));
  }
  popup->move(at);
  popup->show();
  g_activePopup = popup;
  // Cleared at the start, so an EndMenu from before this tracking does not close the new popup.
  g_endMenu = false;
  HWND hOwner = popup->m_layout.m_hOwner;
  bool running = true;
  while (running) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
    if (g_endMenu) popup->Finish(0);
    // Event handlers may have hidden the popup or destroyed the owner. Either ends the loop, and
    // without m_done the result is 0.
    if (popup->m_done || !popup->isVisible() || (hOwner && !IsWindow(hOwner))) running = false;
    if (hOwner && IsWindow(hOwner)) ::SendMessage(hOwner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(hOwner));
  }
  g_activePopup = nullptr;
  UINT result = popup->m_done ? popup->m_result : 0;
  // Submenus can still be open here, because Finish walks only towards the root.
  for (QWndPopupMenu* c = popup->m_child; c;) {
    QWndPopupMenu* next = c->m_child;
    c->hide();
    c->deleteLater();
    c = next;
  }
  popup->hide();
  popup->deleteLater();
  return result;
}

}  // namespace

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, LPCRECT) {
  if (!IsMenu(hMenu) || (hWnd && !IsWindow(hWnd))) return FALSE;
  if (hWnd) {
    ::SendMessage(hWnd, WM_ENTERMENULOOP, TRUE, 0);
    ::SendMessage(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, FALSE));
  }
  // Built after WM_INITMENUPOPUP, as the constructor measures the items the owner may just have
  // changed.
  auto* popup = new QWndPopupMenu(hMenu, hWnd, nullptr);
  QPoint at(x, y);
  // Alignment needs the size known from the constructor: right-aligned at x = 300, a popup 120
  // wide starts at 180.
  if (uFlags & TPM_RIGHTALIGN) at.rx() -= popup->width();
  else if (uFlags & TPM_CENTERALIGN) at.rx() -= popup->width() / 2;
  if (uFlags & TPM_BOTTOMALIGN) at.ry() -= popup->height();
  else if (uFlags & TPM_VCENTERALIGN) at.ry() -= popup->height() / 2;
  UINT result = TrackPopup(popup, at);
  if (hWnd && IsWindow(hWnd)) {
    ::SendMessage(hWnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    ::SendMessage(hWnd, WM_EXITMENULOOP, TRUE, 0);
  }
  // The value is the command id itself, not just TRUE, and no WM_COMMAND goes out.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(result);
  // Posted, so the command runs after this call has returned to its caller.
  if (result && hWnd && !(uFlags & TPM_NONOTIFY)) ::PostMessage(hWnd, WM_COMMAND, result, 0);
  return result ? TRUE : FALSE;
}

QWidget* QTrackedPopupMenu(HMENU* phMenu) {
  // The cast holds because only TrackPopup sets g_activePopup, and always to a QWndPopupMenu.
  auto* popup = static_cast<QWndPopupMenu*>(g_activePopup.data());
  if (phMenu) *phMenu = popup ? popup->m_layout.m_hMenu : nullptr;
  return popup;
}

// Only raises the flag; the popup closes when the loop in TrackPopup next looks at it.
BOOL EndMenu() {
  g_endMenu = true;
  return TRUE;
}

// Renders without a widget, hence without its border. For an unknown menu handle Paint leaves the
// image null.
QImage QRenderPopupMenu(HMENU hMenu, HWND hOwner, int nHot) {
  QMenuLayout layout;
  layout.Build(hMenu, hOwner);
  QImage image;
  layout.Paint(image, nHot);
  return image;
}

// ---------------------------------------------------------------------------------------------
// The menu bar of a frame

class QWndMenuBar : public QWidget {
 public:
  QWndMenuBar(QWndImpl* pOwner) : QWidget(pOwner->outer), m_hOwner(pOwner->hWnd) { setMouseTracking(true); }
  HWND m_hOwner;
  HMENU m_hMenu = nullptr;
  // One rectangle per item, in the same order and in bar coordinates. They date from the last
  // Relayout, so they can be fewer than the items; Render and OpenItem check for that.
  std::vector<QRect> m_titles;
  int m_hot = -1;   // under the mouse
  int m_open = -1;  // its popup is shown

  // Text titles are measured with the menu font they are drawn with; owner-drawn ones ask the
  // owner. Each title gets a margin at both sides, as the system gives owner-drawn titles too.
  void Relayout() {
    m_titles.clear();
    QMenuRec* m = QMenuFromHandle(m_hMenu);
    if (!m) return;
    QMenuMeasureDC measure;
    int x = 0;
    for (size_t i = 0; i < m->items.size(); ++i) {
      const QMenuItem& it = m->items[i];
      int w;
      if (it.flags & MF_OWNERDRAW) {
        MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
        HMENU saved = g_hQMeasuringMenu;
        g_hQMeasuringMenu = m_hMenu;
        ::SendMessage(m_hOwner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        g_hQMeasuringMenu = saved;
        w = static_cast<int>(mis.itemWidth);
      } else {
        w = measure.ItemWidth(it.text);
      }
      // A text 30 pixels wide gives a title of 30 + 2 * 8 = 46, and the next title starts right
      // after it.
      w += 2 * kBarTitlePadding;
      m_titles.emplace_back(x, 0, w, kTextItemHeight);
      x += w;
    }
    update();
  }

  QImage Render() {
    QImage img(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(QColorFromRef(::GetSysColor(COLOR_MENUBAR)));
    QMenuRec* m = QMenuFromHandle(m_hMenu);
    CDC dc;
    if (!m || !dc.CreateOnImage(&img)) return img;
    const LOGFONT lf = MenuLogFont();
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* pOldFont = dc.SelectObject(&font);
    for (size_t i = 0; i < m->items.size() && i < m_titles.size(); ++i) {
      const QMenuItem& it = m->items[i];
      const QRect& r = m_titles[i];
      RECT rc{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      // While a popup is open only its title is lit; hovering lights a title only when none is
      // open.
      const bool open = static_cast<int>(i) == m_open, hot = !open && m_open < 0 && static_cast<int>(i) == m_hot;
      UINT state = (open ? ODS_SELECTED : 0) | (hot ? ODS_HOTLIGHT : 0) | ((it.flags & MF_GRAYED) ? ODS_GRAYED : 0);
      if (it.flags & MF_OWNERDRAW) {
        DRAWITEMSTRUCT dis{ODT_MENU, 0, it.id, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(m_hMenu), dc.m_hDC, rc, it.data};
        int saved = dc.SaveDC();
        ::SendMessage(m_hOwner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        dc.RestoreDC(saved);
      } else {
        const bool lit = (open || hot) && !(it.flags & MF_GRAYED);
        if (lit) dc.FillSolidRect(&rc, ::GetSysColor(COLOR_HIGHLIGHT));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(::GetSysColor((it.flags & MF_GRAYED) ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        dc.DrawText(it.text.c_str(), static_cast<int>(it.text.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
    }
    dc.SelectObject(pOldFont);
    dc.DeleteDC();
    return img;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, Render());
  }
  void mouseMoveEvent(QMouseEvent* e) override { SetHot(HitTest(e->position().toPoint())); }
  void leaveEvent(QEvent*) override { SetHot(-1); }
  void mousePressEvent(QMouseEvent* e) override { OpenItem(HitTest(e->position().toPoint())); }

 public:
  void SetHot(int hot) {
    if (hot == m_hot) return;
    m_hot = hot;
    update();
  }

  // Alt and a character: the title whose mnemonic it is, else the owner's WM_MENUCHAR answer (owner-
  // drawn titles have no text to match). TRUE when a title took the key.
  bool Key(UINT ch) {
    QMenuRec* m = QMenuFromHandle(m_hMenu);
    if (!m || ch == 0) return false;
    const QString want = QString(QChar(static_cast<char16_t>(ch))).toCaseFolded();
    for (size_t i = 0; i < m->items.size(); ++i) {
      int u = -1;
      const QString t = StripMnemonic(m->items[i].text, &u);
      // Owner-drawn titles are passed over even if they have a text, and their owner is asked
      // below. Popups do it the other way round and ask the owner first.
      if (!(m->items[i].flags & MF_OWNERDRAW) && u >= 0 && u < t.size() && QString(t[u]).toCaseFolded() == want) {
        OpenItem(static_cast<int>(i));
        return true;
      }
    }
    const LRESULT r = ::SendMessage(m_hOwner, WM_MENUCHAR, MAKEWPARAM(ch, 0), reinterpret_cast<LPARAM>(m_hMenu));
    const int nItem = LOWORD(r);
    if ((HIWORD(r) == MNC_EXECUTE || HIWORD(r) == MNC_SELECT) && nItem < static_cast<int>(m->items.size())) {
      OpenItem(nItem);
      return true;
    }
    // MNC_CLOSE counts as handled although no title opens; other answers leave the key to the
    // caller.
    return HIWORD(r) == MNC_CLOSE;
  }

  void OpenItem(int i) {
    QMenuRec* m = QMenuFromHandle(m_hMenu);
    if (i < 0 || !m || i >= static_cast<int>(m->items.size())) return;
    if (static_cast<size_t>(i) >= m_titles.size()) Relayout();
    const QMenuItem& it = m->items[static_cast<size_t>(i)];
    ::SendMessage(m_hOwner, WM_INITMENU, reinterpret_cast<WPARAM>(m_hMenu), 0);
    // A title without a submenu acts as a button: its command is posted unless it is grayed or
    // disabled, and no tracking starts.
    if (!(it.flags & MF_POPUP)) {
      if (!(it.flags & (MF_GRAYED | MF_DISABLED))) ::PostMessage(m_hOwner, WM_COMMAND, it.id, 0);
      return;
    }
    // Tracking runs events that may destroy the bar. Members are touched afterwards only if self
    // is still set, and the owner handle is copied for the messages sent at the end.
    QPointer<QWndMenuBar> self(this);
    HWND owner = m_hOwner;
    // Lives on the stack for the whole loop, so it outlasts the tracking of each popup that points
    // to it.
    struct Link : QMenuBarLink {
      QPointer<QWndMenuBar> bar;
      int TitleAt(QPoint global) const override { return bar ? bar->HitTest(bar->mapFromGlobal(global)) : -1; }
    } link;
    link.bar = this;
    link.nCount = static_cast<int>(m->items.size());
    ::SendMessage(m_hOwner, WM_ENTERMENULOOP, FALSE, 0);
    UINT result = 0;
    // The pointer or the arrow keys may move on to other titles: each opens in turn.
    for (int next = i; next >= 0 && self && IsWindow(owner);) {
      QMenuRec* rec = QMenuFromHandle(m_hMenu);
      if (!rec || next >= static_cast<int>(rec->items.size()) || static_cast<size_t>(next) >= m_titles.size()) break;
      const QMenuItem& title = rec->items[static_cast<size_t>(next)];
      // Moving on to a title that has no submenu or is disabled ends the loop, with result still
      // 0.
      if (!(title.flags & MF_POPUP) || (title.flags & (MF_GRAYED | MF_DISABLED))) break;
      m_open = next;
      // Painted at once, so the title is lit before the popup is built and shown.
      repaint();
      ::SendMessage(m_hOwner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(title.hSub), MAKELPARAM(next, FALSE));
      auto* popup = new QWndPopupMenu(title.hSub, m_hOwner, nullptr);
      popup->m_pBarLink = &link;
      link.nOpen = next;
      // Reset for each title; otherwise a dismissal would open the title of the last switch again.
      link.nSwitchTo = -1;
      const QPoint at = mapToGlobal(m_titles[static_cast<size_t>(next)].bottomLeft() + QPoint(0, 1));
      result = TrackPopup(popup, at);
      // A chosen command ends the loop. Without one, nSwitchTo names the next title, or -1 after a
      // dismissal.
      next = result ? -1 : link.nSwitchTo;
    }
    // The popup took the mouse while it was open: the title under the cursor now is the hot one,
    // and the one that was open is lit no more.
    if (self) {
      m_open = -1;
      m_hot = HitTest(mapFromGlobal(QCursor::pos()));
      // A title can reach beyond the edge of a narrow bar, so the cursor must also be inside the
      // widget.
      if (!rect().contains(mapFromGlobal(QCursor::pos()))) m_hot = -1;
      update();
    }
    if (IsWindow(owner)) {
      ::SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
      ::SendMessage(owner, WM_EXITMENULOOP, FALSE, 0);
      // Comes after WM_EXITMENULOOP and is posted, so the owner has left its menu state when the
      // command runs.
      if (result) ::PostMessage(owner, WM_COMMAND, result, 0);
    }
  }

  int HitTest(QPoint pt) const {
    for (size_t i = 0; i < m_titles.size(); ++i)
      if (m_titles[i].contains(pt)) return static_cast<int>(i);
    return -1;
  }
};

QWndMenuBar* QCreateMenuBar(QWndImpl* pOwner) {
  auto* bar = new QWndMenuBar(pOwner);
  bar->show();
  return bar;
}

void QDestroyMenuBar(QWndMenuBar* pBar) {
  if (!pBar) return;
  pBar->hide();
  // Deferred, since the call can come while the bar is still inside its own OpenItem loop.
  pBar->deleteLater();
}

void QMenuBarSetMenu(QWndMenuBar* pBar, HMENU hMenu) {
  if (!pBar) return;
  pBar->m_hMenu = hMenu;
  // Titles are measured only here and when OpenItem finds too few, so set the menu again after
  // changing its texts.
  pBar->Relayout();
}

int QMenuBarHeight(QWndMenuBar* pBar) { return pBar ? kTextItemHeight : 0; }

bool QMenuBarKey(QWndMenuBar* pBar, UINT nChar) { return pBar && pBar->Key(nChar); }

void QMenuBarSetGeometry(QWndMenuBar* pBar, const QRect& rc) {
  if (pBar) pBar->setGeometry(rc);
}

QWidget* QMenuBarWidget(HWND hFrame) {
  QWndImpl* p = QWndImpl::FromHandle(hFrame);
  return p ? p->menuBar : nullptr;
}

std::vector<QRect> QMenuBarTitleRects(HWND hFrame) {
  QWndImpl* p = QWndImpl::FromHandle(hFrame);
  return p && p->menuBar ? p->menuBar->m_titles : std::vector<QRect>{};
}

QImage QRenderMenuBar(HWND hFrame) {
  QWndImpl* p = QWndImpl::FromHandle(hFrame);
  return p && p->menuBar ? p->menuBar->Render() : QImage();
}
