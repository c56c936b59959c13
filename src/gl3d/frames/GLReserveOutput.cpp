// What the 3-D frame gives outside the page: the printed scene at the printer's resolution, square
// bitmaps for the clipboard, and the choice of its custom texture.
#include <algorithm>
#include <cmath>

#include "DC.h"
#include "DeviceScaling.h"
#include "GLContext.h"
#include "GLException.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "GLWnd.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "OleData.h"
#include "Preferences.h"
#include "Saturated.h"
#include "SpyLog.h"
#include "TextureSourceDlg.h"
#include "WndDC.h"
#include "resource.h"

namespace {

constexpr int kMaxTileWidth = 1024, kMaxTileHeight = 768;
// Printer coordinates are page coordinates scaled from this resolution.
constexpr int kReferenceResolution = kScreenPixelsPerInch;

// Frames of this program's major version above 4 may take a picture file as their texture.
constexpr BOOL kPictureTexturesAllowed = TRUE;

}  // namespace

// Takes the smallest of half the viewport limit, the output size and the fixed cap. With limits of
// 4096 and an output of 5000 by 600, the tile is 1024 by 600. FALSE means that a side came out as
// zero or less.
BOOL CGLReserve::HighResolutionTile(int nMaxViewportWidth, int nMaxViewportHeight, int nWidth, int nHeight,
                                    int& nTileWidth, int& nTileHeight) {
  nTileWidth = std::min(std::min(nMaxViewportWidth / 2, nWidth), kMaxTileWidth);
  nTileHeight = std::min(std::min(nMaxViewportHeight / 2, nHeight), kMaxTileHeight);
  return nTileWidth > 0 && nTileHeight > 0;
}

// Draws the picture tile by tile, down each column, and copies each tile to its place on the
// target. On failure it stops at once, and tiles already copied stay there.
BOOL DrawSceneInTiles(CGLRenderContext& rc, CDC* pTarget, CDC* pTileDC, int nTileWidth, int nTileHeight, int left,
                      int top, int nWidth, int nHeight) {
  const int tw = nTileWidth, th = nTileHeight, W = nWidth, H = nHeight;
  if (tw <= 0 || th <= 0 || W <= 0 || H <= 0) return FALSE;
  const double aspect = static_cast<double>(W) / H;
  const double sx = static_cast<double>(W) / tw, sy = static_cast<double>(H) / th;
  for (int x = 0, c = 0; x < W; x += tw, ++c)
    for (int y = 0, r = 0; y < H; y += th, ++r) {
      // Tiles at the right and bottom edges may be partial. Their projection still covers a full
      // tile, with the wanted part at the top left, so the copy starts at 0, 0.
      const int w = std::min(tw, W - x), h = std::min(th, H - y);
      // this tile's share of the whole picture fills the viewport
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // The picture is enlarged by the number of tiles, then shifted so that this tile fills the
      // range -1 to 1. With W 2048 and tiles of 1024, sx is 2 and the shift is 1 for the left
      // column and -1 for the right. The sign is reversed for y because rows count downwards.
      glTranslated(sx - 1 - 2 * c, 1 - sy + 2 * r, 0);
      glScaled(sx, sy, 1);
      gluPerspective(rc.m_fZoom * 45.0, aspect, 1.0, rc.m_fDepth + 1.0);
      glGetDoublev(GL_PROJECTION_MATRIX, rc.m_ProjectionMatrix);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      if (!rc.DrawScene(w, h, FALSE, 0, FALSE, TRUE, 0)) return FALSE;
      // GDI reads the bitmap next, so OpenGL has to finish drawing into it first.
      glFinish();
      if (!pTarget->BitBlt(left + x, top + y, w, h, pTileDC, 0, 0, SRCCOPY)) return FALSE;
    }
  return TRUE;
}

