// The default parameters template (a parameter table of the default areal list) run headless on a
// 4096 x 4096 surface file, against the table's own computation on that surface plus the file's read:
// the run should stay within 1.5 times the two. Each part is timed by the wall clock, the parts taking
// turns round after round, all pinned to one core (the program's process too) with the machine's
// load printed; minimum and median of the rounds. Q_BENCH_ENTRIES=1 first prints each entry's own time.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "Array.h"
#include "ClassRegistrations.h"
#include "FFT.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MainFrame.h"
#include "ParallelFor.h"
#include "ParametersReserve.h"
#include "VelkBridge.h"
#include "VectorState.h"
#include "resource.h"

namespace {

constexpr int kSide = 4096;
std::string g_folder;
int g_nCpu = 0;

std::string DataPath() { return g_folder + "/surface.vlk"; }
std::string TemplatePath() { return g_folder + "/parameters.qrl"; }

CKXMatrix16* Surface() {
  auto* m = new CKXMatrix16(kSide, kSide);
  unsigned seed = 12345;
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      seed = seed * 1664525u + 1013904223u;
      m->At(i, j) = static_cast<LONG>(10000 * (std::sin(i * 0.05) + std::cos(j * 0.043)) +
                                      3000 * std::sin((i + j) * 0.21) + static_cast<int>(seed >> 23) - 256);
    }
  m->SetStep(AXIS_X, 0.0005);
  m->SetStep(AXIS_Y, 0.0005);
  m->SetStep(AXIS_Z, 0.000001);
  m->RecomputeZRange();
  m->SetName(u"Surface");
  return m;
}

