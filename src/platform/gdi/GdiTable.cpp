// The drawing-object table and the Win32 calls that create, query and delete objects.
#include <QGuiApplication>
#include <QFontDatabase>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <unordered_map>

#include "DCInternal.h"

namespace gdi {
namespace {

// One mutex guards both the map and the counter. The map holds shared pointers, so erasing an
// entry ends the handle, while the object lives on for whoever still holds a pointer to it.
struct Table {
  std::mutex m;
  std::unordered_map<std::uintptr_t, ObjPtr> objs;
  // The counter is raised before use, so the first handle is 0x1004, the next 0x1008. Zero stays
  // free to mean no object.
  std::uintptr_t next = 0x1000;
};
Table& T() {
  static Table* t = new Table;  // lives to the end: objects may be deleted from static destructors
  return *t;
}

}  // namespace

// Takes over the caller's reference and makes the object reachable by handle. A null object gives
// a null handle, so creation calls can pass their result straight on.
HGDIOBJ Insert(ObjPtr o) {
  if (!o) return nullptr;
  Table& t = T();
  std::lock_guard<std::mutex> l(t.m);
  // The counter goes up and is not wound back on removal, so a stale handle is not answered with a
  // newer object.
  t.next += 4;
  t.objs.emplace(t.next, std::move(o));
  return reinterpret_cast<HGDIOBJ>(t.next);
}

// Returns a shared pointer copied under the lock. The caller can keep using the object after the
// lock is released, even if another thread removes the handle meanwhile.
ObjPtr Lookup(const void* h) {
  if (!h) return nullptr;
  Table& t = T();
  std::lock_guard<std::mutex> l(t.m);
  auto it = t.objs.find(reinterpret_cast<std::uintptr_t>(h));
  return it == t.objs.end() ? nullptr : it->second;
}

// Takes a handle out of the table; an unknown handle or a stock object gives false and changes
// nothing.
bool Remove(const void* h) {
  // Declared before the lock guard because locals are destroyed in reverse order. A destructor
  // that came back to the table would otherwise wait for a mutex its own thread holds.
  ObjPtr keep;  // destroyed outside the lock
  Table& t = T();
  std::lock_guard<std::mutex> l(t.m);
  auto it = t.objs.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == t.objs.end() || it->second->stock) return false;
  keep = std::move(it->second);
  t.objs.erase(it);
  return true;
}

