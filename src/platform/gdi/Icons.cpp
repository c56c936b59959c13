// Icons and cursors: a mask ANDed onto the background, then the colour bitmap XORed over it.
#include <QImage>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "BmpFile.h"
#include "Resources.h"

#include "DC.h"
#include "DCInternal.h"
#include "GdiQt.h"

using namespace gdi;

namespace {

// Copies pixel by pixel through two Surface objects into a bitmap of the same size, depth and row
// order, so the result shares no pixels with the handle passed in. The colour table and channel
// masks go over first, so that both sides describe colours alike when the pixels pass through Get
// and Put. Null means that the handle is no bitmap or that the new one could not be made.
std::shared_ptr<BitmapData> CopyBitmap(HBITMAP h) {
  auto b = Get<BitmapData>(h, Kind::Bitmap);
  if (!b) return nullptr;
  auto c = NewBitmap_(b->w, b->h, b->bpp, b->dib, b->bottomUp);
  if (!c) return nullptr;
  c->colours = b->colours;
  std::memcpy(c->masks, b->masks, sizeof c->masks);
  Surface s(b.get()), d(c.get());
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) d.Put(x, y, s.Get(x, y));
  return c;
}

}  // namespace

// The mask is required and the colour bitmap optional. The icon keeps copies of both, so the
// caller still owns the bitmaps in ii and may delete them straight away, as CopyIcon and
// QGdiIconFromImage do. Nothing gets a handle until both copies have succeeded.
HICON CreateIconIndirect(ICONINFO* ii) {
  if (!ii || !ii->hbmMask) return nullptr;
  auto icon = std::make_shared<IconData>();
  icon->bIcon = ii->fIcon;
  icon->xHot = ii->xHotspot;
  icon->yHot = ii->yHotspot;
  icon->mask = CopyBitmap(ii->hbmMask);
  if (!icon->mask) return nullptr;
  if (ii->hbmColor) {
    icon->colour = CopyBitmap(ii->hbmColor);
    if (!icon->colour) return nullptr;
  }
  return reinterpret_cast<HICON>(Insert(icon));
}

// A shared icon reports success but keeps its handle, because SharedImage and SharedSystemIcon go
// on giving out that same handle. A handle that is no icon gives FALSE.
BOOL DestroyIcon(HICON h) {
  auto icon = Get<IconData>(h, Kind::Icon);
  if (!icon) return FALSE;
  if (icon->bShared) return TRUE;  // the system's own icons outlive their users
  return Remove(h) ? TRUE : FALSE;
}

// Cursors are kept as IconData under Kind::Icon too, told apart by bIcon, so one path frees both.
BOOL DestroyCursor(HCURSOR h) { return DestroyIcon(h); }

BOOL GetIconInfo(HICON h, ICONINFO* ii) {
  auto icon = Get<IconData>(h, Kind::Icon);
  if (!icon || !ii) return FALSE;
  ii->fIcon = icon->bIcon;
  ii->xHotspot = icon->xHot;
  ii->yHotspot = icon->yHot;
  // the caller owns copies, as Win32 gives them
  auto m = std::make_shared<BitmapData>(*icon->mask);
  // The bits pointer has to lead into this copy's own buffer. Left as taken over from the icon, it
  // would let drawing on the returned bitmap change the icon itself.
  m->own = icon->mask->own;
  m->bits = m->own.data();
  ii->hbmMask = reinterpret_cast<HBITMAP>(Insert(m));
  // A null colour bitmap tells the caller that the icon is monochrome and that its mask holds both
  // halves.
  ii->hbmColor = nullptr;
  if (icon->colour) {
    auto c = std::make_shared<BitmapData>(*icon->colour);
    c->own = icon->colour->own;
    c->bits = c->own.data();
    ii->hbmColor = reinterpret_cast<HBITMAP>(Insert(c));
  }
  return TRUE;
}

