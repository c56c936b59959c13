// LoadAndInsertSurface of a 2048 x 2048 own-format surface with its row and thumbnail in the bank
// list, against LoadStudiablesFromFile alone on the same file: the difference is the document's and
// the list's share, which must stay small beside the read itself.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppGui.h"
#include "BankItem.h"
#include "KXDocument.h"
#include "KXListCtrl.h"
#include "KXMatrix16.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "VelkBridge.h"

namespace {

// Loads one synthetic surface file in two ways: with the loader alone, and through a document
// followed by a row in a list control. SurfaceFile writes the file on the first request and
// removes it at exit. The second benchmark sets up the application, a parent window and the list
// before timing, and takes its surface out again after each pass, so the bank and the list do not
// grow.
constexpr int kSide = 2048;

const CString& SurfaceFile() {
  static const CString path = [] {
    const auto p = std::filesystem::temp_directory_path() / ("bench-open-" + std::to_string(getpid()) + ".vlk");
    CKXMatrix16 m(kSide, kSide);
    LONG* s = m.GetSamples();
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) s[static_cast<size_t>(j) * kSide + i] = ((i * 31) ^ (j * 17)) % 4000;
    m.SetStep(AXIS_X, 0.001);
    m.SetStep(AXIS_Y, 0.001);
    m.SetStep(AXIS_Z, 0.0001);
    m.RecomputeZRange();
    SaveVelkObject(CString::FromUtf8(p.string()), &m);
    // atexit takes a plain function pointer, so the lambda cannot capture p and needs a static
    // copy. Being built before the registration, the copy is destroyed only after the handler has
    // run.
    static const std::filesystem::path s_file = p;
    std::atexit([] { std::filesystem::remove(s_file); });
    return CString::FromUtf8(p.string());
  }();
  return path;
}

void BM_LoadStudiablesFromFile(benchmark::State& state) {
  const CString& path = SurfaceFile();
  for (auto _ : state) {
    CObArray loaded;
    CLoadingStudiableParams params(0);
    if (LoadStudiablesFromFile(path, loaded, 1, 0, -1, params) != 1) state.SkipWithError("load failed");
    // CObArray does not delete what its pointers refer to, so each pass frees its own surface.
    for (INT_PTR i = 0; i < loaded.GetSize(); ++i) delete loaded[i];
  }
}
BENCHMARK(BM_LoadStudiablesFromFile)->Unit(benchmark::kMillisecond);

void BM_LoadAndInsertSurfaceWithThumbnail(benchmark::State& state) {
  const CString& path = SurfaceFile();
  QEnsureApplication();
  CWnd parent;
  parent.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, 300, 400, nullptr, nullptr);
  CKXDocument doc;
  CKXListCtrl list;
  list.CreateList(CRect(0, 0, 300, 400), &parent, &doc.m_Bank, &doc, TRUE, FALSE);
  for (auto _ : state) {
    if (!doc.LoadAndInsertSurface(path, -1, nullptr)) state.SkipWithError("load failed");
    const int last = static_cast<int>(doc.m_Bank.GetCount()) - 1;
    list.InsertStudiableItem(last, doc.m_Bank.GetItemAt(last));
    // Undoing the insertion is kept out of the timing. The row is removed before the object it was
    // made from is deleted.
    state.PauseTiming();
    list.DeleteItem(last);
    delete doc.m_Bank.RemoveTail();
    state.ResumeTiming();
  }
  list.DestroyWindow();
  parent.DestroyWindow();
}
BENCHMARK(BM_LoadAndInsertSurfaceWithThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace
