// CDC: state, selection, coordinates, clipping and the shape primitives.
#include "DC.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "CString.h"
#include "DCInternal.h"
#include "DCPaint.h"
#include "DCPrint.h"
#include "GdiQt.h"
#include "PrinterDefaults.h"
#include "Saturated.h"

#include <atomic>

using namespace gdi;

namespace gdi {

// A printer is closed while the rest of the context still exists. ownedBitmap is the bitmap the
// context was created with, not one a caller selected later, so callers' bitmaps are left alone.
DCData::~DCData() {
  if (type == Printer) ClosePrinter(*this);
  if (ownedBitmap) ::DeleteObject(ownedBitmap);
}

// Moves the point to the window origin, scales it, then moves it to the viewport origin. With
// window origin 10, scale 2 and viewport origin 5, x = 30 gives (30 - 10) * 2 + 5 = 45.
QPointF DCData::MapF(double x, double y) const {
  return QPointF((x - st.wOrg.x()) * ScaleX() + st.vOrg.x(), (y - st.wOrg.y()) * ScaleY() + st.vOrg.y());
}

QPoint DCData::Map(int x, int y) const {
  // Device coordinates saturate far outside any surface, so that sums and differences of a few of
  // them (boxes, blits, clips) never leave 32 bits whatever a mapping scales them by.
  static constexpr double kMax = 1 << 29;
  // NaN is replaced first because std::clamp would hand it straight back. With the limit at 2^29,
  // three such values still add up to less than 2^31.
  auto device = [](double v) { return SaturatedRound(std::isnan(v) ? 0.0 : std::clamp(v, -kMax, kMax)); };
  QPointF p = MapF(x, y);
  return QPoint(device(p.x()), device(p.y()));
}

// Gives the clip cut to the bitmap, rebuilt when the clip or the bitmap's size differs from the
// cached ones. Since the values themselves are compared, code that changes st.clip, such as
// RestoreDC, needs no step to invalidate the cache. The reference is to one shared cache object,
// so a later call can change what it shows.
const Clip& DCData::ClipList() {
  if (!st.hasClip) {
    clipCache.Set(nullptr);
    clipCached = false;
    return clipCache;
  }
  const BitmapData* b = Bitmap();
  // Without a bitmap the bounds are a square of 0x8000000 units centred on the origin, large
  // enough to stand for "no edge" and still within int.
  const QRect on = b ? QRect(0, 0, b->w, b->h) : QRect(-0x4000000, -0x4000000, 0x8000000, 0x8000000);
  if (!clipCached || on != clipCachedOn || !(clipCachedFor == st.clip)) {
    const QRegion visible = st.clip & on;
    clipCache.Set(&visible);
    clipCachedFor = st.clip;
    clipCachedOn = on;
    clipCached = true;
  }
  return clipCache;
}

// The inverse of MapF, with the steps undone in reverse order: 45 goes back to (45 - 5) / 2 + 10 =
// 30. It divides by the scales, so they must not be zero; the extent setters refuse zero for this
// reason too.
QPointF DCData::UnmapF(double x, double y) const {
  return QPointF((x - st.vOrg.x()) / ScaleX() + st.wOrg.x(), (y - st.vOrg.y()) / ScaleY() + st.wOrg.y());
}

std::shared_ptr<DCData> GetDC_(HDC h) { return Get<DCData>(h, Kind::DC); }

}  // namespace gdi

// ---- handle-level context calls ------------------------------------------------------------------------

static HDC NewDC(DCData::Type type, int bpp) {
  // Fills the pen, brush, font and palette slots with stock objects, so the first selection
  // already has a previous handle to return. Printer and metafile contexts get no bitmap here.
  auto d = std::make_shared<DCData>();
  d->type = type;
  d->st.pen = Sel{Stock(BLACK_PEN), Lookup(Stock(BLACK_PEN))};
  d->st.brush = Sel{Stock(WHITE_BRUSH), Lookup(Stock(WHITE_BRUSH))};
  d->st.font = Sel{Stock(SYSTEM_FONT), Lookup(Stock(SYSTEM_FONT))};
  d->st.palette = Sel{Stock(DEFAULT_PALETTE), Lookup(Stock(DEFAULT_PALETTE))};
  if (type == DCData::Memory || type == DCData::Screen) {
    // a memory context starts with a 1 x 1 bitmap (monochrome, as GDI gives); the screen one is 32-bit
    auto b = NewBitmap_(1, 1, bpp, false, false);
    // Recorded as owned as well as selected: when a caller selects another bitmap, the destructor
    // still knows which one to delete.
    d->ownedBitmap = reinterpret_cast<HBITMAP>(Insert(b));
    d->st.bitmap = Sel{d->ownedBitmap, b};
  }
  return reinterpret_cast<HDC>(Insert(d));
}

// A null hdc is allowed and gives a plain memory context, while a non-null handle that isn't a
// context fails. The preview test comes before the printer test, so a preview source passes on its
// flag but not its resolution.
HDC CreateCompatibleDC(HDC hdc) {
  auto src = hdc ? GetDC_(hdc) : nullptr;
  if (hdc && !src) return nullptr;
  HDC h = NewDC(DCData::Memory, 1);
  if (src && src->preview) {
    // The screen side of a preview: screen resolution, but drawing as for paper.
    GetDC_(h)->preview = true;
  } else if (src && src->type == DCData::Printer) {
    auto d = GetDC_(h);
    d->dpiX = src->dpiX;
    d->dpiY = src->dpiY;
  }
  return h;
}

