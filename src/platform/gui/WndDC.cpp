/*
 * Opens drawing contexts on the off-screen image that a custom window keeps of its client area,
 * and has the result shown when the context closes. BeginPaint and CPaintDC clip to the pending
 * update region, ask for the background when an erase is due and then empty the region; EndPaint
 * and the CPaintDC destructor hand the painted rectangle to ShowSurface. Client contexts draw
 * without a clip, and closing one shows the entire client area. Controls have no such image, so
 * their client contexts are memory contexts. PrintWindow instead lets Qt render the widget into a
 * temporary picture and blits that.
 */
#include "WndDC.h"

#include <QPainter>

#include "GdiObject.h"
#include "GdiQt.h"
#include "MsgMap.h"
#include "WndImpl.h"

CDC* QDCFromHandle(HDC hDC) { return hDC ? CDC::FromHandle(hDC) : nullptr; }

namespace {

// A surface context of a window, clipped to a region when one is given.
bool OpenOnSurface(CDC& dc, QWndImpl* p, const QRegion* clip) {
  if (!p || p->kind != QWndKind::Custom) return false;
  p->EnsureSurface();
  if (!dc.CreateOnImage(&p->surface)) return false;
  dc.m_pWnd = p->pWnd;
  if (clip) {
    CRgn rgn;
    rgn.CreateRectRgn(0, 0, 0, 0);
    for (const QRect& r : *clip) {
      // QRect's right() and bottom() are the last pixels inside, while a RECT's edges lie one past
      // them: a rectangle 10 wide at 0 has right() 9 and needs the edge 10.
      CRgn part;
      part.CreateRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
      rgn.CombineRgn(&rgn, &part, RGN_OR);
    }
    dc.SelectClipRgn(&rgn);
  }
  return true;
}

}  // namespace

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  if (!p || !lpPaint) return nullptr;
  *lpPaint = PAINTSTRUCT{};
  QRegion rgn = p->invalid.isEmpty() ? QRegion() : p->invalid;
  auto* dc = new CDC;
  if (!OpenOnSurface(*dc, p, &rgn)) {
    delete dc;
    return nullptr;
  }
  QRect b = rgn.boundingRect();
  lpPaint->rcPaint = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  lpPaint->hdc = dc->m_hDC;
  // The background first, unless the window erases it itself (WM_ERASEBKGND answers non-zero).
  if (p->eraseNeeded) {
    // Cleared before the send because the handler may destroy the window, after which p must not
    // be used.
    p->eraseNeeded = false;
    LRESULT erased = ::SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc->m_hDC), 0);
    lpPaint->fErase = erased ? FALSE : TRUE;
  }
  // The region is emptied only now: the default WM_ERASEBKGND fills p->invalid and would take an
  // empty one for the whole client area. The window is looked up again since the handler may have
  // destroyed it.
  if ((p = QWndImpl::FromHandle(hWnd))) p->invalid = QRegion();
  return lpPaint->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (!lpPaint) return FALSE;
  CDC* dc = CDC::FromHandle(lpPaint->hdc);
  if (dc) {
    dc->DeleteDC();
    delete dc;
  }
  if (QWndImpl* p = QWndImpl::FromHandle(hWnd)) {
    const RECT& r = lpPaint->rcPaint;
    p->ShowSurface(QRegion(r.left, r.top, r.right - r.left, r.bottom - r.top));
  }
  return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd) {
  m_hWndPaint = pWnd ? pWnd->m_hWnd : nullptr;
  QWndImpl* p = QWndImpl::FromHandle(m_hWndPaint);
  if (!p) return;
  m_ps = PAINTSTRUCT{};
  QRegion rgn = p->invalid;
  if (!OpenOnSurface(*this, p, &rgn)) return;
  QRect b = rgn.boundingRect();
  m_ps.rcPaint = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  m_ps.hdc = m_hDC;
  // As in BeginPaint, the update region must still be there while the background is erased.
  if (p->eraseNeeded) {
    p->eraseNeeded = false;
    LRESULT erased = ::SendMessage(m_hWndPaint, WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_hDC), 0);
    m_ps.fErase = erased ? FALSE : TRUE;
  }
  if ((p = QWndImpl::FromHandle(m_hWndPaint))) p->invalid = QRegion();
}

