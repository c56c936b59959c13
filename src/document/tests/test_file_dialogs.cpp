// The program's save dialogs: the chosen type's extension, the question before overwriting, and the
// compression level that a save-as sets.
#include <gtest/gtest.h>

#include "AppGui.h"
#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "test_system_util.h"

namespace file_dialogs_test {

// Windows need the widget application, made before any test draws (drawing alone would make a
// plain one).
class WindowsFirst : public ::testing::Environment {
 public:
  void SetUp() override { QEnsureApplication(); }
};
const auto* const g_windowsFirst = ::testing::AddGlobalTestEnvironment(new WindowsFirst);

std::vector<std::pair<CString, DWORD>> g_answers;  // name and filter index, one per question
size_t g_nAsked = 0;
std::vector<int> g_boxAnswers;
std::vector<CString> g_boxTexts;

// Each question takes the next answer. When they run out the dialog is cancelled, so one that
// keeps reopening ends instead of looping.
BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD& index) {
  if (g_nAsked >= g_answers.size()) return FALSE;
  files = {g_answers[g_nAsked].first};
  index = g_answers[g_nAsked].second;
  ++g_nAsked;
  return TRUE;
}

// Answers are used from the front. With none left the reply is No, so an unexpected overwrite
// question is never agreed to.
int Box(const CString& text, UINT, UINT) {
  g_boxTexts.push_back(text);
  const int n = g_boxAnswers.empty() ? IDNO : g_boxAnswers.front();
  if (!g_boxAnswers.empty()) g_boxAnswers.erase(g_boxAnswers.begin());
  return n;
}

// Installs both hooks and the scripted answers for one block and undoes them at its end. The
// answers live in globals, so two scopes must not overlap.
struct Scope {
  PFN_MESSAGE_BOX old;
  Scope(std::vector<std::pair<CString, DWORD>> answers, std::vector<int> boxes) : old(SetMessageBoxHook(&Box)) {
    g_answers = std::move(answers);
    g_nAsked = 0;
    g_boxAnswers = std::move(boxes);
    g_boxTexts.clear();
    CFileDialog::s_pfnAnswer = &Answer;
  }
  ~Scope() {
    CFileDialog::s_pfnAnswer = nullptr;
    SetMessageBoxHook(old);
  }
};

// The entries stand in the order of the types in kFilter. Filter indexes count from 1, so index 2
// is the second entry, "*.pro".
const CStringArray& Extensions() {
  static CStringArray a;
  if (a.IsEmpty()) {
    a.Add(u"*.vlk");
    a.Add(u"*.pro");
  }
  return a;
}

const WCHAR* const kFilter = u"Surfaces (*.vlk)|*.vlk|Profiles (*.pro)|*.pro||";

}  // namespace file_dialogs_test

using namespace file_dialogs_test;

TEST(FileDialogs, ExportAppendsTheExtensionOfTheChosenType) {
  systest::ScratchDir dir;
  struct Case {
    const char* typed;
    DWORD index;
    const char* expected;
  } cases[] = {
      {"name", 2, "name.pro"},
      {"name", 1, "name.vlk"},
      {"name.txt", 2, "name.txt"},  // an extension of another type is kept
      {"name", 3, "name"},          // a type without extension
  };
  // A type's extension is added only to a name without one: "name" with index 2 becomes
  // "name.pro", while "name.txt" stays. Index 3 is past the two types and adds nothing.
  for (const Case& c : cases) {
    Scope scope({{dir.wide(c.typed), c.index}}, {});
    CKXFileSaveDialog dlg(kFilter, OFN_ENABLESIZING | OFN_HIDEREADONLY, Extensions(), dir.wide(""), nullptr);
    ASSERT_EQ(IDOK, dlg.DoModal()) << c.typed;
    EXPECT_EQ(dir.wide(c.expected), dlg.GetPathWithExtension()) << c.typed << " " << c.index;
    EXPECT_TRUE(g_boxTexts.empty());
  }
  CKXFileSaveDialog unshown(kFilter, 0, Extensions(), nullptr, nullptr);
  // Index 0 lies before the first type and must give an empty extension, not an access in front of
  // the array.
  unshown.m_ofn.nFilterIndex = 0;
  EXPECT_EQ(CString(), unshown.GetDefaultExtension());
}

TEST(FileDialogs, AnExistingTargetAsksAndNoKeepsTheDialogOpen) {
  systest::ScratchDir dir;
  systest::WriteFileBytes(dir.native("old.vlk"), "keep");
  // The user types "old" (type 1): asked, answers No; types it again: asked, answers Yes.
  Scope scope({{dir.wide("old"), 1}, {dir.wide("old"), 1}}, {IDNO, IDYES});
  CKXFileSaveDialog dlg(kFilter, OFN_HIDEREADONLY, Extensions(), dir.wide(""), nullptr);
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(2u, g_nAsked);
  ASSERT_EQ(2u, g_boxTexts.size());
  // The question names "old.vlk" though the user typed "old": the extension is added before the
  // check for an existing file, or this file would be missed.
  EXPECT_EQ(dir.wide("old.vlk") + u" already exists.\nDo you want to overwrite it ?", g_boxTexts[0]);
  EXPECT_EQ(dir.wide("old.vlk"), dlg.GetPathWithExtension());
  EXPECT_EQ("keep", systest::ReadFileBytes(dir.native("old.vlk")));  // the dialog writes nothing
}

TEST(FileDialogs, SaveAsSetsTheCompressionLevelToOne) {
  for (bool bAccept : {true, false}) {
    // An empty list of answers makes the first question a Cancel, so the second pass tests a
    // dialog that is given up.
    Scope scope(bAccept ? std::vector<std::pair<CString, DWORD>>{{u"/data/doc", 1}}
                        : std::vector<std::pair<CString, DWORD>>{},
                {});
    CCompressionFileDialog dlg(u"Documents (*.qrl)|*.qrl||", OFN_OVERWRITEPROMPT, u"qrl", nullptr, nullptr);
    dlg.m_nMinLevel = 0;
    dlg.m_nMaxLevel = 9;
    dlg.m_nCompressionLevel = 7;
    EXPECT_EQ(bAccept ? IDOK : IDCANCEL, dlg.DoModal());
    // Accepting changes 7 to 1 although both lie within the range 0 to 9; Cancel leaves the 7.
    EXPECT_EQ(bAccept ? 1 : 7, dlg.m_nCompressionLevel);
    if (bAccept) {
      EXPECT_EQ(CString(u"/data/doc.qrl"), dlg.GetPathName());
    }
  }
}