namespace {
std::atomic<PFN_GET_WINDOW_DC> g_getWindowDC{nullptr};
std::atomic<PFN_RELEASE_WINDOW_DC> g_releaseWindowDC{nullptr};
}  // namespace

void QGdiSetWindowDCProvider(PFN_GET_WINDOW_DC pfnGet, PFN_RELEASE_WINDOW_DC pfnRelease) {
  g_getWindowDC = pfnGet;
  g_releaseWindowDC = pfnRelease;
}

HDC GetDC(HWND hWnd) {
  if (hWnd) {
    // Loaded once into a local, so the pointer that is tested is the pointer that is called, even
    // if the provider is replaced meanwhile.
    PFN_GET_WINDOW_DC get = g_getWindowDC;
    return get ? get(hWnd) : nullptr;  // windows hand out their own contexts
  }
  EnsureGuiApplication();
  return NewDC(DCData::Screen, 32);
}

// Mirrors GetDC: a window's context goes back to the provider, while a screen context is deleted.
// Without a release function a window's context is deleted too.
int ReleaseDC(HWND hWnd, HDC hDC) {
  PFN_RELEASE_WINDOW_DC release = g_releaseWindowDC;
  if (hWnd && release) return release(hWnd, hDC);
  return DeleteDC(hDC);
}

static void ForgetDcWrapper(HDC h);

BOOL DeleteDC(HDC hdc) {
  auto d = GetDC_(hdc);
  if (!d) return FALSE;
  // Drops this function's own reference first, so it can't be what keeps the context alive after
  // Remove.
  d.reset();
  if (!Remove(hdc)) return FALSE;
  // Done once the handle is gone, so that if the same handle value turns up again, FromHandle
  // won't return the old wrapper.
  ForgetDcWrapper(hdc);
  return TRUE;
}

// Puts the object in the slot for its kind and returns the handle that was there. Regions differ:
// they have no slot, their rows are copied into the clip, and the result is a region type instead
// of a handle. Palettes are refused here and go through CDC::SelectPalette.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  auto d = GetDC_(hdc);
  ObjPtr o = Lookup(h);
  if (!d || !o) return nullptr;
  DcState& s = d->st;
  Sel* slot = nullptr;
  switch (o->kind) {
    case Kind::Pen: slot = &s.pen; break;
    case Kind::Brush: slot = &s.brush; break;
    case Kind::Font: slot = &s.font; break;
    case Kind::Bitmap: {
      // The other context types keep the surface they were created with.
      if (d->type != DCData::Memory) return nullptr;
      slot = &s.bitmap;
      break;
    }
    case Kind::Region: {
      auto r = std::static_pointer_cast<RegionData>(o);
      s.hasClip = true;
      // The region is asked for the rows the device shows and no others, which bounds the work for
      // a tall polygon region.
      const auto [top, end] = ShownRows(*d);
      s.clip = r->Rows(top, end);
      return reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(s.clip.isEmpty() ? NULLREGION
                                                               : s.clip.rectCount() == 1 ? SIMPLEREGION
                                                                                         : COMPLEXREGION));
    }
    default: return nullptr;
  }
  HGDIOBJ old = slot->h;
  *slot = Sel{h, o};
  if (d->recorder) RecordSelect(*d, o);
  return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto d = GetDC_(hdc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_PEN: return d->st.pen.h;
    case OBJ_BRUSH: return d->st.brush.h;
    case OBJ_FONT: return d->st.font.h;
    case OBJ_BITMAP: return d->st.bitmap.h;
    case OBJ_PAL: return d->st.palette.h;
    default: return nullptr;
  }
}

int GetDeviceCaps(HDC hdc, int index) {
  auto d = GetDC_(hdc);
  if (!d) return 0;
  BitmapData* bm = d->Bitmap();
  bool printer = d->type == DCData::Printer;
  int w = printer ? d->pageWidth : bm ? bm->w : 0, h = printer ? d->pageHeight : bm ? bm->h : 0;
  // The 1 x 1 bitmap of a screen context says nothing about the screen, so a fixed size is
  // reported instead.
  if (d->type == DCData::Screen) {
    w = 1920;
    h = 1080;
  } else if (d->type == DCData::Metafile) {
    // a recording context answers for its reference device: the page it was made for, else the screen
    w = d->pageWidth > 0 ? d->pageWidth : MulDiv(1920, d->dpiX, 96);
    // Scaled by resolution so the size in millimetres stays the same: 1080 rows at 96 dpi become
    // 2160 at 192 dpi, and VERTSIZE is 286 for both.
    h = d->pageHeight > 0 ? d->pageHeight : MulDiv(1080, d->dpiY, 96);
  }
  switch (index) {
    case TECHNOLOGY: return printer ? DT_RASPRINTER : d->type == DCData::Metafile ? DT_METAFILE : DT_RASDISPLAY;
    // Pixels divided by dots per inch, times 25.4 mm: 1920 at 96 dpi gives 508.
    case HORZSIZE: return SaturatedRound(w * 25.4 / d->dpiX);
    case VERTSIZE: return SaturatedRound(h * 25.4 / d->dpiY);
    case HORZRES:
    case PHYSICALWIDTH: return w;
    case VERTRES:
    case PHYSICALHEIGHT: return h;
    case BITSPIXEL: return printer || d->type == DCData::Screen ? 32 : bm ? bm->bpp : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DIBTODEV | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of a 36 by 36 pixel, rounded.
    case ASPECTXY: return 51;
    case LOGPIXELSX: return d->dpiX;
    case LOGPIXELSY: return d->dpiY;
    case SIZEPALETTE: return 0;
    case COLORRES: return 24;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;
    default: return 0;
  }
}

