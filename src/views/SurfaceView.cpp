/*
 * Draws a surface or a grain image by stretching one cached picture, and turns mouse and key input
 * into changes of rectangles. ComputeReferenceRect fits the data's aspect into the client area;
 * the image rectangle then grows or moves against the view rectangle, and ZoomFractions hands
 * their relation to the drawing. Zooming and panning therefore leave the cached picture alone,
 * while a change of data or Z scale discards it and the next paint renders it again. The cursor
 * clip of a middle-button pan is saved and restored in pairs.
 */
#include "SurfaceView.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "DIB.h"
#include "MessageBoxes.h"
#include "ObjectView.h"
#include "GLRenderContext.h"
#include "GLWnd.h"
#include "KXMatrix16.h"
#include "Resample.h"
#include "GrainImages.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "MsgMap.h"
#include "PreviewHost.h"
#include "ProfileAccess.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "Utilities.h"
#include "WndDC.h"
#include "ComputationContext.h"

namespace {

constexpr COLORREF kGrey = RGB(132, 132, 132);
constexpr COLORREF kLightGrey = RGB(192, 192, 192);
constexpr COLORREF kPaleYellow = RGB(255, 255, 200);

// Real to pixel: truncation toward zero, as every conversion of the zoom geometry.
int Trunc(double v) { return SaturatedLong(v); }

}  // namespace

BEGIN_MESSAGE_MAP(CSurfaceView, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_MENUSELECT()
ON_WM_MEASUREITEM()
ON_WM_INITMENUPOPUP()
ON_WM_DESTROY()
ON_UPDATE_COMMAND_UI_RANGE(41000, 42999, &CSurfaceView::OnUpdateCommand)
END_MESSAGE_MAP()

CSurfaceView::CSurfaceView()
    : m_pGLWnd(std::make_unique<CGLWnd>()),
      m_pRenderContext(std::make_unique<CGLRenderContext>()),
      m_pGLPrefs(std::make_unique<CZAxisDisplayPrefs>()) {
  // The fallback text covers a string resource that is missing or empty.
  m_strMessage.LoadString(335);
  if (m_strMessage.IsEmpty()) m_strMessage = u"Null Surface";
  m_rcSavedClip = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  m_pPalette = GetDefaultPseudoColorPalette();
}

CSurfaceView::~CSurfaceView() {
  ReleaseCursorClip();
  delete m_pImage;
  m_pImage = nullptr;
  // The window is destroyed while this object's members still exist, because OnDestroy runs during
  // the call and uses them.
  if (m_hWnd) DestroyWindow();
}

BOOL CSurfaceView::Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomX, int nZoomY,
                          double dStartX, double dStartY, CWnd* pParent, UINT nID) {
  CRect rc(nLeft, nTop, nRight, nBottom);
  // A disabled child window gets no mouse or keyboard input from Windows; the handlers below run
  // when the host calls them.
  if (!CWnd::Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_DISABLED, rc, pParent, nID)) return FALSE;
  m_rcClient = CRect(0, 0, rc.Width(), rc.Height());
  // The view starts out filling the client area, without margin or aspect, until SetNormalization
  // or a resize computes the rectangles.
  m_rcView = m_rcImage = m_rcReference = m_rcClient;
  // While both pointers are equal the surface is its own Z scale, and SetStudiable keeps them
  // together. The destructor does not delete the studiable, so its owner must keep it alive while
  // the view uses it.
  m_pStudiable = m_pScaleStudiable = pStudiable;
  if (!m_pPalette) m_pPalette = GetDefaultPseudoColorPalette();
  DiscardImage();
  m_nZoomX = nZoomX;
  m_nZoomY = nZoomY;
  m_dStartX = dStartX;
  m_dStartY = dStartY;
  m_bCreated = TRUE;
  if (m_bAllowOpenGL) {
    // The 3-D scene: its own Z settings from the studiable; the window shows only for type 3.
    InitZAxisDisplayPrefs(pStudiable, *m_pGLPrefs);
    // The render context receives a plain pointer to settings this view owns.
    m_pRenderContext->m_pZAxisPrefs = m_pGLPrefs.get();
    // the scene shows a private 64 x 64 copy, small enough to turn at once; a studiable that cannot be
    // meshed, or a display without OpenGL, leaves the view without its 3-D window
    auto* pSurface = dynamic_cast<CKXMatrix16*>(pStudiable);
    m_pRenderContext->m_dComplexity = 1;
    if (pSurface && ResampleMatrix16(pSurface, m_pGLCopy, 64, 64, 0, FALSE, FALSE, FALSE, ShowUserMessage, CurrentComputationContext()) &&
        m_pRenderContext->SetStudiable(m_pGLCopy.get(), m_pPalette, nullptr, m_nNormalization) &&
        m_pGLWnd->Create(m_pRenderContext.get(), m_rcClient, this, ID_SURFACE_GL_WINDOW))
      m_pGLWnd->ShowWindow(m_nDisplayType == 3 ? SW_SHOW : SW_HIDE);
  }
  return TRUE;
}

