#include "PrintDlg.h"

#include <cstring>

#include "CString.h"

BOOL GetPrinterDeviceDefaults(PRINTDLG* pPrintDlg) {
  if (!pPrintDlg) return FALSE;
  CString device;
  DEVMODE mode{};
  if (!GetDefaultPrinter(device, mode)) return FALSE;
  if (!pPrintDlg->hDevMode) {
    pPrintDlg->hDevMode = GlobalAlloc(GHND, sizeof(DEVMODE));
    if (!pPrintDlg->hDevMode) return FALSE;
    std::memcpy(GlobalLock(pPrintDlg->hDevMode), &mode, sizeof(DEVMODE));
    GlobalUnlock(pPrintDlg->hDevMode);
  }
  if (!pPrintDlg->hDevNames) {
    // The four offsets, then the driver, device and (empty) output names, each terminated.
    const CString driver(DEFAULT_PRINTER_DRIVER);
    const size_t head = sizeof(DEVNAMES) / sizeof(WCHAR);
    const size_t chars = head + driver.GetLength() + 1 + device.GetLength() + 1 + 1;
    pPrintDlg->hDevNames = GlobalAlloc(GHND, chars * sizeof(WCHAR));
    if (!pPrintDlg->hDevNames) return FALSE;
    auto* names = static_cast<DEVNAMES*>(GlobalLock(pPrintDlg->hDevNames));
    auto* text = reinterpret_cast<WCHAR*>(names);
    names->wDriverOffset = static_cast<WORD>(head);
    names->wDeviceOffset = static_cast<WORD>(head + driver.GetLength() + 1);
    names->wOutputOffset = static_cast<WORD>(names->wDeviceOffset + device.GetLength() + 1);
    names->wDefault = 1;
    std::memcpy(text + names->wDriverOffset, driver.GetString(), driver.GetLength() * sizeof(WCHAR));
    std::memcpy(text + names->wDeviceOffset, device.GetString(), device.GetLength() * sizeof(WCHAR));
    GlobalUnlock(pPrintDlg->hDevNames);
  }
  return TRUE;
}
