/*
 * Keeps equal-sized images as separate 32-bit colour bitmaps, each with a 1-bit mask when the list
 * was created with ILC_MASK, and draws them through GDI contexts. Strips, colour keys and icons
 * all pass through AddStrip, which cuts the source into cells and has MakeImage copy each cell
 * into bitmaps that the list then owns. MakeImage blackens the colour of transparent pixels, and
 * ImageList_Draw relies on that when it combines mask and colour with AND and then OR. A
 * CImageList deletes its HIMAGELIST, images included, unless Detach has handed the list over
 * first.
 */
#include "ImageList.h"

#include <memory>

struct HIMAGELIST__ {
  struct Image {
    HBITMAP hColour = nullptr;  // 32 bits; black where the mask is set
    HBITMAP hMask = nullptr;    // 1 bit, null without ILC_MASK
  };
  int cx = 0, cy = 0;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<Image> images;

  // Image has no destructor, so copies of it in and out of the vector free nothing; the bitmaps go
  // here or through an explicit Free.
  ~HIMAGELIST__() {
    for (const Image& i : images) Free(i);
  }
  static void Free(const Image& i) {
    ::DeleteObject(i.hColour);
    if (i.hMask) ::DeleteObject(i.hMask);
  }
  bool Valid(int n) const { return n >= 0 && n < static_cast<int>(images.size()); }
};

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A memory context holding a bitmap for as long as it lives.
class CHeld {
 public:
  explicit CHeld(HBITMAP h) {
    m_dc.CreateCompatibleDC(nullptr);
    m_old = m_dc.SelectObject(CBitmap::FromHandle(h));
  }
  // The earlier bitmap goes back in so that the held one is no longer selected and its owner may
  // delete it.
  ~CHeld() { m_dc.SelectObject(m_old); }
  CDC* operator->() { return &m_dc; }
  CDC* Get() { return &m_dc; }

 private:
  CDC m_dc;
  CBitmap* m_old = nullptr;
};

// How the pixels of a source say "transparent": a mask bitmap, a colour key, or nothing.
struct Source {
  CDC* pImage = nullptr;
  // Left edge of the wanted cell within the strip; it shifts reads of the image and of the mask
  // alike.
  int x0 = 0;
  CDC* pMask = nullptr;         // white (1) is transparent
  COLORREF key = CLR_NONE;
};

// One image of the list made from cx x cy pixels of the source.
bool MakeImage(HIMAGELIST__& l, const Source& s, HIMAGELIST__::Image& out) {
  // On success the new bitmaps in out belong to the caller; on failure nothing stays allocated.
  out.hColour = ::CreateBitmap(l.cx, l.cy, 1, 32, nullptr);
  if (!out.hColour) return false;
  const bool masked = (l.flags & ILC_MASK) != 0;
  if (masked) {
    out.hMask = ::CreateBitmap(l.cx, l.cy, 1, 1, nullptr);
    if (!out.hMask) {
      ::DeleteObject(out.hColour);
      return false;
    }
  }
  CHeld colour(out.hColour);
  std::unique_ptr<CHeld> mask(masked ? new CHeld(out.hMask) : nullptr);
  for (int y = 0; y < l.cy; ++y)
    for (int x = 0; x < l.cx; ++x) {
      const COLORREF c = s.pImage->GetPixel(s.x0 + x, y) & 0xFFFFFF;
      bool clear = false;
      // A mask bitmap outranks the colour key, which is looked at only when there is no mask.
      if (s.pMask) clear = (s.pMask->GetPixel(s.x0 + x, y) & 0xFFFFFF) == kWhite;
      else if (s.key != CLR_NONE) clear = c == (s.key & 0xFFFFFF);
      // A list without ILC_MASK has nowhere to note transparency, so such a pixel keeps its source
      // colour and is drawn opaque.
      clear = clear && masked;
      colour->SetPixelV(x, y, clear ? RGB(0, 0, 0) : c);
      if (mask) (*mask)->SetPixelV(x, y, clear ? kWhite : RGB(0, 0, 0));
    }
  return true;
}

