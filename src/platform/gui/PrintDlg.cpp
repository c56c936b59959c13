/*
 * Supplies printing code with the application's default printer as global-memory blocks.
 * GetPrinterDeviceDefaults fills only the handles that are null and leaves existing blocks alone.
 * It hands the names to StoreDevNames, which packs offsets and texts into a single block.
 */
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
  if (!pPrintDlg->hDevNames && !StoreDevNames(pPrintDlg->hDevNames, CString(DEFAULT_PRINTER_DRIVER), device))
    return FALSE;
  return TRUE;
}

BOOL StoreDevNames(HGLOBAL& h, const CString& strDriver, const CString& strDevice, const CString& strPort) {
  // The four offsets, then the driver, device and port names, each terminated.
  const size_t head = sizeof(DEVNAMES) / sizeof(WCHAR);
  // With 2-byte characters the four offsets take 4 places. A driver and a device name of 3
  // characters each and an empty port need 4 + 4 + 4 + 1 = 13, with the names at 4, 8 and 12.
  const size_t chars = head + strDriver.GetLength() + 1 + strDevice.GetLength() + 1 + strPort.GetLength() + 1;
  if (chars > 0xFFFF) return FALSE;  // offsets are WORDs
  if (h != nullptr && GlobalSize(h) < chars * sizeof(WCHAR)) {
    GlobalFree(h);
    h = nullptr;
  }
  if (h == nullptr) h = GlobalAlloc(GHND, chars * sizeof(WCHAR));
  auto* names = h != nullptr ? static_cast<DEVNAMES*>(GlobalLock(h)) : nullptr;
  if (names == nullptr) return FALSE;
  auto* text = reinterpret_cast<WCHAR*>(names);
  // Supplies the terminators, since only the characters are copied below, and clears old text from
  // a reused block.
  std::memset(text, 0, chars * sizeof(WCHAR));
  names->wDriverOffset = static_cast<WORD>(head);
  names->wDeviceOffset = static_cast<WORD>(head + strDriver.GetLength() + 1);
  names->wOutputOffset = static_cast<WORD>(names->wDeviceOffset + strDevice.GetLength() + 1);
  names->wDefault = DN_DEFAULTPRN;
  std::memcpy(text + names->wDriverOffset, strDriver.GetString(), strDriver.GetLength() * sizeof(WCHAR));
  std::memcpy(text + names->wDeviceOffset, strDevice.GetString(), strDevice.GetLength() * sizeof(WCHAR));
  std::memcpy(text + names->wOutputOffset, strPort.GetString(), strPort.GetLength() * sizeof(WCHAR));
  GlobalUnlock(h);
  return TRUE;
}
