// The layer's side of the checks of how windows and menus look (see WindowLooks.h).
#include <QBuffer>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include "AppGui.h"
#include "OutputFiles.h"
#include "DC.h"
#include "GdiObject.h"
#include "Menu.h"
#include "MenuModel.h"
#include "MenuPopup.h"
#include "WindowLooks.h"
#include "WndImpl.h"

namespace {

// A RECT's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
// itself, so the far edges come from the width and height: QRect(10, 5, 20, 8) becomes {10, 5, 30,
// 13}.
RECT Rc(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Drops mnemonic marks as a label shows them: a mark is skipped and the character after it kept,
// so "Save && E&xit" gives "Save & Exit". A lone mark at the end vanishes.
QString Shown(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    else if (text[i] == u'&') continue;
    out += text[i];
  }
  return out;
}

// initFrom takes the rectangle, state and font metrics from the widget but not its text, which is
// therefore set by hand before the style is asked for the contents rectangle.
template <class Option, class Widget>
Option ButtonOption(Widget* w) {
  Option opt;
  opt.initFrom(w);
  opt.text = w->text();
  return opt;
}

}  // namespace

// Compares the room the style leaves for a control's text with the size the text needs. FALSE
// means an unknown handle, a widget of none of the kinds below or an empty text; *pRoom is written
// only on success.
BOOL QControlTextRoom(HWND hWnd, QTextRoom* pRoom) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  if (!p || !p->client || !pRoom) return FALSE;
  QWidget* w = p->client;
  const QFontMetrics fm(w->font());
  QString text;
  QRect room;
  int flags = Qt::TextShowMnemonic;
  if (auto* b = qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton opt = ButtonOption<QStyleOptionButton>(b);
    text = b->text();
    room = w->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, w);
  } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
    QStyleOptionButton opt = ButtonOption<QStyleOptionButton>(r);
    text = r->text();
    room = w->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, w);
  } else if (auto* pb = qobject_cast<QPushButton*>(w)) {
    QStyleOptionButton opt = ButtonOption<QStyleOptionButton>(pb);
    text = pb->text();
    room = w->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, w);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    opt.textAlignment = g->alignment();
    text = g->title();
    // The title's room is the frame's width less the style's indent on either side.
    QRect label = w->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, w);
    // The label's left edge serves as the indent on both sides: in a box 200 wide with the label
    // at 9, the room is 182.
    room = QRect(label.left(), label.top(), w->width() - 2 * label.left(), label.height());
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    text = l->text();
    room = l->contentsRect();
    if (l->wordWrap()) flags |= Qt::TextWordWrap;
    // Plain-text labels keep their ampersands as characters, so the marks are neither stripped
    // from the shown text nor left out of the measured width.
    if (l->textFormat() == Qt::PlainText) flags &= ~Qt::TextShowMnemonic;
  } else {
    return FALSE;
  }
  if (text.isEmpty()) return FALSE;
  const QString shown = (flags & Qt::TextShowMnemonic) ? Shown(text) : text;
  // Heights by ink, not by line boxes: a line's box has room below its lowest descender that a
  // control may cut without cutting a glyph.
  const QRect ink = fm.tightBoundingRect(shown);
  // fm.size gets the raw text because the flag makes it handle the marks itself. Only this width
  // lasts; each branch below sets its own height.
  QSize need = fm.size(flags, text);
  if (flags & Qt::TextWordWrap) {
    const QSize wrapped = fm.boundingRect(QRect(0, 0, room.width(), 100000), flags, text).size();
    // Rounds to the nearest whole line: with a spacing of 16, a wrapped height of 47 gives (47 +
    // 8) / 16 = 3.
    const int lines = std::max(1, (wrapped.height() + fm.lineSpacing() / 2) / fm.lineSpacing());
    // Full spacing for all lines but the last, which counts its ascent and the ink under the
    // baseline. Ink is measured from the baseline, so text without descenders adds 0. With spacing
    // 16, ascent 12 and ink bottom 2, three lines need 32 + 12 + 3 = 47.
    need = QSize(wrapped.width(), (lines - 1) * fm.lineSpacing() + fm.ascent() + std::max(0, ink.bottom() + 1));
  } else if (qobject_cast<QLabel*>(w)) {
    need.setHeight(fm.ascent() + std::max(0, ink.bottom() + 1));
  } else {
    need.setHeight(ink.height());  // centred in the room
  }
  // The width on a single line, even for a label that wraps.
  pRoom->cxOneLine = fm.horizontalAdvance(shown);
  pRoom->text.assign(reinterpret_cast<const char16_t*>(shown.utf16()), static_cast<size_t>(shown.size()));
  pRoom->room = Rc(room);
  pRoom->need = SIZE{need.width(), need.height()};
  return TRUE;
}