void CSurfaceView::DiscardImage() {
  delete m_pImage;
  m_pImage = nullptr;
}

void CSurfaceView::SetPaletteRange(int nSpan, int nStart) {
  // A refused pair leaves the former range in place. A span of 200 passes with a start of -56,
  // since 200 >= 200, but not with -50, which would need 206. The cached image is not recoloured
  // here.
  if (nSpan >= 256 || nSpan >= nStart + 256) {
    m_nPaletteSpan = nSpan;
    m_nPaletteStart = nStart;
  }
}

void CSurfaceView::SetZoomWindow(int nZoomX, int nZoomY, double dStartX, double dStartY) {
  if (nZoomX <= 0 || nZoomY <= 0) return;
  // The visible part is 1 / zoom of the whole, so a zoom of 4 allows starts from 0 to 0.75. One
  // bad value drops the whole request.
  if (dStartX < 0 || dStartX > 1.0 - 1.0 / nZoomX || dStartY < 0 || dStartY > 1.0 - 1.0 / nZoomY) return;
  m_nZoomX = nZoomX;
  m_nZoomY = nZoomY;
  m_dStartX = dStartX;
  m_dStartY = dStartY;
  DiscardImage();
  if (m_hWnd) Invalidate();
}

void CSurfaceView::ShowMessage() {
  // The message stays until SetStudiable, or a SetScaleStudiable that is accepted, clears the
  // flag.
  m_bMessageMode = TRUE;
  if (m_hWnd) Invalidate();
}

void CSurfaceView::SetStudiable(CKXObject* pStudiable, BOOL bRecompute) {
  // The comparison has to come before m_pStudiable changes; afterwards a view that used its own
  // scale could no longer be told from one with a separate scale.
  if (m_pScaleStudiable == m_pStudiable) m_pScaleStudiable = pStudiable;
  m_pStudiable = pStudiable;
  DiscardImage();
  m_bMessageMode = FALSE;
  // Without bRecompute the rectangles still have the aspect of the former studiable and no repaint
  // is requested.
  if (bRecompute) {
    SetNormalization(m_nNormalization);
    if (m_hWnd) Invalidate();
  }
}

namespace {
double ZExtentMm(const CKXObject* p) {
  auto* m = dynamic_cast<const CKXMatrix16*>(p);
  if (!m || m->m_dZRatio == 0) return 0;
  // Stored heights become a length through the ratio and the step: 1000 to 3000 with a ratio of 2
  // and a step of 0.001 gives 1.0. The cast makes the subtraction run in double, so a wide range
  // cannot overflow.
  return (static_cast<double>(m->GetZMax()) - m->GetZMin()) / m->m_dZRatio * m->m_dZStep;
}
}  // namespace

void CSurfaceView::SetScaleStudiable(CKXObject* pStudiable, BOOL bRedraw) {
  if (!m_pStudiable || !pStudiable) return;
  // A scale with a smaller Z extent than the shown surface is refused. Two studiables that are not
  // 16-bit surfaces both count as 0, so that pair is accepted.
  if (ZExtentMm(pStudiable) < ZExtentMm(m_pStudiable)) return;
  m_pScaleStudiable = pStudiable;
  DiscardImage();
  m_bMessageMode = FALSE;
  if (bRedraw && m_hWnd) Invalidate();
}

void CSurfaceView::SetNormalization(int nMode) {
  m_nNormalization = nMode;
  ComputeReferenceRect(m_nMargin);
  // Image, reference and view become equal, which drops the current zoom and pan.
  m_rcImage = m_rcReference = m_rcView;
  if (m_hWnd) Invalidate();
}