// GetIconInfo hands out bitmaps that belong to this function, and CreateIconIndirect copies them
// again, so they are deleted here even when the new icon could not be made. The copy is not marked
// shared, whatever the source was.
HICON CopyIcon(HICON h) {
  ICONINFO ii;
  if (!GetIconInfo(h, &ii)) return nullptr;
  HICON c = CreateIconIndirect(&ii);
  ::DeleteObject(ii.hbmMask);
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  return c;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON h, int cx, int cy, UINT, HBRUSH hbr, UINT flags) {
  auto icon = Get<IconData>(h, Kind::Icon);
  CDC* dc = CDC::FromHandle(hdc);
  if (!icon || !dc) return FALSE;
  // A monochrome icon stacks two images in its mask, so its height is half the mask's: a 32x64
  // mask draws as 32x32. With a colour bitmap the height comes from that instead.
  int w = icon->mask->w, ht = icon->colour ? icon->colour->h : icon->mask->h / 2;
  // A zero size means the icon's own size even without DI_DEFAULTSIZE; DrawIcon relies on this
  // when it passes 0 for both.
  if (cx == 0 || (flags & DI_DEFAULTSIZE)) cx = w;
  if (cy == 0 || (flags & DI_DEFAULTSIZE)) cy = ht;
  // The fill has to come before the mask and image, which combine with whatever is already on the
  // destination.
  if (hbr) {
    CRect r(x, y, x + cx, y + cy);
    dc->FillRect(&r, CBrush::FromHandle(hbr));
  }
  // temporary contexts over the icon's own bitmaps
  auto blit = [&](const std::shared_ptr<BitmapData>& b, int srcY, DWORD rop) {
    HDC mem = ::CreateCompatibleDC(nullptr);
    auto m = GetDC_(mem);
    // The handle is temporary and refers to the icon's own bitmap, not to a copy. Removing it
    // after the blit drops the handle while the icon keeps the pixels.
    HGDIOBJ hb = Insert(b);
    m->st.bitmap = Sel{hb, b};
    // A 1-bit source takes the destination's text colour for 0 and its background colour for 1.
    // Black and white turn the mask into all-zero and all-one pixels, as the raster operations
    // need; the caller's colours are put back afterwards.
    COLORREF text = dc->SetTextColor(RGB(0, 0, 0)), bk = dc->SetBkColor(RGB(255, 255, 255));
    dc->StretchBlt(x, y, cx, cy, CDC::FromHandle(mem), 0, srcY, w, ht, rop);
    dc->SetTextColor(text);
    dc->SetBkColor(bk);
    ::DeleteDC(mem);
    Remove(hb);
  };
  // The mask must go first. Where it is 1, the AND keeps the background and an image pixel of 0
  // leaves it so; where it is 0, the AND gives black and the XOR then yields the image colour.
  // With only one of the two flags there is nothing to combine, so that layer is copied as it is.
  if (flags & DI_MASK) blit(icon->mask, 0, (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
  if (flags & DI_IMAGE) {
    if (icon->colour) blit(icon->colour, 0, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
    else blit(icon->mask, ht, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);  // monochrome: the mask's lower half
  }
  return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) { return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

// Turns an image with alpha into the mask and colour pair that CreateIconIndirect expects. A null
// image gives a null icon, which SharedSystemIcon relies on when its provider draws nothing.
HICON QGdiIconFromImage(const QImage& image, BOOL bIcon, int xHot, int yHot) {
  if (image.isNull()) return nullptr;
  // The loop reads each row as QRgb values, which holds only for a 32-bit format.
  QImage src = image.convertToFormat(QImage::Format_ARGB32);
  int w = src.width(), h = src.height();
  HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr);
  HBITMAP colour = ::CreateBitmap(w, h, 1, 32, nullptr);
  auto m = Get<BitmapData>(mask, Kind::Bitmap);
  auto c = Get<BitmapData>(colour, Kind::Bitmap);
  if (!m || !c) return nullptr;
  Surface ms(m.get()), cs(c.get());
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      // The mask has one bit a pixel, so partial alpha is cut at the middle: 127 becomes
      // transparent and 128 opaque. A transparent pixel also gets colour 0, since any other value
      // would be XORed into the background.
      bool clear = qAlpha(row[x]) < 128;
      ms.Put(x, y, clear ? 1 : 0);
      cs.Put(x, y, clear ? 0 : (row[x] & 0xFFFFFF));
    }
  }
  // The icon takes copies, so both bitmaps are deleted below whether or not it was made.
  ICONINFO ii{bIcon, static_cast<DWORD>(xHot), static_cast<DWORD>(yHot), mask, colour};
  HICON icon = CreateIconIndirect(&ii);
  ::DeleteObject(mask);
  ::DeleteObject(colour);
  return icon;
}

// ---- icons from resources

namespace {

// Built from single bytes, so neither alignment nor the host's byte order matters. The caller must
// have checked that the bytes are there.
UINT Le16(const BYTE* p) { return static_cast<UINT>(p[0] | (p[1] << 8)); }
// The top byte is widened before its shift, because a value such as 0x80 shifted by 24 does not
// fit a signed int.
DWORD Le32(const BYTE* p) { return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<DWORD>(p[3]) << 24); }

// One image of an icon file: a PNG, or a packed DIB of twice the height whose lower half (the rows
// after the colour rows) is the 1-bit mask.
QImage DecodeIconImage(const BYTE* p, size_t n) {
  static const BYTE kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 8 && std::memcmp(p, kPng, 8) == 0) {
    QImage img;
    img.loadFromData(p, static_cast<int>(n), "PNG");
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
  }
  // At least 40 bytes must be present, which covers the fixed offsets read below. The header's
  // stated size must also fit, as it is used as the offset of the colour table.
  if (n < 40 || Le32(p) < 40 || Le32(p) > n) return {};
  const DWORD hdr = Le32(p);
  const int w = static_cast<int>(Le32(p + 4));
  const int h2 = static_cast<int>(Le32(p + 8));
  const UINT bpp = Le16(p + 14);
  const DWORD compression = Le32(p + 16);
  // The stored height counts both halves, so it must be even, and 2048 here means 1024 real rows.
  // Negative heights and compressed data are refused. The limits also keep the size sums below
  // small.
  if (w <= 0 || w > 1024 || h2 <= 0 || (h2 & 1) || h2 > 2048 || compression != 0) return {};
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return {};
  const int h = h2 / 2;
  DWORD nColours = Le32(p + 32);
  // A count of zero stands for the full table: 4 bits a pixel gives 16 colours, or 64 bytes. Above
  // 8 bits no table is counted, whatever the header says.
  if (bpp <= 8 && nColours == 0) nColours = 1u << bpp;
  if (bpp > 8) nColours = 0;
  const size_t colourBytes = static_cast<size_t>(nColours) * 4;
  // Rows are padded to whole groups of 4 bytes. A row 17 pixels wide at 24 bits holds 51 bytes and
  // takes 52; its mask row takes 4.
  const size_t xorStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  const size_t andStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  // For a 32x32 image with 16 colours and a 40-byte header, the colour rows start at 40 + 64 = 104
  // and the mask at 104 + 16 * 32 = 616, ending at 744. The colour rows must be complete, while a
  // missing mask is tolerated.
  const size_t xorAt = hdr + colourBytes, andAt = xorAt + xorStride * h;
  if (andAt > n) return {};
  const bool bMask = andAt + andStride * h <= n;  // some files leave a 32-bit image's mask out
  // the colour half through the DIB reader, with the height of one half
  std::vector<BYTE> half(p, p + andAt);
  const DWORD hh = static_cast<DWORD>(h);
  // Writes the halved height into the header copy, low byte first. With the doubled height the
  // reader would look for twice the rows that this buffer holds.
  for (int i = 0; i < 4; ++i) half[8 + i] = static_cast<BYTE>(hh >> (8 * i));
  HBITMAP hbm = nullptr;
  if (CreateDIBFromBmpBytes(half.data(), half.size(), true, hbm) != BmpResult::Ok) return {};
  QImage img = QGdiImageFromBitmap(hbm).convertToFormat(QImage::Format_ARGB32);
  ::DeleteObject(hbm);
  // The loops below index the source bytes and the image rows by w and h, so the decoded size has
  // to agree with the header.
  if (img.isNull() || img.width() != w || img.height() != h) return {};
  // The fourth byte of a 32-bit pixel counts as alpha only if at least one pixel has it non-zero.
  // When all are zero, using it would make the whole image invisible, so the mask decides instead.
  bool bAlpha = false;
  if (bpp == 32)
    for (int y = 0; y < h && !bAlpha; ++y)
      for (int x = 0; x < w && !bAlpha; ++x) bAlpha = p[xorAt + xorStride * y + x * 4 + 3] != 0;
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(h - 1 - y));  // file rows run bottom-up
    for (int x = 0; x < w; ++x) {
      // Real alpha takes precedence over the mask, and with neither the pixel stays opaque. In the
      // mask the leftmost pixel is the highest bit: x = 10 tests byte 1 against 0x80 >> 2 = 0x20.
      int a = 255;
      if (bAlpha) a = p[xorAt + xorStride * y + x * 4 + 3];
      else if (bMask && (p[andAt + andStride * y + x / 8] & (0x80 >> (x % 8)))) a = 0;
      row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), a);
    }
  }
  return img;
}

