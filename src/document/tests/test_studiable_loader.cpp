// Loading studiable files on worker threads: completions come back on the GUI thread only, a
// cancelled load's completion is never called and its studiables go with its record, what the
// completion takes survives, a refused file reports 0, loads running at exit are waited for, and no
// reader on a worker reports to the GUI thread's current progress window or shows a box.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AppGui.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "LoadDispatcher.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "StudiableLoader.h"
#include "Sync.h"
#include "VelkBridge.h"
#include "Wnd.h"

namespace {

std::filesystem::path Folder() {
  auto dir = std::filesystem::temp_directory_path() / ("loader-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

CString WriteSurface(const char* name, int nx, int ny) {
  CKXMatrix16 m(nx, ny);
  for (size_t i = 0; i < m.GetSampleCount(); ++i) m.GetSamples()[i] = static_cast<LONG>(i % 97) * 10;
  m.SetStep(AXIS_X, 0.001);
  m.SetStep(AXIS_Y, 0.001);
  m.SetStep(AXIS_Z, 0.001);
  m.RecomputeZRange();
  const CString path = CString::FromUtf8((Folder() / name).string());
  EXPECT_TRUE(SaveVelkObject(path, &m));
  return path;
}

// A series of profiles: the load's short-wavelength filter reports its members to the progress window.
CString WriteProfileSeries(const char* name) {
  CKXMatrix16Series s;
  for (int k = 0; k < 4; ++k) {
    auto* m = new CKXMatrix16(400, 1);
    for (int i = 0; i < 400; ++i) m->GetSamples()[i] = static_cast<LONG>((i * 37 + k * 11) % 200);
    m->SetStep(AXIS_X, 0.0005);
    m->SetStep(AXIS_Z, 0.001);
    m->RecomputeZRange();
    s.InsertProfile(k, m);
  }
  s.m_dSeriesStep = 0.25;
  const CString path = CString::FromUtf8((Folder() / name).string());
  EXPECT_TRUE(SaveVelkObject(path, &s));
  return path;
}

// A grazing-light picture of 256 x 256 grey levels: its reader resamples the heights it integrates.
CString WriteGrsPicture(const char* name) {
  std::string grey(size_t(256) * 256, '\0');
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<char>((i * 7 + i / 256 * 3) % 251);
  const auto p = Folder() / name;
  std::ofstream(p, std::ios::binary) << grey;
  return CString::FromUtf8(p.string());
}

CString WriteText(const char* name, const char* text) {
  const auto p = Folder() / name;
  std::ofstream(p) << text;
  return CString::FromUtf8(p.string());
}

// A progress window that notes the calls made off the GUI thread.
class CThreadCheckingBarGraph : public IBarGraph {
 public:
  std::thread::id gui = std::this_thread::get_id();
  std::atomic<int> offThread{0};
  void Note() {
    if (std::this_thread::get_id() != gui) ++offThread;
  }
  void PushLevel() override { Note(); }
  void PopLevel() override { Note(); }
  void Reset() override { Note(); }
  void SetStage(double, double) override { Note(); }
  int SetProgress(double, double) override {
    Note();
    return 1;
  }
  void SetText(const CString&) override { Note(); }
  void SetTextFromResource(UINT) override { Note(); }
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return 0; }
};

struct Seen {
  CString path;
  int result = -9;
  INT_PTR count = 0;
  bool onGuiThread = false;
  void* owner = nullptr;
};
std::vector<Seen> g_seen;
std::thread::id g_guiThread;
CKXObject* g_taken = nullptr;

void Record(CLoadingThreadParams* p, int nResult) {
  g_seen.push_back({p->m_strFilePath, nResult, p->m_Studiables.GetSize(), std::this_thread::get_id() == g_guiThread,
                    p->m_pOwner});
}

// Takes the first studiable out of the record.
void RecordAndTake(CLoadingThreadParams* p, int nResult) {
  Record(p, nResult);
  if (p->m_Studiables.GetSize() > 0) {
    g_taken = p->m_Studiables[0];
    p->m_Studiables[0] = nullptr;
  }
}

// The GUI thread handles the workers' end messages until no load is left.
bool WaitForEnds(CStudiableLoader& loader) {
  for (int i = 0; i < 5000 && loader.GetRunningCount() > 0; ++i) {
    QProcessPendingMessages();
    Sleep(1);
  }
  return loader.GetRunningCount() == 0;
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    QEnsureApplication();
    g_seen.clear();
    g_guiThread = std::this_thread::get_id();
    g_taken = nullptr;
  }
  void TearDown() override { delete g_taken; }
};

TEST_F(Loader, CancelledFirstLoadIsNeverCompletedAndTheSecondHandsOverOnTheGuiThread) {
  const CString first = WriteSurface("first.vlk", 64, 64);
  const CString second = WriteSurface("second.vlk", 32, 16);
  const CString series = WriteProfileSeries("series.spro");
  CStudiableLoader loader;
  CThreadCheckingBarGraph bar;
  CLoadingStudiableParams params(0);
  params.m_pProgressWnd = &bar;  // the caller's window: the workers must not report to it
  params.m_MicroroughnessPrefs.m_bFilter = TRUE;
  int owner = 0;
  HANDLE h1 = nullptr, h2 = nullptr, h3 = nullptr;
  ASSERT_EQ(loader.LoadStudiableInBackground(first, -1, params, &Record, &h1, &owner), 1);
  ASSERT_NE(h1, nullptr);
  EXPECT_EQ(loader.CancelLoading(h1), 1);
  ASSERT_EQ(loader.LoadStudiableInBackground(second, -1, params, &RecordAndTake, &h2, &owner), 1);
  ASSERT_TRUE(WaitForEnds(loader));
  ASSERT_EQ(loader.LoadStudiableInBackground(series, -1, params, &Record, &h3, &owner), 1);
  ASSERT_TRUE(WaitForEnds(loader));

  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].result, 1);
  EXPECT_EQ(g_seen[0].path, second);
  EXPECT_EQ(g_seen[0].result, 1);
  EXPECT_EQ(g_seen[0].count, 1);
  EXPECT_TRUE(g_seen[0].onGuiThread);
  EXPECT_EQ(g_seen[0].owner, &owner);
  // What the completion took outlives the record.
  ASSERT_NE(g_taken, nullptr);
  EXPECT_EQ(g_taken->GetNx(), 32);
  EXPECT_EQ(bar.offThread.load(), 0);
  EXPECT_EQ(loader.CancelLoading(h1), 0);  // forgotten once ended
  loader.WaitForRunningLoads();
}

