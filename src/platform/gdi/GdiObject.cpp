// The MFC-style wrappers of drawing objects.
#include "GdiObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "BmpFile.h"
#include "DC.h"
#include "GdiInternal.h"
#include "Resources.h"
#include "Saturated.h"

using namespace gdi;

// Wraps drawing handles in C++ objects and settles which wrapper may delete which handle. The
// create methods make a handle through the global functions and hand it to Attach, which enters
// the wrapper in an owner table shared by all threads. DeleteObject, also run by the destructor,
// frees a handle only if that table names this very wrapper; stock objects and wrappers made for
// bare handles stay out of it. FromHandleAny goes the other way, from handle to wrapper. A wrapper
// holds one handle at a time, so it must be emptied by DeleteObject or Detach before it is filled
// again.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)

namespace {
// Guards both tables below. It is not recursive, and the wrapper destructor can take it through
// DeleteObject, so a wrapper that still holds a handle must not be destroyed while it is locked.
std::mutex g_mapMutex;
// objects that own their handle, and lasting wrappers for handles nobody owns (stock objects)
std::unordered_map<HGDIOBJ, CGdiObject*>& Owners() {
  // Allocated once and never freed, so a wrapper with static lifetime that is destroyed at program
  // exit still finds a live table.
  static auto* m = new std::unordered_map<HGDIOBJ, CGdiObject*>;
  return *m;
}
std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>>& Temps() {
  static auto* m = new std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>>;
  return *m;
}
}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

namespace gdi {
// a deleted handle takes its lasting wrapper with it (the wrapper never owned the object)
void ForgetWrapper(HGDIOBJ h) {
  // Declared before the lock guard so that it is destroyed after it: the wrapper goes away once
  // the mutex is free.
  std::unique_ptr<CGdiObject> gone;
  std::lock_guard<std::mutex> l(g_mapMutex);
  auto it = Temps().find(h);
  if (it == Temps().end()) return;
  gone = std::move(it->second);
  // With the handle cleared, the destructor's DeleteObject returns at its first test and neither
  // takes the lock nor looks for an owner.
  gone->m_hObject = nullptr;
  Temps().erase(it);
}
}  // namespace gdi

// Finds the wrapper of a handle: the registered owner first, else a lasting wrapper made on first
// request. Repeated calls give the same pointer while the handle lives. The table keeps ownership
// of lasting wrappers, so callers must not delete the result, nor keep it beyond the handle. Null
// and deleted handles give null.
CGdiObject* CGdiObject::FromHandleAny(HGDIOBJ h) {
  if (!h) return nullptr;
  ObjPtr o = Lookup(h);
  if (!o) return nullptr;
  // Held from the search to the insertion, so two threads asking for the same handle cannot each
  // make a wrapper.
  std::lock_guard<std::mutex> l(g_mapMutex);
  auto it = Owners().find(h);
  if (it != Owners().end()) return it->second;
  auto& t = Temps()[h];
  if (!t) {
    // The wrapper's class follows the kind of the record, so a caller may cast the result to CPen,
    // CFont and so on. Kinds without a class here, such as device contexts and icons, get a plain
    // CGdiObject.
    switch (o->kind) {
      case Kind::Pen: t = std::make_unique<CPen>(); break;
      case Kind::Brush: t = std::make_unique<CBrush>(); break;
      case Kind::Font: t = std::make_unique<CFont>(); break;
      case Kind::Bitmap: t = std::make_unique<CBitmap>(); break;
      case Kind::Region: t = std::make_unique<CRgn>(); break;
      case Kind::Palette: t = std::make_unique<CPalette>(); break;
      default: t = std::make_unique<CGdiObject>(); break;
    }
    t->m_hObject = h;  // not an owner: the temporary never deletes the object
  }
  return t.get();
}

// Takes ownership of a handle. A null handle is refused, which is how a failed creation turns into
// FALSE in the create methods that call this.
BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (!h || m_hObject) return FALSE;
  m_hObject = h;
  std::lock_guard<std::mutex> l(g_mapMutex);
  // Replaces any earlier entry, so the last wrapper to attach is the owner; an earlier one then
  // fails the owner test and merely lets go of the handle.
  Owners()[h] = this;
  return TRUE;
}

