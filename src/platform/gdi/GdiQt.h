// Where the drawing layer meets the toolkit, for the platform layer only (the window and printing code):
// contexts on images and paged devices, and paper sizes.
#pragma once

#include "WinGdi.h"

class CString;
class QPagedPaintDevice;

// A printing context drawing on a paged device at nDpi device pixels per inch; pages begin with
// StartDoc / StartPage. With bOwnDevice the context deletes the device when it is deleted.
HDC QGdiCreatePrinterDC(QPagedPaintDevice* pDevice, int nDpi, BOOL bOwnDevice);
// A printing context writing a PDF file at 600 dpi; paper and orientation from the DEVMODE (null: A4 portrait).
HDC QGdiCreatePdfPrinterDC(const CString& strPath, const DEVMODE* pDevMode);
// DMPAPER_ codes and the toolkit's page size ids (QPageSize::PageSizeId); -1 when unknown
int QGdiPageSizeIdFromDmPaper(int nPaper);
int QGdiDmPaperFromPageSizeId(int nPageSizeId);
