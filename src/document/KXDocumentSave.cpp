// How a document reaches its file: the save routine with its dialog and compression choice, and the
// path-name rules. Every save writes a new file beside the destination and renames it over it once
// complete, so a failure leaves the destination as it was.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "Archive.h"
#include "CmdUI.h"
#include "DocWindows.h"
#include "DocumentBackup.h"
#include "File.h"
#include "FileSystem.h"
#include "FileDialogs.h"
#include "KXBaseMatrix.h"
#include "KXDocument.h"
#include "KestlFolder.h"
#include "DocumentFile.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "SplitPath.h"
#include "SpyLog.h"
#include "StatisticsFiles.h"
#include "Storage.h"
#include "afxres.h"
#include "resource.h"

namespace {

// UTF-8 bytes of a UTF-16 unit sequence up to index nEnd (a surrogate pair counts 4).
size_t Utf8Bytes(const CString& s, int nEnd) {
  size_t n = 0;
  for (int i = 0; i < nEnd; ++i) {
    const WCHAR c = s[i];
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < nEnd) n += 4, ++i;
    else n += 3;
  }
  return n;
}

// A file the save can replace in place: it exists and is not read-only (else the dialog asks a name).
BOOL IsWritableFile(const CString& path) {
  if (path.IsEmpty()) return FALSE;
  const DWORD attr = GetFileAttributes(path);
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace

BEGIN_MESSAGE_MAP(CKXDocument, COleDocument)
ON_COMMAND(ID_FILE_SAVE, &CKXDocument::OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, &CKXDocument::OnFileSaveAs)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CKXDocument::OnUpdateFileSave)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CKXDocument::OnUpdateFileSaveAs)
ON_COMMAND(ID_MASTER_PAGE, &CKXDocument::OnMasterPage)
ON_COMMAND(ID_NORMAL_PAGE, &CKXDocument::OnNormalPage)
ON_UPDATE_COMMAND_UI(ID_MASTER_PAGE, &CKXDocument::OnUpdateMasterPage)
ON_UPDATE_COMMAND_UI(ID_NORMAL_PAGE, &CKXDocument::OnUpdateNormalPage)
ON_COMMAND(ID_FILE_NEW_DEFAULT_MASTER_PAGE, &CKXDocument::OnFileNewWithDefaultMasterPage)
ON_COMMAND(ID_DOCUMENT_FROM_MASTER_PAGE, &CKXDocument::OnDocumentFromMasterPage)
ON_COMMAND(ID_TOGGLE_USE_MASTER_PAGE, &CKXDocument::OnToggleUseMasterPage)
ON_UPDATE_COMMAND_UI(ID_TOGGLE_USE_MASTER_PAGE, &CKXDocument::OnUpdateToggleUseMasterPage)
ON_COMMAND(ID_IMPORT_FROM_BMP, &CKXDocument::OnImportFromBmp)
ON_COMMAND(ID_APPLY_TEMPLATE, &CKXDocument::OnApplyTemplate)
ON_UPDATE_COMMAND_UI(ID_APPLY_TEMPLATE, &CKXDocument::OnUpdateApplyTemplate)
ON_COMMAND(ID_SUBSTITUTE_STUDIABLES, &CKXDocument::OnSubstituteStudiables)
ON_UPDATE_COMMAND_UI(ID_SUBSTITUTE_STUDIABLES, &CKXDocument::OnUpdateSubstituteStudiables)
ON_COMMAND(ID_APPLY_TEMPLATE_ON_DIRECTORY, &CKXDocument::OnApplyTemplateOnDirectory)
ON_UPDATE_COMMAND_UI(ID_APPLY_TEMPLATE_ON_DIRECTORY, &CKXDocument::OnUpdateApplyTemplateOnDirectory)
ON_UPDATE_COMMAND_UI(ID_IMPORT_FROM_BMP, &CKXDocument::OnUpdateImportFromBmp)
ON_COMMAND(ID_PRINT_PAGE_AS_IMAGE, &CKXDocument::OnPrintPageAsImage)
ON_COMMAND(ID_ADMINISTRATOR_MODE, &CKXDocument::OnAdministratorMode)
ON_COMMAND(ID_GENERAL_PREFERENCES, &CKXDocument::OnGeneralPreferences)
ON_COMMAND(ID_METROLOGICAL_PREFERENCES, &CKXDocument::OnMetrologicalPreferences)
ON_COMMAND(ID_METROLOGIC_OPTIONS, &CKXDocument::OnMetrologicalPreferences)
ON_COMMAND(ID_METROLOGICAL_PREFERENCES_ALT, &CKXDocument::OnMetrologicalPreferences)
ON_UPDATE_COMMAND_UI(ID_GENERAL_PREFERENCES, &CKXDocument::OnUpdatePreferences)
ON_UPDATE_COMMAND_UI(ID_METROLOGICAL_PREFERENCES, &CKXDocument::OnUpdatePreferences)
ON_UPDATE_COMMAND_UI(ID_METROLOGIC_OPTIONS, &CKXDocument::OnUpdatePreferences)
ON_UPDATE_COMMAND_UI(ID_METROLOGICAL_PREFERENCES_ALT, &CKXDocument::OnUpdatePreferences)
ON_COMMAND(ID_MEASURE, &CKXDocument::OnMeasure)
ON_UPDATE_COMMAND_UI(ID_MEASURE, &CKXDocument::OnUpdateMeasure)
ON_COMMAND(ID_CALIBRATE, &CKXDocument::OnCalibrate)
ON_UPDATE_COMMAND_UI(ID_CALIBRATE, &CKXDocument::OnUpdateCalibrate)
ON_COMMAND(ID_DOWNLOAD_PROFILES, &CKXDocument::OnDownloadProfiles)
ON_UPDATE_COMMAND_UI(ID_DOWNLOAD_PROFILES, &CKXDocument::OnUpdateDownloadProfiles)
ON_COMMAND_RANGE(ID_SELECT_INSTRUMENT_FIRST, ID_SELECT_INSTRUMENT_LAST, &CKXDocument::OnSelectInstrument)
ON_UPDATE_COMMAND_UI_RANGE(ID_SELECT_INSTRUMENT_FIRST, ID_SELECT_INSTRUMENT_LAST, &CKXDocument::OnUpdateSelectInstrument)
ON_COMMAND(ID_SCAN, &CKXDocument::OnScan)
END_MESSAGE_MAP()

void CKXDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  CString path(lpszPathName ? lpszPathName : u"");
  // Paths are kept whole up to what the system takes (PATH_MAX bytes with the terminator); only a
  // longer one is cut, after a warning, at a character boundary.
  constexpr size_t kMaxBytes = PATH_MAX - 1;
  if (Utf8Bytes(path, path.GetLength()) > kMaxBytes) {
    CString text;
    text.Format(LoadStringById(IDS_PATH_TOO_LONG).GetString(), path.GetString());
    ShowMaskableMessageBox(text, MB_OK, TRUE);
    int n = path.GetLength();
    while (n > 0 && Utf8Bytes(path, n) > kMaxBytes) --n;
    if (n > 0 && path[n - 1] >= 0xD800 && path[n - 1] <= 0xDBFF) --n;  // no half pair
    path = path.Left(n);
  }
  COleDocument::SetPathName(path, bAddToMRU);
}

BOOL CKXDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
  CString name = lpszPathName ? CString(lpszPathName) : CString();
  CString ext;
  CString filterName;
  if (CDocTemplate* t = GetDocTemplate()) {
    t->GetDocString(ext, CDocTemplate::filterExt);
    t->GetDocString(filterName, CDocTemplate::filterName);
  }
  if (!lpszPathName) {
    name = GetPathName();
    if (name.IsEmpty() && bReplace) {
      name = GetTitle();
      const int cut = name.FindOneOf(u" #%;/\\");
      if (cut >= 0) name = name.Left(cut);
      if (!ext.IsEmpty()) name += ext;
    }
    const CString bareExt = ext.Left(1) == u"." ? ext.Mid(1) : ext;
    const CString filter = filterName + u"|*" + ext + u"|" + LoadStringById(AFX_IDS_ALLFILTER) + u"|*.*||";
    CCompressionFileDialog dlg(filter, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING,
                               bareExt.IsEmpty() ? nullptr : bareExt.GetString(), QFileNameOf(name), nullptr);
    const CString title = LoadStringById(bReplace ? AFX_IDS_SAVEFILE : IDS_SAVE_FILE_COPY);
    dlg.m_ofn.lpstrTitle = title;
    CString initialDir = ShellGetProfileString(u"Settings\\Save Dialog", u"InitialDir", u"");
    if (m_bBuiltByStressImport) {
      // The folder is made when missing; if it cannot be, the dialog opens where it would otherwise.
      const CString stressDiff = GetStressDiffFolder();
      std::error_code ec;
      if (!stressDiff.IsEmpty()) std::filesystem::create_directories(QPathToNative(stressDiff), ec);
      if (!stressDiff.IsEmpty() && std::filesystem::is_directory(QPathToNative(stressDiff), ec)) initialDir = stressDiff;
    }
    if (!initialDir.IsEmpty()) dlg.m_ofn.lpstrInitialDir = initialDir;
    dlg.m_nMinLevel = 0;
    dlg.m_nMaxLevel = 9;
    dlg.m_nCompressionLevel = m_nCompressionLevel;
    if (dlg.DoModal() != IDOK) return FALSE;
    name = dlg.GetPathName();
    m_nCompressionLevel = dlg.m_nCompressionLevel;
  }
  if (name.IsEmpty()) return FALSE;
  // The new file replaces the destination only once complete: nothing to delete on failure.
  BeginWaitCursor();
  const BOOL bSaved = OnSaveDocument(name);
  EndWaitCursor();
  if (!bSaved) return FALSE;
  if (bReplace) {
    SetPathName(name, TRUE);
    // What is in memory is now this file: a document read in part saves in place from now on.
    m_bSerializeOK = TRUE;
  }
  // A copy of an untitled document has no results file to keep up to date.
  if (!GetPathName().IsEmpty()) ExportStatisticsOnSave(FALSE);
  ShellWriteProfileString(u"Settings\\Save Dialog", u"InitialDir", QFolderOf(name));
  ShellWriteProfileInt(u"Settings\\Compression", u"Compression Level", m_nCompressionLevel);
  return TRUE;
}

