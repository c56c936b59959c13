// The window layer's drawing paths: opening a popup of 500 owner-drawn items in columns (measuring,
// column breaks with fillers, layout and drawing), and a 1600 x 1200 paint through a memory context
// finished by one BitBlt.
#include <benchmark/benchmark.h>

#include <vector>

#include "AppGui.h"
#include "GdiObject.h"
#include "KXDrawing.h"
#include "KXMenu.h"
#include "MenuPopup.h"

namespace {

void BM_OwnerDrawnPopup500(benchmark::State& state) {
  QEnsureApplication();
  std::vector<TPopupDesc> descs(500);
  for (int i = 0; i < 500; ++i) {
    descs[static_cast<size_t>(i)].m_nKind = i % 5 == 4 ? TPopupDesc::kSwatch : TPopupDesc::kText;
    descs[static_cast<size_t>(i)].m_nValue = i % 40;
    descs[static_cast<size_t>(i)].m_strText.Format(u"Item &%d\tCtrl+%d", i, i % 10);
  }
  for (auto _ : state) {
    CKXMenu menu;
    menu.BuildFromDescs(500, descs.data(), 3, 0, TRUE, 0);
    menu.BreakIntoColumns(900);
    QImage img = QRenderPopupMenu(menu.m_hMenu, nullptr, 7);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_OwnerDrawnPopup500)->Unit(benchmark::kMillisecond);

void BM_BufferedPaint1600x1200(benchmark::State& state) {
  QEnsureApplication();
  HDC screen = ::GetDC(nullptr);
  CDC target;
  target.CreateCompatibleDC(nullptr);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(CDC::FromHandle(screen), 1600, 1200);
  CBitmap* old = target.SelectObject(&bmp);
  CRect rc(0, 0, 1600, 1200);
  for (auto _ : state) {
    CBufferDC buf(&target, &rc);
    buf.FillSolidRect(&rc, RGB(250, 250, 250));
    for (int i = 0; i < 200; ++i) {
      CRect r(i * 7 % 1500, i * 11 % 1100, i * 7 % 1500 + 100, i * 11 % 1100 + 80);
      buf.FillSolidRect(&r, RGB(i, 255 - i, 128));
      buf.MoveTo(r.left, r.top);
      buf.LineTo(r.right, r.bottom);
    }
  }
  target.SelectObject(old);
  ::ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_BufferedPaint1600x1200)->Unit(benchmark::kMillisecond);

}  // namespace
