// Saving a document: the destination is replaced only by a complete file, the save dialog's name
// and compression choice, and the path-name rules.
#include <climits>
#include <fstream>
#include <iterator>

#include "AppGui.h"
#include "FileDialog.h"
#include "FileDialogs.h"
#include "CmdUI.h"
#include "DocumentBackup.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "test_system_util.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "Storage.h"
#include "doc_fixture.h"
#include "resource.h"

using namespace doc_test;

namespace document_save_test {

class WindowsFirst : public ::testing::Environment {
 public:
  void SetUp() override { QEnsureApplication(); }
};
// The environment has to be registered before the tests run, so the call is the initialiser of a
// namespace-scope variable. GoogleTest takes ownership of the object and deletes it; nothing here
// may.
const auto* const g_windowsFirst = ::testing::AddGlobalTestEnvironment(new WindowsFirst);

// A document whose archive is a few bytes, or a write that fails part-way.
class CBytesDocument : public CKXDocument {
 public:
  // The value goes into the archive first, so the throw below comes when four bytes are already
  // handed over: a failure part-way, not one at the start.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_nValue;
      if (m_bFail) AfxThrowArchiveException(CArchiveException::genericException);
      // The document's own archive catches its failures and reports them this way.
      if (m_bReportFailure) m_bSerializeOK = FALSE;
      // A store that throws never gets here, while one that only reports its failure is counted.
      // SaveWritesInPlaceAndAsksOnlyForAMissingOrReadOnlyFile relies on this to tell real stores
      // from cancelled ones.
      ++m_nStores;
    } else {
      ar >> m_nValue;
      // The value has been read by now; clearing the flag is what marks the read as incomplete.
      if (m_bReadInPart) m_bSerializeOK = FALSE;
    }
  }
  // The start value is not zero, so a test that reads a file back sets the field to 0 first.
  // Otherwise a read that did nothing would look like a good one.
  DWORD m_nValue = 0x51A7E;
  BOOL m_bFail = FALSE;
  BOOL m_bReportFailure = FALSE;
  BOOL m_bReadInPart = FALSE;
  int m_nStores = 0;
};

// A frame whose record cannot be written: the document's own store fails part-way.
class CUnwritableFrame : public CReserve {
  DECLARE_SERIAL(CUnwritableFrame)

 public:
  void Serialize(CArchive& ar) override {
    // Storing throws before the base writes a byte of this frame, whereas loading goes on to the
    // base unchanged.
    if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::genericException);
    CReserve::Serialize(ar);
  }
};
// The archive writes an object's class record ahead of the object, which needs this registration;
// the schema number is the one of the base class.
IMPLEMENT_SERIAL(CUnwritableFrame, CReserve, CReserve::kSchema)

