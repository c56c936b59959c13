// A statistics population of 20 small documents (a profile and its parameters each) whose results
// files are generated again, against opening and saving the same documents plainly: the regeneration
// should cost about what the plain round does, plus the user's document set aside and brought back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "ClassRegistrations.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "PopulationRegeneration.h"
#include "ResultManager.h"
#include "StatisticsFiles.h"
#include "resource.h"

namespace {

// Starts the program once, makes a set of documents with it and a statistics definition file that
// lists them, then times two rounds over those documents. Program() keeps all this in a function
// static, so whichever benchmark runs first does the set-up, before its timed loop, and both work
// on the same application. The first round deletes the results files and has them generated again;
// the second opens each document and saves it under another name, so the population's own files
// stay as they were made.
constexpr int kDocuments = 20;

int AnswerOk(const CString&, UINT, UINT) { return IDOK; }

struct TProgram {
  std::filesystem::path dir;
  std::unique_ptr<CApplication> app;
  CString population;
  std::vector<CString> documents;
};

// The program started once, offscreen, with the population made by its own commands.
TProgram& Program() {
  static TProgram p = [] {
    TProgram t;
    t.dir = std::filesystem::temp_directory_path() / ("quorlands-bench-population-" + std::to_string(getpid()));
    std::filesystem::create_directories(t.dir);
    const auto config = t.dir / "screen.json";
    if (FILE* f = std::fopen(config.c_str(), "w")) {
      std::fputs("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 1024, "
                 "\"logicalDpiX\": 96, \"logicalDpiY\": 96, \"dpr\": 1}]}\n", f);
      std::fclose(f);
    }
    // The environment has to be set before QEnsureApplication: Qt chooses its platform when its
    // application object is made, and a later change would have no effect.
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
    setenv("QUORLANDS_REGISTRY", t.dir.c_str(), 1);
    setenv("TMPDIR", t.dir.c_str(), 1);
    RegisterApplicationClasses();
    t.app = std::make_unique<CApplication>();
    t.app->SetRegistryKey(u"Arvelo Quint");
    t.app->m_pszProfileName = u"Quorlands v4.1";
    t.app->SetShowWelcomeDialog(FALSE);
    // Static, so the argument strings outlive this lambda if the application keeps the pointers.
    static char program[] = "quorlands";
    static char* argv[] = {program};
    t.app->SetArguments(1, argv);
    QEnsureApplication();
    // Installed before InitInstance, so a message box shown during the start is answered too;
    // offscreen, no one could close it.
    SetMessageBoxHook(&AnswerOk);
    if (!t.app->InitInstance()) std::_Exit(2);
    CMainFrame* frame = GetMainFrame();
    frame->KillTimer(CMainFrame::kTimerSplash);
    CKXDocument* doc = t.app->GetActiveDocument();
    auto group = std::make_unique<TStatFileGroup>();
    group->m_strName = u"lot";
    for (int i = 0; i < kDocuments; ++i) {
      // A new document for each file, so that it holds its own profile and not those of the files
      // before it.
      doc->OnNewDocument();
      auto* m = new CKXMatrix16(400 + i, 1);
      // The slope changes with the document: the first goes 0, 7, 14 up to 294, then 1, the second
      // 0, 8, 16. Values stay within 0 to 299.
      for (size_t k = 0; k < m->GetSampleCount(); ++k) m->GetSamples()[k] = static_cast<LONG>((k * (7 + i)) % 300);
      m->SetStep(AXIS_X, 0.001);
      m->SetStep(AXIS_Y, 0.001);
      m->SetStep(AXIS_Z, 0.001);
      m->RecomputeZRange();
      doc->AddToBank(nullptr, m, TRUE);
      doc->m_pCurrentStudiable = m;
      // Sent, not posted: the command has been handled when the call returns, so its result is in
      // the document before the save. No message loop runs here to deliver a posted one.
      frame->SendMessage(WM_COMMAND, ID_STUDIES_PARAMETERS);
      const CString path = CString::FromUtf8((t.dir / ("d" + std::to_string(i) + ".qrl")).string());
      doc->OnSaveDocument(path);
      t.documents.push_back(path);
      group->m_Files.AddTail(path);
    }
    doc->OnNewDocument();
    TStatFileGroupList groups;
    groups.push_back(std::move(group));
    t.population = CString::FromUtf8((t.dir / "lot.sts").string());
    CResultManager numbering(nullptr);
    WriteStatisticsDefinitionFile(t.population, groups, numbering);
    return t;
  }();
  return p;
}

void RegeneratePopulation(benchmark::State& state) {
  TProgram& p = Program();
  for (auto _ : state) {
    // remove returns false for a file that is not there, so a round that finds no results files
    // still goes on.
    for (const CString& d : p.documents) std::filesystem::remove(GetDocumentResultsFileName(d).ToUtf8());
    // The document and the view are asked for again in each round, as pointers kept from an
    // earlier one might no longer be valid.
    CKXDocument* doc = p.app->GetActiveDocument();
    auto* view = dynamic_cast<CKXView*>(GetMainFrame()->GetActiveView());
    if (!RegenerateStatPopulationResults(p.population, TRUE, doc, view)) state.SkipWithError("the regeneration failed");
  }
}
BENCHMARK(RegeneratePopulation)->Unit(benchmark::kMillisecond);

void OpenAndSavePlainly(benchmark::State& state) {
  TProgram& p = Program();
  const CString copy = CString::FromUtf8((p.dir / "plain.qrl").string());
  for (auto _ : state) {
    for (const CString& d : p.documents) {
      CKXDocument* doc = p.app->GetActiveDocument();
      // Opening a file over a changed document would first ask about saving it; clearing the flag
      // keeps that out of the measure.
      doc->SetModifiedFlag(FALSE);
      // A failed opening gives null, which the cast passes on, so the one test below covers both a
      // failure and a document of another type.
      auto* opened = dynamic_cast<CKXDocument*>(p.app->OpenDocumentFile(d));
      if (!opened || !opened->OnSaveDocument(copy)) state.SkipWithError("a document did not open or save");
    }
  }
}
BENCHMARK(OpenAndSavePlainly)->Unit(benchmark::kMillisecond);

}  // namespace
