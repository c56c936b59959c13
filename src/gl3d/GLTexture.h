// RGBA textures of the 3-D view: the texels (row 0 at the bottom) taken from a bitmap, with the
// non-measured points of a mask set to a colour, and bound to OpenGL as a texture object, else a
// display list replaying the upload, else an upload at every binding (the mode only degrades).
#pragma once

#include <vector>

#include "GLRef.h"
#include "Object.h"
#include "WinGL.h"
#include "WinTypes.h"

class CDIB;
class CGLCustomTextureParams;
class CKXMatrix16;
class CKXPalette;
class CMask;
class CZAxisDisplayPrefs;

struct CGLRGBATRIPLE {
  BYTE red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const CGLRGBATRIPLE&) const = default;
};

template <class TPixel>
class CGLTexture : public CObject {
 public:
  CGLTexture() = default;
  ~CGLTexture() override;
  CGLTexture(const CGLTexture&) = delete;
  CGLTexture& operator=(const CGLTexture&) = delete;

  // Size 0, no texels, no display list, no texture object (the binding mode stays).
  void Clear();
  // Width, height, count and byte count (int32 each), then the texels. Loading checks that they agree
  // and fit in the archive before allocating.
  void Serialize(CArchive& ar) override;
  // The bitmap drawn at its own size into 32-bit texels (alpha 255). FALSE for an empty bitmap or when
  // drawing fails.
  virtual BOOL LoadFromDIB(CDIB* pDIB);
  // Every texel whose mask cell is not measured takes the value (red in the low byte, alpha in the high
  // one); texture row i is mask row height - 1 - i. FALSE (and a log line) when the sizes differ.
  virtual BOOL AddMask(const CMask* pMask, DWORD dwValue);

  // Binds the texture by the current mode; 0 or a GL error code.
  GLenum Bind(int nLevel, int nInternalFormat, int nBorder);
  // glTexImage2D of the texels; the GL error.
  GLenum Upload(int nLevel, int nInternalFormat, int nBorder);
  // The image scaled to the size (GLU). FALSE, the texels unchanged, when scaling fails.
  BOOL Rescale(int nWidth, int nHeight);
  // The canvas cropped or extended: common texels keep their row and column, the others take the fill.
  void Resize(int nWidth, int nHeight, const TPixel& fill);
  // Rescaled to powers of two no larger than GL_MAX_TEXTURE_SIZE (or nMaxSize); an empty texture stays.
  BOOL ResizeToPowerOfTwo();
  BOOL ResizeToPowerOfTwo(int nMaxSize);
  // The texels changed: what GL holds of them is dropped, so the next binding uploads them again.
  void ReleaseGLObjects();

  const TPixel& At(int x, int row) const { return m_Pixels[static_cast<size_t>(row) * m_nWidth + x]; }
  TPixel& At(int x, int row) { return m_Pixels[static_cast<size_t>(row) * m_nWidth + x]; }

  GLenum m_nFormat = GL_RGBA;
  GLenum m_nType = GL_UNSIGNED_BYTE;
  std::vector<TPixel> m_Pixels;
  int m_nWidth = 0, m_nHeight = 0;
  int m_nBindMode = 0;  // 0 texture object, 1 display list, 2 upload at every binding
  int m_nListLevel = -1, m_nListFormat = 0, m_nListBorder = -1;
  BOOL m_bHasList = FALSE;
  int m_nListId = -1;
  GLuint m_nTextureName = 0;
  GLenum m_nTarget = 0;

 private:
  void BuildMipmaps(int nInternalFormat);
  void ReleaseList();
};

class CRGBATexture : public CGLTexture<CGLRGBATRIPLE> {
 public:
  // The texels into a new 32-bit bitmap of the texture's size, colours multiplied by alpha / 255.
  virtual BOOL CopyToDIB(CDIB* pDIB);
};

extern template class CGLTexture<CGLRGBATRIPLE>;

// The shared texture.
using CRGBATextureRef = Ref<CRGBATexture>;

// The shaded relief of a surface (a flat one: a blank grey-table image) in the palette's colours, taken by
// the texture; with a mask, the non-measured texels take dwNonMeasured. TRUE when the texture took it.
BOOL MakeShadedTexture(const CKXMatrix16* pSurface, CGLTexture<CGLRGBATRIPLE>* pTexture, const CKXPalette* pPalette,
                       DWORD dwNonMeasured);
// The surface in the palette's 250 colours by the Z display settings; with a mask, the non-measured
// texels take dwNonMeasured.
BOOL MakeSurfaceTexture(const CKXMatrix16* pSurface, const CZAxisDisplayPrefs* pPrefs, CRGBATexture* pTexture,
                        const CKXPalette* pPalette, DWORD dwNonMeasured);
// The texture of a custom source: a studiable (kinds 0 to 2) or a picture (kind 3).
BOOL MakeCustomTexture(CRGBATexture* pTexture, const CGLCustomTextureParams* pParams, const CKXPalette* pPalette);