BOOL CKXDocument::StoreDocument(CArchive& ar) {
  // The document's archive catches its own failures and reports them in m_bSerializeOK, which also
  // says whether the document was read whole: keep that, and take the store's verdict apart.
  const BOOL bWhole = m_bSerializeOK;
  m_bSerializeOK = TRUE;
  BOOL bStored = FALSE;
  try {
    Serialize(ar);
    bStored = m_bSerializeOK;
  } catch (...) {
    m_bSerializeOK = bWhole;
    throw;
  }
  m_bSerializeOK = bWhole;
  return bStored;
}

BOOL CKXDocument::SaveCopy(LPCTSTR lpszPathName, int nCompressionLevel) {
  const BOOL bModified = IsModified();
  const int nLevel = m_nCompressionLevel;
  m_bRemember = FALSE;
  m_nCompressionLevel = nCompressionLevel;
  const BOOL bOk = OnSaveDocument(lpszPathName);
  m_bRemember = TRUE;
  m_nCompressionLevel = nLevel;
  SetModifiedFlag(bModified);
  return bOk;
}

void CKXDocument::OnFileSave() {
  IDocumentWindows& w = DocWindows();
  if (m_bMasterPageMode) {
    SaveMasterPageAs();
    w.RedrawView(w.GetActivePageView(this));
    return;
  }
  SaveInPlace();
  w.RedrawView(w.GetActivePageView(this));
}

BOOL CKXDocument::SaveInPlace() {
  const CString strOldPath = GetPathName();
  const CString strOldTitle = GetTitle();
  if (strOldPath.IsEmpty()) {
    const CString previous = ShellGetProfileString(kOpenDialogSection, u"PreviousDocumentPath", u"");
    const CString folder = previous.IsEmpty() ? CString() : GetExistingPathForDialog(previous, 2);
    if (!folder.IsEmpty()) SetPathName(folder + strOldTitle, FALSE);
  }
  // A missing or read-only file asks for a name; so does a document read only in part, whose file
  // still holds what could not be read.
  const CString path = GetPathName();
  const BOOL bAsk = !m_bSerializeOK || !IsWritableFile(path);
  if (DoSave(bAsk ? nullptr : path.GetString(), TRUE)) {
    m_timeModified = CTime::GetCurrentTime();
    ShellWriteProfileString(kOpenDialogSection, u"PreviousDocumentPath", GetExistingPathForDialog(GetPathName(), 3));
    return TRUE;
  }
  m_strPathName = strOldPath;
  SetTitle(strOldTitle);
  return FALSE;
}

void CKXDocument::OnFileSaveAs() {
  IDocumentWindows& w = DocWindows();
  if (m_bMasterPageMode) {
    SaveMasterPageAs();
    w.RedrawView(w.GetActivePageView(this));
    return;
  }
  if (DoSave(nullptr, TRUE)) {
    m_timeModified = CTime::GetCurrentTime();
    ShellWriteProfileString(kOpenDialogSection, u"PreviousDocumentPath", GetExistingPathForDialog(GetPathName(), 2));
  } else {
    SpyLogPrintf(u"WARNING: File save-as failed.\n");
  }
}