// The GUI thread's current window is what a computation's handle binds by default: a reader that
// computes with such a handle on the worker must not drive the window from there.
TEST_F(Loader, NoReaderOnAWorkerReportsToTheGuiThreadsCurrentWindow) {
  struct Case {
    const char* name;
    CString path;
  };
  const Case cases[] = {
      {"surface", WriteSurface("plain.vlk", 64, 64)},
      {"profile series filtered on loading", WriteProfileSeries("filtered.spro")},
      {"grazing-light picture resampled", WriteGrsPicture("light.grs")},
  };
  CStudiableLoader loader;
  CThreadCheckingBarGraph bar;
  IBarGraph* pPrevious = SetCurrentBarGraph(&bar);
  CLoadingStudiableParams params(0);
  params.m_MicroroughnessPrefs.m_bFilter = TRUE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_seen.clear();
    bar.offThread = 0;
    HANDLE h = nullptr;
    ASSERT_EQ(loader.LoadStudiableInBackground(c.path, -1, params, &Record, &h, nullptr), 1);
    ASSERT_TRUE(WaitForEnds(loader));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].result, 1);
    EXPECT_EQ(bar.offThread.load(), 0);
  }
  SetCurrentBarGraph(pPrevious);
  loader.WaitForRunningLoads();
}

