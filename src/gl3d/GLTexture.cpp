/*
 * Turns surfaces and pictures into RGBA texels and hands them to OpenGL. The Make functions
 * produce a bitmap, colour it where a palette applies and pass it to LoadFromDIB; AddMask then
 * overwrites the non-measured texels. Bind delivers the texels through a texture object, a display
 * list or a plain upload, moving to the next way when one fails. The texels and GL's copy are
 * separate: Serialize, Rescale and Resize drop the copy when they replace texels, while
 * LoadFromDIB and AddMask touch the texels alone, so ReleaseGLObjects has to follow them on a
 * texture already bound.
 */
#include "GLTexture.h"

#include <cmath>
#include <memory>
#include <new>

#include "Archive.h"
#include "DIB.h"
#include "GLCustomTextureParams.h"
#include "GLDisplayList.h"
#include "GLException.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "SpyLog.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"

template <class TPixel>
CGLTexture<TPixel>::~CGLTexture() {
  // Texture names and lists belong to a GL context, so that context, or one sharing with it, has
  // to be current when the texture dies.
  ReleaseGLObjects();
}

template <class TPixel>
void CGLTexture<TPixel>::ReleaseList() {
  if (m_bHasList && m_nListId >= 0) CGLDisplayListManager::Get().Release(m_nListId);
  // Level, format and border are reset to values that stand for no list, so the next Bind in mode
  // 1 compiles a new one.
  m_bHasList = FALSE;
  m_nListId = -1;
  m_nListLevel = -1;
  m_nListFormat = 0;
  m_nListBorder = -1;
}

template <class TPixel>
void CGLTexture<TPixel>::ReleaseGLObjects() {
  ReleaseList();
  if (m_nTextureName) glDeleteTextures(1, &m_nTextureName);
  // With the name at 0, the next Bind in mode 0 creates a new object from the current texels.
  m_nTextureName = 0;
  m_nTarget = 0;
}

template <class TPixel>
void CGLTexture<TPixel>::Clear() {
  m_Pixels.clear();
  m_nWidth = m_nHeight = 0;
  ReleaseGLObjects();
}

// ---- binding -----------------------------------------------------------------------------------------
template <class TPixel>
GLenum CGLTexture<TPixel>::Upload(int nLevel, int nInternalFormat, int nBorder) {
  // The rows are packed without padding. This call takes effect at once even while a display list
  // is being compiled, and glTexImage2D reads the texels at that moment, so the list holds its own
  // copy of them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, nLevel, nInternalFormat, m_nWidth, m_nHeight, nBorder, m_nFormat, m_nType,
               m_Pixels.empty() ? nullptr : m_Pixels.data());
  // GL keeps an error until it is asked for, so one left pending by earlier calls is reported here
  // too.
  return glGetError();
}

template <class TPixel>
void CGLTexture<TPixel>::BuildMipmaps(int nInternalFormat) {
  try {
    // Popping restores the filters set here but not the images, which attribute pushes do not
    // save; the filters that Bind sets afterwards are the ones that count. A GL exception is
    // swallowed because the texture can do without mipmaps: Bind chooses a filter that does not
    // read them.
    GLAttribGuard all(GL_ALL_ATTRIB_BITS);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    if (m_nWidth > 0 && m_nHeight > 0)
      gluBuild2DMipmaps(GL_TEXTURE_2D, nInternalFormat, m_nWidth, m_nHeight, m_nFormat, m_nType, m_Pixels.data());
    all.Pop();
  } catch (CGLException*) {
  }
}