std::string ReadAll(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
  // string and not an error, so callers compare with contents known not to be empty.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The order of a directory iteration is unspecified, hence the sort. Comparing the whole list also
// catches a temporary file left behind by a save, which a check for one name would miss.
std::vector<std::string> FolderEntries(const std::filesystem::path& dir) {
  std::vector<std::string> v;
  for (auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// The dialog's questions: what it proposed, and the answer given.
struct DialogSeen {
  CString strFile, strTitle, strInitialDir, strFilter, strOption1;
  // A level of -1 means that the dialog was not a CCompressionFileDialog, since Answer fills the
  // field for that class alone.
  int nLevelShown = -1;
  BOOL bOption1Shown = FALSE, bOpen = FALSE;
};
// Answer adds one entry per dialog, cancelled ones included, so the size is the number of times
// the user was asked. It grows through a test until the test or the next SetUp clears it.
std::vector<DialogSeen> g_seen;
CString g_answer;  // empty: Cancel
BOOL g_bTick = FALSE;  // the state the user leaves option 1 in

// Takes the user's place in a file dialog: it copies what the dialog proposes, then returns FALSE
// for Cancel or the one name in g_answer with the first filter. The copies are needed because the
// tests look at them after the dialog is gone.
BOOL Answer(CFileDialog* pDlg, std::vector<CString>& files, DWORD& index) {
  DialogSeen seen;
  // The three pointers may be null, which is recorded as an empty string.
  seen.strFile = pDlg->m_ofn.lpstrFile ? CString(pDlg->m_ofn.lpstrFile) : CString();
  seen.strTitle = pDlg->m_ofn.lpstrTitle ? CString(pDlg->m_ofn.lpstrTitle) : CString();
  seen.strInitialDir = pDlg->m_ofn.lpstrInitialDir ? CString(pDlg->m_ofn.lpstrInitialDir) : CString();
  if (auto* c = dynamic_cast<CCompressionFileDialog*>(pDlg)) seen.nLevelShown = c->m_nCompressionLevel;
  if (auto* c = dynamic_cast<CCustomFileDialog*>(pDlg)) {
    seen.bOption1Shown = c->m_bOption1;
    seen.strOption1 = c->m_strOption1;
    seen.strFilter = c->m_ofn.lpstrFilter ? CString(c->m_ofn.lpstrFilter) : CString();
    seen.bOpen = c->m_bOpenFileDialog;
    // The user ticks or clears the box.
    if (c->m_hWnd) c->CheckDlgButton(IDC_CUSTOM_OPTION_1, g_bTick ? BST_CHECKED : BST_UNCHECKED);
  }
  // The entry is stored before the answer is looked at, so that a cancelled dialog leaves its
  // trace too.
  g_seen.push_back(seen);
  if (g_answer.IsEmpty()) return FALSE;
  files = {g_answer};
  index = 1;
  return TRUE;
}

std::vector<CString> g_boxes;
// Notes the text and answers OK at once, so a message raised by the code under test neither blocks
// the run nor goes unseen.
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

class DocumentSaveTest : public DocumentTest {
 protected:
  // The base runs first because m_root is its work. The globals are cleared here since they
  // outlive the fixture object, and an answer left by one test would turn the next one's Cancel
  // into a save.
  void SetUp() override {
    DocumentTest::SetUp();
    m_dir = m_root / "docs";
    std::filesystem::create_directories(m_dir);
    g_seen.clear();
    g_boxes.clear();
    g_answer.Empty();
    g_bTick = FALSE;
    CFileDialog::s_pfnAnswer = &Answer;
    m_previousBox = SetMessageBoxHook(RecordBox);
  }
  // Puts back the hook found before RecordBox was installed. That also covers a test which sets
  // another hook of its own in between, as the SaveModified test does.
  void TearDown() override {
    CFileDialog::s_pfnAnswer = nullptr;
    SetMessageBoxHook(m_previousBox);
    DocumentTest::TearDown();
  }
  CString PathOf(const char* name) const { return CString((m_dir / name).c_str()); }
  std::filesystem::path m_dir;
  PFN_MESSAGE_BOX m_previousBox = nullptr;
};

TEST_F(DocumentSaveTest, AFailedSaveLeavesTheFileAsItWasAndNoNewFile) {
  const std::string old = "the user's earlier document";
  std::ofstream(m_dir / "kept.qrl", std::ios::binary) << old;
  CBytesDocument failing;
  failing.m_bFail = TRUE;
  // A given path, the same through the dialog, and the document whose file form refuses to write.
  g_answer = PathOf("kept.qrl");
  EXPECT_FALSE(failing.DoSave(PathOf("kept.qrl"), TRUE));
  EXPECT_FALSE(failing.DoSave(nullptr, TRUE));
  // Of the two saves so far only the one with a null path opened the dialog; a given path is used
  // without asking.
  EXPECT_EQ(g_seen.size(), 1u);
  m_doc->m_Reserves.AddTail(new CUnwritableFrame);
  EXPECT_FALSE(m_doc->DoSave(PathOf("kept.qrl"), TRUE));
  // All three failures aimed at this file, so one comparison at the end covers them.
  EXPECT_EQ(ReadAll(m_dir / "kept.qrl"), old);
  EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"kept.qrl"});
  // The replace flag was TRUE, so a successful save would have given the document this path.
  EXPECT_TRUE(failing.GetPathName().IsEmpty());
  // Nothing remembered of a save that did not happen.
  EXPECT_TRUE(ShellGetProfileString(u"Settings\\Save Dialog", u"InitialDir", u"").IsEmpty());
}

TEST_F(DocumentSaveTest, ASaveWritesTheArchiveAsTheContentsStreamAndRemembersFolderAndLevel) {
  CBytesDocument doc;
  // The level differs from the 1 that the dialog sets, so finding 6 in the profile shows that a
  // save with a given path keeps the document's own level.
  doc.m_nCompressionLevel = 6;
  ASSERT_TRUE(doc.DoSave(PathOf("a.qrl"), TRUE));
  EXPECT_EQ(doc.GetPathName(), PathOf("a.qrl"));
  EXPECT_EQ(doc.GetTitle(), CString(u"a.qrl"));
  EXPECT_EQ(ShellGetProfileString(u"Settings\\Save Dialog", u"InitialDir", u""), CString(m_dir.c_str()));
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\Compression", u"Compression Level", -1), 6u);
  EXPECT_EQ(StgIsStorageFile(PathOf("a.qrl")), S_OK);
  CBytesDocument back;
  back.m_nValue = 0;
  // The qualified call goes straight to the COleDocument version and past an override in a derived
  // class. It reads the file through Serialize; tests that need the path as well set it themselves
  // with SetPathName.
  ASSERT_TRUE(back.COleDocument::OnOpenDocument(PathOf("a.qrl")));
  EXPECT_EQ(back.m_nValue, 0x51A7Eu);
  // Without the replace flag the document keeps its name (a copy).
  ASSERT_TRUE(doc.DoSave(PathOf("copy.qrl"), FALSE));
  EXPECT_EQ(doc.GetPathName(), PathOf("a.qrl"));
  // The list holds exactly the two saved files, so neither save left a temporary one.
  EXPECT_EQ(FolderEntries(m_dir), (std::vector<std::string>{"a.qrl", "copy.qrl"}));
}

TEST_F(DocumentSaveTest, TheDialogProposesTheTitleBeforeItsFirstSeparatorAndSavesAtLevelOne) {
  // The folder is put in the profile by hand, since the dialog's start folder is read from the key
  // that a completed save writes.
  ShellWriteProfileString(u"Settings\\Save Dialog", u"InitialDir", CString(m_dir.c_str()));
  CBytesDocument doc;
  doc.SetTitle(u"Wafer 12#b");
  doc.m_nCompressionLevel = 9;
  // Cancel: nothing changes.
  EXPECT_FALSE(doc.DoSave(nullptr, TRUE));
  ASSERT_EQ(g_seen.size(), 1u);
  // The title "Wafer 12#b" is cut at its blank, which comes before the '#', leaving the five
  // letters "Wafer".
  EXPECT_EQ(g_seen[0].strFile, CString(u"Wafer"));
  EXPECT_EQ(g_seen[0].strTitle, CString(u"Save As"));
  EXPECT_EQ(g_seen[0].strInitialDir, CString(m_dir.c_str()));
  EXPECT_EQ(g_seen[0].nLevelShown, 9);
  // The level 9 was shown to the user and survives the Cancel; the drop to 1 belongs to an
  // accepted dialog.
  EXPECT_EQ(doc.m_nCompressionLevel, 9);
  EXPECT_TRUE(doc.GetPathName().IsEmpty());
  // OK: written at level 1, which the profile keeps.
  g_answer = PathOf("chosen.qrl");
  ASSERT_TRUE(doc.DoSave(nullptr, TRUE));
  EXPECT_EQ(doc.m_nCompressionLevel, 1);
  EXPECT_EQ(doc.GetPathName(), PathOf("chosen.qrl"));
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\Compression", u"Compression Level", -1), 1u);
  // A document with a path proposes its own file name.
  g_seen.clear();
  // An empty answer makes the dialog cancel again, so this call shows the proposal without saving.
  g_answer.Empty();
  EXPECT_FALSE(doc.DoSave(nullptr, TRUE));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].strFile, CString(u"chosen.qrl"));
}

