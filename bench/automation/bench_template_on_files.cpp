// A template of one levelling operator and one parameter table applied to 1,000 profiles of 1,000
// points, one file at a time, against reading the same files alone: the template (load, replay of the
// operator, the table's computation) should stay within 10 times the reads. The headless process per
// file ("--apply-template", start-up included) is measured on a part of the files and reported beside
// them as a ratio to the read alone.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "AppGui.h"
#include "Application.h"
#include "Array.h"
#include "BankItem.h"
#include "ClassRegistrations.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "LogFileActions.h"
#include "MainFrame.h"
#include "VelkBridge.h"
#include "resource.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kPoints = 1000;
constexpr int kProcessFiles = 20;

// Empty until Program() has run. DataPath() and TemplatePath() build on it, so each benchmark
// calls Program() before using either.
std::string g_folder;
// Set at the end of BM_LoadAlone. While it is 0, as when a filter leaves that benchmark out,
// Report() adds no ratio.
double g_loadSecondsPerFile = 0;

// Seconds per iteration of a run, by the wall clock (the benchmark's own time is not readable here).
class CPerFileClock {
 public:
  // Divides the time since construction by the iterations done: 2 s over 1,000 iterations gives
  // 0.002. With no iterations it returns 0 rather than dividing by zero.
  double SecondsPer(benchmark::State& state) const {
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - m_start;
    return state.iterations() > 0 ? d.count() / static_cast<double>(state.iterations()) : 0;
  }
  // The run beside the read alone, as a ratio.
  void Report(benchmark::State& state) const {
    if (g_loadSecondsPerFile > 0) state.counters["x_load_alone"] = SecondsPer(state) / g_loadSecondsPerFile;
  }

 private:
  // The clock starts when the object is constructed, so it has to be declared after Program();
  // otherwise the making of the files would count in the time per file.
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

std::string DataPath(int k) { return g_folder + "/p" + std::to_string(k) + ".vlk"; }
std::string TemplatePath() { return g_folder + "/rough.qrl"; }

// The caller receives a bare pointer: the loop that writes the files wraps it in a unique_ptr,
// while the template's source goes to the document's bank.
CKXMatrix16* Profile(int k) {
  auto* p = new CKXMatrix16(kPoints, 1);
  // A slope of 5 per point, which gives the levelling something to remove, plus a sawtooth that
  // depends on k. For k = 0 and i = 20 this is 100 + (140 % 97) * 3 = 229. The pattern repeats
  // every 97 files, and k = 90 leaves the slope alone.
  for (int i = 0; i < kPoints; ++i) p->At(i, 0) = 5 * i + ((i * (k + 7)) % 97) * 3;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) p->SetStep(axis, 0.001);
  p->RecomputeZRange();
  p->SetName(u"Profile");
  return p;
}

