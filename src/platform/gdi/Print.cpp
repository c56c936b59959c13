// Printer contexts: drawing on a paged device through a painter, in device pixels at the device's
// resolution, with the context's clip; bitmaps go out as images.
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "CString.h"
#include "DC.h"
#include "DCPaint.h"
#include "DCPrint.h"
#include "FileSystem.h"
#include "GdiQt.h"
#include "OutputFiles.h"

using namespace gdi;

namespace {

// PDF files written beside their names, by their writer.
// The device a PDF writer writes into: every write goes through the output layer, which checks it
// (a full disk fails the file, whatever the writer does with the answer).
class COutputDevice : public QIODevice {
 public:
  explicit COutputDevice(std::shared_ptr<COutputFile> out) : m_out(std::move(out)) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override {
    return m_out->Write(data, static_cast<size_t>(len)) ? len : -1;
  }

 private:
  std::shared_ptr<COutputFile> m_out;
};

// A PDF file being printed, renamed over its name once the document is ended and every byte of it
// reached the file.
struct PdfBeside {
  std::shared_ptr<COutputFile> out;
  QIODevice* pSink = nullptr;  // owned: the writer does not close or delete its device
  bool bEnded = false;
};
std::mutex g_pdfBesideLock;
std::map<const QPagedPaintDevice*, PdfBeside> g_pdfBeside;

struct PaperMap {
  int dm;
  QPageSize::PageSizeId id;
};
const PaperMap kPapers[] = {{DMPAPER_LETTER, QPageSize::Letter}, {DMPAPER_LEGAL, QPageSize::Legal},
                            {DMPAPER_A3, QPageSize::A3},         {DMPAPER_A4, QPageSize::A4},
                            {DMPAPER_A5, QPageSize::A5},         {DMPAPER_B4, QPageSize::B4},
                            {DMPAPER_B5, QPageSize::B5}};

// What the painter was handed on this thread: rectangles filled, points of lines and outlines,
// glyphs, rows of pictures converted. The painter clips what it draws, but what it is handed is
// walked first: it must be what the page shows, not what the shape spans.
thread_local long long t_printerSteps = 0;

// The page in device pixels: nothing beyond it is seen.
QRect PageRect(const DCData& d) { return QRect(0, 0, std::max(d.pageWidth, 0), std::max(d.pageHeight, 0)); }

QColor ColourOf(DCData& d, COLORREF c) {
  if ((c >> 24) == 0x01) {
    auto* p = static_cast<PaletteData*>(d.st.palette.o.get());
    DWORD i = c & 0xFFFF;
    if (p && i < p->entries.size()) return QColor(p->entries[i].peRed, p->entries[i].peGreen, p->entries[i].peBlue);
    return Qt::black;
  }
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

namespace gdi {

QPainter* PrinterPainter(DCData& d) {
  if (d.type != DCData::Printer || !d.painter || !d.painter->isActive()) return nullptr;
  if (d.st.hasClip) {
    // the clip as the page shows it, cut once for each clip selected: a clip of a row each (a
    // slanted polygon as tall as coordinates allow) would hand the painter every row at each call
    if (!d.printerClipValid || !(d.printerClipFor == d.st.clip)) {
      d.printerClip = d.st.clip & PageRect(d);
      d.printerClipFor = d.st.clip;
      d.printerClipValid = true;
    }
    t_printerSteps += d.printerClip.rectCount();
    d.painter->setClipRegion(d.printerClip);
  } else {
    d.painter->setClipping(false);
  }
  d.pageDirty = true;
  return d.painter;
}

QPen PrinterPen(DCData& d) {
  auto* p = static_cast<PenData*>(d.st.pen.o.get());
  if (!p || p->Style() == PS_NULL) return QPen(Qt::NoPen);
  double w = p->width <= 1 ? 1 : std::max(1.0, p->width * std::fabs(d.ScaleX()));
  QPen pen(ColourOf(d, p->color), w);
  // A styled pen wider than one unit draws solid, as on the screen's device contexts; its dots would
  // otherwise be zero-length dashes with round caps, which a PDF reader may leave out.
  switch (p->width > 1 ? PS_SOLID : p->Style()) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT:
    case PS_ALTERNATE: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    default: break;
  }
  UINT cap = p->style & PS_ENDCAP_MASK;
  pen.setCapStyle(cap == PS_ENDCAP_FLAT ? Qt::FlatCap : cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : Qt::RoundCap);
  return pen;
}

QBrush PrinterBrush(DCData& d, const BrushData* b) {
  if (!b || b->style == BS_NULL) return QBrush(Qt::NoBrush);
  if (b->style == BS_HATCHED) {
    static const Qt::BrushStyle h[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern,
                                       Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(ColourOf(d, b->color), h[std::clamp(b->hatch, 0, 5)]);
  }
  return QBrush(ColourOf(d, b->color));
}

void PrinterPolygons(DCData& d, const std::vector<std::vector<QPointF>>& polys, bool winding, bool stroke, bool fill) {
  QPainter* p = PrinterPainter(d);
  if (!p) return;
  QPainterPath path;
  path.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
  for (const auto& poly : polys) {
    // pixel centres: a GDI coordinate names the pixel it covers
    QPolygonF q;
    for (const QPointF& pt : poly) q << pt + QPointF(0.5, 0.5);
    t_printerSteps += q.size();
    path.addPolygon(q);
    path.closeSubpath();
  }
  if (fill) p->fillPath(path, PrinterBrush(d, static_cast<BrushData*>(d.st.brush.o.get())));
  if (stroke) p->strokePath(path, PrinterPen(d));
}

void PrinterStroke(DCData& d, const std::vector<QPointF>& pts, bool closed) {
  QPainter* p = PrinterPainter(d);
  if (!p) return;
  QPolygonF q;
  for (const QPointF& pt : pts) q << pt + QPointF(0.5, 0.5);
  t_printerSteps += q.size();
  p->setPen(PrinterPen(d));
  p->setBrush(Qt::NoBrush);
  if (closed) p->drawPolygon(q);
  else p->drawPolyline(q);
}

void PrinterRegion(DCData& d, const QRegion& rgn, const BrushData* b, bool invert) {
  QPainter* p = PrinterPainter(d);
  if (!p) return;
  // a region of a row each (a slanted polygon as tall as coordinates allow) hands the painter the
  // rows of the page
  for (const QRect& r : rgn & PageRect(d)) {
    ++t_printerSteps;
    if (invert) p->fillRect(r, Qt::black);
    else p->fillRect(r, PrinterBrush(d, b));
  }
}

void PrinterSolid(DCData& d, const QRegion& rgn, COLORREF c) {
  QPainter* p = PrinterPainter(d);
  if (!p) return;
  for (const QRect& r : rgn & PageRect(d)) {
    ++t_printerSteps;
    p->fillRect(r, ColourOf(d, c));
  }
}

void PrinterText(DCData& d, const QFont& font, const WCHAR* s, int n, const std::vector<int>& pos, QPointF origin,
                 double escapement, COLORREF colour, const QRect* clip) {
  QPainter* p = PrinterPainter(d);
  if (!p) return;
  p->save();
  if (clip) p->setClipRect(*clip, Qt::IntersectClip);
  p->translate(origin);
  p->rotate(-escapement);
  p->setFont(font);
  p->setPen(ColourOf(d, colour));
  for (int k = 0; k < n; ++k) {
    QChar c(static_cast<char16_t>(s[k]));
    if (c.isSpace()) continue;
    ++t_printerSteps;
    p->drawText(QPointF(pos[static_cast<size_t>(k)], 0), QString(c));
  }
  p->restore();
}

BOOL PrinterBlit(DCData& d, const Surface* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                 DWORD rop, bool transparent, COLORREF tc) {
  QPainter* p = PrinterPainter(d);
  if (!p) return FALSE;
  if (!src || !src->bm) {
    // pattern and destination operations: what paper can show of them
    BYTE code = BYTE(rop >> 16);
    QRect r(QPoint(std::min(dx, dx + dw), std::min(dy, dy + dh)), QSize(std::abs(dw), std::abs(dh)));
    ++t_printerSteps;
    if (code == 0x00) p->fillRect(r, Qt::black);
    else if (code == 0xFF) p->fillRect(r, Qt::white);
    else if (code == 0xF0) p->fillRect(r, PrinterBrush(d, static_cast<BrushData*>(d.st.brush.o.get())));
    return TRUE;
  }
  // Of the source, the part the bitmap holds is converted (a rectangle reaching past it, however far,
  // costs the bitmap's pixels); the rest prints as the paper, white.
  const long long lx0 = std::min<long long>(sx, (long long)sx + sw), ly0 = std::min<long long>(sy, (long long)sy + sh);
  const long long lw = std::llabs((long long)sw), lh = std::llabs((long long)sh);
  const long long ix0 = std::max<long long>(lx0, 0), iy0 = std::max<long long>(ly0, 0);
  const long long ix1 = std::min<long long>(lx0 + lw, src->w), iy1 = std::min<long long>(ly0 + lh, src->h);
  const QRect target(QPoint(std::min(dx, dx + dw), std::min(dy, dy + dh)), QSize(std::abs(dw), std::abs(dh)));
  bool mirrorX = (dw < 0) != (sw < 0), mirrorY = (dh < 0) != (sh < 0);
  const bool bWhole = ix0 == lx0 && iy0 == ly0 && ix1 == lx0 + lw && iy1 == ly0 + lh;
  if (!bWhole && !transparent) {
    ++t_printerSteps;
    p->fillRect(target, Qt::white);
  }
  if (ix0 >= ix1 || iy0 >= iy1 || lw == 0 || lh == 0) return TRUE;
  const int x0 = static_cast<int>(ix0), y0 = static_cast<int>(iy0);
  const int w = static_cast<int>(ix1 - ix0), h = static_cast<int>(iy1 - iy0);
  QImage img(w, h, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (img.isNull()) return FALSE;
  bool mono = src->bpp == 1 && !src->bm->dib;
  for (int y = 0; y < h; ++y) {
    ++t_printerSteps;
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      DWORD v = src->Get(x0 + x, y0 + y);
      COLORREF c = mono ? (v ? d.st.bk : d.st.text) : src->ToColorRef(v);
      bool clear = transparent && (c & 0xFFFFFF) == (tc & 0xFFFFFF);
      row[x] = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), clear ? 0 : 255);
    }
  }
  if (mirrorX || mirrorY) img = img.mirrored(mirrorX, mirrorY);
  if (bWhole) {
    p->drawImage(target, img);
    return TRUE;
  }
  // where the held part lands in the target, mirrored as the whole is
  const double fx = double(target.width()) / double(lw), fy = double(target.height()) / double(lh);
  const double ax = mirrorX ? double(lx0 + lw - ix1) : double(ix0 - lx0), ay = mirrorY ? double(ly0 + lh - iy1) : double(iy0 - ly0);
  p->drawImage(QRectF(target.left() + ax * fx, target.top() + ay * fy, w * fx, h * fy), img);
  return TRUE;
}

}  // namespace gdi