// A reader that tells the user why it refuses a file does so on the GUI thread only: on a worker the
// box would be made where the window layer cannot show it.
TEST_F(Loader, ABoxAReaderAsksOnAWorkerIsNotShown) {
  // A profile of one point mapped to X: no step, which its reader tells before refusing the file (a
  // text reader may still take it).
  const CString path = WriteText("single.prf", "1 2\r\nOTK_   0.000000 PRF\r\nCZ M 1 MM 0.001 L\r\nEOR\r\n"
                                               "MAP 2 CZ CX 1 0\r\nEOR\r\n4\r\nEOR\r\nEOF\r\n");
  static std::atomic<int> s_boxes;
  s_boxes = 0;
  PFN_MESSAGE_BOX pfnPrevious = SetMessageBoxHook([](const CString&, UINT, UINT) {
    ++s_boxes;
    return IDOK;
  });
  CStudiableLoader loader;
  CLoadingStudiableParams params(0);
  HANDLE h = nullptr;
  ASSERT_EQ(loader.LoadStudiableInBackground(path, -1, params, &Record, &h, nullptr), 1);
  ASSERT_TRUE(WaitForEnds(loader));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(s_boxes.load(), 0);
  // The same load on the GUI thread tells the user.
  CObArray loaded;
  CLoadingStudiableParams here(0);
  LoadStudiablesFromFile(path, loaded, FALSE, FALSE, -1, here);
  for (INT_PTR i = 0; i < loaded.GetSize(); ++i) delete loaded[i];
  EXPECT_EQ(s_boxes.load(), 1);
  SetMessageBoxHook(pfnPrevious);
  loader.WaitForRunningLoads();
}

TEST_F(Loader, RefusedStartsAndFilesReportWithoutStudiables) {
  CStudiableLoader loader;
  CLoadingStudiableParams params(0);
  HANDLE h = reinterpret_cast<HANDLE>(0x1);
  // Without a completion nothing starts and the handle is left alone.
  EXPECT_EQ(loader.LoadStudiableInBackground(u"x.vlk", -1, params, nullptr, &h, nullptr), 0);
  EXPECT_EQ(h, reinterpret_cast<HANDLE>(0x1));

  struct Case {
    const char* name;
    CString path;
  };
  const Case cases[] = {
      {"text file", WriteText("notes.txt", "not a studiable\n")},
      {"truncated own file", WriteText("cut.vlk", "VLK")},
      {"missing file", CString::FromUtf8((Folder() / "absent.vlk").string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_seen.clear();
    ASSERT_EQ(loader.LoadStudiableInBackground(c.path, -1, params, &Record, &h, nullptr), 1);
    ASSERT_TRUE(WaitForEnds(loader));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].result, 0);
    EXPECT_EQ(g_seen[0].count, 0);
  }
  EXPECT_EQ(loader.ReleaseThreadParams(nullptr), 0);
  loader.WaitForRunningLoads();
}

TEST_F(Loader, LoadsRunningAtExitAreWaitedForAndNotCompleted) {
  std::vector<CString> paths;
  for (int i = 0; i < 3; ++i) paths.push_back(WriteSurface(("exit" + std::to_string(i) + ".vlk").c_str(), 200, 200));
  auto* loader = new CStudiableLoader;
  CLoadingStudiableParams params(0);
  for (const CString& p : paths) {
    HANDLE h = nullptr;
    ASSERT_EQ(loader->LoadStudiableInBackground(p, -1, params, &Record, &h, nullptr), 1);
  }
  loader->WaitForRunningLoads();
  EXPECT_EQ(loader->GetRunningCount(), 0);
  EXPECT_EQ(loader->m_wndNotify.m_hWnd, nullptr);
  EXPECT_TRUE(g_seen.empty());
  delete loader;
}

}  // namespace
