/*
 * Shows a render context's scene in an OpenGL child window, turns mouse and keyboard input into
 * changes of that context, and produces bitmaps of the scene for pages. Creation sets the pixel
 * format, makes the GL context and has the render context configure it; later work makes that GL
 * context current through a scoped CGLContext before it draws with Redraw. RecreateReserveBitmap
 * tries up to three drawing methods in turn and falls back to a crossed picture. File-level lists
 * of live and animated windows let a vanishing render context be forgotten and animations be
 * stepped one window at a time. The window does not delete its render context, but replaces and
 * restores the current progress display.
 */
#include "GLWnd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Array.h"
#include "DIB.h"
#include "FontDialog.h"
#include "GLContext.h"
#include "GLException.h"
#include "GLExtensions.h"
#include "GLRenderContext.h"
#include "GLState.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Preferences.h"
#include "ProxyBarGraph.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "WinApp.h"
#include "Win32Errors.h"
#include "resource.h"

namespace {

// The zoom is kept within these limits by WheelZoom and KeyZoom. The upper one also scales
// panning, so that a smaller zoom value moves the camera in finer steps.
constexpr float kZoomMin = 0.01f, kZoomMax = 3.99f;
const WCHAR kClassName[] = u"QUORLANDSGLWNDCLASS";
constexpr UINT kParentDC = 0x0080;  // the class style that shares the parent's device context

IGLProgressHost* g_pProgressHost = nullptr;
std::vector<CGLWnd*> g_AnimatedWindows;
// Every constructed window is entered here and leaves in its destructor, so ForgetRenderContext
// can reach windows that are not animated too.
std::vector<CGLWnd*> g_LiveWindows;
CGLWnd* g_pLastAnimated = nullptr;
bool g_bDriverReported = false;
bool g_bSoftwareWarned = false;
// A bit mask of the bitmap methods that are to report failure at once: 1 for RecreateDIBbyRTT, 2
// for RecreateDIBbyScreenCopy, 4 for RecreateDIBbyMemDC.
int g_nFailingMethods = 0;

BOOL DebugMode() { return IsDebugOutputEnabled(); }

BOOL ShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// Needs a current GL context. glGetError also returns an error left by an earlier call, so the
// exception need not stem from this query. A null string without an error gives an empty text.
CString TextOfGLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  const GLenum error = glGetError();
  if (error) ThrowGLException(error);
  return s ? CString(reinterpret_cast<const char*>(s)) : CString();
}

// Gives the smallest power of two not below n: 600 becomes 1024, 1024 stays, and 0 or less gives
// 1. n must not exceed 2^30, the largest power of two an int holds.
int RoundUpToPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

// The former host is returned so that a caller can put it back later. The pointer is only stored,
// so the host has to live as long as it is installed.
IGLProgressHost* SetGLProgressHost(IGLProgressHost* pHost) {
  IGLProgressHost* previous = g_pProgressHost;
  g_pProgressHost = pHost;
  return previous;
}

BEGIN_MESSAGE_MAP(CGLWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CGLWnd::CGLWnd() {
  g_LiveWindows.push_back(this);
  if (CWinApp* app = AfxGetApp()) {
    // -1 stands for a missing entry. In that case 0 is written to the profile, so that the setting
    // is there to be found, and the member keeps its initial value.
    const int invert = static_cast<int>(app->GetProfileInt(u"Settings\\OpenGL", u"InvertImage", -1));
    if (invert == -1)
      app->WriteProfileInt(u"Settings\\OpenGL", u"InvertImage", 0);
    else
      m_nInvertImage = invert;
  }
}

CGLWnd::~CGLWnd() {
  // The window leaves both lists before it is destroyed, so nothing that walks them can meet a
  // half-destroyed object.
  g_LiveWindows.erase(std::remove(g_LiveWindows.begin(), g_LiveWindows.end(), this), g_LiveWindows.end());
  RemoveAnimatedWindow(this);
  if (GetSafeHwnd()) DestroyWindow();
  m_pRenderContext = nullptr;
  if (m_pOwnProgress) {
    // The previous progress display becomes current again before this window's own is deleted;
    // otherwise the current pointer would refer to a deleted object.
    if (GetCurrentBarGraph() == m_pOwnProgress) SetCurrentBarGraph(m_pPreviousProgress);
    if (g_pProgressHost) g_pProgressHost->DeleteProgressWindow(m_pOwnProgress);
    m_pOwnProgress = nullptr;
  }
}

BOOL CGLWnd::Create(CGLRenderContext* pContext, const RECT& rect, CWnd* pParent, UINT nID) {
  if (!pContext) return FALSE;
  // The context has to be set before CreateEx, because WM_CREATE arrives during that call and
  // OnCreate fails without a render context. Success is then judged by the window handle, which is
  // missing when OnCreate returned -1.
  m_pRenderContext = pContext;
  CreateEx(0, nullptr, u"openGl window", WS_CHILD, rect, pParent, nID);
  if (pParent) pParent->SetFocus();
  return GetSafeHwnd() != nullptr;
}

BOOL CGLWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // OpenGL windows need both clip styles, so that drawing does not run over sibling or child
  // windows.
  cs.style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  WNDCLASS wc{};
  if (!GetClassInfo(nullptr, kClassName, &wc)) {
    // The class is registered once and found by name afterwards. It starts from a framework class
    // and gets a private device context, which keeps its pixel format between uses; sharing the
    // parent's would conflict with that. Without a background brush nothing is painted beneath the
    // scene.
    GetClassInfo(nullptr, AfxRegisterWndClass(0), &wc);
    wc.style &= ~kParentDC;
    wc.style |= CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kClassName;
    if (!AfxRegisterClass(&wc)) return FALSE;
  }
  cs.lpszClass = kClassName;
  return CWnd::PreCreateWindow(cs);
}

// ---- contexts