long long QGdiPrinterSteps() { return t_printerSteps; }

// ---- contexts ----

namespace {
HDC NewPrinterContext(QPagedPaintDevice* pDevice, int nDpi, BOOL bOwnDevice, QSize page) {
  EnsureGuiApplication();
  auto d = std::make_shared<DCData>();
  d->type = DCData::Printer;
  d->device = pDevice;
  d->ownsDevice = bOwnDevice;
  d->dpiX = d->dpiY = nDpi;
  d->pageWidth = page.width();
  d->pageHeight = page.height();
  d->st.pen = Sel{Stock(BLACK_PEN), Lookup(Stock(BLACK_PEN))};
  d->st.brush = Sel{Stock(WHITE_BRUSH), Lookup(Stock(WHITE_BRUSH))};
  d->st.font = Sel{Stock(SYSTEM_FONT), Lookup(Stock(SYSTEM_FONT))};
  d->st.palette = Sel{Stock(DEFAULT_PALETTE), Lookup(Stock(DEFAULT_PALETTE))};
  return reinterpret_cast<HDC>(Insert(d));
}
}  // namespace

HDC QGdiCreatePrinterDC(QPagedPaintDevice* pDevice, int nDpi, BOOL bOwnDevice) {
  if (!pDevice || nDpi <= 0) return nullptr;
  return NewPrinterContext(pDevice, nDpi, bOwnDevice, pDevice->pageLayout().fullRectPixels(nDpi).size());
}