// Builds one stock object without registering it. An index that names no stock object gives null,
// which Stock passes over.
static ObjPtr MakeStock(int i) {
  auto brush = [](UINT style, COLORREF c) {
    auto b = std::make_shared<BrushData>();
    b->style = style;
    b->color = c;
    return b;
  };
  auto pen = [](UINT style, COLORREF c) {
    auto p = std::make_shared<PenData>();
    p->style = style;
    // In GDI, width 0 is the thinnest pen, one pixel wide whatever the mapping mode.
    p->width = 0;
    p->color = c;
    return p;
  };
  auto font = [](const char16_t* face, LONG height, LONG weight) {
    auto f = std::make_shared<FontData>();
    f->lf.lfHeight = height;
    f->lf.lfWeight = weight;
    for (int k = 0; face[k] && k < LF_FACESIZE - 1; ++k) f->lf.lfFaceName[k] = face[k];
    return f;
  };
  switch (i) {
    case WHITE_BRUSH: return brush(BS_SOLID, RGB(255, 255, 255));
    case LTGRAY_BRUSH: return brush(BS_SOLID, RGB(192, 192, 192));
    case GRAY_BRUSH: return brush(BS_SOLID, RGB(128, 128, 128));
    case DKGRAY_BRUSH: return brush(BS_SOLID, RGB(64, 64, 64));
    case BLACK_BRUSH: return brush(BS_SOLID, RGB(0, 0, 0));
    case NULL_BRUSH: return brush(BS_NULL, 0);
    case WHITE_PEN: return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN: return pen(PS_NULL, 0);
    case DC_BRUSH: return brush(BS_SOLID, RGB(255, 255, 255));
    case DC_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    // A positive height is that of the character cell and a negative one that of the characters
    // without internal leading, as in every LOGFONT. That is why 16 here and -11 below are not on
    // one scale.
    case SYSTEM_FIXED_FONT: return font(u"Courier New", 16, FW_NORMAL);
    case SYSTEM_FONT: return font(u"MS Shell Dlg", 16, FW_BOLD);
    case ANSI_VAR_FONT:
    case DEVICE_DEFAULT_FONT:
    case DEFAULT_GUI_FONT: return font(u"MS Shell Dlg", -11, FW_NORMAL);
    case DEFAULT_PALETTE: {
      auto p = std::make_shared<PaletteData>();
      static const BYTE sys[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                      {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                      {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                      {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                      {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
      for (auto& e : sys) p->entries.push_back(PALETTEENTRY{e[0], e[1], e[2], 0});
      return p;
    }
    default: return nullptr;
  }
}

// The first call creates every stock object together, and later calls just read the array.
// Out-of-range indexes and gaps in the numbering give null.
HGDIOBJ Stock(int i) {
  static std::once_flag once;
  static HGDIOBJ handles[DC_PEN + 1] = {};
  std::call_once(once, [] {
    for (int k = 0; k <= DC_PEN; ++k) {
      ObjPtr o = MakeStock(k);
      if (!o) continue;
      // Marked before it enters the table, so there is no moment at which DeleteObject would
      // accept the handle.
      o->stock = true;
      handles[k] = Insert(o);
    }
  });
  return i >= 0 && i <= DC_PEN ? handles[i] : nullptr;
}

// Gives the colours of a new bitmap of this depth: 2, 16 or 256 entries, or an empty table for
// depths whose pixels hold the colour themselves.
std::vector<RGBQUAD> DefaultTable(int bpp) {
  std::vector<RGBQUAD> t;
  if (bpp == 1) {
    t = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (bpp == 4 || bpp == 8) {
    // the 16 VGA colours (4 bits) or a 6x6x6 cube after them (8 bits)
    static const BYTE vga[16][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // RGBQUAD begins with blue while the table rows are written red first, hence the reversed
    // order.
    for (auto& e : vga) t.push_back(RGBQUAD{e[2], e[1], e[0], 0});
    if (bpp == 8) {
      // Six levels per channel, 51 apart, run from 0 to 255. A cube colour sits at 16 + 36r + 6g +
      // b, so pure red (5,0,0) is entry 196.
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b)
            t.push_back(RGBQUAD{BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0});
      // The 16 colours and the 216 of the cube end at entry 231. The remaining 24 become a grey
      // ramp: entry 232 gets 8, entry 233 gets 18 and entry 255 gets 238.
      while (t.size() < 256) {
        BYTE v = BYTE((t.size() - 232) * 10 + 8);
        t.push_back(RGBQUAD{v, v, v, 0});
      }
    }
  }
  return t;
}

// The toolkit's font services need an application object, so one is created when the process has
// none. An existing application is kept and its settings are not touched.
void EnsureGuiApplication() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (QCoreApplication::instance()) return;
    // The offscreen platform lets this run without a display; a platform already chosen in the
    // environment is respected. It must be set before the application is constructed, which is
    // when Qt reads it.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because the application keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "quorlands";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives as long as the process
    // On Unix the application's constructor takes the locale from the environment. Setting the
    // numeric part back afterwards keeps the decimal point in C number conversions.
    std::setlocale(LC_NUMERIC, "C");
  });
}

}  // namespace gdi

using namespace gdi;

// ---- Win32 object calls -------------------------------------------------------------------------------

HGDIOBJ GetStockObject(int i) { return Stock(i); }

// Device contexts are refused here even though they share the table, and so are stock objects. The
// wrapper is forgotten after the removal succeeded, so a failed call leaves it in place.
BOOL DeleteObject(HGDIOBJ ho) {
  ObjPtr o = Lookup(ho);
  if (!o || o->kind == Kind::DC || o->stock) return FALSE;
  // Checked again because another thread may have removed the handle since the lookup; just one of
  // them then reports success.
  if (!Remove(ho)) return FALSE;
  ForgetWrapper(ho);
  return TRUE;
}

// The Kind values double as the OBJ_ codes, so a kind must keep the matching number. Extended pens
// share the pen kind and are told apart by their flag.
DWORD GetObjectType(HGDIOBJ h) {
  ObjPtr o = Lookup(h);
  if (!o) return 0;
  if (o->kind == Kind::Pen && static_cast<PenData*>(o.get())->ext) return OBJ_EXTPEN;
  return static_cast<DWORD>(o->kind);
}

// A null buffer asks for the size needed, and an unknown handle gives 0. Otherwise the structure
// is filled locally and copied as bytes, so the caller's buffer needs no alignment. A short buffer
// gives 0, except for fonts, which hand over the part that fits.
int GetObject(HANDLE h, int c, LPVOID pv) {
  ObjPtr o = Lookup(h);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<PenData*>(o.get());
      if (p->ext) {
        if (!pv) return static_cast<int>(sizeof(EXTLOGPEN));
        if (c < static_cast<int>(sizeof(EXTLOGPEN))) return 0;
        EXTLOGPEN e{};
        e.elpPenStyle = p->style;
        e.elpWidth = static_cast<DWORD>(p->width);
        e.elpBrushStyle = BS_SOLID;
        e.elpColor = p->color;
        std::memcpy(pv, &e, sizeof e);
        return static_cast<int>(sizeof e);
      }
      if (!pv) return static_cast<int>(sizeof(LOGPEN));
      if (c < static_cast<int>(sizeof(LOGPEN))) return 0;
      // The pen's width travels in the x of a POINT; y is unused and set to 0.
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      std::memcpy(pv, &lp, sizeof lp);
      return static_cast<int>(sizeof lp);
    }
    case Kind::Brush: {
      auto* b = static_cast<BrushData*>(o.get());
      if (!pv) return static_cast<int>(sizeof(LOGBRUSH));
      if (c < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      LOGBRUSH lb{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)};
      std::memcpy(pv, &lb, sizeof lb);
      return static_cast<int>(sizeof lb);
    }
    case Kind::Font: {
      auto* f = static_cast<FontData*>(o.get());
      if (!pv) return static_cast<int>(sizeof(LOGFONT));
      int n = std::min<int>(c, sizeof(LOGFONT));
      std::memcpy(pv, &f->lf, static_cast<size_t>(n));
      return n;
    }
    case Kind::Bitmap: {
      auto* b = static_cast<BitmapData*>(o.get());
      // The pixel address is given out for DIB sections and image-backed bitmaps. Other bitmaps
      // report null, and their pixels must be fetched by copying.
      BITMAP bm{0, b->w, b->h, b->stride, 1, static_cast<WORD>(b->bpp), b->dib || b->image ? b->bits : nullptr};
      // A 10-pixel row at 1 bit gives (10 + 15) / 16 * 2 = 2 bytes, though the stored row takes 4.
      // CreateBitmap reads its source rows by the same formula.
      if (!b->dib) bm.bmWidthBytes = ((b->w * b->bpp + 15) / 16) * 2;  // device bitmaps report word rows
      // Comes after the word-row rule to override it: the caller receives the real pixel address
      // here and must step by the real row length.
      if (b->image) bm.bmWidthBytes = b->stride;
      // The size depends on c even without a buffer: a DIB section reports the long form when c
      // has room for a DIBSECTION, else the short one.
      if (!pv) return static_cast<int>(b->dib && c >= static_cast<int>(sizeof(DIBSECTION)) ? sizeof(DIBSECTION) : sizeof(BITMAP));
      if (b->dib && c >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->w;
        // The sign carries the row order, as in CreateDIBSection: positive for bottom-up, negative
        // for top-down. The structure can thus describe the same layout to another call.
        ds.dsBmih.biHeight = b->bottomUp ? b->h : -b->h;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(b->bpp);
        ds.dsBmih.biCompression = b->compression;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b->stride) * static_cast<DWORD>(b->h);
        ds.dsBmih.biClrUsed = b->bpp <= 8 ? static_cast<DWORD>(b->colours.size()) : 0;
        std::memcpy(ds.dsBitfields, b->masks, sizeof ds.dsBitfields);
        std::memcpy(pv, &ds, sizeof ds);
        return static_cast<int>(sizeof ds);
      }
      if (c < static_cast<int>(sizeof(BITMAP))) return 0;
      std::memcpy(pv, &bm, sizeof bm);
      return static_cast<int>(sizeof bm);
    }
    case Kind::Palette: {
      auto* p = static_cast<PaletteData*>(o.get());
      // A palette answers with its entry count in a WORD.
      if (!pv) return static_cast<int>(sizeof(WORD));
      if (c < static_cast<int>(sizeof(WORD))) return 0;
      WORD n = static_cast<WORD>(p->entries.size());
      std::memcpy(pv, &n, sizeof n);
      return static_cast<int>(sizeof n);
    }
    default: return 0;
  }
}