BOOL CGLWnd::CheckGLDriver() {
  // Needs a current GL context; a GL error leaves as a CGLException, which InitOpenGL catches. The
  // strings are read for each new context, because the driver checks below set members of this
  // window, while the log is written just once until ResetDriverReport.
  const CString vendor = TextOfGLString(GL_VENDOR);
  const CString renderer = TextOfGLString(GL_RENDERER);
  const CString version = TextOfGLString(GL_VERSION);
  const CString extensions = TextOfGLString(GL_EXTENSIONS);
  if (!g_bDriverReported) {
    g_bDriverReported = true;
    SpyLogPrintf(u"GL_VENDOR : %s\n", vendor.GetString());
    SpyLogPrintf(u"GL_RENDERER : %s\n", renderer.GetString());
    SpyLogPrintf(u"GL_VERSION : %s\n", version.GetString());
    CStringArray lines;
    ExtensionLines(extensions, lines);
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) SpyLogPrintf(u"%s\n", lines[i].GetString());
  }
  if (!g_bSoftwareWarned && vendor.Find(u"Microsoft") >= 0 && renderer.Find(u"D3D") < 0) {
    // The flag is set before the message box opens: the box runs a message loop, and a GL window
    // created meanwhile would otherwise warn again.
    g_bSoftwareWarned = true;
    CString first, second;
    first.LoadString(IDS_GL_SOFTWARE_DRIVER);
    second.LoadString(IDS_GL_INSTALL_HARDWARE_DRIVER);
    SpyLogPrintf(u"WARNING: %s\n", first.GetString());
    SpyLogPrintf(u"WARNING: %s\n", second.GetString());
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    const CString title = (app && !app->m_pszAppName.IsEmpty()) ? app->m_pszAppName : CString(u"Warning !");
    ::MessageBox(main ? main->GetSafeHwnd() : nullptr, first + u"\n" + second, title, MB_ICONWARNING);
  }
  if (renderer.Find(u"Radeon 9200") >= 0 && version.Find(u"1.3.3683") >= 0) m_nInvertImage = 1;
  if (renderer.Find(u"Fire GL 8x00") >= 0 && (version.Find(u"1.3.3044") >= 0 || version.Find(u"1.3.0.3054") != 0)) {
    m_nInvertImage = 1;
    m_bUseRTT = 1;
    m_bUseScreenCopy = 0;
  }
  return TRUE;
}

// Packs the space-separated names into log lines. A line is closed once it exceeds 70 characters,
// so names are never split but lines may be longer: at 68 characters an 18-letter name and its
// space give 87, and the next name starts a new line. Repeated spaces are skipped, and an empty
// list yields just the heading.
void CGLWnd::ExtensionLines(const CString& strExtensions, CStringArray& lines) {
  CString line = u"GL_EXTENSIONS :";
  int start = 0;
  const int n = strExtensions.GetLength();
  while (start < n) {
    int end = strExtensions.Find(u' ', start);
    if (end < 0) end = n;
    if (end > start) {
      line += strExtensions.Mid(start, end - start) + u" ";
      if (line.GetLength() > 70) {
        lines.Add(line);
        line.Empty();
      }
    }
    start = end + 1;
  }
  if (!line.IsEmpty()) lines.Add(line);
}

void CGLWnd::ResetDriverReport() {
  g_bDriverReported = false;
  g_bSoftwareWarned = false;
}

void CGLWnd::SetFailingMethods(int nMask) { g_nFailingMethods = nMask; }

BOOL CGLWnd::InitOpenGL(HGLRC hRC, CWnd*, CDC* pDC) {
  // The context is current for this function's scope. m_rcClient must already hold the client
  // area, whose origin is 0,0, so right and bottom serve as width and height.
  CGLContext context(pDC ? pDC->GetSafeHdc() : nullptr, hRC);
  if (!context.IsValid()) return FALSE;
  try {
    CheckGLDriver();
    glViewport(0, 0, m_rcClient.right, m_rcClient.bottom);
    CheckGLError();
    if (!m_pRenderContext) return FALSE;
    return m_pRenderContext->ConfigureOpenGL(m_rcClient.right, m_rcClient.bottom);
  } catch (CGLException* e) {
    SpyLogPrintf(u"ERROR: CGLWnd::InitOpenGL(), \"%s\"\n", e->m_strText.GetString());
    return FALSE;
  }
}

BOOL CGLWnd::CreateGLContext(CGLRenderContext* pContext, HGLRC& hRC, CDC* pDC, BOOL bForBitmap) {
  if (!pContext || !pDC) return FALSE;
  m_pRenderContext = pContext;
  // The device context needs its pixel format before wglCreateContext, which fails without one.
  // When InitOpenGL fails, hRC still holds a context that the caller has to delete, as
  // RecreateDIBbyMemDC does.
  SetupPixelFormat(m_bForceGeneric, pDC->GetSafeHdc(), bForBitmap);
  hRC = wglCreateContext(pDC->GetSafeHdc());
  if (!hRC) {
    SpyLogPrintf(u"ERROR: unable to create GL context : %s\n", FormatSystemErrorMessage(::GetLastError()).GetString());
    return FALSE;
  }
  return InitOpenGL(hRC, this, pDC);
}

BOOL CGLWnd::Redraw(BOOL bSwap, BOOL bForBitmap) {
  // The caller must have made the GL context current; RedrawNow does this for callers that have
  // not.
  if (!m_pRenderContext || !GetSafeHwnd()) return FALSE;
  CRect rc;
  GetClientRect(&rc);
  // The context may last have drawn a page bitmap, or the window may have been resized before its
  // WM_SIZE arrived: the viewport always covers the window as it is now.
  glViewport(0, 0, rc.Width(), rc.Height());
  return m_pRenderContext->DrawScene(rc.Width(), rc.Height(), bSwap, 0, bForBitmap, FALSE, 0);
}

BOOL CGLWnd::RedrawNow() {
  CGLContext context(m_DC.GetSafeHdc(), m_hRC);
  if (!context.IsValid()) return FALSE;
  return Redraw(TRUE, FALSE);
}