CPaintDC::~CPaintDC() {
  if (m_hDC) DeleteDC();
  if (QWndImpl* p = QWndImpl::FromHandle(m_hWndPaint)) {
    const RECT& r = m_ps.rcPaint;
    p->ShowSurface(QRegion(r.left, r.top, r.right - r.left, r.bottom - r.top));
  }
}

CClientDC::CClientDC(CWnd* pWnd) {
  m_hWndDC = pWnd ? pWnd->m_hWnd : nullptr;
  // A control has no surface of ours (the toolkit draws it); it still gets a context to measure with.
  if (!OpenOnSurface(*this, QWndImpl::FromHandle(m_hWndDC), nullptr) && m_hWndDC) CreateCompatibleDC(nullptr);
}

CClientDC::~CClientDC() {
  if (m_hDC) DeleteDC();
  if (QWndImpl* p = QWndImpl::FromHandle(m_hWndDC)) p->ShowSurface(QRegion(p->ClientRect()));
}

CDC* QGetWindowDC(CWnd* pWnd) {
  auto* dc = new CDC;
  if (!pWnd || !OpenOnSurface(*dc, pWnd->QImpl(), nullptr)) {
    // A window without surface (a control) still gets a context to measure with.
    dc->CreateCompatibleDC(nullptr);
  }
  return dc;
}

void QReleaseWindowDC(CWnd* pWnd, CDC* pDC) {
  if (pDC) {
    pDC->DeleteDC();
    delete pDC;
  }
  if (pWnd && pWnd->QImpl()) pWnd->QImpl()->ShowSurface(QRegion(pWnd->QImpl()->ClientRect()));
}

const QImage* QWindowSurface(HWND hWnd) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  if (!p || p->kind != QWndKind::Custom) return nullptr;
  p->EnsureSurface();
  return &p->surface;
}

CDC* CWnd::GetDC() { return QGetWindowDC(this); }
int CWnd::ReleaseDC(CDC* pDC) {
  QReleaseWindowDC(this, pDC);
  return 1;
}

BOOL PrintWindow(HWND hWnd, HDC hdcBlt, UINT nFlags) {
  QWndImpl* p = QWndImpl::FromHandle(hWnd);
  CDC* dc = QDCFromHandle(hdcBlt);
  if (!p || !dc) return FALSE;
  // PW_CLIENTONLY picks the client widget; otherwise the outer widget is drawn, or the client when
  // there is no outer one.
  QWidget* w = (nFlags & PW_CLIENTONLY) && p->client ? p->client.data() : (p->outer ? p->outer.data() : p->client.data());
  if (!w || w->width() <= 0 || w->height() <= 0) return FALSE;
  // The toolkit renders a hidden window as it would show it; parts still invalid paint on the way.
  QImage picture(w->size(), QImage::Format_RGB32);
  picture.fill(Qt::white);
  w->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  HBITMAP bitmap = QGdiBitmapFromImage(picture);
  if (!bitmap) return FALSE;
  CDC memory;
  BOOL done = FALSE;
  if (memory.CreateCompatibleDC(dc)) {
    // The old bitmap goes back in before DeleteObject, as GDI does not delete a bitmap that is
    // still selected into a context.
    HGDIOBJ old = ::SelectObject(memory.m_hDC, bitmap);
    done = dc->BitBlt(0, 0, picture.width(), picture.height(), &memory, 0, 0, SRCCOPY);
    ::SelectObject(memory.m_hDC, old);
  }
  ::DeleteObject(bitmap);
  return done;
}
