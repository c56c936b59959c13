// Apply a Template in a started program: the command's enabling, the current sources replayed
// through a saved document picked in the open dialog, and Cancel keeping the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BankItem.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "program_child.h"
#include "resource.h"

namespace apply_template_test {

std::vector<CString> g_answer;  // empty: the dialog is cancelled
// Stands in for the open dialog while s_pfnAnswer points here. FALSE is the Cancel answer, and
// otherwise the files in g_answer become the picked ones.
BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD&) {
  if (g_answer.empty()) return FALSE;
  files = g_answer;
  return TRUE;
}

// Gives the width of each bank item in list order, joined by commas, with -1 for an item that
// holds no studiable. The template's source is 10 wide and the new data 12, so "12" means that
// only the new data is in the bank.
std::string Bank(CKXDocument* doc) {
  std::string s;
  for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos;) {
    const CBankItem* item = doc->m_Bank.GetNext(pos);
    s += (s.empty() ? "" : ",") + std::to_string(item->m_pStudiable ? item->m_pStudiable->GetNx() : -1);
  }
  return s;
}

void Drive(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  // Must be read before the first AddToBank, as it is the empty-bank case.
  const int emptyBank = program_child::Enabled(frame, ID_APPLY_TEMPLATE);
  doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(10, 10), u"Template source"), TRUE);
  const int filled = program_child::Enabled(frame, ID_APPLY_TEMPLATE);
  doc->m_bMasterPageMode = TRUE;
  const int masterPage = program_child::Enabled(frame, ID_APPLY_TEMPLATE);
  doc->m_bMasterPageMode = FALSE;
  std::fprintf(stderr, "enabled: empty=%d filled=%d master=%d\n", emptyBank, filled, masterPage);

  const CString templatePath = CString::FromUtf8((folder + "/Template.qrl").c_str());
  frame->SendMessage(WM_COMMAND, ID_APPEND_PAGE);  // the template's mark: two pages
  // Exit code 3 fails the EXPECT_EXIT below, which accepts only 0.
  if (!doc->OnSaveDocument(templatePath)) std::_Exit(3);
  doc->OnNewDocument();
  doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(12, 12), u"New data"), TRUE);
  CFileDialog::s_pfnAnswer = &Answer;
  g_answer.clear();
  // Cleared just before the command, so the modified=1 expected after Cancel is set while the
  // command runs and is not left over from AddToBank.
  doc->SetModifiedFlag(FALSE);
  frame->SendMessage(WM_COMMAND, ID_APPLY_TEMPLATE);
  std::fprintf(stderr, "cancel: pages=%d bank=%s modified=%d mode=%d sources=%d\n", doc->m_nPageCount, Bank(doc).c_str(), doc->IsModified() ? 1 : 0,
               doc->m_nOpenMode, static_cast<int>(doc->m_SourceStudiables.GetCount()));
  g_answer = {templatePath};
  frame->SendMessage(WM_COMMAND, ID_APPLY_TEMPLATE);
  CKXDocument* after = app.GetActiveDocument();
  // pages=2 can only come from the template and bank=12 only from the new data, so the two
  // together show the replay. renamed=1 means that the result does not carry the template's path.
  std::fprintf(stderr, "applied: same=%d pages=%d bank=%s modified=%d mode=%d sources=%d renamed=%d\n", after == doc, after->m_nPageCount,
               Bank(after).c_str(), after->IsModified() ? 1 : 0, after->m_nOpenMode,
               static_cast<int>(after->m_SourceStudiables.GetCount()), after->GetPathName() != templatePath);
  CFileDialog::s_pfnAnswer = nullptr;
}

}  // namespace apply_template_test

TEST(ApplyTemplate, TheCurrentSourcesAreReplayedThroughThePickedDocument) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-apply-template-", "run");
  // The (.*\n)* lets other stderr lines come between the first two reports, but "applied" must
  // follow "cancel" directly.
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { apply_template_test::Drive(app, registry); }),
              testing::ExitedWithCode(0),
              "enabled: empty=0 filled=1 master=0\n(.*\n)*"
              "cancel: pages=1 bank=12 modified=1 mode=0 sources=0\n"
              "applied: same=1 pages=2 bank=12 modified=1 mode=0 sources=0 renamed=1\n");
  std::filesystem::remove_all(registry);
}
