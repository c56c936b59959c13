// The program's start to its first idle time and its shut-down, offscreen on a 1280 x 1024 screen,
// each run in a process of its own (as the program starts): watched as subsystems join start-up.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "AppGui.h"
#include "Application.h"
#include "ClassRegistrations.h"

namespace {

std::filesystem::path Prepare() {
  const auto dir = std::filesystem::temp_directory_path() / ("quorlands-bench-" + std::to_string(getpid()));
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

void StartToIdleAndShutDown(benchmark::State& state) {
  const auto dir = Prepare();
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      RegisterApplicationClasses();
      CApplication app;
      app.SetRegistryKey(u"Arvelo Quint");
      app.m_pszProfileName = u"Quorlands v4.1";
      app.SetShowWelcomeDialog(FALSE);
      QEnsureApplication();
      if (!app.InitInstance()) std::_Exit(2);
      app.m_pMainWnd->PostMessage(WM_CLOSE, 0, 0);  // handled once the loop runs: the first idle time
      app.Run();
      std::_Exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the start failed");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(StartToIdleAndShutDown)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