// With a PATH_MAX of 4096 the rows give 300 characters, 1365 * 3 = 4095, the longest path that
// leaves room for a closing null, and 4096 * 3 = 12288, far too long. The first two must be kept
// silently, the last cut to 4095 with one message.
TEST_F(DocumentSaveTest, PathsAreKeptWholeUpToTheSystemLimit) {
  struct Case {
    const char* name;
    int nRepeat;  // of the component "/ab" (three bytes)
    bool bCut;
  };
  for (const Case& c : {Case{"300 characters", 100, false}, Case{"at the limit", (PATH_MAX - 1) / 3, false},
                        Case{"beyond it", PATH_MAX, true}}) {
    SCOPED_TRACE(c.name);
    g_boxes.clear();
    CString path;
    for (int i = 0; i < c.nRepeat; ++i) path += u"/ab";
    m_doc->SetPathName(path, FALSE);
    if (!c.bCut) {
      EXPECT_EQ(m_doc->GetPathName(), path);
      EXPECT_TRUE(g_boxes.empty());
    } else {
      EXPECT_EQ(m_doc->GetPathName(), path.Left(PATH_MAX - 1));
      ASSERT_EQ(g_boxes.size(), 1u);
      // The opening words up to and including the quote are 15 characters, so the compared part
      // ends with the path. It has to be the whole path as given, not the shortened one.
      EXPECT_EQ(g_boxes[0].Left(15 + path.GetLength()), CString(u"The path name '") + path);
    }
  }
  // A character of several bytes is never split.
  CString wide;
  for (int i = 0; i < PATH_MAX / 2; ++i) wide += u"\u00e9";
  m_doc->SetPathName(wide, FALSE);
  // The letter takes two bytes in UTF-8. With a PATH_MAX of 4096 the string has 2048 letters or
  // 4096 bytes, one byte over the 4095 allowed; half a letter may not stay, so 2047 letters do.
  EXPECT_EQ(m_doc->GetPathName(), wide.Left((PATH_MAX - 1) / 2));
}

// A file 600 characters deep is saved, named and read back whole.
TEST_F(DocumentSaveTest, ADocumentSixHundredCharactersDeepIsSavedAndOpened) {
  // The depth is built from two folders of 200 letters because common file systems limit a single
  // name to 255 bytes.
  const std::filesystem::path folder = m_dir / std::string(200, 'd') / std::string(200, 'e');
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  // What is left for the file name after the folder and one slash. A folder path of 450
  // characters, for instance, gives 600 - 450 - 1 = 149: 145 letters and the four of ".qrl".
  const size_t rest = 600 - folder.string().size() - 1;
  ASSERT_GT(rest, 4u);
  const std::string name = std::string(rest - 4, 'f') + ".qrl";
  const CString path = CString::FromUtf8((folder / name).string());
  // The sum above counts bytes and GetLength counts characters; the two agree as long as the root
  // folder's name is plain ASCII.
  ASSERT_EQ(path.GetLength(), 600);
  CBytesDocument doc;
  doc.m_nValue = 0x600;
  g_boxes.clear();
  ASSERT_TRUE(doc.DoSave(path, TRUE));
  EXPECT_EQ(doc.GetPathName(), path);
  EXPECT_TRUE(g_boxes.empty());
  CBytesDocument back;
  back.m_nValue = 0;
  ASSERT_TRUE(back.COleDocument::OnOpenDocument(path));
  back.SetPathName(path, FALSE);
  EXPECT_EQ(back.m_nValue, 0x600u);
  EXPECT_EQ(back.GetPathName(), path);
}

// ---- the Save and Save As commands ----

void Touch(const std::filesystem::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST_F(DocumentSaveTest, SaveWritesInPlaceAndAsksOnlyForAMissingOrReadOnlyFile) {
  Touch(m_dir / "in.qrl", "old");
  CBytesDocument doc;
  doc.SetPathName(PathOf("in.qrl"), FALSE);
  doc.SetModifiedFlag(TRUE);
  doc.OnFileSave();
  EXPECT_TRUE(g_seen.empty());
  // The file held the text "old", which is no storage, so S_OK shows that it was rewritten under
  // its own name.
  EXPECT_EQ(StgIsStorageFile(PathOf("in.qrl")), S_OK);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(ShellGetProfileString(u"Settings\\OpenDialog", u"PreviousDocumentPath", u""), PathOf("in.qrl"));
  // A read-only file and a file gone: the dialog asks; Cancel puts the path back.
  std::filesystem::permissions(m_dir / "in.qrl", std::filesystem::perms::owner_read);
  // Read after the first save, so the comparison below is with the saved storage and not with
  // "old".
  const std::string before = ReadAll(m_dir / "in.qrl");
  doc.OnFileSave();
  EXPECT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(ReadAll(m_dir / "in.qrl"), before);
  EXPECT_EQ(doc.GetPathName(), PathOf("in.qrl"));
  // No file of this name is ever made, which is what sends the next Save to the dialog although
  // the document has a path.
  doc.SetPathName(PathOf("gone.qrl"), FALSE);
  g_answer = PathOf("new.qrl");
  doc.OnFileSave();
  EXPECT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(doc.GetPathName(), PathOf("new.qrl"));
  // The save in place and the one to new.qrl make two stores. The cancelled dialog in between
  // stored nothing.
  EXPECT_EQ(doc.m_nStores, 2);
}

TEST_F(DocumentSaveTest, SaveOfAnUntitledDocumentProposesItsWholeTitleInTheRememberedFolder) {
  ShellWriteProfileString(u"Settings\\OpenDialog", u"PreviousDocumentPath", CString((m_dir / "old" / "x.qrl").c_str()));
  CBytesDocument doc;
  doc.SetTitle(u"Wafer 12");
  doc.OnFileSave();  // cancelled
  ASSERT_EQ(g_seen.size(), 1u);
  // Save proposes the title whole, blank and number included, unlike Save As further down.
  EXPECT_EQ(g_seen[0].strFile, CString(u"Wafer 12"));
  EXPECT_TRUE(doc.GetPathName().IsEmpty());
  EXPECT_EQ(doc.GetTitle(), CString(u"Wafer 12"));
  // Save As cuts the title at its blank and adds nothing without a template.
  doc.OnFileSaveAs();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].strFile, CString(u"Wafer"));
  g_answer = PathOf("w.qrl");
  doc.OnFileSaveAs();
  EXPECT_EQ(doc.GetPathName(), PathOf("w.qrl"));
  // After Save As the key holds the folder with a closing slash. After a Save in place the same
  // key holds the full file name, as the test before this one checks, so readers of it meet both
  // forms.
  EXPECT_EQ(ShellGetProfileString(u"Settings\\OpenDialog", u"PreviousDocumentPath", u""), CString(m_dir.c_str()) + u"/");
}

// A document a stress import built opens both save dialogs in the profiler's "StressDiff" folder, made
// when missing, until a new document starts; where that folder cannot be made, the usual folder.
TEST_F(DocumentSaveTest, AStressImportsDocumentIsProposedInTheStressDiffFolder) {
  const CString usual = CString((m_dir / "usual").c_str());
  ShellWriteProfileString(u"Settings\\Save Dialog", u"InitialDir", usual);
  const std::filesystem::path kestl = m_root / "kestl";
  // The variable belongs to the whole process, so it is removed again at the end of the test.
  setenv("QUORLANDS_KESTL", kestl.c_str(), 1);
  CBytesDocument doc;
  doc.SetTitle(u"3DStress -pre");
  doc.m_bBuiltByStressImport = TRUE;
  doc.OnFileSave();
  doc.OnFileSaveAs();
  ASSERT_EQ(g_seen.size(), 2u);
  // Both dialogs were cancelled, and both must have started in the folder, which did not exist
  // before the first of them.
  for (const DialogSeen& seen : g_seen) EXPECT_EQ(seen.strInitialDir, CString((kestl / "StressDiff/").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(kestl / "StressDiff"));
  // Saved once, it stays what the import made.
  g_answer = PathOf("stress.qrl");
  doc.OnFileSaveAs();
  g_answer.Empty();
  doc.OnFileSaveAs();
  // Two cancelled dialogs, the accepted one and this last one make four. The last still starts in
  // StressDiff, although stress.qrl was saved to another folder.
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[3].strInitialDir, CString((kestl / "StressDiff/").c_str()));
  // A new document forgets it.
  doc.OnNewDocument();
  EXPECT_FALSE(doc.m_bBuiltByStressImport);
  // A root that is a file leaves no folder to propose.
  std::ofstream((m_root / "plain").c_str()) << "x";
  // A folder cannot be made below a regular file, so StressDiff fails here whatever the
  // permissions are.
  setenv("QUORLANDS_KESTL", (m_root / "plain").c_str(), 1);
  doc.m_bBuiltByStressImport = TRUE;
  // The folder is set again because a completed save stores its own folder under this key.
  ShellWriteProfileString(u"Settings\\Save Dialog", u"InitialDir", usual);
  doc.OnFileSaveAs();
  ASSERT_EQ(g_seen.size(), 5u);
  EXPECT_EQ(g_seen[4].strInitialDir, usual);
  unsetenv("QUORLANDS_KESTL");
}

// The document is read with m_bReadInPart on, so Serialize clears m_bSerializeOK. From then on
// Save has to ask for a name, though the file is there and writable, because storing would replace
// the whole file by the part that was read.
TEST_F(DocumentSaveTest, ADocumentReadInPartIsNeverSavedOverItsFile) {
  {
    CBytesDocument writer;
    ASSERT_TRUE(writer.DoSave(PathOf("whole.qrl"), TRUE));
  }
  const std::string whole = ReadAll(m_dir / "whole.qrl");
  CBytesDocument doc;
  doc.m_bReadInPart = TRUE;
  ASSERT_TRUE(doc.COleDocument::OnOpenDocument(PathOf("whole.qrl")));
  doc.SetPathName(PathOf("whole.qrl"), FALSE);
  // The switch acts on reading alone and is turned off here, so what stops the later Save is the
  // state the document kept from its read.
  doc.m_bReadInPart = FALSE;
  // A backup on the way does not make it whole.
  systest::ScopedEnv data("XDG_DATA_HOME", (m_root / "data").c_str());
  EXPECT_TRUE(doc.DoBackup(PathOf("backup.qrl")));
  doc.OnFileSave();
  // This dialog is cancelled, as no answer is set yet, and the original must stay byte for byte.
  EXPECT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(ReadAll(m_dir / "whole.qrl"), whole);
  // Saved under a new name, it saves in place from then on.
  g_answer = PathOf("rescued.qrl");
  doc.OnFileSave();
  EXPECT_EQ(doc.GetPathName(), PathOf("rescued.qrl"));
  doc.OnFileSave();
  // The count stays at two over the last Save: the document now matches the file it names.
  EXPECT_EQ(g_seen.size(), 2u);
}