// The file, the program and the template: made once, in this process, offscreen. The template's
// table list is copied into list for the in-process timing.
void MakeFiles(CParamList& list) {
  g_folder = (std::filesystem::temp_directory_path() / ("q-bench-template-large-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(g_folder + "/tmp");
  std::filesystem::permissions(g_folder + "/tmp", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const std::string screen = g_folder + "/screen.json";
  std::ofstream(screen) << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 1280, "
                           "\"height\": 1024, \"logicalDpiX\": 96, \"logicalDpiY\": 96, \"dpr\": 1}]}\n";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
  setenv("QUORLANDS_REGISTRY", g_folder.c_str(), 1);
  setenv("TMPDIR", (g_folder + "/tmp").c_str(), 1);
  {
    std::unique_ptr<CKXMatrix16> s(Surface());
    if (!SaveVelkObject(CString::FromUtf8(DataPath()), s.get())) std::_Exit(2);
  }
  RegisterApplicationClasses();
  auto* app = new CApplication;
  app->SetShowWelcomeDialog(FALSE);
  QEnsureApplication();
  if (!app->InitInstance()) std::_Exit(3);
  if (CMainFrame* frame = GetMainFrame()) frame->KillTimer(CMainFrame::kTimerSplash);
  CKXDocument* doc = app->GetActiveDocument();
  // The template is made on a small surface: its table keeps the list, not the values.
  auto* small = new CKXMatrix16(64, 64);
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) small->At(i, j) = (i * 37 + j * 11) % 101;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) small->SetStep(axis, axis == AXIS_Z ? 0.000001 : 0.0005);
  small->RecomputeZRange();
  doc->AddToBank(nullptr, small, TRUE);
  doc->m_pCurrentStudiable = small;
  GetMainFrame()->SendMessage(WM_COMMAND, ID_STUDIES_PARAMETERS);
  const CParametersReserve* table = nullptr;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (auto* f = dynamic_cast<const CParametersReserve*>(doc->m_Reserves.GetNext(pos))) table = f;
  if (table == nullptr || !doc->OnSaveDocument(CString::FromUtf8(TemplatePath()))) std::_Exit(4);
  list.Copy(table->m_ParamList);
}

std::string Program() {
  char self[PATH_MAX] = {0};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return (std::filesystem::path(std::string(self, n > 0 ? static_cast<size_t>(n) : 0)).parent_path() / "quorlands")
      .string();
}

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

double Seconds(const std::function<bool()>& f, bool& bOk) {
  vecstate::ClearUpper();
  const auto t0 = std::chrono::steady_clock::now();
  bOk = f() && bOk;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The program as a batch engine starts it, pinned to the same core.
bool RunHeadless() {
  const std::string program = Program();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) std::_Exit(127);
    execl(program.c_str(), program.c_str(), "--apply-template", TemplatePath().c_str(), "--data", DataPath().c_str(),
          static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Min(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int nReps = 5;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a.rfind("--reps=", 0) == 0) nReps = std::max(3, std::atoi(a.c_str() + 7));
  }
  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) g_nCpu = c;
  CParamList list;
  MakeFiles(list);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(g_nCpu, &one);
  sched_setaffinity(0, sizeof one, &one);  // the children inherit it
  qpar::SetThreadCount(1);
  fft::SetThreadCount(1);
  std::printf("default parameters template (%d entries) on a %d x %d surface file (%.0f MB), pinned to CPU %d\n",
              list.GetCount(), kSide, kSide, static_cast<double>(std::filesystem::file_size(DataPath())) / 1e6, g_nCpu);
  std::printf("load at start: %s\n", LoadAverage().c_str());

  if (std::getenv("Q_BENCH_ENTRIES")) {
    CObArray results;
    CLoadingStudiableParams params;
    LoadStudiablesFromFile(CString::FromUtf8(DataPath()), results, TRUE, 0, 0, params);
    auto* s = dynamic_cast<CKXMatrix16*>(results[0]);
    for (int i = 0; i < list.GetCount(); ++i) {
      CParamList one;
      one.Set2D(FALSE);
      one.SetSize(1);
      one.SetEntry(0, *list.GetEntry(i));
      s->At(0, 0) += 1;
      bool b = true;
      const double t = Seconds([&] { ComputeInStudiableUnits(one, s, s); return true; }, b);
      std::string name;
      for (int k = 0; k < 9 && list.GetEntry(i)->name[k]; ++k) name += static_cast<char>(list.GetEntry(i)->name[k]);
      std::printf("%-10s id %3d  %.3f s\n", name.c_str(), list.GetEntry(i)->id, t);
    }
  }
  std::vector<double> run, table, read, load;
  bool bOk = true;
  std::vector<char> bytes;
  std::unique_ptr<CKXMatrix16> surface;
  for (int r = 0; r < nReps + 1; ++r) {
    const double tRun = Seconds(RunHeadless, bOk);
    const double tRead = Seconds([&] {
      std::ifstream f(DataPath(), std::ios::binary);
      std::vector<char>(std::filesystem::file_size(DataPath())).swap(bytes);
      return static_cast<bool>(f.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    }, bOk);
    const double tLoad = Seconds([&] {
      CObArray results;
      CLoadingStudiableParams params;
      const bool b = LoadStudiablesFromFile(CString::FromUtf8(DataPath()), results, TRUE, 0, 0, params) == 1 &&
                     results.GetSize() == 1;
      surface.reset(b ? dynamic_cast<CKXMatrix16*>(results[0]) : nullptr);
      return surface != nullptr;
    }, bOk);
    if (!surface) break;
    // A surface's autocorrelation is kept for the next value that reads it: each round's table gets
    // a changed sample so that it computes it again, as the program's process does.
    surface->At(0, 0) += r + 1;
    const double tTable = Seconds([&] {
      ComputeInStudiableUnits(list, surface.get(), surface.get());
      return true;
    }, bOk);
    if (r == 0) continue;  // warm-up
    run.push_back(tRun), read.push_back(tRead), load.push_back(tLoad), table.push_back(tTable);
  }
  if (!bOk || run.empty()) {
    std::printf("FAILED: a run, read or load did not succeed\n");
    return 1;
  }
  auto row = [](const char* what, const std::vector<double>& v) {
    std::printf("| %-44s | %8.3f | %8.3f |\n", what, Min(v), Median(v));
  };
  std::printf("| %-44s | %8s | %8s |\n|%s|----------|----------|\n", "seconds", "min", "median", std::string(46, '-').c_str());
  row("headless run (process, start-up included)", run);
  row("parameter table, in process", table);
  row("plain read of the file", read);
  row("load through the reader", load);
  std::printf("run / (table + read): %.2f (min), %.2f (median); goal 1.5 at most\n", Min(run) / (Min(table) + Min(read)),
              Median(run) / (Median(table) + Median(read)));
  std::printf("load at end: %s\n", LoadAverage().c_str());
  if (!std::getenv("Q_BENCH_KEEP")) std::filesystem::remove_all(g_folder);
  std::fflush(stdout);
  std::_Exit(0);
}
