// Add-on scripts through a fake engine registered in the class table: the generated blocks, the main,
// information and help calls, the errors reported, and the engine missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AddonOperator.h"
#include "AddonScripts.h"
#include "Addons.h"
#include "DocumentOwned.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "Operator.h"
#include "view_fixture.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ScriptEngine.h"
#include "SpyLog.h"

namespace {
namespace fs = std::filesystem;

// Takes the length from the BSTR itself, so embedded nulls survive, and reads a null BSTR as
// empty. The BSTR stays the caller's to free.
CString FromBstr(BSTR b) { return b ? CString(b, static_cast<int>(SysStringLen(b))) : CString(); }

// Stands for one procedure of a script: the test sets whether it exists and what it answers, and
// reads back the arguments of the last call.
class CFakeProcedure : public IScriptProcedure {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  // Only counts. The object is a member of the fake engine, so it must not delete itself at zero;
  // the count is there for the fixtures to compare with 1 at the end.
  ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
  HRESULT ProcedureExists(VARIANT_BOOL* p) override {
    *p = m_bExists ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // The array is read directly and must not be null, even for a call without arguments; such a
  // call passes an array of zero elements.
  HRESULT CallScriptProcedure(SAFEARRAY* psa, VARIANT* pResult) override {
    m_nArgs = psa->rgsabound[0].cElements;
    const VARIANT* arg = m_nArgs ? &static_cast<VARIANT*>(psa->pvData)[0] : nullptr;
    // A question mark records a call whose first argument is absent or no string, so it can't be
    // mistaken for an empty string argument.
    m_arg = arg && arg->vt == VT_BSTR ? FromBstr(arg->bstrVal) : CString(u"?");
    pResult->vt = VT_BSTR;  // the script's answer converts to a boolean
    // A fresh string for each call, because the receiver of the VARIANT frees it.
    pResult->bstrVal = SysAllocString(m_answer.GetString());
    return S_OK;
  }
  int m_nRefs = 1;
  bool m_bExists = false;
  CString m_arg;
  ULONG m_nArgs = 0;
  CString m_answer = u"True";
};

// Records the loaded path and each code block; answers an expression from a table.
class CFakeEngine : public IBasicScriptEngine {
 public:
  // Answers for IUnknown and the engine interface only, and adds the reference that the caller
  // must release. Other interfaces get a null pointer, as COM requires.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!(riid == IID_IUnknown) && !(riid == IID_IBasicScriptEngine)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IBasicScriptEngine*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
  HRESULT SetHostName(BSTR) override { return S_OK; }
  HRESULT GetErrorLine(LONG* p) override {
    *p = m_bError ? 4 : 0;
    return S_OK;
  }
  HRESULT GetErrorNumber(LONG* p) override {
    *p = m_bError ? 35 : 0;
    return S_OK;
  }
  HRESULT GetErrorColumn(SHORT* p) override {
    *p = m_bError ? 2 : 0;
    return S_OK;
  }
  HRESULT GetErrorSource(BSTR* p) override {
    *p = SysAllocString(u"Basic");
    return S_OK;
  }
  // Without an error the description is a null BSTR, which the program has to accept.
  HRESULT GetErrorDescription(BSTR* p) override {
    *p = m_bError ? SysAllocString(u"Sub or Function not defined") : nullptr;
    return S_OK;
  }
  HRESULT RunFile(BSTR) override { return S_OK; }
  // Keeps the path exactly as passed, quotes included, because the main call passes it quoted and
  // the help call does not. Loading succeeds even with m_bError set, so the error first shows when
  // the code runs.
  HRESULT LoadScriptFile(BSTR b, VARIANT_BOOL* p) override {
    m_loaded = FromBstr(b);
    *p = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT RunScriptCode(BSTR b) override {
    m_blocks.push_back(FromBstr(b).ToUtf8());
    return m_bError ? E_FAIL : S_OK;
  }
  // The string is passed in and out: the caller hands over a preallocated buffer, which is freed
  // here and replaced by the answer. The caller then owns the new string.
  HRESULT EvaluateScriptExpression(BSTR b, BSTR* p) override {
    EXPECT_GE(SysStringLen(*p), 32000u);  // the program's buffer
    // An expression missing from the table is added with an empty value, so a test that sets no
    // sResults gets an empty answer.
    const std::string value = m_values[FromBstr(b).ToUtf8()];
    CString text = CString::FromUtf8(value);
    SysFreeString(*p);
    *p = SysAllocString(text.GetString());
    return S_OK;
  }
  // Keeps the argument so that a test can tell an ended run (-1) from one never ended (the 0 it
  // set before).
  HRESULT EndScriptRun(LONG n) override {
    m_nEnd = n;
    return S_OK;
  }
  // Hands out the same member object each time with one more reference. A caller that forgets to
  // release it leaves the count above 1, which the fixture's TearDown reports.
  HRESULT CreateScriptProcedure(BSTR b, IScriptProcedure** pp) override {
    m_prototype = FromBstr(b);
    m_procedure.AddRef();
    *pp = &m_procedure;
    return S_OK;
  }
  // The first reference belongs to the fixture that holds the engine, so a balanced test ends at
  // 1, not 0.
  int m_nRefs = 1;
  bool m_bError = false;
  LONG m_nEnd = 0;
  CString m_loaded, m_prototype;
  std::vector<std::string> m_blocks;
  std::map<std::string, std::string> m_values;
  CFakeProcedure m_procedure;
};

// Global because the message box hook is a plain function with no way to reach a fixture. Tests
// that read it clear it first.
std::vector<std::string> g_boxes;
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes.push_back(text.ToUtf8());
  // Answers as if the user had pressed OK, so no test stops at a box.
  return IDOK;
}

// The expected blocks format their array sizes and indices as the program's number preferences do,
// so the comparison doesn't depend on how those preferences write a number.
std::string N(double x) { return FormatNumberWithPrefs(x).ToUtf8(); }

// A file that can't be opened reads as empty, which is how MainCall sees that no result was
// written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a script folder of its own, named by the process id, and registers the fake
// engine under the Basic engine's class id so that the program creates it as it would a real one.
class AddonScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = SetMessageBoxHook(&RecordBox);
    g_boxes.clear();
    m_dir = fs::temp_directory_path() / ("quorlands-scripts-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "Script");
    // The mode is set explicitly because the umask could have changed the one given at creation,
    // and scripts are accepted or refused by their permissions.
    chmod((m_dir / "Script").c_str(), 0755);
    m_folder = CString::FromUtf8((m_dir / "Script").string());
    Write("rough.bas", 0644);
    // The factory returns the fixture's own engine with an added reference. It captures this, so
    // it must be revoked before the fixture is destroyed.
    CoRegisterClassInTable(CLSID_BasicScriptEngine, [this]() -> IUnknown* {
      m_engine.AddRef();
      return &m_engine;
    });
  }
  void TearDown() override {
    CoRevokeClassInTable(CLSID_BasicScriptEngine);
    SetMessageBoxHook(m_previous);
    fs::remove_all(m_dir);
    EXPECT_EQ(m_engine.m_nRefs, 1);  // every call gives its engine back
    EXPECT_EQ(m_engine.m_procedure.m_nRefs, 1);
  }
  void Write(const std::string& name, mode_t mode) {
    // The stream is a temporary and closes at the end of this statement, before the mode is
    // changed. The script's text is never interpreted; the fake engine only records its path.
    std::ofstream(m_dir / "Script" / name) << "Sub MainEx\nEnd Sub\n";
    chmod((m_dir / "Script" / name).c_str(), mode);
  }
  fs::path m_dir;
  CString m_folder;
  CFakeEngine m_engine;
  PFN_MESSAGE_BOX m_previous = nullptr;
};

}  // namespace