// Each fallback raises m_nBindMode before calling Bind again, so the recursion ends in mode 2 at
// the latest. The new mode stays for later bindings; a texture whose object cannot be created does
// not try again.
template <class TPixel>
GLenum CGLTexture<TPixel>::Bind(int nLevel, int nInternalFormat, int nBorder) {
  switch (m_nBindMode) {
    case 0: {
      if (m_nTextureName != 0 && (m_nTarget == GL_TEXTURE_1D || m_nTarget == GL_TEXTURE_2D)) {
        glBindTexture(m_nTarget, m_nTextureName);
        if (glGetError() == GL_NO_ERROR) return 0;
        SpyLogWrite(u"WARNING: unable to bind 2D texture");
        ReleaseGLObjects();
        m_nBindMode = 1;
        return Bind(nLevel, nInternalFormat, nBorder);
      }
      try {
        // Keeps the enabling of GL_TEXTURE_2D and the bindings made during creation from leaking
        // into the caller's state.
        GLAttribGuard guard(GL_ENABLE_BIT | GL_TEXTURE_BIT);
        glEnable(GL_TEXTURE_2D);
        if (m_nTextureName) glDeleteTextures(1, &m_nTextureName);
        m_nTextureName = 0;
        glGenTextures(1, &m_nTextureName);
        if (glGetError() != GL_NO_ERROR || m_nTextureName == 0) {
          SpyLogWrite(u"WARNING: unable to generate 2D texture in video memory");
          m_nTextureName = 0;
          m_nTarget = 0;
          m_nBindMode = 1;
          // Popped before the fallback binds; a later pop would restore the old binding over the
          // new one. The same holds for the failure below.
          guard.Pop();
          return Bind(nLevel, nInternalFormat, nBorder);
        }
        m_nTarget = GL_TEXTURE_2D;
        glBindTexture(GL_TEXTURE_2D, m_nTextureName);
        if (glGetError() != GL_NO_ERROR) {
          SpyLogWrite(u"WARNING: unable to bind 2D texture at creation");
          ReleaseGLObjects();
          m_nBindMode = 1;
          guard.Pop();
          return Bind(nLevel, nInternalFormat, nBorder);
        }
        // The mipmaps come first: GLU may scale the image to powers of two, and the upload below
        // then puts the texels at their own size into nLevel.
        BuildMipmaps(nInternalFormat);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        // GL's default minifying filter needs a complete set of mipmaps; plain linear filtering
        // needs just the base level.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        Upload(nLevel, nInternalFormat, nBorder);
        guard.Pop();
      } catch (CGLException* e) {
        return e->m_nCode;
      }
      // The pop has restored the binding from before, so the new object is not bound yet; this
      // call takes the short path above and binds it.
      return Bind(nLevel, nInternalFormat, nBorder);
    }
    case 1: {
      // A list replays one fixed upload, so it serves only the level, format and border it was
      // compiled with.
      if (m_bHasList && m_nListLevel == nLevel && m_nListFormat == nInternalFormat && m_nListBorder == nBorder) {
        glCallList(static_cast<GLuint>(m_nListId));
        return glGetError();
      }
      // another level, format or border compiles again into the same id
      if (!m_bHasList || m_nListId < 0) m_nListId = CGLDisplayListManager::Get().Allocate();
      if (m_nListId >= 0) glNewList(static_cast<GLuint>(m_nListId), GL_COMPILE);
      // The id is tested first, so the GL error is read just when glNewList was really called.
      if (m_nListId < 0 || glGetError() != GL_NO_ERROR) {
        SpyLogWrite(u"WARNING: Unable to use compile display list, DL disabled for this time");
        m_nBindMode = 2;
        return Bind(nLevel, nInternalFormat, nBorder);
      }
      const GLenum nUpload = Upload(nLevel, nInternalFormat, nBorder);
      glEndList();
      const GLenum nEnd = glGetError();
      // Set even when the upload failed, so that the id is reused by the next compilation and
      // given back by ReleaseList.
      m_bHasList = TRUE;
      if (nUpload == GL_NO_ERROR && nEnd == GL_NO_ERROR) {
        m_nListLevel = nLevel;
        m_nListFormat = nInternalFormat;
        m_nListBorder = nBorder;
        // compiling does not load the texture: this binding needs it too
        glCallList(static_cast<GLuint>(m_nListId));
        glGetError();
      }
      return 0;
    }
    case 2:
      return Upload(nLevel, nInternalFormat, nBorder);
    default:
      return 0;
  }
}

