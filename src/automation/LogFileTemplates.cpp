// Templates applied by command files, the batch commands and the results exports.
#include <vector>

#include "BankItem.h"
#include "BatchOutputs.h"
#include "BatchProcess.h"
#include "FileSystem.h"
#include "FileFind.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "KXView.h"
#include "LogFileCommands.h"
#include "PageViewHost.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "OutputFiles.h"
#include "ResultTableExport.h"
#include "StatisticsFiles.h"
#include "SpyLog.h"

namespace {

constexpr WCHAR kOpenDialogSection[] = u"Settings\\OpenDialog";
constexpr WCHAR kExportFailed[] = u"Error when exporting values in Excel file!";

// The name after the last separator of either kind.
CString NameOf(const CString& strPath) { return strPath.Mid(log_file_commands::FolderOf(strPath).GetLength()); }

// The name without what follows its last dot; a name without a dot whole.
CString WithoutExtension(const CString& strName) {
  const int dot = strName.ReverseFind(u'.');
  return dot < 0 ? strName : strName.Left(dot);
}

// The path without the extension of its last name.
CString PathWithoutExtension(const CString& strPath) {
  const CString folder = log_file_commands::FolderOf(strPath);
  return folder + WithoutExtension(strPath.Mid(folder.GetLength()));
}

// The regular files of the mask's folder that match it, in name order (never a sub-folder).
std::vector<CString> MatchingFiles(const CString& strMask) {
  std::vector<CString> files;
  CFileFind finder;
  for (BOOL more = finder.FindFile(strMask); more;) {
    more = finder.FindNextFile();
    if (!finder.IsDots() && !finder.IsDirectory()) files.push_back(finder.GetFilePath());
  }
  return files;
}

BOOL ExportThroughHost(CKXDocument* pDocument, const CString& strPath) {
  IPageViewHost* host = GetPageViewHost();
  if (!host || !host->ExportDocumentResults(pDocument, strPath)) {
    SpyLogWrite(CString(kExportFailed));
    return FALSE;
  }
  return TRUE;
}

BOOL PrintWithoutDialog(CKXDocument* pDocument) { return log_file_commands::PrintActivePage(pDocument); }

void ReplaceByNewDocument(CKXDocument* pDocument) {
  // The run's answer to the save question: nothing is saved over the document's file.
  pDocument->SaveModified();
  pDocument->SetModifiedFlag(FALSE);
  pDocument->OnFileNewWithDefaultMasterPage();
}

// The folder the open dialogs of the screen interface start in follows the applied templates.
void RememberTemplateFolder(const CString& strTemplate) {
  const WCHAR* entry = u"ScreenUserModeDocPathIsTemplatePath";
  if (ShellGetProfileInt(kOpenDialogSection, entry, 0) != ShellGetProfileInt(kOpenDialogSection, entry, 1))
    ShellWriteProfileInt(kOpenDialogSection, entry, 1);
  if (ShellGetProfileInt(kOpenDialogSection, entry, 1) == 0) return;
  const CString folder = log_file_commands::FolderOf(strTemplate);
  if (!folder.IsEmpty()) ShellWriteProfileString(kOpenDialogSection, u"ScreenUserModeDocPath", folder);
}

}  // namespace

BOOL CLogFileActions::ApplyTemplate(const CString& strTemplate, CKXDocument* pDocument) {
  if (strTemplate.IsEmpty() || !pDocument) return FALSE;
  // An empty bank has no substitutes: the template is replayed on nothing.
  if (!pDocument->BuildSourceStudiableList() && !pDocument->m_Bank.IsEmpty()) return FALSE;
  pDocument->m_nOpenMode = OPEN_TEMPLATE;
  pDocument->SaveModified();
  pDocument->SetModifiedFlag(FALSE);
  const BOOL bRunning = pDocument->m_bRunningCommandFile;
  IPageViewHost* host = GetPageViewHost();
  BOOL ok = host && host->OpenDocumentForCommands(strTemplate);
  // Half a template is no document: a template that does not open, or opens damaged (read only in
  // part), leaves an empty one.
  if (ok && !pDocument->m_bSerializeOK) {
    SpyLogPrintf(u"ERROR: the template %s is damaged: it was read only in part\n", strTemplate.GetString());
    ok = FALSE;
  }
  if (!ok) pDocument->OnNewDocument();
  // A template whose studiables are of other kinds keeps its own: its results would pass for the
  // document's.
  if (ok && !pDocument->m_SourceStudiables.IsEmpty()) {
    SpyLogPrintf(u"ERROR: the template %s does not take the studiables of the document\n", strTemplate.GetString());
    ok = FALSE;
  }
  if (ok && !pDocument->m_Bank.IsEmpty()) {
    const CKXObject* first = pDocument->m_Bank.GetHead()->m_pStudiable;
    pDocument->ChangeFileNameForMacro(PathWithoutExtension(strTemplate) + u" -" + (first ? first->GetRootName() : CString()));
  }
  if (bRunning && !pDocument->m_bRunningCommandFile) ok = FALSE;
  pDocument->ClearSourceStudiableList();
  pDocument->m_nOpenMode = OPEN_PLAIN;
  pDocument->SetModifiedFlag(TRUE);
  return ok;
}

CString CLogFileActions::BuildBatchResultName(const CString& strFirst, const CString& strSecond) {
  return WithoutExtension(strFirst) + u"--" + WithoutExtension(strSecond) + u".qrl";
}