// Fits the studiable's aspect into the client area less the margin. A negative normalization fills
// the area, 1 uses the lengths in millimetres and other values use the point counts. The image
// rectangle is left to the callers, which set it afterwards.
void CSurfaceView::ComputeReferenceRect(int nMargin) {
  m_nMargin = nMargin;
  m_rcView = m_rcClient;
  m_rcView.DeflateRect(nMargin, nMargin);
  auto* m = dynamic_cast<const CKXBaseMatrix*>(m_pStudiable);
  if (m && m_nNormalization >= 0 && m_rcView.Height() > 0 && m_rcView.Width() > 0) {
    double w = m->GetNx(), h = m->GetNy();
    if (m_nNormalization == 1) {
      w = m->GetXLengthMm();
      h = m->GetYLengthMm();
    }
    // A size of zero (an empty surface, a zero Y length) has no aspect: the view stays as it is.
    if (w > 0 && h > 0 && std::isfinite(w / h)) {
      const double ratio = static_cast<double>(m_rcView.Width()) / m_rcView.Height();
      // A view wider than the data loses width: a square surface in 300 by 200 gets nw = 200 and d
      // = 50, so it spans x from 50 to 250. Otherwise the height is cut in the same way.
      if (ratio > w / h) {
        const int nw = RoundToLong(w / h * m_rcView.Height());
        const int d = (m_rcView.Width() - nw) / 2;
        m_rcView.left += d;
        m_rcView.right = m_rcView.left + nw;
      } else {
        const int nh = RoundToLong(h / w * m_rcView.Width());
        const int d = (m_rcView.Height() - nh) / 2;
        m_rcView.top += d;
        m_rcView.bottom = m_rcView.top + nh;
      }
    }
  }
  m_rcReference = m_rcView;
}

// Lets the view grow from the reference rectangle towards the margins as the image grows, then
// shifts the image so that no gap shows. ZoomAt and the zoom window end with this call.
void CSurfaceView::FitImageRect() {
  m_rcView = m_rcReference;
  CRect c = m_rcClient;
  c.DeflateRect(m_nMargin, m_nMargin);
  if (c.Width() < m_rcImage.Width()) {
    m_rcView.left = c.left;
    m_rcView.right = c.right;
  } else if (m_rcView.Width() < m_rcImage.Width()) {
    // With a client width of 300, a reference of 50 to 250 and an image 260 wide, the view becomes
    // 20 to 280, centred in the client area.
    m_rcView.left = c.left + c.Width() / 2 - m_rcImage.Width() / 2;
    m_rcView.right = m_rcView.left + m_rcImage.Width();
  }
  // Each shift closes a gap on one side. The view is by now no wider than the image unless the
  // image is below the reference size.
  if (m_rcImage.left > m_rcView.left) m_rcImage.OffsetRect(m_rcView.left - m_rcImage.left, 0);
  if (m_rcImage.right < m_rcView.right) m_rcImage.OffsetRect(m_rcView.right - m_rcImage.right, 0);
  if (c.Height() < m_rcImage.Height()) {
    m_rcView.top = c.top;
    m_rcView.bottom = c.bottom;
  } else if (m_rcView.Height() < m_rcImage.Height()) {
    m_rcView.top = c.top + c.Height() / 2 - m_rcImage.Height() / 2;
    m_rcView.bottom = m_rcView.top + m_rcImage.Height();
  }
  if (m_rcImage.top > m_rcView.top) m_rcImage.OffsetRect(0, m_rcView.top - m_rcImage.top);
  if (m_rcImage.bottom < m_rcView.bottom) m_rcImage.OffsetRect(0, m_rcView.bottom - m_rcImage.bottom);
}

void CSurfaceView::Pan(int dx, int dy) {
  // The image keeps covering the view rectangle.
  const int minX = m_rcView.right - m_rcImage.right, maxX = m_rcView.left - m_rcImage.left;
  const int minY = m_rcView.bottom - m_rcImage.bottom, maxY = m_rcView.top - m_rcImage.top;
  // With a view of 0 to 100 and an image of -50 to 150, dx is held between -50 and 50. The inner
  // min handles an image narrower than the view, where the limits cross: the left edges are then
  // aligned.
  dx = std::max(std::min(dx, maxX), std::min(minX, maxX));
  dy = std::max(std::min(dy, maxY), std::min(minY, maxY));
  m_rcImage.OffsetRect(dx, dy);
  if (m_hWnd) Invalidate(FALSE);
}