// The result is the new depth of the stack, which can be passed to RestoreDC as a positive number.
// Zero means a bad handle.
int SaveDC(HDC hdc) {
  auto d = GetDC_(hdc);
  if (!d) return 0;
  d->saved.push_back(d->st);
  if (d->recorder) RecordSimple(*d, 33 /*EMR_SAVEDC*/, {});
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC hdc, int n) {
  auto d = GetDC_(hdc);
  if (!d) return FALSE;
  int count = static_cast<int>(d->saved.size());
  // Positive n counts from the oldest state, negative from the newest. With three states saved, n
  // = 1 gives index 0 and n = -1 gives index 2; n = 0 gives -1 and is refused.
  int idx = n < 0 ? count + n : n - 1;  // index of the state to restore
  if (idx < 0 || idx >= count) return FALSE;
  d->st = d->saved[static_cast<size_t>(idx)];
  // Drops the restored state and those saved after it, so a state can be restored once.
  d->saved.resize(static_cast<size_t>(idx));
  if (d->recorder) RecordSimple(*d, 34 /*EMR_RESTOREDC*/, {n});
  return TRUE;
}

// ---- CDC ----------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CMetaFileDC, CDC)

namespace {
// Guards both maps below: the wrappers that FromHandle creates, and the CDC objects that own a
// context through Attach.
std::mutex g_dcWrapMutex;
std::unordered_map<HDC, std::unique_ptr<CDC>>& DcWrappers() {
  // Allocated and not freed on purpose of lifetime: a CDC destroyed during program exit can still
  // reach the maps.
  static auto* m = new std::unordered_map<HDC, std::unique_ptr<CDC>>;
  return *m;
}
std::unordered_map<HDC, CDC*>& DcOwners() {
  static auto* m = new std::unordered_map<HDC, CDC*>;
  return *m;
}
}  // namespace

static void ForgetDcWrapper(HDC h) {
  // Declared before the lock, so the wrapper is destroyed after the mutex is released. Its handles
  // are cleared first, which makes ~CDC do nothing.
  std::unique_ptr<CDC> gone;
  std::lock_guard<std::mutex> l(g_dcWrapMutex);
  auto it = DcWrappers().find(h);
  if (it == DcWrappers().end()) return;
  gone = std::move(it->second);
  gone->m_hDC = gone->m_hAttribDC = nullptr;  // a wrapper never deletes the context
  DcWrappers().erase(it);
}

CDC::~CDC() {
  if (m_hDC) {
    // Detach comes first so that the owner entry is gone before the handle is, and FromHandle
    // can't return a CDC that is being destroyed.
    HDC h = Detach();
    ::DeleteDC(h);
  }
}

// An owning CDC wins, so callers get back the very object that was attached. Otherwise one wrapper
// per handle is made and reused. It belongs to the map and lives until ::DeleteDC, so callers must
// not delete it or keep it beyond that.
CDC* CDC::FromHandle(HDC hDC) {
  if (!hDC) return nullptr;
  std::lock_guard<std::mutex> l(g_dcWrapMutex);
  auto it = DcOwners().find(hDC);
  if (it != DcOwners().end()) return it->second;
  auto& w = DcWrappers()[hDC];
  if (!w) {
    w = std::make_unique<CDC>();
    w->m_hDC = w->m_hAttribDC = hDC;  // not registered as owner: the wrapper never deletes the context
  }
  return w.get();
}

// Takes ownership: the destructor will now delete the context. It fails for a null handle or when
// this object already holds one, which would otherwise be lost.
BOOL CDC::Attach(HDC hDC) {
  if (!hDC || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = hDC;
  std::lock_guard<std::mutex> l(g_dcWrapMutex);
  DcOwners()[hDC] = this;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h) {
    std::lock_guard<std::mutex> l(g_dcWrapMutex);
    auto it = DcOwners().find(h);
    // The entry is removed only when it names this object. A FromHandle wrapper has no entry of
    // its own, and another CDC may have registered the same handle since.
    if (it != DcOwners().end() && it->second == this) DcOwners().erase(it);
  }
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
  EnsureGuiApplication();
  HDC h = ::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr);
  return h ? Attach(h) : FALSE;
}