// ---- messages

int CGLWnd::OnCreate(LPCREATESTRUCT) {
  // The client area is stored first because CreateGLContext leads to InitOpenGL, which takes the
  // viewport size from it.
  GetClientRect(&m_rcClient);
  m_pWindowDC = GetWindowDC();
  if (m_pWindowDC) m_DC.Attach(m_pWindowDC->GetSafeHdc());
  // The handle now maps to m_DC: it must name this window too, or swapped frames never reach the screen.
  m_DC.m_pWnd = this;
  if (!CreateGLContext(m_pRenderContext, m_hRC, &m_DC, FALSE)) return -1;
  return 0;
}

void CGLWnd::OnDestroy() {
  if (m_hRC) {
    // The context is released before it is deleted, and the device context goes last. m_DC only
    // borrows the handle of m_pWindowDC, so it is detached, and ReleaseDC gives the handle back
    // once.
    if (wglGetCurrentContext() == m_hRC) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(m_hRC);
    m_hRC = nullptr;
  }
  if (m_DC.GetSafeHdc()) m_DC.Detach();
  if (m_pWindowDC) ReleaseDC(m_pWindowDC);
  m_pWindowDC = nullptr;
  Default();
}

// Claiming that the background is erased leaves the whole area to the GL drawing and avoids a
// flash before each frame.
BOOL CGLWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CGLWnd::OnPaint() {
  // Without this the area would stay invalid and WM_PAINT would keep coming, since no BeginPaint
  // is called. Validating before drawing also keeps an Invalidate made during the drawing alive
  // for a further paint.
  ValidateRect(nullptr);
  RedrawNow();
}

void CGLWnd::OnSize(UINT, int, int) {
  GetClientRect(&m_rcClient);
  CGLContext context(m_DC.GetSafeHdc(), m_hRC);
  if (!context.IsValid()) return;
  GLint dims[2] = {0, 0};
  // The size used for the projection is held to what the driver allows: 5000 pixels with a limit
  // of 4096 become 4096. The zeros set above mean no limit, should the query leave them unchanged.
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  int cx = m_rcClient.Width(), cy = m_rcClient.Height();
  if (dims[0] > 0) cx = std::min(cx, static_cast<int>(dims[0]));
  if (dims[1] > 0) cy = std::min(cy, static_cast<int>(dims[1]));
  m_rcClient.right = m_rcClient.left + cx;
  m_rcClient.bottom = m_rcClient.top + cy;
  glViewport(0, 0, cx, cy);
  if (m_pRenderContext) {
    try {
      m_pRenderContext->SetupProjection(cx, cy);
    } catch (CGLException*) {
    }
  }
}

void CGLWnd::ButtonDown(UINT nFlags, CPoint point) {
  m_nMouseFlags = nFlags;
  // The press position is the origin from which ApplyMove measures its first step; without it the
  // scene would jump by the distance from the previous drag.
  m_nLastX = point.x;
  m_nLastY = point.y;
  SetFocus();
  if (m_pRenderContext) {
    // This class only ever clears the light-dragging flag; the render context gets the mouse
    // position and the Shift state, and ApplyMove and ButtonUp then go by what the flag says.
    m_pRenderContext->m_bDraggingLight = FALSE;
    m_pRenderContext->m_ptMouse = point;
    m_pRenderContext->m_bDragAlongZ = (nFlags & MK_SHIFT) != 0;
    const BOOL lowRes = GetPreferences().m_PrintPrefs.m_bLowerResolutionWhenRotating;
    m_pRenderContext->m_bLowResWhileMoving = lowRes;
    m_pRenderContext->m_bMoving = lowRes;
  }
  Invalidate();
  SetCurrentBarGraph(nullptr);  // no progress during a drag
}

void CGLWnd::ButtonUp() {
  m_nMouseFlags = 0;
  if (m_pRenderContext) {
    {
      // Updating the mesh needs a current GL context. The inner braces end its scope before
      // RedrawNow opens one of its own.
      CGLContext context(m_DC.GetSafeHdc(), m_hRC);
      m_pRenderContext->UpdateMeshResolution();
    }
    RedrawNow();
    if (m_pRenderContext->m_bDraggingLight) {
      m_pRenderContext->m_bDraggingLight = FALSE;
      m_pRenderContext->m_ptMouse = CPoint(-1, -1);
      m_pRenderContext->m_bDragAlongZ = FALSE;
      Invalidate();
    }
  }
  // Undoes the SetCurrentBarGraph(nullptr) of ButtonDown when this window has its own progress
  // display.
  if (m_pOwnProgress) SetCurrentBarGraph(m_pOwnProgress);
}

void CGLWnd::OnLButtonDown(UINT nFlags, CPoint point) { ButtonDown(nFlags, point); }
void CGLWnd::OnMButtonDown(UINT nFlags, CPoint point) { ButtonDown(nFlags, point); }
void CGLWnd::OnLButtonUp(UINT, CPoint) { ButtonUp(); }
void CGLWnd::OnMButtonUp(UINT, CPoint) { ButtonUp(); }

float CGLWnd::TurnAngle(float fAngle, float fDelta) {
  // Wraps just once, so an angle in 0..360 stays there as long as the step is less than a full
  // turn: 350 + 15 gives 5, and 5 - 10 gives 355.
  float a = fAngle + fDelta;
  if (a >= 360) a -= 360;
  else if (a < 0) a += 360;
  return a;
}

