// Dragging a docked bar by its gripper. While the button is held a drag rectangle follows the
// pointer in the shape the bar would take: along the side under the pointer, or floating away from
// every side. Releasing docks the bar on that side, where it was dropped, or floats it.
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "BarDrag.h"
#include "DocView.h"
#include "ToolBar.h"

namespace {

constexpr int kGripRoom = 7;     // the grip beside the border strip, as the toolbar lays it out
constexpr int kDragSlop = 3;     // pixels the pointer moves before a press becomes a drag
constexpr int kDockEdge = 2;     // drag rectangle's edge over a side
constexpr int kFloatEdge = 4;    // and away from every side

constexpr UINT kSides[] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT};
constexpr DWORD kSideAlign[] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};

// The half-tone outline of the drag rectangle: a top-level window of its own that takes no input,
// so that it shows over the frame's children and beyond the frame.
class DragOutline : public QWidget {
 public:
  DragOutline()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void Place(const CRect& rc, int edge) {
    setGeometry(rc.left, rc.top, std::max(1, rc.Width()), std::max(1, rc.Height()));
    QRegion ring(0, 0, rc.Width(), rc.Height());
    if (rc.Width() > 2 * edge && rc.Height() > 2 * edge)
      ring -= QRegion(edge, edge, rc.Width() - 2 * edge, rc.Height() - 2 * edge);
    // The offscreen platform has neither shaped nor stacked windows.
    const bool shaped = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (shaped) setMask(ring);
    if (!isVisible()) show();
    if (shaped) raise();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
  }
};

struct Drag {
  CControlBar* pBar = nullptr;
  CPoint ptStart;   // where the button went down (screen)
  CPoint ptGrab;    // the pointer's place in the bar then
  CRect rect;       // the drag rectangle (screen)
  UINT nSide = 0;   // the side it would dock on, 0 to float
  bool bMoved = false;
};

Drag g_drag;
DragOutline* g_pOutline = nullptr;
void CancelDrag();

// Escape ends a drag with the bar left where it was: the bar has no keyboard focus, so the key is
// watched for application-wide while the button is held.
class EscapeWatch : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && g_drag.pBar) {
      CancelDrag();
      return true;
    }
    return false;
  }
};
EscapeWatch* g_pEscape = nullptr;

DWORD AlignOf(UINT nSide) {
  for (size_t i = 0; i < std::size(kSides); ++i)
    if (kSides[i] == nSide) return kSideAlign[i];
  return 0;
}

// The side under the pointer the bar may dock on: one whose bars lie under it, else the edge zone.
UINT SideUnder(CFrameWnd* pFrame, const CControlBar* pBar, CPoint pt) {
  for (UINT id : kSides) {
    auto* d = dynamic_cast<CDockBar*>(pFrame->GetControlBar(id));
    if (!d || !(pBar->m_dwDockStyle & AlignOf(id))) continue;
    for (CControlBar* b : d->m_arrBars) {
      if (!b->m_hWnd || !(b->GetStyle() & WS_VISIBLE)) continue;
      CRect r;
      b->GetWindowRect(&r);
      if (r.PtInRect(pt)) return id;
    }
  }
  return QDockSideAt(pFrame, pBar, pt);
}

void HideOutline() {
  if (g_pOutline) g_pOutline->hide();
}

// Ends the drag state before capture goes, so that losing the capture does not cancel twice.
CControlBar* EndDrag() {
  CControlBar* pBar = g_drag.pBar;
  g_drag = Drag{};
  HideOutline();
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (g_pEscape) qApp->removeEventFilter(g_pEscape);
  return pBar;
}

void CancelDrag() {
  CControlBar* pBar = EndDrag();
  if (pBar && GetCapture() == pBar->m_hWnd) ReleaseCapture();
}

