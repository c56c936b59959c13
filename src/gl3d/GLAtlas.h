// Small textures (the glyphs of the bitmap font) packed into one atlas texture. Places are fractions of
// the atlas size; the atlas grows by doubling its smaller side, which halves the fractions along it.
#pragma once

#include <vector>

#include "GLTexture.h"

struct CGLAtlasEntry {
  int nIndex = 0;
  float vMin = 0, uMin = 0, vMax = 0, uMax = 0;
};

template <class TTexture>
class CGLAtlas {
 public:
  int m_nMaxSize = 1024;  // texels, each side
  int m_nMargin = 1;      // texels between places
  TTexture m_Texture;
  std::vector<CGLAtlasEntry> m_Entries;
};

// Places the texture in the atlas (made or grown as needed, new texels take the fill value) and gives
// its index. FALSE when it does not fit in the maximum size.
BOOL AddTexture(CGLAtlas<CRGBATexture>& atlas, const CRGBATexture& texture, int& nIndex, const CGLRGBATRIPLE& fill);
// An entry that takes no texels (a glyph with nothing to draw): the next index, its rectangle the
// size from the atlas origin.
BOOL AddEmpty(CGLAtlas<CRGBATexture>& atlas, const SIZE& size, int& nIndex);
// The rectangle of the entry with that index (fractions of the atlas); FALSE when there is none.
BOOL Find(const CGLAtlas<CRGBATexture>& atlas, int nIndex, float& vMin, float& uMin, float& vMax, float& uMax);
// The entries go; the texture keeps its size and texels.
void Clear(CGLAtlas<CRGBATexture>& atlas);