// The files, the program and its template: made once, in this process, offscreen.
CApplication* Program() {
  static CApplication* app = [] {
    g_folder = (std::filesystem::temp_directory_path() / ("q-bench-template-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_folder + "/tmp");
    std::filesystem::permissions(g_folder + "/tmp", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::string screen = g_folder + "/screen.json";
    if (FILE* f = std::fopen(screen.c_str(), "w")) {
      std::fputs("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 1024, "
                 "\"logicalDpiX\": 96, \"logicalDpiY\": 96, \"dpr\": 1}]}\n", f);
      std::fclose(f);
    }
    // Qt picks its platform when the application object is created, so this has to come before
    // QEnsureApplication(). The headless processes inherit these variables too.
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    setenv("QUORLANDS_REGISTRY", g_folder.c_str(), 1);
    setenv("TMPDIR", (g_folder + "/tmp").c_str(), 1);
    for (int k = 0; k < kFiles; ++k) {
      std::unique_ptr<CKXMatrix16> p(Profile(k));
      SaveVelkObject(CString::FromUtf8(DataPath(k)), p.get());
    }
    RegisterApplicationClasses();
    auto* a = new CApplication;
    a->SetShowWelcomeDialog(FALSE);
    QEnsureApplication();
    if (!a->InitInstance()) std::_Exit(2);
    if (CMainFrame* frame = GetMainFrame()) frame->KillTimer(CMainFrame::kTimerSplash);
    CKXDocument* doc = a->GetActiveDocument();
    CKXMatrix16* source = Profile(0);
    doc->AddToBank(nullptr, source, TRUE);
    {
      doc->m_pCurrentStudiable = source;
      // The runner and its script are in place before the command is sent, as the dialog opens
      // while SendMessage is still running. The block ends this runner before the next one is
      // made.
      CDialogScriptRunner runner;
      runner.Then(CDialogScript().Click(IDOK));
      GetMainFrame()->SendMessage(WM_COMMAND, ID_OP_LEVELLING);
    }
    {
      // The table is to describe the levelled profile, which is item 1 of the bank, after the
      // source at item 0.
      if (doc->m_Bank.GetCount() > 1) doc->m_pCurrentStudiable = doc->m_Bank.GetItemAt(1)->m_pStudiable;
      CDialogScriptRunner runner;
      runner.Then(CDialogScript().Click(IDOK));
      GetMainFrame()->SendMessage(WM_COMMAND, ID_STUDIES_PARAMETERS_TABLE);
    }
    // Fewer than two items means that the levelling left no result, and the template would then
    // lack its operator. Exit code 3 tells this apart from a failed start, which gives 2.
    if (doc->m_Bank.GetCount() < 2 || !doc->OnSaveDocument(CString::FromUtf8(TemplatePath()))) std::_Exit(3);
    // Static, so that the folder lasts until the process exits normally. It is constructed after
    // g_folder and therefore destroyed before it, so the path is still valid when the destructor
    // reads it.
    static struct Cleanup {
      ~Cleanup() { std::filesystem::remove_all(g_folder); }
    } cleanup;
    return a;
  }();
  return app;
}

void BM_LoadAlone(benchmark::State& state) {
  CApplication* app = Program();
  int k = 0;
  const CPerFileClock clock;
  for (auto _ : state) {
    CObArray results;
    CLoadingStudiableParams params(app->GetActiveDocument()->m_nLoadingValue);
    if (LoadStudiablesFromFile(CString::FromUtf8(DataPath(k)), results, TRUE, TRUE, 0, params) != 1)
      state.SkipWithError("a file was not read");
    // The array holds plain pointers, so the loaded objects are deleted here. This happens inside
    // the loop, and the read time includes it.
    for (INT_PTR i = 0; i < results.GetSize(); ++i) delete results[i];
    k = (k + 1) % kFiles;
  }
  g_loadSecondsPerFile = clock.SecondsPer(state);
}

void BM_ApplyTemplatePerFile(benchmark::State& state) {
  CApplication* app = Program();
  CKXDocument* doc = app->GetActiveDocument();
  const CString templ = CString::FromUtf8(TemplatePath());
  int k = 0;
  const CPerFileClock clock;
  for (auto _ : state) {
    doc->SetModifiedFlag(FALSE);
    // Each file starts from a new document, so results do not pile up from one file to the next.
    // The profile is loaded before the template is applied, and a failed load skips the template.
    doc->OnFileNewWithDefaultMasterPage();
    if (!doc->LoadAndInsertSurface(CString::FromUtf8(DataPath(k)), -1, nullptr) ||
        !CLogFileActions::ApplyTemplate(templ, doc))
      state.SkipWithError("the template was not applied");
    k = (k + 1) % kFiles;
  }
  clock.Report(state);
}

// One program process per file, as a batch engine starts it.
void BM_HeadlessProcessPerFile(benchmark::State& state) {
  // Called for what it leaves behind: the data files, the template and the environment the child
  // processes inherit.
  Program();
  char self[PATH_MAX] = {0};
  // readlink adds no terminating zero, hence the length passed on below. If it fails, n is -1, the
  // directory is empty and the program is looked for in the working directory.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string program = std::filesystem::path(std::string(self, n > 0 ? n : 0)).parent_path() / "quorlands";
  int k = 0;
  const CPerFileClock clock;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      unsetenv("DISPLAY");
      if (!freopen("/dev/null", "w", stdout)) std::_Exit(127);
      const std::string data = DataPath(k);
      execl(program.c_str(), program.c_str(), "--apply-template", TemplatePath().c_str(), "--data", data.c_str(),
            "--save", "--log", "/dev/null", static_cast<char*>(nullptr));
      // Reached only if execl fails; the parent then sees a non-zero status. _Exit skips static
      // destructors, so the child does not run Cleanup and delete the folder the parent still
      // uses.
      std::_Exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so WIFEXITED is tested first and such a run
    // counts as failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("a headless run failed");
    k = (k + 1) % kFiles;
  }
  clock.Report(state);
}

}  // namespace

// Benchmarks run in the order of registration, so this one stays first: the two below divide by
// its result. With kFiles iterations, k goes from 0 to 999 and each file is read once.
BENCHMARK(BM_LoadAlone)->Unit(benchmark::kMillisecond)->Iterations(kFiles);
BENCHMARK(BM_ApplyTemplatePerFile)->Unit(benchmark::kMillisecond)->Iterations(kFiles);
BENCHMARK(BM_HeadlessProcessPerFile)->Unit(benchmark::kMillisecond)->Iterations(kProcessFiles);
