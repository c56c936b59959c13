// The program left alone for 10 s with a document of five frames on the page, offscreen: the CPU time
// it takes meanwhile, as a share of one core (the aim: under 2 %). Run in a process of its own.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "AppGui.h"
#include "Application.h"
#include "ClassRegistrations.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MainFrame.h"

namespace {

constexpr int kIdleSeconds = 10;
constexpr UINT_PTR kCloseTimer = 0x7E01;

std::filesystem::path Prepare() {
  const auto dir = std::filesystem::temp_directory_path() / ("quorlands-bench-idle-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto config = dir / "screen.json";
  if (FILE* f = std::fopen(config.c_str(), "w")) {
    std::fputs("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 1024, "
               "\"logicalDpiX\": 96, \"logicalDpiY\": 96, \"dpr\": 1}]}\n", f);
    std::fclose(f);
  }
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  setenv("TMPDIR", dir.c_str(), 1);
  return dir;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// In the child: the program with its document, idle until the timer closes it; writes the CPU seconds
// the idle time took to the pipe.
[[noreturn]] void RunIdle(int fd) {
  RegisterApplicationClasses();
  CApplication app;
  app.SetRegistryKey(u"Arvelo Quint");
  app.m_pszProfileName = u"Quorlands v4.1";
  app.SetShowWelcomeDialog(FALSE);
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  CMainFrame* frame = GetMainFrame();
  if (!frame) std::_Exit(3);
  frame->KillTimer(CMainFrame::kTimerSplash);
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  if (!doc || !view) std::_Exit(4);
  auto* surface = new CKXMatrix16(200, 150);
  for (size_t i = 0; i < surface->GetSampleCount(); ++i) surface->GetSamples()[i] = static_cast<LONG>((i * 7) % 1000);
  surface->SetStep(AXIS_X, 0.001);
  surface->SetStep(AXIS_Y, 0.001);
  surface->SetStep(AXIS_Z, 0.001);
  surface->RecomputeZRange();
  surface->SetName(u"Idle");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  for (int i = 0; i < 5; ++i)
    if (!view->CreateReserve(32900, surface, 0)) std::_Exit(5);
  // Whatever the start left to do is done before the measure starts.
  QProcessPendingMessages();
  // Closed by a timer of its own once the time is up (the close does not ask: no one is there to answer).
  frame->SetTimer(kCloseTimer, kIdleSeconds * 1000, [](HWND h, UINT, UINT_PTR, DWORD) { ::PostMessage(h, WM_CLOSE, 0, 0); });
  const double start = CpuSeconds();
  app.Run();
  const double used = CpuSeconds() - start;
  if (write(fd, &used, sizeof used) != static_cast<ssize_t>(sizeof used)) std::_Exit(6);
  std::_Exit(0);
}

void IdleWithFiveFrames(benchmark::State& state) {
  const auto dir = Prepare();
  double share = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      RunIdle(fds[1]);
    }
    close(fds[1]);
    double used = -1;
    const ssize_t got = read(fds[0], &used, sizeof used);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof used) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the idle run failed");
      break;
    }
    share = used / kIdleSeconds;
    state.SetIterationTime(used);
  }
  state.counters["core_share_percent"] = 100.0 * share;
  std::filesystem::remove_all(dir);
}
BENCHMARK(IdleWithFiveFrames)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
