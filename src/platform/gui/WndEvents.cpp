// Qt events become messages; default processing of messages; the surface image of a window;
// input state, cursors, system colours and metrics.
#include <QScreen>
#include <QGuiApplication>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <QIcon>
#include <QPixmap>

#include "DC.h"
#include "GdiQt.h"
#include "Menu.h"
#include "MenuImpl.h"
#include "WndImpl.h"

// A null pointer gives an empty string; otherwise the text is read up to its terminating zero.
QString QStr(LPCTSTR s) { return s ? QString::fromUtf16(s) : QString(); }
// The length is passed along, so zeros inside the text do not cut it short.
QString QStr(const CString& s) { return QString::fromUtf16(s.GetString(), s.GetLength()); }
CString CStr(const QString& s) { return CString(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size())); }
// A COLORREF holds red in its lowest byte, so 0x000000FF is pure red; the top byte is dropped and
// the result is opaque.
QColor QColorFromRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

HWND QHwndOfWnd(const CWnd* pWnd) { return pWnd ? pWnd->m_hWnd : nullptr; }

namespace {
// The drawing layer asks this layer for the system's icons.
[[maybe_unused]] const bool g_systemIconsProvided = (QGdiSetSystemIconProvider(&QSystemIconImage), true);
}  // namespace

// ---------------------------------------------------------------------------------------------
// System colours and metrics: the layer's own fixed table, so that layouts and drawings are the
// same on every machine.

namespace {
// The primary screen's size once the toolkit runs (1920 x 1080 before).
QSize ScreenSize() {
  // The cast gives null both without an application object and with one that has no GUI, and
  // either case falls through to the fixed size.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) return s->geometry().size();
  return QSize(1920, 1080);
}
}  // namespace

// Only the screen sizes depend on the machine. An index without a case answers 0, so a new caller
// of another metric needs a case here first.
int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
      return ScreenSize().width();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYVIRTUALSCREEN:
      return ScreenSize().height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYMENU:
      return 20;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 15;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXMIN:
      return 136;
    case SM_CYMIN:
      return 39;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return 18;
    default:
      return 0;
  }
}

BOOL SystemParametersInfo(UINT uiAction, UINT, LPVOID pvParam, UINT) {
  switch (uiAction) {
    case SPI_GETFLATMENU:
      if (pvParam) *static_cast<BOOL*>(pvParam) = TRUE;
      return TRUE;
    case SPI_GETWORKAREA:
      if (pvParam) *static_cast<RECT*>(pvParam) = RECT{0, 0, 1920, 1040};
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      // One sans-serif face at 9 points (96 dpi) for menus, status bars and messages; captions bold.
      auto* p = static_cast<NONCLIENTMETRICS*>(pvParam);
      // Callers may pass the shorter structure that ends before iPaddedBorderWidth; anything
      // smaller, or a null pointer, is refused.
      if (!p || p->cbSize < offsetof(NONCLIENTMETRICS, iPaddedBorderWidth)) return FALSE;
      // The caller's size is kept aside because the memcpy below overwrites cbSize with the zero
      // of m.
      const UINT cb = p->cbSize;
      NONCLIENTMETRICS m{};
      LOGFONT lf{};
      // A negative height asks for the character height without internal leading: 9 points at 96
      // dpi are 9 * 96 / 72 = 12 pixels.
      lf.lfHeight = -12;
      lf.lfWeight = FW_NORMAL;
      lf.lfCharSet = DEFAULT_CHARSET;
      const char16_t face[] = u"Segoe UI";
      // std::end of the array lies behind the terminating zero, so the zero is copied with the
      // name.
      std::copy(std::begin(face), std::end(face), lf.lfFaceName);
      m.iBorderWidth = 1;
      m.iScrollWidth = m.iScrollHeight = GetSystemMetrics(SM_CXVSCROLL);
      m.iCaptionWidth = m.iCaptionHeight = GetSystemMetrics(SM_CYCAPTION);
      m.iSmCaptionWidth = m.iSmCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 4;
      m.iMenuWidth = m.iMenuHeight = GetSystemMetrics(SM_CYMENU);
      // The three plain fonts are taken before lf turns bold for the captions; swapping these
      // steps would make every font bold.
      m.lfMenuFont = m.lfStatusFont = m.lfMessageFont = lf;
      lf.lfWeight = FW_BOLD;
      m.lfCaptionFont = m.lfSmCaptionFont = lf;
      // Never writes beyond the size the caller declared: a shorter structure gets just its
      // leading fields.
      std::memcpy(static_cast<void*>(p), &m, std::min<size_t>(cb, sizeof m));
      p->cbSize = cb;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---------------------------------------------------------------------------------------------
// Keys

namespace {

// Maps a Qt key to a virtual key code; 0 means there is none. The caller then sends no key
// message, yet still delivers the characters the key produced.
UINT VirtualKeyOf(const QKeyEvent* e) {
  int k = e->key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<UINT>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) {
    // Qt reports the same key for both rows of digits and tells them apart by the keypad modifier:
    // 5 on the keypad becomes VK_NUMPAD0 + 5, elsewhere the character code '5'.
    if (e->modifiers() & Qt::KeypadModifier) return static_cast<UINT>(VK_NUMPAD0 + (k - Qt::Key_0));
    return static_cast<UINT>('0' + (k - Qt::Key_0));
  }
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return static_cast<UINT>(VK_F1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Qt turns Shift+Tab into a key of its own; here it is Tab again, and the handler finds the
    // Shift through GetKeyState.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Asterisk: return (e->modifiers() & Qt::KeypadModifier) ? VK_MULTIPLY : 0x6A;
    // The keypad's operator keys and those of the main block have different codes, so the modifier
    // decides here as for the digits.
    case Qt::Key_Plus: return (e->modifiers() & Qt::KeypadModifier) ? VK_ADD : 0xBB;
    case Qt::Key_Minus: return (e->modifiers() & Qt::KeypadModifier) ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Period: return (e->modifiers() & Qt::KeypadModifier) ? VK_DECIMAL : 0xBE;
    case Qt::Key_Slash: return (e->modifiers() & Qt::KeypadModifier) ? VK_DIVIDE : 0xBF;
    case Qt::Key_Comma: return 0xBC;
    default: return 0;
  }
}

// Guards the two key tables below, which SetKey writes and GetKeyState reads.
std::mutex g_keyMutex;
bool g_keyDown[256] = {};
// Flipped by each fresh press of a key, which gives the low bit of GetKeyState.
bool g_keyToggle[256] = {};

void SetKey(UINT vk, bool down) {
  if (vk >= 256) return;
  std::lock_guard<std::mutex> lock(g_keyMutex);
  // Only the change from up to down flips the toggle, so auto-repeat leaves it alone. Press,
  // repeat, release, press gives on, on, on, off.
  if (down && !g_keyDown[vk]) g_keyToggle[vk] = !g_keyToggle[vk];
  g_keyDown[vk] = down;
}

// The cursor confinement rectangle (screen coordinates) and whether it is set.
bool g_clipSet = false;
// Right and bottom are exclusive, as in other RECTs, and the values count only while g_clipSet is
// true.
RECT g_clip{0, 0, 0, 0};
// The last position given to SetCursorPos; GetCursorPos answers it while no Qt application exists.
QPoint g_lastCursor;
// Set by Deliver for each input message and read by GetMessageTime.
DWORD g_msgTime = 0;

}  // namespace

// Modifiers and mouse buttons come from Qt's current state, without telling left from right and
// without a toggle bit. The other keys come from the tables that SetKey fills, so a key is known
// only if its event passed through QTranslateEvent.
SHORT GetKeyState(int nVirtKey) {
  Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
  Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  bool down = false;
  switch (nVirtKey) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: down = mods & Qt::ShiftModifier; break;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: down = mods & Qt::ControlModifier; break;
    case VK_MENU: down = mods & Qt::AltModifier; break;
    case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
    default: {
      if (nVirtKey < 0 || nVirtKey >= 256) return 0;
      std::lock_guard<std::mutex> lock(g_keyMutex);
      down = g_keyDown[nVirtKey];
      // 0x8000 is the sign bit of a SHORT, so callers may test for a negative result as well as
      // for the bit.
      return static_cast<SHORT>((down ? 0x8000 : 0) | (g_keyToggle[nVirtKey] ? 1 : 0));
    }
  }
  return static_cast<SHORT>(down ? 0x8000 : 0);
}

