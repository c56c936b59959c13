/*
 * Provides the Win32 pixel format calls and WGL on top of Qt's OpenGL or, where Qt can create no
 * context, of EGL. Drawing goes into a framebuffer object that a context keeps for each drawable;
 * wglMakeCurrent binds it, and SwapBuffers, or QglFinish for a drawable without a window, reads it
 * back into the pixels of the device context. Callers set a pixel format, create a context and
 * make it current, in that order. Formats, contexts and p-buffers are held in tables for the whole
 * process, while the current pair belongs to a thread.
 */
#include "WinGL.h"

#include <dlfcn.h>

// EGL without Xlib's headers (their macros clash with Qt's and ours).
#define EGL_NO_X11
#define MESA_EGL_NO_X11_HEADERS
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "AppGui.h"
#include "DC.h"
#include "DCInternal.h"
#include "FileSystem.h"
#include "WinError.h"
#include "Wnd.h"
#include "WndImpl.h"

// The real entry points below; the system's code reaches them through the wrappers.
#undef glFinish
#undef glReadBuffer
#undef glDrawBuffer
#undef glGenTextures

namespace {

// ---- pixel formats ---------------------------------------------------------------------------------------
struct Format {
  PIXELFORMATDESCRIPTOR pfd;
  // Whether WglCreatePbuffer takes this format; the descriptor's flags have no bit for it.
  bool pbuffer;
  int acceleration;
};

// The shifts describe a pixel as 0xAARRGGBB. Fields not set here stay zero, so stencil and
// auxiliary buffers are reported as absent. The 24 depth bits agree with the renderbuffer BindFbo
// makes.
PIXELFORMATDESCRIPTOR Describe(DWORD flags, BYTE colourBits, BYTE alphaBits) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  p.nVersion = 1;
  p.dwFlags = flags;
  p.iPixelType = PFD_TYPE_RGBA;
  p.cColorBits = colourBits;
  p.cRedBits = p.cGreenBits = p.cBlueBits = 8;
  p.cRedShift = 16;
  p.cGreenShift = 8;
  p.cBlueShift = 0;
  p.cAlphaBits = alphaBits;
  p.cAlphaShift = alphaBits ? 24 : 0;
  p.cDepthBits = 24;
  p.iLayerType = PFD_MAIN_PLANE;
  return p;
}

// 1: a double-buffered window (also a p-buffer); 2: a 24-bit bitmap.
const std::vector<Format>& Formats() {
  // A format's number is its index here plus one. ChoosePixelFormat answers 1 and 2 as plain
  // numbers, so the order of the entries must stay.
  static const std::vector<Format> table = {
      {Describe(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, 32, 8), true, WGL_FULL_ACCELERATION_ARB},
      {Describe(PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL | PFD_SUPPORT_GDI | PFD_GENERIC_FORMAT, 24, 0), false,
       WGL_NO_ACCELERATION_ARB},
  };
  return table;
}
int FormatCount() { return static_cast<int>(Formats().size()); }

// ---- device contexts -------------------------------------------------------------------------------------
std::shared_ptr<gdi::DCData> DCOf(HDC hdc) { return hdc ? gdi::GetDC_(hdc) : nullptr; }

CWnd* WindowOf(HDC hdc) {
  CDC* dc = CDC::FromHandle(hdc);
  return dc ? dc->m_pWnd : nullptr;
}

// A window's pixel format and framebuffer outlive its device contexts.
const void* KeyOf(HDC hdc) {
  // Two contexts of one window give the same key; a memory context without a window stands for
  // itself.
  CWnd* w = WindowOf(hdc);
  return w ? static_cast<const void*>(w) : static_cast<const void*>(hdc);
}

// The pixels a DC shows: a window's surface image, else its selected bitmap.
struct Target {
  gdi::BitmapData* bm = nullptr;
  QImage* image = nullptr;
  int w = 0, h = 0;
};

// Finds what GL output for this DC ends up in. The pointers are borrowed from the DC's data and a
// resize can change the pixels behind them, so callers take a fresh Target each time. A size of
// zero means there is nothing to draw on, and BindFbo then refuses.
Target TargetOf(HDC hdc) {
  Target t;
  auto d = DCOf(hdc);
  if (!d) return t;
  t.bm = d->Bitmap();
  if (!t.bm) return t;
  t.image = t.bm->image;
  // A window resized since its context was taken: its surface follows the window before GL draws on it.
  if (CWnd* wnd = WindowOf(hdc))
    if (QWndImpl* p = wnd->QImpl(); p && t.image == &p->surface) {
      // The bitmap record holds its own copy of the image's size, stride and pixel pointer, so
      // these are taken again once the surface has followed the window.
      p->EnsureSurface();
      t.bm->w = t.image->width();
      t.bm->h = t.image->height();
      t.bm->stride = static_cast<int>(t.image->bytesPerLine());
      t.bm->bits = t.image->bits();
    }
  t.w = t.image ? t.image->width() : t.bm->w;
  t.h = t.image ? t.image->height() : t.bm->h;
  return t;
}

