/*
 * Turns BMP bytes into a bottom-up DIB section. The header is read field by field through the
 * little-endian helpers, then depth, dimensions, colour count and offsets are checked in turn.
 * Only after that is a fresh 40-byte header with colours or masks built, the section created and
 * the rows copied into it. The output handle is set at the very end, so a caller gets null with
 * any result other than Ok.
 */
#include "BmpFile.h"

#include <cstring>
#include <vector>

#include "GdiInternal.h"

namespace {
// Built from single bytes, so p needs no alignment and the host's byte order doesn't matter: 28 00
// 00 00 gives 40.
DWORD U32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
}  // namespace

BmpResult CreateDIBFromBmpBytes(const BYTE* p, size_t n, bool packed, HBITMAP& hOut) {
  hOut = nullptr;
  if (!p) return BmpResult::BadFormat;
  size_t head = 0;
  DWORD offBits = 0;
  if (!packed) {
    if (n < 14 || p[0] != 'B' || p[1] != 'M') return BmpResult::BadFormat;
    offBits = U32(p + 10);
    head = 14;
  }
  if (n < head + 12) return BmpResult::BadFormat;
  DWORD size = U32(p + head);
  LONG w, h;
  WORD bpp;
  DWORD comp = BI_RGB, used = 0;
  bool old = false;
  if (size == 40 && n >= head + 40) {
    comp = U32(p + head + 16);
    if (comp == BI_RLE8 || comp == BI_RLE4) return BmpResult::Compressed;
    w = static_cast<LONG>(U32(p + head + 4));
    h = static_cast<LONG>(U32(p + head + 8));
    bpp = U16(p + head + 14);
    used = U32(p + head + 32);
  } else if (size == 12) {
    old = true;
    w = U16(p + head + 4);
    // The 12-byte header has 16-bit fields. Width is read as unsigned, but height as signed, so a
    // negative value still marks a top-down image.
    h = static_cast<SHORT>(U16(p + head + 6));
    bpp = U16(p + head + 10);
  } else {
    return BmpResult::BadFormat;
  }
  bool okBpp = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
  // INT32_MIN is refused because negating it below would overflow.
  if (!okBpp || w <= 0 || w > 0x10000 || h == 0 || h == INT32_MIN || (comp != BI_RGB && comp != BI_BITFIELDS))
    return BmpResult::BadFormat;
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (h > 0x10000) return BmpResult::BadFormat;
  int table = bpp <= 8 ? 1 << bpp : 0;
  int colours = table;
  if (!old && used) {
    // Above 8 bits table is 0, so a non-zero count is refused there. A count of 0 means the full
    // table for the depth.
    if (used > static_cast<DWORD>(table)) return BmpResult::BadFormat;
    colours = static_cast<int>(used);
  }
  // Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  size_t image = stride * static_cast<size_t>(h);
  size_t masksAt = head + 40, tableAt = head + (old ? 12 : 40) + (comp == BI_BITFIELDS ? 12 : 0);
  size_t tableBytes = static_cast<size_t>(colours) * (old ? 3 : 4);
  size_t pixelsAt = packed ? head + 40 + 4 * static_cast<size_t>(colours) : offBits;
  // pixelsAt is compared with n first, so that n - pixelsAt can't wrap round.
  if (tableAt + tableBytes > n || pixelsAt > n || image > n - pixelsAt) return BmpResult::BadFormat;
  // Room for 256 entries covers the largest table and the three masks. Entries the data doesn't
  // supply stay zero, which is black.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  bmi->bmiHeader = BITMAPINFOHEADER{40, w, h, 1, bpp, comp, static_cast<DWORD>(image), 0, 0, 0, 0};
  if (comp == BI_BITFIELDS) {
    if (masksAt + 12 > n) return BmpResult::BadFormat;
    std::memcpy(bmi->bmiColors, p + masksAt, 12);
  }
  for (int k = 0; k < colours; ++k) {
    const BYTE* e = p + tableAt + static_cast<size_t>(k) * (old ? 3 : 4);
    bmi->bmiColors[k] = RGBQUAD{e[0], e[1], e[2], 0};
  }
  void* bits = nullptr;
  HBITMAP hb = ::CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!hb) return BmpResult::NoMemory;
  for (LONG y = 0; y < h; ++y) {
    LONG src = topDown ? h - 1 - y : y;  // memory rows count from the bottom
    std::memcpy(static_cast<BYTE*>(bits) + static_cast<size_t>(y) * stride, p + pixelsAt + static_cast<size_t>(src) * stride, stride);
  }
  hOut = hb;
  return BmpResult::Ok;
}