// Gives the handle up without deleting it; if this wrapper owned it, the caller is now responsible
// for it.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) {
    std::lock_guard<std::mutex> l(g_mapMutex);
    auto it = Owners().find(h);
    // The entry may belong to another wrapper of the same handle, whose ownership must stay.
    if (it != Owners().end() && it->second == this) Owners().erase(it);
    else {
      // a temporary wrapper: forget it without deleting the object
    }
  }
  m_hObject = nullptr;
  return h;
}

// Empties the wrapper, and deletes the object only if this wrapper is the registered owner. FALSE
// can therefore also mean that a handle was let go without being deleted.
BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  bool owner;
  {
    std::lock_guard<std::mutex> l(g_mapMutex);
    auto it = Owners().find(m_hObject);
    owner = it != Owners().end() && it->second == this;
  }
  if (!owner) {  // temporaries and stock wrappers do not delete
    m_hObject = nullptr;
    return FALSE;
  }
  // Detach takes the lock itself, so the block above had to release it first.
  HGDIOBJ h = Detach();
  // a temporary wrapper of the handle goes too, destroyed outside the lock its destructor takes
  std::unique_ptr<CGdiObject> temp;
  {
    std::lock_guard<std::mutex> l(g_mapMutex);
    auto it = Temps().find(h);
    if (it != Temps().end()) {
      temp = std::move(it->second);
      Temps().erase(it);
    }
  }
  // Its handle is still set, so its destructor takes the lock, finds that it is not the owner and
  // only clears itself.
  temp.reset();
  // The wrapper is already empty here, whatever the result.
  return ::DeleteObject(h);
}

// Skips Attach so that no owner is recorded: a later DeleteObject on this wrapper only clears the
// handle and returns FALSE.
BOOL CGdiObject::CreateStockObject(int nIndex) {
  HGDIOBJ h = ::GetStockObject(nIndex);
  if (!h || m_hObject) return FALSE;
  m_hObject = h;  // stock objects are shared: not owned
  return TRUE;
}

// The global qualifier is needed because the member of the same name hides the global function.
int CGdiObject::GetObject(int nCount, LPVOID lpObject) const { return ::GetObject(m_hObject, nCount, lpObject); }
UINT CGdiObject::GetObjectType() const { return ::GetObjectType(m_hObject); }

// ---- pens and brushes ----

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
CPen::CPen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount, const DWORD* lpStyle) {
  CreatePen(nPenStyle, nWidth, pLogBrush, nStyleCount, lpStyle);
}
BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreatePen(nPenStyle, nWidth, crColor)));
}
BOOL CPen::CreatePen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount, const DWORD* lpStyle) {
  return Attach(reinterpret_cast<HGDIOBJ>(::ExtCreatePen(static_cast<DWORD>(nPenStyle), static_cast<DWORD>(nWidth),
                                                         pLogBrush, static_cast<DWORD>(nStyleCount), lpStyle)));
}
BOOL CPen::CreatePenIndirect(LOGPEN* lpLogPen) { return Attach(reinterpret_cast<HGDIOBJ>(::CreatePenIndirect(lpLogPen))); }

// Constructors drop the result of the creation, so a failure shows only in the handle.
CBrush::CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
CBrush::CBrush(int nIndex, COLORREF crColor) { CreateHatchBrush(nIndex, crColor); }
CBrush::CBrush(CBitmap* pBitmap) { CreatePatternBrush(pBitmap); }
BOOL CBrush::CreateSolidBrush(COLORREF c) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateSolidBrush(c))); }
BOOL CBrush::CreateHatchBrush(int i, COLORREF c) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateHatchBrush(i, c))); }
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lb) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateBrushIndirect(lb)));
}
BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
  // The null test comes first because the argument is dereferenced to get its handle.
  return pBitmap ? Attach(reinterpret_cast<HGDIOBJ>(::CreatePatternBrush(*pBitmap))) : FALSE;
}
// The system colour is read once, here; a later change of it does not reach this brush.
BOOL CBrush::CreateSysColorBrush(int nIndex) { return CreateSolidBrush(::GetSysColor(nIndex)); }

// ---- fonts ----

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateFontIndirect(lf))); }

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic,
                                                       bUnderline, cStrikeOut, nCharSet, nOutPrecision, nClipPrecision,
                                                       nQuality, nPitchAndFamily, lpszFacename)));
}

// The size is in tenths of a point, so 120 asks for 12 points.
BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC) {
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = nPointSize;
  // Stops one short of the array; the zeroed structure supplies the terminator even for a name
  // that is too long.
  if (lpszFaceName)
    for (int k = 0; lpszFaceName[k] && k < LF_FACESIZE - 1; ++k) lf.lfFaceName[k] = lpszFaceName[k];
  return CreatePointFontIndirect(&lf, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC) {
  if (!lpLogFont) return FALSE;
  // A copy, so the caller's structure keeps its height in tenths of a point.
  LOGFONT lf = *lpLogFont;
  // tenths of a point to a character height in the context's logical units
  int dpi = pDC ? pDC->GetDeviceCaps(LOGPIXELSY) : 96;
  // a height in tenths of a point times the resolution may be past an int
  POINT pt{0, SaturatedRound(std::clamp(double(lf.lfHeight) * dpi / 720.0, -2147483647.0, 2147483647.0))};
  // The origin is converted too, because DPtoLP applies the context's offsets as well as its
  // scale. Subtracting it leaves the scale alone: if the height maps to 26 and the origin to 10,
  // the height is 16.
  POINT org{0, 0};
  if (pDC) {
    pDC->DPtoLP(&pt);
    pDC->DPtoLP(&org);
  }
  // Negative means character height rather than cell height. At 96 dpi, 120 gives 120 * 96 / 720 =
  // 16 and so -16. The absolute value covers mappings whose y axis points up; the 64-bit
  // difference and the limit keep the negation within a LONG.
  lf.lfHeight = -static_cast<LONG>(std::min(std::llabs(static_cast<long long>(pt.y) - org.y), 2147483647LL));
  return CreateFontIndirect(&lf);
}

// ---- bitmaps ----

BOOL CBitmap::CreateBitmap(int w, int h, UINT planes, UINT bits, const void* lpBits) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateBitmap(w, h, planes, bits, lpBits)));
}
BOOL CBitmap::CreateBitmapIndirect(LPBITMAP bm) {
  return bm ? CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits) : FALSE;
}
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int w, int h) {
  if (!pDC) return FALSE;
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateCompatibleBitmap(pDC->m_hDC, w, h)));
}
BOOL CBitmap::LoadBitmap(UINT nIDResource) {
  const QRcRawResource* r = QFindBitmapResource(nIDResource);
  // An occupied wrapper is refused before the bitmap is built, since Attach would turn the new
  // handle away.
  if (!r || !r->pData || m_hObject) return FALSE;
  HBITMAP h = nullptr;
  if (CreateDIBFromBmpBytes(static_cast<const BYTE*>(r->pData), r->nSize, false, h) != BmpResult::Ok) return FALSE;
  return Attach(h);
}

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
  if (!lpszResourceName) return FALSE;
  // The pointer may carry a number instead of an address; it must be sorted out before the string
  // view below reads through it.
  if (IS_INTRESOURCE(lpszResourceName)) return LoadBitmap(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszResourceName)));
  const QRcRawResource* r = QFindRawResource(QRC_TYPE_BITMAP, std::u16string_view(lpszResourceName));
  if (!r || !r->pData || m_hObject) return FALSE;
  HBITMAP h = nullptr;
  if (CreateDIBFromBmpBytes(static_cast<const BYTE*>(r->pData), r->nSize, false, h) != BmpResult::Ok) return FALSE;
  return Attach(h);
}

// Copies top row first from a buffer whose rows are padded to 16 bits, whatever the bitmap's own
// stride. Returns the bytes consumed, or 0 if there is no bitmap or no buffer.
DWORD CBitmap::SetBitmapBits(DWORD n, const void* bits) {
  auto b = Get<BitmapData>(m_hObject, Kind::Bitmap);
  if (!b || !bits) return 0;
  // For 10 pixels of 24 bits: (240 + 15) / 16 = 15 words, so 30 bytes a row.
  int src = ((b->w * b->bpp + 15) / 16) * 2;
  DWORD done = 0;
  // Only whole rows are copied: with 30-byte rows and n = 100, three rows go in and 90 is
  // returned. Row hides whether the bitmap is stored bottom-up.
  for (int y = 0; y < b->h && done + static_cast<DWORD>(src) <= n; ++y, done += static_cast<DWORD>(src))
    std::memcpy(b->Row(y), static_cast<const BYTE*>(bits) + done, static_cast<size_t>(std::min(src, b->stride)));
  return done;
}