BOOL CLogFileActions::BatchApplyTemplate(const CString& strArgument, CKXDocument* pDocument) {
  if (!pDocument) return FALSE;
  int end = 0;
  const CString templatePath = GetCommandArgument(strArgument, &end);
  const int open = strArgument.Find(u'"');
  const CString afterTemplate = end > 0 ? strArgument.Mid(open + end + 1) : CString();
  int maskEnd = 0;
  const CString mask = GetCommandArgument(afterTemplate, &maskEnd);
  const int maskOpen = afterTemplate.Find(u'"');
  const CString options = maskEnd > 0 ? afterTemplate.Mid(maskOpen + maskEnd + 1) : CString();
  const BOOL bPrint = options.Find(u"PRINT") >= 0, bSave = options.Find(u"SAVE") >= 0;
  const BOOL bExport = options.Find(u"EXPORT") >= 0;
  // A batch run's outputs go to its output folder; elsewhere beside the data files.
  const CString batchFolder = GetBatchOutputFolder();
  const CString folder = batchFolder.IsEmpty() ? log_file_commands::FolderOf(mask) : batchFolder;
  const CString base = WithoutExtension(NameOf(templatePath));
  BOOL bSaved = TRUE;
  for (const CString& file : MatchingFiles(mask)) {
    ReplaceByNewDocument(pDocument);
    if (!pDocument->LoadAndInsertSurface(file, -1, nullptr) || !ApplyTemplate(templatePath, pDocument)) {
      SpyLogPrintf(u"WARNING: the template was not applied to %s\n", file.GetString());
      continue;
    }
    // A result not saved or printed is a failure of the command, said once all the files were tried.
    const CString document = folder + BuildBatchResultName(base, NameOf(file));
    if (IsBatchProcess()) {
      // The same-stem rule of every batch run: part.sdf and part.dat never replace each other's
      // document, and each row names its own data file.
      CString why;
      const CString results = GetDocumentResultsFileName(document);
      if (bSave && QCheckOutputName(QPathToNative(results), false) != 0) {
        why = results + u" is a link or no regular file";
      } else if (bSave && SaveBatchDocument(pDocument, document, file, why) && !pDocument->ExportStatisticsOnSave(FALSE)) {
        why = u"the statistics results file " + results + u" was not written";
      }
      if (bSave && !why.IsEmpty()) {
        SpyLogPrintf(u"ERROR: the result of %s was not saved: %s\n", file.GetString(), why.GetString());
        bSaved = FALSE;
        continue;
      }
      if (bPrint && !PrintWithoutDialog(pDocument)) bSaved = FALSE;
      CString written;
      if (bExport && !ExportBatchResults(pDocument, folder + base + u".CSV", file, written)) {
        SpyLogWrite(CString(kExportFailed));
        return FALSE;
      }
      continue;
    }
    if (bPrint && !PrintWithoutDialog(pDocument)) bSaved = FALSE;
    if (bSave && !pDocument->DoSave(document, TRUE)) {
      SpyLogPrintf(u"ERROR: the result of %s was not saved\n", file.GetString());
      bSaved = FALSE;
    }
    if (bExport && !ExportThroughHost(pDocument, folder + base + u".CSV")) return FALSE;
  }
  ReplaceByNewDocument(pDocument);
  return bSaved;
}

BOOL CLogFileActions::BatchPrintDocuments(const CString& strArgument, CKXDocument* pDocument) {
  if (!pDocument) return FALSE;
  int end = 0;
  const CString mask = GetCommandArgument(strArgument, &end);
  const int open = strArgument.Find(u'"');
  const CString rest = end > 0 ? strArgument.Mid(open + end + 1) : CString();
  const CString exportFile = rest.Find(u'"') >= 0 ? BatchOutputPath(GetCommandArgument(rest)) : CString();
  BOOL bPrinted = TRUE;
  pDocument->SaveModified();
  for (const CString& file : MatchingFiles(mask)) {
    if (!pDocument->OnOpenDocument(file)) continue;
    // A document that did not print fails the command, said once all were tried.
    if (!PrintWithoutDialog(pDocument)) bPrinted = FALSE;
    if (!exportFile.IsEmpty() && !ExportThroughHost(pDocument, exportFile)) return FALSE;
  }
  return bPrinted;
}

namespace log_file_commands {

BOOL ApplyTemplate(TCommand& c) {
  const CString path = CLogFileActions::GetCommandArgument(c.strArgument);
  if (!CLogFileActions::ApplyTemplate(path, c.pDocument)) {
    SpyLogPrintf(u"Error when applying template document %s from log file!", c.strArgument.GetString());
    return FALSE;
  }
  RememberTemplateFolder(path);
  return TRUE;
}

BOOL ExportCsv(TCommand& c) {
  const CString path = BatchOutputPath(CLogFileActions::GetCommandArgument(c.strArgument));
  if (!c.pDocument || path.IsEmpty()) {
    SpyLogWrite(CString(kExportFailed));
    return FALSE;
  }
  return ExportThroughHost(c.pDocument, path);
}

BOOL ExportParameters(TCommand& c) {
  const CString path = BatchOutputPath(CLogFileActions::GetCommandArgument(c.strArgument));
  if (!c.pDocument || !c.pDocument->m_pResultManager || path.IsEmpty() ||
      !ExportResultsToFile(*c.pDocument->m_pResultManager, path, FALSE, TRUE)) {
    SpyLogWrite(CString(kExportFailed));
    return FALSE;
  }
  return TRUE;
}

BOOL BatchPrintDocuments(TCommand& c) {
  if (CLogFileActions::BatchPrintDocuments(c.strArgument, c.pDocument)) return TRUE;
  if (!c.pDocument) SpyLogWrite(CString(kExportFailed));
  return FALSE;
}

BOOL BatchApplyTemplate(TCommand& c) {
  if (CLogFileActions::BatchApplyTemplate(c.strArgument, c.pDocument)) return TRUE;
  if (!c.pDocument) SpyLogWrite(CString(kExportFailed));
  return FALSE;
}

}  // namespace log_file_commands
