// Add-on definition files read into the document's lists, the command line an add-on program reads,
// the answer file read back, the wait dialog that polls for it, the add-on operator's result files
// and record, and the programs closed with the definitions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AddonOperator.h"
#include "Addons.h"
#include "Archive.h"
#include "Exceptions.h"
#include "File.h"
#include "KXDocument.h"
#include "DialogTestKit.h"
#include "FileSystem.h"
#include "WaitAddonFnAnswerDlg.h"
#include "resource.h"
#include "view_fixture.h"

namespace {
namespace fs = std::filesystem;

struct Fn {
  int id;
  std::string functionId, label, first, second;
  int exit;
};

std::vector<Fn> Functions(const CAddonDefinitions& defs, int nList) {
  std::vector<Fn> out;
  for (const CAddonFunction& f : defs.m_aFunctions[nList - 1])
    out.push_back({f.m_nCommandId, f.m_strFunctionId.ToUtf8(), f.m_strLabel.ToUtf8(), f.m_strFirstTarget.ToUtf8(),
                   f.m_strSecondTarget.ToUtf8(), f.m_bExit});
  return out;
}

bool operator==(const Fn& a, const Fn& b) {
  return a.id == b.id && a.functionId == b.functionId && a.label == b.label && a.first == b.first &&
         a.second == b.second && a.exit == b.exit;
}

std::ostream& operator<<(std::ostream& os, const Fn& f) {
  return os << f.id << ":" << f.functionId << "[" << f.label << "] " << f.first << "|" << f.second << " exit=" << f.exit;
}

class AddonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("quorlands-addons-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::vector<Fn> Load(const std::string& file, const std::string& text, int nList, int nKind, const char16_t* lang = u"fra") {
    std::ofstream(m_dir / file, std::ios::binary) << text;
    CAddonDefinitions defs;
    LoadAddonMenus(defs, nList, nKind, lang, CString::FromUtf8(m_dir.string() + "/"));
    return Functions(defs, nList);
  }
  fs::path m_dir;
};