// A driver name other than DISPLAY, in any letter case, selects the printer path; DISPLAY gives a
// screen context and null fails. The third argument is ignored.
BOOL CDC::CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR, const void* lpInitData) {
  EnsureGuiApplication();
  if (lpszDriverName && CString(lpszDriverName).CompareNoCase(u"DISPLAY") != 0) {
    HDC h = CreatePrinterIC(lpszDeviceName, static_cast<const DEVMODE*>(lpInitData));
    return h ? Attach(h) : FALSE;
  }
  if (!lpszDriverName) return FALSE;
  HDC h = NewDC(DCData::Screen, 32);
  return h ? Attach(h) : FALSE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

// Makes a memory context that draws straight into the caller's image, so the image must outlive
// the context. It takes 32-bit formats only, to match the bitmap described below.
BOOL CDC::CreateOnImage(QImage* pImage) {
  if (!pImage || pImage->isNull() || m_hDC) return FALSE;
  if (pImage->format() != QImage::Format_RGB32 && pImage->format() != QImage::Format_ARGB32 &&
      pImage->format() != QImage::Format_ARGB32_Premultiplied)
    return FALSE;
  EnsureGuiApplication();
  HDC h = NewDC(DCData::Memory, 1);
  auto d = GetDC_(h);
  auto b = std::make_shared<BitmapData>();
  b->w = pImage->width();
  b->h = pImage->height();
  b->bpp = 32;
  b->stride = static_cast<int>(pImage->bytesPerLine());
  // The non-const bits() detaches the image from copies that share its data, so drawing doesn't
  // show up in those copies.
  b->bits = pImage->bits();
  b->image = pImage;
  b->alphaOr = 0xFF000000u;
  ::DeleteObject(d->ownedBitmap);
  // The new bitmap takes over as the owned one in place of the 1 x 1 bitmap from NewDC, so the
  // destructor will delete it.
  d->ownedBitmap = reinterpret_cast<HBITMAP>(Insert(b));
  d->st.bitmap = Sel{d->ownedBitmap, b};
  return Attach(h);
}

BOOL CDC::IsPrinting() const {
  auto d = GetDC_(m_hDC);
  return d && (d->type == DCData::Printer || d->preview);
}

int CDC::GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }
int CDC::SaveDC() { return ::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }

CGdiObject* CDC::SelectStockObject(int nIndex) {
  HGDIOBJ old = ::SelectObject(m_hDC, ::GetStockObject(nIndex));
  return old ? CGdiObject::FromHandle(old) : nullptr;
}
CPen* CDC::SelectObject(CPen* pPen) {
  return pPen ? CPen::FromHandle(reinterpret_cast<HPEN>(::SelectObject(m_hDC, pPen->m_hObject))) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* pBrush) {
  return pBrush ? CBrush::FromHandle(reinterpret_cast<HBRUSH>(::SelectObject(m_hDC, pBrush->m_hObject))) : nullptr;
}
CFont* CDC::SelectObject(CFont* pFont) {
  return pFont ? CFont::FromHandle(reinterpret_cast<HFONT>(::SelectObject(m_hDC, pFont->m_hObject))) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  return pBitmap ? CBitmap::FromHandle(reinterpret_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap->m_hObject)))
                 : nullptr;
}
// Unlike the other overloads, null has an effect here: SelectClipRgn takes it as a request to
// remove the clip.
int CDC::SelectObject(CRgn* pRgn) { return SelectClipRgn(pRgn); }
CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
  if (!pObject) return nullptr;
  HGDIOBJ old = ::SelectObject(m_hDC, pObject->m_hObject);
  return old ? CGdiObject::FromHandle(old) : nullptr;
}
HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }

// Sets the palette slot directly, because ::SelectObject refuses palettes. The kind is checked
// first so that the slot can't end up with another sort of object. The BOOL is ignored.
CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL) {
  auto d = GetDC_(m_hDC);
  if (!d || !pPalette) return nullptr;
  ObjPtr o = Lookup(pPalette->m_hObject);
  if (!o || o->kind != Kind::Palette) return nullptr;
  HGDIOBJ old = d->st.palette.h;
  d->st.palette = Sel{pPalette->m_hObject, o};
  return CPalette::FromHandle(reinterpret_cast<HPALETTE>(old));
}
UINT CDC::RealizePalette() { return 0; }