SHORT GetAsyncKeyState(int nVirtKey) { return GetKeyState(nVirtKey); }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
  // Only checks the request and records nothing: QTranslateEvent sends WM_MOUSELEAVE to a custom
  // window on each leave event, asked for or not.
  return lpEventTrack && lpEventTrack->cbSize == sizeof(TRACKMOUSEEVENT) && ::IsWindow(lpEventTrack->hwndTrack);
}

BOOL GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint) return FALSE;
  QPoint p = qApp ? QCursor::pos() : g_lastCursor;
  if (g_clipSet) {
    // The last allowed pixel is right - 1: with a rectangle from 0 to 100, x = 150 becomes 99. The
    // max keeps the upper bound from falling below the lower one for an empty rectangle, which
    // std::clamp does not allow.
    p.setX(std::clamp<int>(p.x(), g_clip.left, std::max(g_clip.left, g_clip.right - 1)));
    p.setY(std::clamp<int>(p.y(), g_clip.top, std::max(g_clip.top, g_clip.bottom - 1)));
  }
  *lpPoint = POINT{p.x(), p.y()};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Remembered even when Qt moves the real pointer, so that the position survives where no
  // application exists.
  g_lastCursor = QPoint(x, y);
  if (qApp) QCursor::setPos(x, y);
  return TRUE;
}

BOOL ClipCursor(LPCRECT lpRect) {
  if (!lpRect) {
    g_clipSet = false;
    return TRUE;
  }
  // The rectangle must be in force before the position is read: GetCursorPos then answers a
  // clamped point, and setting that point brings a pointer from outside into the rectangle.
  g_clip = *lpRect;
  g_clipSet = true;
  POINT pt;
  GetCursorPos(&pt);
  SetCursorPos(pt.x, pt.y);
  return TRUE;
}

BOOL GetClipCursor(LPRECT lpRect) {
  if (!lpRect) return FALSE;
  *lpRect = g_clipSet ? g_clip : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}

DWORD GetMessagePos() {
  POINT p;
  GetCursorPos(&p);
  // The position is that of the pointer now, not a stored one; x is in the low word and y in the
  // high word, each cut to 16 bits.
  return static_cast<DWORD>(MAKELONG(p.x, p.y));
}
LONG GetMessageTime() { return static_cast<LONG>(g_msgTime); }
UINT GetDoubleClickTime() { return 500; }

// ---------------------------------------------------------------------------------------------
// Cursors: the standard ones by id, a handle being the Qt cursor shape + 1; the program's CURSOR
// resources (asked for with an instance handle) are icon handles of the drawing layer, whose values
// lie far above the shapes.

namespace {

bool IsShapeCursor(HCURSOR h) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // Handles 1 to LastCursor + 1 are shapes; 0 is no cursor, and larger values belong to the
  // drawing layer.
  return v > 0 && v <= static_cast<uintptr_t>(Qt::LastCursor) + 1;
}

// A cursor of the drawing layer as the toolkit shows it: masked pixels transparent.
bool CursorFromIcon(HCURSOR h, QCursor& cursor) {
  ICONINFO ii;
  // GetIconInfo makes bitmaps that the caller owns, so both are deleted as soon as their pixels
  // have been copied into images.
  if (!GetIconInfo(reinterpret_cast<HICON>(h), &ii)) return false;
  const QImage mask = QGdiImageFromBitmap(ii.hbmMask);
  QImage colour = ii.hbmColor ? QGdiImageFromBitmap(ii.hbmColor) : QImage();
  ::DeleteObject(ii.hbmMask);
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  if (mask.isNull()) return false;
  // A cursor without a colour bitmap has a mask of double height, the transparency mask above and
  // the picture below. A 32 x 64 mask thus gives a 32 x 32 cursor.
  const int w = mask.width(), ht = colour.isNull() ? mask.height() / 2 : colour.height();
  QImage image(w, ht, QImage::Format_ARGB32);
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x) {
      // A mask pixel that is not black lets the screen through.
      const bool clear = (mask.pixel(x, y) & 0xFFFFFF) != 0;
      // In a monochrome cursor the picture pixel lies ht rows further down in the same mask
      // bitmap.
      const QRgb c = colour.isNull() ? mask.pixel(x, y + ht) : colour.pixel(x, y);
      // The alpha byte is forced to full, since the colour taken from the bitmap need not carry a
      // usable one.
      image.setPixel(x, y, clear ? qRgba(0, 0, 0, 0) : (c | 0xFF000000u));
    }
  cursor = QCursor(QPixmap::fromImage(image), static_cast<int>(ii.xHotspot), static_cast<int>(ii.yHotspot));
  return true;
}

}  // namespace

HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName) {
  // Cursors are found by number only; a name given as a string yields null.
  if (!IS_INTRESOURCE(lpCursorName)) return nullptr;
  if (hInstance) {
    // A resource cursor is shared, as the system's are: one handle per resource, kept for the process
    // and never freed, so that callers can compare handles and a DestroyCursor leaves it whole.
    if (HANDLE h = LoadImage(hInstance, lpCursorName, IMAGE_CURSOR, 0, 0, LR_SHARED)) return static_cast<HCURSOR>(h);
  }
  // Reached without an instance, or when the instance's resources lack the number; the standard
  // numbers then still work.
  int shape;
  switch (static_cast<int>(reinterpret_cast<ULONG_PTR>(lpCursorName))) {
    case 32512: shape = Qt::ArrowCursor; break;
    case 32513: shape = Qt::IBeamCursor; break;
    case 32514: shape = Qt::WaitCursor; break;
    case 32515: shape = Qt::CrossCursor; break;
    case 32516: shape = Qt::UpArrowCursor; break;
    case 32642: shape = Qt::SizeFDiagCursor; break;
    case 32643: shape = Qt::SizeBDiagCursor; break;
    case 32644: shape = Qt::SizeHorCursor; break;
    case 32645: shape = Qt::SizeVerCursor; break;
    case 32646: shape = Qt::SizeAllCursor; break;
    case 32648: shape = Qt::ForbiddenCursor; break;
    case 32649: shape = Qt::PointingHandCursor; break;
    case 32650: shape = Qt::BusyCursor; break;
    case 32651: shape = Qt::WhatsThisCursor; break;
    default:
      // An instance's cursor that its resources do not hold.
      if (hInstance) return nullptr;
      // Without an instance an unknown number gives the arrow rather than a failure.
      shape = Qt::ArrowCursor;
      break;
  }
  // One is added because Qt::ArrowCursor is 0 and would otherwise be a null handle. Code that
  // turns a handle back into a shape subtracts it again.
  return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(shape + 1));
}

namespace {
// The handle last given to SetCursor. The mouse handling in QTranslateEvent reads it after
// WM_SETCURSOR to set the cursor of a static control.
HCURSOR g_hCursor = nullptr;
int g_cursorCount = 0;
}  // namespace

HCURSOR SetCursor(HCURSOR hCursor) {
  HCURSOR old = g_hCursor;
  // Stored whether or not a widget lies under the pointer, so GetCursor and the next SetCursor
  // report it in any case.
  g_hCursor = hCursor;
  // Qt keeps cursors per widget, so the shape is set on the widget under the pointer. A null
  // handle hides the pointer there, and a handle that cannot be converted leaves the widget as it
  // was.
  QWidget* w = QApplication::widgetAt(QCursor::pos());
  QCursor drawn;
  if (w && IsShapeCursor(hCursor))
    w->setCursor(QCursor(static_cast<Qt::CursorShape>(reinterpret_cast<uintptr_t>(hCursor) - 1)));
  else if (w && hCursor && CursorFromIcon(hCursor, drawn))
    w->setCursor(drawn);
  else if (w && !hCursor)
    w->setCursor(Qt::BlankCursor);
  return old;
}

HCURSOR GetCursor() { return g_hCursor; }

int ShowCursor(BOOL bShow) {
  g_cursorCount += bShow ? 1 : -1;
  return g_cursorCount;
}

// ---------------------------------------------------------------------------------------------
// Surface and painting

void QWndImpl::EnsureSurface() {
  // Brings the surface to the size of the client area. It costs little when the size is unchanged,
  // so each user of the surface calls it first.
  QRect rc = ClientRect();
  // At least one pixel each way, because a QImage of zero width or height is null and cannot be
  // painted on.
  QSize sz(std::max(rc.width(), 1), std::max(rc.height(), 1));
  if (surface.size() == sz) return;
  QImage next(sz, QImage::Format_RGB32);
  next.fill(QColorFromRef(GetSysColor(COLOR_WINDOW)));
  // The old picture stays at the top left. Growing from 100 to 150 pixels shows the window colour
  // in the new 50, and shrinking cuts the picture off.
  if (!surface.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, surface);
  }
  surface = std::move(next);
}

void QWndImpl::ShowSurface(const QRegion& rgn) {
  // Inside Qt's paint event the surface is shown right after; asking again would paint forever.
  if (inPaintEvent) return;
  // update() only queues a paint event; the surface reaches the screen when Qt delivers it.
  if (client && client->isVisible()) client->update(rgn);
}

void QEraseBackground(QWndImpl* p, const QRegion& rgn) {
  p->EnsureSurface();
  uintptr_t brush = reinterpret_cast<uintptr_t>(p->hbrBackground);
  // A custom window without a class name gets the window colour, whatever brush it holds.
  if (p->kind == QWndKind::Custom && p->className.empty()) brush = COLOR_WINDOW + 1;
  // A class without a brush leaves its background alone, so the old pixels stay on the surface.
  if (!brush) return;
  // A brush below 32 stands for a system colour index + 1, as window classes name them.
  COLORREF c = brush < 32 ? GetSysColor(static_cast<int>(brush - 1)) : GetSysColor(COLOR_WINDOW);
  QPainter painter(&p->surface);
  // The fill covers the whole surface rectangle, and this clip is what limits it to the region
  // asked for.
  painter.setClipRegion(rgn);
  painter.fillRect(p->surface.rect(), QColorFromRef(c));
}

void QPaintNow(QWndImpl* p) {
  // Sends WM_PAINT at once, unless there is nothing to paint or drawing is switched off. The
  // inPaint test stops a paint handler that calls UpdateWindow from entering itself again.
  if (!p || p->inPaint || p->invalid.isEmpty() || !p->redraw || !p->pWnd) return;
  p->EnsureSurface();
  // The handler may destroy the window, so only the handle is kept across the send and the object
  // is looked up anew.
  HWND h = p->hWnd;
  p->inPaint = true;
  ::SendMessage(h, WM_PAINT, 0, 0);
  if (QWndImpl* q = QWndImpl::FromHandle(h)) {
    q->inPaint = false;
    // A paint handler that did not begin painting leaves the update region: it is validated here.
    if (!q->invalid.isEmpty()) {
      // Erasing needs the region, so it comes before the region is emptied.
      if (q->eraseNeeded) QEraseBackground(q, q->invalid);
      q->eraseNeeded = false;
      q->invalid = QRegion();
    }
    q->ShowSurface(QRegion(q->ClientRect()));
  }
}

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
  QWndImpl* p = m_pImpl;
  if (!p) return;
  // Without a rectangle the whole client area is meant; a given one is cut to it, and nothing
  // happens when no part is left.
  QRect rc = p->ClientRect();
  if (lpRect) rc = QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top).intersected(rc);
  if (rc.isEmpty()) return;
  // Qt draws the controls, so they keep no update region here and are simply asked to repaint.
  if (p->kind != QWndKind::Custom) {
    if (p->outer) p->outer->update(rc);
    return;
  }
  // Regions add up until the next paint, and the erase request is only ever set here: a later call
  // without bErase does not withdraw an earlier one.
  p->invalid += rc;
  if (bErase) p->eraseNeeded = true;
  // Queues the Qt paint event that leads to WM_PAINT. With drawing switched off the region still
  // grows, but nothing is queued.
  if (p->client && p->redraw) p->client->update(rc);
}

void CWnd::ValidateRect(LPCRECT lpRect) {
  QWndImpl* p = m_pImpl;
  if (!p) return;
  if (!lpRect)
    p->invalid = QRegion();
  else
    p->invalid -= QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
  // Once nothing is left to paint, a waiting erase has no area any more and is dropped too.
  if (p->invalid.isEmpty()) p->eraseNeeded = false;
}

