/*
 * Shows a document's pages in a scrolling window: it converts between page and client coordinates,
 * scrolls in steps, keeps the selection and the active frame, and switches between the document
 * and screen interfaces. Commands arrive through the message map, while changes in the document
 * arrive in OnUpdate, where the hint number tells what happened and the hint object which frame,
 * list or studiable is meant. Frames are held here by plain pointers, so one that goes away has to
 * pass through ForgetReserve. The surrounding application is reached through one host pointer,
 * which may be null and is tested before use.
 */
#include "KXView.h"
#include "KXMenu.h"

#include <algorithm>
#include <cstdlib>

#include "BankItem.h"
#include "CmdUI.h"
#include "DC.h"
#include "GLWnd.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "KXToolTipCtrl.h"
#include "MsgMap.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "Reserve.h"
#include "SpyLog.h"
#include "StatisticsFiles.h"
#include "resource.h"
#include "ViewDropTarget.h"
#include "Utilities.h"

#ifndef WM_SETTINGCHANGE
// Supplies the message number where the platform headers don't define the name, so that the map
// entry can use it.
#define WM_SETTINGCHANGE 0x001A
#endif

namespace {
// One host serves all views. The pointer is only borrowed: nothing here deletes it, so the host
// must outlive its use or be reset to null.
IPageViewHost* g_pPageViewHost = nullptr;
// These names are visible in this file only; a sender elsewhere has to use the same offsets from
// WM_USER.
constexpr UINT kMsgRecallOperator = WM_USER + 16;
constexpr UINT kMsgRegenerateStatResults = WM_USER + 17;
}  // namespace

void SetPageViewHost(IPageViewHost* pHost) { g_pPageViewHost = pHost; }
IPageViewHost* GetPageViewHost() { return g_pPageViewHost; }

// Map entries are tried from the top and the first that fits takes the command, so a single
// command must stand before a range that contains its number. What no entry takes goes on to the
// map of CKXScrollView.
IMPLEMENT_DYNCREATE(CKXView, CKXScrollView)

