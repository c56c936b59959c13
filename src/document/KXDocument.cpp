#include "KXDocument.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "Archive.h"
#include "Clipboard.h"
#include "ComputationContext.h"
#include "Exceptions.h"
#include "File.h"
#include "FileSystem.h"
#include "ControlItem.h"
#include "DC.h"
#include "DocPagesInfo.h"
#include "DocumentHeader.h"
#include "DocWindows.h"
#include "KXObject.h"
#include "KXPalette.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "Operator.h"
#include "PrintDlg.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StatisticsFiles.h"
#include "VelkBridge.h"
#include "WinApp.h"
#include "resource.h"

IMPLEMENT_SERIAL(CKXDocument, COleDocument, 1)

namespace {
// The page view's message that generates the population's results again.
constexpr UINT kMsgRegenerateStatResults = WM_USER + 17;

int ProfileInt(const WCHAR* pszSection, const WCHAR* pszEntry, int nDefault) {
  return static_cast<int>(ShellGetProfileInt(pszSection, pszEntry, nDefault));
}

// "Wendrel clipboard format " and a new GUID, "%d-%d-..." of its parts.
// The archive bytes of a parameter list: the lists are written back to the profile only when they
// changed (writing the profile is slow, and unchanged lists write what it holds already).
std::vector<BYTE> ListBytes(CParamList& list) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    list.Serialize(ar);
    ar.Close();
  }
  const size_t n = static_cast<size_t>(file.GetLength());
  return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + n);
}

CString NewClipboardFormatName() {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  const std::uint64_t a = gen(), b = gen();
  CString name;
  name.Format(u"Wendrel clipboard format %d-%d-%d-%d-%d-%d-%d-%d-%d-%d-%d", static_cast<int>(a & 0xFFFFFFFF),
              static_cast<int>((a >> 32) & 0xFFFF), static_cast<int>((a >> 48) & 0xFFFF),
              static_cast<int>(b & 0xFF), static_cast<int>((b >> 8) & 0xFF), static_cast<int>((b >> 16) & 0xFF),
              static_cast<int>((b >> 24) & 0xFF), static_cast<int>((b >> 32) & 0xFF),
              static_cast<int>((b >> 40) & 0xFF), static_cast<int>((b >> 48) & 0xFF),
              static_cast<int>((b >> 56) & 0xFF));
  return name;
}
}  // namespace

CKXDocument::CKXDocument() {
  RegisterDocumentServices(this, this);
  EnableCompoundFile();
  m_Bank.m_pDocument = this;
  m_Palettes.SetSize(DOCUMENT_PALETTE_SLOTS);
  CreateProfiler(ProfileInt(u"Profilers", u"Instrument", -1));
  m_nCompressionLevel = ProfileInt(u"Settings\\Compression", u"Compression Level", 1);
  if (m_nCompressionLevel < 0 || m_nCompressionLevel > 9) m_nCompressionLevel = 1;
  const int use = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, u"Settings\\MasterPage",
                                                     u"Use Master Page on New Document", 1);
  m_bUseMasterPage = use == 0 ? FALSE : TRUE;
  m_ParamListAux3D.Set2D(FALSE);
  m_ParamList3D.Set2D(FALSE);
  m_ParamList2D.Set2D(TRUE);
  m_ParamListAux3D.LoadFromProfile();
  m_ParamList3D.LoadFromProfile();
  m_ParamList2D.LoadFromProfile();
  m_listsAsLoaded = {ListBytes(m_ParamList3D), ListBytes(m_ParamList2D)};
  m_pResultManager = std::make_unique<CResultManager>(this);
  m_pAddonDefinitions = std::make_unique<CAddonDefinitions>();
}

