// The printer defaults of the application as the blocks printing code expects: a DEVMODE and a
// DEVNAMES in global memory (see PrinterDefaults.h for the default printer itself).
#pragma once

#include "CString.h"
#include "PrintDialog.h"
#include "PrinterDefaults.h"


// Fills hDevMode and hDevNames with new blocks (the caller frees them) where they are null; FALSE,
// with nothing allocated, without a default printer.
BOOL GetPrinterDeviceDefaults(PRINTDLG* pPrintDlg);

// Puts a DEVNAMES block with the driver, device and port names into h (a new block when h is null or
// too small); FALSE when no memory is left or the names are too long for its offsets.
BOOL StoreDevNames(HGLOBAL& h, const CString& strDriver, const CString& strDevice,
                   const CString& strPort = CString());