// The images of a strip bitmap, each appended (nAt < 0) or put in place of image nAt.
int AddStrip(HIMAGELIST__* l, CBitmap* pbm, CBitmap* pMask, COLORREF key, int nAt) {
  if (!l || !pbm || !pbm->GetSafeHandle()) return -1;
  BITMAP bm{};
  if (!pbm->GetBitmap(&bm)) return -1;
  CHeld image(*pbm);
  std::unique_ptr<CHeld> mask(pMask && pMask->GetSafeHandle() ? new CHeld(*pMask) : nullptr);
  // A strip 70 wide with cx 16 gives 4 images and leaves the last 6 columns unused; one narrower
  // than cx still gives 1. A replacement takes the first cell only.
  const int n = nAt >= 0 ? 1 : std::max(1, static_cast<int>(bm.bmWidth) / l->cx);
  const int first = nAt >= 0 ? nAt : static_cast<int>(l->images.size());
  for (int k = 0; k < n; ++k) {
    Source s{image.Get(), k * l->cx, mask ? mask->Get() : nullptr, key};
    HIMAGELIST__::Image made;
    // Images appended before a failure stay in the list and the first index is still returned; -1
    // means that none was added.
    if (!MakeImage(*l, s, made)) return k == 0 ? -1 : first;
    if (nAt >= 0) {
      // The old bitmaps go only once the new ones exist, so a failed replacement leaves the image
      // as it was.
      HIMAGELIST__::Free(l->images[static_cast<size_t>(nAt)]);
      l->images[static_cast<size_t>(nAt)] = made;
    } else {
      l->images.push_back(made);
    }
  }
  return first;
}

}  // namespace

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int, int) {
  if (cx <= 0 || cy <= 0) return FALSE;
  // The held list is dropped only after the size is accepted. AddStrip divides by cx, so zero must
  // not get past the check above.
  DeleteImageList();
  auto* l = new HIMAGELIST__;
  l->cx = cx;
  l->cy = cy;
  l->flags = nFlags;
  m_hImageList = l;
  return TRUE;
}

// The height of the strip becomes the image height, and a mask is kept only when there is a key
// colour to fill it from.
BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
  CBitmap strip;
  if (!strip.LoadBitmap(nBitmapID)) return FALSE;
  BITMAP bm{};
  if (!strip.GetBitmap(&bm) || !Create(cx, bm.bmHeight, ILC_COLOR32 | (crMask != CLR_NONE ? ILC_MASK : 0), 0, nGrow))
    return FALSE;
  // A list that got no image is removed again, so FALSE from here leaves the object without a
  // list.
  if (Add(&strip, crMask) < 0) {
    DeleteImageList();
    return FALSE;
  }
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  delete m_hImageList;
  m_hImageList = nullptr;
  return TRUE;
}

BOOL CImageList::Attach(HIMAGELIST h) {
  // A list already held is refused rather than replaced, since overwriting the handle would leak
  // it.
  if (!h || m_hImageList) return FALSE;
  m_hImageList = h;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST h = m_hImageList;
  m_hImageList = nullptr;
  return h;
}

int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask) { return AddStrip(m_hImageList, pbmImage, pbmMask, CLR_NONE, -1); }

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) { return AddStrip(m_hImageList, pbmImage, nullptr, crMask, -1); }

int CImageList::Add(HICON hIcon) { return Replace(-1, hIcon); }

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask) {
  // The index has to be checked here: AddStrip takes a negative one as a request to append and
  // uses others unchecked.
  if (!m_hImageList || !m_hImageList->Valid(nImage)) return FALSE;
  return AddStrip(m_hImageList, pbmImage, pbmMask, CLR_NONE, nImage) >= 0;
}

