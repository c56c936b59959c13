// A statistics population whose results files are missing, generated again in the started program
// through "Apply Analysis to another Populations Source..." (the missing ones) and after opening a
// document of the population (all of them): asked first, each document opened in turn, left unchanged
// and never saved, the missing and unreadable ones named, STOP honoured, and the user's document back
// with its name, page and modified flag. Then the timed information of a results export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "Measurement2DReserve.h"
#include "PreferenceCommands.h"
#include "ProxyBarGraph.h"
#include "SplashInfoDlg.h"
#include "StatisticsFiles.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"

namespace population_regeneration_test {

namespace fs = std::filesystem;

std::string g_dir;
CString g_file;
int g_nAnswer = IDOK;
std::vector<std::pair<CString, UINT>> g_boxes;

int Record(const CString& text, UINT type, UINT) {
  g_boxes.emplace_back(text, type);
  return (type & 0xF) == MB_OKCANCEL ? g_nAnswer : IDOK;
}

BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files.assign(1, g_file);
  return TRUE;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Doc(int i) { return g_dir + "/doc" + std::to_string(i) + ".qrl"; }
std::string Results(const std::string& doc) { return GetDocumentResultsFileName(CString::FromUtf8(doc)).ToUtf8(); }

// The progress window that asks to stop once it names the given document, at the first report from
// that depth on (1: the run's own level, 2: a computation inside the document's opening); silent
// otherwise.
class CStopAt : public IBarGraph {
 public:
  // nAgain: STOPs answered after the first, at the next progress whatever its depth (a user who
  // clicks STOP again as the run ends).
  CStopAt(std::string name, int nDepth, int nAgain = 0) : m_name(std::move(name)), m_nStopDepth(nDepth), m_nAgain(nAgain) {}
  void PushLevel() override { ++m_nDepth; }
  void PopLevel() override {
    if (m_nDepth > 0 && --m_nDepth == 0) Reset();
  }
  void Reset() override {
    m_nDepth = 0;
    ++m_nResets;
  }
  void SetStage(double, double) override {}
  int SetProgress(double, double) override {
    if (m_nStops > 0 && m_nAgain > 0) {
      --m_nAgain;
      ++m_nStops;
      Reset();
      return 0;
    }
    if (!m_bArmed || m_nDepth < m_nStopDepth) return 1;
    m_bArmed = false;
    ++m_nStops;
    Reset();
    return 0;
  }
  void SetText(const CString& text) override {
    if (!m_name.empty() && text.ToUtf8().find(m_name) != std::string::npos) m_bArmed = true;
  }
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  UINT GetResetCount() const override { return m_nResets; }
  UINT GetStopCount() const override { return m_nStops; }

 private:
  std::string m_name;
  int m_nStopDepth;
  int m_nAgain;
  bool m_bArmed = false;
  int m_nDepth = 0;
  UINT m_nResets = 0, m_nStops = 0;
};

// The program's progress window, pictured once it names the given document.
class CPictureAt : public IBarGraph {
 public:
  CPictureAt(IBarGraph* real, std::string name) : m_real(real), m_name(std::move(name)) {}
  void PushLevel() override { m_real->PushLevel(); }
  void PopLevel() override { m_real->PopLevel(); }
  void Reset() override { m_real->Reset(); }
  void SetStage(double a, double b) override { m_real->SetStage(a, b); }
  int SetProgress(double a, double b) override { return m_real->SetProgress(a, b); }
  void SetText(const CString& text) override {
    // Named before each document opens: the document generated before it, still open, is unchanged.
    CApplication* app = GetApplication();
    if (CKXDocument* open = app ? app->GetActiveDocument() : nullptr; open && open->IsModified()) ++m_nModified;
    m_real->SetText(text);
    if (text.ToUtf8().find(m_name) == std::string::npos) return;
    m_strText = text.ToUtf8();
    auto* window = dynamic_cast<CWnd*>(m_real);
    m_bShown = window && window->IsWindowVisible();
    SaveWindowPicture(window, "population_regeneration_progress.png");
  }
  void SetTextFromResource(UINT id) override { m_real->SetTextFromResource(id); }
  BOOL IsSilent() const override { return m_real->IsSilent(); }
  void SetSilent(BOOL b) override { m_real->SetSilent(b); }
  int GetDepth() const override { return m_real->GetDepth(); }
  UINT GetResetCount() const override { return m_real->GetResetCount(); }
  bool m_bShown = false;
  std::string m_strText;
  int m_nModified = 0;

