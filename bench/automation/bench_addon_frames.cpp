// A document of 20 add-on study frames re-run (each frame writes its studiable and the bank, calls its
// add-on program and waits for the answer under the wait dialog) against the same program started 20
// times alone and waited for. The add-on works for 200 ms a call, as a small computation would; the
// re-run should cost at most 20 % more than the program alone.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AddonReserve.h"
#include "Addons.h"
#include "AppGui.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "PageViewDialogsHost.h"
#include "ProgramFolderSpan.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kFrames = 20;

// The add-on menus beside the program are the tests' too: the definition file is the run's alone, and
// goes when it ends.
QProgramFolderSpan& Span() {
  static QProgramFolderSpan span;
  return span;
}

// Settings, temporary folder, the add-on program and its definition file, made once.
const std::string& Folder() {
  static const std::string dir = [] {
    const std::string d = (fs::temp_directory_path() / ("q-bench-addon-" + std::to_string(getpid()))).string();
    fs::create_directories(d + "/tmp");
    fs::permissions(d + "/tmp", fs::perms::owner_all, fs::perm_options::replace);
    setenv("QUORLANDS_REGISTRY", d.c_str(), 1);
    setenv("TMPDIR", (d + "/tmp").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QEnsureApplication();
    InstallPageViewDialogs(TRUE);
    const std::string results = GetAddonResultsFilePath().ToUtf8();
    std::ofstream(d + "/answer.txt") << "ATTRIBUTE \"\"k=1\"\"\nTEXT_BEGIN\nbench\nTEXT_END\nPARAMETER Sa 1.25 um\n";
    std::ofstream(d + "/work.sh") << "#!/bin/sh\nsleep 0.2\ncp '" << d << "/answer.txt' '" << results << ".part'\nmv '"
                                  << results << ".part' '" << results << "'\n";
    fs::permissions(d + "/work.sh", fs::perms::owner_all);
    Span().Write(fs::path(GetAddonMenuFolder().ToUtf8()) / "st_vlk.txt",
                 "PROGRAM \"\"" + d + "/work.sh\"\" \"\"\"\" NO_EXIT\nMENUITEM BenchRough eng ST \"\"Bench roughness\"\"\n");
    return d;
  }();
  return dir;
}

std::unique_ptr<CKXDocument> DocumentOfFrames() {
  auto doc = std::make_unique<CKXDocument>();
  auto* m = new CKXMatrix16(64, 64);
  for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>(i % 500);
  m->RecomputeZRange();
  doc->AddToBank(nullptr, m, FALSE);
  for (int i = 0; i < kFrames; ++i) {
    auto* f = new CAddonReserve();
    f->m_pDocument = doc.get();
    f->m_nBankPosition = 0;
    f->m_nReserveId = doc->m_nNextReserveId++;
    f->m_strFunctionId = u"BenchRough";
    f->m_pResults = std::make_unique<CAddonStudyResults>();
    f->m_pResults->m_nStatus = 1;
    f->m_pResults->m_strText = u"k=1";
    doc->m_Reserves.AddTail(f);
  }
  return doc;
}

void BM_RerunAddonFrames(benchmark::State& state) {
  Folder();
  auto doc = DocumentOfFrames();
  for (auto _ : state)
    for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
      benchmark::DoNotOptimize(doc->m_Reserves.GetNext(pos)->InitReserve());
  Span().Remove(fs::path(GetAddonMenuFolder().ToUtf8()) / "st_vlk.txt");
}
BENCHMARK(BM_RerunAddonFrames)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ProgramAlone(benchmark::State& state) {
  const std::string program = Folder() + "/work.sh";
  for (auto _ : state)
    for (int i = 0; i < kFrames; ++i) {
      pid_t pid = 0;
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) state.SkipWithError("no program");
      int status = 0;
      waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_ProgramAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