// Light grey, grey and dark grey pixels take the user's three-dimensional colours.
void Map3DColours(QImage& img) {
  const struct { QRgb from; int index; } map[] = {
      {qRgb(192, 192, 192), COLOR_3DFACE}, {qRgb(128, 128, 128), COLOR_3DSHADOW}, {qRgb(223, 223, 223), COLOR_3DLIGHT}};
  for (int y = 0; y < img.height(); ++y) {
    // Needs a 32-bit image; both callers pass ARGB32.
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      for (const auto& m : map)
        if ((row[x] & 0xFFFFFF) == (m.from & 0xFFFFFF) && qAlpha(row[x]) != 0) {
          const COLORREF c = ::GetSysColor(m.index);
          // Only the colour changes; the pixel keeps its alpha, so soft edges stay soft.
          row[x] = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), qAlpha(row[x]));
        }
  }
}

}  // namespace

// Chooses one entry from the directory, decodes it, applies the colour mapping and scaling asked
// for, and builds the handle. The type word separates icons (1) from cursors (2); other data is
// refused.
HICON QGdiIconFromIcoBytes(const BYTE* p, size_t n, int cx, int cy, UINT fuLoad) {
  if (!p || n < 6 || Le16(p) != 0 || (Le16(p + 2) != 1 && Le16(p + 2) != 2)) return nullptr;
  const bool bIcon = Le16(p + 2) == 1;
  const UINT count = Le16(p + 4);
  // The whole directory must be present before an entry is read: three entries need 6 + 48 = 54
  // bytes.
  if (count == 0 || 6 + static_cast<size_t>(count) * 16 > n) return nullptr;
  // the entry whose size is nearest (exact first); the first one when no size is asked
  int best = -1;
  long bestScore = 0;
  for (UINT i = 0; i < count; ++i) {
    const BYTE* e = p + 6 + i * 16;
    // The directory has one byte for each side, and 0 stands for 256.
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    // The score adds the differences in width and height, and a side that was not asked for adds
    // nothing. For 32x32, entries of 16, 48 and 32 score 32, 32 and 0, so the third wins. On a tie
    // the earlier entry stays, and colour depth plays no part.
    const long score = (cx <= 0 && cy <= 0) ? 0 : std::labs(static_cast<long>(w) - (cx > 0 ? cx : w)) + std::labs(static_cast<long>(h) - (cy > 0 ? cy : h));
    if (best < 0 || score < bestScore) best = static_cast<int>(i), bestScore = score;
  }
  const BYTE* e = p + 6 + best * 16;
  const DWORD size = Le32(e + 8), at = Le32(e + 12);
  // Compared by subtraction, since at + size could wrap around in 32 bits; the first test keeps n
  // - at from going below zero.
  if (at > n || size > n - at) return nullptr;
  QImage img = DecodeIconImage(p + at, size);
  if (img.isNull()) return nullptr;
  // The mapping matches exact greys, so it has to run before smooth scaling blends them with their
  // neighbours.
  if (fuLoad & LR_LOADMAP3DCOLORS) Map3DColours(img);
  // Each side is scaled on its own: a 48x48 image with cx = 32 and cy = 0 becomes 32x48.
  if ((cx > 0 && cx != img.width()) || (cy > 0 && cy != img.height()))
    img = img.scaled(cx > 0 ? cx : img.width(), cy > 0 ? cy : img.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // In a cursor entry these two words are the hotspot. In an icon entry they mean something else,
  // so icons pass 0.
  return QGdiIconFromImage(img, bIcon ? TRUE : FALSE, bIcon ? 0 : static_cast<int>(Le16(e + 4)),
                           bIcon ? 0 : static_cast<int>(Le16(e + 6)));
}

namespace {

HANDLE ImageFromResource(const QRcRawResource* r, UINT type, int cx, int cy, UINT fuLoad) {
  const BYTE* data = static_cast<const BYTE*>(r->pData);
  if (type == IMAGE_BITMAP) {
    HBITMAP h = nullptr;
    if (CreateDIBFromBmpBytes(data, r->nSize, false, h) != BmpResult::Ok) return nullptr;
    // Without a colour flag the DIB is returned as read; the image round trip below is only for
    // recolouring.
    if (!(fuLoad & (LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT))) return h;
    QImage img = QGdiImageFromBitmap(h).convertToFormat(QImage::Format_ARGB32);
    ::DeleteObject(h);
    if (img.isNull()) return nullptr;
    // The colour of the first pixel becomes the window colour; it goes before the grey mapping, which
    // would otherwise change that colour first.
    if ((fuLoad & LR_LOADTRANSPARENT) && img.width() > 0 && img.height() > 0) {
      const QRgb key = img.pixel(0, img.height() - 1) & 0xFFFFFF;  // the first row of the file is the bottom one
      const COLORREF c = ::GetSysColor(COLOR_WINDOW);
      const QRgb to = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
      // Every pixel of the key colour is replaced, also those inside the picture that do not touch
      // its edge.
      for (int y = 0; y < img.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
          if ((row[x] & 0xFFFFFF) == key) row[x] = to | 0xFF000000u;
      }
    } else if (fuLoad & LR_LOADMAP3DCOLORS) {
      Map3DColours(img);
    }
    return QGdiBitmapFromImage(img);
  }
  if (fuLoad & LR_DEFAULTSIZE) {  // the system's icon size, as GetSystemMetrics(SM_CXICON) reports it
    // Only a side left at zero is filled in, so a size given by the caller stands.
    if (cx == 0) cx = 32;
    if (cy == 0) cy = 32;
  }
  return QGdiIconFromIcoBytes(data, r->nSize, cx, cy, fuLoad);
}

// Shared icons and cursors: one handle per resource (the instance's record), size and load flags, kept
// for the process, so that a caller that loads one on every paint holds no more than one.
HANDLE SharedImage(const QRcRawResource* r, UINT type, int cx, int cy, UINT fuLoad) {
  static std::mutex guard;
  static std::map<std::tuple<const QRcRawResource*, UINT, int, int, UINT>, HANDLE> loaded;
  // Held while the image is decoded as well, so two threads asking for the same one cannot both
  // create a handle.
  std::lock_guard<std::mutex> lock(guard);
  // The record's address identifies the resource, so a handle is reused only while lookups return
  // the same record. LR_SHARED does not affect how the image is made and is left out of the key.
  const auto key = std::make_tuple(r, type, cx, cy, fuLoad & ~static_cast<UINT>(LR_SHARED));
  if (auto it = loaded.find(key); it != loaded.end()) return it->second;
  HANDLE h = ImageFromResource(r, type, cx, cy, fuLoad);
  // A failure is not stored, so the next call tries again.
  if (!h) return nullptr;
  // From here on DestroyIcon leaves the handle alone, which keeps the stored one valid.
  if (auto icon = Get<IconData>(h, Kind::Icon)) icon->bShared = true;
  return loaded[key] = h;
}

}  // namespace

// The instance is ignored: type and name alone select the resource. The name may be a string or an
// integer id carried in the pointer, and each has its own lookup.
HANDLE LoadImage(HINSTANCE, LPCTSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (!name) return nullptr;
  UINT rcType = 0;
  if (type == IMAGE_BITMAP) rcType = QRC_TYPE_BITMAP;
  else if (type == IMAGE_ICON) rcType = QRC_TYPE_ICON;
  else if (type == IMAGE_CURSOR) rcType = QRC_TYPE_CURSOR;
  if (!rcType) return nullptr;
  const QRcRawResource* r = IS_INTRESOURCE(name)
                                ? QFindRawResource(rcType, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)))
                                : QFindRawResource(rcType, std::u16string_view(name));
  if (!r || !r->pData) return nullptr;
  // A shared bitmap would still be freed by DeleteObject: bitmaps are always the caller's own.
  if ((fuLoad & LR_SHARED) && type != IMAGE_BITMAP) return SharedImage(r, type, cx, cy, fuLoad);
  return ImageFromResource(r, type, cx, cy, fuLoad);
}

