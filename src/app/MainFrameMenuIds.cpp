// "[debug] Export menu IDs ...": the reference file for whoever writes a menu customisation file.
#include "Application.h"
#include "CustomMenus.h"
#include "FileDialog.h"
#include "MainFrame.h"
#include "MessageBoxes.h"

// Asks for a target file, starting from the one chosen last, and writes the menu id table there.
// The choice is stored before writing, so it is remembered even if the export fails; cancelling
// changes nothing.
void CMainFrame::OnExportMenuIds() {
  CApplication* app = GetApplication();
  if (!app) return;
  const CString start = app->GetProfileString(u"Debug", u"LastExportMenuIDsFileByDialog", u"");
  CFileDialog dlg(FALSE, u"txt", start, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  u"Text file (*.txt)|*.txt|All files (*.*)|*.*||", this);
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  app->WriteProfileString(u"Debug", u"LastExportMenuIDsFileByDialog", path);
  if (!WriteMenuConfiguration(GetMenuIdTable(), path)) AfxMessageBox(u"Erreurs à l'export des ids !", MB_ICONERROR);
}
