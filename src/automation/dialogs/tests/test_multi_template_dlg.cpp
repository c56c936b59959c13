// The template dialogs as a user drives them: substitutes kept in the template's order whatever order
// they come in, a source's own studiable taken once, deletion from the keyboard, OK only when every
// source has one; files chosen in a folder by a numbered mask; per-source lists padded on OK.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "ChoosePathAndFilesDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "FolderPicker.h"
#include "FormatsTestHelpers.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MultiTemplateDlg.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "VelkBridge.h"
#include "resource.h"

namespace {

namespace fs = std::filesystem;

// Checks the mapping from sources to substitutes on plain vectors, then the dialogs built on it
// through scripted clicks, and the selection of files by mask on a real folder. A map has one
// entry per source: the list position of its substitute, or -1 when it has none. The fixture gives
// each test a fresh document and its own registry folder, whose cache is dropped so that settings
// do not leak between tests. Scripts copy the dialog's state at chosen steps, and the expectations
// compare those copies after the modal loop has ended.
TEST(SubstitutionMap, KeepsTheTemplatesOrder) {
  const struct {
    // Names the row in the trace of a failure.
    const char* what;
    std::vector<int> before;
    // The source index counts from 0, and count is the number of substitutes in the list before
    // the call.
    int source, count;
    int position;
    // TRUE tells the caller to exchange the item at that position; FALSE tells it to insert one
    // there, which moves the later entries up by one. With {-1, -1, 0} and source 1, the result is
    // position 0 and the map {-1, 0, 1}.
    BOOL replace;
    std::vector<int> after;
  } rows[] = {
      {"first of all, nothing later", {-1, -1, -1}, 0, 0, 0, FALSE, {0, -1, -1}},
      {"no substitute, none later: appended", {0, -1, -1}, 1, 1, 1, FALSE, {0, 1, -1}},
      {"no substitute, a later one: before it", {-1, -1, 0}, 1, 1, 0, FALSE, {-1, 0, 1}},
      {"no substitute, two later ones", {-1, 0, 1}, 0, 2, 0, FALSE, {0, 1, 2}},
      {"no substitute, an earlier and a later one", {0, -1, 1}, 1, 2, 1, FALSE, {0, 1, 2}},
      {"a substitute already: replaced in place", {0, 1, -1}, 1, 2, 1, TRUE, {0, 1, -1}},
      {"a substitute already, later ones too", {0, 1, 2}, 0, 3, 0, TRUE, {0, 1, 2}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<int> map = r.before;
    // The start value is neither TRUE nor FALSE, so a call that leaves the flag unset fails.
    BOOL replace = -1;
    EXPECT_EQ(PlaceInSubstitutionMap(map, r.source, r.count, &replace), r.position);
    EXPECT_EQ(replace, r.replace);
    EXPECT_EQ(map, r.after);
  }
  std::vector<int> map{0, -1, 1, 2};
  // The argument is a position in the list, not a source. Position 1 belongs to the third source,
  // whose entry becomes -1, and the 2 behind it drops to 1 to close the gap.
  RemoveFromSubstitutionMap(map, 1);
  EXPECT_EQ(map, (std::vector<int>{0, -1, -1, 1}));
}

class TemplateDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QEnsureApplication(); }
  void SetUp() override {
    // The process id keeps parallel runs apart, and the folder is removed first in case an earlier
    // run with the same id left it behind.
    m_dir = fs::temp_directory_path() / ("q_template_dialogs_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "data");
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    // The cache is dropped after the variable is set, so the next read comes from the new folder
    // and not from values read earlier.
    QRegistryDropCache();
    EnableErrorMessages(TRUE);
    m_doc = std::make_unique<CKXDocument>();
    m_doc->OnNewDocument();
  }
  void TearDown() override {
    // The hook is a static member and would otherwise still answer file dialogs in later tests.
    CFileDialog::s_pfnAnswer = nullptr;
    // The document goes before the folder it may use, and the registry cache is dropped once its
    // files are gone.
    m_doc.reset();
    fs::remove_all(m_dir);
    QRegistryDropCache();
  }
  // A profile (ny 1) or surface whose heights differ with the amplitude.
  static std::unique_ptr<CKXMatrix16> Studiable(int nx, int ny, double amplitude, const char16_t* name) {
    auto m = ftest::MakeSurface(nx, ny, amplitude);
    m->SetName(name);
    return m;
  }
  // The names are source1, source2 and so on, with a single digit, so n must stay below 10. The
  // amplitudes 100, 150, 200 make the heights differ, and release passes each studiable on to the
  // bank.
  void AddSources(int n) {
    for (int i = 0; i < n; ++i) {
      const std::u16string name = u"source" + std::u16string(1, char16_t(u'1' + i));
      m_doc->AddToBank(nullptr, Studiable(30, 1, 100 + 50 * i, name.c_str()).release(), FALSE);
    }
  }
  // The studiable is stored under the name with its extension, yet the tests expect p1 for p1.pro,
  // so the name seen in a dialog is not the one written here.
  CString File(const std::string& name, int nx, int ny, double amplitude) {
    const CString path = CString::FromUtf8((m_dir / "data" / name).string());
    auto m = Studiable(nx, ny, amplitude, CString::FromUtf8(name).GetString());
    EXPECT_TRUE(SaveVelkObject(path, m.get()));
    return path;
  }
  // The names of the substitutes, in list order.
  static std::vector<std::string> Names(const CBankItemList& list) {
    std::vector<std::string> names;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      const CBankItem* item = list.GetNext(pos);
      names.push_back(item->m_pStudiable ? item->m_pStudiable->GetName().ToUtf8() : std::string("-"));
    }
    return names;
  }
  fs::path m_dir;
  std::unique_ptr<CKXDocument> m_doc;
};