namespace {

std::atomic<PFN_SYSTEM_ICON_IMAGE> g_systemIconImage{nullptr};

bool IsSystemIconId(LPCTSTR name) {
  if (!IS_INTRESOURCE(name)) return false;
  const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
  return id >= 32512 && id <= 32516;
}

// One handle per id for the life of the process, as the system shares its icons: callers compare
// them and may hand them to DestroyIcon without harm.
HICON SharedSystemIcon(UINT id) {
  static std::mutex guard;
  static std::map<UINT, HICON> loaded;
  std::lock_guard<std::mutex> lock(guard);
  if (auto it = loaded.find(id); it != loaded.end()) return it->second;
  // Read once into a local, so that the test and the call use the same pointer even if another
  // thread sets the provider in between.
  PFN_SYSTEM_ICON_IMAGE image = g_systemIconImage;
  if (!image) return nullptr;
  HICON h = QGdiIconFromImage(image(id), TRUE, 0, 0);
  if (!h) return nullptr;  // not kept: a later call, with the window layer up, may draw it
  if (auto icon = Get<IconData>(h, Kind::Icon)) icon->bShared = true;
  return loaded[id] = h;
}

}  // namespace

// Icons already loaded stay as they are; a new provider is used only for ids that have no handle
// yet.
void QGdiSetSystemIconProvider(PFN_SYSTEM_ICON_IMAGE pfn) { g_systemIconImage = pfn; }