BEGIN_MESSAGE_MAP(CKXView, CKXScrollView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_DROPFILES()
ON_MESSAGE(WM_SETTINGCHANGE, &CKXView::OnSettingChange)
ON_MESSAGE(kMsgRecallOperator, &CKXView::OnRecallOperator)
ON_MESSAGE(kMsgRegenerateStatResults, &CKXView::OnRegenerateStatResults)
ON_COMMAND(ID_FILE_PRINT, &CKXView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CKXView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CKXView::OnFilePrintPreview)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, &CKXView::OnUpdateFilePrint)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, &CKXView::OnUpdateFilePrint)
// translation tools
ON_COMMAND(ID_REBUILD_TRANSLATIONS, &CKXView::OnRebuildTranslations)
ON_COMMAND(ID_IMPORT_TRANSLATIONS, &CKXView::OnImportTranslations)
ON_COMMAND(ID_DETECT_NEW_RESOURCES, &CKXView::OnDetectNewResources)
ON_COMMAND(ID_EXPORT_TRANSLATIONS, &CKXView::OnExportTranslations)
ON_COMMAND(ID_CHECK_TRANSLATIONS, &CKXView::OnCheckTranslations)
ON_UPDATE_COMMAND_UI(ID_REBUILD_TRANSLATIONS, &CKXView::OnUpdateTranslationTool)
ON_UPDATE_COMMAND_UI(ID_IMPORT_TRANSLATIONS, &CKXView::OnUpdateTranslationTool)
ON_UPDATE_COMMAND_UI(ID_DETECT_NEW_RESOURCES, &CKXView::OnUpdateTranslationTool)
ON_UPDATE_COMMAND_UI(ID_EXPORT_TRANSLATIONS, &CKXView::OnUpdateTranslationTool)
ON_COMMAND(ID_EDIT_COPY, &CKXView::OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, &CKXView::OnEditCut)
ON_COMMAND(ID_EDIT_PASTE, &CKXView::OnEditPaste)
ON_COMMAND(ID_EDIT_CLEAR, &CKXView::OnEditClear)
ON_COMMAND(ID_EDIT_DELETE_FRAMES, &CKXView::OnDeleteReserves)
ON_COMMAND(ID_EDIT_UNDO, &CKXView::OnUndo)
ON_COMMAND(ID_DUPLICATE_RESERVES, &CKXView::OnDuplicate)
ON_COMMAND(ID_OLE_INSERT_NEW, &CKXView::OnInsertOleObject)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CKXView::OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CKXView::OnUpdateEditCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CKXView::OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CKXView::OnUpdateDeleteReserves)
ON_UPDATE_COMMAND_UI(ID_EDIT_DELETE_FRAMES, &CKXView::OnUpdateDeleteReserves)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CKXView::OnUpdateUndo)
ON_UPDATE_COMMAND_UI(ID_DUPLICATE_RESERVES, &CKXView::OnUpdateDuplicate)
ON_COMMAND(ID_ALLOW_EDITING, &CKXView::OnLockDocument)
ON_UPDATE_COMMAND_UI(ID_ALLOW_EDITING, &CKXView::OnUpdateLockDocument)
ON_COMMAND(ID_SWITCH_USER_MODE, &CKXView::OnSwitchUserMode)
ON_COMMAND(ID_USER_PRODUCTION_MODE, &CKXView::OnSwitchUserMode)
ON_COMMAND(ID_AUTHOR_NORMAL_MODE, &CKXView::OnSwitchUserMode)
ON_UPDATE_COMMAND_UI(ID_SWITCH_USER_MODE, &CKXView::OnUpdateSwitchUserMode)
ON_UPDATE_COMMAND_UI(ID_USER_PRODUCTION_MODE, &CKXView::OnUpdateUserModeItem)
ON_UPDATE_COMMAND_UI(ID_AUTHOR_NORMAL_MODE, &CKXView::OnUpdateUserModeItem)
// Before the frame-command range, which holds 42000.
ON_COMMAND(ID_APPEND_PAGE, &CKXView::OnAppendPage)
ON_UPDATE_COMMAND_UI(ID_APPEND_PAGE, &CKXView::OnUpdateAppendOrInsertPage)
ON_COMMAND(ID_GOTO_PAGE, &CKXView::OnGotoPage)
ON_COMMAND(ID_INSERT_PAGE, &CKXView::OnInsertPage)
ON_COMMAND(ID_REMOVE_PAGES, &CKXView::OnRemovePages)
ON_COMMAND(ID_REMOVE_THIS_PAGE, &CKXView::OnRemoveThisPage)
ON_UPDATE_COMMAND_UI(ID_INSERT_PAGE, &CKXView::OnUpdateAppendOrInsertPage)
ON_UPDATE_COMMAND_UI(ID_GOTO_PAGE, &CKXView::OnUpdateSeveralPages)
ON_UPDATE_COMMAND_UI(ID_REMOVE_PAGES, &CKXView::OnUpdateSeveralPages)
ON_UPDATE_COMMAND_UI(ID_REMOVE_THIS_PAGE, &CKXView::OnUpdateSeveralPages)
ON_COMMAND_RANGE(ID_DISPLAY_MENU, ID_DISPLAY_MENU, &CKXView::OnToggleWindowPart)
ON_COMMAND_RANGE(ID_DISPLAY_WINDOW_TITLE, ID_DISPLAY_WINDOW_TITLE, &CKXView::OnToggleWindowPart)
ON_COMMAND_RANGE(ID_DISPLAY_WINDOW_BORDERS, ID_DISPLAY_WINDOW_BORDERS, &CKXView::OnToggleWindowPart)
ON_UPDATE_COMMAND_UI(ID_DISPLAY_MENU, &CKXView::OnUpdateWindowPart)
ON_UPDATE_COMMAND_UI(ID_DISPLAY_WINDOW_TITLE, &CKXView::OnUpdateWindowPart)
ON_UPDATE_COMMAND_UI(ID_DISPLAY_WINDOW_BORDERS, &CKXView::OnUpdateWindowPart)
ON_COMMAND(ID_TOGGLE_FULL_SCREEN, &CKXView::OnToggleFullScreen)
ON_COMMAND(ID_DEFINE_POPULATIONS_SOURCE, &CKXView::OnDefinePopulationsSource)
ON_UPDATE_COMMAND_UI(ID_DEFINE_POPULATIONS_SOURCE, &CKXView::OnUpdatePopulationsSource)
ON_COMMAND(ID_APPLY_ANALYSIS_TO_POPULATION, &CKXView::OnApplyAnalysisToPopulation)
ON_UPDATE_COMMAND_UI(ID_APPLY_ANALYSIS_TO_POPULATION, &CKXView::OnUpdatePopulationsSource)
ON_COMMAND(ID_TEST_SEGMENTATION, &CKXView::OnTestSegmentation)
ON_UPDATE_COMMAND_UI(ID_TEST_SEGMENTATION, &CKXView::OnUpdateAlwaysEnabled)
ON_COMMAND(ID_SET_VERTICAL_SCALE, &CKXView::OnSetVerticalScale)
ON_COMMAND(ID_NORMALIZE_IMAGE, &CKXView::OnNormalizeImage)
ON_UPDATE_COMMAND_UI(ID_NORMALIZE_IMAGE, &CKXView::OnUpdateNormalizeImage)
ON_UPDATE_COMMAND_UI(ID_SET_VERTICAL_SCALE, &CKXView::OnUpdateSetVerticalScale)
ON_COMMAND(ID_SAVE_AS_MINI_MACRO, &CKXView::OnSaveAsMiniMacro)
ON_COMMAND(ID_MANAGE_MINI_MACROS, &CKXView::OnManageMiniMacros)
ON_COMMAND(ID_EXECUTE_COMMAND_FILE, &CKXView::OnExecuteCommandFile)
ON_UPDATE_COMMAND_UI(ID_SAVE_AS_MINI_MACRO, &CKXView::OnUpdateAlwaysEnabled)
ON_UPDATE_COMMAND_UI(ID_MANAGE_MINI_MACROS, &CKXView::OnUpdateAlwaysEnabled)
ON_COMMAND(ID_EXPORT_RESULTS_NEW_FILE, &CKXView::OnExportResultsNewFile)
ON_COMMAND(ID_EXPORT_RESULTS_CURRENT_FILE, &CKXView::OnExportResultsCurrentFile)
ON_UPDATE_COMMAND_UI(ID_EXPORT_RESULTS_NEW_FILE, &CKXView::OnUpdateExportResultsNewFile)
ON_UPDATE_COMMAND_UI(ID_EXPORT_RESULTS_CURRENT_FILE, &CKXView::OnUpdateExportResultsCurrentFile)
ON_COMMAND(ID_EXPORT_RESERVE_IMAGE, &CKXView::OnFileExportInBitmapFormat)
ON_UPDATE_COMMAND_UI(ID_EXPORT_RESERVE_IMAGE, &CKXView::OnUpdateFileExportInBitmapFormat)
ON_COMMAND(ID_OPEN_STUDIABLE, &CKXView::OnOpenStudiable)
ON_UPDATE_COMMAND_UI(ID_OPEN_STUDIABLE, &CKXView::OnUpdateOpenStudiable)
ON_COMMAND(ID_SAVE_STUDIABLE, &CKXView::OnSaveStudiable)
ON_UPDATE_COMMAND_UI(ID_SAVE_STUDIABLE, &CKXView::OnUpdateSaveStudiable)
ON_COMMAND(ID_EDIT_SELECT_ALL, &CKXView::OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, &CKXView::OnUpdateEditSelectAll)
ON_COMMAND_RANGE(ID_RESERVE_SHUFFLE_UP, ID_RESERVE_SEND_TO_BACK, &CKXView::OnOrderCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_RESERVE_SHUFFLE_UP, ID_RESERVE_SEND_TO_BACK, &CKXView::OnUpdateOrderCommand)
ON_COMMAND(ID_RESERVE_RETRIEVE_DEFAULTS, &CKXView::OnRetrieveDefaultSettings)
ON_COMMAND(ID_RESERVE_SAVE_SETTINGS, &CKXView::OnSaveToolbarSettings)
ON_UPDATE_COMMAND_UI(ID_RESERVE_RETRIEVE_DEFAULTS, &CKXView::OnUpdateReserveSettings)
ON_UPDATE_COMMAND_UI(ID_RESERVE_SAVE_SETTINGS, &CKXView::OnUpdateReserveSettings)
ON_COMMAND(ID_USE_MAGNETIC_GRID, &CKXView::OnUseMagneticGrid)
ON_UPDATE_COMMAND_UI(ID_USE_MAGNETIC_GRID, &CKXView::OnUpdateUseMagneticGrid)
ON_COMMAND(ID_EDIT_EMPTY_CLIPBOARD, &CKXView::OnEmptyClipboard)
ON_UPDATE_COMMAND_UI(ID_EDIT_EMPTY_CLIPBOARD, &CKXView::OnUpdateEmptyClipboard)
ON_COMMAND(ID_CLOSE_INPLACE_ITEM, &CKXView::OnCancelEditSrvr)
ON_COMMAND_RANGE(ID_MINI_MACRO_FIRST, ID_MINI_MACRO_LAST, &CKXView::OnMiniMacro)
ON_UPDATE_COMMAND_UI_RANGE(ID_NO_MINI_MACRO, ID_MINI_MACRO_LAST, &CKXView::OnUpdateMiniMacro)
ON_COMMAND_RANGE(ID_STUDY_FIRST, ID_STUDY_LAST, &CKXView::OnNewStudy)
ON_UPDATE_COMMAND_UI_RANGE(ID_STUDY_FIRST, ID_STUDY_LAST, &CKXView::OnUpdateNewStudy)
ON_COMMAND_RANGE(ID_ILLUSTRATION_FIRST, ID_ILLUSTRATION_LAST, &CKXView::OnNewIllustration)
ON_UPDATE_COMMAND_UI_RANGE(ID_ILLUSTRATION_FIRST, ID_ILLUSTRATION_LAST, &CKXView::OnUpdateNewIllustration)
ON_COMMAND_RANGE(ID_STATISTICS_FIRST, ID_STATISTICS_LAST, &CKXView::OnNewStatistics)
ON_UPDATE_COMMAND_UI_RANGE(ID_STATISTICS_FIRST, ID_STATISTICS_LAST, &CKXView::OnUpdateNewStatistics)
ON_COMMAND(ID_PASTE_AS_BITMAP, &CKXView::OnPasteAsBitmap)
ON_UPDATE_COMMAND_UI(ID_PASTE_AS_BITMAP, &CKXView::OnUpdatePasteAsBitmap)
ON_COMMAND(ID_DELETE_UNUSED_STUDIABLES, &CKXView::OnDeleteUnusedStudiables)
ON_UPDATE_COMMAND_UI(ID_DELETE_UNUSED_STUDIABLES, &CKXView::OnUpdateBankEdit)
ON_COMMAND(ID_RENAME_STUDIABLE, &CKXView::OnRenameStudiable)
ON_UPDATE_COMMAND_UI(ID_RENAME_STUDIABLE, &CKXView::OnUpdateBankEdit)
ON_COMMAND(ID_DELETE_STUDIABLE, &CKXView::OnDeleteStudiable)
ON_UPDATE_COMMAND_UI(ID_DELETE_STUDIABLE, &CKXView::OnUpdateBankEdit)
ON_COMMAND(ID_RESERVE_PROPERTIES, &CKXView::OnReserveProperties)
ON_UPDATE_COMMAND_UI(ID_RESERVE_PROPERTIES, &CKXView::OnUpdateReserveProperties)
ON_COMMAND(ID_PALETTE_MANAGER, &CKXView::OnPaletteManager)
ON_UPDATE_COMMAND_UI(ID_PALETTE_MANAGER, &CKXView::OnUpdatePaletteManager)
ON_COMMAND(ID_PAGES_INFO, &CKXView::OnPagesInfo)
ON_UPDATE_COMMAND_UI(ID_PAGES_INFO, &CKXView::OnUpdateAlwaysEnabled)
ON_COMMAND_RANGE(ID_DOCUMENT_MODE, ID_DOCUMENT_MODE, &CKXView::OnInterfaceMode)
ON_COMMAND_RANGE(ID_SCREEN_MODE, ID_SCREEN_MODE, &CKXView::OnInterfaceMode)
ON_UPDATE_COMMAND_UI(ID_DOCUMENT_MODE, &CKXView::OnUpdateInterfaceMode)
ON_UPDATE_COMMAND_UI(ID_SCREEN_MODE, &CKXView::OnUpdateInterfaceMode)
ON_COMMAND_RANGE(ID_DISPLAY_TOOLBAR, ID_DISPLAY_STATUS_BAR, &CKXView::OnFrameOption)
ON_UPDATE_COMMAND_UI_RANGE(ID_DISPLAY_TOOLBAR, ID_DISPLAY_STATUS_BAR, &CKXView::OnUpdateFrameOption)
ON_COMMAND_RANGE(ID_TOPMOST, ID_TOPMOST, &CKXView::OnFrameOption)
ON_UPDATE_COMMAND_UI(ID_TOPMOST, &CKXView::OnUpdateFrameOption)
// Frame commands; the reserve command route goes in front of this entry.
ON_COMMAND_RANGE(ID_RESERVE_FIRST, ID_RESERVE_LAST, &CKXView::OnReserveCommand)
ON_COMMAND_RANGE(ID_OP_FIRST, ID_OP_LAST, &CKXView::OnNewOperator)
ON_UPDATE_COMMAND_UI_RANGE(ID_OP_FIRST, ID_OP_LAST, &CKXView::OnUpdateNewOperator)
ON_COMMAND_RANGE(ID_BANK_ITEM_FIRST, ID_BANK_ITEM_LAST, &CKXView::OnBankCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_BANK_ITEM_FIRST, ID_BANK_ITEM_LAST, &CKXView::OnUpdateBankCommand)
ON_COMMAND_RANGE(ID_OP_ADDON_FIRST, ID_OP_ADDON_LAST, &CKXView::OnNewOperator)
ON_UPDATE_COMMAND_UI_RANGE(ID_OP_ADDON_FIRST, ID_OP_ADDON_LAST, &CKXView::OnUpdateNewOperator)
ON_COMMAND_RANGE(ID_ADDON_CALL_FIRST, ID_EXTERNAL_CALL_LAST, &CKXView::OnAddonCall)
ON_UPDATE_COMMAND_UI_RANGE(ID_ADDON_CALL_FIRST, ID_EXTERNAL_CALL_LAST, &CKXView::OnUpdateAddonCall)
ON_COMMAND_RANGE(KX_FIRST_AUTO_COMMAND, KX_FIRST_AUTO_COMMAND + 999, &CKXView::OnReserveCommand)
ON_UPDATE_COMMAND_UI_RANGE(KX_FIRST_AUTO_COMMAND, KX_FIRST_AUTO_COMMAND + 999, &CKXView::OnUpdateReserveRange)
ON_COMMAND_RANGE(ID_RESERVE_FIRST, ID_RESERVE_LAST, &CKXView::OnReserveRange)
ON_UPDATE_COMMAND_UI_RANGE(ID_RESERVE_FIRST, ID_RESERVE_LAST, &CKXView::OnUpdateReserveRange)
END_MESSAGE_MAP()

