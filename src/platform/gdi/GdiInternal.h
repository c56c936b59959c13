// Inside the drawing layer only: the object table, object records and the pixel rasteriser.
#pragma once

#include <QFont>
#include <QPointF>
#include <QImage>
#include <QRegion>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "WinGdi.h"

class QPainter;
class QPagedPaintDevice;

namespace gdi {

enum class Kind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Font = OBJ_FONT, Bitmap = OBJ_BITMAP, Region = OBJ_REGION,
                  Palette = OBJ_PAL, DC = OBJ_DC, EnhMetafile = OBJ_ENHMETAFILE, Icon = 100 };

struct Obj {
  explicit Obj(Kind k) : kind(k) {}
  virtual ~Obj() = default;
  Kind kind;
  bool stock = false;
};
using ObjPtr = std::shared_ptr<Obj>;

struct PenData : Obj {
  PenData() : Obj(Kind::Pen) {}
  UINT style = PS_SOLID;  // with end cap, join and type bits
  int width = 0;
  COLORREF color = 0;
  bool ext = false;
  std::vector<DWORD> user;
  UINT Style() const { return style & PS_STYLE_MASK; }
};

struct BitmapData;
struct BrushData : Obj {
  BrushData() : Obj(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<BitmapData> pattern;
};

struct FontData : Obj {
  FontData() : Obj(Kind::Font) {}
  LOGFONT lf{};
};

// Pixel storage from calloc, its elements left as they come: a large bitmap is zero pages of the system,
// not written twice. Only a fresh vector is zero: one that grows again within its capacity is not.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

struct BitmapData : Obj {
  BitmapData() : Obj(Kind::Bitmap) {}
  int w = 0, h = 0, bpp = 0, stride = 0;
  bool bottomUp = false;  // DIB sections are bottom-up; device bitmaps and images top-down
  bool dib = false;
  BYTE* bits = nullptr;
  std::vector<BYTE, ZeroedAllocator<BYTE>> own;
  QImage* image = nullptr;  // an image this bitmap draws into (not owned)
  DWORD alphaOr = 0;        // opaque alpha for image-backed 32-bit bitmaps
  std::vector<RGBQUAD> colours;  // colour table (<= 8 bits)
  DWORD masks[3] = {0, 0, 0};
  DWORD compression = BI_RGB;
  SIZE dimension{0, 0};
  BYTE* Row(int y) const { return bits + static_cast<std::ptrdiff_t>(bottomUp ? h - 1 - y : y) * stride; }
};

// A region; one made from polygons keeps them and walks their rows when first needed, so that a
// device that fills or clips by it walks only the rows it shows.
struct RegionData : Obj {
  RegionData() : Obj(Kind::Region) {}
  // The whole region (a polygon region's rows walked once, at the first use that needs them all).
  const QRegion& Rgn();
  // What the region holds of the rows from yLo to yHi (exclusive), or more: a polygon region not yet
  // walked walks those rows only.
  QRegion Rows(int yLo, int yHi);
  void Set(QRegion r);
  void SetPolygons(std::vector<std::vector<QPointF>> polys, bool bWinding);