// Without a brush the colour is 0, black. At most 16 dash lengths are copied, so the caller's
// array may go away afterwards. The ext flag makes GetObject and GetObjectType answer in the
// extended form.
HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle) {
  auto p = std::make_shared<PenData>();
  p->style = iPenStyle;
  p->width = static_cast<int>(cWidth);
  p->color = plbrush ? plbrush->lbColor : 0;
  p->ext = true;
  if (pstyle)
    for (DWORD k = 0; k < cStyle && k < 16; ++k) p->user.push_back(pstyle[k]);
  return reinterpret_cast<HPEN>(Insert(p));
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
  // The mask leaves just the line style for this check; the whole value, other bits included, is
  // stored.
  if ((iStyle & PS_STYLE_MASK) > PS_ALTERNATE) return nullptr;
  auto p = std::make_shared<PenData>();
  p->style = static_cast<UINT>(iStyle);
  // A negative width becomes 0.
  p->width = std::max(0, cWidth);
  p->color = color;
  return reinterpret_cast<HPEN>(Insert(p));
}

// The width is taken from x; y is ignored.
HPEN CreatePenIndirect(const LOGPEN* plpen) {
  return plpen ? CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor) : nullptr;
}

// The style is not set, so this relies on a new BrushData being solid.
HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<BrushData>();
  b->color = color;
  return reinterpret_cast<HBRUSH>(Insert(b));
}

