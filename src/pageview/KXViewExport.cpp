// The results of the document into a new or the current text file, and frames' pictures into files.
#include "CmdUI.h"
#include "DIB.h"
#include "FileDialogs.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXView.h"
#include "Locale.h"
#include "MessageBoxes.h"
#include "PageViewHost.h"
#include "ProfileAccess.h"
#include "Reserve.h"
#include "ResultManager.h"
#include "ResultTableExport.h"
#include "SpyLog.h"
#include "WndDC.h"
#include "resource.h"

#include <unistd.h>

#include <algorithm>

namespace {

// The path of the last file chosen for a new export is stored under this section and entry. The
// current-file command and its menu text read it back from there, so writer and readers must keep
// the same pair.
constexpr const WCHAR* kExportSection = u"Settings\\ExportCSV";
constexpr const WCHAR* kExportEntry = u"Filename";

// Without a host no command is refused; with one, its answer for the command decides.
BOOL ExportAllowed(UINT nID) {
  IPageViewHost* host = GetPageViewHost();
  return !host || host->IsCommandAllowed(nID);
}

// The closing separator stays, so folder plus name gives the path back: "C:\out\run.csv" yields
// "C:\out\". Either kind of slash counts, whichever comes last; a bare name yields an empty
// folder.
CString FolderOf(const CString& strPath) {
  const int slash = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
  return slash >= 0 ? strPath.Left(slash + 1) : CString();
}

// Without a slash the index is -1, and Mid(0) returns the whole text.
CString NameOf(const CString& strPath) {
  const int slash = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
  return strPath.Mid(slash + 1);
}

}  // namespace

// The entries stand in the order CSV, XLS, TXT, which ResultsFileName relies on when it turns the
// filter index into an extension. The closing bar ends the filter list.
CString CKXView::BuildResultsFilter() {
  WCHAR separator[8] = {};
  // The locale call returns 0 on failure, also when the separator does not fit in the buffer; a
  // comma is used then.
  if (GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_SLIST, separator, 8) <= 0) separator[0] = u',';
  CString csv, xls;
  csv.Format(LoadStringById(IDS_EXPORT_FILTER_CSV).GetString(), separator);
  xls.Format(LoadStringById(IDS_EXPORT_FILTER_XLS).GetString(), separator);
  return csv + xls + LoadStringById(IDS_EXPORT_FILTER_TXT) + u"|";
}

// The filter index counts from 1, and one outside 1 to 3 falls back to ".csv". "Report" with index
// 2 becomes "report.xls", while "Report.CSV" with index 1 only becomes "report.csv", since the
// extension is looked for after lowering the case.
CString CKXView::ResultsFileName(const CString& strTyped, int nFilterIndex) {
  static const WCHAR* const extensions[] = {u".csv", u".xls", u".txt"};
  CString name = strTyped;
  name.MakeLower();
  const CString extension = extensions[nFilterIndex >= 1 && nFilterIndex <= 3 ? nFilterIndex - 1 : 0];
  if (name.Find(extension) < 0) name += extension;
  return name;
}

BOOL CKXView::ExportResultsReplacing(const CString& strPath) {
  CKXDocument* doc = GetDocument();
  if (!doc || !doc->m_pResultManager) return FALSE;
  // Written beside the file and renamed over it: a failed export keeps the old file. The extension
  // stays last, since it chooses the table's layout.
  const CString name = NameOf(strPath);
  // A name without a dot is used whole as the stem, and the temporary name then has no extension
  // either.
  const int dot = name.ReverseFind(u'.');
  CString beside;
  // For "C:\out\run.csv" in process 412 this gives "C:\out\run.part-412.csv". The process number
  // keeps two running instances apart, and the shared folder keeps the later move on one volume.
  beside.Format(u"%s.%s-%d%s", (FolderOf(strPath) + (dot >= 0 ? name.Left(dot) : name)).GetString(), u"part",
                static_cast<int>(getpid()), (dot >= 0 ? name.Mid(dot) : CString()).GetString());
  // A leftover with the same name would otherwise pass for fresh output in the existence test
  // below.
  DeleteFile(beside);
  CResultManager& results = *doc->m_pResultManager;
  results.m_strExportFileName = beside;
  // The information names the file the user chose, once it is there: told here, not by the export.
  BOOL ok = ExportResultsToFile(results, beside, FALSE, FALSE);
  // The manager carried the temporary name only during the export; it gets the chosen path back
  // whether or not the export succeeded.
  results.m_strExportFileName = strPath;
  // With no file written there is nothing to move or delete, so the export's own result is
  // returned and no information is shown.
  if (GetFileAttributes(beside) == INVALID_FILE_ATTRIBUTES) return ok;
  if (ok) ok = MoveFileEx(beside, strPath, MOVEFILE_REPLACE_EXISTING);
  // Reached after a failed export as well as a failed move, so neither leaves the temporary file
  // behind.
  if (!ok) DeleteFile(beside);
  if (ok)
    doc->ShowTimedInformation(u"Information about CSV export", u"Data writen successfuly in the CSV file : " + strPath,
                              3000);
  return ok;
}

