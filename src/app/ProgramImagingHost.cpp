/*
 * Answers imaging requests from the application's current state: palettes and format version come
 * from the active document, looked up afresh at each call, and file names come from a file dialog.
 * Install puts one shared instance in the place of the current imaging host and remembers that
 * host; Remove puts it back and destroys the instance.
 */
#include "ProgramImagingHost.h"

#include <memory>

#include "AppGui.h"
#include "Application.h"
#include "FileDialog.h"
#include "KXDocument.h"

namespace {

std::unique_ptr<CProgramImagingHost> g_host;
// Not owned: the host that was current at Install, kept for Remove to restore.
IImagingHost* g_previous = nullptr;

CWnd* MainWindow() {
  CApplication* app = GetApplication();
  return app ? app->m_pMainWnd : nullptr;
}

CKXDocument* ActiveDocument() {
  CApplication* app = GetApplication();
  return app ? app->GetActiveDocument() : nullptr;
}

}  // namespace

CKXPaletteArray* CProgramImagingHost::GetActivePaletteList() {
  CKXDocument* doc = ActiveDocument();
  return doc ? &doc->m_Palettes : nullptr;
}

int CProgramImagingHost::GetActiveDocumentFormatVersion() {
  CKXDocument* doc = ActiveDocument();
  return doc ? doc->GetDocumentFormatVersion() : CImageImportHost::GetActiveDocumentFormatVersion();
}

BOOL CProgramImagingHost::AskFileName(BOOL bSave, const CString& strFilter, const CString& strDefaultExt,
                                      CString& strInitialDir, int& nFilterIndex, CString& strPath, CWnd* pParent) {
  // The dialog takes the extension without its dot.
  CString ext = strDefaultExt;
  if (!ext.IsEmpty() && ext[0] == u'.') ext = ext.Mid(1);
  // The dialog gets raw pointers into ext and name, so both are declared before it and outlive it.
  const CString name = strPath;
  CFileDialog dlg(!bSave, ext.IsEmpty() ? nullptr : ext.GetString(), name.IsEmpty() ? nullptr : name.GetString(),
                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, strFilter, pParent ? pParent : MainWindow());
  if (!strInitialDir.IsEmpty()) dlg.m_ofn.lpstrInitialDir = strInitialDir.GetString();
  if (nFilterIndex > 0) dlg.m_ofn.nFilterIndex = static_cast<DWORD>(nFilterIndex);
  // Cancelling leaves strPath, strInitialDir and nFilterIndex as the caller passed them.
  if (dlg.DoModal() != IDOK) return FALSE;
  strPath = dlg.GetPathName();
  strInitialDir = dlg.GetFolderPath();
  nFilterIndex = static_cast<int>(dlg.m_ofn.nFilterIndex);
  return TRUE;
}

void CProgramImagingHost::Install() {
  if (g_host) return;
  g_host = std::make_unique<CProgramImagingHost>();
  g_previous = SetImagingHost(g_host.get());
}

void CProgramImagingHost::Remove() {
  // A host installed later over this one stays in place.
  if (g_host && GetImagingHost() == g_host.get()) SetImagingHost(g_previous);
  g_host.reset();
  g_previous = nullptr;
}