HBRUSH CreateHatchBrush(int iHatch, COLORREF color) {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return nullptr;
  auto b = std::make_shared<BrushData>();
  b->style = BS_HATCHED;
  b->hatch = iHatch;
  b->color = color;
  return reinterpret_cast<HBRUSH>(Insert(b));
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
  auto bm = Get<BitmapData>(hbm, Kind::Bitmap);
  if (!bm) return nullptr;
  auto b = std::make_shared<BrushData>();
  b->style = BS_PATTERN;
  b->pattern = bm;  // shares the bitmap: GDI copies it, and the caller may delete its handle
  return reinterpret_cast<HBRUSH>(Insert(b));
}

// The meaning of lbHatch follows the style: a hatch index for BS_HATCHED, a bitmap handle for
// BS_PATTERN, and nothing for solid or null brushes. The called functions validate it.
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
  if (!plbrush) return nullptr;
  switch (plbrush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(plbrush->lbColor);
    case BS_NULL: {
      auto b = std::make_shared<BrushData>();
      b->style = BS_NULL;
      return reinterpret_cast<HBRUSH>(Insert(b));
    }
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    default: return nullptr;
  }
}

// Repeated calls for an index return the same handle, made on first use. The stock mark keeps
// DeleteObject from destroying a brush that other callers share. The cache's mutex is held while
// Insert takes the table's, so code holding the table lock must not call this.
HBRUSH GetSysColorBrush(int nIndex) {
  static std::mutex m;
  static std::unordered_map<int, HBRUSH> cache;
  std::lock_guard<std::mutex> l(m);
  auto it = cache.find(nIndex);
  if (it != cache.end()) return it->second;
  auto b = std::make_shared<BrushData>();
  b->color = GetSysColor(nIndex);
  b->stock = true;
  HBRUSH h = reinterpret_cast<HBRUSH>(Insert(b));
  cache[nIndex] = h;
  return h;
}

HFONT CreateFontIndirect(const LOGFONT* lplf) {
  if (!lplf) return nullptr;
  auto f = std::make_shared<FontData>();
  f->lf = *lplf;
  // The caller's array may be filled to its last element, so a terminator is forced; later readers
  // can treat the name as a string.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return reinterpret_cast<HFONT>(Insert(f));
}

HFONT CreateFont(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                 DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                 DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  LOGFONT lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  lf.lfItalic = static_cast<BYTE>(bItalic);
  lf.lfUnderline = static_cast<BYTE>(bUnderline);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  // At most LF_FACESIZE - 1 characters are copied into the zeroed structure, which leaves the
  // terminator in place. A null name leaves the face empty.
  if (pszFaceName)
    for (int k = 0; pszFaceName[k] && k < LF_FACESIZE - 1; ++k) lf.lfFaceName[k] = pszFaceName[k];
  return CreateFontIndirect(&lf);
}

