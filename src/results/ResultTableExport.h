// Export of a document's value results: one row per export appended to a growing table (CSV or XLS
// with the system's list separator, else tab-separated text), under a new three-line header whenever
// the columns differ from the file's first header (a batch run keeps a table per set of units); or a
// plain parameter list for automation. Every export that had values ends with the marker
// "endxport.log" in the temporary folder.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CResultManager;

enum : int {
  EXPORT_MODE_SPREADSHEET = 0,  // the name contains ".CSV" or ".XLS"
  EXPORT_MODE_TEXT = 1,
  EXPORT_MODE_PARAMETER_LIST = 2,
};

// The column separator and decimal symbol of a mode.
void GetExportSeparators(int nMode, CString& strSeparator, CString& strDecimal);

// The table a batch run appends to in place of strTable: the units of its value columns, in the order
// they first come, before the extension ("T.CSV" stays "T.CSV" without units, else "T.µm_%.CSV";
// "/", "\\", ".", "_", spaces and control characters of a unit become "-").
CString GetUnitsTableName(const CResultManager& manager, const CString& strTable);

// Modes 0 and 1 append to the manager's export file; mode 2 (bParameterList) writes strFileName anew.
// TRUE when there was nothing to export or the file was written; FALSE when it could not be opened,
// created or written (rows already in the table stay).
BOOL ExportResultsToFile(CResultManager& manager, const CString& strFileName, BOOL bMessage, BOOL bParameterList);