namespace {

// Walks the widget tree depth first, listing a window before those inside it. "in" is the nearest
// enclosing window of the layer; plain widgets in between are passed through without changing it.
// A hidden widget ends its branch.
void CollectShown(QWidget* w, QWndImpl* in, std::vector<QShownWindow>& out) {
  for (QObject* o : w->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (!c || c->isWindow() || !c->isVisible()) continue;
    QWndImpl* p = nullptr;
    if (QVariant v = c->property("qhwnd"); v.isValid()) p = QWndImpl::FromHandle(reinterpret_cast<HWND>(v.value<qulonglong>()));
    // A window with both an outer and a client widget counts once, at the outer one; its client is
    // then passed through as part of the same window.
    if (p && p != in && (c == p->outer || (!p->outer && c == p->client))) {
      QWidget* base = in->client ? in->client.data() : in->outer.data();
      // Positions are relative to the parent's client area, so a child placed above or left of it
      // gets negative coordinates.
      const QPoint at = c->mapToGlobal(QPoint(0, 0)) - base->mapToGlobal(QPoint(0, 0));
      out.push_back({p->hWnd, in->hWnd, Rc(QRect(at, c->size()))});
      CollectShown(c, p, out);
    } else {
      CollectShown(c, in, out);
    }
  }
}

}  // namespace

// The top window itself is not in the result, which is empty for an unknown handle.
std::vector<QShownWindow> QShownWindows(HWND hTop) {
  std::vector<QShownWindow> out;
  QWndImpl* p = QWndImpl::FromHandle(hTop);
  QWidget* w = p ? (p->outer ? p->outer.data() : p->client.data()) : nullptr;
  if (w) CollectShown(w, p, out);
  return out;
}

BOOL QIsGroupBox(HWND hWnd) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  return p && qobject_cast<QGroupBox*>(p->client.data()) != nullptr;
}

// Rectangles are in the layout's own coordinates, in layout order; the popup's one-pixel border is
// not added.
std::vector<RECT> QPopupMenuItemRects(HMENU hMenu, HWND hOwner) {
  QMenuLayout layout;
  layout.Build(hMenu, hOwner);
  std::vector<RECT> out;
  for (const QMenuLayoutItem& li : layout.items) out.push_back(Rc(li.rect));
  return out;
}

std::vector<RECT> QMenuBarTitles(HWND hFrame) {
  std::vector<RECT> out;
  for (const QRect& r : QMenuBarTitleRects(hFrame)) out.push_back(Rc(r));
  return out;
}