// Renders through a memory bitmap with its own GL context, while borrowing the render context that
// also serves the screen. The font and the shader parameter are changed for the run and put back
// at the end, on failure too.
BOOL CGLReserve::RenderHighResolution(CDC* pDC, int nMaxViewportWidth, int nMaxViewportHeight, int left, int top,
                                      int right, int bottom) {
  if (kReferenceResolution == 0 || !pDC) return FALSE;
  CGLWnd* wnd = GetGLWnd();
  if (!wnd || !wnd->GetSafeHwnd()) return FALSE;
  const int W = right - left, H = bottom - top;
  int tw = 0, th = 0;
  if (!HighResolutionTile(nMaxViewportWidth, nMaxViewportHeight, W, H, tw, th)) return FALSE;
  CGLRenderContext& rc = *m_pRenderContext;
  // Ratio of the device resolution to the reference. At six times the reference, fx is 6 and a
  // font height of -12 becomes -72, which keeps the labels at their size on paper.
  const double fx = static_cast<double>(pDC->GetDeviceCaps(LOGPIXELSX)) / kReferenceResolution;
  const double fy = static_cast<double>(pDC->GetDeviceCaps(LOGPIXELSY)) / kReferenceResolution;
  const LOGFONTW savedFont = rc.m_LogFont;

  HBITMAP hTile = nullptr;
  HGLRC hRC = nullptr;
  CDC mem;
  HGDIOBJ oldBitmap = nullptr;
  BOOL done = FALSE;
  const SIZE tileSize{tw, th};
  if (wnd->CreatePageDIB(hTile, &tileSize) && mem.CreateCompatibleDC(pDC)) {
    oldBitmap = ::SelectObject(mem.GetSafeHdc(), hTile);
    // Remembered because the window is about to be given a context for the tile; it is put back
    // whether or not that works.
    CGLRenderContext* shown = wnd->m_pRenderContext;
    if (wnd->CreateGLContext(&rc, hRC, &mem, TRUE)) {
      try {
        CGLContext context(mem.GetSafeHdc(), hRC, TRUE);
        // Declared after the context, so it is destroyed first, while that context still exists.
        // Both are gone before wglDeleteContext.
        GLAttribGuard attributes(GL_ALL_ATTRIB_BITS);
        CRect client;
        wnd->GetClientRect(&client);
        rc.SetupProjection(client.Width(), client.Height());
        rc.m_LogFont.lfWidth = SaturatedRound(rc.m_LogFont.lfWidth * fx);
        rc.m_LogFont.lfHeight = SaturatedRound(rc.m_LogFont.lfHeight * fy);
        glViewport(0, 0, tw, th);
        rc.m_fShaderParam = static_cast<float>(fx);
        done = DrawSceneInTiles(rc, pDC, &mem, tw, th, left, top, W, H);
      } catch (CGLException* e) {
        SpyLogPrintf(u"ERROR: CGLReserve::RenderHighResolution(), %s\n", e->m_strText.GetString());
        done = FALSE;
      }
      wglDeleteContext(hRC);
    }
    wnd->m_pRenderContext = shown;
    ::SelectObject(mem.GetSafeHdc(), oldBitmap);
  }
  rc.m_LogFont = savedFont;
  rc.m_fShaderParam = 1.0f;
  rc.m_bNeedsConfigure = TRUE;
  // The bitmap has been deselected from the memory DC by now; GDI does not delete one that is
  // still selected.
  if (hTile) ::DeleteObject(hTile);
  return done;
}

// Scales the frame to the printer and tries the high-resolution path, unless this is a preview or
// the preference is off. In those cases, and when that path fails, DoDrawings draws the frame
// instead. The strip width holds the printer value only during the call.
void CGLReserve::DrawPrinted(CDC* pDC) {
  const int dpiX = pDC->GetDeviceCaps(LOGPIXELSX), dpiY = pDC->GetDeviceCaps(LOGPIXELSY);
  const CRect frame(MulDiv(m_rect.left, dpiX, kReferenceResolution), MulDiv(m_rect.top, dpiY, kReferenceResolution),
                    MulDiv(m_rect.right, dpiX, kReferenceResolution),
                    MulDiv(m_rect.bottom, dpiY, kReferenceResolution));
  const int strip = MulDiv(m_nScaleStripWidth, dpiX, kReferenceResolution);
  const int saved = m_nScaleStripWidth;
  m_nScaleStripWidth = strip;
  auto* view = dynamic_cast<CKXView*>(m_pView);
  BOOL stretch = (view && view->IsInPrintPreview()) || !GetPreferences().m_PrintPrefs.m_bHiResBitmap;
  if (!stretch) {
    const CRect graph = GraphInFrame(frame, strip);
    if (RenderHighResolution(pDC, m_nMaxViewportWidth, m_nMaxViewportHeight, graph.left, graph.top, graph.right,
                             graph.bottom)) {
      // The high-resolution path draws only the scene, so the scale is drawn separately in the
      // strip to the right of the graph.
      if (m_WithScale)
        DrawPaletteScale(pDC, CRect(graph.right, frame.top, frame.right, frame.bottom), m_pRenderContext->m_BkColor,
                         frame, m_NMPtsColor);
    } else {
      SpyLogWrite(CString(u"ERROR: CGLReserve::Draw(), unable to print in high-res mode, printing the low-res bitmap !\n"));
      stretch = TRUE;
    }
  }
  if (stretch) DoDrawings(pDC, frame.left, frame.top, frame.right, frame.bottom);
  m_nScaleStripWidth = saved;
}

