// Text: LOGFONT to QFont, metrics, TextOut/ExtTextOut/DrawText. Glyphs are laid out one by one at the
// integer advances GetTextExtent adds up, drawn without antialiasing into a one-bit mask that is stamped
// onto the surface (8-bit DIBs get the colour's index).
#include <QFontMetrics>
#include <QRawFont>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "CString.h"
#include "DC.h"
#include "GdiQt.h"
#include "DCPaint.h"
#include "DCPrint.h"
#include "Saturated.h"

using namespace gdi;

namespace gdi {

// Turns the selected logical font into a Qt font, measures text with it and draws it glyph by
// glyph. Measuring and drawing share one path: a text context is built from the device context,
// integer device advances are taken per character, and results are divided by the scale to return
// to logical units. Drawing goes to the metafile recorder, to the printer calls or through a mask
// onto the surface. Tabbed and formatted text are built on top of the plain output and extent
// calls, so their layout agrees with what is drawn. The font and character-range caches are shared
// between contexts and guarded by mutexes.
static QString FaceFor(const LOGFONT& lf) {
  QString face = QString::fromUtf16(lf.lfFaceName);
  QString up = face.toUpper();
  // metric-compatible stand-ins keep layouts measured in pixels
  if (up.isEmpty() || up == "ARIAL" || up == "MS SHELL DLG" || up == "MS SHELL DLG 2" || up == "MS SANS SERIF" ||
      up == "TAHOMA" || up == "VERDANA" || up == "SEGOE UI" || up == "HELVETICA" || up == "SYSTEM")
    return QStringLiteral("Liberation Sans");
  if (up == "TIMES NEW ROMAN" || up == "TIMES") return QStringLiteral("Liberation Serif");
  if (up == "COURIER NEW" || up == "COURIER" || up == "FIXEDSYS" || up == "TERMINAL" || up == "CONSOLAS")
    return QStringLiteral("Liberation Mono");
  if (up == "ARIAL NARROW") return QStringLiteral("Liberation Sans Narrow");
  // Other names go through unchanged, which leaves it to Qt to find a match or a substitute.
  return face;
}

static QFont BuildQFont(const LOGFONT& lf, double scale);

QFont MakeQFont(const LOGFONT& lf, double scale) {
  // fonts are resolved once per description and scale: measuring text asks for them all the time
  static std::mutex m;
  static std::map<std::string, QFont> cache;
  // The key is the raw bytes of the structure plus the scale, so leftover characters after the
  // face name's terminator also count. Such differences only cost an extra entry, never a wrong
  // font.
  std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
  key.append(reinterpret_cast<const char*>(&scale), sizeof scale);
  {
    // The lock is released before the font is built, so two threads may build the same one. That
    // is harmless: emplace keeps the first entry and each caller returns its own equal copy.
    std::lock_guard<std::mutex> l(m);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  QFont f = BuildQFont(lf, scale);
  std::lock_guard<std::mutex> l(m);
  // Dropping the whole map bounds its size without tracking use. Fonts already handed out are
  // copies and stay valid.
  if (cache.size() > 512) cache.clear();
  cache.emplace(key, f);
  return f;
}

static QFont BuildQFont(const LOGFONT& lf, double scale) {
  // Qt needs its GUI application object before fonts can be created or measured.
  EnsureGuiApplication();
  QFont f(FaceFor(lf));
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  f.setHintingPreference(QFont::PreferFullHinting);
  // With kerning off a character's width does not depend on its neighbours, which is what lets
  // widths be added up one character at a time.
  f.setKerning(false);
  // A weight of zero leaves Qt's default; others are held to 100 to 900.
  if (lf.lfWeight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  // A negative height gives the character height directly: -12 at scale 1 becomes 12 pixels.
  double h = std::fabs(lf.lfHeight * scale);
  // Zero means a default of 16 device pixels, not scaled, and the branch below then treats it as a
  // cell height.
  if (lf.lfHeight == 0) h = 16;
  if (lf.lfHeight >= 0) {
    // a positive height is the cell (ascent + descent): find the character height that gives it
    QFont probe = f;
    // Measuring at 1000 pixels keeps rounding out of the ratio. If the cell there is 1250, a
    // requested cell of 20 gives 20 * 1000 / 1250 = 16 pixels.
    probe.setPixelSize(1000);
    QFontMetricsF m(probe);
    double cell = m.ascent() + m.descent();
    if (cell > 0) h = h * 1000.0 / cell;
  }
  // At least 1, because Qt rejects a pixel size of zero.
  f.setPixelSize(std::max(1, SaturatedRound(h)));
  if (lf.lfWidth > 0) {
    // The stretch is a percentage of the natural average width, so this must follow setPixelSize.
    // A wanted width of 6 against a natural 8 gives 75.
    QFontMetricsF m(f);
    double avg = m.averageCharWidth();
    if (avg > 0) f.setStretch(std::clamp(SaturatedRound(100.0 * lf.lfWidth * std::fabs(scale) / avg), 1, 4000));
  }
  return f;
}

}  // namespace gdi

namespace {

// Font and vertical measures in device pixels for one call. It is a snapshot, so it has to be made
// again once the selected font or the mapping changes.
struct TextCtx {
  QFont font;
  int ascent = 0, descent = 0, height = 0, extLeading = 0;
  double escapement = 0;  // degrees counter-clockwise
};

// The defaults stand when the raw font cannot be opened, and that result is cached too.
struct CharRange {
  WCHAR first = 0x20, last = 0xFFFC;
};

// The lowest and highest character codes the font itself maps to glyphs (not counting fallbacks).
CharRange CharRangeOf(const QFont& font) {
  static std::mutex m;
  static std::map<QString, CharRange> cache;
  const QString key = font.key();
  {
    std::lock_guard<std::mutex> l(m);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  CharRange r;
  const QRawFont raw = QRawFont::fromFont(font);
  if (raw.isValid()) {
    // Both scans are bounded: a font that maps nothing in the range ends with first and last at
    // 0xFFFC. Gaps between the two ends are not reported.
    UINT first = 0x20, last = 0xFFFC;
    while (first < 0xFFFC && !raw.supportsCharacter(QChar(static_cast<char16_t>(first)))) ++first;
    while (last > first && !raw.supportsCharacter(QChar(static_cast<char16_t>(last)))) --last;
    r.first = static_cast<WCHAR>(first);
    r.last = static_cast<WCHAR>(last);
  }
  std::lock_guard<std::mutex> l(m);
  cache.emplace(key, r);
  return r;
}

TextCtx MakeText(DCData& d) {
  TextCtx t;
  auto* f = static_cast<FontData*>(d.st.font.o.get());
  // Without a selected font the zeroed description yields the default sans face at the default
  // height.
  LOGFONT lf = f ? f->lf : LOGFONT{};
  t.font = MakeQFont(lf, std::fabs(d.ScaleY()));
  QFontMetrics m(t.font);
  t.ascent = m.ascent();
  t.descent = m.descent();
  t.height = t.ascent + t.descent;
  t.extLeading = std::max(0, m.leading());
  // The logical font counts tenths of a degree, so 900 becomes 90.
  t.escapement = lf.lfEscapement / 10.0;
  return t;
}

// device advances of each character (integer), with the character extra
std::vector<int> Advances(DCData& d, const TextCtx& t, const WCHAR* s, int n) {
  QFontMetrics m(t.font);
  // The clamp keeps a negative count from turning into a huge unsigned size.
  std::vector<int> adv(static_cast<size_t>(std::max(n, 0)));
  // The extra is scaled and rounded once, so each character gets the same whole number of pixels.
  int extra = SaturatedRound(d.st.charExtra * std::fabs(d.ScaleX()));
  for (int k = 0; k < n; ++k) {
    QChar c(static_cast<char16_t>(s[k]));
    adv[static_cast<size_t>(k)] = (c.isHighSurrogate() || c.isLowSurrogate() ? 0 : m.horizontalAdvance(c)) + extra;
  }
  return adv;
}

int Sum(const std::vector<int>& v) {
  int s = 0;
  for (int a : v) s += a;
  return s;
}

// draws glyphs with their pen positions (device pixels, relative to the reference point on the baseline)
void StampText(DCData& d, const TextCtx& t, const WCHAR* s, int n, const std::vector<int>& pos, QPointF origin,
               COLORREF colour, const QRect* clip) {
  Raster r = MakeRaster(d);
  if (!r.s.bm || n <= 0) return;
  // pos.back() is the end of the text, not the last glyph's position. The widest glyph is added
  // because ink may reach past its advance.
  int width = pos.empty() ? 0 : pos.back() + QFontMetrics(t.font).maxWidth();
  // Margin for ink outside the cell, such as italic overhang: a height of 16 gives 6 pixels on
  // each side.
  int pad = 2 + t.height / 4;
  QTransform tr;
  tr.translate(origin.x(), origin.y());
  // Qt turns clockwise for positive angles where y points down, while escapement is
  // counter-clockwise, hence the minus sign.
  tr.rotate(-t.escapement);
  QRectF box = tr.mapRect(QRectF(-pad, -t.ascent - pad, width + 2 * pad, t.height + 2 * pad));
  // Cropping before the mask is allocated keeps its size within the surface, however long the text
  // is.
  QRect dev = box.toAlignedRect().intersected(QRect(0, 0, r.s.w, r.s.h));
  if (clip) dev = dev.intersected(*clip);
  if (dev.isEmpty()) return;
  QImage mask(dev.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    // Mask pixel (0, 0) stands for the top left of dev. The shift is set first and the text
    // transform combined with it, so glyphs are rotated about the origin and then moved into the
    // mask.
    p.translate(-dev.left(), -dev.top());
    p.setTransform(tr, true);
    p.setFont(t.font);
    p.setPen(Qt::black);
    for (int k = 0; k < n; ++k) {
      QChar c(static_cast<char16_t>(s[k]));
      // Both halves of a surrogate pair must reach Qt in one string to form a character; the extra
      // increment skips the second half.
      if (c.isHighSurrogate() && k + 1 < n) {
        QChar pair[2] = {c, QChar(static_cast<char16_t>(s[k + 1]))};
        p.drawText(QPointF(pos[static_cast<size_t>(k)], 0), QString(pair, 2));
        ++k;
        continue;
      }
      // Blanks leave no ink, and their advance is already contained in the following positions.
      if (c.isSpace()) continue;
      p.drawText(QPointF(pos[static_cast<size_t>(k)], 0), QString(c));
    }
    // underline and strike-out follow the advances
    if (t.font.underline() || t.font.strikeOut()) {
      QFontMetrics m(t.font);
      int lw = std::max(1, m.lineWidth());
      // The last entry of pos is the total advance, so the lines also run under spaces.
      int total = pos.empty() ? 0 : pos.back();
      if (t.font.underline()) p.fillRect(QRect(0, m.underlinePos(), total, lw), Qt::black);
      if (t.font.strikeOut()) p.fillRect(QRect(0, -m.strikeOutPos(), total, lw), Qt::black);
    }
  }
  // The colour is looked up once for the surface, then written wherever the mask is at least half
  // covered (alpha 128 or more), so text edges are never blended with the background.
  DWORD v = PixelOf(d, r.s, colour);
  for (int y = 0; y < mask.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < mask.width(); ++x)
      if (qAlpha(row[x]) >= 128) r.Pixel(dev.left() + x, dev.top() + y, v);
  }
}

}  // namespace

// Works in a fixed order: fill the rectangle, lay out the advances, place the baseline, paint the
// background cell, draw the glyphs, then move the current position. Each later step paints over or
// builds on the earlier ones. A recording context takes the call in logical units and returns
// before any of this.
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR s, UINT nCount, LPINT lpDx) {
  auto d = GetDC_(m_hDC);
  if (!d) return FALSE;
  // Null text counts as empty, so a call can still be used just to fill the rectangle.
  int n = s ? static_cast<int>(nCount) : 0;
  if (d->recorder) {
    RecordText(*d, x, y, nOptions, lpRect, s, n, lpDx);
    return TRUE;
  }
  Raster r = MakeRaster(*d);
  bool printer = d->type == DCData::Printer;
  if (!r.s.bm && !printer) return TRUE;
  QRect clipRect;
  // The rectangle is ignored unless one of the two flags asks for it.
  bool hasRect = lpRect && (nOptions & (ETO_OPAQUE | ETO_CLIPPED));
  if (hasRect) {
    QPoint a = d->Map(lpRect->left, lpRect->top), b = d->Map(lpRect->right, lpRect->bottom);
    // The mapping may flip either axis, so the corners are sorted first. QRect includes its bottom
    // right corner and RECT does not, hence the -1: 10 to 20 becomes 10 to 19, still 10 pixels
    // wide.
    clipRect = QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                     QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
    if ((nOptions & ETO_OPAQUE) && printer) {
      PrinterSolid(*d, QRegion(clipRect), d->st.bk);
    } else if (nOptions & ETO_OPAQUE) {
      Fill f;
      f.type = Fill::Solid;
      f.fg = PixelOf(*d, r.s, d->st.bk);
      FillDeviceRegion(*d, QRegion(clipRect), f, R2_COPYPEN);
    }
  }
  // This comes after the fill, so an opaque rectangle is painted even without text.
  if (n == 0) return TRUE;
  TextCtx t = MakeText(*d);
  std::vector<int> adv = Advances(*d, t, s, n);
  // Spacing from the caller replaces the measured advances entirely, including the character
  // extra. The array must hold n entries.
  if (lpDx)
    for (int k = 0; k < n; ++k) adv[static_cast<size_t>(k)] = SaturatedRound(lpDx[k] * std::fabs(d->ScaleX()));
  // One more entry than characters: advances 7, 5, 6 give 0, 7, 12, 18, where the last is the
  // total width.
  std::vector<int> pos(static_cast<size_t>(n) + 1, 0);
  for (int k = 0; k < n; ++k) pos[static_cast<size_t>(k) + 1] = pos[static_cast<size_t>(k)] + adv[static_cast<size_t>(k)];
  int width = pos.back();
  UINT align = d->st.align;
  // With TA_UPDATECP the text starts at the current position and x and y are ignored.
  QPointF ref = (align & TA_UPDATECP) ? QPointF(d->Map(d->st.cur.x(), d->st.cur.y())) : QPointF(d->Map(x, y));
  // offset of the baseline start from the reference point, in the text's own direction
  double ox = 0, oy = 0;
  // TA_CENTER contains the bit of TA_RIGHT, so the field is masked as a whole and compared by
  // value; testing single bits would confuse the two. TA_BASELINE and TA_BOTTOM below are related
  // in the same way.
  UINT h = align & (TA_CENTER);
  if (h == TA_CENTER) ox = -width / 2;
  else if (h == TA_RIGHT) ox = -width;
  UINT v = align & TA_BASELINE;
  if (v == TA_BASELINE) oy = 0;
  else if (v == TA_BOTTOM) oy = -t.descent;
  else oy = t.ascent;
  double a = t.escapement * M_PI / 180.0;
  // Rotates the offset with the text, y pointing down. For top-aligned text at 90 degrees with an
  // ascent of 12, ox is 0 and oy is 12, so the origin lies 12 pixels right of the reference point
  // and the text runs upwards from there.
  QPointF origin(ref.x() + ox * std::cos(a) + oy * std::sin(a), ref.y() - ox * std::sin(a) + oy * std::cos(a));
  if (printer) {
    // The cell is filled only if the opaque rectangle has not already supplied a background. It
    // turns with the text, so it is a polygon and not a rectangle.
    if (d->st.bkMode == OPAQUE && !(nOptions & ETO_OPAQUE)) {
      QTransform tr;
      tr.translate(origin.x(), origin.y());
      tr.rotate(-t.escapement);
      QPolygonF cell = tr.map(QPolygonF(QRectF(0, -t.ascent, width, t.height)));
      PrinterSolid(*d, PolygonRegion({std::vector<QPointF>(cell.begin(), cell.end())}, false), d->st.bk);
    }
    PrinterText(*d, t.font, s, n, pos, origin, t.escapement, d->st.text,
                hasRect && (nOptions & ETO_CLIPPED) ? &clipRect : nullptr);
  } else if (d->st.bkMode == OPAQUE && !(nOptions & ETO_OPAQUE)) {
    QTransform tr;
    tr.translate(origin.x(), origin.y());
    tr.rotate(-t.escapement);
    QPolygonF cell = tr.map(QPolygonF(QRectF(0, -t.ascent, width, t.height)));
    Fill f;
    f.type = Fill::Solid;
    f.fg = PixelOf(*d, r.s, d->st.bk);
    std::vector<std::vector<QPointF>> polys{std::vector<QPointF>(cell.begin(), cell.end())};
    QRegion area = PolygonRegion(polys, false);
    // The background must obey the same clip as the glyphs, or it would spill out of the
    // rectangle.
    if (hasRect && (nOptions & ETO_CLIPPED)) area &= QRegion(clipRect);
    FillDeviceRegion(*d, area, f, R2_COPYPEN);
  }
  if (!printer) StampText(*d, t, s, n, pos, origin, d->st.text, hasRect && (nOptions & ETO_CLIPPED) ? &clipRect : nullptr);
  if (align & TA_UPDATECP) {
    // The move runs along the baseline direction from the reference point: unrotated text changes
    // only x, by its width. The result goes back to logical units because the current position is
    // kept in them.
    QPointF end = d->UnmapF(ref.x() + width * std::cos(a), ref.y() - width * std::sin(a));
    d->st.cur = QPoint(SaturatedRound(end.x()), SaturatedRound(end.y()));
  }
  return TRUE;
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDx) {
  return ExtTextOut(x, y, nOptions, lpRect, str.GetString(), static_cast<UINT>(str.GetLength()), lpDx);
}

BOOL CDC::TextOut(int x, int y, LPCTSTR s, int n) {
  // A negative count is refused here, since the cast below would make it a huge one.
  if (!s || n < 0) return FALSE;
  return ExtTextOut(x, y, 0, nullptr, s, static_cast<UINT>(n), nullptr);
}

BOOL CDC::TextOut(int x, int y, const CString& str) { return TextOut(x, y, str.GetString(), str.GetLength()); }

CSize CDC::GetTextExtent(LPCTSTR s, int n) const {
  auto d = GetDC_(m_hDC);
  if (!d || !s || n < 0) return CSize();
  TextCtx t = MakeText(*d);
  // These are the advances ExtTextOut uses when no spacing is given. The sum is rounded only once,
  // after scaling, so errors do not build up per character. Escapement plays no part.
  int w = Sum(Advances(*d, t, s, n));
  return CSize(SaturatedRound(w / std::fabs(d->ScaleX())),
               SaturatedRound(t.height / std::fabs(d->ScaleY())));
}

CSize CDC::GetTextExtent(const CString& str) const { return GetTextExtent(str.GetString(), str.GetLength()); }

// Running widths are reported for each character. With advances 7, 5, 6 at scale 1 and a limit of
// 12, alpDx receives 7, 12, 18 and the fit is 2. The loop goes on past the limit, so alpDx needs n
// entries and lpSize covers the whole string.
BOOL CDC::GetTextExtentExPoint(LPCTSTR s, int n, int nMaxExtent, LPINT lpnFit, LPINT alpDx, LPSIZE lpSize) const {
  auto d = GetDC_(m_hDC);
  if (!d || !s || n < 0) return FALSE;
  TextCtx t = MakeText(*d);
  std::vector<int> adv = Advances(*d, t, s, n);
  int sum = 0, fit = 0;
  for (int k = 0; k < n; ++k) {
    sum += adv[static_cast<size_t>(k)];
    int lsum = SaturatedRound(sum / std::fabs(d->ScaleX()));
    if (alpDx) alpDx[k] = lsum;
    if (lsum <= nMaxExtent) fit = k + 1;
  }
  if (lpnFit) *lpnFit = fit;
  if (lpSize)
    *lpSize = SIZE{SaturatedRound(sum / std::fabs(d->ScaleX())),
                   SaturatedRound(t.height / std::fabs(d->ScaleY()))};
  return TRUE;
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC tm) const {
  auto d = GetDC_(m_hDC);
  if (!d || !tm) return FALSE;
  TextCtx t = MakeText(*d);
  QFontMetrics m(t.font);
  double sy = std::fabs(d->ScaleY()), sx = std::fabs(d->ScaleX());
  // Heights are divided by the vertical scale and widths by the horizontal one, as the two may
  // differ.
  auto ly = [&](double v) { return SaturatedRound(v / sy); };
  auto lx = [&](double v) { return SaturatedRound(v / sx); };
  *tm = TEXTMETRIC{};
  tm->tmHeight = ly(t.height);
  tm->tmAscent = ly(t.ascent);
  tm->tmDescent = ly(t.descent);
  // The part of the cell beyond the character height: a cell of 18 with a pixel size of 16 leaves
  // 2.
  tm->tmInternalLeading = ly(std::max(0, t.height - t.font.pixelSize()));
  tm->tmExternalLeading = ly(t.extLeading);
  // The width of 'x' serves as the average, and the default tab stops are derived from it.
  tm->tmAveCharWidth = lx(m.horizontalAdvance(QLatin1Char('x')));
  tm->tmMaxCharWidth = lx(m.maxWidth());
  tm->tmWeight = t.font.weight();
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = d->dpiX;
  const CharRange range = CharRangeOf(t.font);
  tm->tmFirstChar = range.first;
  tm->tmLastChar = range.last;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = t.font.italic() ? 255 : 0;
  tm->tmUnderlined = t.font.underline() ? 255 : 0;
  tm->tmStruckOut = t.font.strikeOut() ? 255 : 0;
  tm->tmPitchAndFamily = QFontInfo(t.font).fixedPitch() ? FF_MODERN : (FF_SWISS | VARIABLE_PITCH | 0x04 /*TMPF_TRUETYPE*/);
  auto* f = static_cast<FontData*>(d->st.font.o.get());
  tm->tmCharSet = f ? f->lf.lfCharSet : ANSI_CHARSET;
  return TRUE;
}

int CDC::GetTextFace(int nCount, LPTSTR lpszFacename) const {
  auto d = GetDC_(m_hDC);
  if (!d) return 0;
  auto* f = static_cast<FontData*>(d->st.font.o.get());
  const WCHAR* face = f ? f->lf.lfFaceName : u"";
  int len = 0;
  while (face[len] && len < LF_FACESIZE) ++len;
  if (!lpszFacename) return len + 1;
  // One place is kept for the terminator: a buffer of 5 receives "Aria" from "Arial". A count of
  // zero gives -1 and nothing is written.
  int n = std::min(len, nCount - 1);
  if (n < 0) return 0;
  for (int k = 0; k < n; ++k) lpszFacename[k] = face[k];
  lpszFacename[n] = 0;
  return n;
}

int CDC::GetTextFace(CString& rString) const {
  WCHAR buf[LF_FACESIZE + 1] = {};
  int n = GetTextFace(LF_FACESIZE + 1, buf);
  rString = CString(buf);
  return n;
}

BOOL CDC::GetCharABCWidthsFloat(UINT first, UINT last, LPABCFLOAT abc) const {
  auto d = GetDC_(m_hDC);
  // The upper limit keeps every code within 16 bits, so the cast below loses nothing. The array
  // must hold last - first + 1 entries.
  if (!d || !abc || last < first || last > 0xFFFF) return FALSE;
  TextCtx t = MakeText(*d);
  QFontMetrics m(t.font);
  QFontMetricsF mf(t.font);
  const double sx = std::fabs(d->ScaleX());
  // characters the font itself lacks measure nothing, as a font's width table has nothing for them
  const QRawFont raw = QRawFont::fromFont(t.font);
  for (UINT c = first; c <= last; ++c) {
    const QChar q(static_cast<char16_t>(c));
    const bool unmeasured = q.isHighSurrogate() || q.isLowSurrogate() || (raw.isValid() && !raw.supportsCharacter(q));
    // the integer advance the text calls lay glyphs out by, split around the glyph's box
    const double advance = unmeasured ? 0 : m.horizontalAdvance(q) / sx;
    // bearings in 64ths, so that A + B + C adds up to the advance exactly in floats
    const auto snap = [](double v) { return std::round(v * 64.0) / 64.0; };
    // With an advance of 7, A of 0.5 and C of 0.25, B becomes 6.25. Bearings may be negative where
    // ink overhangs, and B then grows to keep the sum.
    const double a = unmeasured ? 0 : snap(mf.leftBearing(q) / sx), cRight = unmeasured ? 0 : snap(mf.rightBearing(q) / sx);
    ABCFLOAT& w = abc[c - first];
    w.abcfA = static_cast<FLOAT>(a);
    w.abcfC = static_cast<FLOAT>(cRight);
    w.abcfB = static_cast<FLOAT>(advance - a - cRight);
  }
  return TRUE;
}

// Gives the bare advance of each code; unlike GetTextExtent it does not include the character
// extra.
BOOL CDC::GetCharWidth(UINT first, UINT last, LPINT buf) const {
  auto d = GetDC_(m_hDC);
  if (!d || !buf || last < first) return FALSE;
  TextCtx t = MakeText(*d);
  QFontMetrics m(t.font);
  for (UINT c = first; c <= last; ++c)
    buf[c - first] = SaturatedRound(m.horizontalAdvance(QChar(static_cast<char16_t>(c))) / std::fabs(d->ScaleX()));
  return TRUE;
}

// ---- tabs ----

static int NextTab(int x, int origin, int nTabs, const int* tabs, int defTab) {
  // Picks the next multiple strictly beyond x: with stops every 16 from 0, x of 30 goes to 32 and
  // x of 32 goes to 48. The callers pass a defTab of at least 8, so the division is never by zero.
  if (nTabs <= 0 || !tabs) return origin + ((x - origin) / defTab + 1) * defTab;
  if (nTabs == 1) {
    // A single entry is a repeating distance, raised to 1 so it cannot divide by zero.
    int step = std::max(1, tabs[0]);
    return origin + ((x - origin) / step + 1) * step;
  }
  // The first stop beyond x wins, so the array is expected in ascending order. Past the last stop
  // the text moves on by defTab from where it is.
  for (int k = 0; k < nTabs; ++k)
    if (origin + tabs[k] > x) return origin + tabs[k];
  return x + defTab;
}

CSize CDC::TabbedTextOut(int x, int y, LPCTSTR s, int n, int nTabs, LPINT tabs, int origin) {
  if (!s || n < 0) return CSize();
  TEXTMETRIC tm;
  GetTextMetrics(&tm);
  int defTab = 8 * std::max<LONG>(1, tm.tmAveCharWidth);
  int cx = x, start = 0;
  // k runs up to n so that the end of the string closes the last run just as a tab does.
  for (int k = 0; k <= n; ++k) {
    if (k == n || s[k] == u'\t') {
      if (k > start) {
        TextOut(cx, y, s + start, k - start);
        cx += GetTextExtent(s + start, k - start).cx;
      }
      // Only a real tab moves to a stop; the end of the text adds no width.
      if (k < n) cx = NextTab(cx, origin, nTabs, tabs, defTab);
      start = k + 1;
    }
  }
  return CSize(cx - x, tm.tmHeight);
}

// Walks the text as TabbedTextOut does but without drawing, and always measures stops from zero.
CSize CDC::GetTabbedTextExtent(LPCTSTR s, int n, int nTabs, LPINT tabs) const {
  if (!s || n < 0) return CSize();
  TEXTMETRIC tm;
  GetTextMetrics(&tm);
  int defTab = 8 * std::max<LONG>(1, tm.tmAveCharWidth);
  int cx = 0, start = 0;
  for (int k = 0; k <= n; ++k) {
    if (k == n || s[k] == u'\t') {
      if (k > start) cx += GetTextExtent(s + start, k - start).cx;
      if (k < n) cx = NextTab(cx, 0, nTabs, tabs, defTab);
      start = k + 1;
    }
  }
  return CSize(cx, tm.tmHeight);
}

// ---- DrawText ----

namespace {
struct Line {
  std::u16string text;
  int prefixAt = -1;  // underlined character (mnemonic), in text
};
}  // namespace

// Turns "&File && E&xit" into "File & Exit" with prefixAt at 8, the x. The index refers to the
// stripped text; if several characters are marked the last one wins, and a lone ampersand at the
// end is dropped.
static Line StripPrefix(const std::u16string& s, bool noPrefix) {
  Line l;
  if (noPrefix) {
    l.text = s;
    return l;
  }
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] == u'&' && k + 1 < s.size()) {
      if (s[k + 1] == u'&') {
        l.text += u'&';
        ++k;
        continue;
      }
      l.prefixAt = static_cast<int>(l.text.size());
      continue;
    }
    if (s[k] == u'&') continue;
    l.text += s[k];
  }
  return l;
}