TEST(AddonScriptBlocks, MainBlock) {
  // The first case trims the ends of the command and turns its newline into a blank, so "a b",
  // newline, blank, "c" becomes "a b  c". The array is dimensioned by the number of banks and
  // filled from 0: three banks give size 3 and indices 0 to 2, and no bank gives size 0 without
  // assignments.
  struct Case {
    const char16_t* command;
    std::vector<const char16_t*> banks;
    std::string expected;
  } cases[] = {
      {u"\t a b\n c ", {u"/d/b0.stu", u"/d/b1.stu", u"/d/b2.stu"},
       "Sub Main\r\n  Dim sCommandLine as String\r\n  sCommandLine = \"a b  c\"\r\n"
       "  Dim sVelkFile as String\r\n  sVelkFile = \"/src.stu\"\r\n  Dim BankFiles(" + N(3) + ") as String\r\n"
       "  BankFiles(" + N(0) + ") = \"/d/b0.stu\"\r\n  BankFiles(" + N(1) + ") = \"/d/b1.stu\"\r\n"
       "  BankFiles(" + N(2) + ") = \"/d/b2.stu\"\r\n  Dim sResults as String\r\n"
       "  call MainEx(sCommandLine, sVelkFile, BankFiles, sResults)\r\n  stop\r\nEnd Sub\r\n"},
      // A quote can end no literal: it is doubled; a carriage return becomes a blank.
      {u"say \"x\"\r\n:End", {u"/d/\"q\".stu"},
       "Sub Main\r\n  Dim sCommandLine as String\r\n  sCommandLine = \"say \"\"x\"\"  :End\"\r\n"
       "  Dim sVelkFile as String\r\n  sVelkFile = \"/src.stu\"\r\n  Dim BankFiles(" + N(1) + ") as String\r\n"
       "  BankFiles(" + N(0) + ") = \"/d/\"\"q\"\".stu\"\r\n  Dim sResults as String\r\n"
       "  call MainEx(sCommandLine, sVelkFile, BankFiles, sResults)\r\n  stop\r\nEnd Sub\r\n"},
      {u"", {},
       "Sub Main\r\n  Dim sCommandLine as String\r\n  sCommandLine = \"\"\r\n"
       "  Dim sVelkFile as String\r\n  sVelkFile = \"/src.stu\"\r\n  Dim BankFiles(" + N(0) + ") as String\r\n"
       "  Dim sResults as String\r\n  call MainEx(sCommandLine, sVelkFile, BankFiles, sResults)\r\n  stop\r\nEnd Sub\r\n"},
  };
  for (const Case& c : cases) {
    CStringArray banks;
    for (const char16_t* b : c.banks) banks.Add(b);
    EXPECT_EQ(MakeMainScriptBlock(c.command, u"/src.stu", banks).ToUtf8(), c.expected);
  }
  // The information block doubles quotes the same way, R"1 becoming R""1, and writes the language
  // in capitals.
  EXPECT_EQ(MakeInfoScriptBlock(u"R\"1", u"fra").ToUtf8(),
            "Sub Main\r\n  Dim sFunctionID as String\r\n  sFunctionID = \"R\"\"1\"\r\n  Dim sLanguage as String\r\n"
            "  sLanguage = \"FRA\"\r\n  Dim sResults as String\r\n  call GetInfo(sFunctionID, sLanguage, sResults)\r\n"
            "  stop\r\nEnd Sub\r\n");
}

