// The running program answers imaging's questions from its active document and its file dialog: the
// palette menus, palette files and picture saving reach the user's document, not nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FileDialog.h"
#include "KXDocument.h"
#include "KXPalette.h"
#include "StandardColors.h"
#include "program_child.h"

namespace program_imaging_host_test {

// Paths that Answer hands to the next file dialog; an empty list plays a cancelled dialog.
std::vector<CString> g_answer;
DWORD g_filter = 0;

// The list is read at the moment of the call, so Body turns a cancel into an answer by filling
// g_answer, with the hook left installed.
BOOL Answer(CFileDialog* pDlg, std::vector<CString>& files, DWORD& /*nFilterIndex*/) {
  g_filter = pDlg->m_ofn.nFilterIndex;
  if (g_answer.empty()) return FALSE;
  files = g_answer;
  return TRUE;
}

void Body(CApplication& app, const std::string& folder) {
  CKXDocument* doc = app.GetActiveDocument();
  // A non-zero exit code fails the parent's ExitedWithCode(0) before the null document is used.
  if (!doc) std::_Exit(4);
  CKXPalette* first = nullptr;
  // An exception here leaves first null, so the report prints first=0 and the child goes on to the
  // file checks.
  try {
    first = GetPaletteAt(0);
  } catch (...) {
  }
  std::fprintf(stderr, "palette list: document's=%d first=%d version=%d\n",
               GetImagingHost()->GetActivePaletteList() == &doc->m_Palettes, first && first == doc->m_Palettes[0],
               GetImagingHost()->GetActiveDocumentFormatVersion() == doc->GetDocumentFormatVersion());

  CFileDialog::s_pfnAnswer = &Answer;
  g_answer.clear();
  // Without a palette the fallbacks are TRUE here and FALSE for the save, both the opposite of the
  // expected cancelled=0 and saved=1.
  const BOOL cancelled = first ? first->SaveToFile(CString(), nullptr) : TRUE;
  const CString path = CString::FromUtf8((folder + "/Mine.qpl").c_str());
  g_answer = {path};
  const BOOL saved = first ? first->SaveToFile(CString(), nullptr) : FALSE;
  CFileDialog::s_pfnAnswer = nullptr;
  std::fprintf(stderr, "palette file: cancelled=%d saved=%d written=%d\n", cancelled, saved,
               std::filesystem::exists(folder + "/Mine.qpl") ? 1 : 0);
}

}  // namespace program_imaging_host_test

TEST(ProgramImagingHost, PalettesAndFileNamesComeFromTheActiveDocumentAndTheFileDialog) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace program_imaging_host_test;
  const std::string registry = program_child::Folder("quorlands-imaging-host-", "run");
  // The optional prefix before each expected line lets other stderr output come first.
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { Body(app, registry); }),
              testing::ExitedWithCode(0),
              "(.*\n)?palette list: document's=1 first=1 version=1\n"
              "(.*\n)?palette file: cancelled=0 saved=1 written=1\n");
  std::filesystem::remove_all(registry);
}