CPen* CDC::GetCurrentPen() const {
  return CPen::FromHandle(reinterpret_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
}
CBrush* CDC::GetCurrentBrush() const {
  return CBrush::FromHandle(reinterpret_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const {
  return CBitmap::FromHandle(reinterpret_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}
CPalette* CDC::GetCurrentPalette() const {
  return CPalette::FromHandle(reinterpret_cast<HPALETTE>(::GetCurrentObject(m_hDC, OBJ_PAL)));
}

// simple state: getter and setter with the previous value returned, recorded into metafiles
#define Q_DC_STATE(Getter, Setter, Type, field, fail, emr)          \
  Type CDC::Getter() const {                                        \
    auto d = GetDC_(m_hDC);                                         \
    return d ? static_cast<Type>(d->st.field) : fail;               \
  }                                                                 \
  Type CDC::Setter(Type v) {                                        \
    auto d = GetDC_(m_hDC);                                         \
    if (!d) return fail;                                            \
    Type old = static_cast<Type>(d->st.field);                      \
    d->st.field = v;                                                \
    if (d->recorder) RecordSimple(*d, emr, {static_cast<LONG>(v)}); \
    return old;                                                     \
  }
// The last two arguments are the value returned for a bad handle and the record number used when
// the context has a recorder. SetTextColor, for one, stores the colour, writes record 24 with it
// and returns the old colour.
Q_DC_STATE(GetTextColor, SetTextColor, COLORREF, text, CLR_INVALID, 24)
Q_DC_STATE(GetBkColor, SetBkColor, COLORREF, bk, CLR_INVALID, 25)
Q_DC_STATE(GetBkMode, SetBkMode, int, bkMode, 0, 18)
Q_DC_STATE(GetROP2, SetROP2, int, rop2, 0, 20)
Q_DC_STATE(GetStretchBltMode, SetStretchBltMode, int, stretch, 0, 21)
Q_DC_STATE(GetPolyFillMode, SetPolyFillMode, int, polyFill, 0, 19)
Q_DC_STATE(GetTextAlign, SetTextAlign, UINT, align, GDI_ERROR, 22)
Q_DC_STATE(GetTextCharacterExtra, SetTextCharacterExtra, int, charExtra, 0, 0)
Q_DC_STATE(GetArcDirection, SetArcDirection, int, arcDir, 0, 57)
#undef Q_DC_STATE

int SetStretchBltMode(HDC hdc, int mode) { return CDC::FromHandle(hdc) ? CDC::FromHandle(hdc)->SetStretchBltMode(mode) : 0; }

CPoint CDC::GetBrushOrg() const {
  auto d = GetDC_(m_hDC);
  return d ? CPoint(d->st.brushOrg.x(), d->st.brushOrg.y()) : CPoint();
}
CPoint CDC::SetBrushOrg(int x, int y) {
  auto d = GetDC_(m_hDC);
  if (!d) return CPoint();
  CPoint old(d->st.brushOrg.x(), d->st.brushOrg.y());
  d->st.brushOrg = QPoint(x, y);
  if (d->recorder) RecordSimple(*d, 13 /*EMR_SETBRUSHORGEX*/, {x, y});
  return old;
}

// In a memory context the colour goes to the bitmap's own format and back, which shows what a
// pixel would really hold. Other contexts just drop the high byte.
COLORREF CDC::GetNearestColor(COLORREF c) const {
  auto d = GetDC_(m_hDC);
  if (!d || !d->Bitmap() || d->type != DCData::Memory) return c & 0xFFFFFF;
  Surface s(d->Bitmap());
  return s.ToColorRef(s.FromColorRef(c));
}

// ---- coordinates ----

int CDC::GetMapMode() const {
  auto d = GetDC_(m_hDC);
  return d ? d->st.mapMode : 0;
}

// Here u is the number of logical units in an inch. For MM_LOMETRIC at 96 dpi, 254 units map to 96
// pixels, one unit being 0.1 mm. The negative vertical extent makes y grow upwards. MM_ISOTROPIC
// starts with the same values as MM_LOMETRIC.
static void FixedExtents(DCData& d, int mode) {
  int u = 0;
  switch (mode) {
    case MM_LOMETRIC: u = 254; break;
    case MM_HIMETRIC: u = 2540; break;
    case MM_LOENGLISH: u = 100; break;
    case MM_HIENGLISH: u = 1000; break;
    case MM_TWIPS: u = 1440; break;
    case MM_ISOTROPIC: u = 254; break;
    default: break;
  }
  if (mode == MM_TEXT) {
    d.st.wExt = QSize(1, 1);
    d.st.vExt = QSize(1, 1);
  } else if (u) {
    d.st.wExt = QSize(u, u);
    d.st.vExt = QSize(d.dpiX, -d.dpiY);
  }
}

// Makes both scales equal by shrinking the viewport side with the larger one, and keeps its sign.
// Window 100 x 100 with viewport 200 x -100 has scales 2 and 1, so the viewport becomes 100 x
// -100. The window extents are divisors, so callers must have refused zero.
static void AdjustIsotropic(DCData& d) {
  if (d.st.mapMode != MM_ISOTROPIC) return;
  QSize& w = d.st.wExt;
  QSize& v = d.st.vExt;
  double sx = std::fabs(double(v.width()) / w.width()), sy = std::fabs(double(v.height()) / w.height());
  if (sx < sy) {
    int vy = SaturatedRound(std::fabs(double(v.width()) * w.height() / w.width()));
    v.setHeight(v.height() < 0 ? -vy : vy);
  } else if (sy < sx) {
    int vx = SaturatedRound(std::fabs(double(v.height()) * w.width() / w.height()));
    v.setWidth(v.width() < 0 ? -vx : vx);
  }
}

int CDC::SetMapMode(int nMapMode) {
  auto d = GetDC_(m_hDC);
  if (!d || nMapMode < MM_TEXT || nMapMode > MM_ANISOTROPIC) return 0;
  int old = d->st.mapMode;
  d->st.mapMode = nMapMode;
  // MM_ANISOTROPIC keeps the extents of the mode before it, as a starting point for the extent
  // setters.
  if (nMapMode != MM_ANISOTROPIC) FixedExtents(*d, nMapMode);
  if (d->recorder) RecordSimple(*d, 17 /*EMR_SETMAPMODE*/, {nMapMode});
  return old;
}

CPoint CDC::GetViewportOrg() const {
  auto d = GetDC_(m_hDC);
  return d ? CPoint(d->st.vOrg.x(), d->st.vOrg.y()) : CPoint();
}
CPoint CDC::SetViewportOrg(int x, int y) {
  auto d = GetDC_(m_hDC);
  if (!d) return CPoint();
  CPoint old(d->st.vOrg.x(), d->st.vOrg.y());
  d->st.vOrg = QPoint(x, y);
  if (d->recorder) RecordSimple(*d, 12 /*EMR_SETVIEWPORTORGEX*/, {x, y});
  return old;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  CPoint o = GetViewportOrg();
  return SetViewportOrg(o.x + dx, o.y + dy);
}
CSize CDC::GetViewportExt() const {
  auto d = GetDC_(m_hDC);
  return d ? CSize(d->st.vExt.width(), d->st.vExt.height()) : CSize();
}
CSize CDC::SetViewportExt(int cx, int cy) {
  auto d = GetDC_(m_hDC);
  if (!d) return CSize();
  CSize old(d->st.vExt.width(), d->st.vExt.height());
  // Fixed modes and zero extents change nothing, and the current extent is returned just as on
  // success. The caller can't tell the two apart from the result.
  if (cx == 0 || cy == 0 || (d->st.mapMode != MM_ISOTROPIC && d->st.mapMode != MM_ANISOTROPIC)) return old;
  d->st.vExt = QSize(cx, cy);
  AdjustIsotropic(*d);
  // What is recorded is the extent asked for, not the one AdjustIsotropic may have reduced it to.
  if (d->recorder) RecordSimple(*d, 11 /*EMR_SETVIEWPORTEXTEX*/, {cx, cy});
  return old;
}
// MulDiv multiplies in 64 bits before dividing, so the product doesn't overflow. A numerator of
// zero gives a zero extent, which SetViewportExt ignores.
CSize CDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
  CSize e = GetViewportExt();
  if (xDenom == 0 || yDenom == 0) return e;
  return SetViewportExt(MulDiv(e.cx, xNum, xDenom), MulDiv(e.cy, yNum, yDenom));
}
CPoint CDC::GetWindowOrg() const {
  auto d = GetDC_(m_hDC);
  return d ? CPoint(d->st.wOrg.x(), d->st.wOrg.y()) : CPoint();
}
CPoint CDC::SetWindowOrg(int x, int y) {
  auto d = GetDC_(m_hDC);
  if (!d) return CPoint();
  CPoint old(d->st.wOrg.x(), d->st.wOrg.y());
  d->st.wOrg = QPoint(x, y);
  if (d->recorder) RecordSimple(*d, 10 /*EMR_SETWINDOWORGEX*/, {x, y});
  return old;
}
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
  CPoint o = GetWindowOrg();
  return SetWindowOrg(o.x + dx, o.y + dy);
}
CSize CDC::GetWindowExt() const {
  auto d = GetDC_(m_hDC);
  return d ? CSize(d->st.wExt.width(), d->st.wExt.height()) : CSize();
}
CSize CDC::SetWindowExt(int cx, int cy) {
  auto d = GetDC_(m_hDC);
  if (!d) return CSize();
  CSize old(d->st.wExt.width(), d->st.wExt.height());
  if (cx == 0 || cy == 0 || (d->st.mapMode != MM_ISOTROPIC && d->st.mapMode != MM_ANISOTROPIC)) return old;
  d->st.wExt = QSize(cx, cy);
  // In MM_ISOTROPIC this changes the viewport extent, not the window extent just set. Set the
  // window extent before the viewport extent, or the viewport is shrunk to fit the old window
  // first.
  AdjustIsotropic(*d);
  if (d->recorder) RecordSimple(*d, 9 /*EMR_SETWINDOWEXTEX*/, {cx, cy});
  return old;
}
CSize CDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
  CSize e = GetWindowExt();
  if (xDenom == 0 || yDenom == 0) return e;
  return SetWindowExt(MulDiv(e.cx, xNum, xDenom), MulDiv(e.cy, yNum, yDenom));
}

void CDC::LPtoDP(LPPOINT p, int n) const {
  auto d = GetDC_(m_hDC);
  if (!d || !p) return;
  for (int k = 0; k < n; ++k) {
    QPoint q = d->Map(p[k].x, p[k].y);
    p[k] = POINT{q.x(), q.y()};
  }
}
// A RECT is laid out as two POINTs, so its corners are converted as such. They aren't sorted
// afterwards: with a negative vertical scale, top can come out greater than bottom.
void CDC::LPtoDP(LPRECT r) const { LPtoDP(reinterpret_cast<LPPOINT>(r), 2); }
void CDC::LPtoDP(LPSIZE s) const {
  auto d = GetDC_(m_hDC);
  if (!d || !s) return;
  // A size has no position, so the origins play no part, and the absolute scale keeps its sign: 10
  // units at scale -2 give 20.
  s->cx = SaturatedRound(s->cx * std::fabs(d->ScaleX()));
  s->cy = SaturatedRound(s->cy * std::fabs(d->ScaleY()));
}
void CDC::DPtoLP(LPPOINT p, int n) const {
  auto d = GetDC_(m_hDC);
  if (!d || !p) return;
  for (int k = 0; k < n; ++k) {
    QPointF q = d->UnmapF(p[k].x, p[k].y);
    p[k] = POINT{SaturatedRound(q.x()), SaturatedRound(q.y())};
  }
}
void CDC::DPtoLP(LPRECT r) const { DPtoLP(reinterpret_cast<LPPOINT>(r), 2); }
void CDC::DPtoLP(LPSIZE s) const {
  auto d = GetDC_(m_hDC);
  if (!d || !s) return;
  s->cx = SaturatedRound(s->cx / std::fabs(d->ScaleX()));
  s->cy = SaturatedRound(s->cy / std::fabs(d->ScaleY()));
}
// HIMETRIC has 2540 units to the inch, so 96 pixels at 96 dpi give 2540. This depends on the
// resolution alone, not on the mapping mode.
void CDC::DPtoHIMETRIC(LPSIZE s) const {
  auto d = GetDC_(m_hDC);
  if (!d || !s) return;
  s->cx = MulDiv(s->cx, 2540, d->dpiX);
  s->cy = MulDiv(s->cy, 2540, d->dpiY);
}
void CDC::HIMETRICtoDP(LPSIZE s) const {
  auto d = GetDC_(m_hDC);
  if (!d || !s) return;
  s->cx = MulDiv(s->cx, d->dpiX, 2540);
  s->cy = MulDiv(s->cy, d->dpiY, 2540);
}
// Goes by way of device pixels, so the size is rounded to whole pixels before it becomes HIMETRIC.
void CDC::LPtoHIMETRIC(LPSIZE s) const {
  LPtoDP(s);
  DPtoHIMETRIC(s);
}
void CDC::HIMETRICtoLP(LPSIZE s) const {
  HIMETRICtoDP(s);
  DPtoLP(s);
}

// ---- clipping ----

static int TypeOf(const QRegion& r) {
  return r.isEmpty() ? NULLREGION : r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The whole drawable surface in device units. The clip functions use it as the current clip when
// none is set.
static QRegion DeviceArea(DCData& d) {
  if (d.type == DCData::Printer) return QRegion(0, 0, d.pageWidth, d.pageHeight);
  if (BitmapData* b = d.Bitmap()) return QRegion(0, 0, b->w, b->h);
  return QRegion(-0x4000000, -0x4000000, 0x8000000, 0x8000000);
}

int CDC::GetClipBox(LPRECT lpRect) const {
  auto d = GetDC_(m_hDC);
  if (!d || !lpRect) return ERROR;
  QRegion r = d->st.hasClip ? d->st.clip & DeviceArea(*d) : DeviceArea(*d);
  QRect b = r.boundingRect();
  // QRect::right() and bottom() name the last pixel inside, while a RECT's edges lie one past it,
  // hence the + 1.
  RECT dr = r.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  // back to logical units
  QPointF a = d->UnmapF(dr.left, dr.top), c = d->UnmapF(dr.right, dr.bottom);
  // With a negative scale the device's top edge has the larger logical y, so the corners are
  // sorted again after conversion.
  lpRect->left = SaturatedRound(std::min(a.x(), c.x()));
  lpRect->right = SaturatedRound(std::max(a.x(), c.x()));
  lpRect->top = SaturatedRound(std::min(a.y(), c.y()));
  lpRect->bottom = SaturatedRound(std::max(a.y(), c.y()));
  return TypeOf(r);
}

int CDC::SelectClipRgn(CRgn* pRgn) { return SelectClipRgn(pRgn, RGN_COPY); }

// The region is taken in device units, without mapping. Null removes the clip, and is accepted
// with RGN_COPY alone.
int CDC::SelectClipRgn(CRgn* pRgn, int nMode) {
  auto d = GetDC_(m_hDC);
  if (!d) return ERROR;
  std::shared_ptr<RegionData> r = pRgn ? Get<RegionData>(pRgn->m_hObject, Kind::Region) : nullptr;
  if (pRgn && !r) return ERROR;
  DcState& s = d->st;
  if (!r) {
    if (nMode != RGN_COPY) return ERROR;
    s.hasClip = false;
    s.clip = QRegion();
  } else {
    // With no clip set, the modes combine with the whole surface, so RGN_DIFF cuts a hole in it.
    QRegion cur = s.hasClip ? s.clip : DeviceArea(*d);
    // a clip acts on the rows the device shows: a polygon region walks those only
    const auto [top, end] = ShownRows(*d);
    const QRegion rgn = r->Rows(top, end);
    switch (nMode) {
      case RGN_COPY: s.clip = rgn; break;
      case RGN_AND: s.clip = cur & rgn; break;
      case RGN_OR: s.clip = cur | rgn; break;
      case RGN_XOR: s.clip = cur ^ rgn; break;
      case RGN_DIFF: s.clip = cur - rgn; break;
      // Returns before hasClip is set, so an unknown mode leaves the state as it was.
      default: return ERROR;
    }
    s.hasClip = true;
  }
  if (d->recorder) RecordClip(*d);
  return s.hasClip ? TypeOf(s.clip & DeviceArea(*d)) : TypeOf(DeviceArea(*d));
}

// Maps two logical corners and sorts them, so corners in any order or a flipped axis work. Device
// points (10, 20) and (4, 5) give left 4, top 5, width 6, height 15: columns 4 to 9, without the
// right and bottom edges.
static QRect DevRect(DCData& d, int x1, int y1, int x2, int y2) {
  QPoint a = d.Map(x1, y1), b = d.Map(x2, y2);
  int l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x()), t = std::min(a.y(), b.y()),
      bo = std::max(a.y(), b.y());
  return QRect(l, t, r - l, bo - t);
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
  auto d = GetDC_(m_hDC);
  if (!d) return ERROR;
  // Starting from the surface when there is no clip means the result can't reach beyond it.
  QRegion cur = d->st.hasClip ? d->st.clip : DeviceArea(*d);
  d->st.clip = cur & QRegion(DevRect(*d, x1, y1, x2, y2));
  d->st.hasClip = true;
  if (d->recorder) RecordClip(*d);
  return TypeOf(d->st.clip);
}

int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
  auto d = GetDC_(m_hDC);
  if (!d) return ERROR;
  QRegion cur = d->st.hasClip ? d->st.clip : DeviceArea(*d);
  d->st.clip = cur - QRegion(DevRect(*d, x1, y1, x2, y2));
  d->st.hasClip = true;
  if (d->recorder) RecordClip(*d);
  return TypeOf(d->st.clip);
}

