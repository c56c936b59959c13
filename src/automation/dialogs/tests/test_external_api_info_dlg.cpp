// The external functions information dialog over definition files of the four kinds and a fake script
// engine: the tree by kind, a program add-on's placeholder row, a script's reported lines and its help,
// a root's empty list, and Refresh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "ExternalAPIInfoDlg.h"
#include "ScriptEngine.h"
#include "resource.h"

namespace {
namespace fs = std::filesystem;

// Drives the dialog through a script of steps and compares the copies of its tree and list taken
// along the way. The fake engine is registered under the script engine's class id, so the dialog
// reaches it by that id: a script's lines come from EvaluateScriptExpression, and a click on help
// ends in CallScriptProcedure, which counts its calls. The fixture builds a folder of definition
// files first and registers the engine last, then undoes both in reverse order. Both fakes are
// members that ignore reference counting, so no pointer to them may outlive the fixture.
class CInfoProcedure : public IScriptProcedure {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT ProcedureExists(VARIANT_BOOL* p) override {
    *p = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT CallScriptProcedure(SAFEARRAY*, VARIANT* pResult) override {
    ++m_nCalls;
    pResult->vt = VT_BOOL;
    pResult->boolVal = VARIANT_TRUE;
    return S_OK;
  }
  int m_nCalls = 0;
};

// An engine whose GetInfo reports two lines of six fields.
class CInfoEngine : public IBasicScriptEngine {
 public:
  // Any interface id gets the same pointer and no reference is added. That works because AddRef
  // and Release return fixed numbers and free nothing.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = static_cast<IBasicScriptEngine*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetHostName(BSTR) override { return S_OK; }
  // The comma operator stores the zero first and then yields S_OK as the value returned.
  HRESULT GetErrorLine(LONG* p) override { return *p = 0, S_OK; }
  HRESULT GetErrorNumber(LONG* p) override { return *p = 0, S_OK; }
  HRESULT GetErrorColumn(SHORT* p) override { return *p = 0, S_OK; }
  HRESULT GetErrorSource(BSTR* p) override { return *p = nullptr, S_OK; }
  HRESULT GetErrorDescription(BSTR* p) override { return *p = nullptr, S_OK; }
  HRESULT RunFile(BSTR) override { return S_OK; }
  // Success is reported without opening the file, so the text of a script has no influence on this
  // engine's answers.
  HRESULT LoadScriptFile(BSTR, VARIANT_BOOL* p) override { return *p = VARIANT_TRUE, S_OK; }
  HRESULT RunScriptCode(BSTR) override { return S_OK; }
  HRESULT EvaluateScriptExpression(BSTR, BSTR* p) override {
    // The old string is freed before it is overwritten, so the caller must pass null or a valid
    // BSTR, not an uninitialised pointer. The reply is the same for any expression and is wrapped
    // in double quotes, which must be gone before the text is split at line ends and semicolons.
    SysFreeString(*p);
    *p = SysAllocString(u"\"rough.dll;2.1;Roughness parameters;Acme Metrology;support@acme.test;x;\n"
                        u"waves.dll;1.0;Waviness;Acme Metrology;;\n\"");
    return S_OK;
  }
  HRESULT CreateScriptProcedure(BSTR, IScriptProcedure** pp) override {
    *pp = &m_procedure;
    return S_OK;
  }
  CInfoProcedure m_procedure;
};

// A bar follows every cell, empty ones too, so five filled cells and an empty sixth end in two
// bars.
std::vector<std::string> Rows(CListCtrl& list) {
  std::vector<std::string> rows;
  for (int r = 0; r < list.GetItemCount(); ++r) {
    std::string row;
    for (int c = 0; c < 6; ++c) row += list.GetItemText(r, c).ToUtf8() + "|";
    rows.push_back(row);
  }
  return rows;
}

// The tree as "text(image)" lines, children indented.
std::vector<std::string> Tree(CTreeCtrl& tree) {
  std::vector<std::string> out;
  for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root)) {
    // The state is masked again after the call, so other state bits cannot make a root look bold.
    out.push_back(tree.GetItemText(root).ToUtf8() + ((tree.GetItemState(root, TVIS_BOLD) & TVIS_BOLD) ? " bold" : ""));
    for (HTREEITEM c = tree.GetChildItem(root); c; c = tree.GetNextSiblingItem(c)) {
      int image = -1, selected = -1;
      tree.GetItemImage(c, image, selected);
      out.push_back("  " + tree.GetItemText(c).ToUtf8() + "(" + std::to_string(image) + ")");
    }
  }
  return out;
}

// Roots are matched as well as children, in display order, and the first match wins; null means
// that no item has the text.
HTREEITEM Find(CTreeCtrl& tree, const char16_t* text) {
  for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root)) {
    if (tree.GetItemText(root) == text) return root;
    for (HTREEITEM c = tree.GetChildItem(root); c; c = tree.GetNextSiblingItem(c))
      if (tree.GetItemText(c) == text) return c;
  }
  return nullptr;
}

class ExternalApiInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("quorlands-api-info-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "menu");
    fs::create_directories(m_dir / "Script");
    // The modes are set explicitly, so the umask of the test run does not decide them.
    chmod((m_dir / "Script").c_str(), 0755);
    std::ofstream(m_dir / "Script" / "rough.bas") << "Function GetInfo\nEnd Function\n";
    chmod((m_dir / "Script" / "rough.bas").c_str(), 0644);
    // The file name decides where an entry lands: op goes under Operators and st under Studies,
    // while the ending gives the image, pro 1, vlk 2, bin 3 and spro 4.
    Write("op_pro.txt", "PROGRAM \"\"/opt/filter\"\" \"\"\"\"\nMENUITEM F1 eng OP \"\"Filter\"\"\n");
    Write("st_vlk.txt", "SCRIPT \"\"rough.bas\"\"\nMENUITEM R1 eng ST \"\"Roughness\"\"\n");
    Write("st_bin.txt", "PROGRAM \"\"/opt/grains\"\" \"\"\"\"\nMENUITEM G1 eng ST \"\"Grains\"\"\n");
    Write("op_spro.txt", "PROGRAM \"\"/opt/align\"\" \"\"\"\"\nMENUITEM A1 eng OP \"\"Align\"\"\n");
    // The factory captures this, so the registration must be revoked before the fixture is
    // destroyed.
    CoRegisterClassInTable(CLSID_BasicScriptEngine, [this]() -> IUnknown* { return &m_engine; });
  }
  void TearDown() override {
    CoRevokeClassInTable(CLSID_BasicScriptEngine);
    fs::remove_all(m_dir);
  }
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the next step runs.
  void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir / "menu" / name) << text; }
  CString Folder(const char* sub) { return CString::FromUtf8((m_dir / sub).string() + "/"); }

  fs::path m_dir;
  CInfoEngine m_engine;
};

}  // namespace

TEST_F(ExternalApiInfoTest, TreeRowsHelpAndRefresh) {
  CAddonDefinitions defs;
  CExternalAPIInfoDlg dlg(defs);
  dlg.m_strMenuFolder = Folder("menu");
  dlg.m_strScriptFolder = Folder("Script");
  std::vector<std::string> tree, refreshed, rootRows, programRows, scriptRows, looks;
  // Each flag starts as the opposite of what is expected, so a step that never ran fails the
  // check.
  BOOL rootHelp = TRUE, programHelp = TRUE, scriptHelp = FALSE;
  // A failed ASSERT leaves just this lambda, which is enough to keep a null item away from
  // SelectItem.
  auto select = [](CDialog* d, const char16_t* text) {
    auto* dl = static_cast<CExternalAPIInfoDlg*>(d);
    ASSERT_NE(Find(dl->m_Tree, text), nullptr);
    dl->m_Tree.SelectItem(Find(dl->m_Tree, text));
  };
  auto help = [](CDialog* d) { return d->GetDlgItem(IDC_API_HELP)->IsWindowEnabled(); };
  auto rows = [](CDialog* d) { return Rows(static_cast<CExternalAPIInfoDlg*>(d)->m_List); };
  CDialogScript script;
  // Grains is selected before the root, so the root's empty list shows that the earlier row was
  // cleared. The new definition file is written while the dialog is open, and Refresh has to pick
  // it up.
  script.Do([&](CDialog* d) { tree = Tree(static_cast<CExternalAPIInfoDlg*>(d)->m_Tree); })
      .Do([&](CDialog* d) { select(d, u"Grains"); programRows = rows(d); programHelp = help(d); })
      .Do([&](CDialog* d) { select(d, u"Studies"); rootRows = rows(d); rootHelp = help(d); })
      .Do([&](CDialog* d) { select(d, u"Roughness"); scriptRows = rows(d); scriptHelp = help(d); })
      .Grab(DialogPicture("external_api_info"))
      .Do([&](CDialog* d) { looks = DialogLooksProblems(d); })
      .Click(IDC_API_HELP)
      .Do([&](CDialog*) { Write("op_bin.txt", "PROGRAM \"\"/opt/x\"\" \"\"\"\"\nMENUITEM X1 eng OP \"\"Threshold\"\"\n"); })
      .Click(IDC_API_REFRESH)
      .Do([&](CDialog* d) { refreshed = Tree(static_cast<CExternalAPIInfoDlg*>(d)->m_Tree); })
      .Click(IDC_API_CLOSE);
  EXPECT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(tree, (std::vector<std::string>{"Operators bold", "  Filter(1)", "  Align(4)", "Studies bold", "  Roughness(2)",
                                            "  Grains(3)"}));
  EXPECT_EQ(programRows, std::vector<std::string>{"*****|*****|*****|*****|*****||"});
  EXPECT_FALSE(programHelp);
  EXPECT_EQ(rootRows, std::vector<std::string>{});
  EXPECT_FALSE(rootHelp);
  // The engine sends the description third and the company fourth; the list shows them the other
  // way round.
  EXPECT_EQ(scriptRows, (std::vector<std::string>{
                            "rough.dll|2.1|Acme Metrology|Roughness parameters|support@acme.test|x|",
                            "waves.dll|1.0|Acme Metrology|Waviness|||"}));
  EXPECT_TRUE(scriptHelp);
  // One click on help makes one call, so filling the list did not go through the procedure.
  EXPECT_EQ(m_engine.m_procedure.m_nCalls, 1);
  // Threshold comes from op_bin.txt and lands between the pro and spro entries, not at the end
  // where a late addition might be expected.
  EXPECT_EQ(refreshed, (std::vector<std::string>{"Operators bold", "  Filter(1)", "  Threshold(3)", "  Align(4)",
                                                 "Studies bold", "  Roughness(2)", "  Grains(3)"}));
  EXPECT_EQ(looks, std::vector<std::string>{});
}