// A factor below 1 zooms in, one above 1 zooms out. The method chooses the part of the present
// view that will fill the view, then computes the image rectangle that puts it there. Nothing is
// zoomed while a zoom window is being drawn.
void CSurfaceView::ZoomAt(int x, int y, double dFactor) {
  m_rcView = m_rcReference;
  if (m_nZoomWindowState != 0 || dFactor <= 0) return;
  const int c = m_rcView.left, d = m_rcView.top, f = m_rcView.right, e = m_rcView.bottom;
  const double h = 1.01 - dFactor;
  // For a view and image of 0 to 100, x = 80 and factor 0.5, mx is 50 + 15 = 65 and the part shown
  // is 40 to 90. The image becomes -80 to 120, which keeps the spot at 80 under the pointer.
  const int mx = (c + f) / 2 + Trunc(h * (x - (f - c) / 2 - c));
  const int my = (d + e) / 2 + Trunc(h * (y - (e - d) / 2 - d));
  const int o = Trunc(dFactor * (f - c)), v = Trunc(dFactor * (e - d));
  // The window of size n about m, put against the view's side when it would leave the image.
  auto place = [](int m, int n, int lo, int hi, int imageLo, int imageHi, int& first, int& last) {
    first = m - n / 2;
    if (first < imageLo) {
      first = lo;
      last = lo + n;
      return;
    }
    last = m + n - n / 2;
    if (last > imageHi) {
      last = hi;
      first = hi - n;
    }
  };
  int t, r, top, b;
  place(mx, o, c, f, m_rcImage.left, m_rcImage.right, t, r);
  place(my, v, d, e, m_rcImage.top, m_rcImage.bottom, top, b);
  CRect img;
  img.left = Trunc(c - (t - m_rcImage.left) / dFactor);
  img.right = Trunc((m_rcImage.right - r) / dFactor + f);
  img.top = Trunc(d - (top - m_rcImage.top) / dFactor);
  img.bottom = Trunc((m_rcImage.bottom - b) / dFactor + e);
  m_rcImage = img;
  // Zooming out far enough returns to the fitted picture: with factor 2 and a view of 100 by 100,
  // an image left smaller than 200 in both directions is reset.
  if (m_rcImage.Width() < o && m_rcImage.Height() < v) m_rcImage = m_rcReference;
  FitImageRect();
  if (m_hWnd) Invalidate(FALSE);
}

void CSurfaceView::SetCanvasSize(int nColumns, int nRows) {
  m_nCanvasColumns = nColumns;
  m_nCanvasRows = nRows;
}

void CSurfaceView::SetMousePosition(int x, int y) {
  // A position outside is replaced by the view's centre, so the plus and minus keys then zoom
  // about the middle.
  if (x < 0 || y < 0 || x > m_rcView.right || y > m_rcView.bottom)
    m_ptMouse = m_rcView.CenterPoint();
  else
    m_ptMouse = CPoint(x, y);
}

double CSurfaceView::GetZoomFactor() const {
  // The view rectangle itself can grow in FitImageRect, so this is the zoom against the present
  // view and not against the reference rectangle.
  return m_rcView.Width() > 0 ? static_cast<double>(m_rcImage.Width()) / m_rcView.Width() : 1.0;
}

CPoint CSurfaceView::DeviceToSample(CPoint pt) const {
  auto* m = dynamic_cast<const CKXBaseMatrix*>(m_pStudiable);
  if (!m || m_rcImage.Width() <= 0 || m_rcImage.Height() <= 0) return CPoint(0, 0);
  pt.x -= m_nMargin;
  pt.y -= m_nMargin;
  // With no margin, 200 points across an image 400 wide that starts at -100, x = 50 gives 200 *
  // 150 / 400 = 75. The result is not limited to the matrix, so callers must check its range.
  return CPoint(Trunc(static_cast<double>(m->GetNx()) * (pt.x - m_rcImage.left) / m_rcImage.Width()),
                Trunc(static_cast<double>(m->GetNy()) * (pt.y - m_rcImage.top) / m_rcImage.Height()));
}

void CSurfaceView::CopyDisplaySettings(CSurfaceView* pOther) const {
  if (!pOther) return;
  pOther->m_nDisplayType = m_nDisplayType;
  pOther->m_nAlpha = m_nAlpha;
  pOther->m_nBeta = m_nBeta;
  pOther->m_dContrast = m_dContrast;
  pOther->m_dIntensity = m_dIntensity;
  pOther->m_pPalette = m_pPalette;
  pOther->m_pSecondaryPalette = m_pSecondaryPalette;
  // This also resets the other view's zoom and pan. The palettes are shared pointers to the same
  // objects, not copies.
  pOther->SetNormalization(m_nNormalization);
  pOther->DiscardImage();
}

void CSurfaceView::SetPalette(CKXPalette* pPalette) {
  m_pPalette = pPalette;
  // The cached image is recoloured in place, without a new rendering. No repaint is requested
  // here, so the caller has to invalidate the view.
  if (m_pImage) ApplyPaletteToDIB(250, m_pPalette, m_pImage, m_nPaletteSpan, m_nPaletteStart, 0);
  // Recolouring the scene shows progress: only a view that has its 3-D window has a scene to recolour.
  if (m_pGLWnd->GetSafeHwnd()) m_pRenderContext->SetPalette(pPalette);
}

// ---- mouse and keys (forwarded by the host) --------------------------------------------------------

void CSurfaceView::OnLButtonDown(UINT, int, int) {}

