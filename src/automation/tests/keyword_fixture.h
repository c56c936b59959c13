// The keyword tests' document, program host and run helpers, shared by the keyword test files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "BankItem.h"
#include "CommandFile.h"
#include "DocPagesInfo.h"
#include "DocWindows.h"
#include "FileSystem.h"
#include "FormatsTestHelpers.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LogFileActions.h"
#include "MessageBoxes.h"
#include "Operator.h"
#include "Reserve.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "ResultTableExport.h"
#include "Registry.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "VelkBridge.h"

namespace keyword_commands_test {

namespace fs = std::filesystem;

// The system's temporary folder as the test binary found it, before a test points TMPDIR elsewhere.
inline const fs::path& TempBase() {
  static const fs::path base = fs::temp_directory_path();
  return base;
}
inline const fs::path& g_tempBase = TempBase();

// The program around the interpreter: opens documents in the same document object, as the single
// document framework does, and records what else it is asked.
class CCommandHost : public IPageViewHost {
 public:
  int GetUserMode() override { return 1; }
  void SetUserMode(int) override {}
  BOOL IsScreenMode() override { return FALSE; }
  void SetScreenMode(BOOL) override {}
  BOOL IsCommandAllowed(UINT) override { return TRUE; }
  void RefreshBank(CKXDocument*) override {}
  BOOL OpenDocumentForCommands(const CString& strPath) override {
    m_calls.push_back("open");
    const BOOL ok = m_pDocument && m_pDocument->OnOpenDocument(strPath);
    // As the program does when a template cannot be read after all.
    if (m_bClearRunFlagOnOpen && m_pDocument) m_pDocument->m_bRunningCommandFile = FALSE;
    return ok;
  }
  BOOL ExportDocumentResults(CKXDocument* pDocument, const CString& strPath) override {
    if (!pDocument || !pDocument->m_pResultManager) return FALSE;
    pDocument->m_pResultManager->m_strExportFileName = strPath;
    return ExportResultsToFile(*pDocument->m_pResultManager, strPath, FALSE, FALSE);
  }
  BOOL m_bClearRunFlagOnOpen = FALSE;
  void CycleMainWindow(BOOL bRestore) override { m_calls.push_back(bRestore ? "show" : "hide"); }
  void PostQuitToApplication(int nExitCode) override { m_calls.push_back("quit " + std::to_string(nExitCode)); }
  CKXDocument* m_pDocument = nullptr;
  std::vector<std::string> m_calls;
};

inline int g_nBoxes = 0;
inline int AnswerNo(const CString&, UINT, UINT) {
  ++g_nBoxes;
  return IDNO;
}

// Loads add to the bank rather than replace its first studiable.
class CAddingWindows : public IDocumentWindows {
 public:
  BOOL IsCommandAllowed(UINT nID) override { return nID != 50239; }  // replace the first studiable
};

class KeywordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QEnsureApplication(); }
  void SetUp() override {
    m_dir = TempBase() / ("q_automation_keywords_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "data");
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::replace);
    setenv("TMPDIR", m_dir.c_str(), 1);
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    QRegistryDropCache();
    std::ofstream(GetSpyLogPath().ToUtf8()).flush();  // the trace log is written only when it exists
    EnableErrorMessages(TRUE);
    m_previousHook = SetMessageBoxHook(&AnswerNo);
    g_nBoxes = 0;
    m_doc = std::make_unique<CKXDocument>();
    m_doc->OnNewDocument();
    m_host.m_pDocument = m_doc.get();
    SetPageViewHost(&m_host);
    m_previousWindows = SetDocumentWindows(&m_windows);
    s_pDocument = m_doc.get();
    SetCurrentDocumentProvider([]() -> IMessageTargetDocument* { return s_pDocument; });
  }
  void TearDown() override {
    SetPageViewHost(nullptr);
    SetCurrentDocumentProvider(nullptr);
    s_pDocument = nullptr;
    m_doc.reset();
    SetDocumentWindows(m_previousWindows);
    SetMessageBoxHook(m_previousHook);
    EnableErrorMessages(TRUE);
    GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 0;
    fs::remove_all(m_dir);
    QRegistryDropCache();
  }
  // The lines run as one command file; the run's result.
  BOOL Run(std::initializer_list<CString> lines) {
    CStringList list;
    for (const CString& l : lines) list.AddTail(l);
    CLogFileActions actions;
    return actions.RunCommands(list, &m_interval, m_doc.get());
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Status() const { return Read(m_dir / "murelith.log"); }
  bool StatusOk() const { return Status().rfind("LOG_FILE_OK (", 0) == 0; }
  static std::string Log() { return Read(GetSpyLogPath().ToUtf8()); }
  CString Data(const std::string& name) const { return CString::FromUtf8((m_dir / "data" / name).string()); }
  // A surface file of nx x ny points.
  CString Surface(const std::string& name, int nx, int ny) const {
    auto m = ftest::MakeSurface(nx, ny);
    EXPECT_TRUE(SaveVelkObject(Data(name), m.get()));
    return Data(name);
  }
  void AddToBank(int nx, int ny) { m_doc->AddToBank(nullptr, ftest::MakeSurface(nx, ny).release(), FALSE); }
  int BankCount() const { return static_cast<int>(m_doc->m_Bank.GetCount()); }
  int NxOfItem(int nId) const {
    const auto* m = dynamic_cast<const CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(nId));
    return m ? m->GetNx() : -1;
  }

  static inline CKXDocument* s_pDocument = nullptr;  // where the maskable messages go
  fs::path m_dir;
  CCommandHost m_host;
  CAddingWindows m_windows;
  IDocumentWindows* m_previousWindows = nullptr;
  std::unique_ptr<CKXDocument> m_doc;
  UINT m_interval = 3000;
  PFN_MESSAGE_BOX m_previousHook = nullptr;
};

