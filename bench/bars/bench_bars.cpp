// The bars' hot paths: the font popup of 500 faces (each name measured in its own face, laid out in
// columns and drawn), against measuring the 500 names alone in one font; and one idle update of the
// main status bar.
#include <benchmark/benchmark.h>

#include <vector>

#include "AppGui.h"
#include "DocView.h"
#include "GdiObject.h"
#include "KXFontList.h"
#include "KXStatusBar.h"
#include "MenuPopup.h"
#include "WinApp.h"
#include "WndDC.h"

namespace {

const char16_t* const kFaces[] = {u"Liberation Sans", u"Liberation Serif", u"Liberation Mono", u"DejaVu Sans"};

// 500 families whose faces take turns among the installed ones (a name the system lacks falls back).
void FillFiveHundred(CKXFontList& list) {
  for (int i = 0; i < 500; ++i) {
    CKXFontList::CFontInfo info;
    CString name;
    name.Format(u"%s %03d", kFaces[i % 4], i);
    for (int k = 0; k < name.GetLength() && k < LF_FACESIZE - 1; ++k) info.lf.lfFaceName[k] = name[k];
    list.AddFamily({info});
  }
}

void BM_FontPopup500(benchmark::State& state) {
  QEnsureApplication();
  CKXFontList list;
  FillFiveHundred(list);
  SetAppFontList(&list);
  for (auto _ : state) {
    CKXFontMenu menu;
    menu.FillFromList(3, 0, TRUE, 0);
    QImage img = QRenderPopupMenu(menu.m_hMenu, nullptr, -1);
    benchmark::DoNotOptimize(img.constBits());
  }
  SetAppFontList(nullptr);
}
BENCHMARK(BM_FontPopup500)->Unit(benchmark::kMillisecond);

// The reference: the 500 names measured in the menu font alone.
void BM_MeasureFiveHundredNames(benchmark::State& state) {
  QEnsureApplication();
  CKXFontList list;
  FillFiveHundred(list);
  NONCLIENTMETRICS ncm{};
  ncm.cbSize = sizeof ncm;
  ::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont font;
  font.CreateFontIndirect(&ncm.lfMenuFont);
  CFont* old = dc.SelectObject(&font);
  std::vector<CString> names;
  for (const LOGFONT& lf : list.GetMenuFonts()) names.push_back(CString(lf.lfFaceName));
  for (auto _ : state) {
    long width = 0;
    for (const CString& name : names) width += dc.GetTextExtent(name).cx;
    benchmark::DoNotOptimize(width);
  }
  dc.SelectObject(old);
}
BENCHMARK(BM_MeasureFiveHundredNames)->Unit(benchmark::kMillisecond);

class CBenchSource : public IKXStatusBarSource {
 public:
  BOOL HasActiveView() override { return TRUE; }
  BOOL GetCurrentStudiable(TStatusStudiable& s) override {
    s.nBankId = ++m_nCalls % 2 + 1;  // a new studiable each update: the pane text is made again
    s.strShortName = u"Surface";
    s.nx = 512;
    s.ny = 256;
    return TRUE;
  }
  BOOL GetPages(int& nCurrent, int& nCount) override {
    nCurrent = m_nCalls % 5 + 1;
    nCount = 5;
    return TRUE;
  }
  BOOL IsActiveDocumentLocked() override { return FALSE; }
  BOOL HasActiveDocument() override { return TRUE; }
  void TrackContextMenu(UINT, int, int) override {}
  int m_nCalls = 0;
};

void BM_StatusBarIdleUpdate(benchmark::State& state) {
  QEnsureApplication();
  CWinApp app(u"BenchBars");
  CBenchSource source;
  SetStatusBarSource(&source);
  auto* frame = new CFrameWnd;
  frame->Create(nullptr, u"bench", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1200, 300));
  frame->ShowWindow(SW_SHOW);
  app.m_pMainWnd = frame;
  CKXStatusBar bar;
  bar.CreateBar(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM);
  frame->RecalcLayout();
  for (auto _ : state) {
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    bar.UpdateWindow();
  }
  bar.DestroyWindow();
  app.m_pMainWnd = nullptr;
  frame->DestroyWindow();
  SetStatusBarSource(nullptr);
}
BENCHMARK(BM_StatusBarIdleUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
