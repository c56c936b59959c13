// "Import from BMP": a bitmap file read and turned into a studiable of the bank through the picture
// import and its settings question.
#include <algorithm>

#include "CmdUI.h"
#include "DIB.h"
#include "FileDialogs.h"
#include "ImageImport.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "MessageBoxes.h"
#include "afxres.h"
#include "resource.h"

// Asks for a bitmap file, loads it into a CDIB and has ImportImageAsStudiable build a studiable
// from it. A cancel, a failed load or a failed import ends the run before the bank is touched. The
// new studiable gets its name and path first, then enters the bank, then the views are told.
void CKXDocument::OnImportFromBmp() {
  CString filter = LoadStringById(IDS_FILTER_BMP_IMPORT) + u"|";
  CWnd* parent = nullptr;
  if (void* pos = GetFirstViewPosition()) parent = GetNextView(pos);
  CCustomFileDialog dlg(filter, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLESIZING, TRUE, nullptr, nullptr, parent,
                        FALSE, FALSE, CUSTOM_FILE_PLAIN);
  if (dlg.DoModal() != IDOK) return;
  CString path = dlg.GetPathName();
  if (CString(path).MakeUpper().Find(u".BMP") < 0) path += u".bmp";
  CDIB dib;
  if (!dib.LoadBitmapFile(path)) {
    ShowMaskableMessageBoxById(AFX_IDP_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION, TRUE);
    return;
  }
  CKXObject* studiable = nullptr;
  if (ImportImageAsStudiable(&dib, studiable, parent) != 1 || !studiable) {
    // The pointer starts null, so this delete is harmless when the import made nothing.
    delete studiable;
    return;
  }
  // For C:\pics\a.bmp the last separator is at 7 and Mid(8) gives a.bmp; with no separator both
  // searches give -1 and the whole path is kept.
  const int slash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
  studiable->SetName(path.Mid(slash + 1));
  studiable->SetFilePath(path);
  AddToBank(nullptr, studiable, TRUE);
  UpdateViewsAndBars(nullptr, HINT_STUDIABLE_INSERTED, studiable);
}

void CKXDocument::OnUpdateImportFromBmp(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_bMasterPageMode); }
