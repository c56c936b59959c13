// "Open a Studiable...": studiable files chosen in the open dialog are loaded into the bank.
#include "Array.h"
#include "CmdUI.h"
#include "KXDocument.h"
#include "KXView.h"
#include "LoadDispatcher.h"
#include "MessageBoxes.h"
#include "PageViewHost.h"
#include "SpyLog.h"
#include "afxres.h"
#include "resource.h"

namespace {

constexpr UINT kEditDocumentCommand = 50145;

BOOL IsAllowed(UINT nID) {
  IPageViewHost* host = GetPageViewHost();
  return host ? host->IsCommandAllowed(nID) : TRUE;
}

}  // namespace

void CKXView::OnOpenStudiable() {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  int formatId = -1;
  CString extension;
  CStringArray paths;
  if (doc->OpenStudiableFiles(this, TRUE, &formatId, &extension, &paths, nullptr) != IDOK) return;
  // Refused files are told once at the end, each with the reason its reader gave.
  CString refused;
  for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
    CString path = paths[i];
    // A name typed without its extension is tried once with the chosen type's.
    if (!IsImportableFile(path) && !extension.IsEmpty() && IsImportableFile(path + u"." + extension))
      path += u"." + extension;
    if (IsImportableFile(path)) {
      SpyLogPrintf(u"Opening studiable: %s\n", path.GetString());
      doc->LoadAndInsertSurface(path, formatId, nullptr);
    } else {
      SpyLogPrintf(u"ERROR when opening studiable: %s\n", paths[i].GetString());
      refused += u"\n" + DescribeLoadFailure(paths[i]);
    }
  }
  if (!refused.IsEmpty())
    ShowMaskableMessageBox(LoadStringById(AFX_IDP_FAILED_INVALID_FORMAT) + refused, MB_OK | MB_ICONEXCLAMATION, TRUE);
}

void CKXView::OnUpdateOpenStudiable(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  const BOOL editable = doc && !doc->m_bLocked && IsAllowed(kEditDocumentCommand);
  pCmdUI->Enable(IsAllowed(ID_OPEN_STUDIABLE) && doc && !doc->m_bMasterPageMode && editable);
}
