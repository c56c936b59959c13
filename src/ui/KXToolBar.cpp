#include "KXToolBar.h"

#include "KXMenu.h"
#include "WinApp.h"

IMPLEMENT_DYNAMIC(CKXToolBar, CToolBar)

BOOL CKXToolBar::SetMenuIconFromToolbarResource(CMenu* pMenu, UINT nCommandId, UINT nToolbarId, UINT nButtonId) {
  CWinApp* app = AfxGetApp();
  CWnd* pMain = app ? app->m_pMainWnd : nullptr;
  if (!pMenu || !pMain || CommandToIndex(nCommandId) < 0 || GetImageList()->GetImageCount() <= 0) return FALSE;
  TPopupDesc* pDesc = GetMenuItemDesc(FALSE, nCommandId, pMenu);
  if (!pDesc) return FALSE;
  CKXToolBar loaded;
  BOOL bOk = FALSE;
  if (loaded.CreateEx(pMain, TBSTYLE_FLAT, 0x50002800, CRect(0, 0, 0, 0), 0xE800) && loaded.LoadToolBar(nToolbarId)) {
    const int nIndex = loaded.CommandToIndex(nButtonId);
    UINT nID = 0, nStyle = 0;
    int iImage = -1;
    if (nIndex >= 0) loaded.GetButtonInfo(nIndex, nID, nStyle, iImage);
    CImageList* pImages = loaded.GetImageList();
    if (iImage >= 0 && iImage < pImages->GetImageCount()) {
      if (HICON hIcon = pImages->ExtractIcon(iImage)) {
        SetDescIcon(pDesc, hIcon);
        bOk = TRUE;
      }
    }
  }
  if (loaded.m_hWnd) loaded.DestroyWindow();
  return bOk;
}