int CDC::OffsetClipRgn(int x, int y) {
  auto d = GetDC_(m_hDC);
  if (!d) return ERROR;
  if (!d->st.hasClip) return SIMPLEREGION;
  // An offset is scaled but not moved by the origins. Unlike in LPtoDP for sizes the sign of the
  // scale counts, so the clip moves the right way on a flipped axis.
  QSize s(SaturatedRound(x * d->ScaleX()), SaturatedRound(y * d->ScaleY()));
  d->st.clip.translate(s.width(), s.height());
  if (d->recorder) RecordClip(*d);
  return TypeOf(d->st.clip);
}

BOOL CDC::PtVisible(int x, int y) const {
  auto d = GetDC_(m_hDC);
  if (!d) return FALSE;
  QPoint p = d->Map(x, y);
  return (d->st.hasClip ? d->st.clip & DeviceArea(*d) : DeviceArea(*d)).contains(p);
}

BOOL CDC::RectVisible(LPCRECT r) const {
  auto d = GetDC_(m_hDC);
  if (!d || !r) return FALSE;
  QRect q = DevRect(*d, r->left, r->top, r->right, r->bottom);
  return (d->st.hasClip ? d->st.clip & DeviceArea(*d) : DeviceArea(*d)).intersects(q);
}

// Returns 1 when the clip was copied, 0 when there is none and pRgn is left alone, and -1 on
// error. pRgn must already hold a region, whose contents are replaced.
int CDC::GetClipRgn(CRgn* pRgn) const {
  auto d = GetDC_(m_hDC);
  if (!d || !pRgn) return -1;
  if (!d->st.hasClip) return 0;
  auto r = Get<RegionData>(pRgn->m_hObject, Kind::Region);
  if (!r) return -1;
  r->Set(d->st.clip);
  return 1;
}