// Makes the pixel store that CreateBitmap and CreateDIBSection build on, without entering it in
// the table. Null means a bad size, an unsupported depth or too little memory, and the callers
// turn that into a null handle.
static std::shared_ptr<BitmapData> NewBitmap(int w, int h, int bpp, bool dib, bool bottomUp) {
  // The cap of 65536 also bounds the arithmetic: the longest row, at 32 bits, is 262144 bytes and
  // fits an int.
  if (w <= 0 || h <= 0 || w > 0x10000 || h > 0x10000) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  auto b = std::make_shared<BitmapData>();
  b->w = w;
  b->h = h;
  b->bpp = bpp;
  b->dib = dib;
  b->bottomUp = bottomUp;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits need 15 bytes, and (120 + 31) / 32 * 4 gives
  // 16.
  b->stride = static_cast<int>(((static_cast<std::int64_t>(w) * bpp + 31) / 32) * 4);
  // Sizes within the cap can still ask for gigabytes, so a failed allocation is reported like any
  // other failure and does not escape as an exception.
  try {
    b->own.resize(static_cast<size_t>(b->stride) * static_cast<size_t>(h));  // zero from the allocator
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Taken after the resize, which may move the storage. The vector must not change size later, or
  // this address and the one given to the application would dangle.
  b->bits = b->own.data();
  b->colours = DefaultTable(bpp);
  // Five bits per channel with the top bit unused, the layout of 16-bit BI_RGB pixels.
  // CreateDIBSection replaces the masks when the caller brings its own.
  if (bpp == 16) {
    b->masks[0] = 0x7C00;
    b->masks[1] = 0x03E0;
    b->masks[2] = 0x001F;
  } else if (bpp == 32) {
    b->masks[0] = 0xFF0000;
    b->masks[1] = 0xFF00;
    b->masks[2] = 0xFF;
  }
  return b;
}

// Makes the static function above reachable under the gdi name. The result has no handle until
// someone inserts it.
std::shared_ptr<gdi::BitmapData> gdi::NewBitmap_(int w, int h, int bpp, bool dib, bool bottomUp) {
  return NewBitmap(w, h, bpp, dib, bottomUp);
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  if (nPlanes != 1) return nullptr;
  auto b = NewBitmap(nWidth, nHeight, static_cast<int>(nBitCount), false, false);
  if (!b) return nullptr;
  if (lpBits) {
    // device-bitmap bits come with word-aligned rows
    int src = ((nWidth * static_cast<int>(nBitCount) + 15) / 16) * 2;
    // The source row is no longer than the stored one: 10 pixels at 1 bit take 2 bytes from the
    // caller and 4 here. Copying the smaller size keeps the read inside the caller's row, and the
    // padding stays zero.
    for (int y = 0; y < nHeight; ++y)
      std::memcpy(b->Row(y), static_cast<const BYTE*>(lpBits) + static_cast<size_t>(y) * src,
                  static_cast<size_t>(std::min(src, b->stride)));
  }
  return reinterpret_cast<HBITMAP>(Insert(b));
}

// The application draws straight into the returned pixel address, which is good for as long as the
// bitmap lives. The context, the section handle and the offset are not used, so the pixels are in
// the bitmap's own memory.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE, DWORD) {
  // Cleared before any check, so a failed call leaves null and not an old address.
  if (ppvBits) *ppvBits = nullptr;
  if (!pbmi || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return nullptr;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return nullptr;
  // This height has no positive counterpart in 32 bits, so the negation below would overflow.
  if (h.biHeight == INT32_MIN) return nullptr;
  auto b = NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount, true, h.biHeight > 0);
  if (!b) return nullptr;
  b->compression = h.biCompression;
  if (b->bpp <= 8) {
    size_t n = size_t(1) << b->bpp;
    // Zero, or more than the depth can index, means a full table. With 4 bits and 10 colours
    // given, entries 10 to 15 stay black, so any pixel value still has an entry.
    size_t used = h.biClrUsed && h.biClrUsed < n ? h.biClrUsed : n;
    b->colours.assign(n, RGBQUAD{0, 0, 0, 0});
    for (size_t k = 0; k < used; ++k) b->colours[k] = pbmi->bmiColors[k];
  } else if (h.biCompression == BI_BITFIELDS) {
    // With BI_BITFIELDS the channel masks stand where a colour table would begin, directly after
    // the header.
    std::memcpy(b->masks, pbmi->bmiColors, sizeof b->masks);
  }
  if (ppvBits) *ppvBits = b->bits;
  return reinterpret_cast<HBITMAP>(Insert(b));
}

// Searches for the smallest squared distance over the three channels. The strict comparison lets
// the lowest index win a tie. An unknown or empty palette gives CLR_INVALID.
UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
  auto p = Get<PaletteData>(h, Kind::Palette);
  if (!p || p->entries.empty()) return CLR_INVALID;
  UINT best = 0;
  // A negative distance means that no entry has been measured yet, so the first one is taken
  // whatever its distance.
  long bestD = -1;
  for (size_t k = 0; k < p->entries.size(); ++k) {
    const auto& e = p->entries[k];
    long dr = long(e.peRed) - GetRValue(color), dg = long(e.peGreen) - GetGValue(color),
         db = long(e.peBlue) - GetBValue(color);
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = static_cast<UINT>(k);
    }
  }
  return best;
}

HPALETTE CreatePalette(const LOGPALETTE* plpal) {
  if (!plpal || plpal->palNumEntries == 0) return nullptr;
  auto p = std::make_shared<PaletteData>();
  // Copies palNumEntries entries, so the caller's array must really be that long.
  p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  return reinterpret_cast<HPALETTE>(Insert(p));
}

HPALETTE CreateHalftonePalette(HDC) {
  auto p = std::make_shared<PaletteData>();
  // Copied field by field because RGBQUAD stores blue first and PALETTEENTRY red first.
  for (const RGBQUAD& q : DefaultTable(8)) p->entries.push_back(PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
  return reinterpret_cast<HPALETTE>(Insert(p));
}

// Without a buffer the answer is the size of the palette. Otherwise the range is cut at the end:
// asking for 10 entries from 250 of 256 copies 6 and returns 6.
UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  auto p = Get<PaletteData>(hpal, Kind::Palette);
  if (!p) return 0;
  if (!pPalEntries) return static_cast<UINT>(p->entries.size());
  UINT n = 0;
  for (; n < cEntries && iStart + n < p->entries.size(); ++n) pPalEntries[n] = p->entries[iStart + n];
  return n;
}

