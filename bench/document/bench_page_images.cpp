// A page of 50 frames recorded as an enhanced metafile and replayed into a bitmap, against drawing the
// same page straight into a bitmap.
#include <benchmark/benchmark.h>

#include "AppGui.h"
#include "DC.h"
#include "KXDocument.h"
#include "PageRender.h"
#include "Reserve.h"

namespace {

// Times two routes from the same page to pixels: recording a metafile and playing it into a
// bitmap, or rendering to a bitmap directly. CPageOf50 fills a document with 50 frames whose Draw
// makes one fill, one line and one text at the frame's own rectangle. Both benchmarks build the
// page before timing starts.
class CBenchFrame : public CReserve {
 public:
  void Draw(CDC* pDC, const CRect&) override {
    pDC->FillSolidRect(&m_rect, RGB(200, 220, 240));
    pDC->MoveTo(m_rect.left, m_rect.top);
    pDC->LineTo(m_rect.right, m_rect.bottom);
    pDC->TextOut(m_rect.left + 4, m_rect.top + 4, CString(u"Frame"));
  }
};

struct CPageOf50 {
  CKXDocument doc;
  CPageOf50() {
    QEnsureApplication();
    doc.m_bAutoDelete = FALSE;
    doc.m_nPageWidth = 794;
    doc.m_nPageHeight = 1123;
    doc.m_nPageCount = 1;
    doc.m_nTotalHeight = 1123;
    doc.m_sizeExtent = CSize(794, 1123);
    doc.m_sizePrinterPage = CSize(210, 297);
    for (int i = 0; i < 50; ++i) {
      auto* f = new CBenchFrame;
      f->m_pDocument = &doc;
      // Five columns and ten rows with gaps of 10: the last frame, i = 49, starts at (630, 1000)
      // and ends at (775, 1100), inside the page.
      const int x = 10 + (i % 5) * 155, y = 10 + (i / 5) * 110;
      f->SetRect(CRect(x, y, x + 145, y + 100));
      doc.m_Reserves.AddTail(f);
    }
  }
  ~CPageOf50() { doc.m_Reserves.DeleteAll(); }
};

void BM_PageToMetafileAndReplay(benchmark::State& state) {
  CPageOf50 page;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HBITMAP target = ::CreateBitmap(796, 1119, 1, 32, nullptr);
  HGDIOBJ old = dc.SelectObject(target);
  const CRect rect(0, 0, 796, 1119);
  for (auto _ : state) {
    HENHMETAFILE h = RenderPageToMetafile(&page.doc, 1, CString(), nullptr);
    ::PlayEnhMetaFile(dc.GetSafeHdc(), h, &rect);
    ::DeleteEnhMetaFile(h);
  }
  // A bitmap cannot be deleted while it is selected into a device context.
  dc.SelectObject(old);
  ::DeleteObject(target);
}
BENCHMARK(BM_PageToMetafileAndReplay)->Unit(benchmark::kMillisecond);

void BM_PageToBitmap(benchmark::State& state) {
  CPageOf50 page;
  // Each iteration also creates and frees its bitmap, whereas the metafile route reuses one
  // target.
  for (auto _ : state) ::DeleteObject(RenderPageToBitmap(&page.doc, 1, nullptr));
}
BENCHMARK(BM_PageToBitmap)->Unit(benchmark::kMillisecond);

}  // namespace