HDC QGdiCreatePrinterIC(int nDpi, int nWidth, int nHeight) {
  if (nDpi <= 0 || nWidth <= 0 || nHeight <= 0) return nullptr;
  return NewPrinterContext(nullptr, nDpi, FALSE, QSize(nWidth, nHeight));
}

HDC QGdiCreatePreviewDC(QImage* pImage, int nDpi, int nWidth, int nHeight) {
  if (!pImage || pImage->isNull() || nDpi <= 0 || nWidth <= 0 || nHeight <= 0) return nullptr;
  HDC h = NewPrinterContext(nullptr, nDpi, FALSE, QSize(nWidth, nHeight));
  auto d = GetDC_(h);
  d->painter = new QPainter;
  if (!d->painter->begin(pImage)) {
    ::DeleteDC(h);
    return nullptr;
  }
  d->painter->setRenderHint(QPainter::Antialiasing, false);
  d->painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  d->painter->scale(double(pImage->width()) / nWidth, double(pImage->height()) / nHeight);
  // Already on its page: StartDoc and StartPage refuse, as there is no device behind it.
  d->docStarted = d->pageStarted = true;
  d->preview = true;
  return h;
}

int QGdiPageSizeIdFromDmPaper(int nPaper) {
  for (const PaperMap& m : kPapers)
    if (m.dm == nPaper) return m.id;
  return -1;
}

int QGdiDmPaperFromPageSizeId(int id) {
  for (const PaperMap& m : kPapers)
    if (m.id == id) return m.dm;
  return -1;
}

