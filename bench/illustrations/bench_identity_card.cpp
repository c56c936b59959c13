// The identity card of a surface whose instrument gave 200 measurement parameters, built again as
// the document does after every change (its lines kept, the text inserted line by line with each
// line's style), against one insertion of the same text into a plain text frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "IdentityCardReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MeasurementParameter.h"
#include "RichEditCtrlForTextReserve.h"
#include "TextReserve.h"

namespace {

constexpr int kParameters = 200;

struct TCardDocument {
  CKXDocument doc;
  TCardDocument() {
    auto* m = new CKXMatrix16(64, 48);
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>(i % 700);
    m->RecomputeZRange();
    auto* list = new CMeasurementParameterList;
    for (int i = 0; i < kParameters; ++i) {
      auto* p = new CMeasurementParameter;
      p->nId = 1000 + i;
      p->strKey.Format(u"SETTING_%d", i);
      p->strValue.Format(u"%d.25", i);
      list->AddTail(p);
    }
    m->SetMeasurementParameters(list);
    doc.AddToBank(nullptr, m, FALSE);
  }
};

void BM_IdentityCardWith200Parameters(benchmark::State& state) {
  TCardDocument d;
  CIdentityCardReserve card(nullptr, CRect(0, 0, 400, 3000), 0);
  card.m_pDocument = &d.doc;
  card.InitReserve();
  for (auto _ : state) card.InitReserve();
  state.counters["lines"] = static_cast<double>(card.m_Descriptors.GetSize());
}

void BM_SameTextInsertedAtOnce(benchmark::State& state) {
  TCardDocument d;
  CIdentityCardReserve card(nullptr, CRect(0, 0, 400, 3000), 0);
  card.m_pDocument = &d.doc;
  card.InitReserve();
  CString text = card.GetText();
  CTextReserve frame(nullptr, CRect(0, 0, 400, 3000));
  for (auto _ : state) {
    frame.GetEditCtrl()->SetSel(0, -1);
    frame.GetEditCtrl()->ReplaceSel(text, FALSE);
  }
}

}  // namespace

BENCHMARK(BM_IdentityCardWith200Parameters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameTextInsertedAtOnce)->Unit(benchmark::kMillisecond);