CKXView::CKXView()
    : m_pSelection(new CReserveList),
      m_pRemoved(new CReserveList),
      m_nFiveMillimetres(SaturatedLong(96 * 5 / 25.4)),
      m_pToolTip(new CKXToolTipCtrl),
      m_pDropTarget(new CViewOleDropTarget),
      m_pGLWnd(new CGLWnd) {}

// The removed list owns its frames and deletes them with itself; the selection only refers to
// frames, so just the list object is freed.
CKXView::~CKXView() {
  if (m_nScrollTimer && m_hWnd) KillTimer(kSmoothScrollTimer);
  delete m_pToolTip;
  m_pToolTip = nullptr;
  delete m_pDropTarget;
  m_pDropTarget = nullptr;
  delete m_pGLWnd;
  m_pGLWnd = nullptr;
  m_pRemoved->DeleteAll();
  delete m_pRemoved;
  delete m_pSelection;
}

// Gives null when no document is attached or it is of another class, which is why callers test the
// result.
CKXDocument* CKXView::GetDocument() const { return dynamic_cast<CKXDocument*>(m_pDocument); }

BOOL CKXView::PreCreateWindow(CREATESTRUCT& cs) {
  // Keeps the painting of the page out of the areas its child windows cover.
  cs.style |= WS_CLIPCHILDREN;
  return CKXScrollView::PreCreateWindow(cs);
}