// ---- archive -----------------------------------------------------------------------------------------
template <class TPixel>
void CGLTexture<TPixel>::Serialize(CArchive& ar) {
  static_assert(sizeof(TPixel) == 4);
  if (ar.IsStoring()) {
    const INT32 count = static_cast<INT32>(m_Pixels.size());
    ar << INT32(m_nWidth) << INT32(m_nHeight) << count << INT32(4 * count);
    // Written channel by channel, so the file does not depend on how the structure lies in memory.
    for (const TPixel& p : m_Pixels) ar << p.red << p.green << p.blue << p.alpha;
    return;
  }
  INT32 w = 0, h = 0, count = 0, bytes = 0;
  ar >> w >> h;
  count = ar.ReadInRange<INT32>(0, INT32_MAX, CArchiveException::genericException);
  ar >> bytes;
  // Multiplied in 64 bits: in 32 bits, 65536 x 65536 would wrap to 0 and agree with a count of 0.
  if (w < 0 || h < 0 || static_cast<long long>(w) * h != count ||
      static_cast<long long>(count) * 4 != bytes)
    AfxThrowArchiveException(CArchiveException::genericException);
  ar.CheckRemaining(static_cast<ULONGLONG>(bytes));
  // Read into a separate vector and swapped in at the end, so an archive that throws midway leaves
  // the texture as it was.
  std::vector<TPixel> pixels(static_cast<size_t>(count));
  for (TPixel& p : pixels) ar >> p.red >> p.green >> p.blue >> p.alpha;
  m_Pixels.swap(pixels);
  m_nWidth = w;
  m_nHeight = h;
  ReleaseGLObjects();
}

// ---- size --------------------------------------------------------------------------------------------
template <class TPixel>
BOOL CGLTexture<TPixel>::Rescale(int nWidth, int nHeight) {
  // The same size succeeds before the other tests, so it needs neither texels nor a GL context.
  if (nWidth == m_nWidth && nHeight == m_nHeight) return TRUE;
  if (nWidth <= 0 || nHeight <= 0 || m_Pixels.empty()) return FALSE;
  // GLU reads the pixel-store state of the current context
  if (!wglGetCurrentContext()) return FALSE;
  try {
    // Allocated before the client attributes are pushed; if memory runs out here, nothing is left
    // on GL's stack.
    std::vector<TPixel> scaled(static_cast<size_t>(nWidth) * nHeight);
    // GLU reads the source by the unpack settings and writes the result by the pack settings. A
    // row length or skip left by other code would shift the rows or run past the vectors, so both
    // sets are put to plain packed rows.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum a : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) glPixelStorei(a, 1);
    for (GLenum z : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                     GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES})
      glPixelStorei(z, 0);
    const GLint e = gluScaleImage(m_nFormat, m_nWidth, m_nHeight, m_nType, m_Pixels.data(), nWidth, nHeight, m_nType,
                                  scaled.data());
    glPopClientAttrib();
    if (e != 0) {
      // the texels stay as they were, at their own size
      SpyLogPrintf(u"ERROR: CGLTexture<CGLRGBATRIPLE>::Rescale() from %dx%d to %dx%d, \"%s\"\n", m_nWidth, m_nHeight,
                   nWidth, nHeight, gluErrorUnicodeStringEXT(static_cast<GLenum>(e)));
      return FALSE;
    }
    m_Pixels.swap(scaled);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  ReleaseGLObjects();
  return TRUE;
}

template <class TPixel>
void CGLTexture<TPixel>::Resize(int nWidth, int nHeight, const TPixel& fill) {
  nWidth = std::max(nWidth, 0);
  nHeight = std::max(nHeight, 0);
  std::vector<TPixel> pixels(static_cast<size_t>(nWidth) * nHeight, fill);
  // The part common to both sizes. From 4 x 3 to 2 x 5, w is 2 and h is 3: columns 0 and 1 of rows
  // 0 to 2 are copied, and rows 3 and 4 keep the fill. As row 0 is the bottom, a taller canvas
  // grows at the top.
  const int w = std::min(nWidth, m_nWidth), h = std::min(nHeight, m_nHeight);
  for (int r = 0; r < h; ++r)
    std::copy_n(m_Pixels.begin() + static_cast<std::ptrdiff_t>(r) * m_nWidth, w,
                pixels.begin() + static_cast<std::ptrdiff_t>(r) * nWidth);
  m_Pixels.swap(pixels);
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  ReleaseGLObjects();
}

