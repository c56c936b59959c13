// One batch run of a parameters template on a 256 x 256 surface, split into its parts by running the
// program as a batch engine does, each time doing a little more: the usage alone (loading the program),
// a run whose data file is missing (start-up), one whose template is no document (start-up and the
// load), the template applied without outputs, then with --save, then with --export. Each part is the
// difference of the medians of the processes' CPU time (user + system); the variants take turns in
// every round, each child pinned to one core. The aims: the whole run (--save --export) at most twice
// the start-up.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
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
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "ClassRegistrations.h"
#include "KXDocument.h"
#include "MainFrame.h"
#include "resource.h"

namespace {

std::string g_folder;

// A 256 x 256 surface in the text form of the SDF format.
void WriteSurface(const std::string& path) {
  std::ofstream f(path);
  f << "aISO-1.0\nManufacID = Bench\nCreateDate = 010120260000\nModDate = 010120260000\nNumPoints = 256\n"
       "NumProfiles = 256\nXscale = 1.0E-6\nYscale = 1.0E-6\nZscale = 1.0E-6\nZresolution = 1.0E-9\n"
       "Compression = 0\nDataType = 7\nCheckType = 0\n*\n";
  for (int j = 0; j < 256; ++j) {
    for (int i = 0; i < 256; ++i)
      f << (i ? " " : "") << std::sin(i * 0.11 + j * 0.07) * 0.4 + std::cos(i * 0.031 - j * 0.05) * 0.2;
    f << "\n";
  }
  f << "*\n";
}

// The surface, its parameters template and a file that is no document: made once, in this process.
void MakeFiles() {
  static bool made = [] {
    g_folder = (std::filesystem::temp_directory_path() / ("q-bench-batch-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_folder + "/tmp");
    std::filesystem::create_directories(g_folder + "/out");
    std::filesystem::permissions(g_folder + "/tmp", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // The desktop needs a screen at least 1024 pixels wide to start.
    const std::string screen = g_folder + "/screen.json";
    std::ofstream(screen) << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 1280, "
                             "\"height\": 1024, \"logicalDpiX\": 96, \"logicalDpiY\": 96, \"dpr\": 1}]}\n";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    setenv("QUORLANDS_REGISTRY", g_folder.c_str(), 1);
    setenv("TMPDIR", (g_folder + "/tmp").c_str(), 1);
    WriteSurface(g_folder + "/s.sdf");
    std::ofstream(g_folder + "/notes.qrl") << "not a document\n";
    RegisterApplicationClasses();
    auto* app = new CApplication;
    app->SetShowWelcomeDialog(FALSE);
    QEnsureApplication();
    if (!app->InitInstance()) std::_Exit(2);
    if (CMainFrame* frame = GetMainFrame()) frame->KillTimer(CMainFrame::kTimerSplash);
    CKXDocument* doc = app->GetActiveDocument();
    if (!doc->LoadAndInsertSurface(CString::FromUtf8((g_folder + "/s.sdf").c_str()), -1, nullptr)) std::_Exit(3);
    doc->m_pCurrentStudiable = doc->m_Bank.GetHead()->m_pStudiable;
    GetMainFrame()->SendMessage(WM_COMMAND, ID_STUDIES_PARAMETERS);
    if (!doc->OnSaveDocument(CString::FromUtf8((g_folder + "/rough.qrl").c_str()))) std::_Exit(4);
    // Q_BENCH_KEEP keeps the files for a profiler's runs by hand.
    static struct Cleanup {
      ~Cleanup() {
        if (!std::getenv("Q_BENCH_KEEP")) std::filesystem::remove_all(g_folder);
      }
    } cleanup;
    return true;
  }();
  (void)made;
}

std::string Program() {
  char self[PATH_MAX] = {0};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return (std::filesystem::path(std::string(self, n > 0 ? static_cast<size_t>(n) : 0)).parent_path() / "quorlands").string();
}

// CPU seconds of one process of the program, pinned to the last core, and its wall-clock seconds in
// dWall; -1 when its status is not the one expected (nExpected -1: any exit).
double RunOnce(const std::vector<std::string>& args, int nExpected, double& dWall) {
  const std::string program = Program();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1, &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) std::_Exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (nExpected >= 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != nExpected)) return -1;
  return use.ru_utime.tv_sec + use.ru_utime.tv_usec * 1e-6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec * 1e-6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_BatchRunParts(benchmark::State& state) {
  MakeFiles();
  const std::string t = g_folder + "/rough.qrl", d = g_folder + "/s.sdf", out = g_folder + "/out";
  struct TVariant {
    const char* name;
    std::vector<std::string> args;
    int nStatus;
    std::vector<double> seconds, wall;
  } variants[] = {
      {"usage", {"--help"}, -1, {}, {}},
      {"startup", {"--apply-template", t, "--data", g_folder + "/missing.sdf"}, 1, {}, {}},
      {"load", {"--apply-template", g_folder + "/notes.qrl", "--data", d}, 2, {}, {}},
      {"apply", {"--apply-template", t, "--data", d}, 0, {}, {}},
      {"save", {"--apply-template", t, "--data", d, "--save", "--output-dir", out}, 0, {}, {}},
      {"export", {"--apply-template", t, "--data", d, "--export", "--output-dir", out}, 0, {}, {}},
      {"whole", {"--apply-template", t, "--data", d, "--save", "--export", "--output-dir", out}, 0, {}, {}},
  };
  for (auto _ : state) {
    for (auto& v : variants) {
      double wall = 0;
      const double s = RunOnce(v.args, v.nStatus, wall);
      if (s < 0) {
        state.SkipWithError((std::string("the run ") + v.name + " did not end as expected").c_str());
        return;
      }
      v.seconds.push_back(s);
      v.wall.push_back(wall);
    }
  }
  double m[7];
  for (int i = 0; i < 7; ++i) m[i] = Median(variants[i].seconds) * 1000;
  state.counters["usage_ms"] = m[0];
  state.counters["startup_ms"] = m[1];
  state.counters["load_ms"] = m[2] - m[1];
  state.counters["apply_ms"] = m[3] - m[2];
  state.counters["save_ms"] = m[4] - m[3];
  state.counters["export_ms"] = m[5] - m[3];
  state.counters["whole_ms"] = m[6];
  state.counters["whole_x_startup"] = m[1] > 0 ? m[6] / m[1] : 0;
  // Waits (a print service's polls, the disc) show in the wall clock only.
  state.counters["startup_wall_ms"] = Median(variants[1].wall) * 1000;
  state.counters["whole_wall_ms"] = Median(variants[6].wall) * 1000;
}

}  // namespace

BENCHMARK(BM_BatchRunParts)->Unit(benchmark::kMillisecond)->Iterations(std::getenv("Q_BENCH_KEEP") ? 1 : 15);
