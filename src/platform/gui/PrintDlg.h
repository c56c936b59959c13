// The printer defaults of the application as the blocks printing code expects: a DEVMODE and a
// DEVNAMES in global memory (see PrinterDefaults.h for the default printer itself).
#pragma once

#include "Clipboard.h"
#include "PrinterDefaults.h"

// Character offsets (from the start of the block) of the driver, device and output names.
struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};
typedef DEVNAMES* LPDEVNAMES;

struct PRINTDLG {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
};
typedef PRINTDLG* LPPRINTDLG;

// Fills hDevMode and hDevNames with new blocks (the caller frees them) where they are null; FALSE,
// with nothing allocated, without a default printer.
BOOL GetPrinterDeviceDefaults(PRINTDLG* pPrintDlg);