// The system ids apply only without an instance; with one, the same number is looked up as a
// resource. Both paths give shared handles, so the caller has nothing to free.
HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName) {
  if (!hInstance && IsSystemIconId(lpIconName))
    return SharedSystemIcon(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpIconName)));
  return static_cast<HICON>(LoadImage(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

// Works on the copies that GetIconInfo hands out and deletes them before returning. A monochrome
// icon has no colour bitmap and gives a null image.
QImage QGdiImageFromIcon(HICON hIcon) {
  ICONINFO ii{};
  if (!hIcon || !::GetIconInfo(hIcon, &ii)) return {};
  QImage img = ii.hbmColor ? QGdiImageFromBitmap(ii.hbmColor).convertToFormat(QImage::Format_ARGB32) : QImage();
  const QImage mask = ii.hbmMask ? QGdiImageFromBitmap(ii.hbmMask) : QImage();
  // A set mask bit means transparent, so those pixels lose their alpha and keep their colour. A
  // mask of another size is not applied.
  if (!img.isNull() && mask.size() == img.size())
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((mask.pixel(x, y) & 0xFFFFFF) != 0) img.setPixel(x, y, img.pixel(x, y) & 0x00FFFFFFu);
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  if (ii.hbmMask) ::DeleteObject(ii.hbmMask);
  return img;
}