void CGLWnd::OnMouseMove(UINT nFlags, CPoint point) {
  // Taking the queued moves off may hand them to this window on the way: they are noted as the others.
  if (m_bDroppingMoves) {
    NoteQueuedMove(nFlags, point);
    return;
  }
  for (;;) {
    ApplyMove(nFlags, point);
    // A slow redraw never piles up moves: those queued meanwhile give one more redraw, at the newest, so a
    // drag whose last moves came during a redraw still ends where the mouse did.
    m_NewestMove = m_NewestHeldMove = SQueuedMove();
    MSG msg;
    m_bDroppingMoves = true;
    // The window is tested in each pass because a redraw or a message handled during PeekMessage
    // may destroy it.
    while (GetSafeHwnd() && PeekMessage(&msg, m_hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
      NoteQueuedMove(static_cast<UINT>(msg.wParam), CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
    m_bDroppingMoves = false;
    if (!m_NewestMove.bAny || !GetSafeHwnd()) return;
    // With queued moves at x = 10 and 14 with the button held and one at 20 without, held is 14
    // and newest is 20: the drag is first applied up to 14, then the loop goes round with 20,
    // which only updates the button flags.
    const SQueuedMove newest = m_NewestMove, held = m_NewestHeldMove;
    // The queue gives moves from past a button's release too: the newest with the button held ends the drag.
    if (held.bAny && !(newest.nFlags & (MK_LBUTTON | MK_MBUTTON))) ApplyMove(held.nFlags, held.point);
    nFlags = newest.nFlags;
    point = newest.point;
  }
}

void CGLWnd::NoteQueuedMove(UINT nFlags, CPoint point) {
  m_NewestMove = {true, nFlags, point};
  if (nFlags & (MK_LBUTTON | MK_MBUTTON)) m_NewestHeldMove = m_NewestMove;
}

void CGLWnd::ApplyMove(UINT nFlags, CPoint point) {
  m_nMouseFlags = nFlags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
  CGLRenderContext* rc = m_pRenderContext;
  // Moves without the left or middle button, and repeated messages at the same point, cause no
  // redraw.
  if (rc && (nFlags & (MK_LBUTTON | MK_MBUTTON)) && (point.x != m_nLastX || point.y != m_nLastY)) {
    CGLContext context(m_DC.GetSafeHdc(), m_hRC);
    if (context.IsValid()) {
      const BOOL lowRes = GetPreferences().m_PrintPrefs.m_bLowerResolutionWhenRotating;
      rc->m_bLowResWhileMoving = lowRes;
      rc->m_bMoving = lowRes;
      const int dx = point.x - m_nLastX, dy = point.y - m_nLastY;
      if (nFlags & MK_LBUTTON) {
        // While a light is dragged, only the mouse position and the Shift state are passed on; the
        // scene itself is not turned.
        if (rc->m_bDraggingLight) {
          rc->m_ptMouse = point;
          rc->m_bDragAlongZ = (nFlags & MK_SHIFT) != 0;
        } else {
          // One pixel is one degree. With Shift, vertical movement changes the height scale
          // instead of the tilt: 25 pixels downwards take off 0.25, held within 0 to 1.
          rc->m_fAngleZ = TurnAngle(rc->m_fAngleZ, static_cast<float>(dx));
          if (nFlags & MK_SHIFT)
            rc->vScale[2] = std::clamp(rc->vScale[2] - dy * 0.01f, 0.0f, 1.0f);
          else
            rc->m_fAngleX = TurnAngle(rc->m_fAngleX, static_cast<float>(dy));
        }
      } else {
        // The sign and the absolute value multiply back to a plain proportion of the distance: at
        // zoom 3.99 a move of 10 pixels shifts the camera by 0.1 * 1 = 0.1, as much as one arrow
        // key. Vertical movement is negated because mouse y grows downwards.
        const float step = static_cast<float>(rc->m_fZoom / kZoomMax * 0.1);
        const auto sign = [](int v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); };
        rc->vCamera[0] += sign(dx) * step * std::fabs(dx * 0.1f);
        rc->vCamera[1] += -sign(dy) * step * std::fabs(dy * 0.1f);
      }
      Redraw(TRUE, FALSE);
      // The last position advances only after a redraw. If the GL context could not be made
      // current, the distance is not lost but counts with the next move.
      m_nLastX = point.x;
      m_nLastY = point.y;
    }
  }
}

float CGLWnd::WheelZoom(float fZoom, short zDelta, UINT nFlags) {
  const float range = kZoomMax - kZoomMin;
  // The step grows with the zoom and is at least 0.01, so that zooming can also leave the lower
  // limit. With Shift it depends on the direction alone; with Ctrl the zoom stays as it is.
  if (nFlags & MK_SHIFT) {
    const float r = (fZoom - kZoomMin) / range;
    const float step = std::max(r * r, 0.01f);
    fZoom += zDelta <= 0 ? step : -step;
  } else if (nFlags & MK_CONTROL) {
    return fZoom;
  } else {
    // A wheel notch of 120 at zoom 2.0 gives 120 * 1.99 / 240 / 3.98 = 0.25, so turning forwards
    // leads to 1.75. Near the lower limit the minimum of 0.01 applies.
    const float step = std::max(std::abs(zDelta) * (fZoom - kZoomMin) * (1.0f / 240) / range, 0.01f);
    fZoom += zDelta < 0 ? step : -step;
  }
  return std::clamp(fZoom, kZoomMin, kZoomMax);
}

float CGLWnd::KeyZoom(float fZoom, BOOL bIn) {
  // r is the place of the zoom within its range, 0 to 1, and its square is the step: at 2.0, r is
  // 0.5 and the step 0.25, while at the lower limit the minimum 0.01 is used. Zooming in lowers
  // the value.
  const float r = (fZoom - kZoomMin) / (kZoomMax - kZoomMin);
  const float step = std::max(r * r, 0.01f);
  return std::clamp(bIn ? fZoom - step : fZoom + step, kZoomMin, kZoomMax);
}

BOOL CGLWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint) {
  if (!m_pRenderContext) return FALSE;
  m_pRenderContext->m_fZoom = WheelZoom(m_pRenderContext->m_fZoom, zDelta, nFlags);
  CGLContext context(m_DC.GetSafeHdc(), m_hRC);
  if (context.IsValid()) {
    try {
      // The zoom acts through the projection, so this has to be set up again before the redraw.
      m_pRenderContext->SetupProjection(m_rcClient.Width(), m_rcClient.Height());
    } catch (CGLException*) {
    }
    Redraw(TRUE, FALSE);
  }
  return TRUE;
}

void CGLWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  CGLRenderContext* rc = m_pRenderContext;
  CGLContext context(m_DC.GetSafeHdc(), m_hRC);
  if (!rc || !context.IsValid()) {
    Default();
    return;
  }
  const float pan = rc->m_fZoom / kZoomMax * 0.1f;
  // A key that breaks out of the switch leads to the redraw at the end. Keys that return cause
  // none, and unhandled ones, including the debug keys when debug output is off, go to the default
  // handling.
  switch (nChar) {
    case VK_LEFT: rc->vCamera[0] -= pan; break;
    case VK_RIGHT: rc->vCamera[0] += pan; break;
    case VK_UP: rc->vCamera[1] += pan; break;
    case VK_DOWN: rc->vCamera[1] -= pan; break;
    case VK_ADD:
    case VK_SUBTRACT:
      rc->m_fZoom = KeyZoom(rc->m_fZoom, nChar == VK_ADD);
      try {
        rc->SetupProjection(m_rcClient.Width(), m_rcClient.Height());
      } catch (CGLException*) {
      }
      break;
    case 'F': SelectLabelFont(); break;
    case 'U': rc->m_bShowBulk = !rc->m_bShowBulk; break;
    default:
      if (nChar >= '1' && nChar <= '9') {
        rc->m_fPointSize = static_cast<float>(nChar - '0');
        break;
      }
      if (DebugMode() && nChar == 'I') {
        CString lines[4];
        try {
          lines[0] = u"GL_VENDOR \t" + TextOfGLString(GL_VENDOR);
          lines[1] = u"GL_VERSION \t" + TextOfGLString(GL_VERSION);
          lines[2] = u"GL_RENDERER \t" + TextOfGLString(GL_RENDERER);
          lines[3] = u"GL_EXTENSIONS \t" + TextOfGLString(GL_EXTENSIONS);
        } catch (CGLException*) {
        }
        for (const CString& l : lines) SpyLogPrintf(u"%s\n", l.GetString());
        MessageBox(lines[0] + u"\n" + lines[1] + u"\n" + lines[2] + u"\n" + lines[3], u"DEBUG Info OpenGL");
        return;
      }
      if (DebugMode() && nChar == 'J') {
        rc->m_bUseMeshFont = !rc->m_bUseMeshFont;
        break;
      }
      if (DebugMode() && nChar == 'L') {
        rc->EditLights();
        break;
      }
      if (DebugMode() && nChar == 'M') {
        rc->ShowMaterialDialog(this);
        break;
      }
      if (DebugMode() && nChar == 'N') {
        rc->m_bShowNormals = !rc->m_bShowNormals;
        break;
      }
      (void)nRepCnt;
      (void)nFlags;
      Default();
      return;
  }
  Redraw(TRUE, FALSE);
}