void CSurfaceView::OnLButtonUp(UINT, int x, int y) {
  // State 1 waits for the first corner and state 2 for the opposite one; both are taken when the
  // button is released.
  if (m_nZoomWindowState == 1) {
    m_ptFirstCorner = CPoint(x, y);
    m_nZoomWindowState = 2;
    m_rcRubberBand.SetRectEmpty();
    return;
  }
  if (m_nZoomWindowState != 2) return;
  CRect sel(m_ptFirstCorner.x, m_ptFirstCorner.y, x, y);
  sel.NormalizeRect();
  CRect meet;
  // A selection outside the view ends the zoom window without zooming. So does one without width
  // or height, since IntersectRect reports an empty rectangle as no overlap.
  if (!meet.IntersectRect(&sel, &m_rcView)) {
    m_nZoomWindowState = 0;
    Invalidate();
    return;
  }
  sel = meet;
  // The shorter side is stretched about its middle to a square: 10 to 110 by 20 to 60 becomes 10
  // to 110 by -10 to 90.
  if (sel.Height() < sel.Width()) {
    sel.top = (sel.top + sel.bottom) / 2 - sel.Width() / 2;
    sel.bottom = sel.top + sel.Width();
  } else {
    sel.left = (sel.left + sel.right) / 2 - sel.Height() / 2;
    sel.right = sel.left + sel.Height();
  }
  CRect view = m_rcView;
  if (m_rcImage.Width() > m_rcImage.Height() && m_rcImage.Width() > 0) {
    // Both rectangles take the image's proportions, so that one scale serves both directions. For
    // an image of 400 by 200, p is 0.5 and a 100 by 100 selection has g = -50, which makes it 100
    // by 50.
    const double p = static_cast<double>(m_rcImage.Height()) / m_rcImage.Width();
    for (CRect* r : {&view, &sel}) {
      const int g = Trunc(p * r->Width() - r->Height());
      r->top -= g / 2;
      r->bottom += g / 2;
    }
  } else if (m_rcImage.Height() > 0) {
    const double n = static_cast<double>(m_rcImage.Width()) / m_rcImage.Height();
    for (CRect* r : {&view, &sel}) {
      const int g = Trunc(n * r->Height() - r->Width());
      r->left -= g / 2;
      r->right += g / 2;
    }
  }
  if (sel.Width() > 0) {
    // A selection of 100 to 200 in a view and image of 0 to 400 gives n = 4, and the image then
    // spans -400 to 1200.
    const double n = static_cast<double>(view.Width()) / sel.Width();
    CRect img;
    img.left = Trunc(view.left - n * (sel.left - m_rcImage.left));
    img.right = Trunc(n * (m_rcImage.right - sel.right) + view.right);
    img.top = Trunc(view.top - n * (sel.top - m_rcImage.top));
    img.bottom = Trunc(n * (m_rcImage.bottom - sel.bottom) + view.bottom);
    m_rcImage = img;
  }
  m_nZoomWindowState = 0;
  FitImageRect();
  Invalidate();
}

void CSurfaceView::OnMButtonDown(UINT, int, int) {
  if (m_nZoomWindowState != 0) return;
  m_rcDragBounds = m_rcView;
  // The value -1 means pressed but not yet moved. The first move only records its position, so the
  // image does not jump.
  m_nPanState = -1;
  ClipToDragBounds();
}

void CSurfaceView::OnMButtonUp(UINT, int, int) {
  if (m_nZoomWindowState != 0) return;
  m_nPanState = 0;
  ReleaseCursorClip();
}

void CSurfaceView::OnMouseMove(UINT, int x, int y) {
  if (m_nPanState == -1) {
    m_ptPan = CPoint(x, y);
    m_nPanState = 1;
  } else if (m_nPanState == 1) {
    Pan(x - m_ptPan.x, y - m_ptPan.y);
    m_ptPan = CPoint(x, y);
  }
  if (m_nZoomWindowState == 2 && m_hWnd) {
    CRect band(m_ptFirstCorner.x, m_ptFirstCorner.y, x, y);
    band.NormalizeRect();
    CDC* dc = GetDC();
    if (dc) {
      CBrush white;
      white.CreateSolidBrush(RGB(255, 255, 255));
      // The previous band has to be passed along to be taken off the screen; an empty one means
      // that nothing has been drawn yet.
      const bool first = m_rcRubberBand.IsRectEmpty();
      dc->DrawDragRect(&band, CSize(1, 1), first ? nullptr : &m_rcRubberBand, CSize(1, 1), &white, &white);
      ReleaseDC(dc);
    }
    m_rcRubberBand = band;
  }
}

