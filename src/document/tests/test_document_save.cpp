// Saving a document: the destination is replaced only by a complete file, the save dialog's name
// and compression choice, and the path-name rules.
#include <climits>
#include <fstream>
#include <iterator>

#include "AppGui.h"
#include "FileDialog.h"
#include "FileDialogs.h"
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
const auto* const g_windowsFirst = ::testing::AddGlobalTestEnvironment(new WindowsFirst);

// A document whose archive is a few bytes, or a write that fails part-way.
class CBytesDocument : public CKXDocument {
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_nValue;
      if (m_bFail) AfxThrowArchiveException(CArchiveException::genericException);
    } else {
      ar >> m_nValue;
    }
  }
  DWORD m_nValue = 0x51A7E;
  BOOL m_bFail = FALSE;
};

// A frame whose record cannot be written: the document's own store fails part-way.
class CUnwritableFrame : public CReserve {
  DECLARE_SERIAL(CUnwritableFrame)

 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::genericException);
    CReserve::Serialize(ar);
  }
};
IMPLEMENT_SERIAL(CUnwritableFrame, CReserve, 1)

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FolderEntries(const std::filesystem::path& dir) {
  std::vector<std::string> v;
  for (auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// The dialog's questions: what it proposed, and the answer given.
struct DialogSeen {
  CString strFile, strTitle, strInitialDir, strFilter;
  int nLevelShown = -1;
};
std::vector<DialogSeen> g_seen;
CString g_answer;  // empty: Cancel

BOOL Answer(CFileDialog* pDlg, std::vector<CString>& files, DWORD& index) {
  DialogSeen seen;
  seen.strFile = pDlg->m_ofn.lpstrFile ? CString(pDlg->m_ofn.lpstrFile) : CString();
  seen.strTitle = pDlg->m_ofn.lpstrTitle ? CString(pDlg->m_ofn.lpstrTitle) : CString();
  seen.strInitialDir = pDlg->m_ofn.lpstrInitialDir ? CString(pDlg->m_ofn.lpstrInitialDir) : CString();
  if (auto* c = dynamic_cast<CCompressionFileDialog*>(pDlg)) seen.nLevelShown = c->m_nCompressionLevel;
  g_seen.push_back(seen);
  if (g_answer.IsEmpty()) return FALSE;
  files = {g_answer};
  index = 1;
  return TRUE;
}

std::vector<CString> g_boxes;
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

class DocumentSaveTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    m_dir = m_root / "docs";
    std::filesystem::create_directories(m_dir);
    g_seen.clear();
    g_boxes.clear();
    g_answer.Empty();
    CFileDialog::s_pfnAnswer = &Answer;
    m_previousBox = SetMessageBoxHook(RecordBox);
  }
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
  EXPECT_EQ(g_seen.size(), 1u);
  m_doc->m_Reserves.AddTail(new CUnwritableFrame);
  EXPECT_FALSE(m_doc->DoSave(PathOf("kept.qrl"), TRUE));
  EXPECT_EQ(ReadAll(m_dir / "kept.qrl"), old);
  EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"kept.qrl"});
  EXPECT_TRUE(failing.GetPathName().IsEmpty());
  // Nothing remembered of a save that did not happen.
  EXPECT_TRUE(ShellGetProfileString(u"Settings\\Save Dialog", u"InitialDir", u"").IsEmpty());
}

TEST_F(DocumentSaveTest, ASaveWritesTheArchiveAsTheContentsStreamAndRemembersFolderAndLevel) {
  CBytesDocument doc;
  doc.m_nCompressionLevel = 6;
  ASSERT_TRUE(doc.DoSave(PathOf("a.qrl"), TRUE));
  EXPECT_EQ(doc.GetPathName(), PathOf("a.qrl"));
  EXPECT_EQ(doc.GetTitle(), CString(u"a.qrl"));
  EXPECT_EQ(ShellGetProfileString(u"Settings\\Save Dialog", u"InitialDir", u""), CString(m_dir.c_str()));
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\Compression", u"Compression Level", -1), 6u);
  EXPECT_EQ(StgIsStorageFile(PathOf("a.qrl")), S_OK);
  CBytesDocument back;
  back.m_nValue = 0;
  ASSERT_TRUE(back.COleDocument::OnOpenDocument(PathOf("a.qrl")));
  EXPECT_EQ(back.m_nValue, 0x51A7Eu);
  // Without the replace flag the document keeps its name (a copy).
  ASSERT_TRUE(doc.DoSave(PathOf("copy.qrl"), FALSE));
  EXPECT_EQ(doc.GetPathName(), PathOf("a.qrl"));
  EXPECT_EQ(FolderEntries(m_dir), (std::vector<std::string>{"a.qrl", "copy.qrl"}));
}

TEST_F(DocumentSaveTest, TheDialogProposesTheTitleBeforeItsFirstSeparatorAndSavesAtLevelOne) {
  ShellWriteProfileString(u"Settings\\Save Dialog", u"InitialDir", CString(m_dir.c_str()));
  CBytesDocument doc;
  doc.SetTitle(u"Wafer 12#b");
  doc.m_nCompressionLevel = 9;
  // Cancel: nothing changes.
  EXPECT_FALSE(doc.DoSave(nullptr, TRUE));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].strFile, CString(u"Wafer"));
  EXPECT_EQ(g_seen[0].strTitle, CString(u"Save As"));
  EXPECT_EQ(g_seen[0].strInitialDir, CString(m_dir.c_str()));
  EXPECT_EQ(g_seen[0].nLevelShown, 9);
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
  g_answer.Empty();
  EXPECT_FALSE(doc.DoSave(nullptr, TRUE));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].strFile, CString(u"chosen.qrl"));
}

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
      EXPECT_EQ(g_boxes[0].Left(15 + path.GetLength()), CString(u"The path name '") + path);
    }
  }
  // A character of several bytes is never split.
  CString wide;
  for (int i = 0; i < PATH_MAX / 2; ++i) wide += u"\u00e9";
  m_doc->SetPathName(wide, FALSE);
  EXPECT_EQ(m_doc->GetPathName(), wide.Left((PATH_MAX - 1) / 2));
}

}  // namespace document_save_test
