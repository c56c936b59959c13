// The commands of the keyword table, one function per row (the interpreter's own header).
#pragma once

#include <span>

#include "LogFileActions.h"

namespace log_file_commands {

// What the run loop hands a command.
struct TCommand {
  const CString& strKeyword;
  const CString& strArgument;
  UINT* pInterval;
  CKXDocument* pDocument;
  CKXView* pView;
  CLogFileActions::TRunState& state;
};
using PFN_COMMAND = BOOL (*)(TCommand& command);

// A row of the keyword table: its names (the main one, then its aliases) all run its command.
struct TKeywordRow {
  const char16_t* names[3];
  PFN_COMMAND pfn;
};
// The table in the order of comparison.
std::span<const TKeywordRow> KeywordTable();
// The command of the first row that names the keyword, in any case; null for an unknown keyword.
PFN_COMMAND FindKeywordCommand(const CString& strKeyword);

BOOL LoadStudiable(TCommand& command);
BOOL SaveStudiable(TCommand& command);
BOOL LoadDocument(TCommand& command);
BOOL SaveDocument(TCommand& command);
BOOL PrintDocument(TCommand& command);
BOOL Wait(TCommand& command);
BOOL NewDocument(TCommand& command);
BOOL Hide(TCommand& command);
BOOL Show(TCommand& command);
BOOL Messages(TCommand& command);
BOOL AutoSave(TCommand& command);
BOOL StopOnError(TCommand& command);
BOOL Quit(TCommand& command);

// Templates, batches, exports (LogFileTemplates.cpp).
BOOL ApplyTemplate(TCommand& command);
BOOL ExportCsv(TCommand& command);
BOOL ExportParameters(TCommand& command);
BOOL BatchPrintDocuments(TCommand& command);
BOOL BatchApplyTemplate(TCommand& command);
// Frames, operators, values and preferences (LogFileFrames.cpp).
BOOL LoadImage(TCommand& command);
BOOL Parameter(TCommand& command);
BOOL TextBegin(TCommand& command);
BOOL ModifyReserve(TCommand& command);
BOOL ModifyOperator(TCommand& command);
BOOL Refresh(TCommand& command);
BOOL AssociateStatPopulationFile(TCommand& command);
BOOL SetMicroroughness(TCommand& command);

// Prints the document's active page without a dialog: TRUE when it was printed (a PDF file written
// whole, or the document handed to a printer); in a batch run FALSE (and a line in the trace) when
// nothing came out.
BOOL PrintActivePage(CKXDocument* pDocument, CKXView* pView = nullptr);

// The document's active page view, when it has one.
CKXView* ActiveViewOf(CKXDocument* pDocument);
// The text up to and including its last separator of either kind; empty without one.
CString FolderOf(const CString& strPath);

}  // namespace log_file_commands
