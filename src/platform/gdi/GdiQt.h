// Where the drawing layer meets the toolkit, for the platform layer only (the window and printing code):
// contexts on images and paged devices, and paper sizes.
#pragma once

#include "WinGdi.h"

class CString;
class QFont;
class QImage;
class QPagedPaintDevice;

// A printing context drawing on a paged device at nDpi device pixels per inch; pages begin with
// StartDoc / StartPage. With bOwnDevice the context deletes the device when it is deleted.
HDC QGdiCreatePrinterDC(QPagedPaintDevice* pDevice, int nDpi, BOOL bOwnDevice);
// A printer information context: it measures a page of nWidth x nHeight device pixels and starts no
// document.
HDC QGdiCreatePrinterIC(int nDpi, int nWidth, int nHeight);
// A preview context: a printing context (IsPrinting, the printer's resolution and page of nWidth x
// nHeight device pixels) whose drawing lands scaled on the image, already on its page. The image must
// outlive the context.
HDC QGdiCreatePreviewDC(QImage* pImage, int nDpi, int nWidth, int nHeight);
// A printing context writing a PDF file at 600 dpi; paper and orientation from the DEVMODE (null: A4 portrait).
HDC QGdiCreatePdfPrinterDC(const CString& strPath, const DEVMODE* pDevMode);
// DMPAPER_ codes and the toolkit's page size ids (QPageSize::PageSizeId); -1 when unknown
int QGdiPageSizeIdFromDmPaper(int nPaper);
int QGdiDmPaperFromPageSizeId(int nPageSizeId);

// The window layer hands out the contexts of its windows: GetDC / ReleaseDC of a window call these
// (null restores: no window contexts).
using PFN_GET_WINDOW_DC = HDC (*)(HWND hWnd);
using PFN_RELEASE_WINDOW_DC = int (*)(HWND hWnd, HDC hDC);
void QGdiSetWindowDCProvider(PFN_GET_WINDOW_DC pfnGet, PFN_RELEASE_WINDOW_DC pfnRelease);

// A bitmap's pixels as a 32-bit image (null image for an unknown handle), and a new 32-bit top-down
// bitmap holding an image's pixels.
QImage QGdiImageFromBitmap(HBITMAP hBitmap);
HBITMAP QGdiBitmapFromImage(const QImage& image);

// An icon from an image: its alpha (below half) becomes the mask; the hot spot for cursors.
HICON QGdiIconFromImage(const QImage& image, BOOL bIcon, int xHotspot, int yHotspot);

// The window layer draws the system's icons: the picture of an IDI_* ordinal (null image: none).
using PFN_SYSTEM_ICON_IMAGE = QImage (*)(UINT nId);
void QGdiSetSystemIconProvider(PFN_SYSTEM_ICON_IMAGE pfn);

// An icon's picture with its mask as alpha (null image for an unknown handle).
QImage QGdiImageFromIcon(HICON hIcon);
// The toolkit font that draws a logical font on the screen (as a context selecting it draws).
QFont QGdiFontFromLogFont(const LOGFONT& lf);

// The rows and points the rasteriser has walked on this thread so far: a test bounds what a paint
// costs by the difference over it.
long long QGdiRasterSteps();
// The rows (bands of rows that hold the same spans) that this thread's polygon fills and polygon
// regions walked: regions know no device, so a polygon as tall as coordinates allow costs the rows
// where its edges start, end or cross into another pixel, never each row it spans.
long long QGdiPolygonRows();
// What printer and preview contexts handed their painter on this thread: rectangles, points, glyphs
// and rows of pictures (the painter clips what it draws; this is what it was given to walk).
long long QGdiPrinterSteps();