CKXDocument::~CKXDocument() {
  if (ListBytes(m_ParamList3D) != m_listsAsLoaded[0]) m_ParamList3D.SaveToProfile();
  if (ListBytes(m_ParamList2D) != m_listsAsLoaded[1]) m_ParamList2D.SaveToProfile();
  m_Reserves.DeleteAll();
  m_MasterReserves.DeleteAll();
  m_StoredPageReserves.DeleteAll();
  DeletePalettes();
  if (m_pResultManager) m_pResultManager->RemoveExternalResults();
  delete m_pPagesInfo;
  m_pPagesInfo = nullptr;
  m_Bank.DeleteAll();
  m_SourceStudiables.DeleteAll();
  for (INT_PTR i = 0; i < m_PendingStudiables.GetSize(); ++i) delete m_PendingStudiables[i];
  // The manager tells frames of what it removes: it goes while the (now empty) lists still exist.
  m_pResultManager.reset();
  UnregisterDocumentServices(this);
}

PFN_USER_MESSAGE CKXDocument::GetMessageReceiver() const { return CurrentComputationContext().GetMessageReceiver(); }

void CKXDocument::DeletePalettes() {
  for (INT_PTR i = 0; i < m_Palettes.GetSize(); ++i) {
    delete m_Palettes[i];
    m_Palettes[i] = nullptr;
  }
  m_nPaletteCount = 0;
}

BOOL CKXDocument::OnNewDocument() {
  IDocumentWindows& w = DocWindows();
  SpyLogPrintf(u"INFOS: New document.\n");
  m_nNextReserveId = 1;
  m_sizeStoredPage = CSize(-1, -1);
  m_timeCreated = m_timeModified = CTime::GetCurrentTime();
  // The question about old 3-D studies is the next document's again, its answer too.
  m_bOld3DAsked = FALSE;
  m_bReplaceOld3D = TRUE;
  m_bBuiltByStressImport = FALSE;
  m_nClipboardFormat = static_cast<WORD>(RegisterClipboardFormat(NewClipboardFormatName()));

  if (!COleDocument::OnNewDocument()) return FALSE;

  // Printer: orientation, paper and printable size in millimetres.
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  if (GetPrinterDeviceDefaults(&pd)) {
    m_nOrientation = 1;
    m_nPaperSize = 9;
    const auto* dm = static_cast<const DEVMODE*>(GlobalLock(pd.hDevMode));
    if (dm) {
      m_nOrientation = static_cast<WORD>(dm->dmOrientation);
      m_nPaperSize = static_cast<WORD>(dm->dmPaperSize);
    }
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames));
    CDC dc;
    if (names) {
      const auto* text = reinterpret_cast<const WCHAR*>(names);
      dc.CreateIC(text + names->wDriverOffset, text + names->wDeviceOffset, text + names->wOutputOffset, dm);
    }
    if (dc.GetSafeHdc()) {
      m_sizePrinterPage = CSize(dc.GetDeviceCaps(HORZSIZE), dc.GetDeviceCaps(VERTSIZE));
      if (w.IsDebug()) {
        SpyLogPrintf(u"INFOS: GetDeviceCaps(HORZSIZE) = %d\n", m_sizePrinterPage.cx);
        SpyLogPrintf(u"INFOS: GetDeviceCaps(VERTSIZE) = %d\n", m_sizePrinterPage.cy);
      }
    } else {
      SpyLogPrintf(u"WARNING: NULL Printer DC in New Document.\n");
      m_sizePrinterPage = CSize(DEFAULT_PRINTABLE_WIDTH_MM, DEFAULT_PRINTABLE_HEIGHT_MM);
    }
    GlobalUnlock(pd.hDevMode);
    GlobalUnlock(pd.hDevNames);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
  } else {
    SpyLogPrintf(u"WARNING: no printer available\n");
    m_nOrientation = 1;
    m_nPaperSize = 9;
    m_sizePrinterPage = CSize(DEFAULT_PRINTABLE_WIDTH_MM, DEFAULT_PRINTABLE_HEIGHT_MM);
  }

  m_pAddonDefinitions = std::make_unique<CAddonDefinitions>();

  try {
    DeletePalettes();
    CreateDefaultPalettes(m_Palettes);
    m_nPaletteCount = 4;
    if (!m_bOpening) {
      const int n = std::min(w.GetApplicationPaletteCount(), DOCUMENT_PALETTE_SLOTS);
      for (int i = 4; i < n; ++i) {
        const CKXPalette* p = w.GetApplicationPalette(i);
        if (!p) continue;
        m_Palettes[i] = new CKXPalette(*p);
        ++m_nPaletteCount;
      }
    }
  } catch (...) {
    DeletePalettes();
    throw;
  }

  w.BankSetDocument(this);
  RecalcPageExtent(nullptr);
  CView* view = w.GetActivePageView(this);
  if (view) w.ScrollToTop(view);
  w.RedrawMainWindow();
  SetTitle(u"Untitled");
  SetModifiedFlag(FALSE);
  m_bLocked = FALSE;
  w.UpdateLockIcon(m_bLocked);
  delete m_pPagesInfo;
  m_pPagesInfo = nullptr;
  if (view) w.SetLastStudyCommand(view, 32900);
  m_strPassword.Empty();
  m_strStatPopulationFile.Empty();
  if (m_pResultManager) m_pResultManager->RemoveKinds9To12();
  SpyLogPrintf(u"INFOS: New document.\n");
  return TRUE;
}

