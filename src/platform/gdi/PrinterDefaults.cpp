/*
 * Keeps one printer name and device mode for the process behind a mutex, and turns a device mode
 * into the page pixels of an information context. A setter call replaces name and mode together;
 * clearing resets the name alone, so a reader must find a name before it uses the mode. Readers
 * copy what they need under the lock, and the context is laid out and created after it is
 * released.
 */
#include "PrinterDefaults.h"

#include <QPageLayout>
#include <QPageSize>
#include <cstring>
#include <mutex>
#include <optional>

#include "CString.h"
#include "GdiQt.h"

namespace {

struct DefaultPrinter {
  std::mutex mutex;
  std::optional<CString> device;
  DEVMODE mode{};
};

DefaultPrinter& Printer() {
  static DefaultPrinter printer;
  return printer;
}

DEVMODE A4Portrait() {
  DEVMODE dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  return dm;
}

// Information contexts measure at the resolution of a common laser printer.
constexpr int kPrinterDpi = 600;

}  // namespace

void SetDefaultPrinter(const WCHAR* pszDevice, const DEVMODE* pDevMode) {
  DefaultPrinter& p = Printer();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (!pszDevice || !*pszDevice) {
    p.device.reset();
    return;
  }
  p.device = CString(pszDevice);
  p.mode = pDevMode ? *pDevMode : A4Portrait();
  p.mode.dmSize = sizeof(DEVMODE);
  const CString& name = *p.device;
  // The copy inside the mode is cut to leave room for its terminator; the full name stays in
  // device, which is what CreatePrinterIC compares.
  const int n = std::min(name.GetLength(), CCHDEVICENAME - 1);
  std::memcpy(p.mode.dmDeviceName, name.GetString(), n * sizeof(WCHAR));
  p.mode.dmDeviceName[n] = 0;
}

BOOL HasDefaultPrinter() {
  DefaultPrinter& p = Printer();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.device.has_value();
}

BOOL GetDefaultPrinter(CString& strDevice, DEVMODE& devMode) {
  DefaultPrinter& p = Printer();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (!p.device) return FALSE;
  strDevice = *p.device;
  devMode = p.mode;
  return TRUE;
}

HDC CreatePrinterIC(const WCHAR* pszDevice, const DEVMODE* pDevMode) {
  DEVMODE mode;
  {
    DefaultPrinter& p = Printer();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!pszDevice || !p.device || p.device->Compare(pszDevice) != 0) return nullptr;
    mode = pDevMode ? *pDevMode : p.mode;
  }
  QPageSize size(QPageSize::A4);
  // A paper code takes precedence over explicit lengths: an unknown code leaves A4 even when
  // lengths are also given.
  if (mode.dmFields & DM_PAPERSIZE) {
    const int id = QGdiPageSizeIdFromDmPaper(mode.dmPaperSize);
    if (id >= 0) size = QPageSize(static_cast<QPageSize::PageSizeId>(id));
  } else if ((mode.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && mode.dmPaperWidth > 0 && mode.dmPaperLength > 0) {
    // Lengths are in tenths of a millimetre: 2100 by 2970 gives a sheet of 210 by 297 mm.
    size = QPageSize(QSizeF(mode.dmPaperWidth / 10.0, mode.dmPaperLength / 10.0), QPageSize::Millimeter);
  }
  const bool landscape = (mode.dmFields & DM_ORIENTATION) && mode.dmOrientation == DMORIENT_LANDSCAPE;
  const QPageLayout layout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
  const QRect page = layout.fullRectPixels(kPrinterDpi);
  return QGdiCreatePrinterIC(kPrinterDpi, page.width(), page.height());
}