// The format chosen for a drawable, by KeyOf. No entry means none has been set, which
// GetPixelFormat reports as 0.
std::map<const void*, int>& PixelFormats() {
  static std::map<const void*, int> m;
  return m;
}

// ---- contexts --------------------------------------------------------------------------------------------
struct Fbo {
  // Zero names mean not created yet. The size is the one the storage was made for, and BindFbo
  // compares it with the drawable's.
  GLuint fbo = 0, colour = 0, depth = 0;
  int w = 0, h = 0;
};

// Holds either a Qt context with its surface or an EGL context. The helpers below tell the two
// apart by whether gl is set.
struct Context {
  std::unique_ptr<QOffscreenSurface> surface;
  std::unique_ptr<QOpenGLContext> gl;
  EGLContext egl = EGL_NO_CONTEXT;
  // Framebuffer objects are not shared within a share group, so each context needs its own for a
  // drawable, found by KeyOf.
  std::map<const void*, Fbo> fbos;
  // Cleared again when the context becomes a spare, so its next owner also starts with a viewport
  // covering the drawable.
  bool viewportSet = false;
};

std::map<HGLRC, std::unique_ptr<Context>>& Contexts() {
  static std::map<HGLRC, std::unique_ptr<Context>> m;
  return m;
}
// Handles are running numbers, not addresses: a spare context comes back under a new number, and a
// deleted handle is no longer found.
std::uintptr_t g_nextContext = 0x100;
// Contexts given back. Destroying one context of the share group makes Mesa (22) crash later in a
// display list of another, so they live until the program ends and a new handle takes a spare one,
// its state back at the defaults a new context has: every context keeps those pushed at the bottom of
// its attribute stacks from its creation on.
std::vector<std::unique_ptr<Context>>& SpareContexts() {
  // Allocated and not deleted, because a static vector would destroy its contexts at exit.
  static auto* spare = new std::vector<std::unique_ptr<Context>>;
  return *spare;
}

// What the last wglMakeCurrent on this thread set. Qt can make another context current without
// changing these, so FboBound also asks the library.
thread_local HDC t_dc = nullptr;
thread_local HGLRC t_rc = nullptr;

Context* ContextOf(HGLRC rc) {
  auto it = Contexts().find(rc);
  return it == Contexts().end() ? nullptr : it->second.get();
}

QSurfaceFormat WantedFormat() {
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  f.setRedBufferSize(8);
  f.setGreenBufferSize(8);
  f.setBlueBufferSize(8);
  f.setAlphaBufferSize(8);
  f.setDepthBufferSize(24);
  // One buffer is enough, since pictures leave through CopyToTarget and not by swapping this
  // surface.
  f.setSwapBehavior(QSurfaceFormat::SingleBuffer);
  return f;
}

// Every context shares with this one, which lives as long as the program (deleting it after the
// application object has gone is unsafe).
QOpenGLContext* ShareRoot() {
  // Tried once; a failure is remembered as null and makes ChooseBackend turn to EGL.
  static QOpenGLContext* root = [] {
    auto* c = new QOpenGLContext;
    c->setFormat(WantedFormat());
    if (!c->create()) {
      delete c;
      return static_cast<QOpenGLContext*>(nullptr);
    }
    return c;
  }();
  return root;
}

// Without a display the toolkit has no OpenGL (its offscreen platform reaches GL through an X server
// only): the contexts are then taken from EGL on Mesa's surfaceless platform. Both draw into the same
// framebuffer objects, so a picture does not depend on where it was drawn.
struct EglRoot {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  EGLContext root = EGL_NO_CONTEXT;
};

const EglRoot* Egl() {
  // Also tried once, with a null result remembered. The client extensions are queried without a
  // display, because they tell whether a surfaceless display can be asked for at all.
  static const EglRoot* egl = []() -> const EglRoot* {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !std::strstr(client, "EGL_MESA_platform_surfaceless")) return nullptr;
    // A batch run writes its outputs only: no shader cache in the user's folder (nor the look-up of
    // the user's account that finds it).
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return nullptr;
    auto* e = new EglRoot;
    e->display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // EGL starts out bound to OpenGL ES, so desktop OpenGL is chosen before the root context is
    // created. The binding belongs to the calling thread, which is why MakeCurrent sets it again.
    if (e->display == EGL_NO_DISPLAY || !eglInitialize(e->display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
      delete e;
      return nullptr;
    }
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                             EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_NONE};
    EGLint n = 0;
    if (!eglChooseConfig(e->display, wanted, &e->config, 1, &n) || n < 1) e->config = nullptr;  // no config: the FBOs decide
    e->root = eglCreateContext(e->display, e->config, EGL_NO_CONTEXT, nullptr);
    if (e->root == EGL_NO_CONTEXT) {
      delete e;
      return nullptr;
    }
    return e;
  }();
  return egl;
}

enum class Backend { None, Toolkit, Egl };
// Stays None until the first wglCreateContext. Code that may run earlier reads this variable and
// so does not trigger the choice.
Backend g_backend = Backend::None;