 private:
  IBarGraph* m_real;
  std::string m_name;
};

// With bOlderFrame, the document holds an older two-cursor frame that its opening replaces: it opens
// changed.
void MakeDocument(CMainFrame* main, CKXDocument* doc, const std::string& path, int nx, const CString& population = {},
                  bool bOlderFrame = false) {
  doc->OnNewDocument();
  if (!population.IsEmpty()) doc->SetStatPopulationFile(population);
  auto* m = program_child::Filled(new CKXMatrix16(nx, 1), u"profile");
  doc->AddToBank(nullptr, m, TRUE);
  doc->m_pCurrentStudiable = m;
  main->SendMessage(WM_COMMAND, ID_STUDIES_PARAMETERS);
  if (bOlderFrame) {
    auto* old = new CMeasurement2DReserve(main->GetActiveView(), CRect(40, 500, 500, 760), 0);
    old->m_nReserveId = doc->m_nNextReserveId++;
    doc->AddReserve(old, 0);
    old->InitReserve();
  }
  doc->OnSaveDocument(CString::FromUtf8(path));
}

// The report's lines, printed together at the end: the toolkit's own warnings go to the same output
// and would fall between them.
std::string g_report;

template <class... Args>
void Report(const char* format, Args... args) {
  char line[1024];
  std::snprintf(line, sizeof line, format, args...);
  g_report += line;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  if (!main || !doc) std::_Exit(4);
  const CString population = CString::FromUtf8(g_dir + "/lots.sts");
  // The population's documents name it themselves: opened by the generation, none may ask again.
  for (int i = 1; i <= 3; ++i) MakeDocument(main, doc, Doc(i), 300 + 20 * i, population, i == 2);
  std::ofstream(g_dir + "/bad.qrl") << "not a document";
  TStatFileGroupList groups;
  for (auto [name, files] : {std::pair{u"A", std::vector<std::string>{Doc(1), Doc(2), g_dir + "/gone.qrl"}},
                             std::pair{u"B", std::vector<std::string>{Doc(3), g_dir + "/bad.qrl"}}}) {
    auto g = std::make_unique<TStatFileGroup>();
    g->m_strName = name;
    for (const std::string& f : files) g->m_Files.AddTail(CString::FromUtf8(f));
    groups.push_back(std::move(g));
  }
  CResultManager numbering(nullptr);
  WriteStatisticsDefinitionFile(population, groups, numbering);
  std::vector<std::string> kept;
  for (int i = 1; i <= 3; ++i) kept.push_back(Read(Doc(i)));
  // A document of the user's that names the population, opened later through File > Open.
  MakeDocument(main, doc, g_dir + "/Analysis.qrl", 260, population);

  // The user's document: three pages, read on the third, changed since its save.
  MakeDocument(main, doc, g_dir + "/Current.qrl", 280);
  doc->SetPathName(CString::FromUtf8(g_dir + "/Current.qrl"));
  main->SendMessage(WM_COMMAND, ID_APPEND_PAGE);
  main->SendMessage(WM_COMMAND, ID_APPEND_PAGE);
  auto* view = dynamic_cast<CKXView*>(main->GetActiveView());
  if (!view) std::_Exit(5);
  view->SmoothScrollTo(0, doc->m_nPageHeight * 2, TRUE);
  doc->SetModifiedFlag(TRUE);

  struct Case {
    const char* what;
    std::vector<int> present;  // documents whose results file is there before (4: the unreadable one)
    int answer;
    const char* stop;  // the document at which STOP is pressed
    int stopDepth = 1;  // pressed between documents (1) or while the document opens (2)
    int stopAgain = 0;  // STOPs pressed again as the user's document comes back
  };
  const Case cases[] = {
      {"all present", {1, 2, 3, 4}, IDOK, ""},
      {"some missing", {1, 3}, IDOK, ""},
      {"declined", {1, 3}, IDCANCEL, ""},
      {"stopped", {}, IDOK, "doc3"},
      {"stopped while opening", {}, IDOK, "doc2", 2},
      {"stopped, and again as the document comes back", {}, IDOK, "doc2", 1, 1},
  };
  // Runs the command (the file dialog answered with the file) and says what came of it.
  auto run = [&](const Case& c, UINT command, const CString& file) {
    for (int i = 1; i <= 4; ++i) {
      const std::string results = Results(i == 4 ? g_dir + "/bad.qrl" : Doc(i));
      fs::remove(results);
      if (std::find(c.present.begin(), c.present.end(), i) != c.present.end()) std::ofstream(results) << "old";
    }
    g_boxes.clear();
    g_nAnswer = c.answer;
    CStopAt stopper(c.stop, c.stopDepth, c.stopAgain);
    IBarGraph* real = GetCurrentBarGraph();
    CPictureAt picture(real, "doc2");
    IBarGraph* previous = SetCurrentBarGraph(*c.stop ? static_cast<IBarGraph*>(&stopper) : real ? &picture : nullptr);
    g_file = file;
    CFileDialog::s_pfnAnswer = &Answer;
    main->SendMessage(WM_COMMAND, command);
    CFileDialog::s_pfnAnswer = nullptr;
    QProcessPendingMessages();  // an open generates after it is over
    SetCurrentBarGraph(previous);

    int asked = 0, frameErrors = 0;
    std::string report = "-";
    for (const auto& [text, type] : g_boxes) {
      if (text.ToUtf8().find("Generating statistics") != std::string::npos) ++asked;
      CString frameError;
      frameError.LoadString(IDS_RESERVES_LOAD_ERROR);
      if (text == frameError) ++frameErrors;
      const std::string t = text.ToUtf8();
      if (t.find("could not be generated") != std::string::npos)
        report = std::string(t.find("gone.qrl") != std::string::npos ? "gone" : "") +
                 (t.find("bad.qrl") != std::string::npos ? "+bad" : "");
    }
    std::string results;
    for (int i = 1; i <= 3; ++i) {
      const std::string r = Read(Results(Doc(i)));
      results += r.empty() ? '0' : r == "old" ? 'o' : 'n';
    }
    bool docsKept = true;
    for (int i = 1; i <= 3; ++i) docsKept = docsKept && Read(Doc(i)) == kept[i - 1];
    // The program's progress window, seen while it named a document.
    std::string progress = !real || *c.stop || results.find('n') == std::string::npos ? std::string()
                                 : std::string(picture.m_bShown ? " progress=shown" : " progress=hidden") +
                                       " text=" + picture.m_strText + " modified_between=" +
                                       std::to_string(picture.m_nModified);
    CKXDocument* now = app.GetActiveDocument();
    auto* v = dynamic_cast<CKXView*>(main->GetActiveView());
    // A STOP is no error: the stopped document's opening shows no message of its frames.
    if (*c.stop) progress = " frame_errors=" + std::to_string(frameErrors);
    // whole: the document came back read to its end (a STOP in its reopening leaves it half read).
    Report("%s: asked=%d results=%s report=%s docs_kept=%d name=%s page=%d modified=%d copy_left=%d switch=%d whole=%d%s\n",
                 c.what, asked, results.c_str(), report.c_str(), docsKept,
                 fs::path(now->GetPathName().ToUtf8()).filename().c_str(), v ? v->GetCurrentPage() : -1,
                 now->IsModified() ? 1 : 0, fs::exists(GetPreferencesReloadPath().ToUtf8()),
                 GetGenerateStatASCIIFiles(), now->m_bSerializeOK ? 1 : 0, progress.c_str());
  };
  for (const Case& c : cases) run(c, ID_APPLY_ANALYSIS_TO_POPULATION, population);
  // A regenerated file: the site line, then the document's values.
  const std::string regenerated = Read(Results(Doc(1)));
  Report("values: utf16=%d lines>1=%d\n", regenerated.rfind("\xFF\xFE", 0) == 0,
               std::count(regenerated.begin(), regenerated.end(), '\n') > 1);

  // Opening a document whose population lacks results files asks once, then generates them after
  // the open; the opened document is the one that comes back. A copy per case: each is a new open.
  app.GetActiveDocument()->SetModifiedFlag(FALSE);
  const Case opens[] = {
      {"opened, all present", {1, 2, 3, 4}, IDOK, ""},
      {"opened, some missing", {1, 3}, IDOK, ""},
      {"opened, declined", {1, 3}, IDCANCEL, ""},
  };
  int k = 0;
  for (const Case& c : opens) {
    const std::string copy = g_dir + "/Analysis-" + std::to_string(++k) + ".qrl";
    fs::copy_file(g_dir + "/Analysis.qrl", copy, fs::copy_options::overwrite_existing);
    run(c, ID_FILE_OPEN, CString::FromUtf8(copy));
  }

  // The timed information of a results export, in its window and in the log.
  g_file = CString::FromUtf8(g_dir + "/exported");
  CFileDialog::s_pfnAnswer = &Answer;
  main->SendMessage(WM_COMMAND, ID_EXPORT_RESULTS_NEW_FILE);
  CFileDialog::s_pfnAnswer = nullptr;
  auto* timed = dynamic_cast<CSplashInfoDlg*>(main->GetTimedInfoWindow());
  CString caption;
  if (timed) timed->GetWindowText(caption);
  Report("timed: shown=%d caption=%s text=%s\n", timed && timed->IsWindowVisible(), caption.ToUtf8().c_str(),
               timed ? fs::path(timed->GetText().ToUtf8()).filename().c_str() : "");
  if (timed) SaveWindowPicture(timed, "timed_information_export.png");
  main->CloseTimedInfoWindow();
  std::fprintf(stderr, "%s", g_report.c_str());
}

}  // namespace population_regeneration_test