// The reverse of SetBitmapBits, with the same row padding and whole-row rule, so a buffer filled
// here can be passed back there.
DWORD CBitmap::GetBitmapBits(DWORD n, LPVOID bits) const {
  auto b = Get<BitmapData>(m_hObject, Kind::Bitmap);
  if (!b || !bits) return 0;
  int dst = ((b->w * b->bpp + 15) / 16) * 2;
  DWORD done = 0;
  for (int y = 0; y < b->h && done + static_cast<DWORD>(dst) <= n; ++y, done += static_cast<DWORD>(dst))
    std::memcpy(static_cast<BYTE*>(bits) + done, b->Row(y), static_cast<size_t>(std::min(dst, b->stride)));
  return done;
}

CSize CBitmap::SetBitmapDimension(int w, int h) {
  auto b = Get<BitmapData>(m_hObject, Kind::Bitmap);
  if (!b) return CSize();
  CSize old(b->dimension);
  // Only stored beside the bitmap; its pixel width and height do not change.
  b->dimension = SIZE{w, h};
  return old;
}

CSize CBitmap::GetBitmapDimension() const {
  auto b = Get<BitmapData>(m_hObject, Kind::Bitmap);
  return b ? CSize(b->dimension) : CSize();
}

// ---- regions ----

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateRectRgn(x1, y1, x2, y2)));
}
BOOL CRgn::CreateRectRgnIndirect(LPCRECT r) { return Attach(reinterpret_cast<HGDIOBJ>(::CreateRectRgnIndirect(r))); }
BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateEllipticRgn(x1, y1, x2, y2)));
}
BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT r) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateEllipticRgnIndirect(r)));
}
BOOL CRgn::CreatePolygonRgn(const POINT* p, int n, int mode) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreatePolygonRgn(p, n, mode)));
}
// c holds the number of points of each of the n polygons, whose points follow one another in p:
// counts of 3 and 4 need 7 points.
BOOL CRgn::CreatePolyPolygonRgn(const POINT* p, const INT* c, int n, int mode) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreatePolyPolygonRgn(p, c, n, mode)));
}
BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3)));
}
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(*this, x1, y1, x2, y2); }
// This region is the destination, so it must already hold a handle. A null source is passed on as
// a null handle.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  return ::CombineRgn(*this, a ? HRGN(*a) : nullptr, b ? HRGN(*b) : nullptr, mode);
}
// RGN_COPY reads only the first source, hence the null second one.
int CRgn::CopyRgn(const CRgn* src) { return ::CombineRgn(*this, src ? HRGN(*src) : nullptr, nullptr, RGN_COPY); }
BOOL CRgn::EqualRgn(const CRgn* r) const { return r ? ::EqualRgn(*this, *r) : FALSE; }
int CRgn::OffsetRgn(int x, int y) { return ::OffsetRgn(*this, x, y); }
int CRgn::GetRgnBox(LPRECT r) const { return ::GetRgnBox(*this, r); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
BOOL CRgn::RectInRegion(LPCRECT r) const { return ::RectInRegion(*this, r); }

// ---- palettes ----

BOOL CPalette::CreatePalette(LPLOGPALETTE lp) { return Attach(reinterpret_cast<HGDIOBJ>(::CreatePalette(lp))); }
BOOL CPalette::CreateHalftonePalette(CDC* pDC) {
  return Attach(reinterpret_cast<HGDIOBJ>(::CreateHalftonePalette(pDC ? pDC->m_hDC : nullptr)));
}
// For a palette, GetObject writes the entry count as a WORD; a failed call gives 0.
int CPalette::GetEntryCount() {
  WORD n = 0;
  return GetObject(sizeof n, &n) ? n : 0;
}
UINT CPalette::GetPaletteEntries(UINT s, UINT n, LPPALETTEENTRY e) const { return ::GetPaletteEntries(*this, s, n, e); }
UINT CPalette::SetPaletteEntries(UINT s, UINT n, LPPALETTEENTRY e) { return ::SetPaletteEntries(*this, s, n, e); }
void CPalette::AnimatePalette(UINT s, UINT n, LPPALETTEENTRY e) { ::SetPaletteEntries(*this, s, n, e); }
UINT CPalette::GetNearestPaletteIndex(COLORREF c) const { return ::GetNearestPaletteIndex(*this, c); }
// Works on the shared palette record, so the handle stays the same and every holder of it sees the
// new size. Stock palettes and a size of zero are refused.
BOOL CPalette::ResizePalette(UINT n) {
  auto p = Get<PaletteData>(m_hObject, Kind::Palette);
  if (!p || p->stock || n == 0) return FALSE;
  // Growing from 4 to 6 keeps entries 0 to 3 and adds two black ones; shrinking drops the tail.
  p->entries.resize(n, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}