void CWnd::UpdateWindow() {
  // Paints synchronously instead of waiting for Qt's paint event; controls are left to Qt.
  if (m_pImpl && m_pImpl->kind == QWndKind::Custom) QPaintNow(m_pImpl);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, void*, UINT flags) {
  if (!m_pImpl) return FALSE;
  // The steps build on each other: regions are changed first, then the children are treated, and
  // painting comes last so that it sees the final region.
  if (flags & RDW_INVALIDATE) InvalidateRect(lpRectUpdate, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_VALIDATE) ValidateRect(lpRectUpdate);
  if (flags & RDW_ALLCHILDREN) {
    // Children are redrawn whole, without the rectangle, which is in this window's coordinates.
    // They get the same flags, so the call reaches their own children as well.
    for (auto& [id, h] : m_pImpl->dialogOrder)
      if (CWnd* c = FromHandle(h)) c->RedrawWindow(nullptr, nullptr, flags);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow();
  return TRUE;
}

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL) {
  // Reports the bounding box of the region: two small invalid spots in opposite corners give a
  // rectangle across the whole client area.
  QRect r = m_pImpl ? m_pImpl->invalid.boundingRect() : QRect();
  if (lpRect) *lpRect = r.isEmpty() ? RECT{0, 0, 0, 0} : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  return r.isEmpty() ? FALSE : TRUE;
}

void CWnd::ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect, LPCRECT lpClipRect) {
  QWndImpl* p = m_pImpl;
  if (!p) return;
  if (p->kind == QWndKind::Custom) {
    p->EnsureSurface();
    QRect rc = p->ClientRect();
    if (lpRect) rc = QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
    QRect clip = lpClipRect ? QRect(lpClipRect->left, lpClipRect->top, lpClipRect->right - lpClipRect->left,
                                    lpClipRect->bottom - lpClipRect->top)
                            : p->ClientRect();
    // Move the surface contents; what the move uncovers becomes invalid.
    QImage copy = p->surface.copy(rc);
    // Drawn from a copy because the source and the target overlap on the same image.
    QPainter painter(&p->surface);
    painter.setClipRect(clip.intersected(rc));
    painter.drawImage(rc.topLeft() + QPoint(xAmount, yAmount), copy);
    painter.end();
    // What lay in the rectangle and is not covered by its shifted copy must be painted afresh.
    // Scrolling an area 100 wide by -10 leaves the strip from 90 to 100.
    QRegion uncovered = QRegion(rc.intersected(clip)) - QRegion(rc.translated(xAmount, yAmount));
    // Parts still waiting for a paint move along with the pixels they describe.
    p->invalid.translate(xAmount, yAmount);
    p->invalid += uncovered;
    if (!uncovered.isEmpty()) p->eraseNeeded = true;
    p->ShowSurface(QRegion(rc));
  }
  // Child windows move with the contents when the whole client area scrolls.
  if (!lpRect) {
    for (auto& [id, h] : p->dialogOrder) {
      QWndImpl* c = QWndImpl::FromHandle(h);
      // The outer widget is moved, which carries the control's inner widgets with it.
      if (c && c->outer) c->outer->move(c->outer->pos() + QPoint(xAmount, yAmount));
    }
  }
}

void CWnd::SetRedraw(BOOL bRedraw) {
  if (!m_pImpl) return;
  // Read by InvalidateRect and QPaintNow. Invalid regions keep adding up while it is false and are
  // painted after drawing is switched on again.
  m_pImpl->redraw = bRedraw != FALSE;
  if (m_pImpl->outer) m_pImpl->outer->setUpdatesEnabled(bRedraw != FALSE);
}

// ---------------------------------------------------------------------------------------------
// Widgets