void CKXView::OnExportResultsNewFile() {
  CKXDocument* doc = GetDocument();
  if (!doc || !doc->m_pResultManager) return;
  // The dialog proposes the document's title in lower case, cut at its last dot.
  CString proposed = doc->GetTitle();
  proposed.MakeLower();
  if (const int dot = proposed.ReverseFind(u'.'); dot >= 0) proposed = proposed.Left(dot);
  const CString filter = BuildResultsFilter();
  CCustomFileDialog dlg(filter, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, FALSE, nullptr, proposed, this, FALSE, FALSE, 0);
  dlg.m_nIDHelp = 103;
  if (dlg.DoModal() != IDOK) return;
  // The folder is the chosen file's own, whatever the process's current folder is.
  const CString chosen = dlg.GetPathName();
  const CString path = FolderOf(chosen) + ResultsFileName(NameOf(chosen), static_cast<int>(dlg.m_ofn.nFilterIndex));
  // Stored before the export runs, so the path is remembered even if writing fails. A cancelled
  // dialog has returned earlier and keeps the former entry.
  ShellWriteProfileString(kExportSection, kExportEntry, path);
  ExportResultsReplacing(path);
}

void CKXView::OnExportResultsCurrentFile() {
  CKXDocument* doc = GetDocument();
  if (!doc || !doc->m_pResultManager) return;
  const CString stored = ShellGetProfileString(kExportSection, kExportEntry, u"");
  // With no stored path, or when the stored file has since disappeared, the user is asked for a
  // new one instead.
  if (stored.IsEmpty() || GetFileAttributes(stored) == INVALID_FILE_ATTRIBUTES) {
    OnExportResultsNewFile();
    return;
  }
  // The stored folder, not the process's current one.
  doc->m_pResultManager->m_strExportFileName = stored;
  ExportResultsToFile(*doc->m_pResultManager, stored, TRUE, FALSE);
}

// Shortens a path for the menu by dropping its middle folders: "C:\data\2020\run.csv" becomes
// "C:\...\run.csv". Paths of up to 15 characters, and those with fewer than two separators, stay
// whole.
CString CKXView::ShortExportPath(const CString& strPath) {
  if (strPath.GetLength() <= 15) return strPath;
  const int first = strPath.Find(u'\\') >= 0 ? strPath.Find(u'\\') : strPath.Find(u'/');
  const int last = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
  if (first < 0 || last <= first) return strPath;
  return strPath.Left(first + 1) + u"..." + strPath.Mid(last);
}

void CKXView::OnUpdateExportResultsCurrentFile(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  const CString stored = ShellGetProfileString(kExportSection, kExportEntry, u"");
  // The item keeps its own text until a path has been stored.
  if (!stored.IsEmpty()) {
    CString text;
    text.Format(LoadStringById(IDS_EXPORT_INTO_FILE).GetString(), ShortExportPath(stored).GetString());
    pCmdUI->SetText(text);
  }
  // Only the stored path is tested here, not the file itself: if the file is gone the command
  // stays available and its handler opens the new-file dialog.
  pCmdUI->Enable(!stored.IsEmpty() && ExportAllowed(ID_EXPORT_RESULTS_CURRENT_FILE) && doc && !doc->m_bMasterPageMode &&
                 doc->m_pResultManager && doc->m_pResultManager->CountValueResults() > 0);
}

void CKXView::OnUpdateExportResultsNewFile(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  pCmdUI->Enable(ExportAllowed(ID_EXPORT_RESULTS_NEW_FILE) && doc && !doc->m_bMasterPageMode && doc->m_pResultManager &&
                 doc->m_pResultManager->CountValueResults() > 0);
}

// ---- pictures of frames ----

void CKXView::OnFileExportInBitmapFormat() {
  // The active frame comes first. It can also be in the selection, so the loop below skips it to
  // avoid offering its picture twice.
  CReserveList frames;
  if (m_pActiveReserve && m_pActiveReserve->CanExportImage()) frames.AddTail(m_pActiveReserve);
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
    CReserve* r = m_pSelection->GetNext(pos);
    if (r->CanExportImage() && r != m_pActiveReserve) frames.AddTail(r);
  }
  CClientDC dc(this);
  for (POSITION pos = frames.GetHeadPosition(); pos;) {
    HBITMAP bitmap = frames.GetNext(pos)->RenderToBitmap(&dc);
    // One frame without a picture is logged and passed over; the others still get their turn.
    if (!bitmap) {
      SpyLogPrintf(u"ERROR: CKXView::OnFileExportInBitmapFormat(), no bitmap available.\n");
      continue;
    }
    CDIB dib(bitmap);  // takes the bitmap
    // A false result ends the whole series, so no dialog opens for the remaining frames.
    if (!dib.SaveWithDialog(this)) break;
  }
  frames.RemoveAll();
}

void CKXView::OnUpdateFileExportInBitmapFormat(CCmdUI* pCmdUI) {
  BOOL bEnable = m_pActiveReserve && m_pActiveReserve->CanExportImage();
  // The loop stops at the first selected frame that can export, and is not entered when the active
  // one already can.
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos && !bEnable;) bEnable = m_pSelection->GetNext(pos)->CanExportImage();
  pCmdUI->Enable(bEnable);
}