// ---- paths ----

BOOL CDC::BeginPath() {
  auto d = GetDC_(m_hDC);
  if (!d) return FALSE;
  // A path goes through three stages: open after BeginPath, ready after EndPath, and gone once
  // TakePath hands it out. Starting again discards whatever was there, used or not.
  d->inPath = true;
  d->pathReady = false;
  d->path.clear();
  d->pathClosed.clear();
  return TRUE;
}
BOOL CDC::EndPath() {
  auto d = GetDC_(m_hDC);
  if (!d || !d->inPath) return FALSE;
  d->inPath = false;
  d->pathReady = true;
  return TRUE;
}
BOOL CDC::AbortPath() {
  auto d = GetDC_(m_hDC);
  if (!d) return FALSE;
  d->inPath = d->pathReady = false;
  d->path.clear();
  d->pathClosed.clear();
  return TRUE;
}
BOOL CDC::CloseFigure() {
  auto d = GetDC_(m_hDC);
  if (!d || !d->inPath || d->path.empty()) return FALSE;
  // pathClosed runs parallel to path with one flag per figure, so its last entry belongs to the
  // current figure. The two must grow and be cleared together.
  d->pathClosed.back() = true;
  return TRUE;
}

// Hands the finished path to the caller and empties the context, so a path can be used once:
// FillPath followed by StrokePath makes the second return FALSE. It fails while the path is still
// open.
static bool TakePath(DCData& d, std::vector<std::vector<QPointF>>& out, std::vector<bool>* closed = nullptr) {
  if (!d.pathReady) return false;
  out = std::move(d.path);
  if (closed) *closed = d.pathClosed;
  d.path.clear();
  d.pathClosed.clear();
  d.pathReady = false;
  return true;
}

