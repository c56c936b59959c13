// A text frame of 200 kB of RTF in 2,000 styled runs stored and loaded through an archive, against
// the archive layer alone writing and reading the same bytes; and a full page of it rendered at
// 600 dpi, against the toolkit's own document drawing of the same text alone.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <memory>
#include <string>
#include <vector>

#include "Archive.h"
#include "DC.h"
#include "File.h"
#include "GdiQt.h"
#include "KXDocument.h"
#include "RichEditCtrlForTextReserve.h"
#include "TextReserve.h"

namespace {

// A generated RTF string is parsed once into a single shared frame, which the benchmarks then
// store, load or draw. The archive pair compares object serialisation with raw blocks of equal
// total length, and the page pair compares the frame's drawing with a QTextDocument holding the
// frame's plain text. Building the inputs stays outside the timed loops.
constexpr int kRuns = 2000;
// The memory file grows 4 MiB at a time, well above the size of the text, so repeated growth does
// not weigh on the timings.
constexpr UINT kGrowBytes = 1 << 22;

std::string Rtf() {
  std::string s = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl ;\\red255\\green0\\blue0;}";
  for (int i = 0; i < kRuns; ++i) {
    // Font, size, weight and colour all flip with each run, so no two neighbours can merge: run 0
    // is Arial at 12 pt (fs counts half points), run 1 bold red Courier New at 10 pt.
    s += (i % 2 ? "\\f1\\fs20\\b\\cf1 " : "\\f0\\fs24\\b0\\cf0 ");
    s += "run " + std::to_string(i) + " of styled text in a frame, long enough to count";
    // A paragraph ends after runs 9, 19, 29 and so on, giving 200 paragraphs of ten runs.
    s += i % 10 == 9 ? "\\par " : " ";
  }
  return s + "}";
}

// Frames are archived within a document (its format version decides the layouts read).
CKXDocument& Document() {
  static CKXDocument doc;
  return doc;
}

CTextReserve& Frame() {
  static std::unique_ptr<CTextReserve> frame = [] {
    auto f = std::make_unique<CTextReserve>();
    f->SetRect(CRect(0, 0, 700, 1000));
    f->SetRtf(CStringA(Rtf().c_str()));
    return f;
  }();
  return *frame;
}

void BM_StoreAndLoadTextFrame(benchmark::State& state) {
  CTextReserve& frame = Frame();
  for (auto _ : state) {
    CMemFile file(kGrowBytes);
    {
      CArchive ar(&file, CArchive::store);
      ar.m_pDocument = &Document();
      ar.WriteObject(&frame);
      // The storing archive must be closed before the file is rewound, since it may still hold
      // buffered bytes.
      ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = &Document();
    std::unique_ptr<CObject> back(ar.ReadObject(RUNTIME_CLASS(CTextReserve)));
    benchmark::DoNotOptimize(back.get());
  }
}
BENCHMARK(BM_StoreAndLoadTextFrame)->Unit(benchmark::kMillisecond);

void BM_ArchiveLayerSameBytes(benchmark::State& state) {
  // The frame is stored once only to learn its archived length; the timed loop moves filler bytes
  // of that length.
  CMemFile probe(kGrowBytes);
  {
    CArchive ar(&probe, CArchive::store);
    ar.m_pDocument = &Document();
    ar.WriteObject(&Frame());
    ar.Close();
  }
  const std::vector<BYTE> bytes(static_cast<size_t>(probe.GetLength()), 'x');
  std::vector<BYTE> in(bytes.size());
  for (auto _ : state) {
    CMemFile file(kGrowBytes);
    {
      CArchive ar(&file, CArchive::store);
      // Blocks of 1,024 bytes with a shorter last one: 2,500 bytes would go as 1,024, 1,024 and
      // 452.
      for (size_t at = 0; at < bytes.size(); at += 1024)
        ar.Write(bytes.data() + at, static_cast<UINT>(std::min<size_t>(1024, bytes.size() - at)));
      ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    for (size_t at = 0; at < in.size(); at += 1024)
      ar.Read(in.data() + at, static_cast<UINT>(std::min<size_t>(1024, in.size() - at)));
    benchmark::DoNotOptimize(in.data());
  }
}
BENCHMARK(BM_ArchiveLayerSameBytes)->Unit(benchmark::kMillisecond);

// An A4 page at 600 dpi.
constexpr int kPageW = 4960, kPageH = 7016;

void BM_PageAt600DpiThroughTheFrame(benchmark::State& state) {
  CTextReserve& frame = Frame();
  QImage page(kPageW, kPageH, QImage::Format_RGB32);
  for (auto _ : state) {
    page.fill(Qt::white);
    CDC dc;
    dc.Attach(QGdiCreatePreviewDC(&page, 600, kPageW, kPageH));
    frame.DoDrawings(&dc, 0, 0, 700, 1000);
    dc.DeleteDC();
  }
}
BENCHMARK(BM_PageAt600DpiThroughTheFrame)->Unit(benchmark::kMillisecond);

void BM_PageAt600DpiDrawContentsAlone(benchmark::State& state) {
  const CString text = Frame().GetText();
  QTextDocument doc;
  doc.setDefaultFont(QFont(QStringLiteral("Arial"), 11));
  // Carriage returns become line feeds so that setPlainText starts a new paragraph at each. The
  // styles of the runs are not carried over.
  doc.setPlainText(QString::fromUtf16(text.GetString(), text.GetLength()).replace(QChar(u'\r'), QChar(u'\n')));
  doc.setTextWidth(694);
  QImage page(kPageW, kPageH, QImage::Format_RGB32);
  for (auto _ : state) {
    page.fill(Qt::white);
    QPainter p(&page);
    // Layout is in units of 1/96 inch, so the factor is 6.25: the 694 x 994 area covers about
    // 4,338 x 6,213 pixels of the page.
    p.scale(600.0 / 96, 600.0 / 96);
    doc.drawContents(&p, QRectF(0, 0, 694, 994));
  }
}
BENCHMARK(BM_PageAt600DpiDrawContentsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