void Follow(CPoint pt) {
  CControlBar* pBar = g_drag.pBar;
  CFrameWnd* pFrame = pBar->m_pDockSite;
  if (!g_drag.bMoved && std::abs(pt.x - g_drag.ptStart.x) <= kDragSlop && std::abs(pt.y - g_drag.ptStart.y) <= kDragSlop)
    return;
  g_drag.bMoved = true;
  const UINT side = pFrame ? SideUnder(pFrame, pBar, pt) : 0;
  const bool horz = side == AFX_IDW_DOCKBAR_TOP || side == AFX_IDW_DOCKBAR_BOTTOM;
  const CSize size = side == 0 ? pBar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH)
                     : horz    ? pBar->CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK)
                               : pBar->CalcDynamicLayout(-1, LM_VERTDOCK);
  // The pointer keeps its place in the bar as far as the bar's new shape allows.
  const CPoint grab(std::clamp<int>(g_drag.ptGrab.x, 0, std::max<int>(0, size.cx - 1)),
                    std::clamp<int>(g_drag.ptGrab.y, 0, std::max<int>(0, size.cy - 1)));
  g_drag.rect = CRect(CPoint(pt.x - grab.x, pt.y - grab.y), size);
  g_drag.nSide = side;
  if (!g_pOutline) g_pOutline = new DragOutline;
  g_pOutline->Place(g_drag.rect, side ? kDockEdge : kFloatEdge);
}

void Drop() {
  const Drag drag = g_drag;
  CControlBar* pBar = EndDrag();
  if (GetCapture() == pBar->m_hWnd) ReleaseCapture();
  CFrameWnd* pFrame = pBar->m_pDockSite;
  // A press without a drag leaves the bar where it is.
  if (!drag.bMoved || !pFrame) return;
  if (drag.nSide) pFrame->DockControlBar(pBar, drag.nSide, &drag.rect);
  else pFrame->FloatControlBar(pBar, drag.rect.TopLeft(), CBRS_ALIGN_TOP);
}

CPoint ScreenPoint(CControlBar* pBar, LPARAM lParam) {
  CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  pBar->ClientToScreen(&pt);
  return pt;
}

}  // namespace

BOOL QIsOnBarGripper(const CControlBar* pBar, CPoint pt) {
  if (!pBar || !pBar->m_hWnd || !pBar->m_pDockBar || !pBar->m_pDockSite || pBar->IsFloating()) return FALSE;
  if (!(pBar->m_dwDockStyle & CBRS_ALIGN_ANY)) return FALSE;
  const bool toolbar = dynamic_cast<const CToolBar*>(pBar) != nullptr;
  if (!toolbar && !dynamic_cast<const CDialogBar*>(pBar)) return FALSE;
  CRect rc;
  pBar->GetClientRect(&rc);
  if (!rc.PtInRect(pt)) return FALSE;
  if (pt.x < pBar->m_cxLeftBorder) return TRUE;
  if (!(pBar->m_dwStyle & CBRS_GRIPPER)) return FALSE;
  // A vertical toolbar has its grip across the top; a dialog bar's items, and its grip, do not turn.
  if (toolbar && !pBar->IsHorz()) return pt.y < pBar->m_cyTopBorder + kGripRoom;
  return pt.x < pBar->m_cxLeftBorder + kGripRoom;
}

BOOL QTrackBarDrag(CControlBar* pBar, UINT message, WPARAM, LPARAM lParam) {
  const bool mine = g_drag.pBar == pBar && pBar;
  switch (message) {
    case WM_LBUTTONDOWN: {
      const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (g_drag.pBar || !QIsOnBarGripper(pBar, pt)) return FALSE;
      g_drag = Drag{};
      g_drag.pBar = pBar;
      g_drag.ptGrab = pt;
      g_drag.ptStart = ScreenPoint(pBar, lParam);
      pBar->GetWindowRect(&g_drag.rect);
      pBar->SetCapture();
      ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
      QApplication::setOverrideCursor(Qt::SizeAllCursor);
      if (!g_pEscape) g_pEscape = new EscapeWatch;
      qApp->installEventFilter(g_pEscape);
      return TRUE;
    }
    case WM_MOUSEMOVE:
      if (mine) {
        Follow(ScreenPoint(pBar, lParam));
        return TRUE;
      }
      if (QIsOnBarGripper(pBar, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))))
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
      return FALSE;
    case WM_LBUTTONUP:
      if (!mine) return FALSE;
      Follow(ScreenPoint(pBar, lParam));
      Drop();
      return TRUE;
    case WM_CAPTURECHANGED:
    case WM_DESTROY:
      // Capture taken by another window, or the bar going away: the drag ends where it began.
      if (mine) EndDrag();
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL QGetBarDragRect(CRect* pRect, UINT* pnSide) {
  if (!g_drag.pBar || !g_drag.bMoved || !g_pOutline || !g_pOutline->isVisible()) return FALSE;
  if (pRect) *pRect = g_drag.rect;
  if (pnSide) *pnSide = g_drag.nSide;
  return TRUE;
}