void CSurfaceView::OnKeyDown(UINT nKey, UINT, UINT) {
  switch (nKey) {
    case VK_HOME:
      m_rcImage = m_rcView = m_rcReference;
      Invalidate();
      break;
    case VK_LEFT:
      // The image moves against the arrow, by a fifteenth of the view, so the left key uncovers
      // what lies to the left.
      Pan(m_rcView.Width() / 15, 0);
      break;
    case VK_RIGHT:
      Pan(-(m_rcView.Width() / 15), 0);
      break;
    case VK_UP:
      Pan(0, m_rcView.Height() / 15);
      break;
    case VK_DOWN:
      Pan(0, -(m_rcView.Height() / 15));
      break;
    case VK_ADD:
      ZoomAt(m_ptMouse.x, m_ptMouse.y, 0.7);
      break;
    case VK_SUBTRACT:
      ZoomAt(m_ptMouse.x, m_ptMouse.y, 1.0 / 0.7);
      break;
    default:
      break;
  }
}

double WheelZoomFactor(int nDelta) {
  if (nDelta == 0) return 1.0;
  // A delta of 240 gives 0.87 squared, about 0.757, which ZoomAt takes as zooming in; -120 gives
  // about 1.149.
  const double f = std::pow(0.87, std::abs(nDelta) / 120.0);
  return nDelta < 0 ? 1.0 / f : f;
}

void ApplyWheelZoom(CSurfaceView* pView, int nDelta, int x, int y) {
  if (!pView || nDelta == 0) return;
  pView->ZoomAt(x, y, WheelZoomFactor(nDelta));
}

void CSurfaceView::ClipToDragBounds() {
  // A clip already in force is left alone, otherwise the view's own clip would be saved as the one
  // to restore.
  if (m_bCursorClipped || !m_hWnd) return;
  ::GetClipCursor(&m_rcSavedClip);
  CRect screen = m_rcDragBounds;
  ClientToScreen(&screen);
  ::ClipCursor(&screen);
  m_bCursorClipped = TRUE;
}

void CSurfaceView::ReleaseCursorClip() {
  if (!m_bCursorClipped) return;
  ::ClipCursor(&m_rcSavedClip);
  m_bCursorClipped = FALSE;
}

void CSurfaceView::OnDestroy() {
  CWnd::OnDestroy();
  // A window destroyed during a pan gets no button release, so the clip is ended here too.
  ReleaseCursorClip();
}

// ---- painting -------------------------------------------------------------------------------------

void CSurfaceView::OnPaint() {
  // The paint DC is made even when nothing is drawn, because it validates the window; without it
  // Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  if (m_nDisplayType < 0 || m_nDisplayType == 3) return;  // type 3: the 3-D window paints itself
  Draw(&dc);
}

void CSurfaceView::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  m_rcClient = CRect(0, 0, cx, cy);
  ComputeReferenceRect(m_nMargin);
  // A resize gives up zoom and pan, but the cached image stays, as it is only stretched to the new
  // size.
  m_rcImage = m_rcReference = m_rcView;
  Invalidate();
}

void DrawSunkenBorder(CDC* pDC, int w, int h) {
  CPen grey(PS_SOLID, 1, kGrey), light(PS_SOLID, 1, kLightGrey);
  CPen* old = pDC->SelectObject(&grey);
  pDC->MoveTo(1, h - 2);
  pDC->LineTo(1, 1);
  pDC->LineTo(w - 2, 1);
  pDC->SelectObject(&light);
  pDC->LineTo(w - 2, h - 2);
  pDC->LineTo(1, h - 2);
  pDC->SelectStockObject(BLACK_PEN);
  pDC->MoveTo(0, h - 1);
  pDC->LineTo(0, 0);
  pDC->LineTo(w - 1, 0);
  pDC->SelectStockObject(WHITE_PEN);
  pDC->LineTo(w - 1, h - 1);
  pDC->LineTo(1, h - 1);
  // The former pen goes back before the local pens are destroyed, since a pen must not be deleted
  // while selected.
  pDC->SelectObject(old);
}

void CSurfaceView::ZoomFractions(double* z) const {
  const double w = m_rcView.Width() > 0 ? m_rcView.Width() : 1, h = m_rcView.Height() > 0 ? m_rcView.Height() : 1;
  // The array needs room for four values: left, right, top, bottom. An image equal to the view
  // gives 0, 1, 0, 1; one of -50 to 150 over a view of 0 to 100 gives -0.5 and 1.5 across.
  z[0] = (m_rcImage.left - m_rcView.left) / w;
  z[1] = (m_rcImage.right - m_rcView.right) / w + 1;
  z[2] = (m_rcImage.top - m_rcView.top) / h;
  z[3] = (m_rcImage.bottom - m_rcView.bottom) / h + 1;
}