QWndWidget::QWndWidget(QWndImpl* pImpl, QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f), m_pImpl(pImpl) {
  // paintEvent covers what it is asked for from the surface, so Qt need not fill the background
  // first, which would flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking Qt reports moves only while a button is down, and WM_MOUSEMOVE is needed
  // without one too.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

namespace {
// A counter instead of a flag, since painting one widget can lead to the painting of another
// inside it.
thread_local int g_qtPaintDepth = 0;  // painting happens on the GUI thread only
}  // namespace

bool QInsideQtPaint() { return g_qtPaintDepth > 0; }

void QWndWidget::paintEvent(QPaintEvent* e) {
  QWndImpl* p = m_pImpl;
  if (!p) return;
  p->EnsureSurface();
  // Copied now because painting empties p->invalid, and the region is needed again below.
  QRegion painted = p->invalid;
  if (!painted.isEmpty()) {
    // While this is set ShowSurface asks for no further update, since the surface is copied to the
    // widget right after the handler.
    p->inPaintEvent = true;
    HWND h = p->hWnd;
    ++g_qtPaintDepth;
    QPaintNow(p);
    --g_qtPaintDepth;
    // The handler may have destroyed the window; neither the state nor the surface may be touched
    // then.
    if (!QWndImpl::FromHandle(h) || !m_pImpl) return;
    m_pImpl->inPaintEvent = false;
  }
  // The widget's painter is opened only after WM_PAINT is done, so that it copies the finished
  // surface.
  QPainter painter(this);
  painter.drawImage(0, 0, m_pImpl->surface);
  painter.end();
  // What WM_PAINT drew beyond the region Qt asked for is shown by one more pass.
  QRegion extra = painted - e->region();
  if (!extra.isEmpty()) update(extra);
}

bool QWndWidget::event(QEvent* e) {
  // A true answer means the event has been dealt with as a message, and QWidget's own handling is
  // skipped.
  if (m_pImpl && QTranslateEvent(m_pImpl, this, e)) return true;
  return QWidget::event(e);
}

QWndFrame::QWndFrame(QWndImpl* pImpl, QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f), m_pImpl(pImpl) {}

bool QWndFrame::event(QEvent* e) {
  QWndImpl* p = m_pImpl;
  if (p) {
    switch (e->type()) {
      case QEvent::Resize:
        // Children are laid out first; the frame check that follows is shared with Move, as either
        // event may be the first to show the frame.
        p->Layout();
        [[fallthrough]];
      case QEvent::Move:
        // The window manager has framed the window: its outer rectangle is the one asked for.
        if (p->frameUnknown && isWindow() && frameGeometry() != geometry()) {
          // Cleared before the window is placed, because placing it causes further move and resize
          // events that come through here again.
          p->frameUnknown = false;
          if (!(p->style & (WS_MAXIMIZE | WS_MINIMIZE)) && !p->placed.isNull()) p->PlaceTopLevel(p->placed);
        }
        // Resize events fall through to this point, but only a real move may send WM_MOVE.
        if (e->type() == QEvent::Move && p->pWnd) {
          QPoint pos = static_cast<QMoveEvent*>(e)->pos();
          ::SendMessage(p->hWnd, WM_MOVE, 0, MAKELPARAM(pos.x(), pos.y()));
        }
        break;
      case QEvent::Close:
        // The window decides: WM_CLOSE's default destroys it.
        e->ignore();
        ::SendMessage(p->hWnd, WM_CLOSE, 0, 0);
        // Returns without calling the base class, since the WM_CLOSE handler may already have
        // destroyed the window.
        return true;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        ::SendMessage(p->hWnd, WM_ACTIVATE, e->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE, 0);
        break;
      case QEvent::WindowStateChange:
        if (p->pWnd && isWindow()) QFollowWindowState(p);
        break;
      default:
        break;
    }
  }
  return QWidget::event(e);
}

// The window manager minimises and restores windows on its own: the window hears of it as it would
// of ShowWindow, and may refuse a restore, which is then undone.
void QFollowWindowState(QWndImpl* p) {
  QWidget* w = p->outer;
  const bool minimized = (w->windowState() & Qt::WindowMinimized) != 0;
  // When the style already agrees with the widget nothing has changed for the window, and no
  // message is sent.
  if (minimized == ((p->style & WS_MINIMIZE) != 0)) return;
  const HWND h = p->hWnd;
  if (minimized) {
    p->style |= WS_MINIMIZE;
    ::SendMessage(h, WM_SIZE, SIZE_MINIMIZED, 0);
    return;
  }
  // Zero from the handler refuses the restore; the default processing answers TRUE.
  if (!::SendMessage(h, WM_QUERYOPEN, 0, 0)) {
    // Not from inside the toolkit's own state change.
    QPointer<QWidget> guard(w);
    // Runs on the next turn of the event loop. The guarded pointer covers a widget that has been
    // deleted by then.
    QTimer::singleShot(0, w, [guard] {
      if (guard) guard->setWindowState(guard->windowState() | Qt::WindowMinimized);
    });
    return;
  }
  // The window may have been destroyed while it answered the question.
  if (QWndImpl::FromHandle(h) != p) return;
  const bool maximized = (w->windowState() & Qt::WindowMaximized) != 0;
  // Both bits are cleared first, so a window minimised from the maximised state keeps WS_MAXIMIZE
  // only if Qt now shows it maximised.
  p->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  if (maximized) p->style |= WS_MAXIMIZE;
  const QRect rc = p->ClientRect();
  ::SendMessage(h, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(rc.width(), rc.height()));
}

bool QWndFilter::eventFilter(QObject* watched, QEvent* e) {
  if (!m_pImpl) return false;
  return QTranslateEvent(m_pImpl, watched, e);
}

// ---------------------------------------------------------------------------------------------
// Translation of events

BOOL QPreTranslate(MSG* pMsg);

namespace {

// Packs buttons and modifiers as mouse messages carry them in wParam: the left button with Shift
// gives MK_LBUTTON | MK_SHIFT.
WPARAM MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  WPARAM k = 0;
  if (b & Qt::LeftButton) k |= MK_LBUTTON;
  if (b & Qt::RightButton) k |= MK_RBUTTON;
  if (b & Qt::MiddleButton) k |= MK_MBUTTON;
  if (m & Qt::ShiftModifier) k |= MK_SHIFT;
  if (m & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

bool g_lastSwallowed = false;  // the last Deliver was taken by PreTranslateMessage

// Sends an input message through PreTranslateMessage (accelerators, dialog keys) and the window.
// Returns true when the window handled it (DefWindowProc was not reached).
bool Deliver(QWndImpl* p, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND h = p->hWnd;
  // Stamped before the handlers run, so that GetMessageTime answers the time of the message being
  // handled.
  g_msgTime = GetTickCount();
  MSG msg{h, message, wParam, lParam, g_msgTime, {0, 0}};
  GetCursorPos(&msg.pt);
  g_lastSwallowed = false;
  if (QPreTranslate(&msg)) {
    // Tells the key handling apart from an ordinary handled message: only a key taken here loses
    // the characters that would follow it.
    g_lastSwallowed = true;
    return true;
  }
  QWndImpl* q = QWndImpl::FromHandle(h);
  // A window that died in the meantime counts as handled, so that the caller does nothing more
  // with the event.
  if (!q) return true;
  // Deliver can run again for the same window inside a handler. Saving and restoring the flag
  // keeps the inner message from changing the outer answer.
  bool saved = q->defaultReached;
  q->defaultReached = false;
  ::SendMessage(h, message, wParam, lParam);
  q = QWndImpl::FromHandle(h);
  if (!q) return true;
  // QDefWindowProc sets the flag when a handler passes the message on; if it stays false, the
  // window dealt with the message itself.
  bool reached = q->defaultReached;
  q->defaultReached = saved;
  return !reached;
}

// A disabled child does not take the mouse: as on Windows, its nearest enabled parent gets it, in the
// parent's coordinates.
QWndImpl* MouseTargetOf(QWndImpl* p, QPoint& pt) {
  QWndImpl* q = p;
  while (q && (q->style & WS_CHILD) && (q->style & WS_DISABLED)) {
    QWndImpl* parent = QWndImpl::FromHandle(::GetParent(q->hWnd));
    if (!parent || !parent->client || !q->client) break;
    // Converted through screen coordinates: with the child's client at (10, 20) in the parent's,
    // the point (5, 5) becomes (15, 25).
    pt = parent->client->mapFromGlobal(q->client->mapToGlobal(pt));
    q = parent;
  }
  return q;
}

}  // namespace

namespace {

// Before a control paints it asks its parent for its colours, as the system's controls do: statics,
// group boxes, check and radio buttons and read-only edits with WM_CTLCOLORSTATIC, push buttons with
// WM_CTLCOLORBTN. The text colour the parent sets on the context is the one the control draws with.
void AskParentForColours(QWndImpl* p, QObject* watched) {
  QWidget* w = p->outer;
  // Inner widgets of a control paint as well, but only the outer one asks, and only when there is
  // a parent to answer.
  if (!w || watched != w || !p->hParent) return;
  UINT msg = 0;
  QPalette::ColorRole role = QPalette::WindowText;
  int sysText = COLOR_WINDOWTEXT;
  if (p->kind == QWndKind::Static) {
    msg = WM_CTLCOLORSTATIC;
  } else if (p->kind == QWndKind::Button) {
    const UINT type = p->style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW) {
      msg = WM_CTLCOLORBTN;
      role = QPalette::ButtonText;
      sysText = COLOR_BTNTEXT;
    } else {
      msg = WM_CTLCOLORSTATIC;
    }
  } else if (p->kind == QWndKind::Edit) {
    auto* e = qobject_cast<QLineEdit*>(w);
    // Editable edits and those that are not a QLineEdit keep their colours without a question.
    if (!e || !e->isReadOnly()) return;
    msg = WM_CTLCOLORSTATIC;
    role = QPalette::Text;
  } else {
    return;
  }
  // The context only carries the colour to the parent and back; the control is not drawn on it.
  HDC hdc = ::CreateCompatibleDC(nullptr);
  CDC* pDC = CDC::FromHandle(hdc);
  if (!pDC) return;
  const COLORREF def = ::GetSysColor(sysText);
  // The default is set before the question, so a parent that leaves the colour alone gives the
  // system colour, and a control once coloured can return to it.
  pDC->SetTextColor(def);
  ::SendMessage(p->hParent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(p->hWnd));
  const COLORREF c = pDC->GetTextColor() & 0x00FFFFFF;  // palette-relative colours are plain ones here
  ::DeleteDC(hdc);
  const QColor want(GetRValue(c), GetGValue(c), GetBValue(c));
  // setPalette causes a repaint, which brings the control back here; without this test the
  // painting would never end.
  if (w->palette().color(QPalette::Active, role) == want) return;
  QPalette pal = w->palette();
  pal.setColor(QPalette::Active, role, want);
  pal.setColor(QPalette::Inactive, role, want);
  w->setPalette(pal);
}

}  // namespace

bool QTranslateEvent(QWndImpl* p, QObject* watched, QEvent* e) {
  // Qt events that come before a window object is attached, or during destruction, are left to Qt
  // and send no messages.
  if (!p->pWnd || p->destroying) return false;
  // The parent is asked just before the control draws itself; false lets Qt go on with the
  // painting.
  if (e->type() == QEvent::Paint && p->kind != QWndKind::Custom) {
    AskParentForColours(p, watched);
    return false;
  }
  if (QTranslateDropEvent(p, e)) return true;
  bool custom = p->kind == QWndKind::Custom;
  // Events of a control's inner widgets (the line edit of a combo box, a viewport) count as its own.
  (void)watched;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      QPoint pt = me->position().toPoint();
      // An event of an inner widget carries that widget's coordinates; messages need those of the
      // client area.
      if (auto* w = qobject_cast<QWidget*>(watched); w && w != p->client.data() && p->client)
        pt = w->mapTo(p->client, pt);
      // A confined cursor: the position reported is clamped into the rectangle.
      if (g_clipSet && p->client) {
        QPoint g = p->client->mapToGlobal(pt);
        QPoint c(std::clamp<int>(g.x(), g_clip.left, std::max(g_clip.left, g_clip.right - 1)),
                 std::clamp<int>(g.y(), g_clip.top, std::max(g_clip.top, g_clip.bottom - 1)));
        if (c != g) {
          // The real pointer is moved back too, and the message then reports the clamped point, so
          // both agree.
          QCursor::setPos(c);
          pt = p->client->mapFromGlobal(c);
        }
      }
      UINT msg;
      Qt::MouseButton b = me->button();
      bool dbl = e->type() == QEvent::MouseButtonDblClick;
      // A window whose class lacks CS_DBLCLKS gets a second button-down message in place of the
      // double click.
      if (dbl && custom && !(p->classStyle & CS_DBLCLKS)) dbl = false;  // a second press
      if (e->type() == QEvent::MouseMove) {
        msg = WM_MOUSEMOVE;
        if (!p->mouseInside) p->mouseInside = true;
      } else if (e->type() == QEvent::MouseButtonRelease) {
        msg = b == Qt::RightButton ? WM_RBUTTONUP : b == Qt::MiddleButton ? WM_MBUTTONUP : WM_LBUTTONUP;
      } else if (dbl) {
        msg = b == Qt::RightButton ? WM_RBUTTONDBLCLK : b == Qt::MiddleButton ? WM_MBUTTONDBLCLK : WM_LBUTTONDBLCLK;
      } else {
        msg = b == Qt::RightButton ? WM_RBUTTONDOWN : b == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
        if (custom && p->client && p->client->focusPolicy() != Qt::NoFocus && b == Qt::LeftButton)
          p->client->setFocus(Qt::MouseFocusReason);
      }
      // With capture, messages go to the capturing window in its coordinates.
      HWND cap = GetCapture();
      // A capture overrides the search for an enabled parent, as the capturing window is to get
      // the message wherever the pointer is.
      QWndImpl* target = cap ? p : MouseTargetOf(p, pt);
      if (cap && cap != p->hWnd) {
        if (QWndImpl* c = QWndImpl::FromHandle(cap); c && c->client && p->client) {
          pt = c->client->mapFromGlobal(p->client->mapToGlobal(pt));
          target = c;
        }
      }
      if (msg == WM_MOUSEMOVE && (custom || (target->kind == QWndKind::Static && !cap))) {
        // The cursor of the class, unless WM_SETCURSOR decides. Static texts are asked too (not while
        // another window holds the mouse), since links among them choose their own cursor.
        LRESULT set = ::SendMessage(target->hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(target->hWnd),
                                    MAKELPARAM(1 /*HTCLIENT*/, WM_MOUSEMOVE));
        if (!QWndImpl::FromHandle(target->hWnd)) return true;
        if (!set && target->hCursor && target->client) {
          uintptr_t v = reinterpret_cast<uintptr_t>(target->hCursor);
          if (v <= static_cast<uintptr_t>(Qt::LastCursor) + 1) target->client->setCursor(static_cast<Qt::CursorShape>(v - 1));
        } else if (set && target->kind == QWndKind::Static && target->client && IsShapeCursor(g_hCursor)) {
          // The window under the pointer, whatever the platform says lies at the pointer's position.
          target->client->setCursor(static_cast<Qt::CursorShape>(reinterpret_cast<uintptr_t>(g_hCursor) - 1));
        }
      }
      if (!QWndImpl::FromHandle(target->hWnd)) return true;
      bool handled = Deliver(target, msg, MouseKeys(me->buttons(), me->modifiers()), MAKELPARAM(pt.x(), pt.y()));
      // A custom window uses up the event, or Qt would pass it to the parent widget. A control's
      // event goes on to Qt unless a handler took it, so a button still reacts to its click.
      return custom || target != p ? true : handled;
    }
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(e);
      // Qt counts in eighths of a degree, and a common wheel step of 15 degrees is 120, the same
      // value that Windows uses for one step.
      int delta = we->angleDelta().y();
      // A purely horizontal turn has no vertical part and sends no message.
      if (delta == 0) return custom;
      // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages; the local point
      // serves only to find the target.
      QPoint g = we->globalPosition().toPoint();
      // The delta sits in the high word as a signed value: a step of -120 is stored as 0xFF88.
      WPARAM w = MAKEWPARAM(MouseKeys(we->buttons(), we->modifiers()), static_cast<SHORT>(delta));
      QPoint local = we->position().toPoint();
      QWndImpl* target = MouseTargetOf(p, local);
      bool handled = Deliver(target, WM_MOUSEWHEEL, w, MAKELPARAM(g.x(), g.y()));
      return custom || target != p ? true : handled;
    }
    case QEvent::Leave:
      p->mouseInside = false;
      if (custom) ::SendMessage(p->hWnd, WM_MOUSELEAVE, 0, 0);
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* ke = static_cast<QKeyEvent*>(e);
      UINT vk = VirtualKeyOf(ke);
      bool press = e->type() == QEvent::KeyPress;
      // Recorded before delivery, so that a handler calling GetKeyState already sees the new
      // state.
      if (vk) SetKey(vk, press);
      bool alt = ke->modifiers() & Qt::AltModifier;
      // Bit 30 says the key was down before, bit 31 that it is being released, bit 29 that Alt is
      // held; the repeat count is always 1. A first press gives 1, an auto-repeat 0x40000001 and a
      // release 0xC0000001.
      LPARAM lp = 1 | (ke->isAutoRepeat() ? (1 << 30) : 0) | (press ? 0 : (1u << 31) | (1 << 30)) | (alt ? (1 << 29) : 0);
      bool handled = false, swallowed = false;
      if (vk) {
        UINT msg = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        handled = Deliver(p, msg, vk, lp);
        swallowed = g_lastSwallowed;
      }
      if (!QWndImpl::FromHandle(p->hWnd)) return true;
      // Characters follow their key press (as the loop translates keys before dispatching them),
      // unless PreTranslateMessage took the key.
      QString text = ke->text();
      if (press && !swallowed && !text.isEmpty()) {
        for (QChar ch : text) {
          // The delete character is dropped; the Delete key has already been sent as VK_DELETE.
          if (ch.unicode() == 0x7F) continue;
          // With Alt held the character goes out as WM_SYSCHAR, whose default processing looks for
          // a menu.
          UINT cm = alt ? WM_SYSCHAR : WM_CHAR;
          bool h = Deliver(p, cm, ch.unicode(), lp);
          if (!QWndImpl::FromHandle(p->hWnd)) return true;
          handled = handled || h;
        }
      }
      return custom ? true : handled;
    }
    case QEvent::FocusIn:
      // Focus changes that a paint handler causes are not reported as WM_SETFOCUS.
      if (!p->inPaint) ::SendMessage(p->hWnd, WM_SETFOCUS, 0, 0);
      // An edit tells its parent that it has the focus, as it tells it of its changes.
      if (p->kind == QWndKind::Edit && QWndImpl::FromHandle(p->hWnd) == p) QSendNotify(p, EN_SETFOCUS);
      if (p->kind == QWndKind::ListBox && QWndImpl::FromHandle(p->hWnd) == p && (p->style & LBS_NOTIFY))
        QSendNotify(p, LBN_SETFOCUS);
      return false;
    case QEvent::FocusOut:
      ::SendMessage(p->hWnd, WM_KILLFOCUS, 0, 0);
      if (p->kind == QWndKind::Edit && QWndImpl::FromHandle(p->hWnd) == p) QSendNotify(p, EN_KILLFOCUS);
      if (p->kind == QWndKind::ListBox && QWndImpl::FromHandle(p->hWnd) == p && (p->style & LBS_NOTIFY))
        QSendNotify(p, LBN_KILLFOCUS);
      // A combo box's own list taking the focus is no loss of it.
      if (p->kind == QWndKind::ComboBox && QWndImpl::FromHandle(p->hWnd) == p &&
          static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
        QSendNotify(p, CBN_KILLFOCUS);
      return false;
    case QEvent::Resize:
      // Only the client widget's size matters here; resizes of the outer or inner widgets send no
      // WM_SIZE.
      if (watched == p->client.data()) {
        QSize s = static_cast<QResizeEvent*>(e)->size();
        if (custom) {
          // Replaces the old region, as after a change of size the whole client area is to be
          // erased and painted.
          p->invalid = QRegion(0, 0, s.width(), s.height());
          p->eraseNeeded = true;
        }
        ::SendMessage(p->hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(s.width(), s.height()));
      }
      return false;
    case QEvent::ContextMenu:
      // WM_CONTEXTMENU comes from the default processing of the right button's release.
      return custom;
    case QEvent::Close:
      // Custom windows get their WM_CLOSE from QWndFrame::event; this serves a control that is
      // itself a top-level window. Ignoring the event keeps Qt from closing the widget on its own.
      if (!custom && p->outer && p->outer->isWindow()) {
        e->ignore();
        ::SendMessage(p->hWnd, WM_CLOSE, 0, 0);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Default processing

LRESULT QDefWindowProc(QWndImpl* p, UINT message, WPARAM wParam, LPARAM lParam) {
  // Deliver reads this to learn that the window left the message to the default.
  p->defaultReached = true;
  if (p->kind != QWndKind::Custom) {
    bool handled = false;
    LRESULT r = QControlProc(p, message, wParam, lParam, &handled);
    if (handled) {
      // The control's own procedure has dealt with the message, so Deliver must count it as
      // handled.
      p->defaultReached = false;
      return r;
    }
  }
  switch (message) {
    case WM_SETFONT: {
      p->hFont = reinterpret_cast<HFONT>(wParam);
      // A custom window only remembers the font, for WM_GETFONT; a control's widget takes it over.
      if (p->kind == QWndKind::Custom || !p->outer) return 0;
      LOGFONT lf{};
      // GetObject returns the number of bytes written, so a null or unusable handle fails the test
      // and the widget gets Qt's default font.
      if (p->hFont && ::GetObject(p->hFont, sizeof lf, &lf) == static_cast<int>(sizeof lf))
        p->outer->setFont(QGdiFontFromLogFont(lf));
      else
        p->outer->setFont(QFont());
      if (LOWORD(lParam)) p->outer->update();
      return 0;
    }
    case WM_QUERYOPEN:
      return TRUE;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(p->hFont);
    case WM_SETICON: {
      // Slot 1 holds the big icon and slot 0 the small one.
      const int i = wParam == ICON_BIG ? 1 : 0;
      HICON old = p->hIcon[i];
      p->hIcon[i] = reinterpret_cast<HICON>(lParam);
      // The window manager shows the big icon, or the small one when there is no big one.
      if (p->outer && p->outer->isWindow()) {
        HICON shown = p->hIcon[1] ? p->hIcon[1] : p->hIcon[0];
        p->outer->setWindowIcon(shown ? QIcon(QPixmap::fromImage(QGdiImageFromIcon(shown))) : QIcon());
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(p->hIcon[wParam == ICON_BIG ? 1 : 0]);
    case WM_NCCREATE:
      return TRUE;
    case WM_CREATE:
      return 0;
    case WM_CLOSE:
      // Unless a handler stops WM_CLOSE, the window is destroyed here, so p may be gone when the
      // message returns.
      if (p->pWnd) p->pWnd->DestroyWindow();
      return 0;
    case WM_PAINT:
      // Validates what is invalid (the default of a window that does not paint).
      if (!p->invalid.isEmpty()) {
        // Erases while the region still says where, and only then marks the window as valid.
        if (p->eraseNeeded) QEraseBackground(p, p->invalid);
        p->invalid = QRegion();
        p->eraseNeeded = false;
      }
      return 0;
    case WM_ERASEBKGND:
      // With nothing marked invalid, a direct request erases the whole client area. The 1 returned
      // tells BeginPaint that no erasing is left to do.
      QEraseBackground(p, p->invalid.isEmpty() ? QRegion(p->ClientRect()) : p->invalid);
      return 1;
    case WM_SETTEXT:
      if (p->outer) {
        QString s = QStr(reinterpret_cast<LPCTSTR>(lParam));
        // The text lives in a property of the outer widget, where WM_GETTEXT and WM_GETTEXTLENGTH
        // find it; only a top-level window also shows it as its title.
        p->outer->setProperty("qtext", s);
        if (p->outer->isWindow()) p->outer->setWindowTitle(s);
      }
      return TRUE;
    case WM_GETTEXTLENGTH:
      return p->outer ? p->outer->property("qtext").toString().size() : 0;
    case WM_GETTEXT: {
      if (!p->outer || !lParam || wParam == 0) return 0;
      return QCopyText(p->outer->property("qtext").toString(), reinterpret_cast<LPTSTR>(lParam),
                       static_cast<int>(wParam));
    }
    case WM_RBUTTONUP: {
      // Mouse messages carry client coordinates and WM_CONTEXTMENU screen ones, hence the
      // conversion. The signed macros keep points left of or above the window negative.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (p->pWnd) p->pWnd->ClientToScreen(&pt);
      ::SendMessage(p->hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(p->hWnd), MAKELPARAM(pt.x, pt.y));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      // Offered to the parent when the window does not take it.
      if ((p->style & WS_CHILD) && p->hParent) return ::SendMessage(p->hParent, message, wParam, lParam);
      return 0;
    case WM_SETCURSOR:
      // The parent is asked first and can decide for the child; FALSE lets QTranslateEvent use the
      // class cursor.
      if ((p->style & WS_CHILD) && p->hParent && ::SendMessage(p->hParent, message, wParam, lParam)) return TRUE;
      return FALSE;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
      if (!dis) return FALSE;
      if (dis->CtlType == ODT_MENU) {
        // For a menu item hwndItem holds the menu's handle, not a window's.
        if (CMenu* m = CMenu::FromHandle(reinterpret_cast<HMENU>(dis->hwndItem))) m->DrawItem(dis);
        return TRUE;
      }
      LRESULT r = 0;
      // Owner drawing is offered back to the control itself, so that its class can draw it.
      if (CWnd::ReflectLastMsg(dis->hwndItem, &r)) return TRUE;
      return FALSE;
    }
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
      if (!mis) return FALSE;
      if (mis->CtlType == ODT_MENU) {
        const MSG* m = CWnd::GetCurrentMessage();
        (void)m;
        extern HMENU g_hQMeasuringMenu;
        // The structure for measuring has no field for the menu, so its handle comes through this
        // global variable.
        if (CMenu* pm = CMenu::FromHandle(g_hQMeasuringMenu)) pm->MeasureItem(mis);
        return TRUE;
      }
      // The structure names the control only by its number, so the window is looked up among the
      // children.
      HWND child = ::GetDlgItem(p->hWnd, static_cast<int>(mis->CtlID));
      LRESULT r = 0;
      if (child && CWnd::ReflectLastMsg(child, &r)) return TRUE;
      return FALSE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      LRESULT r = 0;
      // lParam is the control that asks. It is given the chance to choose its own colours, and the
      // brush it returns is passed on; 0 means none.
      if (lParam && CWnd::ReflectLastMsg(reinterpret_cast<HWND>(lParam), &r)) return r;
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      LRESULT r = 0;
      // A null lParam means the window's own scroll bar, as QScrollBarConnect sends it; there is
      // no control to reflect to then.
      if (lParam) CWnd::ReflectLastMsg(reinterpret_cast<HWND>(lParam), &r);
      return 0;
    }
    case WM_GETDLGCODE:
      return 0;
    case WM_SYSCHAR: {
      // Alt and a character go to the top-level window's menu bar.
      HWND hTop = p->hWnd;
      while ((GetWindowLong(hTop, GWL_STYLE) & WS_CHILD) && ::GetParent(hTop)) hTop = ::GetParent(hTop);
      // The loop above climbs while the window is a child, so hTop is the first window that is not
      // one, or the topmost that can be reached.
      QWndImpl* top = QWndImpl::FromHandle(hTop);
      if (top && top->menuBar) {
        ::SendMessage(hTop, WM_SYSCOMMAND, 0xF100 /*SC_KEYMENU*/, static_cast<LPARAM>(wParam));
        return 0;
      }
      // A window without a menu bar (a floating tool window): the windows up to it are asked for
      // the menu character, as for a menu that has no such mnemonic.
      for (HWND h = p->hWnd; h; h = h == hTop ? nullptr : ::GetParent(h))
        if (::SendMessage(h, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(wParam), 0), 0) != 0) break;
      // Each window on the way was asked in turn, from this one up to and including hTop, until
      // one gave an answer other than zero.
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked out, so 0xF063 counts as 0xF060.
      if ((wParam & 0xFFF0) == 0xF060 /*SC_CLOSE*/) ::SendMessage(p->hWnd, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == 0xF100 /*SC_KEYMENU*/ && p->menuBar) QMenuBarKey(p->menuBar, static_cast<UINT>(lParam));
      return 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Scroll bars of custom windows

void QScrollBarConnect(QWndImpl* p, int bar) {
  QScrollBar* sb = p->scroll[bar].bar;
  // The connections keep the handle, not p, and look the window up for every signal, because it
  // may be gone while the bar still exists.
  HWND h = p->hWnd;
  UINT msg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
  QObject::connect(sb, &QScrollBar::actionTriggered, sb, [h, msg, sb](int action) {
    int code;
    switch (action) {
      // The vertical names serve both directions, since the horizontal codes have the same values.
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
      default: return;
    }
    // The window moves the bar itself; the slider keeps the position it was given.
    QWndImpl* q = QWndImpl::FromHandle(h);
    if (!q) return;
    int bar = msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
    // Qt has already moved the slider position when it emits this signal but not yet the value, so
    // a drag reads the new position here. Other actions report the current one.
    int pos = code == SB_THUMBTRACK ? sb->sliderPosition() : q->scroll[bar].info.nPos;
    // Kept for the release, which sends it with SB_THUMBPOSITION, and for handlers that need the
    // full value: the message holds 16 bits, so 70000 arrives there as 4464.
    q->scroll[bar].info.nTrackPos = pos;
    // Puts the slider back to the window's position, so the bar moves only if the handler of the
    // message sets a new one.
    sb->setSliderPosition(q->scroll[bar].info.nPos);
    ::SendMessage(h, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
  });
  QObject::connect(sb, &QScrollBar::sliderReleased, sb, [h, msg, sb]() {
    QWndImpl* q = QWndImpl::FromHandle(h);
    if (!q) return;
    int bar = msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
    int pos = q->scroll[bar].info.nTrackPos;
    ::SendMessage(h, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos)), 0);
    ::SendMessage(h, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    (void)sb;
  });
}

int QCopyText(const QString& s, LPWSTR dst, int cch) {
  if (!dst || cch <= 0) return 0;
  // cch counts the terminating zero: "Hello" with room for 4 gives "Hel" and returns 3. A null
  // buffer or no room writes nothing and returns 0.
  const int n = std::min(static_cast<int>(s.size()), cch - 1);
  for (int i = 0; i < n; ++i) dst[i] = s.at(i).unicode();
  dst[n] = 0;
  return n;
}
