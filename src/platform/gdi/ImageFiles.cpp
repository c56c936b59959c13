#include "ImageFiles.h"

#include <gif_lib.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CString.h"
#include "FileSystem.h"
#include "GdiInternal.h"
#include "GdiQt.h"
#include "OutputFiles.h"

using namespace gdi;

namespace {

QImage ToImage(const BitmapData& b) {
  Surface s(const_cast<BitmapData*>(&b));
  QImage img(b.w, b.h, QImage::Format_RGB32);
  if (b.bpp == 32 && b.bits) {
    // A 32-bit pixel is already the toolkit's 0xXXRRGGBB: a page-sized picture is copied row by row
    // instead of going through a colour per pixel.
    for (int y = 0; y < b.h; ++y) {
      const BYTE* from = b.Row(y);
      QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < b.w; ++x) {
        DWORD v;
        std::memcpy(&v, from + 4 * x, 4);
        row[x] = 0xFF000000u | (v & 0xFFFFFFu);
      }
    }
    return img;
  }
  if (b.bpp == 24 && b.bits) {
    // Blue, green, red bytes: the same 0xRRGGBB (a document's preview is such a page picture).
    for (int y = 0; y < b.h; ++y) {
      const BYTE* from = b.Row(y);
      QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < b.w; ++x, from += 3)
        row[x] = 0xFF000000u | QRgb(from[0]) | QRgb(from[1]) << 8 | QRgb(from[2]) << 16;
    }
    return img;
  }
  for (int y = 0; y < b.h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < b.w; ++x) {
      COLORREF c = s.ToColorRef(s.Get(x, y));
      row[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  return img;
}

// Writes into the descriptor (which it closes): the output layer made the file.
BOOL WriteGif(const BitmapData& b, const CString& path, int fd) {
  (void)path;
  if (fd < 0) return FALSE;
  // indexed bitmaps keep their table; deeper ones are reduced to 256 colours by the toolkit first
  std::vector<GifByteType> pixels(static_cast<size_t>(b.w) * b.h);
  std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
  Surface s(const_cast<BitmapData*>(&b));
  if (b.bpp <= 8) {
    for (size_t k = 0; k < b.colours.size() && k < 256; ++k)
      colours[k] = GifColorType{b.colours[k].rgbRed, b.colours[k].rgbGreen, b.colours[k].rgbBlue};
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) pixels[static_cast<size_t>(y) * b.w + x] = GifByteType(s.Get(x, y));
  } else {
    QImage q = ToImage(b).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = q.colorTable();
    for (int k = 0; k < table.size() && k < 256; ++k)
      colours[static_cast<size_t>(k)] = GifColorType{GifByteType(qRed(table[k])), GifByteType(qGreen(table[k])), GifByteType(qBlue(table[k]))};
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) pixels[static_cast<size_t>(y) * b.w + x] = q.scanLine(y)[x];
  }
  int err = 0;
  GifFileType* g = EGifOpenFileHandle(fd, &err);
  if (!g) {
    ::close(fd);
    return FALSE;
  }
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  bool ok = map && EGifPutScreenDesc(g, b.w, b.h, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(g, 0, 0, b.w, b.h, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < b.h; ++y) ok = EGifPutLine(g, pixels.data() + static_cast<size_t>(y) * b.w, b.w) == GIF_OK;
  if (map) GifFreeMapObject(map);
  if (EGifCloseFile(g, &err) != GIF_OK) ok = false;
  return ok ? TRUE : FALSE;
}

}  // namespace

BOOL SaveBitmapAsPicture(HBITMAP hBitmap, const CString& strPath, PictureFormat format) {
  auto b = Get<BitmapData>(hBitmap, Kind::Bitmap);
  if (!b || strPath.IsEmpty()) return FALSE;
  EnsureGuiApplication();
  const char* qtFormat = format == PictureFormat::Png ? "PNG" : "JPG";
  // Beside its name through the descriptor, then renamed over it once every byte and the close
  // succeeded.
  COutputFile out;
  if (!out.Create(QPathToNative(strPath))) return FALSE;
  bool ok;
  if (format == PictureFormat::Gif) {
    // The GIF writer closes the descriptor it is given: it gets a copy, the layer keeps its own.
    const int copy = ::dup(out.Descriptor());
    ok = copy >= 0 && WriteGif(*b, strPath, copy);
  } else {
    QFile file;
    ok = file.open(out.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
         ToImage(*b).save(&file, qtFormat, format == PictureFormat::Jpeg ? 90 : -1) && file.flush() &&
         file.error() == QFileDevice::NoError;
  }
  if (!ok) out.Fail(EIO);
  return out.Commit() ? TRUE : FALSE;
}

QImage QGdiImageFromBitmap(HBITMAP hBitmap) {
  auto b = Get<BitmapData>(hBitmap, Kind::Bitmap);
  return b ? ToImage(*b) : QImage();
}

HBITMAP QGdiBitmapFromImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  QImage src = image.convertToFormat(QImage::Format_RGB32);
  HBITMAP h = ::CreateBitmap(src.width(), src.height(), 1, 32, nullptr);
  auto b = Get<BitmapData>(h, Kind::Bitmap);
  if (!b) return nullptr;
  for (int y = 0; y < src.height(); ++y) std::memcpy(b->Row(y), src.constScanLine(y), static_cast<size_t>(src.width()) * 4);
  return h;
}
