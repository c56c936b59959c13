/*
 * Implements the rectangle arithmetic on plain RECTs, plus the CRect members too long for the
 * header. The set operations rest on IsRectEmpty and build their result in a local before storing
 * it, so a source may also be the destination. When nothing remains they store the zero rectangle
 * and return FALSE.
 */
#include "Geometry.h"

#include <algorithm>

BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  if (!lprc) return FALSE;
  *lprc = RECT{xLeft, yTop, xRight, yBottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT lprc) { return SetRect(lprc, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc) {
  if (!lprcDst || !lprcSrc) return FALSE;
  *lprcDst = *lprcSrc;
  return TRUE;
}

// A null pointer counts as empty and gives TRUE, which lets UnionRect skip null sources. Inverted
// rectangles are empty too.
BOOL IsRectEmpty(const RECT* lprc) {
  return !lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}

// Compares edges, not areas: two empty rectangles at different places are unequal.
BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* lprc, POINT pt) {
  if (!lprc) return FALSE;
  return pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}

BOOL OffsetRect(LPRECT lprc, int dx, int dy) {
  if (!lprc) return FALSE;
  lprc->left += dx;
  lprc->right += dx;
  lprc->top += dy;
  lprc->bottom += dy;
  return TRUE;
}

// Negative amounts shrink, and the edges may cross: (0,0,4,4) inflated by -3 becomes (3,3,1,1),
// which is empty.
BOOL InflateRect(LPRECT lprc, int dx, int dy) {
  if (!lprc) return FALSE;
  lprc->left -= dx;
  lprc->right += dx;
  lprc->top -= dy;
  lprc->bottom += dy;
  return TRUE;
}

// Either source may alias the destination.
BOOL IntersectRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
  if (!lprcDst) return FALSE;
  if (!a || !b || IsRectEmpty(a) || IsRectEmpty(b)) {
    SetRectEmpty(lprcDst);
    return FALSE;
  }
  // Rectangles that only touch give no overlap: (0,0,10,10) and (10,0,20,10) meet at left = right
  // = 10.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(lprcDst);
    return FALSE;
  }
  *lprcDst = r;
  return TRUE;
}

BOOL UnionRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
  if (!lprcDst) return FALSE;
  // An empty source is left out, so its coordinates never stretch the union. Not empty also
  // implies not null, which the copies below need.
  const bool emptyA = IsRectEmpty(a), emptyB = IsRectEmpty(b);
  if (emptyA && emptyB) {
    SetRectEmpty(lprcDst);
    return FALSE;
  }
  if (emptyA) {
    *lprcDst = *b;
    return TRUE;
  }
  if (emptyB) {
    *lprcDst = *a;
    return TRUE;
  }
  RECT r{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
         std::max(a->bottom, b->bottom)};
  *lprcDst = r;
  return TRUE;
}

// The difference is taken only where it is a rectangle: src2 must span src1 completely in one
// direction and cover one of its ends; otherwise the result is src1 unchanged.
BOOL SubtractRect(LPRECT lprcDst, const RECT* src1, const RECT* src2) {
  if (!lprcDst) return FALSE;
  if (!src1 || IsRectEmpty(src1)) {
    SetRectEmpty(lprcDst);
    return FALSE;
  }
  RECT r = *src1;
  RECT cut;
  // The overlap goes to a local, since the destination may be one of the sources.
  if (src2 && IntersectRect(&cut, src1, src2)) {
    if (EqualRect(&cut, &r)) {
      SetRectEmpty(lprcDst);
      return FALSE;
    }
    // The overlap lies within r. Taking (0,0,10,4) from (0,0,10,10) moves top to 4; a middle band
    // (0,3,10,6) touches neither end and changes nothing.
    if (cut.left <= r.left && cut.right >= r.right) {  // spans the full width
      if (cut.top <= r.top)
        r.top = cut.bottom;
      else if (cut.bottom >= r.bottom)
        r.bottom = cut.top;
    } else if (cut.top <= r.top && cut.bottom >= r.bottom) {  // spans the full height
      if (cut.left <= r.left)
        r.left = cut.right;
      else if (cut.right >= r.right)
        r.right = cut.left;
    }
  }
  *lprcDst = r;
  return TRUE;
}

// Each field is the amount for its own side, not a coordinate. Null changes nothing.
void CRect::InflateRect(const RECT* lpRect) {
  if (lpRect) InflateRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

void CRect::InflateRect(int l, int t, int r, int b) {
  left -= l;
  top -= t;
  right += r;
  bottom += b;
}

void CRect::DeflateRect(const RECT* lpRect) {
  if (lpRect) DeflateRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

void CRect::DeflateRect(int l, int t, int r, int b) {
  left += l;
  top += t;
  right -= r;
  bottom -= b;
}

// Afterwards width and height are not negative, but equal edges stay equal, so the rectangle may
// still be empty.
void CRect::NormalizeRect() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}
