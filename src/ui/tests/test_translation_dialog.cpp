// The export dialog of the translation tables: its start in each interface language, its language
// buttons, the file chooser and what OK accepts.
#include <gtest/gtest.h>

#include "AppGui.h"
#include "FileDialog.h"
#include "TranslationExportationDlg.h"
#include "TranslationTestSupport.h"
#include "resource.h"

namespace {

// The order fixes the positions in the strings of Checked. A position is not a language number:
// English comes first here but is -1 in m_aLanguages.
const UINT kLanguageBoxes[] = {IDC_TRANSLATION_ENGLISH, IDC_TRANSLATION_FRENCH,   IDC_TRANSLATION_GERMAN,
                               IDC_TRANSLATION_ITALIAN, IDC_TRANSLATION_SPANISH,  IDC_TRANSLATION_JAPANESE,
                               IDC_TRANSLATION_CHINESE, IDC_TRANSLATION_POLISH};

// The checked language boxes, one letter each in the order above ("x" checked, "." not).
std::string Checked(CDialog& dlg) {
  std::string s;
  // German and English alone, for example, give "x.x.....".
  for (UINT id : kLanguageBoxes) s += dlg.IsDlgButtonChecked(id) == BST_CHECKED ? 'x' : '.';
  return s;
}

// The handle in lParam is 0, so the dialog has to recognise the button by its id.
void Click(CDialog& dlg, UINT nID) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), 0); }

class ExportDialog : public testing::Test {
 protected:
  void SetUp() override { QEnsureApplication(); }
  // Creates the dialog without a modal loop, so the test keeps control and can send it clicks. A
  // second call replaces the previous object, so its window should be destroyed first.
  void Open(int nLanguage) {
    m_dlg = std::make_unique<CTranslationExportationDlg>(u"/programs/QuorlandsExport.txt", nLanguage, nullptr);
    ASSERT_TRUE(m_dlg->Create(IDD_TRANSLATION_EXPORT, nullptr));
  }
  void TearDown() override {
    // A test may have destroyed the window already, or never opened one, so both pointer and
    // handle are checked.
    if (m_dlg && m_dlg->m_hWnd) m_dlg->DestroyWindow();
  }
  std::unique_ptr<CTranslationExportationDlg> m_dlg;
};

TEST_F(ExportDialog, StartsWithEveryLanguageInEnglishAndTheCurrentOneOtherwise) {
  struct Case {
    int language;
    const char* checked;
  } cases[] = {{kEnglishLanguage, "xxxxxxxx"}, {kFrench, "xx......"}, {kJapanese, ".....x.."}};
  for (const Case& c : cases) {
    Open(c.language);
    std::string expected = c.checked;
    // The Japanese case thus expects "x....x..", with English at position 0 and Japanese at 5.
    expected[0] = 'x';  // English is always among the current ones
    EXPECT_EQ(expected, Checked(*m_dlg)) << c.language;
    EXPECT_EQ(BST_CHECKED, m_dlg->IsDlgButtonChecked(IDC_TRANSLATION_COLUMN));
    EXPECT_EQ(BST_UNCHECKED, m_dlg->IsDlgButtonChecked(IDC_TRANSLATION_ONLY_TO_TRANSLATE));
    CString path;
    m_dlg->GetDlgItemText(IDC_TRANSLATION_PATH, path);
    EXPECT_EQ(CString(u"/programs/QuorlandsExport.txt"), path);
    m_dlg->DestroyWindow();
  }
}

TEST_F(ExportDialog, LanguageButtonsAndTheFileChooser) {
  Open(kGerman);
  EXPECT_EQ("x.x.....", Checked(*m_dlg));
  Click(*m_dlg, IDC_TRANSLATION_ALL_LANGUAGES);
  EXPECT_EQ("xxxxxxxx", Checked(*m_dlg));
  // Goes back from all eight boxes to the starting choice, English and the dialog's own language.
  Click(*m_dlg, IDC_TRANSLATION_CURRENT_LANGUAGE);
  EXPECT_EQ("x.x.....", Checked(*m_dlg));
  auto old = CFileDialog::s_pfnAnswer;
  // Answers the file chooser with one path and TRUE for accepted, so no window opens.
  CFileDialog::s_pfnAnswer = [](CFileDialog*, std::vector<CString>& files, DWORD&) {
    files = {u"/elsewhere/chosen.txt"};
    return TRUE;
  };
  Click(*m_dlg, IDC_TRANSLATION_CHANGE_PATH);
  // The hook is static and shared by all file dialogs, so it is put back before the checks, where
  // a failing one could leave the test early.
  CFileDialog::s_pfnAnswer = old;
  CString path;
  m_dlg->GetDlgItemText(IDC_TRANSLATION_PATH, path);
  EXPECT_EQ(CString(u"/elsewhere/chosen.txt"), path);
}

TEST_F(ExportDialog, OkNeedsOneLanguageWithTheTranslateColumnAndTwoWithout) {
  // The translate column makes one language enough; without it two are needed. The accepted
  // languages come out in ascending order, not in the order of checking: Polish, English, German
  // give -1, 2, 7.
  struct Case {
    bool column;
    std::vector<UINT> boxes;
    const char16_t* message;  // null: accepted
    std::vector<int> languages;
  } cases[] = {
      {true, {}, u"Il faut sélectionner au moins une langue", {}},
      {false, {IDC_TRANSLATION_POLISH}, u"Il faut sélectionner au moins deux langues", {}},
      {true, {IDC_TRANSLATION_POLISH}, nullptr, {7}},
      {false, {IDC_TRANSLATION_POLISH, IDC_TRANSLATION_ENGLISH, IDC_TRANSLATION_GERMAN}, nullptr, {-1, 2, 7}},
  };
  for (const Case& c : cases) {
    Open(kEnglishLanguage);
    // Opening in English checks all eight boxes, so they are cleared before the case sets its own.
    for (UINT id : kLanguageBoxes) m_dlg->CheckDlgButton(id, BST_UNCHECKED);
    for (UINT id : c.boxes) m_dlg->CheckDlgButton(id, BST_CHECKED);
    m_dlg->CheckDlgButton(IDC_TRANSLATION_COLUMN, c.column ? BST_CHECKED : BST_UNCHECKED);
    m_dlg->CheckDlgButton(IDC_TRANSLATION_ONLY_TO_TRANSLATE, BST_CHECKED);
    // Must exist before OK is clicked, as it collects the texts of the message boxes that the
    // click brings up.
    CBoxScript boxes;
    Click(*m_dlg, IDOK);
    if (c.message) {
      ASSERT_EQ(1u, boxes.m_texts.size());
      EXPECT_EQ(CString(c.message), boxes.m_texts[0]);
      // A refused OK leaves no half-filled result behind.
      EXPECT_TRUE(m_dlg->m_aLanguages.empty());
    } else {
      EXPECT_TRUE(boxes.m_texts.empty());
      EXPECT_EQ(c.languages, m_dlg->m_aLanguages);
      EXPECT_EQ(c.column ? TRUE : FALSE, m_dlg->m_bTranslateColumn);
      EXPECT_TRUE(m_dlg->m_bOnlyToTranslate);
    }
    // An accepted OK may have closed the window already, so the handle is tested first.
    if (m_dlg->m_hWnd) m_dlg->DestroyWindow();
  }
}

}  // namespace