// Returning -1 makes the window creation fail, so a view without its tooltip window is never
// shown.
int CKXView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CKXScrollView::OnCreate(lpcs) == -1) return -1;
  if (!m_pToolTip->Create(this, 0x63)) {
    SpyLogWrite(CString(u"ERROR: CKXView::OnCreate(), unable to create the tooltip window.\n"));
    return -1;
  }
  m_pToolTip->AddTool(this, u"");
  DragAcceptFiles(TRUE);
  // The tooltip, the file drops and the drop target all need a window, so they are set up here and
  // not in the constructor.
  m_pDropTarget->Register(this);
  ModifyStyle(0, WS_CLIPCHILDREN);
  return 0;
}

// The lock and the host must both permit editing. Without a host the lock alone decides, and
// without a document the answer is FALSE.
BOOL CKXView::IsEditable() const {
  const CKXDocument* doc = GetDocument();
  IPageViewHost* host = GetPageViewHost();
  return doc && !doc->m_bLocked && (!host || host->IsCommandAllowed(ID_ALLOW_EDITING));
}

// Gives the scroll view the page extent plus a margin on both sides of each direction. One page of
// scrolling is the client size and one line a tenth of it: a client of 1000 by 700 scrolls by
// lines of 100 and 70.
void CKXView::SetScrollSizesForDocument() {
  const CKXDocument* doc = GetDocument();
  CSize total(0, 0);
  // The screen interface's page is the client area itself: no margins, so no bar comes and takes
  // from the client the page was measured on.
  IPageViewHost* host = GetPageViewHost();
  const int mx = host && host->IsScreenMode() ? 0 : 2 * kMarginX, my = host && host->IsScreenMode() ? 0 : 2 * kMarginY;
  // With no document or a negative extent the total stays zero and there is nothing to scroll.
  if (doc && doc->m_sizeExtent.cx >= 0 && doc->m_sizeExtent.cy >= 0)
    total = CSize(doc->m_sizeExtent.cx + mx, doc->m_sizeExtent.cy + my);
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  SetScrollSizes(MM_TEXT, total, client.Size(), CSize(client.Width() / 10, client.Height() / 10));
}