// Here Serialize returns normally and only clears m_bSerializeOK, so DoSave has to look at the
// flag after the store; catching exceptions would not be enough.
TEST_F(DocumentSaveTest, AStoreThatReportsAFailureReplacesNothing) {
  Touch(m_dir / "kept.qrl", "the user's file");
  CBytesDocument doc;
  doc.m_bReportFailure = TRUE;
  doc.SetModifiedFlag(TRUE);
  EXPECT_FALSE(doc.DoSave(PathOf("kept.qrl"), TRUE));
  EXPECT_EQ(ReadAll(m_dir / "kept.qrl"), "the user's file");
  EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"kept.qrl"});
  // The changes are in no file yet, so the modified mark has to stay or closing would lose them
  // without a question.
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.m_bSerializeOK);  // the document itself is still whole
}

// Records the text and state an update handler sets.
class CRecordCmdUI : public CTestCmdUI {
 public:
  // Keeps the text for the test to compare, along with the state held by the base class.
  void SetText(LPCTSTR psz) override { m_strText = psz; }
  CString m_strText;
};

TEST_F(DocumentSaveTest, MenuTextsAndTipsFollowTheMasterPageMode) {
  CString tip;
  for (BOOL bMaster : {FALSE, TRUE}) {
    m_doc->m_bMasterPageMode = bMaster;
    CRecordCmdUI save, saveAs;
    m_doc->OnUpdateFileSave(&save);
    m_doc->OnUpdateFileSaveAs(&saveAs);
    EXPECT_EQ(save.m_strText, bMaster ? CString(u"Save the Master page\tCtrl+S") : CString(u"Save the document\tCtrl+S"));
    EXPECT_EQ(saveAs.m_strText, bMaster ? CString(u"Save the Master page As ...") : CString(u"Save the document As ..."));
    EXPECT_TRUE(save.m_bEnabled);
    // Save has a tip of its own only in master-page mode; otherwise the call returns FALSE.
    EXPECT_EQ(CKXDocument::GetSaveCommandTip(ID_FILE_SAVE, m_doc.get(), tip), bMaster);
  }
  // The loop's last pass is the one with the mode on, so its text is still in the variable.
  EXPECT_EQ(tip, CString(u"Save the Master Page"));
  m_doc->m_bMasterPageMode = FALSE;
  EXPECT_FALSE(CKXDocument::GetSaveCommandTip(ID_SAVE_STUDIABLE, m_doc.get(), tip));  // empty bank
  // A source made with (4, 1) is named a profile and one made with (4, 4) a surface; the tip
  // follows the current studiable.
  m_doc->m_pCurrentStudiable = AddSource(4, 1);
  ASSERT_TRUE(CKXDocument::GetSaveCommandTip(ID_SAVE_STUDIABLE, m_doc.get(), tip));
  EXPECT_EQ(tip, CString(u"Save the current profile"));
  m_doc->m_pCurrentStudiable = AddSource(4, 4);
  ASSERT_TRUE(CKXDocument::GetSaveCommandTip(ID_SAVE_STUDIABLE, m_doc.get(), tip));
  EXPECT_EQ(tip, CString(u"Save the current surface"));
}

TEST_F(DocumentSaveTest, ATemplateSavedUnderANewNameStaysUnchanged) {
  {
    CBytesDocument writer;
    writer.m_nValue = 7;
    ASSERT_TRUE(writer.DoSave(PathOf("template.qrl"), TRUE));
  }
  const std::string before = ReadAll(m_dir / "template.qrl");
  CBytesDocument doc;
  ASSERT_TRUE(doc.COleDocument::OnOpenDocument(PathOf("template.qrl")));
  doc.SetPathName(PathOf("template.qrl"), FALSE);
  doc.ChangeFileNameForMacro(PathOf("result.qrl"));
  EXPECT_EQ(doc.GetPathName(), PathOf("result.qrl"));
  doc.m_nValue = 8;
  // The document has its new name but no such file exists yet, so Save asks. The answer is still
  // empty here, and the cancelled attempt must leave the new name in place for the next one.
  doc.OnFileSave();  // a new file: through the dialog, which is cancelled
  g_answer = PathOf("result.qrl");
  doc.OnFileSave();
  EXPECT_EQ(ReadAll(m_dir / "template.qrl"), before);
  CBytesDocument back;
  ASSERT_TRUE(back.COleDocument::OnOpenDocument(PathOf("result.qrl")));
  // The template holds 7 and the new file 8, so the changed value went to the new file alone.
  EXPECT_EQ(back.m_nValue, 8u);
}