// The caller owns the returned bitmap; null means failure. The frame's rectangle is replaced
// during the drawing and restored after the caught exceptions as well.
HBITMAP CGLReserve::RenderToDeviceBitmap(int nWidth, int nHeight) {
  const CRect saved = m_rect;
  HBITMAP result = nullptr;
  try {
    m_rect = CRect(0, 0, nWidth, nHeight);
    CClientDC screen(m_pView);
    CDC mem;
    CBitmap bitmap;
    if (mem.CreateCompatibleDC(&screen) && bitmap.CreateCompatibleBitmap(&screen, nWidth, nHeight)) {
      CBitmap* old = mem.SelectObject(&bitmap);
      const BOOL drawn =
          RenderHighResolution(&mem, m_nMaxViewportWidth, m_nMaxViewportHeight, 0, 0, nWidth, nHeight);
      mem.SelectObject(old);
      // Detach keeps the CBitmap destructor from deleting the handle that is returned.
      if (drawn) result = static_cast<HBITMAP>(bitmap.Detach());
    }
  } catch (CException& e) {
    e.ReportError();
    result = nullptr;
  } catch (std::bad_alloc&) {
    MessageBoxText(CString(u"Out of memory."), MB_ICONERROR, 0);
    result = nullptr;
  }
  m_rect = saved;
  return result;
}

void CGLReserve::CopyAsBitmap(UINT nID) {
  if (nID == ID_GL_COPY_BITMAP_OTHER) {
    MessageBoxText(CString(u"not yet implemented !"), MB_ICONERROR, 0);
    return;
  }
  if (nID < ID_GL_COPY_BITMAP_256 || nID > ID_GL_COPY_BITMAP_4096) return;
  CWaitCursor wait;
  // Each id doubles the side: the third one, 1024, has offset 2 and gives 256 << 2. The five size
  // ids have to stay consecutive.
  const int side = 256 << (nID - ID_GL_COPY_BITMAP_256);
  HBITMAP hBitmap = RenderToDeviceBitmap(side, side);
  if (!hBitmap) return;
  try {
    auto source = std::make_unique<COleDataSource>();
    STGMEDIUM medium{};
    medium.tymed = TYMED_GDI;
    medium.hBitmap = hBitmap;
    source->CacheData(CF_BITMAP, &medium);
    // Once the clipboard has taken the source, it must not be deleted here; if that fails, the
    // unique_ptr still frees it.
    if (source->SetClipboard()) source.release();
    if (auto* view = dynamic_cast<CKXView*>(m_pView)) view->CreateReserve(ID_ILLUSTRATION_PICTURE_CLIPBOARD, nullptr, -1);
  } catch (CException& e) {
    e.ReportError();
  }
}

void CGLReserve::ChooseCustomTexture() {
  CKXObject* surface = GetNodeStudiable();
  if (!surface || !m_pDocument) return;
  CGLRenderContext& rc = *m_pRenderContext;
  CGLCustomTextureParams former;
  // The dialog edits the live parameters, so this copy is what cancelling goes back to.
  former.CopyFrom(rc.m_TextureParams);
  const int surfaceId = m_pDocument->m_Bank.GetIdOfStudiable(surface);
  CTextureSourceDlg dlg(&rc.m_TextureParams, 0, kPictureTexturesAllowed, surfaceId, &m_pDocument->m_Bank, m_pPalette,
                        this, &rc, m_pView);
  if (dlg.DoModal() == IDOK) {
    CGLCustomTextureParams& p = rc.m_TextureParams;
    // The parameters own this object. The pointer is cleared so that it can't be deleted twice.
    auto dropStudiable = [&p] {
      delete p.m_pStudiable;
      p.m_pStudiable = nullptr;
    };
    // Drops the sources that the chosen kind does not use: kind 0 keeps neither, kind 3 keeps the
    // picture and its path, and the others keep the studiable.
    switch (p.m_nKind) {
      case 0:
        p.m_Picture = CIPicture();
        p.m_strPath.Empty();
        dropStudiable();
        break;
      case 3: dropStudiable(); break;
      default:
        p.m_Picture = CIPicture();
        p.m_strPath.Empty();
        break;
    }
    if (dlg.IsChanged()) rc.m_bNeedsConfigure = TRUE;
    m_nRedrawState = 3;
    PlaceGLWindow(TRUE);
    InvalidateGraph();
    // an inactive frame shows its page bitmap: the page redraws it
    InvalidateInViews();
  } else {
    rc.m_TextureParams.CopyFrom(former);
    // The dialog had the live parameters and the render context in hand, so the restored values
    // have to be configured again.
    rc.m_bNeedsConfigure = TRUE;
    m_nRedrawState = 3;
    InvalidateGraph();
    InvalidateInViews();
  }
}