void CKXView::OnSize(UINT nType, int cx, int cy) {
  CKXScrollView::OnSize(nType, cx, cy);
  IPageViewHost* host = GetPageViewHost();
  // In document mode the scroll range follows each resize. In screen mode it is cleared once;
  // while the total is zero, further resizes leave it alone.
  if (!host || !host->IsScreenMode()) {
    SetScrollSizesForDocument();
  } else if (m_totalDev != CSize(0, 0)) {
    // The screen interface measures its page on the client area next: no bar may take from it
    // until the new extent comes back (hint 8).
    SetScrollSizes(MM_TEXT, CSize(0, 0), CSize(cx, cy), CSize(cx / 10, cy / 10));
  }
}

LRESULT CKXView::OnSettingChange(WPARAM, LPARAM) {
  // The extent is measured before the repaint is asked for, so the page is drawn at its new size.
  if (CKXDocument* doc = GetDocument()) doc->RecalcPageExtent(nullptr);
  Invalidate(TRUE);
  return 0;
}

LRESULT CKXView::OnRecallOperator(WPARAM wParam, LPARAM) {
  CKXDocument* doc = GetDocument();
  IPageViewHost* host = GetPageViewHost();
  // The bank selection is read when the message arrives, not when it was sent, so the operator
  // goes with what is selected by then.
  if (doc && host) doc->RecallOperator(host->GetSelectedBankIndex(), static_cast<BOOL>(wParam));
  return 0;
}

LRESULT CKXView::OnRegenerateStatResults(WPARAM, LPARAM) {
  CKXDocument* doc = GetDocument();
  IPageViewHost* host = GetPageViewHost();
  // Posted by an open that a running generation may still be dispatching behind: that one goes on alone.
  // An open writes every document's results again, not only the missing ones.
  if (doc && host && !IsPopulationCheckPaused())
    host->RegenerateStatPopulationResults(doc->GetStatPopulationFile(), FALSE);
  return 0;
}

void CKXView::OnCancelEditSrvr() {
  // No OLE item is edited in place by this view's frames yet: only the capture is ended.
  ReleaseCapture();
}

void CKXView::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kSmoothScrollTimer) {
    OnSmoothScrollStep();
    return;
  }
  // A timer whose id lies in the frame command range acts as that command on the active frame, and
  // the document counts as modified only when the frame reports TRUE. With no active frame the
  // tick is dropped and not handed to the base class.
  if (nIDEvent >= ID_RESERVE_FIRST && nIDEvent <= ID_RESERVE_LAST) {
    if (m_pActiveReserve && m_pActiveReserve->OnCommand(static_cast<UINT>(nIDEvent)))
      if (CKXDocument* doc = GetDocument()) doc->SetModifiedFlag(TRUE);
    return;
  }
  CKXScrollView::OnTimer(nIDEvent);
}

// ---- coordinates ----

CPoint CKXView::PageToClient(CPoint point) const {
  // At scroll position zero the page starts one margin inside the client. Scrolled down by 300,
  // page y 500 lands at 200 + kMarginY.
  const CPoint s = GetDeviceScrollPosition();
  return CPoint(point.x + kMarginX - s.x, point.y + kMarginY - s.y);
}

// The exact inverse of PageToClient: at an unchanged scroll position a point converted there and
// back is the same.
CPoint CKXView::ClientToPage(CPoint point) const {
  const CPoint s = GetDeviceScrollPosition();
  return CPoint(point.x + s.x - kMarginX, point.y + s.y - kMarginY);
}

// Swapped corners are put in order here, whereas ClientToPageRect keeps them as they come.
CRect CKXView::PageToClientRect(const CRect& rect) const {
  CRect r(PageToClient(rect.TopLeft()), PageToClient(rect.BottomRight()));
  r.NormalizeRect();
  return r;
}

CRect CKXView::ClientToPageRect(const CRect& rect) const {
  return CRect(ClientToPage(rect.TopLeft()), ClientToPage(rect.BottomRight()));
}

// Ten pixels inside the visible corner, in page coordinates, so the origin follows the scrolling.
CPoint CKXView::GetDefaultFrameOrigin() const { return ClientToPage(CPoint(10, 10)); }

// ---- pages and scrolling ----

