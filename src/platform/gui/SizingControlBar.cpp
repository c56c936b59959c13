/*
 * Implements a docking bar whose caption and resize edge are Qt widgets placed in the margins
 * around its client area. Mouse input on these widgets ends in DropAt, OnCaptionClose or
 * DragEdgeBy, which change the stored sizes or ask the frame to dock, float, hide or lay out the
 * bar. Separate sizes are kept for horizontal docking, vertical docking and floating, and the
 * layout calls return the one that fits. UpdateNonClient places the widgets again whenever the
 * window's size or position changes. LoadState and SaveState carry the three sizes to and from the
 * profile.
 */
#include "SizingControlBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QPainter>

#include <algorithm>

#include "DocView.h"
#include "WinApp.h"
#include "WndImpl.h"

namespace {

// The caption strip: the bar's name and a close box.
class QBarCaption : public QWidget {
 public:
  QBarCaption(QWidget* parent, CSizingControlBarCF* pBar) : QWidget(parent), m_pBar(pBar) {}
  // A square inset by 2 pixels at the right end: a caption of 200 x 18 gives a box of 14 x 14 at
  // (184, 2).
  QRect CloseBox() const { return QRect(width() - height() + 2, 2, height() - 4, height() - 4); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColorFromRef(::GetSysColor(COLOR_BTNFACE)));
    p.setPen(QColorFromRef(::GetSysColor(COLOR_BTNSHADOW)));
    p.drawLine(0, height() - 1, width(), height() - 1);
    CString title;
    m_pBar->GetWindowText(title);
    p.setPen(QColorFromRef(::GetSysColor(COLOR_BTNTEXT)));
    p.drawText(QRect(4, 0, width() - height() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, QStr(title));
    const QRect box = CloseBox();
    p.drawLine(box.topLeft() + QPoint(3, 3), box.bottomRight() - QPoint(3, 3));
    p.drawLine(box.topRight() + QPoint(-3, 3), box.bottomLeft() + QPoint(3, -3));
  }
  // Dragging the caption shows where the bar would float; dropped away from the frame's edges it
  // floats there, dropped on an edge zone it docks on that side. A double click floats it.
  void mousePressEvent(QMouseEvent* e) override {
    // A press on the close box starts no drag, so the release can be taken as a click on it.
    if (e->button() != Qt::LeftButton || CloseBox().contains(e->position().toPoint())) return;
    m_pressed = true;
    m_dragging = false;
    m_start = e->globalPosition().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!m_pressed || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint now = e->globalPosition().toPoint();
    // The start distance counts only until the drag has begun; after that the band follows the
    // pointer even back to where it was pressed.
    if (!m_dragging && (now - m_start).manhattanLength() < QApplication::startDragDistance()) return;
    m_dragging = true;
    // The band has no parent, which makes it a top-level window that takes screen coordinates. It
    // is made on the first drag and reused.
    if (!m_band) m_band = new QRubberBand(QRubberBand::Rectangle);
    m_band->setGeometry(QRect(FloatOrigin(now), QSize(m_pBar->m_szFloat.cx, m_pBar->m_szFloat.cy)));
    m_band->show();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPoint now = e->globalPosition().toPoint();
    const bool dragged = m_pressed && m_dragging;
    // The drag state is cleared before the early returns, so no way out of here leaves a drag
    // pending.
    m_pressed = m_dragging = false;
    if (m_band) m_band->hide();
    if (e->button() != Qt::LeftButton) return;
    if (!dragged) {
      if (CloseBox().contains(e->position().toPoint())) m_pBar->OnCaptionClose();
      return;
    }
    m_pBar->DropAt(CPoint(now.x(), now.y()), FloatOrigin(now).x(), FloatOrigin(now).y());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || CloseBox().contains(e->position().toPoint())) return;
    // A bar that answers the caption's double click itself (non-zero) keeps its place.
    const QPoint g = e->globalPosition().toPoint();
    if (m_pBar->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(g.x(), g.y())) != 0) return;
    const QPoint at = mapToGlobal(QPoint(0, 0)) + QPoint(-kDoubleClickOffset, kDoubleClickOffset);
    m_pBar->DropAt(CPoint(-1, -1), at.x(), at.y());
  }

 private:
  static constexpr int kDoubleClickOffset = 24;
  // The floating window keeps the grip point of the caption under the pointer.
  QPoint FloatOrigin(QPoint pointer) const { return pointer - (m_start - mapToGlobal(QPoint(0, 0))); }

  CSizingControlBarCF* m_pBar;
  bool m_pressed = false, m_dragging = false;
  // The press point on the screen. With the caption at (500, 300) and a press at (520, 308) the
  // grip is (20, 8), so a pointer at (700, 400) puts the floating origin at (680, 392).
  QPoint m_start;
  QPointer<QRubberBand> m_band;
};

// The inner edge: dragging it resizes the bar.
class QBarEdge : public QWidget {
 public:
  QBarEdge(QWidget* parent, CSizingControlBarCF* pBar) : QWidget(parent), m_pBar(pBar) {}
  bool m_bVertical = true;  // the edge runs top to bottom (a bar docked left or right)

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColorFromRef(::GetSysColor(COLOR_BTNFACE)));
  }
  void mousePressEvent(QMouseEvent* e) override { m_last = e->globalPosition().toPoint(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    // Screen coordinates are used because the edge itself moves as the bar is resized, which would
    // shift positions relative to the widget.
    const QPoint now = e->globalPosition().toPoint();
    const int dx = now.x() - m_last.x(), dy = now.y() - m_last.y();
    // Each move passes on just the distance since the previous one, as DragEdgeBy adds it to the
    // present size.
    m_last = now;
    const DWORD side = m_pBar->m_dwStyle & CBRS_ALIGN_ANY;
    // Towards the frame's middle is positive: right for a left bar, left for a right bar.
    int delta = 0;
    if (side & CBRS_ALIGN_LEFT) delta = dx;
    else if (side & CBRS_ALIGN_RIGHT) delta = -dx;
    else if (side & CBRS_ALIGN_TOP) delta = dy;
    else if (side & CBRS_ALIGN_BOTTOM) delta = -dy;
    if (delta) m_pBar->DragEdgeBy(delta);
  }

 private:
  CSizingControlBarCF* m_pBar;
  QPoint m_last;
};

}  // namespace

struct CSizingControlBarCF::Decor {
  // Qt parents own both widgets; these pointers turn null when the widgets are destroyed, and the
  // code tests the caption before using it.
  QPointer<QBarCaption> caption;
  QPointer<QBarEdge> edge;
};

IMPLEMENT_DYNAMIC(CSizingControlBarCF, CControlBar)

CSizingControlBarCF::CSizingControlBarCF() : m_pDecor(new Decor) {}

CSizingControlBarCF::~CSizingControlBarCF() {
  // The window goes first: messages sent while it is destroyed still reach WindowProc, which reads
  // m_pDecor.
  if (m_hWnd) DestroyWindow();
  delete m_pDecor;
}

BOOL CSizingControlBarCF::Create(LPCTSTR lpszWindowName, CWnd* pParentWnd, UINT nID, DWORD dwStyle) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  // Set before the window exists, since the starting size and the side used by UpdateNonClient
  // both come from it.
  m_dwStyle = dwStyle & CBRS_ALL;
  const CSize size = (m_dwStyle & CBRS_ORIENT_HORZ) ? m_szHorz : m_szVert;
  // Of dwStyle only the visible and clip-children bits reach the window; the bar styles were kept
  // in m_dwStyle.
  if (!CWnd::CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)),
                      lpszWindowName, WS_CHILD | (dwStyle & (WS_VISIBLE | WS_CLIPCHILDREN)), 0, 0, size.cx, size.cy,
                      pParentWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  QWndImpl* p = QImpl();
  m_pDecor->caption = new QBarCaption(p->outer, this);
  m_pDecor->edge = new QBarEdge(p->outer, this);
  // Size messages during CreateEx found no caption and placed nothing, so the first placement is
  // made here.
  UpdateNonClient();
  AttachToFrame(pParentWnd);
  return TRUE;
}