template <class TPixel>
BOOL CGLTexture<TPixel>::ResizeToPowerOfTwo() {
  GLint nMax = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &nMax);
  if (glGetError() != GL_NO_ERROR) nMax = 0;
  // 256 stands in when the query fails or gives nothing.
  return ResizeToPowerOfTwo(nMax > 0 ? nMax : 256);
}

template <class TPixel>
BOOL CGLTexture<TPixel>::ResizeToPowerOfTwo(int nMaxSize) {
  if (m_nWidth <= 0 || m_nHeight <= 0) return TRUE;
  // Cuts the side to nMaxSize, then rounds up to a power of two: with a limit of 1024, 300 becomes
  // 512 and 5000 becomes 1024. The limit should itself be a power of two, since the rounding comes
  // after the cut.
  auto side = [nMaxSize](int n) {
    const int limit = std::max(1, std::min(n, nMaxSize));
    int p = 1;
    while (p < limit) p <<= 1;
    return p;
  };
  return Rescale(side(m_nWidth), side(m_nHeight));
}

template <class TPixel>
BOOL CGLTexture<TPixel>::LoadFromDIB(CDIB* pDIB) {
  if (!pDIB || pDIB->Width() <= 0 || pDIB->Height() <= 0) return FALSE;
  const int w = pDIB->Width(), h = pDIB->Height();
  // Drawing into a 32-bit bitmap leaves the conversion of other depths and colour tables to GDI,
  // so the loop below has one layout to read.
  std::unique_ptr<CDIB> section(NewDIB(w, h, 32));
  if (!section) return FALSE;
  CDC screen, mem;
  screen.CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!mem.CreateCompatibleDC(&screen)) return FALSE;
  CBitmap* old = mem.SelectObject(section.get());
  const BOOL drawn = pDIB->DrawInRect(&mem, 0, 0, w, h);
  // GDI does not delete a bitmap while it is selected into a device context, so the old one goes
  // back before any return.
  mem.SelectObject(old);
  if (!drawn) return FALSE;
  std::vector<TPixel> pixels;
  try {
    pixels.resize(static_cast<size_t>(w) * h);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  // both bottom-up: memory row r is texture row r
  for (int r = 0; r < h; ++r) {
    const BYTE* src = section->GetPixelAddress(0, r);
    TPixel* dst = pixels.data() + static_cast<size_t>(r) * w;
    for (int x = 0; x < w; ++x, src += 4) {
      // A 32-bit bitmap stores blue, green, red and an unused byte; that byte carries no opacity,
      // so alpha is set to opaque.
      dst[x].red = src[2];
      dst[x].green = src[1];
      dst[x].blue = src[0];
      dst[x].alpha = 255;
    }
  }
  m_Pixels.swap(pixels);
  m_nWidth = w;
  m_nHeight = h;
  return TRUE;
}

template <class TPixel>
BOOL CGLTexture<TPixel>::AddMask(const CMask* pMask, DWORD v) {
  if (!pMask || pMask->GetNx() != m_nWidth || pMask->GetNy() != m_nHeight) {
    SpyLogWrite(u"ERROR: CGLTexture::AddMask(), masque et texture de tailles différentes !");
    return FALSE;
  }
  TPixel value;
  // For example, 0x00FFFFFF gives 255 for red, green and blue and 0 for alpha: a white that is
  // fully transparent.
  value.red = BYTE(v & 0xFF);
  value.green = BYTE((v >> 8) & 0xFF);
  value.blue = BYTE((v >> 16) & 0xFF);
  value.alpha = BYTE(v >> 24);
  // The mask counts its rows from the other end: with a height of 4, texture row 0 reads mask row
  // 3.
  for (int i = 0; i < m_nHeight; ++i)
    for (int x = 0; x < m_nWidth; ++x)
      if (pMask->Cell(x, m_nHeight - 1 - i) == MASK_NOT_MEASURED) m_Pixels[static_cast<size_t>(i) * m_nWidth + x] = value;
  return TRUE;
}

// The member definitions are in this source file, so a further pixel type needs its own
// instantiation here.
template class CGLTexture<CGLRGBATRIPLE>;