BOOL CKXDocument::OnOpenDocument(LPCTSTR lpszPathName) {
  if (!lpszPathName) return FALSE;
  if (!IsDocumentFileName(lpszPathName)) {
    CString text;
    text.Format(LoadStringById(IDS_FILE_NOT_A_DOCUMENT).GetString(), lpszPathName);
    ShowMaskableMessageBox(text, MB_OK, TRUE);
    return FALSE;
  }
  // A FIFO, socket or device under a document's name: refused by name before anything opens it (a
  // FIFO would hold the open for good; the storage layer opens without blocking in any case).
  if (struct stat st; ::stat(QPathToNative(lpszPathName).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    CString text;
    text.Format(u"%s is not a regular file.", lpszPathName);
    ShowMaskableMessageBox(text, MB_OK, TRUE);
    return FALSE;
  }
  // The reading resets the open mode; what it was decides below whether the open changed the document.
  const int nModeAtOpen = m_nOpenMode;
  if (m_nOpenMode == OPEN_PLAIN) m_nOpenMode = OPEN_FILE;
  m_bOpening = TRUE;
  if (m_nOpenMode != OPEN_MERGE) OnNewDocument();
  // Into the recent-file list only once the file has been read (the template adds it then).
  SetPathName(lpszPathName, FALSE);
  m_bSerializeOK = TRUE;
  m_bReservesReplaced = FALSE;
  const BOOL bRead = COleDocument::OnOpenDocument(lpszPathName);
  if (m_nOpenMode == OPEN_FILE) m_nOpenMode = OPEN_PLAIN;
  if (!bRead) {
    m_nFormatVersion = CURRENT_DOCUMENT_FORMAT_VERSION;
    if (m_nOpenMode != OPEN_MERGE) OnNewDocument();
    m_bOpening = FALSE;
    // The emptied document must not take the unread file's name: a Save would write it over the file.
    SetPathName(u"", FALSE);
    SetTitle(u"Untitled");
    return FALSE;
  }
  CFileStatus status;
  if (CFile::GetStatus(lpszPathName, status)) {
    m_timeCreated = status.m_ctime;
    m_timeModified = m_bSerializeOK ? status.m_mtime : CTime::GetCurrentTime();
  }
  IDocumentWindows& w = DocWindows();
  w.BankRefreshList();
  UpdateViewsAndBars(nullptr, HINT_ALL, nullptr);
  m_bOpening = FALSE;
  // Frames the reading replaced differ from the file: that mark stays, so closing asks to save them.
  SetModifiedFlag(nModeAtOpen == OPEN_TEMPLATE_DIALOGS || nModeAtOpen == OPEN_DIALOGS || !m_bSerializeOK ||
                  m_bReservesReplaced);
  w.UpdateLockIcon(m_bLocked);
  // The population this document names lacks results files: asked, then generated by the page view
  // once this open is over. Documents opened by that generation do not ask again.
  if (m_pResultManager && m_pResultManager->IsStatisticsLoaded() && !m_strStatPopulationFile.IsEmpty() &&
      !IsPopulationCheckPaused() && !IsAllStatDocumentHaveExportedResults(m_strStatPopulationFile, *m_pResultManager) &&
      ShowMaskableMessageBoxById(IDS_GENERATING_STATISTICS, MB_OKCANCEL | MB_ICONQUESTION, TRUE) != IDCANCEL) {
    if (CView* view = w.GetActivePageView(this)) view->PostMessage(kMsgRegenerateStatResults);
  }
  return TRUE;
}

void CKXDocument::DeleteContents() {
  IDocumentWindows& w = DocWindows();
  CView* view = w.GetActivePageView(this);
  if (view) {
    w.ClearReferencedReserves(view);
    if (CReserveList* undo = w.GetUndoList(view)) undo->DeleteAll();
  }
  if (m_nOpenMode == OPEN_MERGE) return;
  m_Reserves.DeleteAll();
  m_MasterReserves.DeleteAll();
  m_StoredPageReserves.DeleteAll();
  if (view) w.SetCurrentReserve(view, nullptr);
  m_bMasterPageMode = FALSE;
  m_nPageCount = 1;
  m_nNextBankId = 1;
  m_pCurrentStudiable = nullptr;
  m_bReservesCopied = FALSE;
  RecalcPageExtent(nullptr);
  DeleteUnusedStudiables();
  SetModifiedFlag(FALSE);
  COleDocument::DeleteContents();
}

BOOL CKXDocument::CanCloseFrame(CFrameWnd*) {
  IDocumentWindows& w = DocWindows();
  CView* view = w.GetActivePageView(this);
  if (view) w.ActivateCurrentReserve(view, FALSE);
  const BOOL bMaster = m_bMasterPageMode;
  if (bMaster) OnNormalPage();
  if (!SaveModified()) {
    if (bMaster) OnMasterPage();
    if (view) w.ActivateCurrentReserve(view, TRUE);
    return FALSE;
  }
  return TRUE;
}

BOOL CKXDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  // No one answers in an automated run: the command file or batch decides what becomes of the document.
  IDocumentWindows& w = DocWindows();
  if (!CanShowMessageBoxes() || m_bRunningCommandFile || w.GetUserMode() == 3) return TRUE;
  CView* view = w.GetActivePageView(this);
  if (view) w.ActivateCurrentReserve(view, FALSE);
  // The document is saved (and left) with its normal page, as closing its frame does.
  const BOOL bMaster = m_bMasterPageMode;
  if (bMaster) OnNormalPage();
  CString name = GetPathName();
  if (name.IsEmpty())
    name = GetTitle();
  else
    name = name.Mid(std::max(name.ReverseFind(u'/'), name.ReverseFind(u'\\')) + 1);
  CString prompt = LoadStringById(AFX_IDP_ASK_TO_SAVE);
  prompt.Replace(u"%1", name);
  BOOL bGoOn = TRUE;
  switch (MessageBoxText(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION, 0)) {
    case IDYES: bGoOn = SaveInPlace(); break;
    case IDCANCEL: bGoOn = FALSE; break;
    default: break;  // No
  }
  if (!bGoOn) {
    if (bMaster) OnMasterPage();
    if (view) w.ActivateCurrentReserve(view, TRUE);
  }
  return bGoOn;
}

void RegisterDocumentClasses() {
  static CRuntimeClass* const classes[] = {RUNTIME_CLASS(CKXDocument), RUNTIME_CLASS(CBankItem),
                                           RUNTIME_CLASS(CBankList),   RUNTIME_CLASS(CReserve),
                                           RUNTIME_CLASS(CResList),    RUNTIME_CLASS(COperator),
                                           RUNTIME_CLASS(CControlItem), RUNTIME_CLASS(CPageInfo),
                                           RUNTIME_CLASS(CDocPagesInfo)};
  AfxRegisterClasses(classes);
  // The preview's item class comes after the document's own: it holds the name "CControlItem" until
  // a reader makes its own class current (each reader does, before it reads).
  EnsureClassRegistered(&KXSpecial::CControlItem::classCControlItem);
}
