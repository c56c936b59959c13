// The imaging host of the running program: palettes and format version of the active document, and
// the file dialogs that palette and picture saving ask for. It takes the picture-import host's place.
#pragma once

#include "LoadQuestionsHost.h"

class CProgramImagingHost : public CImageImportHost {
 public:
  CKXPaletteArray* GetActivePaletteList() override;
  int GetActiveDocumentFormatVersion() override;
  BOOL AskFileName(BOOL bSave, const CString& strFilter, const CString& strDefaultExt, CString& strInitialDir,
                   int& nFilterIndex, CString& strPath, CWnd* pParent) override;

  static void Install();
  static void Remove();
};
