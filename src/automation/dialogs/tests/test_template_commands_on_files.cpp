// The document's two template commands around their dialogs: each row of substitutes replayed
// through the document's own file and saved beside it under the template's name and the data's
// names, the count told at the end; a picked set gives one new unsaved document.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "DocWindows.h"
#include "FormatsTestHelpers.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "Registry.h"
#include "resource.h"

namespace {

namespace fs = std::filesystem;

CBankItem* Item(int nId, const char16_t* name, double amplitude) {
  auto m = ftest::MakeSurface(30, 1, amplitude);
  m->SetName(name);
  auto* item = new CBankItem;
  item->m_pStudiable = m.release();
  item->m_nKind = item->m_pStudiable->GetStudiableType();
  item->m_nId = nId;
  item->m_strName = name;
  return item;
}

// The dialogs answered with prepared substitutes; loads go to the document itself.
class CTemplateWindows : public IDocumentWindows {
 public:
  // Copies the prepared pointers into the caller's list, then forgets them, so the same item is
  // not handed out twice by a second call. Both options are answered with FALSE.
  INT_PTR ChooseTemplateSubstitutes(CKXDocument*, CBankItemList& substitutes, BOOL* pbWithOperator,
                                    BOOL* pbExport) override {
    for (CBankItem* item : m_substitutes) substitutes.AddTail(item);
    m_substitutes.clear();
    *pbWithOperator = FALSE;
    *pbExport = FALSE;
    return IDOK;
  }
  // Makes one new list per source, in the order of the sources, and leaves them to the caller.
  // Items still in m_lists after a command show that this dialog was never opened.
  INT_PTR ChooseTemplateSubstituteLists(CKXDocument*, CPtrArray& lists, BOOL* pbExport) override {
    for (auto& rows : m_lists) {
      auto* list = new CBankItemList;
      for (CBankItem* item : rows) list->AddTail(item);
      lists.Add(list);
    }
    m_lists.clear();
    *pbExport = FALSE;
    return IDOK;
  }
  // Loads into the document under test instead of a new one, so the results can be read from
  // m_doc; m_pDocument must be set first.
  BOOL OpenDocumentFile(const CString& strPath) override { return m_pDocument->OnOpenDocument(strPath); }
  // Text and duration go into one string, so a single comparison covers both.
  void ShowTimedInfo(const CString& strTitle, const CString& strText, UINT nMilliseconds) override {
    m_info.push_back(strTitle.ToUtf8() + ": " + strText.ToUtf8() + " (" + std::to_string(nMilliseconds) + ")");
  }
  CKXDocument* m_pDocument = nullptr;
  std::vector<CBankItem*> m_substitutes;
  std::vector<std::vector<CBankItem*>> m_lists;
  std::vector<std::string> m_info;
};

class TemplateCommandsOnFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QEnsureApplication(); }
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("q_template_commands_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    QRegistryDropCache();
    EnableErrorMessages(TRUE);
    m_doc = std::make_unique<CKXDocument>();
    m_windows.m_pDocument = m_doc.get();
    // The previous windows are kept so that TearDown can put them back; this object dies with the
    // fixture and must not stay installed.
    m_previous = SetDocumentWindows(&m_windows);
    m_doc->OnNewDocument();
    auto source = [](const char16_t* name, double amplitude) {
      auto m = ftest::MakeSurface(30, 1, amplitude);
      m->SetName(name);
      return m.release();
    };
    m_doc->AddToBank(nullptr, source(u"source1", 100), FALSE);
    m_doc->AddToBank(nullptr, source(u"source2", 150), FALSE);
    m_template = CString::FromUtf8((m_dir / "Rough.qrl").string());
    // The template must exist as a file, as the commands replay that file; without it SetUp stops
    // here.
    ASSERT_TRUE(m_doc->DoSave(m_template, TRUE));
  }
  void TearDown() override {
    SetDocumentWindows(m_previous);
    m_doc.reset();
    fs::remove_all(m_dir);
    QRegistryDropCache();
  }
  std::vector<std::string> BankNames() const {
    std::vector<std::string> names;
    for (POSITION pos = m_doc->m_Bank.GetHeadPosition(); pos;) {
      const CBankItem* item = m_doc->m_Bank.GetNext(pos);
      names.push_back(item->m_pStudiable ? item->m_pStudiable->GetName().ToUtf8() : "-");
    }
    return names;
  }
  fs::path m_dir;
  CString m_template;
  CTemplateWindows m_windows;
  IDocumentWindows* m_previous = nullptr;
  std::unique_ptr<CKXDocument> m_doc;
};