BOOL CDC::FillPath() {
  auto d = GetDC_(m_hDC);
  std::vector<std::vector<QPointF>> polys;
  if (!d || !TakePath(*d, polys)) return FALSE;
  PaintPolygons(*d, polys, d->st.polyFill == WINDING, false, true);
  return TRUE;
}
BOOL CDC::StrokePath() {
  auto d = GetDC_(m_hDC);
  std::vector<std::vector<QPointF>> polys;
  std::vector<bool> closed;
  if (!d || !TakePath(*d, polys, &closed)) return FALSE;
  // Figures are stroked one at a time because each has its own flag for whether the last point
  // joins the first.
  for (size_t k = 0; k < polys.size(); ++k) StrokeDevice(*d, polys[k], closed[k]);
  return TRUE;
}
BOOL CDC::StrokeAndFillPath() {
  auto d = GetDC_(m_hDC);
  std::vector<std::vector<QPointF>> polys;
  if (!d || !TakePath(*d, polys)) return FALSE;
  PaintPolygons(*d, polys, d->st.polyFill == WINDING, true, true);
  return TRUE;
}
BOOL CDC::SelectClipPath(int nMode) {
  auto d = GetDC_(m_hDC);
  std::vector<std::vector<QPointF>> polys;
  // From here the path is used up, even if SelectClipRgn then rejects nMode.
  if (!d || !TakePath(*d, polys)) return FALSE;
  CRgn r;
  r.Attach(reinterpret_cast<HGDIOBJ>(::CreateRectRgn(0, 0, 0, 0)));
  // The temporary region starts empty and receives the figures with the current fill mode.
  // SelectClipRgn copies the resulting rows into the clip, so the clip doesn't depend on r
  // afterwards.
  Get<RegionData>(r.m_hObject, Kind::Region)->SetPolygons(std::move(polys), d->st.polyFill == WINDING);
  return SelectClipRgn(&r, nMode) != ERROR;
}

BOOL CRgn::CreateFromPath(CDC* pDC) {
  // Checked before TakePath, so a CRgn that already holds a region fails without using up the
  // path.
  if (!pDC || m_hObject) return FALSE;
  auto d = GetDC_(pDC->m_hDC);
  std::vector<std::vector<QPointF>> polys;
  if (!d || !TakePath(*d, polys)) return FALSE;
  // open figures are closed: the polygon fill closes every figure
  HRGN h = ::CreateRectRgn(0, 0, 0, 0);
  Get<RegionData>(h, Kind::Region)->SetPolygons(std::move(polys), d->st.polyFill == WINDING);
  return Attach(reinterpret_cast<HGDIOBJ>(h));
}