void CGLWnd::SelectLabelFont() {
  if (!m_pRenderContext) return;
  // The dialog works on copies, which are written to the context only after OK, so a cancelled
  // choice changes nothing. Without an installed dialog host the font dialog is run from here.
  LOGFONTW lf = m_pRenderContext->m_LogFont;
  COLORREF colour = m_pRenderContext->GetFontColor();
  if (IGLDialogHost* host = GetGLDialogHost()) {
    if (!host->ChooseFont(lf, colour, this)) return;
  } else {
    CFontDialog dlg(&lf, CF_SCREENFONTS | CF_EFFECTS | CF_TTONLY | CF_NOSCRIPTSEL | CF_NOVERTFONTS, this);
    dlg.m_cf.rgbColors = colour;
    if (dlg.DoModal() != IDOK) return;
    dlg.GetCurrentFont(&lf);
    colour = dlg.GetColor();
  }
  m_pRenderContext->m_LogFont = lf;
  m_pRenderContext->SetFontColor(colour);
}

// ---- animation

void CGLWnd::AddAnimatedWindow(CGLWnd* pWnd) {
  // Null and windows already listed are ignored, so a window is stepped at most once per round and
  // a single removal is enough.
  if (pWnd && !IsAnimated(pWnd)) g_AnimatedWindows.push_back(pWnd);
}

void CGLWnd::RemoveAnimatedWindow(CGLWnd* pWnd) {
  g_AnimatedWindows.erase(std::remove(g_AnimatedWindows.begin(), g_AnimatedWindows.end(), pWnd),
                          g_AnimatedWindows.end());
  // Clearing the remembered window matters when it is being destroyed: a later window at the same
  // address would otherwise be taken for the last animated one.
  if (g_pLastAnimated == pWnd) g_pLastAnimated = nullptr;
}

void CGLWnd::ForgetRenderContext(const CGLRenderContext* pContext) {
  // Every live window showing the context drops its pointer, after which drawing and input
  // handling do nothing there. The windows themselves stay open.
  for (CGLWnd* wnd : g_LiveWindows)
    if (pContext && wnd->m_pRenderContext == pContext) {
      RemoveAnimatedWindow(wnd);
      wnd->m_pRenderContext = nullptr;
    }
}

BOOL CGLWnd::IsAnimated(const CGLWnd* pWnd) {
  return std::find(g_AnimatedWindows.begin(), g_AnimatedWindows.end(), pWnd) != g_AnimatedWindows.end();
}

BOOL CGLWnd::StepAnimations() {
  if (g_AnimatedWindows.empty()) return FALSE;
  const auto animates = [](CGLWnd* w) { return w->m_pRenderContext && w->m_pRenderContext->m_bAnimating; };
  CGLWnd* chosen = nullptr;
  // The search starts at the last stepped window and then wraps to the list's beginning. With A,
  // B, C and B last, B is chosen again while it animates, then C, then A. When there is no last
  // window, the first loop is skipped and the second covers the whole list.
  auto last = std::find(g_AnimatedWindows.begin(), g_AnimatedWindows.end(), g_pLastAnimated);
  for (auto it = last; it != g_AnimatedWindows.end() && !chosen; ++it)
    if (animates(*it)) chosen = *it;
  for (auto it = g_AnimatedWindows.begin(); it != last && !chosen; ++it)
    if (animates(*it) && (*it)->GetSafeHwnd()) chosen = *it;
  if (!chosen) return FALSE;
  g_pLastAnimated = chosen;
  chosen->m_pRenderContext->Animate();
  // RDW_UPDATENOW paints within this call, so every animation step becomes visible before the next
  // one.
  if (chosen->GetSafeHwnd()) chosen->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return TRUE;
}

