// The translation tools of the page view: rebuild from the languages' text files, import, export,
// and the comparison of the tables with the resource script.
#include "CmdUI.h"
#include "FileDialog.h"
#include "KXRCManagement.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "ShellState.h"
#include "TranslationExportationDlg.h"
#include "TranslationServices.h"
#include "WinApp.h"
#include "resource.h"

namespace {

const char16_t kScriptName[] = u"wendrel.rc";
const char16_t kSourceText[] = u"QuorlandsTranslations.txt";
const char16_t kImportSection[] = u"Dialogs\\Translations";
const char16_t kImportEntry[] = u"LastImportedFile";
// The export of every column into the source text: English, then each language but English.
const std::vector<int> kAllColumns = {-1, 0, 2, 3, 4, 5, 6, 7};

}  // namespace

void CKXView::OnRebuildTranslations() {
  if (CKXRCManagement* manager = GetTranslationManager()) manager->RebuildFromTextFiles();
}

// Imports a chosen text file into the tables, then offers to write all columns back to the source
// text.
void CKXView::OnImportTranslations() {
  CKXRCManagement* manager = GetTranslationManager();
  CWinApp* app = AfxGetApp();
  if (!manager || !app) return;
  CFileDialog dlg(TRUE, u"txt", app->GetProfileString(kImportSection, kImportEntry), OFN_HIDEREADONLY,
                  u"Fichiers RC (*.txt)|*.txt||", this);
  dlg.m_ofn.lpstrTitle = u"Nom du fichier de traductions :";
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  // Remembered before the import, so a file that fails to import is still proposed next time.
  app->WriteProfileString(kImportSection, kImportEntry, path);
  if (!manager->ImportAndSave(path)) return;
  // The name is added without a separator, so the folder must come with its trailing one.
  CString source = manager->GetTranslationsSourceFolder() + kSourceText;
  CString chosen = path;
  // The dialog's path may hold backslashes. They are turned into slashes so that it can match the
  // source path, and case is ignored.
  chosen.Replace(u'\\', u'/');
  // When the source text itself was imported, there is no need to offer to write it again.
  if (chosen.CompareNoCase(source) == 0) return;
  if (TranslationMessageBox(u"Sauvegarder le fichier ASCII SourceSafe ?", MB_YESNO) == IDYES)
    manager->ExportText(source, TRUE, kAllColumns, FALSE, TRUE);
}

void CKXView::OnDetectNewResources() {
  CKXRCManagement* manager = GetTranslationManager();
  if (!manager) return;
  BeginWaitCursor();
  manager->UpdateRcManagementWithRc(manager->GetSourcesFolder(), kScriptName);
  // Saved only after the update, so that what the script brought into the tables is kept.
  manager->Save(0);
  EndWaitCursor();
}

void CKXView::OnExportTranslations() {
  CKXRCManagement* manager = GetTranslationManager();
  // The document is only required to exist; the export reads nothing from it.
  if (!manager || !GetDocument()) return;
  CTranslationExportationDlg dlg(manager->GetProgramFolder() + u"QuorlandsExport.txt", g_nInterfaceLanguage, this);
  if (dlg.DoModal() != IDOK) return;
  // The message comes only after a successful export; on failure this method shows nothing.
  if (manager->ExportText(dlg.m_strPath, dlg.m_bTranslateColumn, dlg.m_aLanguages, dlg.m_bOnlyToTranslate, FALSE))
    TranslationMessageBox(u"Ressources exportées dans le fichier " + dlg.m_strPath, MB_OK);
}

void CKXView::OnCheckTranslations() {
  CKXRCManagement* manager = GetTranslationManager();
  if (!manager) return;
  BeginWaitCursor();
  // Compares only: unlike OnDetectNewResources, no save follows here.
  manager->CheckTranslationFile(manager->GetSourcesFolder(), kScriptName);
  EndWaitCursor();
}

// Always enabled; the commands themselves return at once when there is no manager.
void CKXView::OnUpdateTranslationTool(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }
