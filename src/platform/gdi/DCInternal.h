// Inside the drawing layer only: the record behind a device-context handle.
#pragma once

#include <QPointF>
#include <QTransform>

#include "GdiInternal.h"

namespace gdi {

struct Sel {
  HGDIOBJ h = nullptr;
  ObjPtr o;
};

struct DcState {
  Sel pen, brush, font, bitmap, palette;
  COLORREF text = RGB(0, 0, 0), bk = RGB(255, 255, 255);
  int bkMode = OPAQUE, rop2 = R2_COPYPEN, stretch = BLACKONWHITE, polyFill = ALTERNATE;
  UINT align = TA_LEFT | TA_TOP;
  int charExtra = 0, arcDir = AD_COUNTERCLOCKWISE;
  QPoint brushOrg, cur;
  int mapMode = MM_TEXT;
  QPoint wOrg, vOrg;
  QSize wExt{1, 1}, vExt{1, 1};
  bool hasClip = false;
  QRegion clip;  // device units
};

class Recorder;
struct RecorderDeleter {
  void operator()(Recorder* r) const;
};

struct DCData : Obj {
  DCData() : Obj(Kind::DC) {}
  ~DCData() override;
  enum Type { Memory, Screen, Printer, Metafile } type = Memory;
  DcState st;
  std::vector<DcState> saved;
  int dpiX = 96, dpiY = 96;
  HBITMAP ownedBitmap = nullptr;  // the bitmap made for CreateOnImage / the default bitmap
  // path being recorded (device units); each figure with its closed flag
  bool inPath = false, pathReady = false;
  std::vector<std::vector<QPointF>> path;
  std::vector<bool> pathClosed;
  // printing
  QPainter* painter = nullptr;
  QPagedPaintDevice* device = nullptr;
  bool ownsDevice = false;
  bool docStarted = false, pageStarted = false, pageDirty = false;
  int pageWidth = 0, pageHeight = 0;  // device pixels
  // A preview context, and a memory context made compatible with one: both answer IsPrinting, so
  // that what is drawn off-screen for a preview page is drawn as for paper; the memory context keeps
  // the screen's resolution, as it stands for the screen side of the preview.
  bool preview = false;
  // metafile recording
  std::unique_ptr<Recorder, RecorderDeleter> recorder;
  Clip clipCache;

  BitmapData* Bitmap() const { return static_cast<BitmapData*>(st.bitmap.o.get()); }
  // logical -> device
  QPointF MapF(double x, double y) const;
  QPoint Map(int x, int y) const;
  double ScaleX() const { return double(st.vExt.width()) / st.wExt.width(); }
  double ScaleY() const { return double(st.vExt.height()) / st.wExt.height(); }
  QPointF UnmapF(double x, double y) const;
  // the clip on the surface: a clip region of any extent costs what the surface holds of it, once per
  // region selected
  const Clip& ClipList();
  QRegion clipCachedFor;
  QRect clipCachedOn;
  bool clipCached = false;
  // a printer's clip cut to its page, and the clip it was cut from
  QRegion printerClip, printerClipFor;
  bool printerClipValid = false;
};

std::shared_ptr<DCData> GetDC_(HDC h);
std::shared_ptr<BitmapData> NewBitmap_(int w, int h, int bpp, bool dib, bool bottomUp);

}  // namespace gdi
