/*
 * Packs textures by a first-fit scan: a candidate rectangle slides right past the entries it hits,
 * then drops to a new row. AddTexture drives the scan, doubles a side of the atlas until a place
 * is found, then copies the texels in and records the entry. Places are fractions of the current
 * size, so growth rescales the stored entries before the next scan.
 */
#include "GLAtlas.h"

#include <algorithm>
#include <cmath>

#include "CutoffLimits.h"
#include "Saturated.h"

namespace {

// The comparisons are strict, so rectangles that only share an edge do not overlap, and an empty
// entry at the origin blocks nothing.
bool Overlaps(double uMin, double vMin, double uMax, double vMax, const CGLAtlasEntry& e) {
  return uMin < e.uMax && e.uMin < uMax && vMin < e.vMax && e.vMin < vMax;
}

// A free place of du x dv (fractions) left of and below the entries; false when none is left.
bool FindPlace(const CGLAtlas<CRGBATexture>& atlas, double du, double dv, double place[4]) {
  if (du <= 0 || dv <= 0) return false;
  const double W = atlas.m_Texture.m_nWidth, H = atlas.m_Texture.m_nHeight, margin = atlas.m_nMargin;
  double uMin = 0, vMin = 0, uMax = du, vMax = dv;
  // A move can land on an entry this pass has already gone by, so the scan ends only after a whole
  // pass without a hit.
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t i = 0; i < atlas.m_Entries.size(); ++i) {
      const CGLAtlasEntry& e = atlas.m_Entries[i];
      if (!Overlaps(uMin, vMin, uMax, vMax, e)) continue;
      moved = true;
      // In texels this is the entry's right edge plus the margin: with W = 64, an entry ending at
      // 10/64 and a margin of 1, the candidate restarts at 11/64.
      uMin = (W * e.uMax + margin) / W;
      uMax = uMin + du;
      if (uMax > 1) {
        // the next row, below that entry, scanned from the first entry again
        vMin = (margin + H * e.vMax) / H;
        vMax = vMin + dv;
        uMin = 0;
        uMax = du;
        if (vMax > 1) return false;
        break;
      }
    }
  }
  // Needed when nothing was hit: a 100-texel texture in an empty 64-texel atlas has du = 1.56 and
  // reaches this line unmoved.
  if (uMax > 1 || vMax > 1) return false;
  place[0] = uMin;
  place[1] = vMin;
  place[2] = uMax;
  place[3] = vMax;
  return true;
}

}  // namespace

BOOL AddTexture(CGLAtlas<CRGBATexture>& atlas, const CRGBATexture& texture, int& nIndex, const CGLRGBATRIPLE& fill) {
  CRGBATexture& t = atlas.m_Texture;
  const int tw = texture.m_nWidth, th = texture.m_nHeight;
  if (tw <= 0 || th <= 0) return FALSE;
  if (t.m_nWidth == 0 || t.m_nHeight == 0) {
    const int w = std::max(ChooseFftSize(tw), 64), h = std::max(ChooseFftSize(th), 64);
    if (w > atlas.m_nMaxSize || h > atlas.m_nMaxSize || w < 1 || h < 1) return FALSE;
    t.Resize(w, h, fill);
  }
  double place[4];
  while (!FindPlace(atlas, double(tw) / t.m_nWidth, double(th) / t.m_nHeight, place)) {
    // On a tie the width doubles: 64x64 becomes 128x64, then 128x128. The fractions passed to
    // FindPlace are worked out afresh on each turn.
    const bool bHeight = t.m_nHeight < t.m_nWidth;
    const int side = 2 * (bHeight ? t.m_nHeight : t.m_nWidth);
    if (side > atlas.m_nMaxSize) return FALSE;
    bHeight ? t.Resize(t.m_nWidth, side, fill) : t.Resize(side, t.m_nHeight, fill);
    for (CGLAtlasEntry& e : atlas.m_Entries) {
      // Halving keeps an entry on the same texels: 32/64 becomes 32/128.
      if (bHeight) {
        e.vMin /= 2;
        e.vMax /= 2;
      } else {
        e.uMin /= 2;
        e.uMax /= 2;
      }
    }
  }
  // rounded, a place can end one texel past the atlas: only texels inside it are written
  const int x0 = SaturatedRound(t.m_nWidth * place[0]);
  const int y0 = SaturatedRound(t.m_nHeight * place[1]);
  const int w = std::min(tw, t.m_nWidth - x0), h = std::min(th, t.m_nHeight - y0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) t.At(x0 + c, y0 + r) = texture.At(c, r);
  // One above the highest index in use, so numbering starts again at 0 once the entries are
  // cleared.
  int nNext = 0;
  for (const CGLAtlasEntry& e : atlas.m_Entries) nNext = std::max(nNext, e.nIndex + 1);
  CGLAtlasEntry entry;
  entry.nIndex = nNext;
  entry.uMin = float(place[0]);
  entry.vMin = float(place[1]);
  entry.uMax = float(place[2]);
  entry.vMax = float(place[3]);
  atlas.m_Entries.push_back(entry);
  t.ReleaseGLObjects();
  nIndex = nNext;
  return TRUE;
}

namespace {

int NextIndex(const CGLAtlas<CRGBATexture>& atlas) {
  int nNext = 0;
  for (const CGLAtlasEntry& e : atlas.m_Entries) nNext = std::max(nNext, e.nIndex + 1);
  return nNext;
}

}  // namespace

BOOL AddEmpty(CGLAtlas<CRGBATexture>& atlas, const SIZE& size, int& nIndex) {
  const CRGBATexture& t = atlas.m_Texture;
  CGLAtlasEntry entry;
  entry.nIndex = NextIndex(atlas);
  // While the atlas has no size yet, the rectangle stays empty instead of dividing by zero.
  entry.vMax = t.m_nHeight > 0 ? float(size.cy) / float(t.m_nHeight) : 0.0f;
  entry.uMax = t.m_nWidth > 0 ? float(size.cx) / float(t.m_nWidth) : 0.0f;
  atlas.m_Entries.push_back(entry);
  nIndex = entry.nIndex;
  return TRUE;
}

BOOL Find(const CGLAtlas<CRGBATexture>& atlas, int nIndex, float& vMin, float& uMin, float& vMax, float& uMax) {
  for (const CGLAtlasEntry& e : atlas.m_Entries)
    if (e.nIndex == nIndex) {
      vMin = e.vMin;
      uMin = e.uMin;
      vMax = e.vMax;
      uMax = e.uMax;
      return TRUE;
    }
  return FALSE;
}

void Clear(CGLAtlas<CRGBATexture>& atlas) { atlas.m_Entries.clear(); }