TEST_F(DocumentSaveTest, BackupsAreCopiesNamedByTheSecondAndOldOnesArePruned) {
  systest::ScopedEnv data("XDG_DATA_HOME", (m_root / "data").c_str());
  const std::filesystem::path folder = m_root / "data" / "quorlands" / "Documents backup";
  std::filesystem::create_directories(folder);
  const auto now = std::filesystem::file_time_type::clock::now();
  Touch(folder / "old.qrl", "x");
  // The two ages lie on either side of the limit: 169 hours is pruned, while 168 hours and 59
  // minutes still counts as 168 whole hours and stays. The missing minute leaves the test time to
  // run before that file turns 169 hours old.
  std::filesystem::last_write_time(folder / "old.qrl", now - std::chrono::hours(169));
  Touch(folder / "recent.qrl", "x");
  std::filesystem::last_write_time(folder / "recent.qrl", now - std::chrono::hours(168) - std::chrono::minutes(59));

  CBytesDocument doc;
  doc.SetPathName(PathOf("mine.qrl"), FALSE);
  doc.SetModifiedFlag(TRUE);
  // A backup whose name is taken fails. The names of the coming minute are taken beforehand, so
  // that the clock moving on between the two backups does not matter.
  ASSERT_TRUE(doc.DoBackup());
  const std::int64_t start = CTime::GetCurrentTime().GetTime();
  // A name is built for each of the next 60 seconds, so the second backup finds its name taken
  // whichever of them it falls in.
  for (std::int64_t t = start; t < start + 60; ++t) {
    const std::filesystem::path taken =
        MakeDocumentBackupName(CString(folder.c_str()), doc.GetTitle(), CTime(t)).ToUtf8();
    // Touch empties a file that exists, so the check protects the real backup made a moment ago.
    if (!std::filesystem::exists(taken)) Touch(taken, "x");
  }
  EXPECT_FALSE(doc.DoBackup());
  EXPECT_FALSE(std::filesystem::exists(folder / "old.qrl"));
  EXPECT_TRUE(std::filesystem::exists(folder / "recent.qrl"));
  int nBackups = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // A match begins with the document's title and a dot and ends in ".bak.qrl", eight characters.
    // The length test comes before substr, which would throw if the start fell outside the name.
    if (name.rfind("mine.qrl.", 0) == 0 && name.size() > 8 && name.substr(name.size() - 8) == ".bak.qrl") ++nBackups;
  }
  // The names taken beforehand have the same form and are counted too, so the number has only a
  // lower bound.
  EXPECT_GE(nBackups, 1);
  EXPECT_EQ(doc.GetPathName(), PathOf("mine.qrl"));
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(DocumentSaveTest, StatisticsResultsAreWrittenOnlyWhenAskedOrAlreadyThere) {
  CBytesDocument doc;
  doc.m_pResultManager->AddResult(3, u"Sa", u"µm", 1.25, u"");
  // The results file takes its name from the document's path, so without one the export fails and
  // says why.
  EXPECT_FALSE(doc.ExportStatisticsOnSave(FALSE));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], CString(u"Statistical parameters export error : the current document has no name"));
  // Tells three states apart: -1 for no file, 0 for an empty one and more for one with contents.
  // The error_code form keeps a missing file from throwing.
  const auto size = [&](const char* name) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(m_dir / name, ec);
    return ec ? -1 : static_cast<long long>(n);
  };
  ASSERT_TRUE(doc.DoSave(PathOf("run.1.qrl"), TRUE));
  // Only the last extension is dropped, so "run.1.qrl" goes with "run.1_results.txt". Nothing
  // asked for the file, so it must not appear.
  EXPECT_EQ(size("run.1_results.txt"), -1);
  // A results file that is there is kept up to date.
  Touch(m_dir / "run.1_results.txt", "");
  ASSERT_TRUE(doc.DoSave(PathOf("run.1.qrl"), TRUE));
  // The empty file put there before the save is filled, although the setting is still off.
  EXPECT_GT(size("run.1_results.txt"), 0);
  ShellWriteProfileInt(u"Settings\\Stat", u"bGenerateStatASCIIFiles", 1);
  ASSERT_TRUE(doc.DoSave(PathOf("second.qrl"), TRUE));
  EXPECT_GT(size("second_results.txt"), 0);
  // With the file gone and the setting off again, the TRUE passed below is the one reason left to
  // write it.
  std::filesystem::remove(m_dir / "second_results.txt");
  ShellWriteProfileInt(u"Settings\\Stat", u"bGenerateStatASCIIFiles", 0);
  EXPECT_TRUE(doc.ExportStatisticsOnSave(TRUE));
  EXPECT_GT(size("second_results.txt"), 0);
}

// ---- master-page files ----