// Chosen with the first context, once the application object exists.
Backend ChooseBackend() {
  // The first call settles both the static and g_backend. Egl() is reached only if Qt could not
  // create its root context.
  static const Backend b = g_backend = ShareRoot() ? Backend::Toolkit : Egl() ? Backend::Egl : Backend::None;
  return b;
}

bool MakeCurrent(Context& c) {
  if (c.gl) return c.gl->makeCurrent(c.surface.get());
  // No surface is bound here, so there is nothing to draw on until a framebuffer object is bound,
  // which wglMakeCurrent does next.
  return eglBindAPI(EGL_OPENGL_API) && eglMakeCurrent(Egl()->display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.egl);
}

void DoneCurrent(Context& c) {
  if (c.gl)
    c.gl->doneCurrent();
  else
    eglMakeCurrent(Egl()->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Asks the library itself, since t_rc does not notice when other code switches contexts.
bool IsCurrent(const Context& c) {
  return c.gl ? QOpenGLContext::currentContext() == c.gl.get() : eglGetCurrentContext() == c.egl;
}

// The context current when a call began, made current again when it ends.
struct PreviousContext {
  // The order of the members matters: surface is read from gl.
  QOpenGLContext* gl = QOpenGLContext::currentContext();
  QSurface* surface = gl ? gl->surface() : nullptr;
  EGLContext egl = g_backend == Backend::Egl ? eglGetCurrentContext() : EGL_NO_CONTEXT;
  // except names a context that must not become current again; wglDeleteContext passes the one it
  // is turning into a spare.
  void Restore(const Context* except = nullptr) const {
    if (gl && surface && (!except || except->gl.get() != gl)) gl->makeCurrent(surface);
    if (egl != EGL_NO_CONTEXT && (!except || except->egl != egl))
      eglMakeCurrent(Egl()->display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl);
  }
};

// Qt looks names up through its current context and gives null without one, whereas EGL needs
// none.
void* ProcAddress(const char* name) {
  if (g_backend == Backend::Egl) return reinterpret_cast<void*>(eglGetProcAddress(name));
  QOpenGLContext* c = QOpenGLContext::currentContext();
  return c ? reinterpret_cast<void*>(c->getProcAddress(name)) : nullptr;
}

// The entry points past OpenGL 1.1, taken once a context is current (Mesa's are the same in every one).
struct Calls {
  PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage = nullptr;
  PFNGLUSEPROGRAMPROC glUseProgram = nullptr;
  PFNGLBINDBUFFERPROC glBindBuffer = nullptr;
  // While this is false, GL() looks the entry points up again at every call, so a first call made
  // without a current context does not settle the matter.
  bool complete = false;
};

const Calls& GL() {
  static Calls c;
  if (!c.complete) {
    auto take = [](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(ProcAddress(name));
      return fn != nullptr;
    };
    // A single & runs every take even after one has failed, so the pointers that do exist are
    // filled; && would stop at the first missing one.
    c.complete = take(c.glGenFramebuffers, "glGenFramebuffers") & take(c.glDeleteFramebuffers, "glDeleteFramebuffers") &
                 take(c.glBindFramebuffer, "glBindFramebuffer") &
                 take(c.glFramebufferRenderbuffer, "glFramebufferRenderbuffer") &
                 take(c.glCheckFramebufferStatus, "glCheckFramebufferStatus") &
                 take(c.glGenRenderbuffers, "glGenRenderbuffers") & take(c.glDeleteRenderbuffers, "glDeleteRenderbuffers") &
                 take(c.glBindRenderbuffer, "glBindRenderbuffer") & take(c.glRenderbufferStorage, "glRenderbufferStorage") &
                 take(c.glUseProgram, "glUseProgram") & take(c.glBindBuffer, "glBindBuffer");
  }
  return c;
}

// Needs the context that owns the framebuffer to be current, since the names mean something only
// there. Resetting b makes the next BindFbo build a new one.
void FreeFbo(const Calls* f, Fbo& b) {
  if (b.fbo) f->glDeleteFramebuffers(1, &b.fbo);
  if (b.colour) f->glDeleteRenderbuffers(1, &b.colour);
  if (b.depth) f->glDeleteRenderbuffers(1, &b.depth);
  b = Fbo{};
}

// Binds the framebuffer of the DC in the current context, (re)made at the DC's size.
bool BindFbo(Context& c, HDC hdc) {
  const Target t = TargetOf(hdc);
  if (t.w <= 0 || t.h <= 0) return false;
  const Calls* f = &GL();
  Fbo& b = c.fbos[KeyOf(hdc)];
  // Only wglMakeCurrent leads here, so a resize takes effect at the next such call: a window grown
  // from 640 x 480 to 800 x 600 then gets new storage, and the old picture is gone.
  if (!b.fbo || b.w != t.w || b.h != t.h) {
    FreeFbo(f, b);
    f->glGenFramebuffers(1, &b.fbo);
    f->glGenRenderbuffers(1, &b.colour);
    f->glGenRenderbuffers(1, &b.depth);
    f->glBindRenderbuffer(GL_RENDERBUFFER, b.colour);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, t.w, t.h);
    f->glBindRenderbuffer(GL_RENDERBUFFER, b.depth);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, t.w, t.h);
    f->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    f->glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.colour);
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, b.depth);
    if (f->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
      FreeFbo(f, b);
      // b refers into this map, so the entry goes only after FreeFbo has finished with it.
      c.fbos.erase(KeyOf(hdc));
      return false;
    }
    b.w = t.w;
    b.h = t.h;
    // a new framebuffer starts cleared, as a new window's does
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Needed for an existing framebuffer too, because wglMakeCurrent binds 0 when it releases a
  // context.
  f->glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
  ::glDrawBuffer(GL_COLOR_ATTACHMENT0);
  ::glReadBuffer(GL_COLOR_ATTACHMENT0);
  return true;
}

