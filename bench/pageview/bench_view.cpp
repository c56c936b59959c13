// The page view's paint: a 1600 x 1200 area of two pages with grid, points and 60 frames drawn through
// the off-screen bitmap, against the one BitBlt of a 1600 x 1200 memory bitmap that ends every paint.
// Copying and pasting 50 frames through the clipboard, against storing and loading the same frames
// through the archive alone.
#include <benchmark/benchmark.h>

#include "AppGui.h"
#include "Archive.h"
#include "Clipboard.h"
#include "File.h"
#include "DC.h"
#include "KXDocument.h"
#include "KXView.h"
#include "Preferences.h"
#include "Reserve.h"

namespace {

// A frame that fills its rectangle and outlines it, as a light study frame would.
class CBenchFrame : public CReserve {
 public:
  // Works from the frame's own m_rect and ignores the rectangle passed in, so a frame costs one
  // fill and one diagonal line however much is being repainted.
  void Draw(CDC* pDC, const CRect&) override {
    pDC->FillSolidRect(&m_rect, RGB(200, 220, 240));
    pDC->MoveTo(m_rect.left, m_rect.top);
    pDC->LineTo(m_rect.right, m_rect.bottom);
  }
};

// The same frame as the program archives it.
class CBenchSerialFrame : public CBenchFrame {
  DECLARE_SERIAL(CBenchSerialFrame)
};
// Loading creates objects from the class recorded in the archive, which needs this registration.
// The base named is CReserve because CBenchFrame declares no runtime class of its own.
IMPLEMENT_SERIAL(CBenchSerialFrame, CReserve, CReserve::kSchema)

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
    // The bitmap held before is kept so that the destructor can select it back. Members are
    // destroyed in reverse order, so the bitmap goes before the DC and must no longer be selected
    // in it by then.
    old = dc.SelectObject(&bitmap);
  }
  ~Target() { dc.SelectObject(old); }
};

// Pages of 1600 x 1000 pixels.
void LayPages(CKXDocument& doc, int nPages) {
  // The documents here are locals or members. With auto-delete on, removing the last view would
  // make the document delete itself.
  doc.m_bAutoDelete = FALSE;
  doc.m_nPageWidth = 1600;
  doc.m_nPageHeight = 1000;
  doc.m_nPageCount = nPages;
  doc.m_nTotalHeight = 1000 * nPages;
  doc.m_sizeExtent = CSize(1600, 1000 * nPages);
}

void BM_PagePaint1600x1200With60Frames(benchmark::State& state) {
  Target target;
  GetPreferences().m_MagneticGridPrefs.m_bDisplayGrid = TRUE;
  GetPreferences().m_MagneticGridPrefs.m_bDisplayPoints = TRUE;
  CKXDocument doc;
  LayPages(doc, 2);
  for (int i = 0; i < 60; ++i) {
    auto* f = new CBenchFrame;
    f->m_pDocument = &doc;
    // Ten frames to a row, 155 pixels apart, with rows 190 apart. The last one (i = 59) covers x
    // 1415 to 1555 and y 970 to 1140: inside the painted area, and across the page boundary at
    // 1000.
    const int x = 20 + (i % 10) * 155, y = 20 + (i / 10) * 190;
    f->SetRect(CRect(x, y, x + 140, y + 170));
    doc.m_Reserves.AddTail(f);
  }
  CKXView view;
  doc.AddView(&view);
  const CRect page(0, 0, 1600, 1200);
  for (auto _ : state) view.DrawPage(&target.dc, page, page, TRUE, TRUE, FALSE);
  // The view is detached while both objects are still alive, then the frames allocated above are
  // freed.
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
  // The local bitmap is destroyed before the DC declared ahead of it, so it has to be deselected
  // first.
  memory.SelectObject(old);
}
BENCHMARK(BM_BitBlt1600x1200)->Unit(benchmark::kMillisecond);

struct FiftyFrames {
  CKXDocument doc;
  CKXView view;
  FiftyFrames() {
    QEnsureApplication();
    LayPages(doc, 8);
    // Registered format identifiers fit in 16 bits, so the cast loses nothing.
    doc.m_nClipboardFormat = static_cast<WORD>(RegisterClipboardFormat(u"frames of the benchmark"));
    for (int i = 0; i < 50; ++i) {
      auto* f = new CBenchSerialFrame;
      f->m_pDocument = &doc;
      const int x = 20 + (i % 10) * 155, y = 20 + (i / 10) * 190;
      f->SetRect(CRect(x, y, x + 140, y + 170));
      // Taking the id from the document's counter and advancing it keeps the ids distinct and
      // leaves the counter past them.
      f->m_nReserveId = doc.m_nNextReserveId++;
      doc.m_Reserves.AddTail(f);
    }
    doc.AddView(&view);
  }
  ~FiftyFrames() {
    doc.RemoveView(&view);
    doc.m_Reserves.DeleteAll();
  }
};

void BM_CopyAndPaste50Frames(benchmark::State& state) {
  FiftyFrames fifty;
  // Copy works on the selection, so all 50 frames are selected before the first pass.
  for (POSITION pos = fifty.doc.m_Reserves.GetHeadPosition(); pos;) fifty.view.SelectReserve(fifty.doc.m_Reserves.GetNext(pos), TRUE);
  for (auto _ : state) {
    fifty.view.OnCmdMsg(ID_EDIT_COPY, CN_COMMAND, nullptr, nullptr);
    fifty.view.OnCmdMsg(ID_EDIT_PASTE, CN_COMMAND, nullptr, nullptr);
    state.PauseTiming();
    // Shows that the paste did its work: 50 when every copied frame came back.
    state.counters["pasted"] = static_cast<double>(fifty.doc.m_Reserves.GetCount() - 50);
    // Pasted frames are taken from the tail until the original 50 remain, so each pass starts from
    // the same document. Each is deselected before deletion, or the view would keep a pointer to
    // freed memory.
    while (fifty.doc.m_Reserves.GetCount() > 50) {
      CReserve* pasted = fifty.doc.m_Reserves.RemoveTail();
      fifty.view.DeselectReserve(pasted);
      delete pasted;
    }
    // Selects the originals again, whatever the paste left selected, so that the next copy takes
    // the same 50 frames.
    for (POSITION pos = fifty.doc.m_Reserves.GetHeadPosition(); pos;) fifty.view.SelectReserve(fifty.doc.m_Reserves.GetNext(pos), TRUE);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyAndPaste50Frames)->Unit(benchmark::kMillisecond);

void BM_StoreAndLoad50FramesThroughTheArchive(benchmark::State& state) {
  FiftyFrames fifty;
  for (auto _ : state) {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store, 4096);
      ar.m_pDocument = &fifty.doc;
      fifty.doc.m_Reserves.Serialize(ar);
      // Closing flushes the archive's 4096-byte buffer. The file must be complete before it is
      // rewound and read.
      ar.Close();
    }
    // Writing left the position at the end, where a load would find nothing.
    file.SeekToBegin();
    CReserveList loaded;
    {
      CArchive ar(&file, CArchive::load, 4096);
      ar.m_pDocument = &fifty.doc;
      loaded.Serialize(ar);
      ar.Close();
    }
    benchmark::DoNotOptimize(loaded.GetCount());
    // Loading created new frames separate from the fixture's, and they are freed here within the
    // timed pass.
    loaded.DeleteAll();
  }
}
BENCHMARK(BM_StoreAndLoad50FramesThroughTheArchive)->Unit(benchmark::kMillisecond);

}  // namespace