int CKXView::GetCurrentPage() const {
  // Page numbers start at 1; -1 means there is no document or no page height to divide by.
  const CKXDocument* doc = GetDocument();
  if (!doc || doc->m_nPageHeight <= 0) return -1;
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  const CRect page = ClientToPageRect(client);
  // Above the first page the top is negative, because of the margin, and counts as page 1.
  const int b = std::max(page.top, LONG(0)) / doc->m_nPageHeight;
  // The bottom of page b + 1, in client coordinates.
  const int bottom = PageToClient(CPoint(0, (b + 1) * doc->m_nPageHeight)).y;
  // The page at the top gives way to the next once its bottom lies above 45 percent of the client
  // height. With pages of 1000 and a client of 600 the limit is 270: a top at page y 800 puts the
  // bottom at 200, so page 2 is current; a top at 700 puts it at 300 and page 1 stays.
  if (bottom < client.Height() * 45 / 100 && b + 1 < doc->m_nPageCount) return b + 2;
  // The last page has no next one to give way to, and a document without pages still reports 1.
  return std::min(b + 1, std::max(doc->m_nPageCount, 1));
}

void CKXView::GoToPage(int nPage) {
  const CKXDocument* doc = GetDocument();
  if (!doc) return;
  // Numbers outside the document go to its first or last page, and an empty document counts as one
  // page.
  const int page = std::clamp(nPage, 1, std::max(doc->m_nPageCount, 1));
  // Page 3 of pages 1000 high scrolls to 2000, which leaves the margin above the page in view
  // unless the scroll range ends sooner.
  SmoothScrollTo(0, (page - 1) * doc->m_nPageHeight);
}

// Splits a distance into steps that grow as squares and shrink again in mirror order, so the
// scroll starts and ends gently. The steps add up to exactly the distance: 20 gives 1, 4, 5, 5, 4,
// 1. A distance of 0 gives two zero steps, and a negative one the same steps with the sign turned.
std::vector<int> CKXView::ComputeScrollSteps(int nDistance) {
  const int d = std::abs(nDistance);
  std::vector<int> half;
  int remainder = d;
  for (int k = 1;; ++k) {
    // The 50th step is 50 * 50 = 2500, and later ones stay there, so very long scrolls stop
    // speeding up.
    const int step = k > 50 ? 2500 : k * k;
    // Each step is used twice, once on the way up and once on the way down, so it is taken only if
    // something remains after both.
    if (remainder - 2 * step <= 0) break;
    half.push_back(step);
    remainder -= 2 * step;
  }
  std::vector<int> steps(half);
  // The rest goes into two middle steps, the second taking the odd pixel: 7 becomes 1, 2, 3, 1.
  steps.push_back(remainder / 2);
  steps.push_back(remainder - remainder / 2);
  steps.insert(steps.end(), half.rbegin(), half.rend());
  if (nDistance < 0)
    for (int& s : steps) s = -s;
  return steps;
}

// Moves the view to a scroll position, at once or through the timer. The animated case only
// prepares the step tables; OnSmoothScrollStep does the moving.
void CKXView::SmoothScrollTo(int x, int y, BOOL bImmediate) {
  const CKXDocument* doc = GetDocument();
  // Where the extent is one page wide, the scroll goes to the left edge whatever x was asked for.
  if (doc && doc->m_nPageWidth == doc->m_sizeExtent.cx) x = 0;
  // One still under way ends here, whatever this one is: its steps left would carry the view on past
  // where it is now sent.
  if (m_nScrollTimer && m_hWnd) KillTimer(kSmoothScrollTimer);
  m_nScrollTimer = 0;
  m_nScrollStepIndex = m_nScrollStepCount = 0;
  m_scrollStepsX.clear();
  m_scrollStepsY.clear();
  // Without a window there is no timer to carry the steps, so the position is set directly, as it
  // is when animation is switched off.
  if (bImmediate || !GetPreferences().m_AutoplacePrefs.m_bAnimatedScroll || !m_hWnd) {
    ScrollToClamped(x, y);
    return;
  }
  const CPoint from = GetDeviceScrollPosition();
  const int dx = x - from.x, dy = y - from.y;
  const int length = std::max(std::abs(dx), std::abs(dy));
  // Already there: no timer is started for steps of zero.
  if (length == 0) return;
  // A scroll started during another starts again at the first step of its own tables.
  m_scrollStepsX = ComputeScrollSteps(dx);
  m_scrollStepsY = ComputeScrollSteps(dy);
  // The longer table sets the number of ticks; the direction with the shorter one arrives earlier
  // and then adds 0.
  m_nScrollStepCount = static_cast<int>(std::max(m_scrollStepsX.size(), m_scrollStepsY.size()));
  m_nScrollStepIndex = 0;
  m_nScrollTimer = SetTimer(kSmoothScrollTimer, 10, nullptr);
}

// Takes one step per tick, starting from the scroll position as it is now. Each table holds
// differences, not targets, so a step may be neither left out nor run twice if the view is to
// arrive where it was sent.
void CKXView::OnSmoothScrollStep() {
  if (m_nScrollStepIndex < m_nScrollStepCount) {
    const size_t i = static_cast<size_t>(m_nScrollStepIndex);
    const int sx = i < m_scrollStepsX.size() ? m_scrollStepsX[i] : 0;
    const int sy = i < m_scrollStepsY.size() ? m_scrollStepsY[i] : 0;
    const CPoint at = GetDeviceScrollPosition();
    ScrollToClamped(at.x + sx, at.y + sy);
    ++m_nScrollStepIndex;
  }
  // Tested after the index has moved on, so the tick that makes the last step also stops the timer
  // and clears the tables.
  if (m_nScrollStepIndex >= m_nScrollStepCount) {
    KillTimer(kSmoothScrollTimer);
    m_nScrollTimer = 0;
    m_nScrollStepIndex = m_nScrollStepCount = 0;
    m_scrollStepsX.clear();
    m_scrollStepsY.clear();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
}

// With bDoScroll FALSE the call only asks whether scrolling is possible, so the page pane and the
// window are left alone.
BOOL CKXView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
  if (!CKXScrollView::OnScrollBy(sizeScroll, bDoScroll)) return FALSE;
  if (bDoScroll) {
    if (IPageViewHost* host = GetPageViewHost()) {
      const CKXDocument* doc = GetDocument();
      host->UpdatePagePane(GetCurrentPage(), doc ? doc->m_nPageCount : 0);
    }
    // Paints at once instead of waiting for the queue to empty, so the page keeps up with quick
    // successive steps.
    UpdateWindow();
  }
  return TRUE;
}

