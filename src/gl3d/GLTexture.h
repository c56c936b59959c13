// RGBA textures of the 3-D view: the texels (row 0 at the bottom) taken from a bitmap, with the
// non-measured points of a mask set to a colour. The upload to OpenGL is not part of this yet.
#pragma once

#include <vector>

#include "Object.h"
#include "WinTypes.h"

class CDIB;
class CKXMatrix16;
class CKXPalette;
class CMask;

using GLenum = UINT;
constexpr GLenum GL_RGBA = 0x1908;
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;

struct CGLRGBATRIPLE {
  BYTE red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const CGLRGBATRIPLE&) const = default;
};

template <class TPixel>
class CGLTexture : public CObject {
 public:
  CGLTexture() = default;
  ~CGLTexture() override = default;

  // size 0, no texels
  void Clear() {
    m_Pixels.clear();
    m_nWidth = m_nHeight = 0;
  }
  // The bitmap drawn at its own size into 32-bit texels (alpha 255). FALSE for an empty bitmap or when
  // drawing fails.
  virtual BOOL LoadFromDIB(CDIB* pDIB);
  // Every texel whose mask cell is not measured takes the value (red in the low byte, alpha in the high
  // one); texture row i is mask row height - 1 - i. FALSE (and a log line) when the sizes differ.
  virtual BOOL AddMask(const CMask* pMask, DWORD dwValue);

  const TPixel& At(int x, int row) const { return m_Pixels[static_cast<size_t>(row) * m_nWidth + x]; }

  GLenum m_nFormat = GL_RGBA;
  GLenum m_nType = GL_UNSIGNED_BYTE;
  std::vector<TPixel> m_Pixels;
  int m_nWidth = 0, m_nHeight = 0;
};

class CRGBATexture : public CGLTexture<CGLRGBATRIPLE> {};

extern template class CGLTexture<CGLRGBATRIPLE>;

// The shaded relief of a surface (a flat one: a blank grey-table image) in the palette's colours, taken by
// the texture; with a mask, the non-measured texels take dwNonMeasured. TRUE when the texture took it.
BOOL MakeShadedTexture(const CKXMatrix16* pSurface, CGLTexture<CGLRGBATRIPLE>* pTexture, const CKXPalette* pPalette,
                       DWORD dwNonMeasured);