// Works out the margins, the edge rectangle and the caption for the docked side. For a bottom bar
// 300 wide the edge is 300 x 5 at the top, the caption lies below it at y = 5, and the top margin
// is 18 + 5 = 23. A floating bar has side 0, which leaves no margins and hides both widgets.
void CSizingControlBarCF::UpdateNonClient() {
  QWndImpl* p = QImpl();
  if (!p || !p->outer || !m_pDecor->caption) return;
  // Without a dock bar the old value stays, so the last side is remembered while the bar floats.
  if (m_pDockBar) m_nDockBarID = m_pDockBar->m_nDockID;
  const DWORD side = IsFloating() ? 0 : (m_dwStyle & CBRS_ALIGN_ANY);
  QMargins m(0, IsFloating() ? 0 : kCaptionHeight, 0, 0);
  if (side & CBRS_ALIGN_LEFT) m.setRight(kEdgeWidth);
  else if (side & CBRS_ALIGN_RIGHT) m.setLeft(kEdgeWidth);
  else if (side & CBRS_ALIGN_TOP) m.setBottom(kEdgeWidth);
  else if (side & CBRS_ALIGN_BOTTOM) m.setTop(kCaptionHeight + kEdgeWidth);
  const int w = p->outer->width(), h = p->outer->height();
  QRect edge;
  if (side & CBRS_ALIGN_LEFT) edge = QRect(w - kEdgeWidth, 0, kEdgeWidth, h);
  else if (side & CBRS_ALIGN_RIGHT) edge = QRect(0, 0, kEdgeWidth, h);
  else if (side & CBRS_ALIGN_TOP) edge = QRect(0, h - kEdgeWidth, w, kEdgeWidth);
  else if (side & CBRS_ALIGN_BOTTOM) edge = QRect(0, 0, w, kEdgeWidth);
  m_pDecor->caption->setGeometry(m.left(), side & CBRS_ALIGN_BOTTOM ? kEdgeWidth : 0, w - m.left() - m.right(), kCaptionHeight);
  m_pDecor->caption->setVisible(!IsFloating());
  m_pDecor->edge->setVisible(!edge.isEmpty());
  if (!edge.isEmpty()) {
    m_pDecor->edge->setGeometry(edge);
    // An edge as wide as kEdgeWidth stands upright and is dragged sideways.
    m_pDecor->edge->setCursor(edge.width() == kEdgeWidth ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  }
  // The window is laid out again only when the margins differ, so a plain resize does not set off
  // another layout from here.
  if (p->ncMargins != m) {
    p->ncMargins = m;
    p->Layout();
  }
  m_pDecor->caption->update();
}

LRESULT CSizingControlBarCF::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The margins are brought up to date before the base class handles the message.
  if (message == WM_SIZE || message == WM_WINDOWPOSCHANGED) UpdateNonClient();
  const LRESULT r = CControlBar::WindowProc(message, wParam, lParam);
  // While floating, the client size becomes the floating size, raised to the minimum. A zero width
  // or height is ignored so that it cannot replace the remembered size.
  if (message == WM_SIZE && IsFloating() && m_pMiniFrame && LOWORD(lParam) > 0 && HIWORD(lParam) > 0)
    m_szFloat = CSize(std::max<LONG>(LOWORD(lParam), m_szMinFloat.cx), std::max<LONG>(HIWORD(lParam), m_szMinFloat.cy));
  if (message == WM_SIZE && (m_dwSCBStyle & SCBS_SIZECHILD))
    if (CWnd* pChild = GetWindow(GW_CHILD)) pChild->MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
  if (message == WM_SETTEXT) {
    if (m_pDecor->caption) m_pDecor->caption->update();
    // The floating window has the only visible caption then, so it must take the new title too.
    if (m_pMiniFrame && lParam) m_pMiniFrame->SetWindowText(reinterpret_cast<LPCTSTR>(lParam));
  }
  return r;
}

CSize CSizingControlBarCF::CalcFixedLayout(BOOL, BOOL bHorz) { return bHorz ? m_szHorz : m_szVert; }

CSize CSizingControlBarCF::CalcDynamicLayout(int, DWORD dwMode) {
  // Floating wins over the mode bits; after it the explicit dock modes are tested before the
  // general LM_HORZ bit.
  if (IsFloating() || (dwMode & LM_MRUWIDTH)) return m_szFloat;
  if (dwMode & LM_HORZDOCK) return m_szHorz;
  if (dwMode & LM_VERTDOCK) return m_szVert;
  return (dwMode & LM_HORZ) ? m_szHorz : m_szVert;
}

void CSizingControlBarCF::DragEdgeBy(int nDelta) {
  if (IsFloating()) return;
  // A bar 200 wide with a minimum of 40, dragged by -180, stops at 40 rather than 20. The other
  // dimension is left alone, and the frame's layout applies the change.
  if (IsVertDocked()) m_szVert.cx = std::max<LONG>(m_szMinVert.cx, m_szVert.cx + nDelta);
  else m_szHorz.cy = std::max<LONG>(m_szMinHorz.cy, m_szHorz.cy + nDelta);
  if (CFrameWnd* f = GetDockingFrame()) f->RecalcLayout();
}

