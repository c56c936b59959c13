// The summary of the last operator on a 4096 x 4096 surface: the frame made anew (its trial thumbnail,
// description and thumbnail) and one drawing into 400 x 300, against the operator's thumbnail alone.
#include <benchmark/benchmark.h>

#include <QImage>

#include <memory>

#include "BankItem.h"
#include "DC.h"
#include "DIB.h"
#include "GraphicOperatorHistoryReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "Operator.h"
#include "StandardColors.h"

namespace {

constexpr int kSide = 4096;

// Bank item 0 is the large input surface and item 1 a 16 x 16 result stored with the operator that
// names item 0 as its input. The benchmarks rely on that order.
struct TSummaryDocument {
  CKXDocument doc;
  COperator* op = nullptr;
  TSummaryDocument() {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
    auto* m = new CKXMatrix16(kSide, kSide);
    // 7919 and 5000 share no factor, so any 5000 samples in a row take every height from 0 to 4999
    // once: 0, 2919, 838 and so on.
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>((i * 7919) % 5000);
    m->SetStep(AXIS_X, 0.001);
    m->SetStep(AXIS_Y, 0.001);
    m->SetStep(AXIS_Z, 0.001);
    m->RecomputeZRange();
    doc.AddToBank(nullptr, m, FALSE);
    op = new COperator;
    // The input is named by its bank id, so the surface has to be in the bank before this line.
    op->m_aInputIds.Add(static_cast<UINT>(doc.m_Bank.GetItemAt(0)->m_nId));
    op->BindDocument(&doc);
    doc.AddToBank(op, new CKXMatrix16(16, 16), FALSE);
  }
};

void BM_SummaryInitAndDraw(benchmark::State& state) {
  TSummaryDocument d;
  QImage img(420, 320, QImage::Format_RGB32);
  for (auto _ : state) {
    CGraphicOperatorHistoryReserve frame;
    frame.m_pDocument = &d.doc;
    frame.m_nBankPosition = 1;
    frame.SetRect(CRect(10, 10, 410, 310));
    frame.InitReserve();
    CDC dc;
    dc.CreateOnImage(&img);
    frame.Draw(&dc, frame.GetRect());
    dc.DeleteDC();
    // Detached here because the frame dies at the end of each iteration while the document lives
    // on.
    frame.m_pDocument = nullptr;
  }
}

void BM_OperatorThumbnailAlone(benchmark::State& state) {
  TSummaryDocument d;
  // The frame's rectangle, 10 to 410 by 10 to 310, less 5 on each side.
  const RECT area{15, 15, 405, 305};
  for (auto _ : state) {
    std::unique_ptr<CDIB> dib(d.op->MakeSurfaceThumbnail(&d.doc.m_Bank, area, d.doc.m_Palettes[0], 25));
    benchmark::DoNotOptimize(dib.get());
  }
}

}  // namespace

BENCHMARK(BM_SummaryInitAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OperatorThumbnailAlone)->Unit(benchmark::kMillisecond);