// The main call loads the quoted script, runs the block, writes the answer without its quotes and ends
// the run; an answer that is no string, or an engine error, writes nothing.
TEST_F(AddonScriptTest, MainCall) {
  const std::string results = GetAddonResultsFilePath().ToUtf8();
  CStringArray banks;
  // The tail of the error box names the script by its full path in single quotes, although the
  // call is given only the bare file name.
  const std::string where = "Error located at line 4, column 2 of file '" + m_folder.ToUtf8() + "/rough.bas'\n";
  // value is what the engine answers for sResults; ok, file and box are the return value, the
  // result file's content and the first message expected. The last case has a well-formed answer,
  // which shows that a failed run wins over it.
  struct Case {
    std::string value;
    int ok;
    std::string file;
    bool error;
    std::string box;
  } cases[] = {
      {"\"ATTRIBUTE;a\nPARAMETER;Ra;1.5;um\n\"", 1, "ATTRIBUTE;a\nPARAMETER;Ra;1.5;um\n", false, ""},
      {"", 0, "", false, ""},
      {"12", 0, "", false, ""},
      {"\"x\"", 0, "", true,
       "Error source: Basic\n\nError code 35: Sub or Function not defined\n\n" + where},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Removes the result of the previous case, which would otherwise pass for one written by this
    // case.
    fs::remove(results);
    g_boxes.clear();
    m_engine.m_values["sResults"] = c.value;
    m_engine.m_bError = c.error;
    m_engine.m_nEnd = 0;
    EXPECT_EQ(ExecuteExternalScriptFunction(u"rough.bas", u"cmd", banks, m_folder), c.ok);
    // The script is loaded in all four cases, the failing ones included, since the failure comes
    // later.
    EXPECT_EQ(m_engine.m_loaded, u"\"" + m_folder + u"/rough.bas\"");
    EXPECT_EQ(ReadFile(results), c.file);
    // The run is ended with -1 only after a usable answer; otherwise the 0 set above remains.
    EXPECT_EQ(m_engine.m_nEnd, c.ok ? -1 : 0);
    EXPECT_EQ(g_boxes.empty() ? std::string() : g_boxes[0], c.box);
  }
}