void CKXView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
  CKXScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
  if (bActivate && m_hWnd) Invalidate(TRUE);
}

// ---- document ----

void CKXView::OnInitialUpdate() {
  // A view can be initialised more than once, so drag state, frame pointers and both lists are
  // cleared before the base class sends its first update.
  m_nDragMode = 0;
  m_pPressedReserve = nullptr;
  m_pActiveReserve = nullptr;
  m_pSelection->RemoveAll();
  // These frames are deleted, whereas emptying the selection just above only drops pointers.
  m_pRemoved->DeleteAll();
  m_nPendingDropDown = 0;
  SetScrollSizesForDocument();
  // Called once the active frame is null, so the toolbar isn't built for a frame of an earlier
  // document.
  if (IPageViewHost* host = GetPageViewHost()) host->UpdateToolBarForReserve(this);
  GetClipCursor(&m_rectClipBefore);
  // Both saved positions start at the present top left corner, in page coordinates; hint 12 uses
  // them up in turn.
  m_ptSavedPage[0] = m_ptSavedPage[1] = ClientToPage(CPoint(0, 0));
  m_pPrintDeactivated = nullptr;
  CKXScrollView::OnInitialUpdate();
}

// Clears the view's references to a frame without deleting it, after which its owner may do so. A
// new member that points at a frame has to be cleared here too, or it would be left dangling.
void CKXView::ForgetReserve(CReserve* pReserve) {
  if (!pReserve) return;
  if (POSITION pos = m_pSelection->Find(pReserve)) m_pSelection->RemoveAt(pos);
  if (m_pActiveReserve == pReserve) m_pActiveReserve = nullptr;
  if (m_pPressedReserve == pReserve) m_pPressedReserve = nullptr;
  if (m_pPrintDeactivated == pReserve) m_pPrintDeactivated = nullptr;
}

void CKXView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  IPageViewHost* host = GetPageViewHost();
  CKXDocument* doc = GetDocument();
  // The casts give null when the hint object is of another kind, so each case can tell which sort
  // of object it was sent.
  auto* reserve = dynamic_cast<CReserve*>(pHint);
  // A reserve list comes as the typed list the document keeps (it adds no member).
  auto* list = static_cast<CReserveList*>(dynamic_cast<CResList*>(pHint));
  switch (lHint) {
    case 0:
      if (m_hWnd) Invalidate(FALSE);
      break;
    case 1:
      InvalidateReserve(reserve);
      break;
    case 2:
      if (reserve) {
        // The area is invalidated while the frame can still be used; afterwards the view no longer
        // refers to it.
        InvalidateReserve(reserve);
        ForgetReserve(reserve);
      }
      break;
    case 3:
      DeactivateActiveReserve();
      break;
    case 4: {
      // Without a list of its own the hint means the current selection.
      const CReserveList* which = list ? list : m_pSelection;
      for (POSITION pos = which->GetHeadPosition(); pos;) InvalidateReserve(which->GetNext(pos));
      break;
    }
    case 5:
      // The selection itself is passed over here, since ForgetReserve would take entries out of
      // the very list being walked.
      if (list && list != m_pSelection) {
        for (POSITION pos = list->GetHeadPosition(); pos;) {
          CReserve* r = list->GetNext(pos);
          InvalidateReserve(r);
          ForgetReserve(r);
        }
      }
      break;
    case 6:
      // No OLE frame is drawn by the view itself yet: the page is redrawn.
      if (m_hWnd) Invalidate(FALSE);
      break;
    case 7:
      // Starts over from the top of the document: the selected frames are redrawn while the list
      // still names them, then all frame pointers are dropped and the bank is read again.
      if (m_hWnd) ScrollToClamped(0, 0);
      RedrawSelection();
      m_pSelection->RemoveAll();
      m_pActiveReserve = m_pPressedReserve = nullptr;
      m_nLastStudyCommand = -1;
      if (host) host->RefreshBank(doc);
      if (m_hWnd) Invalidate(TRUE);
      break;
    case 8:
      // The new scroll range is set before the views and bars are updated, so they work with the
      // new extent.
      SetScrollSizesForDocument();
      if (doc) doc->UpdateViewsAndBars(nullptr, 0, nullptr);
      break;
    case 9:
    case 10:
      if (host) host->RefreshBank(doc);
      break;
    case 11:
      if (host) host->RefreshBank(doc);
      // A studiable loaded into the document opens its display study, once, in its first view.
      if (auto* studiable = dynamic_cast<CKXObject*>(pHint); studiable && doc) {
        // GetNextView moves the position on and returns the view it stood at, so the comparison is
        // true in the document's first view only.
        auto first = doc->GetFirstViewPosition();
        if (first && doc->GetNextView(first) == this) {
          // Counts places in the bank from 0, so a studiable held by the third item is passed on
          // with index 2.
          int index = 0;
          for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos; ++index)
            if (static_cast<CBankItem*>(doc->m_Bank.GetNext(pos))->m_pStudiable == studiable) {
              AddDefaultStudy(studiable, index);
              break;
            }
        }
      }
      break;
    case 12:
      RedrawSelection();
      m_pSelection->RemoveAll();
      DeactivateActiveReserve();
      if (host) host->UpdateToolBarForReserve(this);
      // Returns to the first saved height and keeps the horizontal position. The second saved
      // position then moves up, so the next hint 12 goes there unless new ones are stored in
      // between.
      if (m_hWnd) ScrollToClamped(GetDeviceScrollPosition().x, m_ptSavedPage[0].y);
      m_ptSavedPage[0] = m_ptSavedPage[1];
      if (m_hWnd) Invalidate(TRUE);
      break;
    default:
      break;
  }
  (void)pSender;
}