int CSurfaceView::NonMeasuredColor() const {
  return static_cast<int>(ShellGetProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", 25));
}

void CSurfaceView::DrawImageInView(CDC* pDC) {
  CRect target = m_rcView;
  auto* m = dynamic_cast<const CKXBaseMatrix*>(m_pStudiable);
  if (m_nCanvasColumns > 0 && m_nCanvasRows > 0 && m) {
    // The surface sits centred in a canvas of more points; the rest shows the hatched canvas.
    pDC->FillSolidRect(&m_rcClient, kPaleYellow);
    CBrush hatch;
    hatch.CreateHatchBrush(HS_FDIAGONAL, RGB(0, 0, 0));
    const int oldBk = pDC->SetBkMode(TRANSPARENT);
    pDC->FillRect(&m_rcClient, &hatch);
    pDC->SetBkMode(oldBk);
    const int dx = (m_nCanvasColumns - m->GetNx()) / 2, dy = (m_nCanvasRows - m->GetNy()) / 2;
    // With 100 points in a canvas of 200 and a target 400 wide, dx is 50 and ix is 100, so the
    // surface takes the middle 200 pixels.
    const int ix = Trunc(static_cast<double>(dx) / m_nCanvasColumns * target.Width());
    const int iy = Trunc(static_cast<double>(dy) / m_nCanvasRows * target.Height());
    target.DeflateRect(ix, iy);
  }
  // When rendering returns null, nothing is cached and the next paint tries again.
  if (!m_pImage) m_pImage = RenderImage();
  if (m_pImage && !m_bMessageMode) {
    double zoom[4];
    ZoomFractions(zoom);
    const int mode = m_pStudiable->GetStudiableType() == STUDIABLE_BINARY_IMAGE ? BLACKONWHITE : COLORONCOLOR;
    m_pImage->DrawInRect(pDC, target.left, target.top, target.right, target.bottom, 1, zoom, FALSE, 253, SRCCOPY,
                         mode);
    CBrush black;
    black.CreateSolidBrush(RGB(0, 0, 0));
    pDC->FrameRect(&target, &black);
  }
}

void CSurfaceView::DrawFrameAndBorder(CDC* pDC) {
  DrawBlackFrame(pDC, m_rcView);
  DrawSunkenBorder(pDC, m_rcClient.Width(), m_rcClient.Height());
}

namespace {
// The four bands around the view rectangle.
void PaintBands(CDC* pDC, const CRect& client, const CRect& view, COLORREF colour) {
  // The top and bottom bands run the full width and the side bands only the view's height, so they
  // do not overlap.
  pDC->FillSolidRect(client.left, client.top, client.Width(), view.top - client.top, colour);
  pDC->FillSolidRect(client.left, view.top, view.left - client.left, view.Height(), colour);
  pDC->FillSolidRect(client.left, view.bottom, client.Width(), client.bottom - view.bottom, colour);
  pDC->FillSolidRect(view.right, view.top, client.right - view.right, view.Height(), colour);
}
}  // namespace

void CSurfaceView::Draw(CDC* pDC) {
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) {
    if (m_pStudiable)
      DrawImageInView(dc);
    else
      dc->FillSolidRect(&m_rcClient, kLightGrey);
    // The parent's font, a little larger, for the message.
    CFont font;
    CFont* oldFont = nullptr;
    if (CWnd* parent = GetParent()) {
      if (auto hf = reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT))) {
        LOGFONT lf{};
        if (::GetObject(hf, sizeof(lf), &lf)) {
          // Scaling keeps the sign, which tells Windows whether the height means character or cell
          // height; -20 becomes -23.
          lf.lfHeight = RoundToLong(lf.lfHeight * 1.15);
          if (font.CreateFontIndirect(&lf)) oldFont = dc->SelectObject(&font);
        }
      }
    }
    if (m_bMessageMode) {
      dc->FillSolidRect(&m_rcClient, kLightGrey);
      const int oldBk = dc->SetBkMode(TRANSPARENT);
      const int limit = m_rcClient.Width() - 20;
      CSize whole = dc->GetTextExtent(m_strMessage, m_strMessage.GetLength());
      if (whole.cx < limit) {
        dc->TextOut((m_rcClient.Width() - whole.cx) / 2, (m_rcClient.Height() - whole.cy) / 2, m_strMessage);
      } else {
        // Broken at spaces into lines narrower than the client width less 20.
        std::vector<CString> lines;
        CString line;
        int start = 0;
        const CString& s = m_strMessage;
        while (start < s.GetLength()) {
          int sp = s.Find(u' ', start);
          CString word = sp < 0 ? s.Mid(start) : s.Mid(start, sp - start);
          CString trial = line.IsEmpty() ? word : line + u" " + word;
          // A word that is too wide by itself still gets a line of its own, because the test
          // applies only to a line that already has text.
          if (!line.IsEmpty() && dc->GetTextExtent(trial, trial.GetLength()).cx >= limit) {
            lines.push_back(line);
            line = word;
          } else {
            line = trial;
          }
          if (sp < 0) break;
          start = sp + 1;
        }
        if (!line.IsEmpty()) lines.push_back(line);
        const int n = static_cast<int>(lines.size());
        for (int i = 0; i < n; ++i) {
          CSize ext = dc->GetTextExtent(lines[i], lines[i].GetLength());
          // Lines follow at one text height: two lines of 16 in a height of 100 start at 34 and
          // 50.
          const int yy = (m_rcClient.Height() - (n / 2 - i) * 2 * whole.cy) / 2;
          dc->TextOut((m_rcClient.Width() - ext.cx) / 2, yy, lines[i]);
        }
      }
      dc->SetBkMode(oldBk);
    } else {
      // The bands come after the image, so they cover what the canvas painted outside the view.
      PaintBands(dc, m_rcClient, m_rcView, kLightGrey);
    }
    // The enlarged font must leave the DC before its local object is destroyed.
    if (oldFont) dc->SelectObject(oldFont);
    DrawFrameAndBorder(dc);
  });
}