int CDC::DrawText(LPCTSTR s, int n, LPRECT r, UINT fmt) {
  if (!s || !r) return 0;
  // A negative count means the text ends at its terminator.
  if (n < 0) {
    n = 0;
    while (s[n]) ++n;
  }
  std::u16string all(s, s + n);
  TEXTMETRIC tm;
  GetTextMetrics(&tm);
  int lineH = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  bool single = (fmt & DT_SINGLELINE) != 0;
  int maxW = r->right - r->left;
  auto width = [&](const std::u16string& t) {
    return t.empty() ? 0 : GetTextExtent(reinterpret_cast<const WCHAR*>(t.data()), static_cast<int>(t.size())).cx;
  };
  // split into lines: hard breaks unless single-line, then word wrapping
  std::vector<std::u16string> raw;
  // Line breaks are removed, not replaced by blanks, so "a", CR, LF, "b" becomes "ab".
  if (single) {
    std::u16string t;
    for (char16_t c : all)
      if (c != u'\r' && c != u'\n') t += c;
    raw.push_back(t);
  } else {
    std::u16string cur;
    for (size_t k = 0; k < all.size(); ++k) {
      // CR, LF and the pair CR LF each make one break. A break at the very end leaves an empty
      // last line that still counts towards the height.
      if (all[k] == u'\r' || all[k] == u'\n') {
        raw.push_back(cur);
        cur.clear();
        if (all[k] == u'\r' && k + 1 < all.size() && all[k + 1] == u'\n') ++k;
        continue;
      }
      cur += all[k];
    }
    raw.push_back(cur);
  }
  if (fmt & DT_EXPANDTABS)
    for (auto& t : raw) {
      std::u16string e;
      for (char16_t c : t) {
        // Fills up to the next multiple of 8 characters, not of a width: after "ab" a tab becomes
        // 6 spaces.
        if (c == u'\t') e.append(8 - e.size() % 8, u' ');
        else e += c;
      }
      t = e;
    }
  std::vector<Line> lines;
  for (const auto& t : raw) {
    // Prefixes go before any measuring, so ampersands take no room in wrapping or alignment.
    Line l = StripPrefix(t, (fmt & DT_NOPREFIX) != 0);
    if (!(fmt & DT_WORDBREAK) || single || width(l.text) <= maxW) {
      lines.push_back(l);
      continue;
    }
    std::u16string text = l.text, cur;
    size_t k = 0;
    while (k < text.size()) {
      size_t e = k;
      while (e < text.size() && text[e] != u' ') ++e;
      // The word is empty where two spaces meet; joining it with a space keeps the inner spacing.
      std::u16string word = text.substr(k, e - k);
      // An edit control breaks a word wider than the line (a path) where the line ends.
      if ((fmt & DT_EDITCONTROL) && width(word) > maxW) {
        if (!cur.empty()) lines.push_back(Line{cur, -1});
        cur.clear();
        for (char16_t c : word) {
          // The check for an empty line guarantees at least one character per line, even if the
          // rectangle is narrower than that.
          if (!cur.empty() && width(cur + c) > maxW) {
            lines.push_back(Line{cur, -1});
            cur.clear();
          }
          cur += c;
        }
        k = e + 1;
        continue;
      }
      std::u16string trial = cur.empty() ? word : cur + u' ' + word;
      // A word is added while the line still fits. One too wide on its own gets its own line and
      // runs over, unless the edit control branch above has split it.
      if (!cur.empty() && width(trial) > maxW) {
        lines.push_back(Line{cur, -1});
        cur = word;
      } else {
        cur = trial;
      }
      k = e + 1;
    }
    lines.push_back(Line{cur, -1});
  }
  if (lines.empty()) lines.push_back(Line{});
  int totalH = lineH * static_cast<int>(lines.size());
  int maxLine = 0;
  for (const auto& l : lines) maxLine = std::max(maxLine, width(l.text));
  // Only measures: right and bottom are adjusted, left and top stay, and nothing is drawn.
  if (fmt & DT_CALCRECT) {
    if (!(fmt & DT_WORDBREAK) || single) r->right = r->left + maxLine;
    else r->right = r->left + std::max(maxLine, 0);
    r->bottom = r->top + totalH;
    return totalH;
  }
  int top = r->top;
  // vertical centring and bottom alignment hold only for single lines
  if (single && (fmt & DT_VCENTER)) top = r->top + (r->bottom - r->top - lineH) / 2;
  else if (single && (fmt & DT_BOTTOM)) top = r->bottom - lineH;
  // The alignment and the clip set next are temporary, and RestoreDC at the end puts the caller's
  // state back.
  int saved = SaveDC();
  // x and top below are top left corners. This also clears TA_UPDATECP, which would make the
  // output ignore them.
  SetTextAlign(TA_LEFT | TA_TOP);
  if (!(fmt & DT_NOCLIP)) IntersectClipRect(r);
  for (const auto& l : lines) {
    int w = width(l.text);
    int x = r->left;
    // A rectangle 100 wide with text 40 wide starts at 30; text wider than the rectangle starts
    // left of it.
    if (fmt & DT_CENTER) x = r->left + (maxW - w) / 2;
    else if (fmt & DT_RIGHT) x = r->right - w;
    if (!l.text.empty()) TextOut(x, top, reinterpret_cast<const WCHAR*>(l.text.data()), static_cast<int>(l.text.size()));
    if (l.prefixAt >= 0 && !(fmt & DT_HIDEPREFIX) && static_cast<size_t>(l.prefixAt) < l.text.size()) {
      // The mnemonic line starts after the width of the text before the marked character and is as
      // wide as that character.
      int ux = x + width(l.text.substr(0, static_cast<size_t>(l.prefixAt)));
      int uw = width(l.text.substr(static_cast<size_t>(l.prefixAt), 1));
      FillSolidRect(ux, top + tm.tmAscent + 1, uw, 1, GetTextColor());
    }
    top += lineH;
  }
  RestoreDC(saved);
  return single && (fmt & DT_VCENTER) ? lineH : totalH;
}

int CDC::DrawText(const CString& str, LPRECT r, UINT fmt) { return DrawText(str.GetString(), str.GetLength(), r, fmt); }

int CDC::DrawTextEx(LPTSTR s, int n, LPRECT r, UINT fmt, DRAWTEXTPARAMS* p) {
  if (p && r) {
    // Margins are applied to a copy, so the caller's rectangle changes only when measuring.
    CRect q(r);
    q.left += p->iLeftMargin;
    q.right -= p->iRightMargin;
    int h = DrawText(s, n, &q, fmt);
    if (fmt & DT_CALCRECT) {
      // The right margin is added back. With left 0, margins 5 and 3 and text 40 wide, q runs from
      // 5 to 45 and r->right becomes 48.
      r->right = q.right + p->iRightMargin;
      r->bottom = q.bottom;
    }
    return h;
  }
  return DrawText(s, n, r, fmt);
}

int DrawText(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  CDC* dc = CDC::FromHandle(hdc);
  return dc ? dc->DrawText(lpchText, cchText, lprc, format) : 0;
}

// At scale 1.0 one logical unit of the font is one pixel.
QFont QGdiFontFromLogFont(const LOGFONT& lf) { return gdi::MakeQFont(lf, 1.0); }