// A frame that publishes the sample count of its studiable as "Points", and records what command
// files hand it.
class CPointsFrame : public CReserve {
  DECLARE_SERIAL(CPointsFrame)

 public:
  CPointsFrame() = default;
  CPointsFrame(int nId, int nBankPosition) {
    m_nReserveId = nId;
    m_nBankPosition = nBankPosition;
    SetRect(CRect(10, 10, 200, 150));
  }
  void Draw(CDC*, const CRect&) override {}
  BOOL PublishesResults() const override { return TRUE; }
  BOOL InitReserve() override {
    if (!m_pDocument || !m_pDocument->m_pResultManager) return TRUE;
    const CBankItem* item = m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
    const auto* m = item ? dynamic_cast<const CKXMatrix16*>(item->m_pStudiable) : nullptr;
    CResultManager& results = *m_pDocument->m_pResultManager;
    results.MarkResultsStale(m_nReserveId);
    results.AddResult(m_nReserveId, u"Points", u"", m ? static_cast<double>(m->GetSampleCount()) : -8888, u"");
    results.PurgeStaleResults(m_nReserveId);
    return TRUE;
  }
  int ExecuteTextCommand(const CString& strCommand) override {
    m_commands.push_back(strCommand.ToUtf8());
    return strCommand == u"RECALC_MAPS";
  }
  void SetExternalParameter(const CString& strName, const CString& strUnit, double dValue) override {
    m_received.push_back(strName.ToUtf8() + "=" + std::to_string(dValue).substr(0, 4) + " " + strUnit.ToUtf8());
  }
  void AddExternalTextBlock(const CString& strText) override { m_received.push_back(strText.ToUtf8()); }
  std::vector<std::string> m_commands, m_received;
};

// Adds one to every sample of its input; records the modify commands and the document's macro mode
// at each run, and can fail its runs by running out of memory.
class CPlusOneOperator : public COperator {
 public:
  explicit CPlusOneOperator(UINT nInput) { m_aInputIds.Add(nInput); }
  BOOL InitOperator(BOOL) override {
    if (m_bThrow) throw std::bad_alloc();
    if (m_pDocument) m_modes.push_back(m_pDocument->m_nMacroMode);
    return TRUE;
  }
  BOOL RunOperator() override {
    auto* in = m_pDocument ? dynamic_cast<CKXMatrix16*>(m_pDocument->m_Bank.FindStudiableById(static_cast<int>(m_aInputIds[0])))
                           : nullptr;
    if (!in) return FALSE;
    auto* out = static_cast<CKXMatrix16*>(in->Clone());
    for (size_t i = 0; i < out->GetSampleCount(); ++i) out->GetSamples()[i] += 1;
    out->RecomputeZRange();
    m_lstResults.Add(out);
    return TRUE;
  }
  BOOL ExecuteModifyCommand(const CString& strArguments) override {
    m_commands.push_back(strArguments.ToUtf8());
    return TRUE;
  }
  BOOL m_bThrow = FALSE;
  std::vector<int> m_modes;
  std::vector<std::string> m_commands;
};

}  // namespace keyword_commands_test