// The caller owns the returned image. The current pan and zoom rectangles play no part in it.
CDIB* CSurfaceView::RenderImage() {
  if (!m_pStudiable) return nullptr;
  CZAxisDisplayPrefs prefs;
  // Only the plain surface image uses these settings; the shaded and lit ones do not take them.
  InitZAxisDisplayPrefs(m_pScaleStudiable ? m_pScaleStudiable : m_pStudiable, prefs);
  const int kind = m_pStudiable->GetStudiableType();
  if (kind == STUDIABLE_SURFACE) {
    auto* s = dynamic_cast<const CKXMatrix16*>(m_pStudiable);
    if (!s) return nullptr;
    CDIB* dib = nullptr;
    double zoom[4];
    ResetZoomWindow(zoom);
    if (m_nDisplayType == 1)
      dib = MakeShadedSurfaceImage(s, FALSE, nullptr, TRUE);
    else if (m_nDisplayType == 2)
      dib = MakeLitSurfaceImage(s, FALSE, FALSE, nullptr, m_nAlpha, m_nBeta, m_dContrast, m_dIntensity);
    else
      dib = MakeSurfaceImage(&prefs, m_nZoomX, m_nZoomY, zoom, m_dStartX, m_dStartY, s);
    if (!dib) return nullptr;
    ApplyPaletteToDIB(250, m_pPalette, dib, m_nPaletteSpan, m_nPaletteStart, 0);
    if (s->GetMask() && s->HasNonMeasuredPoints() && m_bShowNonMeasured)
      PaintNonMeasuredPoints(NonMeasuredColor(), dib, s->GetMask());
    return dib;
  }
  if (kind == STUDIABLE_BINARY_IMAGE) {
    auto* b = dynamic_cast<const CBinaryMatrix*>(m_pStudiable);
    if (!b) return nullptr;
    // The emptiness test also protects the call to front() below.
    if (!m_bGrainSelection || m_arrSelectedGrains.empty())
      return BuildGrainImageDIB(b, m_nGrainBackgroundColor, m_nGrainColor, 0, m_nGrainColor);
    // Every selected grain takes the selected colour (entry 2 of the grain image).
    CDIB* dib = BuildGrainImageDIB(b, m_nGrainBackgroundColor, m_nGrainColor, m_arrSelectedGrains.front(),
                                   m_nSelectedGrainColor);
    if (!dib) return nullptr;
    // The set makes the lookup for each pixel fast and ignores duplicates.
    const std::set<LONG> selected(m_arrSelectedGrains.begin(), m_arrSelectedGrains.end());
    const int nx = b->GetNx(), ny = b->GetNy();
    for (int y = 0; y < ny; ++y) {
      // The image's rows run opposite to the matrix's: with ny = 100, matrix row 0 goes to image
      // row 99.
      BYTE* row = dib->GetPixelAddress(0, ny - 1 - y);
      for (int x = 0; x < nx; ++x)
        if (const LONG v = b->At(x, y); v != 0 && selected.count(v)) row[x] = 2;
    }
    return dib;
  }
  return nullptr;
}

void CSurfaceView::NotifyHost(UINT nMessageId) {
  if (IPreviewHost* host = GetPreviewHost(this)) host->AfterPreviewMessage(this, nMessageId);
}
