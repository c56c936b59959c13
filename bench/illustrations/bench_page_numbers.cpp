// A document of 100 pages printed with a page-number frame on its master page (its text rewritten for
// every page), against the same pages printed with a plain text frame there.
#include <benchmark/benchmark.h>

#include <QImage>

#include <memory>

#include "DC.h"
#include "GdiQt.h"
#include "KXDocument.h"
#include "PageNumberReserve.h"
#include "TextReserve.h"

namespace {

constexpr int kPages = 100;
constexpr int kDpi = 150;
// 132 wide and 33 high, ending at 1033, above the page height of 1100 that both benchmarks set.
const CRect kFrame(300, 1000, 432, 1033);

template <class TFrame>
void PrintPages(benchmark::State& state, TFrame& frame, CKXDocument& doc) {
  // At 150 dpi this makes 1500 x 1950 pixels.
  QImage page(8 * kDpi + 300, 11 * kDpi + 300, QImage::Format_RGB32);
  CDC printer;
  printer.Attach(QGdiCreatePreviewDC(&page, kDpi, page.width(), page.height()));
  for (auto _ : state) {
    for (int p = 1; p <= kPages; ++p) {
      doc.m_nPrintPage = p;
      page.fill(Qt::white);
      frame.Draw(&printer, CRect(0, 0, 800, 1100));
    }
  }
  printer.DeleteDC();
  // Counts pages, so the reported rate is pages per second.
  state.SetItemsProcessed(state.iterations() * kPages);
}

void BM_PrintPageNumberOnMasterPage(benchmark::State& state) {
  CKXDocument doc;
  doc.m_nPageCount = kPages;
  doc.m_nPageHeight = 1100;
  CPageNumberReserve frame(nullptr, kFrame);
  frame.m_pDocument = &doc;
  frame.m_nFormat = 5;
  PrintPages(state, frame, doc);
}

void BM_PrintPlainTextOnMasterPage(benchmark::State& state) {
  CKXDocument doc;
  doc.m_nPageCount = kPages;
  doc.m_nPageHeight = 1100;
  CTextReserve frame(nullptr, kFrame);
  frame.m_pDocument = &doc;
  // The text is fixed, so each page draws the same string; fs20 counts half points, which gives 10
  // point type.
  frame.SetRtf(CStringA("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard\\qc\\f0\\fs20 Page 10 / 100\\par}"));
  PrintPages(state, frame, doc);
}

}  // namespace

BENCHMARK(BM_PrintPageNumberOnMasterPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPlainTextOnMasterPage)->Unit(benchmark::kMillisecond);