TEST_F(TemplateCommandsOnFilesTest, EnabledWithABankOutsideTheMasterPage) {
  const struct {
    const char* what;
    bool bEmpty, bMaster, bEnabled;
  } rows[] = {{"a bank", false, false, true}, {"an empty bank", true, false, false}, {"master page", false, true, false}};
  // Both commands follow the same rule, so each state is tried on the two of them.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.bEmpty) m_doc->m_Bank.DeleteAll();
    m_doc->m_bMasterPageMode = r.bMaster;
    for (UINT id : {ID_SUBSTITUTE_STUDIABLES, ID_APPLY_TEMPLATE_ON_DIRECTORY}) {
      CTestCmdUI ui;
      ui.m_nID = id;
      if (id == ID_SUBSTITUTE_STUDIABLES)
        m_doc->OnUpdateSubstituteStudiables(&ui);
      else
        m_doc->OnUpdateApplyTemplateOnDirectory(&ui);
      // BOOL is an integer type, so it is compared with FALSE first to get a bool.
      EXPECT_EQ(ui.m_bEnabled != FALSE, r.bEnabled) << id;
    }
    m_doc->m_bMasterPageMode = FALSE;
  }
}

TEST_F(TemplateCommandsOnFilesTest, OneSavedDocumentPerRowOfFiles) {
  const struct {
    const char* what;
    // One inner vector per source. Run n takes item n from each of them, which is why the shorter
    // list was padded to three. A first source with no files gives no runs, even though the second
    // has one.
    std::vector<std::vector<CBankItem*>> lists;
    std::vector<std::string> files;  // written beside the template
    int runs;
  } rows[] = {
      {"three rows, the second source padded with its own studiable",
       {{Item(1, u"a1", 200), Item(1, u"a2", 210), Item(1, u"a3", 220)},
        {Item(2, u"b1", 300), Item(2, u"b2", 310), Item(2, u"source2", 150)}},
       {"Rough --a1- b1- .qrl", "Rough --a2- b2- .qrl", "Rough --a3- source2- .qrl"},
       3},
      {"no file for the first source", {{}, {Item(2, u"b1", 300)}}, {}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // This copies pointers, not items. The command receives them, so a row serves once and its
    // items are not touched afterwards.
    m_windows.m_lists = r.lists;
    m_windows.m_info.clear();
    // Each run starts from the template file itself.
    m_doc->OnOpenDocument(m_template);
    m_doc->SetPathName(m_template, FALSE);
    // A modified document would bring up the question about saving, which has no answer prepared
    // here.
    m_doc->SetModifiedFlag(FALSE);
    // Old results are deleted first, so the files found afterwards were written by this run.
    for (const std::string& f : r.files) fs::remove(m_dir / f);
    m_doc->OnApplyTemplateOnDirectory();
    for (const std::string& f : r.files) EXPECT_TRUE(fs::exists(m_dir / f)) << f;
    // Joining with an empty name adds the trailing separator that the message shows after the
    // folder.
    const std::string folder = (m_dir / "").string();
    // One message is expected even when nothing was generated; it then reports 0 files.
    ASSERT_EQ(m_windows.m_info.size(), 1u);
    EXPECT_EQ(m_windows.m_info[0], "Information about template: " + std::to_string(r.runs) +
                                       " template files were generated in : " + folder + "  (3000)");
    // The substitutes and the open mode are temporary state of a run and must be cleared, or the
    // next plain opening would still replace its sources.
    EXPECT_EQ(m_doc->m_SourceStudiables.GetCount(), 0);
    EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
  }
  // The last document of the first row set is the one left open: its sources are the last row's.
  CKXDocument reread;
  // A separate document reads the saved file, so the check does not depend on what m_doc still
  // holds in memory.
  ASSERT_TRUE(reread.OnOpenDocument(CString::FromUtf8((m_dir / "Rough --a3- source2- .qrl").string())));
  ASSERT_EQ(reread.m_Bank.GetCount(), 2);
  EXPECT_EQ(reread.m_Bank.GetHead()->m_pStudiable->GetName().ToUtf8(), "a3");
}

// The message box hook is a plain function, so the test passes the answer in and gets the button
// type back through globals.
UINT g_nQuestionType = 0;
int g_nAnswer = IDCANCEL;
int AnswerSaveQuestion(const CString& text, UINT nType, UINT) {
  // The type is recorded just for the save question, and the mask drops icon and default button
  // bits. Any other box gets the same answer but leaves no trace.
  if (text == LoadStringById(IDS_SAVE_CURRENT_DOCUMENT)) g_nQuestionType = nType & MB_TYPEMASK;
  return g_nAnswer;
}

TEST_F(TemplateCommandsOnFilesTest, AModifiedDocumentAsksYesNoOrCancelBeforeItServesAsTheTemplate) {
  // Yes writes the template and No leaves the file alone, but both go on to apply it. Cancel
  // stops, and so does No without a path, since there is no file to replay.
  const struct {
    const char* what;
    bool bSaved;  // the document has a file
    int answer;
    bool bTemplateWritten, bApplied;
  } rows[] = {{"Yes: saved, then applied", true, IDYES, true, true},
              {"No: the file as last saved applied", true, IDNO, false, true},
              {"Cancel: nothing", true, IDCANCEL, false, false},
              {"No on a document never saved: nothing to apply", false, IDNO, false, false}};
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(&AnswerSaveQuestion);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    m_doc->OnOpenDocument(m_template);
    // A null path makes the document look as if it had never been saved, although its content came
    // from the template.
    m_doc->SetPathName(r.bSaved ? m_template.GetString() : nullptr, FALSE);
    m_doc->m_Bank.GetHead()->m_pStudiable->SetName(u"changed");
    m_doc->SetModifiedFlag(TRUE);
    // Read right before the command, so a different time afterwards means that this row wrote the
    // template.
    const auto written = fs::last_write_time(m_dir / "Rough.qrl");
    fs::remove(m_dir / "Rough --a1- .qrl");
    // The second source has no files, yet one run is made: the first list sets the number of runs,
    // and the name then holds a1 alone.
    m_windows.m_lists = {{Item(1, u"a1", 200)}, {}};
    m_windows.m_info.clear();
    g_nQuestionType = 0;
    g_nAnswer = r.answer;
    m_doc->OnApplyTemplateOnDirectory();
    EXPECT_EQ(g_nQuestionType, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(fs::last_write_time(m_dir / "Rough.qrl") != written, r.bTemplateWritten);
    EXPECT_EQ(fs::exists(m_dir / "Rough --a1- .qrl"), r.bApplied);
    EXPECT_EQ(m_windows.m_info.size(), r.bApplied ? 1u : 0u);
    // Where the command stopped before the dialog, the items are still here and have to be
    // deleted; where it opened, the list is already empty and nothing happens.
    for (auto& rows : m_windows.m_lists)
      for (CBankItem* item : rows) delete item;
    m_windows.m_lists.clear();
  }
  // The hook is global, so the earlier one is put back for later tests.
  SetMessageBoxHook(previous);
}

TEST_F(TemplateCommandsOnFilesTest, PickedSubstitutesGiveOneUnsavedDocumentBesideTheTemplate) {
  m_windows.m_substitutes = {Item(1, u"p1", 250), Item(2, u"p2", 260)};
  m_doc->OnSubstituteStudiables();
  EXPECT_EQ(BankNames(), (std::vector<std::string>{"p1", "p2"}));
  // The name has no extension, unlike those of the folder command, and is built from the
  // template's name and both substitutes.
  EXPECT_EQ(m_doc->GetPathName().ToUtf8(), (m_dir / "Rough --p1- p2- ").string());
  EXPECT_TRUE(m_doc->IsModified());
  // Nothing has been written under the new path, which is why the document must count as modified.
  EXPECT_FALSE(fs::exists(m_dir / "Rough --p1- p2- "));
  EXPECT_EQ(m_doc->m_SourceStudiables.GetCount(), 0);
  EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
}

}  // namespace