namespace {

// The first and last column of a band of an image that differ from the band's background (the
// colour at its right end), from column x0 on; {-1, -1} when the band is blank.
std::pair<int, int> InkColumns(const QImage& image, const QRect& band, int x0) {
  // The band's right end must be blank: ink at this pixel would be taken for the background and
  // turn the real background into ink.
  const QRgb bg = image.pixel(band.right(), band.top() + band.height() / 2);
  int first = -1, last = -1;
  for (int x = std::max(band.left(), x0); x < band.right(); ++x)
    for (int y = band.top(); y <= band.bottom() && y < image.height(); ++y)
      if (image.pixel(x, y) != bg) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// Left of this the popup draws check marks, not text.
constexpr int kCheckColumn = 20;

}  // namespace

// Measures ink, not font advances, by painting the text as the first item of a throwaway menu. Ink
// from column 24 to 60 gives 37; empty text or a blank row gives 0.
int QPlainMenuTextWidth(const std::u16string& text) {
  if (text.empty()) return 0;
  HMENU h = ::CreatePopupMenu();
  ::AppendMenu(h, MF_STRING, 1, text.c_str());
  ::AppendMenu(h, MF_STRING, 2, std::u16string(80, u'W').c_str());  // a wide column: nothing clipped
  QMenuLayout layout;
  layout.Build(h, nullptr);
  QImage image;
  layout.Paint(image, -1);
  const auto [first, last] = InkColumns(image, layout.items[0].rect, kCheckColumn);
  ::DestroyMenu(h);
  return first < 0 ? 0 : last - first + 1;
}

// One number per laid-out item: the pixels its text lacks, 0 when it fits, -1 when it is not plain
// text. An unknown menu gives an empty list.
std::vector<int> QPlainMenuItemShortfalls(HMENU hMenu, HWND hOwner) {
  std::vector<int> out;
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m) return out;
  QMenuLayout layout;
  layout.Build(hMenu, hOwner);
  QImage image;
  layout.Paint(image, -1);
  for (const QMenuLayoutItem& li : layout.items) {
    const QMenuItem& it = m->items[static_cast<size_t>(li.index)];
    if (it.flags & (MF_OWNERDRAW | MF_SEPARATOR | MF_BITMAP)) {
      out.push_back(-1);
      continue;
    }
    std::u16string label, accel;
    for (size_t k = 0; k < it.text.size(); ++k) {  // as shown: without mnemonic marks
      if (it.text[k] == u'&' && k + 1 < it.text.size()) ++k;
      else if (it.text[k] == u'&') continue;
      label += it.text[k];
    }
    if (size_t tab = label.find(u'\t'); tab != std::u16string::npos) {
      accel = label.substr(tab + 1);
      label.resize(tab);
    }
    const auto [first, last] = InkColumns(image, li.rect, li.rect.left() + kCheckColumn);
    // Measured alone in a wide menu, so this is the unclipped width to hold against what was
    // painted in the real row.
    const int labelWidth = QPlainMenuTextWidth(label);
    // A submenu's arrow stands where an accelerator would.
    const int accelWidth = std::max(QPlainMenuTextWidth(accel), (it.flags & MF_POPUP) ? 4 : 0);
    int shortfall = 0;
    if (first >= 0 && accelWidth > 0) {
      // A space at least between the label's end and the accelerator's start.
      const int space = 3;
      // The accelerator's start is worked back from the row's last ink. With first 24, last 100
      // and an accelerator 20 wide it starts at 81; a label of 60 needs 24 + 60 + 3 = 87, so 6 are
      // missing.
      shortfall = first + labelWidth + space - (last - accelWidth + 1);
    } else if (first >= 0) {
      // With first 24 and a width of 50 the ink should end at 73; if it ends at 69, the shortfall
      // is 4.
      shortfall = first + labelWidth - 1 - last;  // the label clipped at the item's edge
    }
    out.push_back(std::max(0, shortfall));
  }
  return out;
}

// Draws black on white and returns how far the ink reaches from the origin, so blank space left of
// or above the glyphs is included. {0, 0} means no ink or no DC.
SIZE QTextInkExtent(const LOGFONT& lf, const std::u16string& text) {
  // lfHeight may be negative, hence abs. Height -12 with three characters gives an image of 104 by
  // 56, ample for the glyphs.
  QImage image(8 + 2 * std::abs(static_cast<int>(lf.lfHeight)) * static_cast<int>(text.size() + 1), 4 * std::abs(static_cast<int>(lf.lfHeight)) + 8,
               QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc;
  if (!dc.CreateOnImage(&image)) return SIZE{0, 0};
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.TextOut(0, 0, text.c_str(), static_cast<int>(text.size()));
  // The old font goes back before the CFont is destroyed, as a font must not be deleted while
  // selected into a DC.
  dc.SelectObject(old);
  dc.DeleteDC();
  SIZE ink{0, 0};
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qGray(row[x]) < 128) {
        ink.cx = std::max<LONG>(ink.cx, x + 1);
        ink.cy = std::max<LONG>(ink.cy, y + 1);
      }
  }
  return ink;
}

namespace {
// A picture through the output layer: encoded in memory, then written beside its name.
BOOL SavePng(const QImage& image, const char* pszPath) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoding in memory first means a failed encoding writes no file.
  if (!image.save(&buffer, "PNG")) return FALSE;
  return QWriteOutputFile(pszPath ? pszPath : "", bytes.constData(), static_cast<size_t>(bytes.size())) == 0;
}
}  // namespace

// grab() renders the widget itself, so windows covering it on the screen do not appear. The outer
// widget is preferred, to include what surrounds the client.
BOOL QSaveWindowPicture(HWND hWnd, const char* pszPath) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  QWidget* w = p ? (p->outer ? p->outer.data() : p->client.data()) : nullptr;
  return w && SavePng(w->grab().toImage(), pszPath);
}

BOOL QSavePopupMenuPicture(HMENU hMenu, HWND hOwner, const char* pszPath) {
  const QImage image = QRenderPopupMenu(hMenu, hOwner);
  // A null image returns FALSE before anything is written.
  return !image.isNull() && SavePng(image, pszPath);
}
