// The page view's paint: a 1600 x 1200 area of two pages with grid, points and 60 frames drawn through
// the off-screen bitmap, against the one BitBlt of a 1600 x 1200 memory bitmap that ends every paint.
#include <benchmark/benchmark.h>

#include "AppGui.h"
#include "DC.h"
#include "KXDocument.h"
#include "KXView.h"
#include "Preferences.h"
#include "Reserve.h"

namespace {

// A frame that fills its rectangle and outlines it, as a light study frame would.
class CBenchFrame : public CReserve {
 public:
  void Draw(CDC* pDC, const CRect&) override {
    pDC->FillSolidRect(&m_rect, RGB(200, 220, 240));
    pDC->MoveTo(m_rect.left, m_rect.top);
    pDC->LineTo(m_rect.right, m_rect.bottom);
  }
};

struct Target {
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
  Target() {
    QEnsureApplication();
    dc.CreateCompatibleDC(nullptr);
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&screen, 1600, 1200);
    old = dc.SelectObject(&bitmap);
  }
  ~Target() { dc.SelectObject(old); }
};

void BM_PagePaint1600x1200With60Frames(benchmark::State& state) {
  Target target;
  GetPreferences().m_MagneticGridPrefs.m_bDisplayGrid = TRUE;
  GetPreferences().m_MagneticGridPrefs.m_bDisplayPoints = TRUE;
  CKXDocument doc;
  doc.m_bAutoDelete = FALSE;
  doc.m_nPageWidth = 1600;
  doc.m_nPageHeight = 1000;
  doc.m_nPageCount = 2;
  doc.m_nTotalHeight = 2000;
  doc.m_sizeExtent = CSize(1600, 2000);
  for (int i = 0; i < 60; ++i) {
    auto* f = new CBenchFrame;
    f->m_pDocument = &doc;
    const int x = 20 + (i % 10) * 155, y = 20 + (i / 10) * 190;
    f->SetRect(CRect(x, y, x + 140, y + 170));
    doc.m_Reserves.AddTail(f);
  }
  CKXView view;
  doc.AddView(&view);
  const CRect page(0, 0, 1600, 1200);
  for (auto _ : state) view.DrawPage(&target.dc, page, page, TRUE, TRUE, FALSE);
  doc.RemoveView(&view);
  doc.m_Reserves.DeleteAll();
}
BENCHMARK(BM_PagePaint1600x1200With60Frames)->Unit(benchmark::kMillisecond);

void BM_BitBlt1600x1200(benchmark::State& state) {
  Target target;
  CDC memory;
  memory.CreateCompatibleDC(&target.dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&target.dc, 1600, 1200);
  CBitmap* old = memory.SelectObject(&bitmap);
  memory.FillSolidRect(0, 0, 1600, 1200, RGB(192, 192, 192));
  for (auto _ : state) target.dc.BitBlt(0, 0, 1600, 1200, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
}
BENCHMARK(BM_BitBlt1600x1200)->Unit(benchmark::kMillisecond);

}  // namespace