TEST_F(DocumentSaveTest, TheMasterPageIsSavedAsACopyUnderTheTitleWithItsExtension) {
  CBytesDocument doc;
  doc.SetPathName(PathOf("Report.qrl"), FALSE);
  doc.SetModifiedFlag(TRUE);
  doc.m_nCompressionLevel = 6;
  doc.m_bMasterPageMode = TRUE;
  // This is the state the option starts in, seen below as bOption1Shown. The same key receives the
  // state the user leaves it in, which is why it reads 0 at the end.
  ShellWriteProfileInt(u"Settings\\MasterPage", u"CheckDefaultMasterPage", 1);
  EXPECT_EQ(doc.SaveMasterPageAs(), 0);  // cancelled
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].strFile, CString(u"Report.qpg"));
  EXPECT_EQ(g_seen[0].strFilter, CString(u"Quorlands Master Page (*.qpg)|*.qpg||"));
  EXPECT_EQ(g_seen[0].strOption1, CString(u"Use as default Master page"));
  EXPECT_TRUE(g_seen[0].bOption1Shown);
  EXPECT_FALSE(g_seen[0].bOpen);
  // Save (and Save As) in master-page mode save the master page, not the document.
  g_answer = PathOf("logo.qpg");
  g_bTick = TRUE;
  doc.OnFileSave();
  EXPECT_EQ(StgIsStorageFile(PathOf("logo.qpg")), S_OK);
  EXPECT_EQ(doc.GetPathName(), PathOf("Report.qrl"));
  EXPECT_EQ(doc.GetTitle(), CString(u"Report.qrl"));
  EXPECT_TRUE(doc.IsModified());
  // Unlike an accepted Save As of the document, saving the master page does not set the level to
  // 1.
  EXPECT_EQ(doc.m_nCompressionLevel, 6);
  EXPECT_EQ(ShellGetProfileString(u"Settings\\MasterPage", u"Default", u""), PathOf("logo.qpg"));
  // A failed save leaves the user's file as it was and says so.
  Touch(m_dir / "kept.qpg", "earlier master page");
  g_answer = PathOf("kept.qpg");
  g_bTick = FALSE;
  doc.m_bFail = TRUE;
  EXPECT_EQ(doc.SaveMasterPageAs(), 0);
  EXPECT_EQ(ReadAll(m_dir / "kept.qpg"), "earlier master page");
  // The fallback 5 can only come back if the key is absent, so 0 proves that the cleared box was
  // stored, even though the save itself failed.
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\MasterPage", u"CheckDefaultMasterPage", 5), 0u);
}

TEST_F(DocumentSaveTest, ANewDocumentFromAMasterPageHasNoFileOfItsOwn) {
  {
    CBytesDocument writer;
    writer.m_nValue = 41;
    // The same contents go under two extensions. The one in capitals must be accepted and the .qrl
    // refused, so the extension decides, whatever its case.
    ASSERT_TRUE(writer.DoSave(PathOf("logo.QPG"), TRUE));
    ASSERT_TRUE(writer.DoSave(PathOf("logo.qrl"), TRUE));
  }
  {  // a master page that does not read
    // The storage itself is well formed, but its contents stream has one byte where Serialize
    // reads a four-byte value. The failure thus comes while reading, after the file has been
    // accepted as a master page.
    std::unique_ptr<CStorageWriter> pWriter;
    ASSERT_EQ(S_OK, CStorageWriter::Create(PathOf("cut.qpg"), pWriter));
    std::unique_ptr<CStorageStream> pStream;
    ASSERT_EQ(S_OK, pWriter->CreateStream(u"Contents", pStream));
    pStream->Write("\x01", 1);
    pStream->Close();
    ASSERT_EQ(S_OK, pWriter->Commit());
  }
  struct Case {
    const char* file;
    BOOL bKeep;
    bool bLoaded;
  };
  for (const Case& c : {Case{"logo.qrl", FALSE, false}, Case{"logo.QPG", FALSE, true}, Case{"logo.QPG", TRUE, true},
                        Case{"cut.qpg", TRUE, false}}) {
    SCOPED_TRACE(c.file);
    g_boxes.clear();
    CBytesDocument doc;
    doc.SetPathName(PathOf("work.qrl"), FALSE);
    doc.m_bMasterPageMode = c.bKeep;
    g_answer = PathOf(c.file);
    g_bTick = TRUE;
    doc.OnFileNewFromMasterPage(c.bKeep);
    // The chosen name is remembered in all four rows, also when the file is then refused or does
    // not read.
    EXPECT_EQ(ShellGetProfileString(u"Settings\\OpenDialog", u"PreviousMasterPage", u""), PathOf(c.file));
    if (!c.bLoaded && !c.bKeep) {
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0], CString(u"Unexpected file format."));
      // The refusal comes before the document is emptied, so it still belongs to work.qrl.
      EXPECT_EQ(doc.GetPathName(), PathOf("work.qrl"));
      continue;
    }
    if (!c.bLoaded) {  // read in vain: the emptied document no longer answers for work.qrl
      EXPECT_TRUE(g_boxes.empty());
      EXPECT_TRUE(doc.GetPathName().IsEmpty());
      continue;
    }
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(doc.m_nValue, 41u);
    // Without a path the next Save has to ask, which keeps the new document from overwriting
    // either the master page or work.qrl.
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    EXPECT_EQ(doc.GetTitle(), CString(u"Untitled"));
    EXPECT_EQ(doc.m_bMasterPageMode, c.bKeep);
    EXPECT_EQ(ShellGetProfileString(u"Settings\\MasterPage", u"Default", u""), PathOf(c.file));
  }
}

TEST_F(DocumentSaveTest, TheDefaultMasterPageIsUsedOnlyWhenOnAndReadable) {
  {
    CBytesDocument writer;
    writer.m_nValue = 43;
    ASSERT_TRUE(writer.DoSave(PathOf("default.qpg"), TRUE));
  }
  struct Case {
    const char* name;
    const char* file;
    BOOL bUse;
    DWORD nExpected;
  };
  for (const Case& c : {Case{"on", "default.qpg", TRUE, 43}, Case{"off", "default.qpg", FALSE, 0},
                        Case{"missing", "gone.qpg", TRUE, 0}}) {
    SCOPED_TRACE(c.name);
    ShellWriteProfileString(u"Settings\\MasterPage", u"Default", PathOf(c.file));
    CBytesDocument doc;
    // Starting a new document does not touch this field, so a 0 afterwards means that no master
    // page was read and 43 that default.qpg was.
    doc.m_nValue = 0;
    doc.m_bUseMasterPage = c.bUse;
    doc.SetPathName(PathOf("work.qrl"), FALSE);
    doc.OnFileNewWithDefaultMasterPage();
    EXPECT_EQ(doc.m_nValue, c.nExpected);
    EXPECT_FALSE(doc.m_bMasterPageMode);
    // The path is dropped in all three rows, whether or not a master page was loaded.
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
  }
}

