// What the view tests share: a host window that forwards mouse and keys to the view under the cursor
// as an operator dialog does, the document palettes, small studiables and pictures of the views.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "DIB.h"
#include "DocumentPalettes.h"
#include "ImagingHost.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "MsgMap.h"
#include "PreviewHost.h"
#include "StandardColors.h"
#include "SurfaceView.h"
#include "WndDC.h"

inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const CPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace view_test {

// A top-level window hosting views: mouse and key messages sent to it reach the view under the point,
// in the view's client coordinates, as the operator dialogs forward them.
class CTestHost : public CWnd, public IPreviewHost {
 public:
  BOOL Make(int w = 400, int h = 300) {
    return CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr);
  }
  ~CTestHost() override {
    if (m_hWnd) DestroyWindow();
  }
  void AfterPreviewMessage(CWnd* pView, UINT nMessageId) override { events.push_back({pView, nMessageId}); }
  CWnd* HitTestPreview(CPoint point, UINT) override {
    for (CWnd* v : views) {
      CRect r;
      v->GetWindowRect(&r);
      ScreenToClient(&r);
      if (r.PtInRect(point)) return v;
    }
    return nullptr;
  }
  // The point in the view's client coordinates.
  static CPoint ToView(CWnd* v, CPoint hostPoint, CWnd* host) {
    CRect r;
    v->GetWindowRect(&r);
    host->ScreenToClient(&r);
    return CPoint(hostPoint.x - r.left, hostPoint.y - r.top);
  }
  LRESULT Forward(UINT msg, WPARAM wp, LPARAM lp) {
    CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    if (msg == WM_KEYDOWN) {
      if (auto* s = dynamic_cast<CSurfaceView*>(keyTarget)) s->OnKeyDown(static_cast<UINT>(wp), 1, 0);
      return 0;
    }
    if (msg == WM_MOUSEWHEEL) ScreenToClient(&pt);
    CWnd* v = HitTestPreview(pt, msg);
    if (!v) v = dragTarget;
    if (!v) return 0;
    const CPoint p = ToView(v, pt, this);
    if (msg == WM_LBUTTONDOWN || msg == WM_MBUTTONDOWN) dragTarget = v;
    const UINT flags = static_cast<UINT>(wp);
    keyTarget = v;
    if (auto* s = dynamic_cast<CSurfaceView*>(v)) {
      switch (msg) {
        case WM_LBUTTONDOWN: s->OnLButtonDown(flags, p.x, p.y); break;
        case WM_LBUTTONUP: s->OnLButtonUp(flags, p.x, p.y); break;
        case WM_MBUTTONDOWN: s->OnMButtonDown(flags, p.x, p.y); break;
        case WM_MBUTTONUP: s->OnMButtonUp(flags, p.x, p.y); break;
        case WM_MOUSEMOVE:
          s->SetMousePosition(p.x, p.y);
          s->OnMouseMove(flags, p.x, p.y);
          break;
        case WM_MOUSEWHEEL: ApplyWheelZoom(s, static_cast<short>(HIWORD(wp)), p.x, p.y); break;
        default: break;
      }
    } else if (forwardOther) {
      forwardOther(v, msg, flags, p);
    }
    if (msg == WM_LBUTTONUP || msg == WM_MBUTTONUP) dragTarget = nullptr;
    return 0;
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MOUSEMOVE:
      case WM_KEYDOWN: case WM_MOUSEWHEEL:
        received.push_back(msg);
        return Forward(msg, wp, lp);
      default:
        return CWnd::WindowProc(msg, wp, lp);
    }
  }
  struct TEvent {
    CWnd* view;
    UINT id;
  };
  std::vector<CWnd*> views;
  std::vector<TEvent> events;
  std::vector<UINT> received;
  CWnd* dragTarget = nullptr;
  CWnd* keyTarget = nullptr;
  std::function<void(CWnd*, UINT, UINT, CPoint)> forwardOther;
};

inline LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

// A surface of nx by ny whose height rises with the column (and a little with the row).
inline std::unique_ptr<CKXMatrix16> MakeSurface(int nx, int ny) {
  auto s = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) s->At(i, j) = i * 100 + j;
  s->RecomputeZRange();
  return s;
}

inline QString OutputFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return QDir::tempPath();
  buf[n] = 0;
  return QFileInfo(QString::fromUtf8(buf)).absolutePath();
}

// Paints the window now and returns (and saves, with a name) its surface image.
inline QImage Grab(CWnd* w, const char* name = nullptr) {
  w->Invalidate(FALSE);
  w->UpdateWindow();
  const QImage* img = QWindowSurface(w->m_hWnd);
  QImage copy = img ? img->copy() : QImage();
  if (name && !copy.isNull()) copy.save(OutputFolder() + u"/views_"_qs + QString::fromUtf8(name) + u".png"_qs);
  return copy;
}

inline COLORREF PixelOf(const QImage& img, int x, int y) {
  const QRgb c = img.pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

}  // namespace view_test