// ---- progress windows

void CGLWnd::InstallProgressWindow() {
  IBarGraph* current = GetCurrentBarGraph();
  // On a repeated call this window's own display may be the current one; it must not be stored as
  // the previous one, or restoring would lead back to it.
  if (current != m_pOwnProgress) m_pPreviousProgress = current;
  if (GetSafeHwnd() && m_pPreviousProgress && g_pProgressHost) {
    IBarGraph* own = g_pProgressHost->CreateProgressWindow(this);
    if (!own) return;
    g_pProgressHost->CopyLevels(m_pPreviousProgress, own);
    // The new display becomes current before the older one of this window is deleted, so the
    // current pointer stays valid throughout.
    SetCurrentBarGraph(own);
    if (m_pOwnProgress) g_pProgressHost->DeleteProgressWindow(m_pOwnProgress);
    m_pOwnProgress = own;
  }
}

void CGLWnd::RestoreProgressWindow() {
  if (m_pPreviousProgress) {
    // The levels are copied back while the own display still exists, so progress begun in this
    // window goes on in the previous display.
    if (m_pOwnProgress && g_pProgressHost) g_pProgressHost->CopyLevels(m_pOwnProgress, m_pPreviousProgress);
    SetCurrentBarGraph(m_pPreviousProgress);
  }
  if (m_pOwnProgress) {
    // This still matters when there was no previous display: the current pointer then becomes null
    // before the own display is deleted.
    if (GetCurrentBarGraph() == m_pOwnProgress) SetCurrentBarGraph(m_pPreviousProgress);
    if (g_pProgressHost) g_pProgressHost->DeleteProgressWindow(m_pOwnProgress);
    m_pOwnProgress = nullptr;
  }
}

void CGLWnd::HideAndReleaseFocus(CWnd* pFocus) {
  if (GetSafeHwnd()) ShowWindow(SW_HIDE);
  if (m_pRenderContext && m_pRenderContext->m_pMaterialDialog) {
    CWnd* dlg = m_pRenderContext->m_pMaterialDialog;
    // The context's pointer is cleared before the dialog is destroyed, so code reached through the
    // destruction finds no dialog. ShowMaterialDialog creates a new one when next asked.
    m_pRenderContext->m_pMaterialDialog = nullptr;
    if (dlg->GetSafeHwnd()) dlg->DestroyWindow();
    delete dlg;
  }
  if (pFocus && pFocus->GetSafeHwnd()) pFocus->SetFocus();
}

// ---- page bitmaps