// Only a plain, trusted file of the script folder is loaded.
TEST_F(AddonScriptTest, ScriptOutsideTheFolderOrWritableByOthersIsNotRun) {
  // The file exists in the right folder, so its mode, writable by everyone, is what gets it
  // refused.
  Write("open.bas", 0666);
  CStringArray banks;
  for (const char16_t* name : {u"../rough.bas", u"sub/rough.bas", u"missing.bas", u"open.bas"}) {
    // Emptied before each name so that the check below sees only this call's load.
    m_engine.m_loaded.Empty();
    EXPECT_EQ(ExecuteExternalScriptFunction(name, u"cmd", banks, m_folder), 0);
    EXPECT_TRUE(m_engine.m_loaded.IsEmpty());
  }
  // A refused script is skipped silently; the return value of 0 is the only sign.
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(AddonScriptTest, InformationAndHelp) {
  const CString script = m_folder + u"/rough.bas";
  CString text;
  // A fully quoted answer returns 1 and loses its quotes, a lone quote mark returns 2, and an
  // answer without quotes returns 0.
  m_engine.m_values["sResults"] = "\"A;b\"";
  EXPECT_EQ(CallScriptGetInfo(script, u"R1", u"eng", text), 1);
  EXPECT_EQ(text, CString(u"A;b"));
  m_engine.m_values["sResults"] = "\"";
  EXPECT_EQ(CallScriptGetInfo(script, u"R1", u"eng", text), 2);
  m_engine.m_values["sResults"] = "no";
  EXPECT_EQ(CallScriptGetInfo(script, u"R1", u"eng", text), 0);

  // Existence is asked by the full prototype of OnHelp, whether or not the script has it. The loop
  // ends with true, and the help call after it relies on that.
  for (bool exists : {false, true}) {
    m_engine.m_procedure.m_bExists = exists;
    EXPECT_EQ(HasScriptHelp(script), exists ? TRUE : FALSE);
    EXPECT_EQ(m_engine.m_prototype, CString(u"Function OnHelp(ByVal id as String)"));
    EXPECT_EQ(m_engine.m_loaded, script);  // not quoted for help
  }
  EXPECT_TRUE(CallScriptHelp(script, u"R1"));
  EXPECT_EQ(m_engine.m_procedure.m_arg, CString(u"R1"));
}

// Without an engine the user is told and the trace says so too.
TEST(AddonScriptNoEngine, ClassNotRegisteredShownAndTraced) {
  // This test has no fixture, so no engine is registered and the hook is set by hand.
  g_boxes.clear();
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(&RecordBox);
  CStringArray banks;
  // The folder doesn't exist either, yet the box names the class: the missing engine is reported
  // ahead of the missing script.
  EXPECT_EQ(ExecuteExternalScriptFunction(u"rough.bas", u"cmd", banks, u"/nonexistent"), 0);
  // Restored before the assertions, because a failing ASSERT leaves the function and would keep
  // the hook for later tests.
  SetMessageBoxHook(previous);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Class not registered");
  // The trace may hold other lines too, so the message is searched for, not compared.
  EXPECT_NE(ReadFile(GetSpyLogPath().ToUtf8()).find("Class not registered"), std::string::npos);
}

TEST(AddonInfoParsing, Lines) {
  // The text has the description before the company, the rows have them the other way round:
  // "a;b;c;d;e;f" gives company d and description c. Its sixth field stays empty for want of a
  // closing semicolon. An empty version leaves the fields after it empty, as "a.dll;;1.0;" shows.
  struct Case {
    const char16_t* text;
    std::vector<std::vector<std::string>> rows;  // file, version, company, description, support, sixth
  } cases[] = {
      {u"a.dll;1.0;Roughness;Acme;help@x;X;\nb.dll;2.0;Waviness;Acme;;\n",
       {{"a.dll", "1.0", "Acme", "Roughness", "help@x", "X"}, {"b.dll", "2.0", "Acme", "Waviness", "", ""}}},
      {u"a.dll;;1.0;\n", {{"a.dll", "", "", "", "", ""}}},
      {u"a.dll;1.0;", {{"a.dll", "1.0", "", "", "", ""}}},
      {u"a.dll;\nb.dll;", {{"a.dll", "", "", "", "", ""}}},
      {u"a;b;c;d;e;f", {{"a", "b", "d", "c", "e", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.text).ToUtf8());
    std::vector<std::vector<std::string>> rows;
    for (const CAddonInfo& i : ParseAddonInfo(c.text))
      rows.push_back({i.m_strFile.ToUtf8(), i.m_strVersion.ToUtf8(), i.m_strCompany.ToUtf8(),
                      i.m_strDescription.ToUtf8(), i.m_strSupport.ToUtf8(), i.m_strSixth.ToUtf8()});
    EXPECT_EQ(rows, c.rows);
  }
}

// A program add-on and a script that reports nothing show the placeholder line; a script's lines
// come back parsed.
TEST_F(AddonScriptTest, GetAddonInfoOfProgramsAndScripts) {
  CAddonDefinitions defs;
  // Index 1 is the list that GetAddonInfo is asked for as number 2. The target's .bas ending makes
  // S1 a script, while P1 is a program.
  defs.m_aFunctions[1].push_back({44050, u"P1", u"eng", CString(), u"Prog", u"/bin/prog", u"arg", 0});
  defs.m_aFunctions[1].push_back({44051, u"S1", u"eng", CString(), u"Script", u"rough.bas", CString(), 0});
  const std::vector<std::string> star = {"*****", "*****", "*****", "*****", "*****", ""};
  // ran is the return value, which is separate from the rows: the program returns 0 and still gets
  // the placeholder, and a script with an empty answer returns 1 with it. An unquoted answer or an
  // unknown id gives 0 and no rows.
  struct Case {
    const char16_t* id;
    std::string value;
    int ran;
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {u"P1", "", 0, {star}},
      {u"S1", "", 1, {star}},
      {u"S1", "\"r.dll;1.2;Rough;Acme;;\n\"", 1, {{"r.dll", "1.2", "Acme", "Rough", "", ""}}},
      {u"S1", "unquoted", 0, {}},
      {u"none", "", 0, {}},
  };
  for (const Case& c : cases) {
    m_engine.m_values["sResults"] = c.value;
    // A new list for each case, so rows of an earlier one can't remain.
    std::vector<CAddonInfo> infos;
    EXPECT_EQ(GetAddonInfo(defs, 2, c.id, infos, m_folder), c.ran);
    std::vector<std::vector<std::string>> rows;
    for (const CAddonInfo& i : infos)
      rows.push_back({i.m_strFile.ToUtf8(), i.m_strVersion.ToUtf8(), i.m_strCompany.ToUtf8(),
                      i.m_strDescription.ToUtf8(), i.m_strSupport.ToUtf8(), i.m_strSixth.ToUtf8()});
    EXPECT_EQ(rows, c.rows);
  }
  EXPECT_TRUE(g_boxes.empty());
}

namespace {

// Opens no study: counts the default studies asked for.
class CDefaultStudies : public IOperatorBindings {
 public:
  // Reports success so that the caller takes the study as opened.
  BOOL AddDefaultStudy(CView*, CKXObject*, int) override {
    ++m_nOpened;
    return TRUE;
  }
  int m_nOpened = 0;
};

// Runs on the view fixture's document and view, adding a script with OnDefaultStudy, a menu that
// defines one study, and bindings that count default studies.
class AddonDefaultStudyTest : public view_test::PageViewTest {
 protected:
  void SetUp() override {
    // The base goes first: it provides the document and folder used below.
    PageViewTest::SetUp();
    m_previousBindings = SetOperatorBindings(&m_studies);
    if (!m_doc->m_pAddonDefinitions) m_doc->m_pAddonDefinitions = std::make_unique<CAddonDefinitions>();
    fs::create_directories(m_dir / "Script");
    fs::create_directories(m_dir / "menu");
    chmod((m_dir / "Script").c_str(), 0755);
    std::ofstream(m_dir / "Script" / "pick.bas") << "Function OnDefaultStudy()\nEnd Function\n";
    chmod((m_dir / "Script" / "pick.bas").c_str(), 0644);
    // The menu's only study has the id Rough, which is what the script's answer is matched
    // against.
    std::ofstream(m_dir / "menu" / "st_vlk.txt")
        << "PROGRAM \"\"/nonexistent/rough\"\" \"\"\"\" NO_EXIT\nMENUITEM Rough eng ST \"\"Roughness\"\"\n";
    CoRegisterClassInTable(CLSID_BasicScriptEngine, [this]() -> IUnknown* {
      m_engine.AddRef();
      return &m_engine;
    });
    m_engine.m_procedure.m_bExists = true;
  }
  // The registrations point into this fixture, so they are undone before the base and the members
  // go.
  void TearDown() override {
    CoRevokeClassInTable(CLSID_BasicScriptEngine);
    SetOperatorBindings(m_previousBindings);
    EXPECT_EQ(m_engine.m_nRefs, 1);
    EXPECT_EQ(m_engine.m_procedure.m_nRefs, 1);
    PageViewTest::TearDown();
  }
  // Ends with a slash, unlike the script folder that AddonScriptTest passes.
  CString Folder(const char* name) const { return CString::FromUtf8((m_dir / name).string() + "/"); }
  // The target alone makes the operator a script or a program; the rest is the same for both.
  CAddonOperator Operator(const char16_t* target) const {
    CAddonFunction f;
    f.m_strFunctionId = u"Level";
    f.m_strFirstTarget = target;
    return CAddonOperator(f, 1);
  }
  CDefaultStudies m_studies;
  IOperatorBindings* m_previousBindings = nullptr;
  CFakeEngine m_engine;
};

}  // namespace

TEST_F(AddonDefaultStudyTest, TheScriptNamesTheStudyOfAResult) {
  CKXMatrix16 surface(10, 10);
  struct Row {
    const char* what;
    const char16_t* target;
    const char16_t* answer;
    bool exists, engine, chosen;
  };
  // The answer is matched without regard to case, so ROUGH picks the menu's Rough. Each later row
  // takes away one condition: a known id, the procedure, the engine, or a script as target.
  const Row rows[] = {
      {"an id of the menu, another case", u"pick.bas", u"ROUGH", true, true, true},
      {"an id no study has", u"pick.bas", u"Other", true, true, false},
      {"no OnDefaultStudy", u"pick.bas", u"Rough", false, true, false},
      {"no engine", u"pick.bas", u"Rough", true, false, false},
      {"a program operator", u"/opt/addons/level", u"Rough", true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Cleared so that the prototype checked below was asked for in this row.
    m_engine.m_prototype.Empty();
    m_engine.m_procedure.m_answer = row.answer;
    m_engine.m_procedure.m_bExists = row.exists;
    // Withdrawn for this row only and registered again at the end of the loop body, since the next
    // rows need it.
    if (!row.engine) CoRevokeClassInTable(CLSID_BasicScriptEngine);
    CAddonOperator op = Operator(row.target);
    EXPECT_EQ(op.RunScriptDefaultStudy(m_view, &surface, 0, Folder("Script"), Folder("menu")), row.chosen);
    // The procedure is looked up only when there is an engine and the target is a script.
    if (row.engine && op.IsBasicScript()) {
      EXPECT_EQ(m_engine.m_prototype, CString(u"Function OnDefaultStudy()"));
      if (row.exists) EXPECT_EQ(m_engine.m_procedure.m_nArgs, 0u);
    }
    if (!row.engine)
      CoRegisterClassInTable(CLSID_BasicScriptEngine, [this]() -> IUnknown* {
        m_engine.AddRef();
        return &m_engine;
      });
  }
  // Even the row where the script chose a study leaves the count at 0: that study does not go
  // through AddDefaultStudy.
  EXPECT_EQ(m_studies.m_nOpened, 0);
  // Without the script's choice the result's default study opens.
  CAddonOperator op = Operator(u"pick.bas");
  EXPECT_TRUE(op.AddDefaultStudyForResult(m_view, &surface, 0));
  EXPECT_EQ(m_studies.m_nOpened, 1);
}