int CImageList::Replace(int nImage, HICON hIcon) {
  HIMAGELIST__* l = m_hImageList;
  if (!l || (nImage != -1 && !l->Valid(nImage))) return -1;
  ICONINFO ii{};
  // Serves only to check the handle. GetIconInfo hands out new bitmaps that the caller must
  // delete, so both are freed at once.
  if (!::GetIconInfo(hIcon, &ii)) return -1;
  ::DeleteObject(ii.hbmMask);
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  // the icon drawn at the list's size: its colour over black, its mask over white
  CBitmap colour, mask;
  colour.Attach(::CreateBitmap(l->cx, l->cy, 1, 32, nullptr));
  mask.Attach(::CreateBitmap(l->cx, l->cy, 1, 1, nullptr));
  if (!colour.GetSafeHandle() || !mask.GetSafeHandle()) return -1;
  {
    // These contexts end with the block, which releases both bitmaps before AddStrip selects them
    // into contexts of its own.
    CHeld c(colour), m(mask);
    c->FillSolidRect(0, 0, l->cx, l->cy, RGB(0, 0, 0));
    m->FillSolidRect(0, 0, l->cx, l->cy, kWhite);
    ::DrawIconEx(c->GetSafeHdc(), 0, 0, hIcon, l->cx, l->cy, 0, nullptr, DI_IMAGE);
    ::DrawIconEx(m->GetSafeHdc(), 0, 0, hIcon, l->cx, l->cy, 0, nullptr, DI_MASK);
  }
  if (nImage == -1) return AddStrip(l, &colour, &mask, CLR_NONE, -1);
  return AddStrip(l, &colour, &mask, CLR_NONE, nImage) >= 0 ? nImage : -1;
}

BOOL CImageList::Remove(int nImage) {
  HIMAGELIST__* l = m_hImageList;
  if (!l) return FALSE;
  if (nImage == -1) {
    for (const auto& i : l->images) HIMAGELIST__::Free(i);
    l->images.clear();
    return TRUE;
  }
  if (!l->Valid(nImage)) return FALSE;
  HIMAGELIST__::Free(l->images[static_cast<size_t>(nImage)]);
  // Images behind the removed one move down by one index.
  l->images.erase(l->images.begin() + nImage);
  return TRUE;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
  return pDC && ImageList_Draw(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, nStyle);
}

BOOL CImageList::DrawDisabled(CDC* pDC, int nImage, POINT pt) {
  HIMAGELIST__* l = m_hImageList;
  if (!pDC || !l || !l->Valid(nImage)) return FALSE;
  const auto& i = l->images[static_cast<size_t>(nImage)];
  CHeld colour(i.hColour);
  std::unique_ptr<CHeld> mask(i.hMask ? new CHeld(i.hMask) : nullptr);
  // One flag per pixel, row by row; transparent pixels are skipped below and so stay false.
  std::vector<bool> dark(static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy));
  for (int y = 0; y < l->cy; ++y)
    for (int x = 0; x < l->cx; ++x) {
      if (mask && ((*mask)->GetPixel(x, y) & 0xFFFFFF) == kWhite) continue;
      const COLORREF c = colour->GetPixel(x, y);
      // The weights add up to 32, so a neutral grey keeps its value: RGB(192, 192, 192) gives 192
      // and is not dark, RGB(128, 128, 128) gives 128 and is.
      const int grey = (GetRValue(c) * 11 + GetGValue(c) * 16 + GetBValue(c) * 5) / 32;
      dark[static_cast<size_t>(y) * static_cast<size_t>(l->cx) + static_cast<size_t>(x)] = grey < 192;
    }
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  // All highlights are drawn before the first shadow pixel, so where the two meet the shadow
  // colour wins.
  for (int pass = 0; pass < 2; ++pass)
    for (int y = 0; y < l->cy; ++y)
      for (int x = 0; x < l->cx; ++x) {
        if (!dark[static_cast<size_t>(y) * static_cast<size_t>(l->cx) + static_cast<size_t>(x)]) continue;
        // The limits keep the shifted highlight within the image's own cell.
        if (pass == 0 && x + 1 < l->cx && y + 1 < l->cy) pDC->SetPixelV(pt.x + x + 1, pt.y + y + 1, light);
        if (pass == 1) pDC->SetPixelV(pt.x + x, pt.y + y, shadow);
      }
  return TRUE;
}

COLORREF CImageList::SetBkColor(COLORREF cr) {
  if (!m_hImageList) return CLR_NONE;
  COLORREF old = m_hImageList->bk;
  m_hImageList->bk = cr;
  return old;
}

COLORREF CImageList::GetBkColor() const { return m_hImageList ? m_hImageList->bk : CLR_NONE; }