TEST_F(DocumentSaveTest, TheCommandsReachTheDocumentThroughItsMessageMap) {
  CRecordCmdUI ui;
  ui.m_nID = ID_MASTER_PAGE;
  // OnCmdMsg returns TRUE when it finds a handler, so this fails if the entry is missing from the
  // message map, which a direct call of the handler would not notice.
  ASSERT_TRUE(m_doc->OnCmdMsg(ID_MASTER_PAGE, CN_UPDATE_COMMAND_UI, &ui, nullptr));
  EXPECT_EQ(ui.m_nCheck, 0);
  ASSERT_TRUE(m_doc->OnCmdMsg(ID_MASTER_PAGE, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(m_doc->m_bMasterPageMode);
  ASSERT_TRUE(m_doc->OnCmdMsg(ID_NORMAL_PAGE, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(m_doc->m_bMasterPageMode);
  CRecordCmdUI toggle;
  toggle.m_nID = ID_TOGGLE_USE_MASTER_PAGE;
  ASSERT_TRUE(m_doc->OnCmdMsg(ID_TOGGLE_USE_MASTER_PAGE, CN_UPDATE_COMMAND_UI, &toggle, nullptr));
  // The expected check mark is taken from the document, so the test holds for either start value
  // of the option.
  EXPECT_EQ(toggle.m_nCheck, m_doc->m_bUseMasterPage ? 1 : 0);
  EXPECT_TRUE(m_doc->OnCmdMsg(ID_FILE_SAVE_AS, CN_COMMAND, nullptr, nullptr));  // cancelled dialog
  EXPECT_EQ(g_seen.size(), 1u);
}


namespace save_question_test {
int g_nAnswer = IDCANCEL;
std::vector<CString> g_asked;
// Gives the chosen answer to yes-no-cancel questions and OK to other boxes. The mask removes the
// icon and default-button bits, which share the same number with the box type.
int AnswerBox(const CString& text, UINT nType, UINT) {
  g_asked.push_back(text);
  return (nType & MB_TYPEMASK) == MB_YESNOCANCEL ? g_nAnswer : IDOK;
}
}  // namespace save_question_test

TEST_F(DocumentSaveTest, AModifiedDocumentAsksBeforeItGoesAndEachAnswerDoesWhatItSays) {
  using namespace save_question_test;
  // Replaces RecordBox, which would answer OK, a value that is none of the three under test. The
  // fixture's TearDown puts the earlier hook back.
  SetMessageBoxHook(AnswerBox);
  struct Case {
    int nAnswer;
    BOOL bGoOn, bSaved, bStillModified;
  };
  for (const Case& c : {Case{IDYES, TRUE, TRUE, FALSE}, Case{IDNO, TRUE, FALSE, TRUE}, Case{IDCANCEL, FALSE, FALSE, TRUE}}) {
    // The plain text is written anew in every pass. Without it the storage saved by the Yes pass
    // would still be there and the No and Cancel passes would seem to have saved.
    Touch(m_dir / "day.qrl", "old");
    g_asked.clear();
    g_nAnswer = c.nAnswer;
    CBytesDocument doc;
    doc.SetPathName(PathOf("day.qrl"), FALSE);
    EXPECT_TRUE(doc.SaveModified()) << "an unmodified document goes without a question";
    EXPECT_TRUE(g_asked.empty());
    doc.SetModifiedFlag(TRUE);
    EXPECT_EQ(doc.SaveModified(), c.bGoOn) << c.nAnswer;
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0], CString(u"Save changes to day.qrl?"));
    EXPECT_EQ(StgIsStorageFile(PathOf("day.qrl")) == S_OK, c.bSaved) << c.nAnswer;
    EXPECT_EQ(doc.IsModified(), c.bStillModified) << c.nAnswer;
  }
  // Yes on an untitled document asks for a name; cancelling that dialog keeps the document.
  g_asked.clear();
  g_nAnswer = IDYES;
  CBytesDocument untitled;
  untitled.SetTitle(u"Untitled");
  untitled.SetModifiedFlag(TRUE);
  // Yes alone is not enough: the save it starts was cancelled, so the document may not go.
  EXPECT_FALSE(untitled.SaveModified());
  EXPECT_EQ(g_seen.size(), 1u);
  EXPECT_TRUE(untitled.IsModified());
  g_answer = PathOf("named.qrl");
  EXPECT_TRUE(untitled.SaveModified());
  EXPECT_EQ(StgIsStorageFile(PathOf("named.qrl")), S_OK);
  // No one is asked while a command file runs or in an automated run.
  g_asked.clear();
  // The save to named.qrl cleared the mark, and an unmodified document would pass without a
  // question anyway.
  untitled.SetModifiedFlag(TRUE);
  untitled.m_bRunningCommandFile = TRUE;
  EXPECT_TRUE(untitled.SaveModified());
  untitled.m_bRunningCommandFile = FALSE;
  // The automated state is not part of the document, so the earlier value is kept and put back for
  // later tests.
  const BOOL bAutomated = IsAutomatedRun();
  SetAutomatedRun(TRUE);
  EXPECT_TRUE(untitled.SaveModified());
  SetAutomatedRun(bAutomated);
  EXPECT_TRUE(g_asked.empty());
  // The document was let go without a save, so its changes are still marked.
  EXPECT_TRUE(untitled.IsModified());
}

}  // namespace document_save_test