BOOL CRGBATexture::CopyToDIB(CDIB* pDIB) {
  if (!pDIB || m_nWidth <= 0 || m_nHeight <= 0 || !pDIB->Create(m_nWidth, m_nHeight, 32)) return FALSE;
  // texture row i is the i-th memory row of the bottom-up bitmap, that is image row height - 1 - i
  for (int i = 0; i < m_nHeight; ++i) {
    BYTE* dst = pDIB->GetPixelAddress(0, i);
    if (!dst) return FALSE;
    for (int x = 0; x < m_nWidth; ++x, dst += 4) {
      const CGLRGBATRIPLE& p = At(x, i);
      // Integer arithmetic that rounds down: blue 200 with alpha 128 gives 25600 / 255 = 100. The
      // opacity survives just in the darkened colours, as the fourth byte is 0.
      dst[0] = BYTE(p.blue * p.alpha / 255);
      dst[1] = BYTE(p.green * p.alpha / 255);
      dst[2] = BYTE(p.red * p.alpha / 255);
      dst[3] = 0;
    }
  }
  return TRUE;
}

BOOL MakeShadedTexture(const CKXMatrix16* m, CGLTexture<CGLRGBATRIPLE>* pTexture, const CKXPalette* pPalette,
                       DWORD dwNonMeasured) {
  if (!m || !pTexture) return FALSE;
  std::unique_ptr<CDIB> dib(m->GetZMin() == m->GetZMax() ? NewDIB(m->GetNx(), m->GetNy(), 8)
                                                         : MakeShadedSurfaceImage(m, FALSE, nullptr, TRUE));
  if (!dib) return FALSE;
  const CMask* mask = m->GetMask();
  // Painting and palette work on the bitmap, before LoadFromDIB turns it into plain colours.
  // AddMask comes last and replaces whatever was painted at the non-measured points.
  if (mask) PaintNonMeasuredPoints(6, dib.get(), mask);
  ApplyPaletteToDIB(250, pPalette, dib.get());
  const BOOL taken = pTexture->LoadFromDIB(dib.get());
  if (taken && mask) pTexture->AddMask(mask, dwNonMeasured);
  return taken;
}

BOOL MakeSurfaceTexture(const CKXMatrix16* pSurface, const CZAxisDisplayPrefs* pPrefs, CRGBATexture* pTexture,
                        const CKXPalette* pPalette, DWORD dwNonMeasured) {
  if (!pSurface || !pPrefs || !pTexture) return FALSE;
  std::unique_ptr<CDIB> image(MakeSurfaceImage(pPrefs, 1, 1, nullptr, 0, 0, pSurface));
  if (!image) return FALSE;
  // The palette has to be applied before loading, since the texels keep colours and no palette
  // indices.
  ApplyPaletteToDIB(250, pPalette, image.get());
  if (!pTexture->LoadFromDIB(image.get())) return FALSE;
  if (const CMask* mask = pSurface->GetMask()) pTexture->AddMask(mask, dwNonMeasured);
  return TRUE;
}

BOOL MakeCustomTexture(CRGBATexture* pTexture, const CGLCustomTextureParams* pParams, const CKXPalette* pPalette) {
  if (!pTexture || !pParams) return FALSE;
  if (pParams->m_nKind >= 0 && pParams->m_nKind <= 2) {
    if (!pParams->m_pStudiable) return FALSE;
    CZAxisDisplayPrefs prefs;
    InitZAxisDisplayPrefs(pParams->m_pStudiable, prefs);
    // The mask colour has alpha 0, so a surface drawn with the alpha test shows holes at the
    // non-measured points.
    return MakeSurfaceTexture(pParams->m_pStudiable, &prefs, pTexture, pPalette, 0x00FFFFFF);
  }
  if (pParams->m_nKind == 3) {
    CBitmap bitmap;
    if (!pParams->MakeBitmap(&bitmap, pPalette)) return FALSE;
    // Detach takes the handle out of the CBitmap, whose destructor would otherwise delete the
    // picture that dib is using.
    CDIB dib(static_cast<HBITMAP>(bitmap.Detach()));
    return pTexture->LoadFromDIB(&dib);
  }
  return FALSE;
}