// Cuts the range as GetPaletteEntries does and does not make the palette longer. Stock palettes
// are shared, so they are refused with 0.
UINT SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries) {
  auto p = Get<PaletteData>(hpal, Kind::Palette);
  if (!p || !pPalEntries || p->stock) return 0;
  UINT n = 0;
  for (; n < cEntries && iStart + n < p->entries.size(); ++n) p->entries[iStart + n] = pPalEntries[n];
  return n;
}

static HRGN NewRegion(const QRegion& r) {
  auto d = std::make_shared<RegionData>();
  d->Set(r);
  return reinterpret_cast<HRGN>(Insert(d));
}

// Polygons are turned into a region on the first call that needs it, and the result is kept. Even
// a mere question such as PtInRegion may therefore do the walk. The reference shows later changes
// made by Set, so copy it to keep the old state.
const QRegion& gdi::RegionData::Rgn() {
  if (!walked) {
    rgn = PolygonRegion(polygons, winding);
    polygons.clear();
    walked = true;
  }
  return rgn;
}

// Lets a caller that needs few rows avoid walking the whole polygon, and keeps nothing. A region
// already walked is returned whole, so the result may reach beyond the rows asked for.
QRegion gdi::RegionData::Rows(int yLo, int yHi) {
  if (walked) return rgn;
  return PolygonRegion(polygons, winding, std::max(yLo, -(1 << 20)), std::min(yHi, 1 << 20));
}

// Pending polygons are dropped and the region marked as walked; otherwise the next Rgn would
// overwrite it with the old shape. Taking the argument by value lets a region be set from its own
// contents.
void gdi::RegionData::Set(QRegion r) {
  rgn = std::move(r);
  polygons.clear();
  walked = true;
}

// Stores the outline and clears the mark, which is what makes the next Rgn compute the region. No
// rasterising happens here.
void gdi::RegionData::SetPolygons(std::vector<std::vector<QPointF>> polys, bool bWinding) {
  rgn = QRegion();
  polygons = std::move(polys);
  winding = bWinding;
  walked = false;
}

// Region edges saturate as device coordinates do (far outside any surface), so that a box's size and
// its edges stay within 32 bits.
static QRect Box(int x1, int y1, int x2, int y2) {
  // With edges within 2^29 either way, a width or height is at most 2^30.
  constexpr int kMax = 1 << 29;
  x1 = std::clamp(x1, -kMax, kMax), x2 = std::clamp(x2, -kMax, kMax);
  y1 = std::clamp(y1, -kMax, kMax), y2 = std::clamp(y2, -kMax, kMax);
  // Corners may come in any order. After this the right and bottom edges are exclusive, and equal
  // edges give an empty box.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return QRect(x1, y1, x2 - x1, y2 - y1);
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) { return NewRegion(QRegion(Box(x1, y1, x2, y2))); }
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }
// An ellipse's region: the toolkit's within the rows a polygon region keeps, else the ellipse as a
// polygon, whose region is cut to those rows and holds a band for each run of equal rows.
static QRegion EllipseRegion(const QRect& box) {
  constexpr int kRows = 1 << 20;
  if (box.top() >= -kRows && box.bottom() < kRows) return QRegion(box, QRegion::Ellipse);
  QPainterPath path;
  path.addEllipse(QRectF(box));
  std::vector<std::vector<QPointF>> polys;
  // The path's curves come out as straight-sided polygons, which is the form PolygonRegion walks.
  for (const QPolygonF& poly : path.toFillPolygons()) polys.emplace_back(poly.begin(), poly.end());
  return gdi::PolygonRegion(polys, false);
}

HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2) { return NewRegion(EllipseRegion(Box(x1, y1, x2, y2))); }
HRGN CreateEllipticRgnIndirect(const RECT* r) {
  return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

QRegion gdi::PolygonRegion(const std::vector<std::vector<QPointF>>& polys, bool winding, int yLo, int yHi) {
  // bands whose spans repeat the band above grow it: a tall box is one rectangle, not a band each
  std::vector<QRect> rects;
  // bandBegin is the first rectangle of the last finished band and rowBegin that of the band being
  // collected. row is the top of the latter, with INT_MIN for none yet.
  size_t bandBegin = 0, rowBegin = 0;
  int row = INT_MIN;
  auto closeRow = [&] {
    const size_t n = rects.size() - rowBegin, above = rowBegin - bandBegin;
    // Bands can merge when they have equally many spans, touch without a gap and agree in every
    // left and right edge, which the loop checks.
    bool same = n > 0 && n == above && rects[bandBegin].bottom() + 1 == row;
    for (size_t k = 0; same && k < n; ++k)
      same = rects[bandBegin + k].left() == rects[rowBegin + k].left() && rects[bandBegin + k].right() == rects[rowBegin + k].right();
    if (same) {
      const int bottom = rects[rowBegin].bottom();
      // For rows 0 to 4 and 5 to 9 with the same span, the first rectangle's bottom moves from 4
      // to 9 and the second is dropped. bandBegin stays, so the grown band can take in the next
      // one as well.
      for (size_t k = bandBegin; k < rowBegin; ++k) rects[k].setBottom(bottom);
      rects.resize(rowBegin);
    } else {
      bandBegin = rowBegin;
    }
  };
  // Relies on the spans arriving band by band from top to bottom, and left to right within a band.
  // A new y is the sign that the previous band is complete.
  FillPolygonBands(polys, winding, [&](int y, int yEnd, int x0, int x1) {
    if (y != row) {
      if (row != INT_MIN) closeRow();
      row = y;
      rowBegin = rects.size();
    }
    rects.emplace_back(x0, y, x1 - x0, yEnd - y);
  }, yLo, yHi);
  // No further band follows the last one to close it, so it is closed here.
  if (row != INT_MIN) closeRow();
  QRegion r;
  // setRects takes the list as it is: it must be sorted by row and then by column, without
  // overlaps, and rectangles of one band must share top and bottom. The collecting above keeps to
  // that.
  r.setRects(rects.data(), static_cast<int>(rects.size()));
  return r;
}

// The points of all polygons lie in one array, and pc says how many belong to each. A negative
// count fails the whole call before anything is registered. The points are copied, but the region
// is computed later, when first asked for. Any mode other than WINDING fills by the even-odd rule.
HRGN CreatePolyPolygonRgn(const POINT* pptl, const INT* pc, int cPoly, int iMode) {
  if (!pptl || !pc || cPoly <= 0) return nullptr;
  std::vector<std::vector<QPointF>> polys;
  const POINT* p = pptl;
  for (int k = 0; k < cPoly; ++k) {
    if (pc[k] < 0) return nullptr;
    std::vector<QPointF> v;
    for (int j = 0; j < pc[k]; ++j) v.emplace_back(p[j].x, p[j].y);
    p += pc[k];
    polys.push_back(std::move(v));
  }
  auto d = std::make_shared<RegionData>();
  d->SetPolygons(std::move(polys), iMode == WINDING);
  return reinterpret_cast<HRGN>(Insert(d));
}

HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) {
  INT n = cPoint;
  return CreatePolyPolygonRgn(pptl, &n, 1, iMode);
}

// Joins two crossing bars with an ellipse in each corner. For a width of 100 and w = 20, the
// upright bar covers columns 10 to 89 and the corner ellipses start at 0 and 80.
HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) {
  QRect b = Box(x1, y1, x2, y2);
  // Corners wider than the box are cut to it, so opposite ellipses may coincide but do not stick
  // out. A negative size counts as positive.
  w = std::min(std::abs(w), b.width());
  h = std::min(std::abs(h), b.height());
  QRegion r(b.adjusted(w / 2, 0, -w / 2, 0));
  r += QRegion(b.adjusted(0, h / 2, 0, -h / 2));
  r += EllipseRegion(QRect(b.left(), b.top(), w, h));
  r += EllipseRegion(QRect(b.right() + 1 - w, b.top(), w, h));
  r += EllipseRegion(QRect(b.left(), b.bottom() + 1 - h, w, h));
  r += EllipseRegion(QRect(b.right() + 1 - w, b.bottom() + 1 - h, w, h));
  return NewRegion(r);
}

static int RegionType(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The destination must already be a region; its contents are replaced and its handle stays. It may
// also be one of the sources, since the result is finished before it is stored. A bad handle or
// mode gives ERROR and leaves the destination's shape as it was.
int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  auto d = Get<RegionData>(hrgnDst, Kind::Region);
  auto a = Get<RegionData>(hrgnSrc1, Kind::Region);
  if (!d || !a) return ERROR;
  // Handled before the second source is looked up, because a copy does not use it and callers may
  // pass null.
  if (iMode == RGN_COPY) {
    d->Set(a->Rgn());
    return RegionType(d->Rgn());
  }
  auto b = Get<RegionData>(hrgnSrc2, Kind::Region);
  if (!b) return ERROR;
  switch (iMode) {
    case RGN_AND: d->Set(a->Rgn() & b->Rgn()); break;
    case RGN_OR: d->Set(a->Rgn() | b->Rgn()); break;
    case RGN_XOR: d->Set(a->Rgn() ^ b->Rgn()); break;
    case RGN_DIFF: d->Set(a->Rgn() - b->Rgn()); break;
    default: return ERROR;
  }
  return RegionType(d->Rgn());
}