 private:
  QRegion rgn;
  std::vector<std::vector<QPointF>> polygons;
  bool winding = false;
  bool walked = true;
};

struct PaletteData : Obj {
  PaletteData() : Obj(Kind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct EmfData : Obj {
  EmfData() : Obj(Kind::EnhMetafile) {}
  std::vector<BYTE> bytes;  // the whole metafile, header first
};

struct IconData : Obj {
  IconData() : Obj(Kind::Icon) {}
  BOOL bIcon = TRUE;
  DWORD xHot = 0, yHot = 0;
  std::shared_ptr<BitmapData> mask, colour;  // private copies
  bool bShared = false;                       // a shared icon: DestroyIcon leaves it
};

struct DCData;

// the locked table; handles are never reused, so a stale one simply fails
HGDIOBJ Insert(ObjPtr o);
ObjPtr Lookup(const void* h);
bool Remove(const void* h);
template <class T>
std::shared_ptr<T> Get(const void* h, Kind k) {
  ObjPtr o = Lookup(h);
  if (!o || o->kind != k) return nullptr;
  return std::static_pointer_cast<T>(o);
}
HGDIOBJ Stock(int i);

// colour helpers
inline DWORD ColorRefToRgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF RgbToColorRef(DWORD v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }
inline COLORREF QuadToColorRef(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
std::vector<RGBQUAD> DefaultTable(int bpp);
QFont MakeQFont(const LOGFONT& lf, double devHeightScale);
void EnsureGuiApplication();

// ---- pixels -------------------------------------------------------------------------------------------
// A view of a bitmap's pixel memory. Pixel values are colour-table indices for 1 to 8 bits and 0xRRGGBB
// for 16 to 32 bits.
struct Surface {
  BitmapData* bm = nullptr;
  int w = 0, h = 0, bpp = 0;
  explicit Surface(BitmapData* b = nullptr) : bm(b) {
    if (b) {
      w = b->w;
      h = b->h;
      bpp = b->bpp;
    }
  }
  bool Indexed() const { return bpp <= 8; }
  DWORD Mask() const { return bpp >= 16 ? 0xFFFFFFu : (1u << bpp) - 1; }
  DWORD Get(int x, int y) const;
  void Put(int x, int y, DWORD v);
  COLORREF ToColorRef(DWORD v) const;
  // PALETTEINDEX / DIBINDEX give their index on indexed surfaces; RGB the first exact entry, else the nearest
  DWORD FromColorRef(COLORREF c) const;
  int TableSize() const { return bm ? static_cast<int>(bm->colours.size()) : 0; }
};

DWORD Rop2(int rop, DWORD pen, DWORD dst, DWORD mask);
DWORD Rop3(DWORD rop, DWORD p, DWORD s, DWORD d);

// what fills a span: a solid value or an 8x8 brush pattern anchored at the brush origin
struct Fill {
  enum Type { None, Solid, Hatch, Pattern } type = None;
  DWORD fg = 0, bg = 0;
  bool opaque = true;  // hatch gaps painted with bg
  int hatch = 0;
  DWORD pattern[64] = {};
  int orgX = 0, orgY = 0;
  bool At(int x, int y, DWORD& v) const;
};

// device-unit clip list (empty optional => the whole surface)
struct Clip {
  bool active = false;
  std::vector<QRect> rects;
  void Set(const QRegion* r);
};

// Every walk over rows or points of a surface goes through Span, Pixel, Visible or RowSpans, and each
// call is one step of the thread's count (QGdiRasterSteps): a paint costs what the device shows only
// when its primitives are cut to the device first (OnDevice, CutToDevice) whatever they span.
struct Raster {
  Surface s;
  const Clip* clip = nullptr;
  int rop2 = R2_COPYPEN;
  void Span(int y, int x0, int x1, const Fill& f);  // x1 excluded
  void Pixel(int x, int y, DWORD v);
  bool Visible(int x, int y) const;
  // the part of a device box (right and bottom excluded) on the surface and within the clip's bounds
  QRect OnDevice(const QRect& box) const;
  // a line cut to the surface with a margin of a few pixels; false when it misses it. The distance
  // cut from the start (in steps of the line) goes to *pSkipped, for a style pattern's phase.
  bool CutToDevice(QPoint& a, QPoint& b, long long* pSkipped = nullptr) const;
};
void CountRasterStep();

// ---- geometry in device units -----------------------------------------------------------------------
struct Pts {
  std::vector<QPoint> p;
};
// pixel-centre scanline fill of polygons (alternate or winding), onto spans
// rows outside [yLo, yHi) are not visited, whatever the coordinates
void FillPolygons(const std::vector<std::vector<QPointF>>& polys, bool winding,
                  const std::function<void(int y, int x0, int x1)>& span, int yLo = -(1 << 20), int yHi = 1 << 20);
// The same spans by bands of rows [y, yEnd) that hold the same spans: a walk whose cost is the rows
// where an edge starts, ends or crosses into another pixel, not the rows the polygons span.
void FillPolygonBands(const std::vector<std::vector<QPointF>>& polys, bool winding,
                      const std::function<void(int y, int yEnd, int x0, int x1)>& band, int yLo = -(1 << 20),
                      int yHi = 1 << 20);

void ForgetWrapper(HGDIOBJ h);
// The rows [first, end) a device shows: a polygon region filled or clipped on it walks these only.
std::pair<int, int> ShownRows(DCData& d);
QRegion PolygonRegion(const std::vector<std::vector<QPointF>>& polys, bool winding, int yLo = -(1 << 20),
                      int yHi = 1 << 20);

}  // namespace gdi