void CKXDocument::OnUpdateFileSave(CCmdUI* pCmdUI) {
  pCmdUI->SetText(LoadStringById(m_bMasterPageMode ? IDS_MENU_SAVE_MASTER_PAGE : IDS_MENU_SAVE_DOCUMENT));
  pCmdUI->Enable(DocWindows().IsCommandAllowed(ID_FILE_SAVE));
}

void CKXDocument::OnUpdateFileSaveAs(CCmdUI* pCmdUI) {
  pCmdUI->SetText(LoadStringById(m_bMasterPageMode ? IDS_MENU_SAVE_MASTER_PAGE_AS : IDS_MENU_SAVE_DOCUMENT_AS));
  pCmdUI->Enable(DocWindows().IsCommandAllowed(ID_FILE_SAVE_AS));
}

BOOL CKXDocument::GetSaveCommandTip(UINT nCommandId, CKXDocument* pDoc, CString& strText) {
  if (!pDoc) return FALSE;
  if (nCommandId == ID_SAVE_STUDIABLE && !pDoc->m_Bank.IsEmpty()) {
    if (const auto* matrix = dynamic_cast<const CKXBaseMatrix*>(pDoc->m_pCurrentStudiable)) {
      strText = LoadStringById(matrix->GetNy() == 1 ? IDS_TIP_SAVE_PROFILE : IDS_TIP_SAVE_SURFACE);
      return TRUE;
    }
  }
  if (nCommandId == ID_FILE_SAVE && pDoc->m_bMasterPageMode) {
    strText = LoadStringById(IDS_TIP_SAVE_MASTER_PAGE);
    return TRUE;
  }
  return FALSE;
}

void CKXDocument::ChangeFileNameForMacro(LPCTSTR lpszPathName) {
  // No document keeps its file open here: the path alone decides where the next save goes, so the
  // template or macro that was read is never written.
  SetPathName(lpszPathName, FALSE);
}

BOOL CKXDocument::DoBackup(LPCTSTR lpszPathName) {
  const CString folder = GetDocumentBackupFolder();
  CString name = lpszPathName ? CString(lpszPathName) : CString();
  if (!lpszPathName) {
    if (folder.IsEmpty()) SpyLogPrintf(u"ERROR: failed to create backup directory \"%s\"\n", kDocumentBackupFolderName);
    const CTime now = CTime::GetCurrentTime();
    name = MakeDocumentBackupName(folder, GetTitle(), now);
    CFileStatus status;
    if (folder.IsEmpty() || CFile::GetStatus(name, status)) {
      CString date;
      date.Format(u"%.2d-%.2d-%.4d @ %.2dh %.2dm %.2ds", now.GetDay(), now.GetMonth(), now.GetYear(), now.GetHour(),
                  now.GetMinute(), now.GetSecond());
      SpyLogPrintf(u"ERROR: unable to generate a backup filename with the followings parameters : \"%s\", \"%s\", "
                   u"\"%s\", \"%s\"\n",
                   folder.GetString(), GetTitle().GetString(), date.GetString(), u".bak.qrl");
      name.Empty();
    }
  }
  SpyLogPrintf(u"INFOS: backup of current document as file \"%s\"\n", name.GetString());
  if (name.IsEmpty() || !SaveCopy(name, m_nCompressionLevel)) {
    SpyLogPrintf(u"ERROR: backup of current document as file \"%s\" failed !\n", name.GetString());
    return FALSE;
  }
  if (!folder.IsEmpty()) PruneDocumentBackups(folder, CTime::GetCurrentTime());
  return TRUE;
}

BOOL CKXDocument::ExportStatisticsOnSave(BOOL bForce) {
  const CString path = GetPathName();
  if (path.IsEmpty()) {
    ShowMaskableMessageBox(u"Statistical parameters export error : the current document has no name", MB_OK, TRUE);
    return FALSE;
  }
  const CString results = GetDocumentResultsFileName(path);
  CFileStatus status;
  if (!bForce && GetGenerateStatASCIIFiles() == 0 && !CFile::GetStatus(results, status)) return TRUE;
  return m_pResultManager ? m_pResultManager->WriteResultsForStatistics(results) : FALSE;
}