// Compares the shapes, not how they were made; two handles of equal regions are equal. A handle
// that is not a region gives FALSE.
BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2) {
  auto a = Get<RegionData>(hrgn1, Kind::Region);
  auto b = Get<RegionData>(hrgn2, Kind::Region);
  return a && b && a->Rgn() == b->Rgn();
}

int GetRgnBox(HRGN hrgn, LPRECT lprc) {
  auto a = Get<RegionData>(hrgn, Kind::Region);
  if (!a || !lprc) return ERROR;
  QRect b = a->Rgn().boundingRect();
  if (a->Rgn().isEmpty()) *lprc = RECT{0, 0, 0, 0};
  else *lprc = RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return RegionType(a->Rgn());
}

int OffsetRgn(HRGN hrgn, int x, int y) {
  auto a = Get<RegionData>(hrgn, Kind::Region);
  if (!a) return ERROR;
  // A polygon region is walked before it is shifted, so its limit on rows applies to the place
  // where it was created.
  a->Set(a->Rgn().translated(x, y));
  return RegionType(a->Rgn());
}

BOOL PtInRegion(HRGN hrgn, int x, int y) {
  auto a = Get<RegionData>(hrgn, Kind::Region);
  return a && a->Rgn().contains(QPoint(x, y));
}

// True if at least one pixel is shared. The rectangle's corners may be in any order, and its right
// and bottom edges do not count as inside.
BOOL RectInRegion(HRGN hrgn, const RECT* r) {
  auto a = Get<RegionData>(hrgn, Kind::Region);
  return a && r && a->Rgn().intersects(Box(r->left, r->top, r->right, r->bottom));
}

// Reuses the existing handle, so code that holds it sees the new rectangle. Any polygons still
// waiting to be walked are discarded.
BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  auto a = Get<RegionData>(hrgn, Kind::Region);
  if (!a) return FALSE;
  a->Set(QRegion(Box(left, top, right, bottom)));
  return TRUE;
}

DWORD GetSysColor(int nIndex) {
  // fixed classic colours: layouts and pixel tests do not depend on a desktop theme
  switch (nIndex) {
    // Several Win32 names share a number, such as COLOR_3DFACE and COLOR_BTNFACE, so adding such
    // an alias as a case would not compile. An unknown index ends in 0, which cannot be told from
    // black.
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(0, 84, 227);
    case COLOR_INACTIVECAPTION: return RGB(122, 150, 223);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER: return RGB(180, 180, 180);
    case COLOR_INACTIVEBORDER: return RGB(244, 247, 252);
    case COLOR_APPWORKSPACE: return RGB(171, 171, 171);
    case COLOR_HIGHLIGHT: return RGB(51, 153, 255);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    case COLOR_GRADIENTACTIVECAPTION: return RGB(185, 209, 234);
    case COLOR_GRADIENTINACTIVECAPTION: return RGB(215, 228, 242);
    case COLOR_MENUHILIGHT: return RGB(51, 153, 255);
    case COLOR_MENUBAR: return RGB(240, 240, 240);
    default: return 0;
  }
}


// Calls back once for each installed family that matches. The context must be a live one but does
// not affect the list. The result is the callback's last value, or 1 if no family matched.
int EnumFontFamiliesEx(HDC hdc, LPLOGFONT lpLogfont, FONTENUMPROC lpProc, LPARAM lParam, DWORD) {
  if (!hdc || !lpProc || !gdi::GetDC_(hdc)) return 0;
  const QString wanted = lpLogfont ? QString::fromUtf16(lpLogfont->lfFaceName) : QString();
  int result = 1;
  for (const QString& family : QFontDatabase::families()) {
    // An empty name offers every family; otherwise the whole name must match, ignoring case.
    if (!wanted.isEmpty() && family.compare(wanted, Qt::CaseInsensitive) != 0) continue;
    LOGFONT lf{};
    // Cut so that the zeroed structure keeps a terminator after the name.
    const QString face = family.left(LF_FACESIZE - 1);
    for (int i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i].unicode();
    // Every face is offered in the one character set it covers: symbol faces in SYMBOL_CHARSET.
    const bool symbol = QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol);
    lf.lfCharSet = symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    TEXTMETRIC tm{};
    tm.tmCharSet = lf.lfCharSet;
    // Both structures are locals of this round, so a callback that wants to keep them must copy
    // them.
    result = lpProc(&lf, &tm, TRUETYPE_FONTTYPE, lParam);
    // Zero is the callback's way to stop, and it is passed on as the result.
    if (result == 0) break;
  }
  return result;
}