using Dlg = CMultiTemplateDlgWithADocument;
Dlg* AsDoc(CDialog* d) { return static_cast<Dlg*>(d); }
// The row of the template list selected, as a click does.
void CurrentSource(CDialog* d, int n) {
  // Setting the state stands for the click; the check below proves that the dialog has already
  // taken the new row as current before the script goes on.
  auto* dlg = static_cast<CMultiTemplateDlg*>(d);
  dlg->m_TemplateList.SetItemState(n, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(dlg->m_nCurrentTemplate, n);
}
BOOL OkEnabled(CDialog* d) { return d->GetDlgItem(IDOK)->IsWindowEnabled(); }

TEST_F(TemplateDialogsTest, OneFilePerSourceInTheTemplatesOrder) {
  AddSources(3);
  Dlg dlg(nullptr, m_doc.get());
  std::vector<std::vector<std::string>> seen;
  std::vector<BOOL> ok;
  std::vector<std::string> looks;
  // The names and the state of OK are copied together, so the two vectors stay in step and entry n
  // of both describes the same moment.
  auto record = [&](CDialog* d) {
    seen.push_back(Names(AsDoc(d)->m_Substitutes));
    ok.push_back(OkEnabled(d));
  };
  CDialogScript script;
  // The clicks start from the last source on purpose: source3 is stored at position 0 first, and
  // source1 and source2 must then be inserted before it. The Delete step sets the current
  // substitute directly and gives its list the focus, because the key acts on the focused list.
  script.Do(record)
      .Do([](CDialog* d) { CurrentSource(d, 2); })
      .Click(IDC_MT_USE_SAME_FILE)
      .Do(record)
      // The third source is current again after the last one: its own studiable is taken already.
      .Click(IDC_MT_USE_SAME_FILE)
      .Do(record)
      .Do([](CDialog* d) { CurrentSource(d, 0); })
      .Click(IDC_MT_USE_SAME_FILE)
      .Do(record)
      // The first one done, the second is current: the list fills in the template's order.
      .Click(IDC_MT_USE_SAME_FILE)
      .Do(record)
      // Delete from the right list takes the current substitute (the second) away.
      .Do([](CDialog* d) {
        AsDoc(d)->m_SubstituteList.SetFocus();
        AsDoc(d)->m_nCurrentSubstitute = 1;
      })
      .Key(VK_DELETE)
      .Do(record)
      .Grab(DialogPicture("multi_template_file_variant"))
      .Do([&](CDialog* d) { looks = DialogLooksProblems(d); })
      .Do([](CDialog* d) { CurrentSource(d, 1); })
      .Click(IDC_MT_USE_SAME_FILE)
      .Do(record)
      .Click(IDOK);
  EXPECT_EQ(RunScripted(dlg, script), IDOK);
  const std::vector<std::vector<std::string>> expected = {
      {},
      {"source3"},
      {"source3"},
      {"source1", "source3"},
      {"source1", "source2", "source3"},
      {"source1", "source3"},
      {"source1", "source2", "source3"},
  };
  EXPECT_EQ(seen, expected);
  // OK is on at the fifth and seventh records, the two moments when all three sources have a
  // substitute; deleting one in between turns it off again.
  EXPECT_EQ(ok, (std::vector<BOOL>{FALSE, FALSE, FALSE, FALSE, TRUE, FALSE, TRUE}));
  EXPECT_TRUE(looks.empty()) << looks.front();
  // Each substitute carries the id of the source it replaces.
  std::vector<int> ids;
  // The list is read after the modal loop, which works because the dialog object still exists and
  // OK leaves its substitutes in place.
  for (POSITION pos = dlg.m_Substitutes.GetHeadPosition(); pos;) ids.push_back(dlg.m_Substitutes.GetNext(pos)->m_nId);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
}

TEST_F(TemplateDialogsTest, DoubleClickActsOnTheTemplateRowUnderTheMouse) {
  AddSources(3);
  // In the template list a double click takes the source's own studiable; the same call with the
  // focus in the other list must add nothing.
  const struct {
    const char* what;
    bool bTemplateListFocused;
    int row;
    std::vector<std::string> names;
  } rows[] = {
      {"the second row of the template list", true, 1, {"source2"}},
      {"the last row", true, 2, {"source3"}},
      {"a row of the substitutes list", false, 0, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Dlg dlg(nullptr, m_doc.get());
    CDialogScript script;
    script
        .Do([&](CDialog* d) {
          // The focus is set before the call because it is what tells the two lists apart;
          // DoubleClickRow receives just a row number.
          if (r.bTemplateListFocused)
            AsDoc(d)->m_TemplateList.SetFocus();
          else
            AsDoc(d)->m_SubstituteList.SetFocus();
          AsDoc(d)->DoubleClickRow(r.row);
        })
        .Click(IDCANCEL);
    RunScripted(dlg, script);
    EXPECT_EQ(Names(dlg.m_Substitutes), r.names);
  }
}

TEST_F(TemplateDialogsTest, SubstituteFilesOfTheSourcesKind) {
  AddSources(2);
  // The files are written while this table is built, before any dialog opens. The last one has the
  // extension of a profile but plain text inside, so its content must cause the refusal.
  const struct {
    const char* what;
    CString file;
    std::vector<std::string> names;
    const char* message;  // part of the box shown, nullptr none
  } rows[] = {
      {"a profile for a profile", File("p1.pro", 40, 1, 300), {"p1"}, nullptr},
      {"a surface for a profile", File("s1.vlk", 20, 20, 300), {}, "have not the same type"},
      {"not a studiable file", [&] {
         std::ofstream(m_dir / "data" / "notes.pro") << "just words";
         return CString::FromUtf8((m_dir / "data" / "notes.pro").string());
       }(),
       {}, "Unexpected file format."},
  };
  // The answer hook is a plain function pointer, so its lambda can capture nothing and reads the
  // file from a static variable.
  static CString s_answer;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    s_answer = r.file;
    CFileDialog::s_pfnAnswer = [](CFileDialog*, std::vector<CString>& files, DWORD&) -> BOOL {
      files = {s_answer};
      return TRUE;
    };
    // A new recorder for each row keeps the boxes of one row out of the next one's checks.
    CMessageBoxRecorder boxes;
    Dlg dlg(nullptr, m_doc.get());
    int current = -1;
    CDialogScript script;
    script.Click(IDC_MT_SUBSTITUTE_FILE).Do([&](CDialog* d) { current = AsDoc(d)->m_nCurrentTemplate; }).Click(IDCANCEL);
    RunScripted(dlg, script);
    EXPECT_EQ(Names(dlg.m_Substitutes), r.names);
    // A substitute moves the choice on to the next source; a refusal leaves it where it was.
    EXPECT_EQ(current, r.names.empty() ? 0 : 1);
    if (r.message) {
      // An assertion that stops the test here keeps front from being called on an empty list.
      ASSERT_FALSE(boxes.m_boxes.empty());
      EXPECT_NE(boxes.m_boxes.front().strText.Find(CString::FromUtf8(r.message)), -1)
          << boxes.m_boxes.front().strText.ToUtf8();
    } else {
      EXPECT_TRUE(boxes.m_boxes.empty());
    }
  }
}

TEST(SelectDirectoryFiles, NumberedMasksAndExtensions) {
  const fs::path dir = fs::temp_directory_path() / ("q_select_files_" + std::to_string(getpid()));
  fs::remove_all(dir);
  // The directory has a name that fits the mask myprofile* and the number 7, so it shows that
  // directories are passed over.
  fs::create_directories(dir / "myprofile7");
  // The long numbers do not fit an int, and 4294967297 is 2 to the power 32 plus 1, which would
  // turn into 1 if cut to 32 bits. The name with 10b has a letter after its digits and so is no
  // number either.
  for (const char* name : {"myprofile1.pro", "myprofile2.pro", "myprofile3.vlk", "myprofile5.pro", "myprofile10b.pro",
                           "myprofile99999999999.pro", "myprofile4294967297.pro", "notes.md", "other9.pro"})
    std::ofstream(dir / name) << "x";
  const CString folder = CString::FromUtf8(dir.string()) + u"/";
  auto names = [](const CStringArray& paths) {
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) out.push_back(fs::path(paths[i].ToUtf8()).filename().string());
    // A folder is listed in no fixed order, so the names are sorted before comparing; the numbers
    // are compared as they come and must already ascend.
    std::sort(out.begin(), out.end());
    return out;
  };
  // A text before the star makes the mask numbered: from 1 with frequency 2 takes 1, 3 and 5 and
  // skips 2, as 2 - 1 is not a multiple of 2. A mask for pro files finds vlk files as well. With a
  // leading star, or none, neither start nor frequency filters anything and no numbers are
  // returned.
  const struct {
    const char* mask;
    int from, frequency;
    std::vector<std::string> files;  // sorted
    std::vector<int> numbers;        // in the order selected
  } rows[] = {
      {"myprofile*.pro", 1, 2, {"myprofile1.pro", "myprofile3.vlk", "myprofile5.pro"}, {1, 3, 5}},
      {"myprofile*.pro", 2, 1, {"myprofile2.pro", "myprofile3.vlk", "myprofile5.pro"}, {2, 3, 5}},
      // A frequency of 0 selects as 1 does rather than dividing by it.
      {"myprofile*", 3, 0, {"myprofile3.vlk", "myprofile5.pro"}, {3, 5}},
      {"*.pro", 1, 1,
       {"myprofile1.pro", "myprofile10b.pro", "myprofile2.pro", "myprofile3.vlk", "myprofile4294967297.pro",
        "myprofile5.pro", "myprofile99999999999.pro", "other9.pro"},
       {}},
      {"myprofile2.pro", 1, 1, {"myprofile2.pro"}, {}},
      {"missing.pro", 1, 1, {}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mask);
    CStringArray paths;
    std::vector<int> numbers;
    SelectDirectoryFiles(folder, CString::FromUtf8(r.mask), r.from, r.frequency, nullptr, paths, &numbers);
    EXPECT_EQ(names(paths), r.files);
    EXPECT_EQ(numbers, r.numbers);
  }
  // A folder that does not exist gives an empty result, and the caller may pass null for the
  // numbers.
  CStringArray none;
  SelectDirectoryFiles(folder + u"no such folder/", u"*.pro", 1, 1, nullptr, none, nullptr);
  EXPECT_EQ(none.GetSize(), 0);
  fs::remove_all(dir);
}

