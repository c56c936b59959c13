// The document and file commands of the command language, and the switches of a run.
#include "LogFileCommands.h"

#include <algorithm>

#include "BankItem.h"
#include "BatchOutputs.h"
#include "BatchProcess.h"
#include "DocPagesInfo.h"
#include "Exporters.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "OutputFiles.h"
#include "PageViewHost.h"
#include "PrfFile.h"
#include "PrintDialog.h"
#include "PrinterDefaults.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "SdfFile.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "TextHelpers.h"
#include "FileSystem.h"
#include "VelkBridge.h"

namespace log_file_commands {

namespace {

constexpr UINT kPrintDirect = 57608;  // the frameworks' print-without-dialog command

BOOL NoDocument(const TCommand& c) {
  SpyLogPrintf(u"ERROR: the command %s needs an open document\n", c.strKeyword.GetString());
  return FALSE;
}

CString TrimmedLeft(const CString& s) {
  int i = 0;
  while (i < s.GetLength() && s[i] == u' ') ++i;
  return s.Mid(i);
}

// "OFF" in any case switches off; anything else (the keyword itself when alone) switches on.
BOOL IsOn(const CString& strArgument) { return strArgument.CompareNoCase(u"OFF") != 0; }

// The options of the ASCII export as its dialog last stored them under "SaveAscii".
TAsciiExportOptions StoredAsciiExportOptions() {
  auto choice = [](const WCHAR* entry, int nDefault, int nLast) {
    const int v = static_cast<int>(ShellGetProfileInt(u"SaveAscii", entry, nDefault));
    return v >= 0 && v <= nLast ? v : nDefault;
  };
  const bool bMetric = GetNumbersPrefs().m_bMetricSystem;
  const CString units[3] = {bMetric ? CString(u"mm") : CString(u"in"),
                            bMetric ? SubstituteMicroSign(u"µm") : CString(u"mil"),
                            bMetric ? CString(u"nm") : SubstituteMicroSign(u"µin")};
  TAsciiExportOptions options;
  options.nExportationType = choice(u"Exportation mode", 1, 1);
  options.nOptions = choice(u"Options", 1, 1);
  options.nDecimalPoint = choice(u"decimal_point", 0, 1);
  options.nSeparatorIndex = choice(u"separator", 2, 3);
  options.strXUnit = units[choice(u"XUnit", 0, 2)];
  options.strYUnit = units[choice(u"YUnit", 0, 2)];
  options.strZUnit = units[choice(u"ZUnit", 1, 2)];
  options.bAddZOffset = choice(u"ZOffset", 0, 1);
  options.bAddXYOffset = choice(u"XYOffset", 0, 1);
  return options;
}

// The studiable SAVE_STUDIABLE writes: the bank item of the id given; else the one the pages
// information associates with the page shown; else bank item 1.
CKXObject* StudiableToSave(const TCommand& c, int nBankId) {
  CKXDocument* doc = c.pDocument;
  if (nBankId >= 0) return doc->m_Bank.FindStudiableById(nBankId);
  if (doc->m_pPagesInfo) {
    const int page = c.pView ? c.pView->GetCurrentPage() : 1;
    return doc->m_pPagesInfo->GetPageStudiable(page < 1 ? 1 : page, doc);
  }
  return doc->m_Bank.FindStudiableById(1);
}

// The steps NEW_DOCUMENT and LOAD_DOCUMENT share: the changes are kept in a backup only when the run
// saves automatically and messages are on, and never in a batch run, which writes only its outputs
// and its log (a backup would go to the user's data folder, and prune the older ones there); then the
// document is new, with the default master page.
void ReplaceByNewDocument(const TCommand& c) {
  CKXDocument* doc = c.pDocument;
  if (!IsBatchProcess() && doc->IsModified() && c.state.bAutoSave && AreErrorMessagesEnabled()) doc->DoBackup();
  // The run's answer to the save question: nothing is saved over the document's file.
  doc->SaveModified();
  doc->SetModifiedFlag(FALSE);
  doc->OnFileNewWithDefaultMasterPage();
}

}  // namespace

CKXView* ActiveViewOf(CKXDocument* pDocument) {
  if (!pDocument) return nullptr;
  for (auto pos = pDocument->GetFirstViewPosition(); pos;)
    if (auto* view = dynamic_cast<CKXView*>(pDocument->GetNextView(pos))) return view;
  return nullptr;
}

CString FolderOf(const CString& strPath) {
  const int cut = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
  return cut < 0 ? CString() : strPath.Left(cut + 1);
}

BOOL LoadStudiable(TCommand& c) {
  CString file;
  int nMode = -1;
  if (c.strArgument.Find(u"MULTILAYER_MODE") >= 0) {
    CString rest = c.strArgument;
    file = PopFirstToken(rest);
    if (rest.Left(15).CompareNoCase(u"MULTILAYER_MODE") == 0) nMode = CLogFileActions::ReadCommandInteger(rest.Mid(16));
    if (nMode < -1 || nMode > 2) nMode = -1;
  } else {
    file = CLogFileActions::GetCommandArgument(c.strArgument);
  }
  if (!c.pDocument) return NoDocument(c);
  // The mode holds for this one load; the user's preference comes back whatever the load did.
  int& preference = GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod;
  const int previous = preference;
  if (nMode != -1) preference = nMode;
  const BOOL ok = !file.IsEmpty() && c.pDocument->LoadAndInsertSurface(file, -1, nullptr);
  preference = previous;
  if (!ok) SpyLogPrintf(u"Error when loading studiable %s from log file!", file.GetString());
  return ok;
}

BOOL SaveStudiable(TCommand& c) {
  CString rest = c.strArgument;
  const CString file = BatchOutputPath(PopFirstToken(rest));
  int nBankId = -1;
  if (!rest.IsEmpty() && rest.Left(5).CompareNoCase(u"BANK:") == 0) {
    nBankId = CLogFileActions::ReadCommandInteger(rest.Mid(5));
    const int blank = rest.Find(u' ');
    rest = blank < 0 ? CString() : TrimmedLeft(rest.Mid(blank));
  }
  rest.TrimRight();
  const CString format = rest.IsEmpty() ? CString(u"VELK") : rest;
  if (!c.pDocument) return NoDocument(c);
  // The command fails when nothing is written, so that the controlling program hears of it.
  const CKXObject* studiable = StudiableToSave(c, nBankId);
  if (!studiable || file.IsEmpty()) {
    SpyLogPrintf(u"ERROR: SAVE_STUDIABLE: no studiable to write to \"%s\"\n", file.GetString());
    return FALSE;
  }
  const auto* matrix = dynamic_cast<const CKXMatrix16*>(studiable);
  BOOL ok = FALSE;
  if (format.CompareNoCase(u"VELK") == 0) {
    ok = SaveVelkObject(file, studiable);
  } else if (!matrix && (format.CompareNoCase(u"SDF16") == 0 || format.CompareNoCase(u"SDF32") == 0 ||
                         format.CompareNoCase(u"PRF") == 0 || format.CompareNoCase(u"PRF_OXTEL") == 0 ||
                         format.CompareNoCase(u"TXT") == 0)) {
    // A format that does not hold the studiable writes nothing, and the command still succeeds (as
    // "TXT" does): only a file that could not be written fails it.
    SpyLogPrintf(u"ERROR: SAVE_STUDIABLE: the format %s does not hold this kind of studiable\n", format.GetString());
    return TRUE;
  } else if (format.CompareNoCase(u"PRF") == 0 && matrix->GetStepUnit(1) != u"µm" && matrix->GetStepUnit(1) != u"um") {
    SpyLogPrintf(u"ERROR: SAVE_STUDIABLE: the format PRF holds only steps in µm, not in %s\n",
                 matrix->GetStepUnit(1).GetString());
    return TRUE;
  } else if (format.CompareNoCase(u"SDF16") == 0) {
    ok = SaveSdfFile(SDF_EXPORT_INT16, file, matrix, nullptr);
  } else if (format.CompareNoCase(u"SDF32") == 0) {
    ok = SaveSdfFile(SDF_EXPORT_INT32, file, matrix, nullptr);
  } else if (format.CompareNoCase(u"PRF") == 0) {
    ok = SavePrfFileWithUnits(matrix, file, 0);
  } else if (format.CompareNoCase(u"PRF_OXTEL") == 0) {
    ok = SavePrfFileWithUnits(matrix, file, 1);
  } else if (format.CompareNoCase(u"TXT") == 0) {
    ok = SaveAsciiDataFileWithOptions(StoredAsciiExportOptions(), file, matrix, nullptr);
  } else {
    SpyLogPrintf(u"ERROR: SAVE_STUDIABLE: unknown format %s\n", format.GetString());
    return FALSE;
  }
  if (!ok) SpyLogPrintf(u"ERROR: SAVE_STUDIABLE: the file \"%s\" was not written\n", file.GetString());
  return ok;
}

BOOL NewDocument(TCommand& c) {
  if (!c.pDocument) return NoDocument(c);
  ReplaceByNewDocument(c);
  return TRUE;
}

BOOL LoadDocument(TCommand& c) {
  if (!c.pDocument) return NoDocument(c);
  ReplaceByNewDocument(c);
  const CString path = CLogFileActions::GetCommandArgument(TrimmedLeft(c.strArgument));
  IPageViewHost* host = GetPageViewHost();
  // A file that does not open leaves the new empty document.
  if (path.IsEmpty() || !host || !host->OpenDocumentForCommands(path)) {
    SpyLogPrintf(u"Error when loading document %s from log file!", c.strArgument.GetString());
    return FALSE;
  }
  c.pDocument->SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL SaveDocument(TCommand& c) {
  const CString path = BatchOutputPath(CLogFileActions::GetCommandArgument(c.strArgument));
  // No path would open the save dialog, with no one there to answer it.
  if (!c.pDocument || path.IsEmpty() || !c.pDocument->DoSave(path, TRUE)) {
    SpyLogPrintf(u"Error when saving document %s from log file!", c.strArgument.GetString());
    return FALSE;
  }
  return TRUE;
}

BOOL PrintActivePage(CKXDocument* pDocument, CKXView* pView) {
  CKXView* view = pView ? pView : ActiveViewOf(pDocument);
  const size_t nBefore = QOutputsWritten().size();
  if (view) view->SendMessage(WM_COMMAND, kPrintDirect, 0);
  const auto written = QOutputsWritten();
  for (size_t i = nBefore; i < written.size(); ++i)
    if (written[i].size() > 4 && QPathFromNative(written[i]).Right(4).CompareNoCase(u".pdf") == 0) return TRUE;
  // A printer's output is its own; in a batch run a PDF that was not written whole, or no page to
  // print, is a failure (the desktop's print goes on as its dialogs say).
  if (!IsBatchProcess() || (view && QDefaultPrinterName() != PDF_PRINTER_NAME)) return TRUE;
  SpyLogPrintf(u"ERROR: PRINT: nothing was printed%s\n", view ? u"" : u" (the document shows no page)");
  return FALSE;
}

BOOL PrintDocument(TCommand& c) { return PrintActivePage(c.pDocument, c.pView); }

BOOL Wait(TCommand& c) {
  const int ms = CLogFileActions::ReadCommandInteger(c.strArgument);
  if (c.pInterval) *c.pInterval = static_cast<UINT>(ms < 0 ? 0 : ms);
  if (c.pView && c.pView->m_hWnd) c.pView->Invalidate();
  return TRUE;
}

BOOL Hide(TCommand&) {
  if (IPageViewHost* host = GetPageViewHost()) host->CycleMainWindow(FALSE);
  return TRUE;
}

BOOL Show(TCommand&) {
  if (IPageViewHost* host = GetPageViewHost()) host->CycleMainWindow(TRUE);
  return TRUE;
}

BOOL Messages(TCommand& c) {
  const BOOL bOn = IsOn(c.strArgument);
  EnableErrorMessages(bOn);
  SpyLogWrite(CString(bOn ? u"Error messages are enabled." : u"Error messages are disabled."));
  return TRUE;
}

BOOL AutoSave(TCommand& c) {
  c.state.bAutoSave = IsOn(c.strArgument);
  return TRUE;
}

BOOL StopOnError(TCommand& c) {
  c.state.bStopOnError = IsOn(c.strArgument);
  return TRUE;
}

BOOL Quit(TCommand&) {
  if (IPageViewHost* host = GetPageViewHost()) host->PostQuitToApplication(0);
  return TRUE;
}

}  // namespace log_file_commands