HDC QGdiCreatePdfPrinterDC(const CString& strPath, const DEVMODE* dm) {
  EnsureGuiApplication();
  // The PDF goes beside its name, then over it once the document is ended.
  auto out = std::make_shared<COutputFile>();
  if (!out->Create(QPathToNative(strPath))) return nullptr;
  // Written through the layer's descriptor: a name whose bytes are no text reaches it all the same.
  QIODevice* pSink = new COutputDevice(out);
  auto* w = new QPdfWriter(pSink);
  w->setResolution(600);
  QPageSize size(QPageSize::A4);
  QPageLayout::Orientation orient = QPageLayout::Portrait;
  if (dm) {
    if (dm->dmFields & DM_PAPERSIZE) {
      int id = QGdiPageSizeIdFromDmPaper(dm->dmPaperSize);
      if (id >= 0) size = QPageSize(static_cast<QPageSize::PageSizeId>(id));
    } else if ((dm->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && dm->dmPaperWidth > 0 && dm->dmPaperLength > 0) {
      size = QPageSize(QSizeF(dm->dmPaperWidth / 10.0, dm->dmPaperLength / 10.0), QPageSize::Millimeter);
    }
    if ((dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE) orient = QPageLayout::Landscape;
  }
  w->setPageLayout(QPageLayout(size, orient, QMarginsF(0, 0, 0, 0)));
  const HDC h = QGdiCreatePrinterDC(w, 600, TRUE);
  {
    std::lock_guard<std::mutex> lock(g_pdfBesideLock);
    g_pdfBeside[w] = {out, pSink, false};
  }
  return h;
}

// ---- printing calls of the context ----

namespace gdi {
void ClosePrinter(DCData& d) {
  if (d.painter) {
    if (d.painter->isActive()) d.painter->end();
    delete d.painter;
    d.painter = nullptr;
  }
  if (d.ownsDevice) {
    PdfBeside names;
    bool bBeside = false;
    {
      std::lock_guard<std::mutex> lock(g_pdfBesideLock);
      const auto it = g_pdfBeside.find(d.device);
      if (it != g_pdfBeside.end()) {
        names = it->second;
        g_pdfBeside.erase(it);
        bBeside = true;
      }
    }
    delete d.device;
    d.device = nullptr;
    if (bBeside) {
      delete names.pSink;
      // A document printed to its end replaces the name; one aborted, never ended or not written
      // whole leaves it as it was.
      if (names.bEnded) names.out->Commit();
      else names.out->Abandon();
    }
  }
}
}  // namespace gdi

int CDC::StartDoc(LPCTSTR lpszDocName) {
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = lpszDocName;
  return StartDoc(&di);
}

int CDC::StartDoc(DOCINFO* di) {
  auto d = GetDC_(m_hDC);
  if (!d || d->type != DCData::Printer || d->docStarted || !d->device) return SP_ERROR;
  if (auto* pdf = dynamic_cast<QPdfWriter*>(d->device); pdf && di && di->lpszDocName)
    pdf->setTitle(QString::fromUtf16(di->lpszDocName));
  d->painter = new QPainter;
  if (!d->painter->begin(d->device)) {
    delete d->painter;
    d->painter = nullptr;
    return SP_ERROR;
  }
  d->painter->setRenderHint(QPainter::Antialiasing, false);
  d->docStarted = true;
  d->pageStarted = false;
  d->pageDirty = false;
  return 1;
}

int CDC::StartPage() {
  auto d = GetDC_(m_hDC);
  if (!d || !d->docStarted || d->pageStarted) return SP_ERROR;
  // A preview context has no device to turn the sheet of: it draws one page.
  if (d->pageDirty && (!d->device || !d->device->newPage())) return SP_ERROR;
  d->pageStarted = true;
  return 1;
}

int CDC::EndPage() {
  auto d = GetDC_(m_hDC);
  if (!d || !d->pageStarted) return SP_ERROR;
  d->pageStarted = false;
  d->pageDirty = true;  // the next page starts a new sheet
  return 1;
}

int CDC::EndDoc() {
  auto d = GetDC_(m_hDC);
  if (!d || !d->docStarted) return SP_ERROR;
  if (d->painter) d->painter->end();
  bool bWritten = true;
  {
    std::lock_guard<std::mutex> lock(g_pdfBesideLock);
    if (const auto it = g_pdfBeside.find(d->device); it != g_pdfBeside.end()) {
      it->second.bEnded = true;
      // A PDF the disk did not take whole is a print that failed.
      bWritten = it->second.out->Error() == 0;
    }
  }
  d->docStarted = false;
  return bWritten ? 1 : SP_ERROR;
}

int CDC::AbortDoc() {
  auto d = GetDC_(m_hDC);
  if (!d || !d->docStarted) return SP_ERROR;
  if (d->painter) d->painter->end();
  d->docStarted = false;
  return 1;
}