TEST_F(AddonTest, DefinitionFiles) {
  struct Row {
    const char* what;
    std::string text;
    std::vector<Fn> functions;  // newest first
  };
  const Row rows[] = {
      {"items before any target have none", "MENUITEM Rough eng ST \"\"Roughness\"\"\n", {{44050, "Rough", "Roughness", "", "", 0}}},
      {"the interface language overrides eng, keeping the first line's id",
       "PROGRAM \"\"/opt/a\"\" \"\"-x y\"\" EXIT\nMENUITEM F eng ST \"\"Flat\"\"\nMENUITEM F fra ST \"\"Plat\"\"\n",
       {{44050, "F", "Plat", "/opt/a", "-x y", 1}}},
      {"in the other order too", "MENUITEM F fra ST \"\"Plat\"\"\nMENUITEM F eng ST \"\"Flat\"\"\n",
       {{44050, "F", "Plat", "", "", 0}}},
      {"a third language takes an id, newest first",
       "MENUITEM A eng ST \"\"A\"\"\nMENUITEM B deu ST \"\"B\"\"\nMENUITEM C eng ST \"\"C\"\"\n",
       {{44052, "C", "C", "", "", 0}, {44050, "A", "A", "", "", 0}}},
      {"exit is written in capitals", "PROGRAM \"\"p\"\" \"\"\"\" exit\nMENUITEM A eng ST \"\"A\"\"\n", {{44050, "A", "A", "p", "", 0}}},
      {"scripts end in .BAS in any case",
       "SCRIPT \"\"run.Bas\"\"\nMENUITEM A eng ST \"\"A\"\"\nSCRIPT \"\"run.vbs\"\"\nSCRIPT run.bas\nMENUITEM B eng ST \"\"B\"\"\n",
       {{44051, "B", "B", "run.Bas", "", 0}, {44050, "A", "A", "run.Bas", "", 0}}},
      {"a control's GUID needs its braces",
       "ACTIVEXCTRL {12345678-1234-1234-1234-123456789ABC} \"\"c.bas\"\"\nMENUITEM A eng ST \"\"A\"\"\n"
       "ACTIVEXCTRL 12345678-1234-1234-1234-123456789ABC \"\"d.bas\"\"\nMENUITEM B eng ST \"\"B\"\"\n",
       {{44051, "B", "B", "{12345678-1234-1234-1234-123456789ABC}", "c.bas", 0},
        {44050, "A", "A", "{12345678-1234-1234-1234-123456789ABC}", "c.bas", 0}}},
      {"labels without their quotes", "MENUITEM A eng ST Plain\nMENUITEM B eng ST \"\"Open\n",
       {{44051, "B", "* error : missing \"\" at the right of the menuitem label *", "", "", 0},
        {44050, "A", "* error : missing \"\" at the left of the menuitem label *", "", "", 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Load("st_vlk.txt", row.text, 2, 2), row.functions);
  }
  // External commands start at 44101, whatever the studiable; kinds without a word load no study file.
  EXPECT_EQ(Load("cmd.txt", "MENUITEM X eng C \"\"Export\"\"\n", 3, 0), (std::vector<Fn>{{44101, "X", "Export", "", "", 0}}));
  EXPECT_EQ(Load("st_vlk.txt", "MENUITEM A eng ST \"\"A\"\"\n", 2, 9), std::vector<Fn>{});
}

TEST(AddonCommandText, ByKindAndMode) {
  struct Row {
    int kind;
    const char16_t *mode, *parameters, *language;
    BOOL metric;
    const char16_t* text;
  };
  for (const Row& r : {Row{3, u"", u"", u"eng", TRUE, u"COMMAND F ENG METRIC\n"},
                       Row{2, u"MANUAL", u"ignored", u"fra", FALSE, u"COMMAND F FRA IMPERIAL MANUAL\n"},
                       Row{1, u"AUTO", u"A=1", u"eng", TRUE, u"COMMAND F ENG METRIC AUTO A=1\n"}})
    EXPECT_EQ(MakeAddonCommandText(r.kind, u"F", r.language, r.metric, r.mode, r.parameters), CString(r.text));
}

TEST(AddonAnswer, AnswerFiles) {
  struct Row {
    const char* what;
    std::string text;
    int callKind, result;
    bool kept;  // the answer file stays
    BOOL attribute;
    std::vector<std::string> results;
  };
  const Row rows[] = {
      {"cancelled", "DIALOG_STATUS CANCEL\n", 2, 3, true, FALSE, {}},
      {"an error status other than ERROR is passed over",
       "ERROR_STATUS OK\nATTRIBUTE \"\"k=1\"\"\nPARAMETER Sa 1.25 UM\nTEXT_BEGIN\n  two\nlines\ntext_end\n", 2, 1, false, TRUE,
       {"Sa 1.25 um", "  two\nlines\n"}},
      {"an attribute without its closing quotes", "ATTRIBUTE \"\"open\n", 2, 1, false, FALSE, {}},
      {"an empty answer", "", 2, 1, false, FALSE, {}},
      {"an operator's answer keeps no results", "PARAMETER Sa 1 um\n", 1, 1, false, FALSE, {}},
      {"a text block to the end of the file", "TEXT_BEGIN\nlast\n", 2, 1, false, FALSE, {"last\n"}},
      {"values that are no finite number are left out",
       "PARAMETER Sa nan um\nPARAMETER Sq 1e999 um\nPARAMETER Sz -inf um\nPARAMETER Sp 2 nm\n", 2, 1, false, FALSE,
       {"Sp 2 nm"}},
      {"a line too long to be an answer's", "ATTRIBUTE \"\"a\"\"\nTEXT_BEGIN\n" + std::string(64 * 1024 + 1, 'x') + "\n", 2, 3,
       true, FALSE, {}},
      {"an answer too large to be one", "ATTRIBUTE \"\"a\"\"\n" + std::string(1024 * 1024, '#'), 2, 3, true, FALSE, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path answer(GetAddonResultsFilePath().ToUtf8());
    std::ofstream(answer, std::ios::binary) << row.text;
    CAddonDefinitions defs;
    defs.m_nCallKind = row.callKind;
    EXPECT_EQ(PollAddonAnswer(defs), row.result);
    EXPECT_EQ(fs::exists(answer), row.kept);
    EXPECT_EQ(defs.m_bAttribute, row.attribute);
    std::vector<std::string> results;
    if (const CAddonStudyResults* study = GetStudyResults(defs))
      for (const CAddonResult* r : study->m_lstResults) {
        CString text = r->m_strText;
        if (r->m_nKind == CAddonResult::kParameter) text.Format(u"%s %g %s", r->m_strText.GetString(), r->m_dValue, r->m_strUnit.GetString());
        results.push_back(text.ToUtf8());
      }
    EXPECT_EQ(GetStudyResults(defs) != nullptr, row.result == 1 && row.callKind == 2);
    EXPECT_EQ(results, row.results);
    fs::remove(answer);
  }
  // An error shows its message and ends the wait.
  CMessageBoxRecorder boxes;
  std::ofstream(GetAddonResultsFilePath().ToUtf8(), std::ios::binary) << "ERROR_STATUS ERROR \"\"No data\"\"\n";
  CAddonDefinitions defs;
  defs.m_nCallKind = 2;
  EXPECT_EQ(PollAddonAnswer(defs), 3);
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"No data"));
  fs::remove(GetAddonResultsFilePath().ToUtf8());
  EXPECT_EQ(PollAddonAnswer(defs), 2);
  // A FIFO or a folder at the answer's name ends the wait with an error at once, never read.
  const std::string answerPath = GetAddonResultsFilePath().ToUtf8();
  for (bool fifo : {true, false}) {
    if (fifo) ASSERT_EQ(::mkfifo(answerPath.c_str(), 0600), 0);
    else fs::create_directory(answerPath);
    EXPECT_EQ(PollAddonAnswer(defs), 3) << (fifo ? "FIFO" : "folder");
    fs::remove(answerPath);
  }
}

// The add-on's answer and its exchange folder while the add-on (or anyone of the user's) writes,
// replaces and removes them: every poll answers done, waiting or failed, never waits on a FIFO, never
// follows a link, never reads past a bound, and a done study answer always has its results. A short
// sweep here, Q_TEST_BUDGET times longer by hand.
TEST(AddonAnswer, AnswersAndExchangeFolderChangingSweep) {
  const char* budget = std::getenv("Q_TEST_BUDGET");
  const int rounds = 200 * std::max(1, budget ? std::atoi(budget) : 1);
  const fs::path answer(GetAddonResultsFilePath().ToUtf8());
  const fs::path results = answer.parent_path(), outside = results.parent_path().parent_path() / "outside.txt";
  std::ofstream(outside) << "PARAMETER Sa 1 um\n";
  const std::string texts[] = {
      "ATTRIBUTE \"\"k=1\"\"\nPARAMETER Sa 1.25 UM\nTEXT_BEGIN\nx\nTEXT_END\n",
      "DIALOG_STATUS CANCEL\n",
      "PARAMETER Sq nan um\nPARAMETER\nATTRIBUTE \"\"\n",
      "TEXT_BEGIN\n" + std::string(70 * 1024, 'y') + "\n",
      std::string(3000, '\0') + "PARAMETER Sp 2 nm",
      "",
  };
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread addon([&] {
    std::mt19937 r(1779);
    for (int k = 0; !stop; ++k, ++changes) {
      const fs::path scratch = results.parent_path() / ("scratch" + std::to_string(k % 2));
      std::error_code ec;
      fs::remove_all(scratch, ec);
      switch (r() % 9) {
        case 0: fs::remove_all(answer, ec); break;
        case 1: ::mkfifo(scratch.c_str(), 0600); fs::rename(scratch, answer, ec); break;
        case 2: fs::create_directory(scratch, ec); fs::rename(scratch, answer, ec); break;
        case 3: fs::create_symlink(outside, scratch, ec); fs::rename(scratch, answer, ec); break;
        case 4:
          std::ofstream(scratch, std::ios::binary) << "PARAMETER Sa 1 um";
          fs::resize_file(scratch, 1ull << 30, ec);  // sparse, past the bound
          fs::rename(scratch, answer, ec);
          break;
        case 5:
          // the results folder gone, or a file in its place, for a while
          fs::remove_all(results, ec);
          if (r() % 2) std::ofstream(results) << "not a folder";
          break;
        default:
          fs::remove(results, ec);  // a file in the folder's place goes again
          fs::create_directories(results, ec);
          std::ofstream(scratch, std::ios::binary) << texts[r() % std::size(texts)];
          fs::rename(scratch, answer, ec);
          break;
      }
      std::this_thread::yield();
    }
  });
  std::mt19937 r(178);
  for (int round = 0, seen = 0; round < rounds; ++round) {
    // each poll after a change of the add-on's, however busy the machine
    while (changes == seen) std::this_thread::yield();
    seen = changes;
    CAddonDefinitions defs;
    defs.m_nCallKind = 1 + static_cast<int>(r() % 2);
    const int polled = PollAddonAnswer(defs);
    EXPECT_TRUE(polled >= 1 && polled <= 3) << polled;
    EXPECT_EQ(GetStudyResults(defs) != nullptr, polled == 1 && defs.m_nCallKind == 2);
  }
  stop = true;
  addon.join();
  std::ifstream kept(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "PARAMETER Sa 1 um\n");
  std::error_code ec;
  fs::remove_all(results, ec);
  fs::remove(outside, ec);
}

// The wait dialog polls the answer file and closes with OK once it is there; its dots restart after 91.
class AddonWaitTest : public view_test::PageViewTest {};

TEST_F(AddonWaitTest, WaitsForTheAnswer) {
  m_doc->m_pAddonDefinitions->m_nCallKind = 2;
  CDialogScriptRunner runner;
  CString afterTick;
  // Two ticks of the dialog's timer from 90 dots, however late a loaded machine runs them (or however many
  // ran while the dialog took its focus): the first makes 91, the second restarts them (a count that kept
  // growing would read 92).
  const auto twoTicks = [](CDialog*) {
    const int n = CWaitAddonFnAnswerDlg::Dots().GetLength();
    return n != 90 && n != 91;
  };
  runner.Then(CDialogScript()
                  .Do([](CDialog* dlg) { EXPECT_EQ(DialogLooksProblems(dlg), std::vector<std::string>{}); })
                  .Do([](CDialog*) { CWaitAddonFnAnswerDlg::Dots() = CString(u'.', 90); })
                  .WaitUntil(twoTicks)
                  .Do([&](CDialog* dlg) { dlg->GetDlgItemText(IDC_ADDON_WAIT_PROGRESS, afterTick); })
                  .Grab(PngPath("addon_wait").string())
                  .Do([](CDialog*) { std::ofstream(GetAddonResultsFilePath().ToUtf8()) << "ATTRIBUTE \"\"done\"\"\n"; })
                  // until the tick that reads the answer has ended the dialog
                  .WaitUntil([](CDialog* dlg) { return !::IsWindow(dlg->m_hWnd) || !dlg->IsWindowVisible(); }));
  CWaitAddonFnAnswerDlg dlg(m_view, m_doc.get());
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_LT(afterTick.GetLength(), 5);
  EXPECT_EQ(m_doc->m_pAddonDefinitions->m_strAttribute, CString(u"done"));
}


// A program started for an "EXIT" function is asked to end when its definitions go; one started
// without is left alone.
TEST_F(AddonTest, ProgramsStartedWithExitEndWithTheDefinitions) {
  const fs::path script = m_dir / "stay.sh";
  std::ofstream(script, std::ios::binary) << "#!/bin/sh\nexec sleep 30\n";
  fs::permissions(script, fs::perms::owner_all);
  CAddonFunction f;
  f.m_strFunctionId = u"Stay";
  f.m_strFirstTarget = CString::FromUtf8(script.string());
  f.m_bExit = 1;
  auto defs = std::make_unique<CAddonDefinitions>();
  ASSERT_TRUE(ExecuteExternalFunction(*defs, 3, f, CString(), CString(), u"eng"));
  ASSERT_EQ(defs->m_aExitPrograms.size(), 1u);
  const pid_t pid = static_cast<pid_t>(defs->m_aExitPrograms[0].GetRunningProcessId());
  ASSERT_GT(pid, 0);
  defs.reset();
  // Ended, and reaped by the program (a sleep of 30 s would otherwise still be there).
  // A process being reaped answers ESRCH rather than ENOENT for its entry: gone all the same.
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  const auto there = [&stat] {
    std::error_code ec;
    return fs::exists(stat, ec);
  };
  for (int k = 0; k < 500 && there(); ++k) usleep(10000);
  EXPECT_FALSE(there());

  // Without EXIT nothing is kept: the program is not the definitions' to end.
  std::ofstream(script, std::ios::binary) << "#!/bin/sh\nexit 0\n";
  f.m_bExit = 0;
  CAddonDefinitions other;
  ASSERT_TRUE(ExecuteExternalFunction(other, 3, f, CString(), CString(), u"eng"));
  EXPECT_TRUE(other.m_aExitPrograms.empty());
}

// A script add-on needs a Basic engine; none is registered, so the call says why and writes no command.
TEST_F(AddonTest, ScriptWithoutEngineSaysClassNotRegistered) {
  CMessageBoxRecorder boxes;
  fs::remove(GetAddonCommandFilePath().ToUtf8());
  for (const char16_t* target : {u"/opt/addons/Script/level.BAS", u"/opt/addons/Script/level.bas"}) {
    boxes.m_boxes.clear();
    CAddonFunction f;
    f.m_strFunctionId = u"Level";
    f.m_strFirstTarget = target;
    CAddonDefinitions defs;
    EXPECT_FALSE(ExecuteExternalFunction(defs, 2, f, u"MANUAL", CString(), u"eng"));
    ASSERT_EQ(boxes.m_boxes.size(), 1u);
    EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Class not registered"));
    EXPECT_FALSE(fs::exists(GetAddonCommandFilePath().ToUtf8()));
  }
}

class AddonOperatorTest : public view_test::PageViewTest {
 protected:
  std::unique_ptr<CAddonOperator> Make(const char16_t* pszToken) {
    CAddonFunction f;
    f.m_strFunctionId = u"Level";
    f.m_strResultToken = pszToken;
    f.m_strFirstTarget = u"/opt/addons/level";
    f.m_strSecondTarget = u"-q";
    f.m_bExit = 1;
    auto op = std::make_unique<CAddonOperator>(f, 7);
    op->BindDocument(m_doc.get());
    return op;
  }
  static std::vector<std::string> Files(const CAddonOperator& op) {
    std::vector<std::string> files;
    for (INT_PTR i = 0; i < op.m_aResultFiles.GetSize(); ++i) files.push_back(op.m_aResultFiles[i].ToUtf8());
    return files;
  }
};

TEST_F(AddonOperatorTest, TheAnswerNamesTheResultFiles) {
  const std::string data = GetAddonDataFolder().ToUtf8();
  struct Row {
    const char* what;
    const char16_t* token;
    std::vector<const char16_t*> lines;
    std::vector<std::string> files;
  };
  const Row rows[] = {
      {"one result, no line", u"OP1", {}, {data + "result.stu"}},
      {"one result named", u"OP1", {u"RESULT_FILE   /x/r.stu"}, {"/x/r.stu"}},
      {"three, the second named", u"OPn", {u"RESULTS_NB 3", u"RESULT2_FILE /x/two.stu"},
       {data + "result1.stu", "/x/two.stu", data + "result3.stu"}},
      {"a number past the list", u"OPn", {u"RESULT5_FILE /x/five.stu"}, {data + "result1.stu"}},
      {"a count no add-on gives", u"OPn", {u"RESULT_NB 2000000000"}, {data + "result1.stu"}},
      {"an unknown line", u"OPn", {u"HELLO world"}, {data + "result1.stu"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto op = Make(row.token);
    CStringArray lines;
    for (const char16_t* l : row.lines) lines.Add(l);
    op->ParseResultMessages(lines);
    EXPECT_EQ(Files(*op), row.files);
  }
  // The poller hands the lines it has no use for to the operator waiting for the answer.
  auto op = Make(u"OPn");
  CAddonDefinitions& defs = *m_doc->m_pAddonDefinitions;
  defs.m_nCallKind = 1;
  defs.m_pWaitingOperator = op.get();
  std::ofstream(GetAddonResultsFilePath().ToUtf8(), std::ios::binary) << "ATTRIBUTE \"\"k=2\"\"\nRESULTS_NB 2\n";
  EXPECT_EQ(PollAddonAnswer(defs), 1);
  EXPECT_EQ(Files(*op), (std::vector<std::string>{data + "result1.stu", data + "result2.stu"}));
  EXPECT_EQ(defs.m_strAttribute, CString(u"k=2"));
  op.reset();
  EXPECT_EQ(defs.m_pWaitingOperator, nullptr);
}

TEST_F(AddonOperatorTest, ItsRecordKeepsTheFunctionAndTheLastAnswer) {
  auto op = Make(u"OPn");
  op->m_pResults = std::make_unique<CAddonFnResults>(TRUE, u"level=2");
  op->m_bNeedsRun = FALSE;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = m_doc.get();
    ar.WriteObject(op.get());
    ar.Close();
  }
  const std::vector<BYTE> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
  const auto load = [&](size_t n) {
    std::vector<BYTE> copy(bytes.begin(), bytes.begin() + static_cast<long>(n));
    CMemFile in(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&in, CArchive::load);
    ar.m_pDocument = m_doc.get();
    return std::unique_ptr<CObject>(ar.ReadObject(nullptr));
  };
  auto loaded = load(bytes.size());
  auto* back = dynamic_cast<CAddonOperator*>(loaded.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_strFunctionId, CString(u"Level"));
  EXPECT_EQ(back->m_strResultToken, CString(u"OPn"));
  EXPECT_EQ(back->m_strFirstTarget, CString(u"/opt/addons/level"));
  EXPECT_EQ(back->m_strSecondTarget, CString(u"-q"));
  EXPECT_EQ(back->m_bExit, 1);
  ASSERT_NE(back->m_pResults, nullptr);
  EXPECT_EQ(back->HasAttribute(), 1u);
  EXPECT_EQ(back->m_pResults->m_strText, CString(u"level=2"));
  // A loaded operator calls its add-on on the next run.
  EXPECT_TRUE(back->m_bNeedsRun);
  EXPECT_EQ(back->GetDescription(1, nullptr), CString(u"Addon operator ( Level)"));
  // A record cut anywhere is an archive error, never a crash.
  for (size_t n = 0; n < bytes.size(); n += 7) {
    SCOPED_TRACE(n);
    EXPECT_THROW(load(n), CArchiveException);
  }
}

}  // namespace

namespace {

// Result files an answer names are loaded only from the data folder itself.
TEST(AddonResultFiles, OnlyInsideTheDataFolder) {
  const fs::path data(GetAddonDataFolder().ToUtf8());
  const fs::path outside = fs::path(GetExchangeFolder().ToUtf8()) / "outside";
  fs::create_directories(outside);
  fs::remove(data / "link.stu");
  fs::remove(data / "linkdir");
  fs::create_symlink(outside / "r.stu", data / "link.stu");
  fs::create_directory_symlink(outside, data / "linkdir");
  const struct {
    std::string path;
    BOOL inside;
  } rows[] = {
      {(data / "result.stu").string(), TRUE},
      {(data / "sub" / ".." / "result2.stu").string(), TRUE},
      {(data / ".." / "outside" / "r.stu").string(), FALSE},
      {"/etc/passwd", FALSE},
      {"result.stu", FALSE},
      {(data / "link.stu").string(), FALSE},
      {(data / "linkdir" / "r.stu").string(), FALSE},
  };
  for (const auto& row : rows) EXPECT_EQ(IsInAddonDataFolder(CString::FromUtf8(row.path)), row.inside) << row.path;
  fs::remove(data / "link.stu");
  fs::remove(data / "linkdir");
  fs::remove_all(outside);
}

std::vector<BYTE> Store(const CObject& object) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar.WriteObject(&object);
  ar.Close();
  return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

std::unique_ptr<CObject> Load(std::vector<BYTE> bytes) {
  CMemFile in(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&in, CArchive::load);
  return std::unique_ptr<CObject>(ar.ReadObject(nullptr));
}

// A study answer's records come back in order, parameters not yet numbered by a frame; a copy owns
// its own records.
TEST(AddonStudyResultsArchive, RoundTripAndBadRecords) {
  CAddonStudyResults results;
  results.m_nStatus = 1;
  results.m_strText = u"k=1";
  results.AddParameter(u"Sa", 1.25, u"um");
  results.AddTextBlock(u"first\nsecond\n");
  results.AddParameter(u"Sq", -2.5e-3, u"mm");
  for (CAddonResult* r : results.m_lstResults) r->m_nDisplayIndex = 4;
  const std::vector<BYTE> bytes = Store(results);
  auto loaded = Load(bytes);
  auto* back = dynamic_cast<CAddonStudyResults*>(loaded.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_nStatus, 1);
  EXPECT_EQ(back->m_strText, CString(u"k=1"));
  ASSERT_EQ(back->m_lstResults.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const CAddonResult& a = *results.m_lstResults[i];
    const CAddonResult& b = *back->m_lstResults[i];
    EXPECT_EQ(b.m_nKind, a.m_nKind);
    EXPECT_EQ(b.m_strText, a.m_strText);
    EXPECT_EQ(b.m_dValue, a.m_dValue);
    EXPECT_EQ(b.m_strUnit, a.m_strUnit);
    EXPECT_EQ(b.m_nDisplayIndex, -1);
  }
  EXPECT_EQ(Store(*back), bytes);
  {
    CAddonStudyResults copy(*back);
    ASSERT_EQ(copy.m_lstResults.size(), 3u);
    EXPECT_NE(copy.m_lstResults[0], back->m_lstResults[0]);
  }
  EXPECT_EQ(back->m_lstResults[1]->m_strText, CString(u"first\nsecond\n"));

  // The records start after the class record (2 + 2 + 2 + 18 bytes), status, text and 64 bytes.
  const size_t count = 24 + 4 + 1 + 2 + 1 + 6 + 64;
  ASSERT_EQ(bytes[count], 3);
  struct {
    const char* what;
    size_t at;
    std::vector<BYTE> put;
  } bad[] = {
      {"a record kind that is none", count + 2, {3, 0, 0, 0}},
      {"more records than the bytes hold", count, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"another schema", 2, {2, 0}},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    std::vector<BYTE> changed = bytes;
    if (b.put.size() > 2 && b.at == count) {
      changed.erase(changed.begin() + static_cast<long>(count), changed.begin() + static_cast<long>(count + 2));
      changed.insert(changed.begin() + static_cast<long>(count), b.put.begin(), b.put.end());
    } else {
      std::copy(b.put.begin(), b.put.end(), changed.begin() + static_cast<long>(b.at));
    }
    EXPECT_THROW(Load(changed), CArchiveException);
  }
  for (size_t n = 0; n < bytes.size(); n += 5) EXPECT_THROW(Load(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(n))), CArchiveException) << n;
}

}  // namespace
