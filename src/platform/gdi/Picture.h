// A picture as a picture file holds it: BMP, JPEG, GIF, ICO or an enhanced metafile, kept as the
// file's bytes (written back unchanged) beside what they decode to. One made from a bitmap keeps the
// bytes of a BMP file, one made from an icon those of an ICO file. Sizes are in HIMETRIC (0.01 mm),
// pixels counting at 96 per inch. The decoding is bounded as CImage's is.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "WinGdi.h"

class CDC;
class CImage;
class QImage;

class CPicture {
 public:
  enum Type { kBitmap = 1, kMetafile = 4, kIcon = 3 };

  ~CPicture();
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  // Null when the bytes are no picture of these formats, are damaged, or pass the limits.
  static std::unique_ptr<CPicture> FromBytes(const BYTE* pData, size_t nBytes);
  // The picture takes the bitmap; an icon (a shared resource handle, perhaps) is copied. Null, and
  // nothing taken, when it cannot be encoded.
  static std::unique_ptr<CPicture> FromBitmap(HBITMAP hBitmap);
  static std::unique_ptr<CPicture> FromIcon(HICON hIcon);

  Type GetType() const { return m_type; }
  // Width and height in HIMETRIC.
  SIZE GetSize() const { return m_himetric; }
  // The picture file's bytes.
  const std::vector<BYTE>& GetFileBytes() const { return m_bytes; }
  // Stretched into the rectangle.
  BOOL Render(CDC* pDC, const RECT& rect) const;

 private:
  CPicture() = default;
  static SIZE HimetricOfPixels(int cx, int cy);
  // Encoded as a BMP or ICO file; the bitmap drawn is hBitmap (taken) or one made from the image.
  static std::unique_ptr<CPicture> FromImage(const QImage& image, Type type, HBITMAP hBitmap);

  Type m_type = kBitmap;
  std::vector<BYTE> m_bytes;
  SIZE m_himetric{0, 0};
  std::unique_ptr<CImage> m_pImage;  // bitmaps and icons
  HENHMETAFILE m_hMetafile = nullptr;
};