// Does the work that no message triggers. The jobs are tried in order, and one that returns TRUE
// keeps the later ones from running in this call.
BOOL CKXView::OnIdleUpdate() {
  if (!m_hWnd) return FALSE;
  // A mouse held still at the edge sends no more moves, so the last one is repeated with the
  // button and the present Shift state to keep the drag going.
  if (m_nDragMode != 0 && IsOnClientEdge(m_ptLastClient)) {
    const UINT flags = MK_LBUTTON | (GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0);
    OnMouseMove(flags, m_ptLastClient);
    return TRUE;
  }
  CPoint cursor;
  GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  const int shift = GetKeyState(VK_SHIFT) < 0 ? 1 : 0;
  // Over the text being edited a change of Shift is neither acted on nor stored, so it is noticed
  // once the cursor leaves that frame.
  const bool overActiveText = m_pActiveReserve && m_pActiveReserve->HasTextEditor() &&
                              m_pActiveReserve->m_rect.PtInRect(ClientToPage(cursor));
  // Pressing Shift moves no mouse, so the cursor shape is refreshed here, and only when the key
  // has changed since the last look.
  if (!overActiveText && shift != m_nShiftState) {
    m_nShiftState = shift;
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(cursor) && m_nDragMode == 0) UpdateHoverCursor(shift ? MK_SHIFT : 0, cursor);
  }
  // A frame that defers work during a drag of its own (the slices' results) does it now.
  if (m_pActiveReserve && m_pActiveReserve->OnIdleUpdate()) return TRUE;
  return CGLWnd::StepAnimations();
}

// ---- interface modes ----

// A drag in progress ends as if released where it stands and a frame in in-place editing is
// deactivated (its text kept), so that a mode switch loses nothing the user was doing.
void CKXView::EndEditForModeSwitch() {
  // The button release is played only if this window holds the capture; one held by another window
  // is left alone.
  if (m_hWnd && ::GetCapture() == m_hWnd) OnLButtonUp(0, m_ptLastClient);
  DeactivateActiveReserve();
}

void CKXView::SwitchToScreenMode() {
  IPageViewHost* host = GetPageViewHost();
  if (!host) return;
  // Read before anything changes, because the extent and the client area are different afterwards
  // and the page could no longer be told from the scroll position.
  const int current = GetCurrentPage();
  const int mode = host->GetUserMode();
  // User mode 1 becomes 6, and 2 to 4 become 5; other modes stay. SwitchToDocumentMode turns 6
  // into 1 and 5 into 2, so a user who came from 3 returns in 2.
  if (mode == 1)
    host->SetUserMode(6);
  else if (mode >= 2 && mode <= 4)
    host->SetUserMode(5);
  // Has to precede the extent and scroll size calls below, as the margins depend on the host's
  // screen mode.
  host->SetScreenMode(TRUE);
  EndEditForModeSwitch();
  host->UpdateToolBarForReserve(this);
  // The bank window and the menu change before the extent is computed, because the screen page is
  // measured on the client area they leave.
  if (host->IsBankWindowVisible()) host->ShowBankWindow(FALSE);
  host->ReloadMainMenu();
  if (CKXDocument* doc = GetDocument()) {
    doc->RecalcPageExtent(nullptr);
    SetScrollSizesForDocument();
    // The new layout may have fewer pages, and the page read above is -1 without a page height;
    // both end inside the valid range.
    const int page = std::clamp(current, 1, std::max(1, doc->m_nPageCount));
    if (m_hWnd) SmoothScrollTo(0, (page - 1) * doc->m_nPageHeight);
  }
  if (m_hWnd) Invalidate();
}

// Undoes SwitchToScreenMode, but doesn't look for the page shown before: the scroll range is set
// anew and the view redrawn.
void CKXView::SwitchToDocumentMode() {
  IPageViewHost* host = GetPageViewHost();
  if (!host) return;
  const int mode = host->GetUserMode();
  if (mode == 6)
    host->SetUserMode(1);
  else if (mode == 5)
    host->SetUserMode(2);
  host->SetScreenMode(FALSE);
  EndEditForModeSwitch();
  host->UpdateToolBarForReserve(this);
  if (CKXDocument* doc = GetDocument()) doc->RecalcPageExtent(nullptr);
  host->ReloadMainMenu();
  // The bank comes back only if the profile value is 1, so one the user keeps closed stays closed.
  if (host->GetProfileBankVisible() == 1 && !host->IsBankWindowVisible()) host->ShowBankWindow(TRUE);
  // Comes after the menu and the bank window, since it reads the client size they have just
  // changed.
  SetScrollSizesForDocument();
  if (m_hWnd) Invalidate();
}
