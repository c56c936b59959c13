// The application's default printer: its device name and device mode (the window layer hands them
// out as the DEVMODE and DEVNAMES blocks that printing code expects). The system offers no
// default printer the program could rely on, so the application (or a test) sets one; until then
// there is no printer. An information context of the default printer (CDC::CreateIC with its device
// name) answers GetDeviceCaps for the paper of its device mode.
#pragma once

#include "WinGdi.h"

class CString;

// The driver name of the default printer's DEVNAMES.
constexpr const WCHAR* DEFAULT_PRINTER_DRIVER = u"winspool";
// The device name of the printer that writes PDF files (the port of its DEVNAMES names the file).
constexpr const WCHAR* PDF_PRINTER_NAME = u"PDF";

// Sets the default printer (null or empty device name: none). The device mode is copied; null gives
// A4 portrait.
void SetDefaultPrinter(const WCHAR* pszDevice, const DEVMODE* pDevMode);
BOOL HasDefaultPrinter();

// The default printer's device name and device mode; FALSE without a default printer.
BOOL GetDefaultPrinter(CString& strDevice, DEVMODE& devMode);

// The information context of a printer device: the default printer's device mode, or pDevMode when
// given. Null when the device is not the default printer.
HDC CreatePrinterIC(const WCHAR* pszDevice, const DEVMODE* pDevMode);