TEST(PopulationRegeneration, MissingResultsGeneratedWithTheDocumentKept) {
  namespace t = population_regeneration_test;
  GTEST_FLAG_SET(death_test_style, "fast");
  t::g_dir = program_child::Folder("quorlands-population-", "run");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}, &t::Record), testing::ExitedWithCode(0),
              "(.*\n)*"
              "all present: asked=0 results=ooo report=- docs_kept=1 name=Current.qrl page=3 modified=1 copy_left=0 switch=0 whole=1\n"
              "some missing: asked=1 results=ono report=gone\\+bad docs_kept=1 name=Current.qrl page=3 modified=1 "
              "copy_left=0 switch=0 whole=1 progress=shown text=doc2.qrl modified_between=0\n"
              "declined: asked=1 results=o0o report=- docs_kept=1 name=Current.qrl page=3 modified=1 copy_left=0 switch=0 whole=1\n"
              "stopped: asked=1 results=nn0 report=gone docs_kept=1 name=Current.qrl page=3 modified=1 copy_left=0 switch=0 whole=1 "
              "frame_errors=0\n"
              "stopped while opening: asked=1 results=n00 report=gone docs_kept=1 name=Current.qrl page=3 modified=1 "
              "copy_left=0 switch=0 whole=1 frame_errors=0\n"
              "stopped, and again as the document comes back: asked=1 results=n00 report=gone docs_kept=1 "
              "name=Current.qrl page=3 modified=1 copy_left=0 switch=0 whole=1 frame_errors=0\n"
              "values: utf16=1 lines>1=1\n"
              "opened, all present: asked=0 results=ooo report=- docs_kept=1 name=Analysis-1.qrl page=1 modified=0 "
              "copy_left=0 switch=0 whole=1\n"
              "opened, some missing: asked=1 results=nnn report=gone\\+bad docs_kept=1 name=Analysis-2.qrl page=1 "
              "modified=0 copy_left=0 switch=0 whole=1 progress=shown text=doc2.qrl modified_between=0\n"
              "opened, declined: asked=1 results=o0o report=- docs_kept=1 name=Analysis-3.qrl page=1 modified=0 "
              "copy_left=0 switch=0 whole=1\n"
              "timed: shown=1 caption=Information about CSV export text=exported.csv\n");
  std::filesystem::remove_all(t::g_dir);
}
