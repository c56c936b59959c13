// A results block of 200 lines x 6 columns measured and drawn into a bitmap, beside the same 1,200
// texts drawn with plain TextOut calls in the same fonts: the block's bookkeeping (formats, measuring,
// alignment) against the text output itself.
#include <benchmark/benchmark.h>

#include "DC.h"
#include "GdiObject.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "resource.h"

namespace {

constexpr int kLines = 200;
constexpr int kColumns = 6;

struct TCanvas {
  CDC dc;
  CBitmap bm;
  CBitmap* old = nullptr;
  TCanvas() {
    CDC screen;
    screen.CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
    bm.CreateCompatibleBitmap(&screen, 900, 4000);
    dc.CreateCompatibleDC(&screen);
    old = dc.SelectObject(&bm);
  }
  ~TCanvas() { dc.SelectObject(old); }
};

CString Text(int l, int c) {
  CString s;
  if (c % 3 == 0) s.Format(u"Parameter %d", l);
  else if (c % 3 == 1) s.Format(u"%.4f", l * 0.137 + c);
  else s = u"µm";
  return s;
}

void Fill(CListText& list) {
  list.SetLineCount(kColumns, kLines, FALSE);
  const CString face = LoadStringById(IDS_FONT_FACE_SANS);
  for (int l = 0; l < kLines; ++l)
    for (int c = 0; c < kColumns; ++c) {
      list.SetCellFormat(l, c, l, face, static_cast<short>(10 + c % 3), static_cast<short>(c), c == 0, FALSE, FALSE,
                         1 + c % 3, 4);
      list.SetCell(c, l, l, Text(l, c), 1 + c % 3, 4);
    }
}

void BM_ListTextMeasureAndDraw(benchmark::State& state) {
  TCanvas canvas;
  CListText list;
  Fill(list);
  const CRect rc(0, 0, 900, 4000);
  for (auto _ : state) {
    const CSize size = list.MeasureExtent(&canvas.dc, FALSE, rc);
    benchmark::DoNotOptimize(size);
    list.Draw(&canvas.dc, rc);
  }
}
BENCHMARK(BM_ListTextMeasureAndDraw)->Unit(benchmark::kMillisecond);

void BM_PlainTextOut(benchmark::State& state) {
  TCanvas canvas;
  const CString face = LoadStringById(IDS_FONT_FACE_SANS);
  std::vector<CString> texts;
  for (int l = 0; l < kLines; ++l)
    for (int c = 0; c < kColumns; ++c) texts.push_back(Text(l, c));
  for (auto _ : state) {
    canvas.dc.SetBkMode(TRANSPARENT);
    // the same fonts made per cell, as the block does
    for (int l = 0; l < kLines; ++l)
      for (int c = 0; c < kColumns; ++c) {
        CFont font;
        font.CreateFont(-(10 + c % 3), 0, 0, 0, c == 0 ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face);
        CFont* old = canvas.dc.SelectObject(&font);
        canvas.dc.TextOut(6 + c * 140, l * 18, texts[static_cast<size_t>(l * kColumns + c)]);
        canvas.dc.SelectObject(old);
      }
  }
}
BENCHMARK(BM_PlainTextOut)->Unit(benchmark::kMillisecond);

}  // namespace
