// A bitmap frame holding a 4000 x 3000 JPEG painted into 800 x 600, against one StretchBlt of the
// already decoded bitmap into the same rectangle.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "BitmapReserve.h"
#include "DC.h"
#include "GdiObject.h"
#include "GdiQt.h"

namespace {

// Times the painting of a large picture into a small rectangle, once through a bitmap frame loaded
// from a JPEG file and once by a plain stretch of the same generated pixels. Both draw to a
// preview device context over an in-memory image, and loading or conversion is done before the
// timed loop.
constexpr int kWidth = 4000, kHeight = 3000;
const CRect kTarget(0, 0, 800, 600);

QImage Photo() {
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    // Red and green ramp from 0 to 254 across the width and height, while the exclusive or gives
    // blue fine detail.
    for (int x = 0; x < kWidth; ++x) row[x] = qRgb((x * 255) / kWidth, (y * 255) / kHeight, (x ^ y) & 0xff);
  }
  return img;
}

struct Screen {
  // Declared before dc because the context draws into it; the destructor deletes the context while
  // the image still exists.
  QImage image{kTarget.Width(), kTarget.Height(), QImage::Format_RGB32};
  CDC dc;
  Screen() { dc.Attach(QGdiCreatePreviewDC(&image, 96, image.width(), image.height())); }
  ~Screen() { dc.DeleteDC(); }
};

void BM_BitmapFrameWithJpeg(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("photo.jpg");
  if (!Photo().save(path, "JPEG", 90)) {
    state.SkipWithError("the JPEG could not be written");
    return;
  }
  CBitmapReserve frame(nullptr, kTarget);
  if (!frame.LoadPicturePath(CString(CStringA(path.toUtf8().constData())))) {
    state.SkipWithError("the frame did not take the JPEG");
    return;
  }
  Screen screen;
  for (auto _ : state) frame.DoDrawings(&screen.dc, kTarget.left, kTarget.top, kTarget.right, kTarget.bottom);
}

void BM_StretchBltOfDecodedBitmap(benchmark::State& state) {
  CBitmap bitmap;
  bitmap.Attach(QGdiBitmapFromImage(Photo()));
  Screen screen;
  CDC source;
  source.CreateCompatibleDC(nullptr);
  CBitmap* old = source.SelectObject(&bitmap);
  // HALFTONE averages source pixels, here 5 x 5 for each target pixel, rather than dropping them.
  screen.dc.SetStretchBltMode(HALFTONE);
  for (auto _ : state)
    screen.dc.StretchBlt(0, 0, kTarget.Width(), kTarget.Height(), &source, 0, 0, kWidth, kHeight, SRCCOPY);
  // The old bitmap goes back first, since GDI does not delete a bitmap still selected into a
  // context.
  source.SelectObject(old);
}

}  // namespace

BENCHMARK(BM_BitmapFrameWithJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchBltOfDecodedBitmap)->Unit(benchmark::kMillisecond);