BOOL CImageList::GetImageSize(CSize& size) const {
  if (!m_hImageList) return FALSE;
  size = CSize(m_hImageList->cx, m_hImageList->cy);
  return TRUE;
}

BOOL CImageList::GetImageInfo(int nImage, IMAGEINFO* p) const {
  if (!p || !m_hImageList || !m_hImageList->Valid(nImage)) return FALSE;
  const auto& i = m_hImageList->images[static_cast<size_t>(nImage)];
  p->hbmImage = i.hColour;
  p->hbmMask = i.hMask;
  p->Unused1 = p->Unused2 = 0;
  p->rcImage = RECT{0, 0, m_hImageList->cx, m_hImageList->cy};
  return TRUE;
}

HICON CImageList::ExtractIcon(int nImage) {
  HIMAGELIST__* l = m_hImageList;
  if (!l || !l->Valid(nImage)) return nullptr;
  const auto& i = l->images[static_cast<size_t>(nImage)];
  CBitmap opaque;
  HBITMAP hMask = i.hMask;
  if (!hMask) {  // an unmasked image gives an opaque icon
    opaque.Attach(::CreateBitmap(l->cx, l->cy, 1, 1, nullptr));
    // The context ends with this block, so the mask is no longer selected when the icon is made
    // from it.
    CHeld m(opaque);
    m->FillSolidRect(0, 0, l->cx, l->cy, RGB(0, 0, 0));
    hMask = opaque;
  }
  // CreateIconIndirect copies both bitmaps: the list keeps its own, and the temporary mask may go
  // on return.
  ICONINFO ii{TRUE, 0, 0, hMask, i.hColour};
  return ::CreateIconIndirect(&ii);
}

BOOL ImageList_GetIconSize(HIMAGELIST l, int* cx, int* cy) {
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

// A null list counts as empty, so CImageList::GetImageCount can pass its handle unchecked.
int ImageList_GetImageCount(HIMAGELIST l) { return l ? static_cast<int>(l->images.size()) : 0; }

BOOL ImageList_Draw(HIMAGELIST l, int n, HDC hdc, int x, int y, UINT style) {
  CDC* pDC = CDC::FromHandle(hdc);
  if (!l || !l->Valid(n) || !pDC) return FALSE;
  const auto& i = l->images[static_cast<size_t>(n)];
  CHeld colour(i.hColour);
  std::unique_ptr<CHeld> mask(i.hMask ? new CHeld(i.hMask) : nullptr);
  const bool transparent = mask && !(style & (ILD_MASK | ILD_IMAGE));
  // Read before FillSolidRect changes the background colour, so that the caller's colours can be
  // put back at the end.
  const COLORREF text = pDC->GetTextColor(), back = pDC->GetBkColor();
  // ILD_NORMAL over the list's background colour (filling sets the context's background colour)
  if (transparent && !(style & ILD_TRANSPARENT) && l->bk != CLR_NONE) pDC->FillSolidRect(x, y, l->cx, l->cy, l->bk);
  // a monochrome source paints its 0 bits in the text colour and its 1 bits in the background colour
  pDC->SetTextColor(RGB(0, 0, 0));
  pDC->SetBkColor(kWhite);
  BOOL ok = TRUE;
  if (style & ILD_MASK) {
    // an unmasked image is opaque: its mask is all 0
    ok = mask ? pDC->BitBlt(x, y, l->cx, l->cy, mask->Get(), 0, 0, SRCCOPY)
              : pDC->PatBlt(x, y, l->cx, l->cy, BLACKNESS);
  } else if (!transparent) {
    ok = pDC->BitBlt(x, y, l->cx, l->cy, colour.Get(), 0, 0, SRCCOPY);
  } else {
    // AND with the mask keeps the target where the mask is white and blackens it elsewhere; OR
    // then adds the colour. Transparent: 0x123456 AND white, OR black, stays 0x123456. Opaque: AND
    // black gives 0, OR the colour gives the colour.
    ok = pDC->BitBlt(x, y, l->cx, l->cy, mask->Get(), 0, 0, SRCAND) &&
         pDC->BitBlt(x, y, l->cx, l->cy, colour.Get(), 0, 0, SRCPAINT);
  }
  pDC->SetTextColor(text);
  pDC->SetBkColor(back);
  return ok;
}