// The current DC's framebuffer into its pixels (a window's surface, or a bitmap).
bool CopyToTarget(HDC hdc) {
  Context* c = ContextOf(t_rc);
  // Only the pair current on this thread can be copied, since glReadPixels reads from the current
  // context.
  if (!c || hdc != t_dc) return false;
  const Target t = TargetOf(hdc);
  auto it = c->fbos.find(KeyOf(hdc));
  if (!t.bm || it == c->fbos.end()) return false;
  // The drawable may have been resized since the framebuffer was made, so only the part both have
  // is copied.
  const int w = std::min(t.w, it->second.w), h = std::min(t.h, it->second.h);
  if (w <= 0 || h <= 0) return false;
  std::vector<BYTE> rgba(static_cast<size_t>(w) * h * 4);
  const Calls* f = &GL();
  // The attribute stack does not hold the framebuffer binding, so it is saved and put back by
  // hand.
  GLint readFbo = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
  // The application's pixel transfer and packing settings also act on glReadPixels. They are saved
  // and then set to neutral values, as a scale, a bias or a row length left over would change the
  // colours or write outside the buffer's rows.
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  f->glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.fbo);
  ::glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, 0);
  glPixelTransferi(GL_MAP_COLOR, 0);
  for (GLenum s : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(s, 1.f);
  for (GLenum s : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(s, 0.f);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPopClientAttrib();
  glPopAttrib();
  f->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
  // GL row 0 is the bottom one
  gdi::Surface s(t.bm);
  for (int r = 0; r < h; ++r) {
    const BYTE* src = rgba.data() + static_cast<size_t>(r) * w * 4;
    // With t.h = 600, GL row 0 goes to row 599. If the framebuffer is only 480 high, rows 599 down
    // to 120 are written and the top ones keep their content.
    const int y = t.h - 1 - r;
    if (t.image) {
      // qRgb makes the pixel opaque, so the framebuffer's alpha does not reach the image.
      auto* dst = reinterpret_cast<QRgb*>(t.image->scanLine(y));
      for (int x = 0; x < w; ++x, src += 4) dst[x] = qRgb(src[0], src[1], src[2]);
    } else if (t.bm->bpp == 32 || t.bm->bpp == 24) {
      BYTE* dst = t.bm->Row(y);
      const int step = t.bm->bpp / 8;
      for (int x = 0; x < w; ++x, src += 4, dst += step) {
        // Bitmap bytes are in the order blue, green, red, while GL delivered red first. At 32 bits
        // the fourth byte comes from alphaOr, not from GL.
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        if (step == 4) dst[3] = BYTE(t.bm->alphaOr >> 24);
      }
    } else {
      // Other depths go through Surface, which turns the colour into a pixel value of the bitmap.
      for (int x = 0; x < w; ++x, src += 4) s.Put(x, y, s.FromColorRef(RGB(src[0], src[1], src[2])));
    }
  }
  if (CWnd* wnd = WindowOf(hdc))
    if (QWndImpl* p = wnd->QImpl()) p->ShowSurface(QRegion(0, 0, w, h));
  return true;
}

// False when another context is current, even if t_rc is set; buffer names then pass through
// unchanged.
bool FboBound() {
  Context* c = ContextOf(t_rc);
  if (!c || !IsCurrent(*c)) return false;
  GLint fbo = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
  return fbo != 0;
}

// The window buffer names, which OpenGL rejects while a framebuffer object is bound. Front and
// back both become the single colour attachment, so they are the same picture here.
bool NamesAttachment(GLenum mode) {
  switch (mode) {
    case GL_FRONT:
    case GL_BACK:
    case GL_FRONT_LEFT:
    case GL_BACK_LEFT:
    case GL_LEFT:
    case GL_FRONT_AND_BACK:
      return true;
    default:
      return false;
  }
}

// ---- p-buffers -------------------------------------------------------------------------------------------
struct PBuffer {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  // The bitmap the DC had at first, selected back before ours is deleted.
  HGDIOBJ old = nullptr;
  int w = 0, h = 0;
};
std::map<HPBUFFERARB, PBuffer>& PBuffers() {
  static std::map<HPBUFFERARB, PBuffer> m;
  return m;
}
std::uintptr_t g_nextPBuffer = 0x100;

// 300 gives 512 and 256 stays 256. The bound at 1 << 30 keeps the shift from overflowing an int.
int NextPowerOfTwo(int v) {
  int p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

const char* WglExtensionsString(HDC) {
  return "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_pbuffer WGL_ARB_render_texture";
}

// A p-buffer is a memory DC with a 32-bit bitmap selected. GL treats it like any other drawable
// without a window: it draws into a framebuffer object, and QglFinish or SwapBuffers brings the
// picture into the bitmap.
HPBUFFERARB WglCreatePbuffer(HDC hdc, int iPixelFormat, int iWidth, int iHeight, const int* attribs) {
  if (!DCOf(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (iPixelFormat < 1 || iPixelFormat > FormatCount() || !Formats()[iPixelFormat - 1].pbuffer) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  // The same limit that FormatAttribute reports. As 16384 is a power of two, rounding a side up
  // below cannot exceed it.
  if (iWidth <= 0 || iHeight <= 0 || iWidth > 16384 || iHeight > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool texture2D = false;
  // The list holds pairs of attribute and value and ends at a zero attribute; a null list is an
  // empty one.
  for (const int* a = attribs; a && a[0]; a += 2)
    if (a[0] == WGL_TEXTURE_TARGET_ARB && a[1] == WGL_TEXTURE_2D_ARB) texture2D = true;
  PBuffer pb;
  // one that can be bound as a 2-D texture has power-of-two sides
  pb.w = texture2D ? NextPowerOfTwo(iWidth) : iWidth;
  pb.h = texture2D ? NextPowerOfTwo(iHeight) : iHeight;
  pb.dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = pb.w;
  bi.bmiHeader.biHeight = pb.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  pb.bitmap = pb.dc ? CreateDIBSection(pb.dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!pb.bitmap) {
    if (pb.dc) DeleteDC(pb.dc);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pb.old = SelectObject(pb.dc, pb.bitmap);
  // Set here so that wglCreateContext and wglMakeCurrent accept this DC without the caller
  // choosing a format.
  SetPixelFormat(pb.dc, iPixelFormat, nullptr);
  auto h = reinterpret_cast<HPBUFFERARB>(g_nextPBuffer++);
  PBuffers()[h] = pb;
  return h;
}

// Hands out the same DC at each call. It stays the p-buffer's own, so releasing it only checks
// that the two belong together.
HDC WglGetPbufferDC(HPBUFFERARB h) {
  auto it = PBuffers().find(h);
  return it == PBuffers().end() ? nullptr : it->second.dc;
}

int WglReleasePbufferDC(HPBUFFERARB h, HDC hdc) {
  auto it = PBuffers().find(h);
  return it != PBuffers().end() && it->second.dc == hdc ? 1 : 0;
}

BOOL WglDestroyPbuffer(HPBUFFERARB h) {
  auto it = PBuffers().find(h);
  if (it == PBuffers().end()) return FALSE;
  // Copied out, since erasing the entry ends the life of the one in the map.
  PBuffer pb = it->second;
  PBuffers().erase(it);
  // Unbinds the DC if it is current on this thread, so that t_dc does not keep a deleted handle.
  if (t_dc == pb.dc) wglMakeCurrent(nullptr, nullptr);
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back in first.
  SelectObject(pb.dc, pb.old);
  DeleteObject(pb.bitmap);
  DeleteDC(pb.dc);
  return TRUE;
}

BOOL WglQueryPbuffer(HPBUFFERARB h, int attribute, int* value) {
  auto it = PBuffers().find(h);
  if (it == PBuffers().end() || !value) return FALSE;
  switch (attribute) {
    case WGL_PBUFFER_WIDTH_ARB:
      *value = it->second.w;
      return TRUE;
    case WGL_PBUFFER_HEIGHT_ARB:
      *value = it->second.h;
      return TRUE;
    case WGL_PBUFFER_LOST_ARB:
      *value = 0;
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

// False means an unknown format or an unknown attribute. WglChoosePixelFormat skips such an
// attribute, while WglGetPixelFormatAttribiv fails on it.
bool FormatAttribute(int format, int attribute, int* value) {
  if (format < 1 || format > FormatCount()) return false;
  const Format& f = Formats()[format - 1];
  const PIXELFORMATDESCRIPTOR& p = f.pfd;
  switch (attribute) {
    case WGL_NUMBER_PIXEL_FORMATS_ARB: *value = FormatCount(); return true;
    case WGL_DRAW_TO_WINDOW_ARB: *value = (p.dwFlags & PFD_DRAW_TO_WINDOW) != 0; return true;
    case WGL_DRAW_TO_BITMAP_ARB: *value = (p.dwFlags & PFD_DRAW_TO_BITMAP) != 0; return true;
    case WGL_DRAW_TO_PBUFFER_ARB: *value = f.pbuffer; return true;
    case WGL_ACCELERATION_ARB: *value = f.acceleration; return true;
    case WGL_SUPPORT_GDI_ARB: *value = (p.dwFlags & PFD_SUPPORT_GDI) != 0; return true;
    case WGL_SUPPORT_OPENGL_ARB: *value = (p.dwFlags & PFD_SUPPORT_OPENGL) != 0; return true;
    case WGL_DOUBLE_BUFFER_ARB: *value = (p.dwFlags & PFD_DOUBLEBUFFER) != 0; return true;
    case WGL_STEREO_ARB: *value = (p.dwFlags & PFD_STEREO) != 0; return true;
    case WGL_PIXEL_TYPE_ARB: *value = WGL_TYPE_RGBA_ARB; return true;
    case WGL_COLOR_BITS_ARB: *value = p.cColorBits; return true;
    case WGL_ALPHA_BITS_ARB: *value = p.cAlphaBits; return true;
    case WGL_DEPTH_BITS_ARB: *value = p.cDepthBits; return true;
    case WGL_STENCIL_BITS_ARB: *value = p.cStencilBits; return true;
    case WGL_AUX_BUFFERS_ARB: *value = p.cAuxBuffers; return true;
    case WGL_MAX_PBUFFER_WIDTH_ARB:
    case WGL_MAX_PBUFFER_HEIGHT_ARB: *value = f.pbuffer ? 16384 : 0; return true;
    default: return false;
  }
}

// Counts and bit depths are minima; the rest must match.
bool IsMinimum(int attribute) {
  switch (attribute) {
    case WGL_COLOR_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
    case WGL_DEPTH_BITS_ARB:
    case WGL_STENCIL_BITS_ARB:
    case WGL_AUX_BUFFERS_ARB:
      return true;
    default:
      return false;
  }
}

// Lists the fitting formats in table order, without ranking them. Asking for 16 depth bits and
// p-buffer drawing gives format 1: its 24 bits are at least 16 and its p-buffer value equals 1,
// while format 2 answers 0 there. No fit is still a success, with a count of 0. The list of float
// attributes is ignored.
BOOL WglChoosePixelFormat(HDC hdc, const int* ia, const FLOAT*, UINT nMax, int* formats, UINT* nNum) {
  if (!DCOf(hdc) || !nNum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UINT n = 0;
  for (int i = 1; i <= FormatCount(); ++i) {
    bool fits = true;
    for (const int* a = ia; fits && a && a[0]; a += 2) {
      int v = 0;
      if (!FormatAttribute(i, a[0], &v)) continue;  // nothing we tell formats apart by
      fits = IsMinimum(a[0]) ? v >= a[1] : v == a[1];
    }
    if (fits) {
      // n keeps counting past the room in formats; the count handed back is cut to nMax.
      if (formats && n < nMax) formats[n] = i;
      ++n;
    }
  }
  *nNum = std::min(n, nMax);
  return TRUE;
}

BOOL WglGetPixelFormatAttribiv(HDC hdc, int format, int, UINT n, const int* attributes, int* values) {
  if (!DCOf(hdc) || !attributes || !values) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Values before the failing attribute have already been written when this returns FALSE.
  for (UINT i = 0; i < n; ++i)
    if (!FormatAttribute(format, attributes[i], &values[i])) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  return TRUE;
}

QGLTextureNameHook g_textureHook = nullptr;

// Run before the application gets the context, so the bottom entry of both attribute stacks holds
// the defaults RestoreDefaults needs.
void SaveDefaults() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
}

// The current context's state as SaveDefaults found it, and saved again.
void RestoreDefaults() {
  GLint depth = 0;
  // A list still being compiled would record the pops below instead of carrying them out, so it is
  // ended first.
  if (glGetIntegerv(GL_LIST_INDEX, &depth), depth != 0) glEndList();
  // Pops whatever the application left pushed and, last, the entry SaveDefaults made, which brings
  // the defaults back.
  for (glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth); depth > 0; --depth) glPopAttrib();
  for (glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth); depth > 0; --depth) glPopClientAttrib();
  // Matrices are not on the attribute stacks. A matrix stack starts at depth 1 and its last entry
  // cannot be popped, so that one is set to identity. GL_MODELVIEW comes last because it is the
  // default mode.
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    const GLenum stack = mode == GL_TEXTURE      ? GL_TEXTURE_STACK_DEPTH
                         : mode == GL_PROJECTION ? GL_PROJECTION_STACK_DEPTH
                                                 : GL_MODELVIEW_STACK_DEPTH;
    for (glGetIntegerv(stack, &depth); depth > 1; --depth) glPopMatrix();
    glLoadIdentity();
  }
  const Calls* f = &GL();
  // The current program and the framebuffer binding are not on the attribute stacks either, so
  // they need calls of their own.
  f->glUseProgram(0);
  f->glBindBuffer(GL_ARRAY_BUFFER, 0);
  f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  f->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glRenderMode(GL_RENDER);
  // Old errors are dropped, or the next owner would see them; wglUseFontOutlinesW, for one, fails
  // on a pending error.
  while (glGetError() != GL_NO_ERROR) {
  }
  // The pops above used up the saved entry, and the next return of this context needs one again.
  SaveDefaults();
}

}  // namespace

// ---- pixel formats ---------------------------------------------------------------------------------------
int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
  // Only the pixel type and the bitmap flag decide; depth, colour bits and the other wishes are
  // not looked at. Colour-index formats get 0, meaning none.
  if (!DCOf(hdc) || !ppfd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (ppfd->iPixelType != PFD_TYPE_RGBA) return 0;
  return (ppfd->dwFlags & PFD_DRAW_TO_BITMAP) ? 2 : 1;
}

int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, LPPIXELFORMATDESCRIPTOR ppfd) {
  if (!DCOf(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Without a descriptor the format number is not checked and the call just answers the number of
  // formats, which callers use to enumerate from 1.
  if (ppfd) {
    if (iPixelFormat < 1 || iPixelFormat > FormatCount() || nBytes < sizeof(PIXELFORMATDESCRIPTOR)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    *ppfd = Formats()[iPixelFormat - 1].pfd;
  }
  return FormatCount();
}

BOOL SetPixelFormat(HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR*) {
  if (!DCOf(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (iPixelFormat < 1 || iPixelFormat > FormatCount()) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  // A drawable's format can be set once. emplace leaves an existing entry alone, so repeating the
  // same number succeeds and a different one is refused, also through another DC of the same
  // window.
  auto [it, added] = PixelFormats().emplace(KeyOf(hdc), iPixelFormat);
  if (!added && it->second != iPixelFormat) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  return TRUE;
}

int GetPixelFormat(HDC hdc) {
  if (!DCOf(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto it = PixelFormats().find(KeyOf(hdc));
  return it == PixelFormats().end() ? 0 : it->second;
}

// ---- contexts --------------------------------------------------------------------------------------------
HGLRC wglCreateContext(HDC hdc) {
  if (!DCOf(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!GetPixelFormat(hdc)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  // Qt needs its application object before it can create a context, so this comes before the
  // backend is chosen.
  QEnsureApplication();
  const Backend backend = ChooseBackend();
  // A spare already has its defaults restored and saved, so it only needs a new handle.
  if (!SpareContexts().empty()) {
    auto h = reinterpret_cast<HGLRC>(g_nextContext++);
    Contexts()[h] = std::move(SpareContexts().back());
    SpareContexts().pop_back();
    return h;
  }
  // Taken after ChooseBackend, because it reads g_backend to decide whether to ask EGL.
  const PreviousContext previous;
  auto c = std::make_unique<Context>();
  if (backend == Backend::Toolkit) {
    c->gl = std::make_unique<QOpenGLContext>();
    c->gl->setFormat(WantedFormat());
    c->gl->setShareContext(ShareRoot());
    // Qt drops the share context if sharing fails. That counts as an error here, since
    // wglShareLists relies on one common share group.
    if (!c->gl->create() || !c->gl->shareContext()) {
      SetLastError(ERROR_INVALID_PIXEL_FORMAT);
      return nullptr;
    }
    c->surface = std::make_unique<QOffscreenSurface>();
    c->surface->setFormat(c->gl->format());
    c->surface->create();
    if (!c->surface->isValid()) {
      SetLastError(ERROR_INVALID_PIXEL_FORMAT);
      return nullptr;
    }
  } else if (backend == Backend::Egl) {
    eglBindAPI(EGL_OPENGL_API);
    c->egl = eglCreateContext(Egl()->display, Egl()->config, Egl()->root, nullptr);
    if (c->egl == EGL_NO_CONTEXT) {
      SetLastError(ERROR_INVALID_PIXEL_FORMAT);
      return nullptr;
    }
  } else {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  // The defaults are saved while the context is untouched. Creating a context must not change the
  // current one, so it is released and the caller's is put back.
  if (MakeCurrent(*c)) {
    SaveDefaults();
    DoneCurrent(*c);
  }
  previous.Restore();
  auto h = reinterpret_cast<HGLRC>(g_nextContext++);
  Contexts()[h] = std::move(c);
  return h;
}

BOOL wglDeleteContext(HGLRC hglrc) {
  auto it = Contexts().find(hglrc);
  if (it == Contexts().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Context& c = *it->second;
  const PreviousContext previous;
  // The context has to be current for its framebuffers to be deleted and its state to be reset.
  if (MakeCurrent(c)) {
    for (auto& [key, fbo] : c.fbos) FreeFbo(&GL(), fbo);
    RestoreDefaults();
    DoneCurrent(c);
  }
  // Deleting this thread's current context leaves none current; otherwise the one that was current
  // before comes back.
  if (t_rc == hglrc) {
    t_rc = nullptr;
    t_dc = nullptr;
  } else {
    previous.Restore(&c);
  }
  c.fbos.clear();
  c.viewportSet = false;
  // Moves the context out before its map entry is erased, so the GL context itself survives.
  SpareContexts().push_back(std::move(it->second));
  Contexts().erase(it);
  return TRUE;
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  if (!hglrc) {
    if (Context* c = ContextOf(t_rc)) {
      // Unbinds the drawable's framebuffer, so the context is not left drawing into it. Releasing
      // succeeds even if nothing was current.
      if (MakeCurrent(*c)) GL().glBindFramebuffer(GL_FRAMEBUFFER, 0);
      DoneCurrent(*c);
    }
    t_rc = nullptr;
    t_dc = nullptr;
    return TRUE;
  }
  Context* c = ContextOf(hglrc);
  if (!c || !DCOf(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!GetPixelFormat(hdc)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  if (!MakeCurrent(*c) || !BindFbo(*c, hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Done once per owner of the context. Later calls keep the viewport the application set, even
  // for a drawable of another size.
  if (!c->viewportSet) {
    // a context made current the first time covers its drawable
    const Target t = TargetOf(hdc);
    glViewport(0, 0, t.w, t.h);
    c->viewportSet = true;
  }
  // Recorded only after the context and its framebuffer are both bound.
  t_rc = hglrc;
  t_dc = hdc;
  return TRUE;
}

HGLRC wglGetCurrentContext() { return t_rc; }
HDC wglGetCurrentDC() { return t_dc; }

BOOL wglShareLists(HGLRC hglrc1, HGLRC hglrc2) {
  // one share group holds every context already
  if (!ContextOf(hglrc1) || !ContextOf(hglrc2)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

PROC wglGetProcAddress(LPCSTR name) {
  if (!name) return nullptr;
  static const std::map<std::string, PROC> own = {
      {"wglGetExtensionsStringARB", reinterpret_cast<PROC>(&WglExtensionsString)},
      {"wglCreatePbufferARB", reinterpret_cast<PROC>(&WglCreatePbuffer)},
      {"wglGetPbufferDCARB", reinterpret_cast<PROC>(&WglGetPbufferDC)},
      {"wglReleasePbufferDCARB", reinterpret_cast<PROC>(&WglReleasePbufferDC)},
      {"wglDestroyPbufferARB", reinterpret_cast<PROC>(&WglDestroyPbuffer)},
      {"wglQueryPbufferARB", reinterpret_cast<PROC>(&WglQueryPbuffer)},
      {"wglChoosePixelFormatARB", reinterpret_cast<PROC>(&WglChoosePixelFormat)},
      {"wglGetPixelFormatAttribivARB", reinterpret_cast<PROC>(&WglGetPixelFormatAttribiv)},
  };
  auto it = own.find(name);
  // Our own functions come first. Any other name starting with wgl gets null and is not looked up
  // in the driver, so callers see it as unsupported.
  if (it != own.end()) return it->second;
  if (std::strncmp(name, "wgl", 3) == 0) return nullptr;
  // OpenGL functions are given out only while a context is current, under either backend.
  const bool current = g_backend == Backend::Egl ? eglGetCurrentContext() != EGL_NO_CONTEXT : QOpenGLContext::currentContext() != nullptr;
  return current ? reinterpret_cast<PROC>(ProcAddress(name)) : nullptr;
}

BOOL SwapBuffers(HDC hdc) {
  if (!DCOf(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ::glFlush();
  // Nothing is really swapped: the framebuffer is copied out and keeps its content for the next
  // frame. Fails if hdc is not the current DC.
  return CopyToTarget(hdc) ? TRUE : FALSE;
}

void QglFinish() {
  ::glFinish();
  // Without a window there may be no SwapBuffers, so finishing is when the bitmap receives the
  // picture. A window waits for its swap.
  if (t_dc && !WindowOf(t_dc)) CopyToTarget(t_dc);
}

void QglReadBuffer(GLenum mode) { ::glReadBuffer(NamesAttachment(mode) && FboBound() ? GL_COLOR_ATTACHMENT0 : mode); }

// GL_NONE and attachment names go through as they are, as does everything while no framebuffer
// object is bound.
void QglDrawBuffer(GLenum mode) { ::glDrawBuffer(NamesAttachment(mode) && FboBound() ? GL_COLOR_ATTACHMENT0 : mode); }

const WCHAR* gluErrorUnicodeStringEXT(GLenum errCode) {
  // Kept for the life of the program because callers receive a bare pointer; map entries do not
  // move when others are added. A code GLU has no text for gives an empty string.
  static std::map<GLenum, std::u16string> texts;
  auto it = texts.find(errCode);
  if (it == texts.end()) {
    const auto* s = reinterpret_cast<const char*>(gluErrorString(errCode));
    std::u16string wide;
    for (const char* p = s ? s : ""; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
    it = texts.emplace(errCode, std::move(wide)).first;
  }
  return it->second.c_str();
}

CString QGLLibraryPath() {
  // Asks the loader which library file the glGetString in use comes from; the path is empty if it
  // cannot tell.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&::glGetString), &info) || !info.dli_fname) return CString();
  return CString(QString::fromLocal8Bit(info.dli_fname).toStdU16String().c_str());
}

void QSetGLTextureNameHook(QGLTextureNameHook hook) { g_textureHook = hook; }

void QglGenTextures(GLsizei n, GLuint* textures) {
  // A hook answering false makes the call hand out zeros. OpenGL does not generate 0 as a texture
  // name, so callers can recognise the failure.
  if (g_textureHook && !g_textureHook()) {
    for (GLsizei i = 0; textures && i < n; ++i) textures[i] = 0;
    return;
  }
  ::glGenTextures(n, textures);
}