BOOL CGLWnd::CreatePageDIB(HBITMAP& hBitmap, const SIZE* pSize) {
  hBitmap = nullptr;
  CRect rc;
  if (GetSafeHwnd()) GetClientRect(&rc);
  int w = pSize ? pSize->cx : rc.Width();
  const int h = pSize ? pSize->cy : rc.Height();
  if (w <= 0 || h <= 0) return FALSE;
  // The width is rounded up to a multiple of four: 801 becomes 804, and 800 stays. A row of 804
  // pixels takes 2412 bytes, itself a multiple of four, so rows carry no padding, on which
  // RecreateDIBbyScreenCopy relies for its buffer.
  w = (w + 3) / 4 * 4;
  CDC mem;
  if (!mem.CreateCompatibleDC(nullptr)) return FALSE;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  bi.bmiHeader.biXPelsPerMeter = 2840;
  bi.bmiHeader.biYPelsPerMeter = 2840;
  void* bits = nullptr;
  hBitmap = CreateDIBSection(mem.GetSafeHdc(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!hBitmap || !bits) return FALSE;
  BYTE* p = static_cast<BYTE*>(bits);
  const size_t stride = static_cast<size_t>((w * 3 + 3) / 4 * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The bitmap starts out magenta, in the blue, green, red byte order of a 24-bit DIB, so
      // pixels that no drawing method reaches stand out.
      BYTE* px = p + stride * y + 3 * x;
      px[0] = 255;  // blue
      px[1] = 0;
      px[2] = 255;  // red
    }
  return TRUE;
}

CDIB* CGLWnd::RecreateReserveBitmap(BOOL* pSucceeded) {
  // Null is returned only when the bitmap or its device context cannot be made. If every drawing
  // method fails, the caller still gets a bitmap, the crossed picture, with *pSucceeded FALSE. The
  // returned object belongs to the caller.
  if (pSucceeded) *pSucceeded = FALSE;
  HBITMAP hBitmap = nullptr;
  if (!CreatePageDIB(hBitmap, nullptr)) return nullptr;
  CDC mem;
  if (!mem.CreateCompatibleDC(&m_DC)) {
    DeleteObject(hBitmap);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(mem.GetSafeHdc(), hBitmap);
  // A bitmap requested after a drag must not be drawn in the moving state that ButtonDown and
  // ApplyMove switch on.
  if (m_pRenderContext) m_pRenderContext->m_bMoving = FALSE;
  CNewProxyBagraphLevel level{CProxyBarGraph()};
  level.SetTextFromResource(IDS_GL_GENERATING_IMAGE);
  const int n = (m_bUseRTT ? 1 : 0) + (m_bUseScreenCopy ? 1 : 0) + (m_bUseMemDC ? 1 : 0);
  // Three enabled methods get 33 percent each, two get 50. With none enabled the division is
  // avoided, and the crossed picture below is the result.
  const int share = n ? 100 / n : 100;
  int stage = 0;
  BOOL done = FALSE;
  if (m_bUseRTT) {
    stage += share;
    level.SetStage(stage, 100);
    if (DebugMode()) SpyLogPrintf(u"INFOS: opengl reserve bitmap, using method RecreateDIBbyRTT()\n");
    done = RecreateDIBbyRTT(&mem);
    if (!done) SpyLogPrintf(u"WARNING: RecreateDIBbyRTT() failed, trying another method\n");
  }
  if (!done && m_bUseScreenCopy) {
    stage += share;
    level.SetStage(stage, 100);
    if (DebugMode()) SpyLogPrintf(u"INFOS: opengl reserve bitmap, using method RecreateDIBbyScreenCopy()\n");
    done = RecreateDIBbyScreenCopy(&mem);
    if (!done) SpyLogPrintf(u"WARNING: RecreateDIBbyScreenCopy() failed, trying another method\n");
  }
  if (!done && m_bUseMemDC) {
    stage += share;
    level.SetStage(stage, 100);
    if (DebugMode()) SpyLogPrintf(u"INFOS: opengl reserve bitmap, using method RecreateDIBbyMemDC()\n");
    done = RecreateDIBbyMemDC(&mem);
    if (!done) SpyLogPrintf(u"ERROR: RecreateDIBbyMemDC() failed, no other method available !\n");
  }
  if (!done) {
    // the crossed picture stands for a scene no method could draw
    CRect rc;
    GetClientRect(&rc);
    // The white fill first covers the magenta start colour and whatever a failed method has
    // already drawn.
    mem.FillSolidRect(&rc, RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = mem.SelectObject(&pen);
    mem.MoveTo(rc.left, rc.top);
    mem.LineTo(rc.right, rc.bottom);
    mem.MoveTo(rc.right, rc.top);
    mem.LineTo(rc.left, rc.bottom);
    mem.SelectObject(oldPen);
    CString text;
    text.LoadString(IDS_GL_UNABLE_TO_CREATE_BITMAP);
    const UINT align = mem.SetTextAlign(TA_CENTER | TA_BASELINE);
    mem.SetBkMode(TRANSPARENT);
    mem.ExtTextOut(rc.left + rc.Width() / 2, rc.top + rc.Height() / 2, ETO_CLIPPED, &rc, text, nullptr);
    mem.SetTextAlign(align);
  }
  m_bBitmapDirty = FALSE;
  // The bitmap is taken out of the device context before the CDIB gets it, because GDI restricts
  // the use of a bitmap that is still selected.
  SelectObject(mem.GetSafeHdc(), old);
  CDIB* dib = new CDIB(hBitmap);
  if (pSucceeded) *pSucceeded = done;
  return dib;
}

BOOL CGLWnd::RecreateDIBbyRTT(CDC* pMemDC) {
  if (g_nFailingMethods & 1) return FALSE;
  try {
    CGLContext context(m_DC.GetSafeHdc(), m_hRC, TRUE);
    CGLExtensions ext;
    ext.Load();
    if (!ext.wglChoosePixelFormatARB) return FALSE;
    // The list holds pairs of attribute and value and ends with 0. It asks for a single-buffered
    // format, which is why the pixels are later read from GL_FRONT.
    const int attributes[] = {WGL_SUPPORT_OPENGL_ARB, 1, WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_DEPTH_BITS_ARB, 1,
                              WGL_DOUBLE_BUFFER_ARB,  0, WGL_AUX_BUFFERS_ARB,     0, 0};
    int formats[256];
    UINT count = 0;
    if (!ext.wglChoosePixelFormatARB(m_DC.GetSafeHdc(), attributes, nullptr, 256, formats, &count) || count == 0)
      return FALSE;
    int chosen = formats[0];
    if (ext.wglGetPixelFormatAttribivARB) {
      for (UINT k = 1; k < count; ++k) {
        const int attribute = WGL_ACCELERATION_ARB;
        int value = 0;
        if (ext.wglGetPixelFormatAttribivARB(m_DC.GetSafeHdc(), formats[k], 0, 1, &attribute, &value) && value) {
          chosen = formats[k];
          break;
        }
      }
    }
    if (DebugMode()) SpyLogPrintf(u"INFOS: Selected Pixel format %03d,\n", chosen);
    const int w = m_rcClient.Width(), h = m_rcClient.Height();
    CGLPBuffer pbuffer;
    // The sides are rounded up to powers of two, so a window of 800 x 600 gets a buffer of 1024 x
    // 1024, of which the viewport covers only w x h.
    if (!pbuffer.Create(&ext, m_DC.GetSafeHdc(), chosen, RoundUpToPowerOfTwo(w), RoundUpToPowerOfTwo(h))) return FALSE;
    BOOL drawn = FALSE;
    {
      CGLContext inner(pbuffer.m_hDC, pbuffer.m_hRC, TRUE);
      GLAttribGuard attributesGuard(GL_ALL_ATTRIB_BITS);
      // Sharing makes the textures and display lists of the window's context usable in the
      // buffer's. It must come before anything is created there, since the receiving context may
      // not yet hold objects of its own.
      wglShareLists(m_hRC, pbuffer.m_hRC);
      glClearColor(1, 0, 1, 0);
      glViewport(0, 0, w, h);
      if (m_pRenderContext) {
        m_pRenderContext->ConfigureOpenGL(w, h);
        drawn = m_pRenderContext->DrawScene(w, h, FALSE, 0, FALSE, FALSE, 0);
      }
      if (drawn) {
        glReadBuffer(GL_FRONT);
        ResetPixelStore();
        ResetPixelTransfer();
        GLint pack = 4, unpack = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        // Rows are read without padding, as the buffer of three bytes per pixel expects; the
        // former alignments are put back after the loop.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<BYTE> row(static_cast<size_t>(pbuffer.m_nWidth) * 3);
        for (int r = 0; r < h; ++r) {
          const int source = m_nInvertImage ? r + pbuffer.m_nHeight - h : pbuffer.m_nHeight - 1 - r;
          glReadPixels(0, source, pbuffer.m_nWidth, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
          for (int x = 0; x < w; ++x) pMemDC->SetPixelV(x, r, RGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
        }
        glPixelStorei(GL_PACK_ALIGNMENT, pack);
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
        CheckGLError();
      }
    }
    glViewport(0, 0, w, h);
    // The render context was last configured for the buffer's GL context, so it is configured
    // again for the window's before normal drawing goes on.
    if (m_pRenderContext && !m_pRenderContext->ConfigureOpenGL(w, h))
      SpyLogPrintf(u"ERROR: unable to restore original config, critical error !\n");
    pbuffer.Destroy();
    return drawn;
  } catch (CGLException* e) {
    SpyLogPrintf(u"ERROR: CGLWnd::RecreateDIBbyRTT(), %s\n", e->m_strText.GetString());
    return FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL CGLWnd::RecreateDIBbyScreenCopy(CDC* pMemDC) {
  if (g_nFailingMethods & 2) return FALSE;
  if (!m_pRenderContext || !GetSafeHwnd()) return FALSE;
  const BOOL wasVisible = IsWindowVisible();
  // The pixels of a hidden window are undefined in OpenGL, so the window is shown for the drawing
  // without being activated. It is hidden again after the catch blocks, hence on failure too.
  if (!wasVisible) ShowWindow(SW_SHOWNA);
  BOOL ok = FALSE;
  try {
    CProxyBarGraph progress;
    progress.SetProgress(20, 100);
    CGLContext context(m_DC.GetSafeHdc(), m_hRC, TRUE);
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    glViewport(0, 0, w, h);
    if (m_pRenderContext->DrawScene(w, h, FALSE, 0, FALSE, FALSE, 0)) {
      progress.SetProgress(40, 100);
      const int w4 = (w + 3) / 4 * 4;
      std::vector<BYTE> buffer(static_cast<size_t>(h) * w4 * 3);
      // DrawScene was called without swapping, so the finished picture is still in the back
      // buffer.
      glReadBuffer(GL_BACK);
      ResetPixelStore();
      ResetPixelTransfer();
      CBitmap* bitmap = pMemDC->GetCurrentBitmap();
      BITMAP bm{};
      // The fast way copies whole rows of blue, green and red bytes, and therefore needs exactly
      // the layout CreatePageDIB makes: 24 bits, one plane and the rounded width. Any other bitmap
      // is filled pixel by pixel below.
      if (bitmap && bitmap->GetBitmap(&bm) && bm.bmBitsPixel == 24 && bm.bmPlanes == 1 && bm.bmWidth == w4 &&
          bm.bmHeight == h) {
        ok = TRUE;
        for (int i = 0; i < h && ok; ++i) {
          // OpenGL counts rows from the bottom, so they are stored in reverse: with h = 600, row 0
          // goes to buffer row 599. As w4 * 3 is a multiple of four, the default pack alignment
          // adds no bytes beyond a row.
          glReadPixels(0, i, w4, 1, GL_BGR_EXT, GL_UNSIGNED_BYTE, &buffer[static_cast<size_t>(h - 1 - i) * w4 * 3]);
          if (glGetError()) ok = FALSE;
          // Progress is reported every 32 rows. A false answer throws, the catch-all below turns
          // that into FALSE, and RecreateReserveBitmap goes on as after any other failure.
          if (ok && i && i % 32 == 0 && !progress.SetProgress(i, h)) throw CUserException();
        }
        if (ok) ok = bitmap->SetBitmapBits(static_cast<DWORD>(buffer.size()), buffer.data()) == buffer.size();
      }
      if (!ok) {
        std::vector<BYTE> rgb(static_cast<size_t>(h) * w * 3);
        // Here the width is not rounded: 801 pixels take 2403 bytes, and the default alignment of
        // 4 would write 2404 per row and overrun the buffer. Afterwards the default is set again.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        CheckGLError();
        for (int j = 0; j < h; ++j) {
          if (j % 10 == 0 && !progress.SetProgress(j, h)) throw CUserException();
          const BYTE* row = &rgb[static_cast<size_t>(j) * w * 3];
          for (int x = 0; x < w; ++x) pMemDC->SetPixelV(x, h - 1 - j, RGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
        }
        ok = TRUE;
      }
    }
  } catch (CGLException* e) {
    SpyLogPrintf(u"ERROR: CGLWnd::RecreateDIBbyScreenCopy(), %s\n", e->m_strText.GetString());
    ok = FALSE;
  } catch (...) {
    ok = FALSE;
  }
  if (!wasVisible) ShowWindow(SW_HIDE);
  return ok;
}

BOOL CGLWnd::RecreateDIBbyMemDC(CDC* pMemDC) {
  if (g_nFailingMethods & 4) return FALSE;
  CProxyBarGraph progress;
  progress.SetProgress(5, 100);
  HGLRC hRC = nullptr;
  progress.SetProgress(25, 100);
  if (!CreateGLContext(m_pRenderContext, hRC, pMemDC, TRUE)) {
    // A context may exist even though its setup failed, and it belongs to this method.
    if (hRC) wglDeleteContext(hRC);
    return FALSE;
  }
  progress.SetProgress(100, 100);
  BOOL drawn = FALSE;
  {
    // The inner scope ends before wglDeleteContext, so the context is no longer held current when
    // it is deleted.
    CGLContext context(pMemDC->GetSafeHdc(), hRC);
    if (context.IsValid() && m_pRenderContext) {
      CRect rc;
      GetClientRect(&rc);
      glViewport(0, 0, rc.Width(), rc.Height());
      drawn = m_pRenderContext->DrawScene(rc.Width(), rc.Height(), FALSE, 0, TRUE, FALSE, 0);
      // the shared texture was made in the other context; it is bound again there
      m_pRenderContext->m_bNeedsConfigure = TRUE;
    }
  }
  wglDeleteContext(hRC);
  return drawn;
}
