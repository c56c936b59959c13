/*
 * Builds a picture object from raw file bytes, a bitmap handle or an icon handle, and draws it
 * into a device context. Byte input is sorted by its leading signature into a metafile or a
 * CImage, while both handle routes convert to a QImage and meet in FromImage. Either way the
 * picture ends up with encoded bytes, a size in hundredths of a millimetre and one drawable, which
 * Render picks by testing the metafile handle first.
 */
#include "Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <cstring>

#include "DC.h"
#include "File.h"
#include "GdiInternal.h"
#include "GdiQt.h"
#include "Image.h"

namespace {

bool IsMetafile(const BYTE* p, size_t n) {
  // EMR_HEADER first, with the " EMF" signature at offset 40
  return n >= 88 && p[0] == 1 && p[1] == 0 && p[2] == 0 && p[3] == 0 && std::memcmp(p + 40, " EMF", 4) == 0;
}

bool IsRasterPicture(const BYTE* p, size_t n) {
  if (n >= 2 && p[0] == 'B' && p[1] == 'M') return true;
  if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return true;
  if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) return true;
  return false;
}

bool IsIconFile(const BYTE* p, size_t n) { return n >= 6 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0; }

// An empty vector signals that the writer failed, and FromImage then gives up.
std::vector<BYTE> Encoded(const QImage& image, const char* pszFormat) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, pszFormat);
  if (!writer.write(image)) return {};
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

}  // namespace

// This also cleans up when FromBytes returns early after the metafile handle was created.
CPicture::~CPicture() {
  if (m_hMetafile) DeleteEnhMetaFile(m_hMetafile);
}

// At 96 pixels per inch and 2540 units per inch, 48 pixels give 1270; MulDiv rounds to nearest, so
// 1 pixel gives 26.
SIZE CPicture::HimetricOfPixels(int cx, int cy) { return SIZE{MulDiv(cx, 2540, 96), MulDiv(cy, 2540, 96)}; }

std::unique_ptr<CPicture> CPicture::FromBytes(const BYTE* p, size_t n) {
  if (!p || n == 0 || n > CImage::kMaxBytes) return nullptr;
  std::unique_ptr<CPicture> pic(new CPicture);
  pic->m_bytes.assign(p, p + n);
  if (IsMetafile(p, n)) {
    pic->m_type = kMetafile;
    pic->m_hMetafile = SetEnhMetaFileBits(static_cast<UINT>(n), p);
    if (!pic->m_hMetafile) return nullptr;
    ENHMETAHEADER h{};
    if (GetEnhMetaFileHeader(pic->m_hMetafile, sizeof h, &h) == 0) return nullptr;
    // The frame rectangle is already in hundredths of a millimetre, so no pixel conversion is
    // needed.
    pic->m_himetric = SIZE{h.rclFrame.right - h.rclFrame.left, h.rclFrame.bottom - h.rclFrame.top};
    return pic;
  }
  const bool icon = IsIconFile(p, n);
  if (!icon && !IsRasterPicture(p, n)) return nullptr;
  pic->m_type = icon ? kIcon : kBitmap;
  pic->m_pImage = std::make_unique<CImage>();
  // The stream reads the picture's own copy, so m_bytes must be filled first.
  CMemFile file(const_cast<BYTE*>(pic->m_bytes.data()), static_cast<UINT>(n));
  if (pic->m_pImage->Load(&file) != S_OK) return nullptr;
  pic->m_himetric = HimetricOfPixels(pic->m_pImage->GetWidth(), pic->m_pImage->GetHeight());
  return pic;
}

std::unique_ptr<CPicture> CPicture::FromImage(const QImage& image, Type type, HBITMAP hBitmap) {
  if (image.isNull()) return nullptr;
  std::unique_ptr<CPicture> pic(new CPicture);
  pic->m_bytes = Encoded(image, type == kIcon ? "ICO" : "BMP");
  if (pic->m_bytes.empty()) return nullptr;
  // FromBitmap passes its own handle to be attached as is; FromIcon passes null, so a bitmap is
  // made here.
  if (!hBitmap) hBitmap = QGdiBitmapFromImage(image);
  if (!hBitmap) return nullptr;
  pic->m_type = type;
  pic->m_pImage = std::make_unique<CImage>();
  pic->m_pImage->Attach(hBitmap);
  pic->m_himetric = HimetricOfPixels(image.width(), image.height());
  return pic;
}

std::unique_ptr<CPicture> CPicture::FromBitmap(HBITMAP hBitmap) {
  if (!hBitmap) return nullptr;
  gdi::EnsureGuiApplication();
  return FromImage(QGdiImageFromBitmap(hBitmap), kBitmap, hBitmap);
}

std::unique_ptr<CPicture> CPicture::FromIcon(HICON hIcon) {
  if (!hIcon) return nullptr;
  gdi::EnsureGuiApplication();
  return FromImage(QGdiImageFromIcon(hIcon), kIcon, nullptr);
}

BOOL CPicture::Render(CDC* pDC, const RECT& r) const {
  if (!pDC) return FALSE;
  if (m_hMetafile) return PlayEnhMetaFile(pDC->GetSafeHdc(), m_hMetafile, &r);
  if (!m_pImage) return FALSE;
  // Draw takes a width and height, unlike the metafile call, which takes the rectangle itself.
  return m_pImage->Draw(pDC->GetSafeHdc(), r.left, r.top, r.right - r.left, r.bottom - r.top);
}