// Docks or floats a bar that is still docked; without a frame, or when already floating, nothing
// happens. The dock side is tested first, and the float position matters only when there is none.
void CSizingControlBarCF::DropAt(CPoint ptPointer, int xFloat, int yFloat) {
  CFrameWnd* f = GetDockingFrame();
  if (!f || IsFloating()) return;
  if (const UINT side = QDockSideAt(f, this, ptPointer)) {
    // Dropping the bar on the side where it already sits changes nothing.
    if (!m_pDockBar || m_pDockBar->m_nDockID != side) f->DockControlBar(this, side);
    return;
  }
  // The floating window starts with the shape the bar had docked.
  CRect rc;
  GetWindowRect(&rc);
  if (rc.Width() > 0 && rc.Height() > 0)
    m_szFloat = CSize(std::max<LONG>(rc.Width(), m_szMinFloat.cx), std::max<LONG>(rc.Height(), m_szMinFloat.cy));
  // The window stays on the screen (its caption and border count too).
  constexpr int kWindowFrame = 32;
  const int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen > 0 && cyScreen > 0) {
    // On a screen of 1920 x 1080 the height is held to 720. A window of 200 x 200 can then start
    // no further than x = 1920 - 200 - 8 = 1712 and y = 1080 - 200 - 32 = 848. The inner max keeps
    // each upper limit from falling below the lower one.
    m_szFloat.cy = std::min<LONG>(m_szFloat.cy, std::max<LONG>(m_szMinFloat.cy, cyScreen * 2 / 3));
    xFloat = std::clamp<int>(xFloat, 0, std::max<int>(0, cxScreen - m_szFloat.cx - kWindowFrame / 4));
    yFloat = std::clamp<int>(yFloat, 0, std::max<int>(0, cyScreen - m_szFloat.cy - kWindowFrame));
  }
  f->FloatControlBar(this, CPoint(xFloat, yFloat), CBRS_ALIGN_TOP);
}

void CSizingControlBarCF::OnCaptionClose() {
  if (CFrameWnd* f = GetDockingFrame()) f->ShowControlBar(this, FALSE, FALSE);
  else ShowWindow(SW_HIDE);
}

CString CSizingControlBarCF::StateSection(LPCTSTR lpszProfileName) const {
  CString s;
  // Profile "Main" and bar id 59 give "Main-SCBar-59". Bars with the same id under one profile
  // share a section, so ids must differ for sizes to stay apart.
  s.Format(u"%s-SCBar-%d", lpszProfileName ? lpszProfileName : u"", GetDlgCtrlID());
  return s;
}

namespace {
// The rows must keep the order of the size arrays in LoadState and SaveState, width before height.
// Changing a name loses the sizes stored under it.
const char16_t* const kSizeNames[3][2] = {{u"HorzWidth", u"HorzHeight"}, {u"VertWidth", u"VertHeight"}, {u"FloatWidth", u"FloatHeight"}};
}

void CSizingControlBarCF::LoadState(LPCTSTR lpszProfileName) {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  const CString section = StateSection(lpszProfileName);
  CSize* sizes[3] = {&m_szHorz, &m_szVert, &m_szFloat};
  const CSize* mins[3] = {&m_szMinHorz, &m_szMinVert, &m_szMinFloat};
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 2; ++c) {
      LONG& v = c == 0 ? sizes[k]->cx : sizes[k]->cy;
      // The default of -1 marks a missing value. With a minimum of 40, a stored 25 becomes 40,
      // while 0 or -1 keeps the present size.
      const int stored = static_cast<int>(app->GetProfileInt(section, kSizeNames[k][c], -1));
      if (stored > 0) v = std::max<LONG>(stored, c == 0 ? mins[k]->cx : mins[k]->cy);
    }
  }
  // The sizes take effect through the frame's layout; a bar without a frame just holds them.
  if (CFrameWnd* f = GetDockingFrame()) f->RecalcLayout();
}

void CSizingControlBarCF::SaveState(LPCTSTR lpszProfileName) {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  const CString section = StateSection(lpszProfileName);
  const CSize sizes[3] = {m_szHorz, m_szVert, m_szFloat};
  for (int k = 0; k < 3; ++k) {
    app->WriteProfileInt(section, kSizeNames[k][0], sizes[k].cx);
    app->WriteProfileInt(section, kSizeNames[k][1], sizes[k].cy);
  }
}

void CSizingControlBarCF::GlobalLoadState(CFrameWnd* pFrame, LPCTSTR lpszProfileName) {
  if (!pFrame) return;
  // Other kinds of control bar are passed over. Each sizing bar reads its own section and has the
  // frame laid out again.
  for (CControlBar* b : pFrame->GetControlBars())
    if (auto* s = dynamic_cast<CSizingControlBarCF*>(b)) s->LoadState(lpszProfileName);
}

void CSizingControlBarCF::GlobalSaveState(CFrameWnd* pFrame, LPCTSTR lpszProfileName) {
  if (!pFrame) return;
  for (CControlBar* b : pFrame->GetControlBars())
    if (auto* s = dynamic_cast<CSizingControlBarCF*>(b)) s->SaveState(lpszProfileName);
}