TEST_F(TemplateDialogsTest, ListsOfFilesPerSourcePaddedOnOk) {
  AddSources(2);
  // Three files for the first source against two for the second leave one row to be filled when OK
  // is pressed.
  for (int i = 1; i <= 3; ++i) File("first" + std::to_string(i) + ".pro", 40, 1, 200 + i);
  for (int i = 1; i <= 2; ++i) File("second" + std::to_string(i) + ".pro", 40, 1, 400 + i);
  const std::string folder = (m_dir / "data").string();
  // No script types a folder, so the file chooser has to take it from this setting, which must be
  // written before the dialog runs.
  ShellWriteProfileString(u"Settings\\MultiTemplate", u"StudiableDirectory", CString::FromUtf8(folder));
  CDialogScriptRunner runner;
  std::vector<std::string> looks;
  // Every file of the folder: the mask shows "*.*" and the numbering is off; the mask mode brings
  // the values back.
  std::vector<std::string> allMode;
  // Builds the script for one chooser. The steps run later, inside the modal loop, so they refer
  // to vectors that outlive this call.
  auto choose = [&allMode, &looks](const char* mask, bool bPictures) {
    CDialogScript s;
    if (bPictures)
      s.ClickRadio(IDC_CPF_ALL_FILES)
          .Do([&allMode](CDialog* d) {
            CString text;
            d->GetDlgItemText(IDC_CPF_MASK, text);
            allMode.push_back(text.ToUtf8());
            allMode.push_back(d->GetDlgItem(IDC_CPF_FROM)->IsWindowEnabled() ? "from on" : "from off");
            allMode.push_back(d->GetDlgItem(IDC_CPF_MASK)->IsWindowEnabled() ? "mask on" : "mask off");
          })
          .Grab(DialogPicture("choose_path_and_files_all"))
          .Do([&looks](CDialog* d) {
            for (const std::string& p : DialogLooksProblems(d)) looks.push_back(p);
          });
    // The mask mode is chosen before typing because the fields are disabled while all files are
    // selected.
    s.ClickRadio(IDC_CPF_MASKED_FILES)
        .Type(IDC_CPF_MASK, CString::FromUtf8(mask))
        .Type(IDC_CPF_FROM, u"1")
        .Type(IDC_CPF_FREQUENCY, u"1");
    if (bPictures) s.Grab(DialogPicture("choose_path_and_files_mask"));
    s.Click(IDOK);
    return s;
  };
  CMultiTemplateDlgWithADirectory dlg(nullptr, m_doc.get());
  CDialogScript script;
  script.Click(IDC_MT_SUBSTITUTE_FILE)
      .Do([](CDialog* d) { CurrentSource(d, 1); })
      .Click(IDC_MT_SUBSTITUTE_FILE)
      .Grab(DialogPicture("multi_template_folder_variant"))
      .Do([&looks](CDialog* d) {
        for (const std::string& p : DialogLooksProblems(d)) looks.push_back(p);
      })
      .Click(IDOK);
  // Scripts are used in the order in which dialogs open: the template dialog takes the first, and
  // its two clicks on the file button open choosers that take the other two.
  runner.Then(script).Then(choose("first*.pro", true)).Then(choose("second*.pro", false));
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(allMode, (std::vector<std::string>{"*.*", "from off", "mask off"}));
  EXPECT_TRUE(looks.empty()) << looks.front();
  // The last mask used is remembered, so the second chooser's value has replaced the first one's.
  EXPECT_EQ(ShellGetProfileString(u"Settings\\MultiTemplate", u"Filename", u"").ToUtf8(), "second*.pro");
  // The size is asserted because the lines below index both lists.
  ASSERT_EQ(dlg.m_Lists.size(), 2u);
  EXPECT_EQ(Names(*dlg.m_Lists[0]), (std::vector<std::string>{"first1", "first2", "first3"}));
  // The second source's third row is its own studiable of the template.
  EXPECT_EQ(Names(*dlg.m_Lists[1]), (std::vector<std::string>{"second1", "second2", "source2"}));
  ASSERT_FALSE(dlg.m_Lists[1]->IsEmpty());
  // The filled row carries the id of its source, just as a chosen file would, so it can be
  // replayed like the others.
  EXPECT_EQ(dlg.m_Lists[1]->GetTail()->m_nId, 2);
  EXPECT_TRUE(dlg.m_Lists[1]->GetTail()->m_pStudiable->IsEqual(m_doc->m_Bank.FindStudiableById(2)));
}

}  // namespace
