/*
 * Draws linear, logarithmic and angular scales around a plot rectangle and reads and writes their
 * settings in archives. For a straight axis, the horizontal or vertical entry stores the zoom and
 * start fraction, draws the arrow, hands over to the graduation pass and then draws the axis line.
 * The linear pass places the label line, computes step and label texts for the visible range,
 * measures them to choose a label interval, and then draws ticks, grid and text; the logarithmic
 * pass walks decades instead. Lengths are in 96 dpi screen pixels and are scaled to the device
 * when printing. Documents hold lengths in metric units, so loading and storing convert them for
 * an imperial user.
 */
#include "Axis.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Archive.h"
#include "DC.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StyledLines.h"
#include "UnitFamilies.h"
#include "resource.h"

IMPLEMENT_SERIAL(CAxis, CObject, VERSIONABLE_SCHEMA | 3)
IMPLEMENT_SERIAL(CLogAxis, CAxis, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CRotaryAxis, CAxis, VERSIONABLE_SCHEMA | 2)

using namespace model_archive;

namespace {

constexpr int kScreenPpi = 96;
// Size in bytes of the spare block that ends a record. A new field must take its bytes from this
// block, as the integer-label flag does, so that the record keeps its length.
constexpr int kReserve = 64;
// The inverse of the 25.4 used on storing, so a stored 25.4 mm loads as 1 inch.
constexpr double kInchPerMm = 0.03937007874015748;
constexpr double kPi = 3.14159265358979323846;

// never INT_MIN: the drawing negates lengths
int SaturatedInt(double v) { return std::max(SaturatedLong(v), -2147483647); }

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3, so offsets to either side of an
// axis stay symmetric.
int RoundInt(double v) { return SaturatedInt(v < 0 ? v - 0.5 : v + 0.5); }

// A coordinate moved by a length: both may come from a document, their sum is held to int.
int Moved(int a, long long d) {
  // The sum is formed in 64 bits and clamped afterwards; 2147483000 + 1000 gives 2147483647
  // instead of overflowing.
  return static_cast<int>(std::clamp<long long>(a + d, -2147483647LL, 2147483647LL));
}

// A device that reports no usable resolution counts as a 96 dpi screen, which keeps the scale
// factor at 1 rather than 0 or a negative value.
int Caps(CDC* pDC, int nIndex) {
  int v = pDC->GetDeviceCaps(nIndex);
  return v > 0 ? v : kScreenPpi;
}

// The axis font: "ARIAL" of nHeight pixels, normal weight, Swiss family.
BOOL MakeAxisFont(CFont& font, int nHeight) {
  CString face = LoadStringById(IDS_FONT_FACE_SANS);
  if (face.IsEmpty()) face = u"ARIAL";
  return font.CreateFont(nHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                         PROOF_QUALITY, FF_SWISS, face);
}

// The screen font of the axes, made on first use and kept for the program's life (again when the
// height changes); printers get a font of their own per call.
CFont* ScreenAxisFont(int nHeight) {
  // The font object is not deleted, so no destructor runs for it at exit. Callers share this one
  // object and must not delete it.
  static CFont* s_pFont = new CFont;
  static int s_nHeight = 0;
  // A change of height replaces the font inside the same object, so a pointer from an earlier call
  // then refers to the new size. The old handle has to go before another font is created in the
  // object.
  if (!s_pFont->GetSafeHandle() || s_nHeight != nHeight) {
    s_pFont->DeleteObject();
    MakeAxisFont(*s_pFont, nHeight);
    s_nHeight = nHeight;
  }
  return s_pFont;
}

// the font for a call: the kept screen font, or a printer font held by `owned`
CFont* AxisFontFor(CDC* pDC, int nHeight, std::unique_ptr<CFont>& owned) {
  // nHeight is in screen pixels and is scaled here: 10 becomes 63 at 600 dpi. The caller's `owned`
  // must outlive the selection of the font in the DC, so the old font has to be selected back
  // first.
  if (!pDC->IsPrinting()) return ScreenAxisFont(nHeight);
  owned = std::make_unique<CFont>();
  MakeAxisFont(*owned, MulDiv(nHeight, Caps(pDC, LOGPIXELSY), kScreenPpi));
  return owned.get();
}

// GDI's LineTo leaves out the end pixel; callers that need it pass one more.
void Line(CDC* pDC, int x0, int y0, int x1, int y1) {
  pDC->MoveTo(x0, y0);
  pDC->LineTo(x1, y1);
}

// A grid line in the screen's dotted pattern, scaled to the page when printing (the grid pen alone
// would print its own dots, or solid once wider than one unit).
void GridLine(CDC* pDC, int nWidth, COLORREF colour, int x0, int y0, int x1, int y1) {
  // One dot unit is one screen pixel's length on paper, 6 device units at 600 dpi, and at least 1
  // on coarse printers.
  const int unit = pDC->IsPrinting() ? std::max(1, MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPpi)) : 1;
  const POINT line[2] = {{x0, y0}, {x1, y1}};
  StyledPolyline(pDC, line, 2, PS_DOT, nWidth, colour, unit);
}

void ClippedText(CDC* pDC, int x, int y, LPCRECT lpClip, const CString& s) {
  pDC->ExtTextOut(x, y, lpClip ? ETO_CLIPPED : 0, lpClip, s, nullptr);
}

// Where a horizontal axis writes its label followed by the unit: from half the label's width before
// the graduation, away from the axis's start; moved back against the clip's edge when the text
// would run past it, so that the unit is never cut. Gives the x, the horizontal alignment and the
// text's span.
int PlaceUnitLabel(CDC* pDC, int nOrientation, int pos, const CString& label, const CString& text, LPCRECT lpClip,
                   UINT& nAlign, int& left, int& right) {
  // Both widths are measured with the font now selected in the DC. With pos 200, a label 20 wide
  // and a text 45 wide, the text spans 190 to 235; a clip ending at 220 pulls it back to 174 to
  // 219, right-aligned.
  const int half = pDC->GetTextExtent(label).cx / 2, w = pDC->GetTextExtent(text).cx;
  int x = 0;
  if (nOrientation == 1) {
    x = Moved(pos, -half);
    nAlign = TA_LEFT;
    if (lpClip && x + w > lpClip->right - 1) {
      x = lpClip->right - 1;
      nAlign = TA_RIGHT;
    }
  } else {
    x = Moved(pos, half);
    nAlign = TA_RIGHT;
    if (lpClip && x - w < lpClip->left + 1) {
      x = lpClip->left + 1;
      nAlign = TA_LEFT;
    }
  }
  // The span follows the final alignment, after any move to the clip's edge, because
  // DrawGraduations uses it to drop labels the text would cover.
  left = nAlign == TA_LEFT ? x : x - w;
  right = left + w;
  return x;
}

}  // namespace

// Sides and directions share one code: 0 is top or upwards, 1 right, 2 bottom or downwards, 3
// left. Position and label side name an edge of the plot; orientation names the direction in which
// the values run.
CAxis::CAxis()
    : m_nPosition(2), m_nOrientation(1), m_bArrow(1), m_bExtension(1), m_nExtensionLength(25), m_bMajorTicks(1),
      m_nMajorTickLength(7), m_bMiddleTicks(1), m_nMiddleTickLength(4), m_bMinorTicks(1), m_nMinorTickLength(3),
      m_nLabelSide(2), m_bStoredFlag(1), m_nMinLabelSpacing(30), m_bGrid(0), m_bLabels(1), m_bIntegerLabels(0),
      m_bFixedCount(0), m_nFixedIntervals(2), m_dMin(0.0), m_dMax(100.0), m_nAxisColor(0), m_nTextColor(0),
      m_nGridColor(2), m_bTitleAbove(0), m_nZoom(1), m_dStartFraction(0.0) {}

// Copies field by field, so a new member must be added here by hand. m_bTitleAbove is not among
// the copied fields.
CAxis& CAxis::operator=(const CAxis& o) {
  if (this == &o) return *this;
  m_nPosition = o.m_nPosition;
  m_nOrientation = o.m_nOrientation;
  m_bArrow = o.m_bArrow;
  m_bExtension = o.m_bExtension;
  m_nExtensionLength = o.m_nExtensionLength;
  m_bMajorTicks = o.m_bMajorTicks;
  m_nMajorTickLength = o.m_nMajorTickLength;
  m_bMiddleTicks = o.m_bMiddleTicks;
  m_nMiddleTickLength = o.m_nMiddleTickLength;
  m_bMinorTicks = o.m_bMinorTicks;
  m_nMinorTickLength = o.m_nMinorTickLength;
  m_nLabelSide = o.m_nLabelSide;
  m_bStoredFlag = o.m_bStoredFlag;
  m_nMinLabelSpacing = o.m_nMinLabelSpacing;
  m_bGrid = o.m_bGrid;
  m_bLabels = o.m_bLabels;
  m_bIntegerLabels = o.m_bIntegerLabels;
  m_bFixedCount = o.m_bFixedCount;
  m_nFixedIntervals = o.m_nFixedIntervals;
  m_dMin = o.m_dMin;
  m_dMax = o.m_dMax;
  m_strUnit = o.m_strUnit;
  m_nAxisColor = o.m_nAxisColor;
  m_nTextColor = o.m_nTextColor;
  m_nGridColor = o.m_nGridColor;
  m_nZoom = o.m_nZoom;
  m_dStartFraction = o.m_dStartFraction;
  for (int i = 0; i < kMaxLabels; ++i) m_strLabels[i] = o.m_strLabels[i];
  return *this;
}

// Restores the defaults for a direction: horizontal axes go to the bottom with 30 pixels between
// labels, vertical ones to the left with 15. Any other orientation keeps the position and label
// side the axis had, which is why both are saved before the assignment overwrites them.
void CAxis::Reset(int nOrientation) {
  const int position = m_nPosition, side = m_nLabelSide;
  CAxis defaults;
  *this = defaults;
  // The assignment does not carry this field, so it is reset on its own.
  m_bTitleAbove = defaults.m_bTitleAbove;
  m_nOrientation = nOrientation;
  if (nOrientation == 1 || nOrientation == 3) {
    m_nMinLabelSpacing = 30;
    m_nPosition = m_nLabelSide = 2;
  } else if (nOrientation == 0 || nOrientation == 2) {
    m_nMinLabelSpacing = 15;
    m_nPosition = m_nLabelSide = 3;
  } else {
    m_nMinLabelSpacing = 15;
    m_nPosition = position;
    m_nLabelSide = side;
  }
}

// The start fraction applies to the whole span and the zoom divides it: 0 to 100 with zoom 4 and
// fraction 0.25 shows 25 to 50. dVisible is the absolute width, so it is not negative even when
// the maximum lies below the minimum.
void CAxis::GetVisibleRange(double& dStart, double& dEnd, double& dVisible) const {
  const double span = m_dMax - m_dMin;
  // a zoom below 1 would divide by zero: the whole span then shows
  const int zoom = std::max(m_nZoom, 1);
  dStart = m_dMin + span * m_dStartFraction;
  dEnd = dStart + span / zoom;
  dVisible = std::fabs(dEnd - dStart);
}

// Graduation i has the value (nFirst + i) * dStep, so nFirst is an index and not a value. With
// bFixed, nCount comes in as the wanted number of graduations; otherwise its incoming value is
// ignored. The texts go into m_strLabels, which MeasureLabels and the drawing read afterwards.
void CAxis::ComputeGraduations(int& nCount, int& nFirst, double& dStep, BOOL bFixed) {
  double start, end, visible;
  GetVisibleRange(start, end, visible);
  if (bFixed) {
    // one interval at least: a count of one graduation has no step
    nCount = std::clamp(nCount, 2, kMaxLabels);
    // Three graduations over 0 to 100 make two intervals of 50. An empty or infinite range falls
    // back to a step of 1, since the next line divides by it.
    dStep = visible / (nCount - 1);
    if (!(dStep > 0) || !std::isfinite(dStep)) dStep = 1;
    nFirst = SaturatedInt(std::ceil(start / dStep));
  } else {
    // The step is a tenth of the largest power of ten within the span: 0 to 100 gives step 10 and
    // 11 graduations, and a span of 250 also gives step 10.
    dStep = (visible > 0 && std::isfinite(visible)) ? std::pow(10.0, std::floor(std::log10(visible))) * 0.1 : 1;
    nFirst = SaturatedInt(std::ceil(start / dStep));
    // a span past the largest double (values of ±1e308) has no graduations but its first
    const double n = std::fabs(end / dStep - nFirst);
    // The distance is compared with kMaxLabels before it is converted, so the added 1 cannot
    // overflow, and the count stays within the label array.
    nCount = !std::isfinite(n) ? 1 : n >= kMaxLabels ? kMaxLabels : SaturatedLong(n) + 1;
    nCount = std::min(nCount, kMaxLabels);
  }
  // A fixed step need not divide a range that crosses zero: -30 to 70 with three graduations gives
  // step 50 and first index 0, so the values are 0, 50 and 100, the last beyond the range. That
  // last text is not formatted here; DrawGraduations makes it if it needs it.
  const int labels = (bFixed && start * end < 0) ? nCount - 1 : nCount;
  for (int i = 0; i < labels; ++i) m_strLabels[i] = FormatNumberWithPrefs((double(nFirst) + i) * dStep);
}

// Only ever raises nSpacing, to the widest text plus 5. It needs the labels from
// ComputeGraduations and the axis font already selected in the DC, or the widths belong to other
// text.
int CAxis::MeasureLabels(CDC* pDC, int& nSpacing, int nCount) {
  int widest = 0;
  for (int i = 0; i < std::min(nCount, int(kMaxLabels)); ++i) widest = std::max(widest, pDC->GetTextExtent(m_strLabels[i]).cx);
  widest += 5;
  nSpacing = std::max(nSpacing, widest);
  return widest;
}

SIZE CAxis::GetLabelExtent(CDC* pDC, const CString& strText) {
  if (!pDC) return SIZE{0, 0};
  std::unique_ptr<CFont> printerFont;
  CFont* old = pDC->SelectObject(AxisFontFor(pDC, FontHeight(), printerFont));
  const CSize ext = pDC->GetTextExtent(strText);
  // The old font returns to the DC before printerFont is destroyed; a font must not be deleted
  // while selected.
  pDC->SelectObject(old);
  return ext;
}

// Lengths (a document's tick and extension lengths among them) are negated by the drawing: never INT_MIN.
int CAxis::ScaleX(CDC* pDC, int n) {
  // A length of 25 becomes 78 on a 300 dpi printer and stays 25 on the screen.
  return std::max(pDC->IsPrinting() ? MulDiv(n, Caps(pDC, LOGPIXELSX), kScreenPpi) : n, -2147483647);
}
int CAxis::ScaleY(CDC* pDC, int n) {
  return std::max(pDC->IsPrinting() ? MulDiv(n, Caps(pDC, LOGPIXELSY), kScreenPpi) : n, -2147483647);
}
int CAxis::FontHeight() { return (g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6) ? 11 : 10; }

// ---- drawing ----

void CAxis::DrawHorizontal(CDC* pDC, LPCRECT lpPlot, LPCRECT lpClip, int nZoom, double dStartFraction) {
  if (!pDC || !lpPlot) return;
  // The view is kept in the axis because GetVisibleRange reads it from there during
  // DrawGraduations. The same two members are written by SerializeAxisPart, so the last drawn view
  // is the one stored.
  m_nZoom = nZoom;
  m_dStartFraction = dStartFraction;
  const CRect r(*lpPlot);
  const int y = m_nPosition != 0 ? r.bottom : r.top;
  const int e = m_bExtension ? ScaleX(pDC, m_nExtensionLength) : 0;
  const int arrow = ScaleX(pDC, 10), half = ScaleY(pDC, m_nMiddleTickLength);
  // Half a screen pixel on paper: 3 units at 600 dpi. The ticks and grid use half of that again, 2
  // units after rounding.
  const int width = pDC->IsPrinting() ? std::max(1, MulDiv(1, Caps(pDC, LOGPIXELSY), 2 * kScreenPpi)) : 1;
  CPen pen(PS_SOLID, width, GetStandardColor(m_nAxisColor));
  CPen* old = pDC->SelectObject(&pen);
  if (m_bArrow) {
    // The arrow's tip sits at the end of the extension and its wings reach back towards the plot:
    // with the right edge at 300 and an extension of 25, the tip is at 325 and the wings start at
    // 315.
    const int head = m_nOrientation == 1 ? Moved(r.right, e) : Moved(r.left, -e);
    const int back = m_nOrientation == 1 ? Moved(head, -arrow) : Moved(head, arrow);
    Line(pDC, head, y, back, Moved(y, -half));
    Line(pDC, head, y, back, Moved(y, half));
  }
  DrawGraduations(pDC, lpPlot, arrow, ScaleY(pDC, m_nMajorTickLength), ScaleY(pDC, m_nMiddleTickLength),
                  ScaleY(pDC, m_nMinorTickLength), lpClip);
  // DrawGraduations restores the DC it was given, so the axis pen made above is selected again
  // here.
  if (m_nOrientation == 1) Line(pDC, r.left, y, Moved(r.right, e), y);
  else Line(pDC, r.right, y, Moved(r.left, -e), y);
  pDC->SelectObject(old);
}

// The counterpart of DrawHorizontal with the coordinates exchanged: position 3 puts the axis on
// the left edge and any other value on the right. Orientation 2 runs downwards, and the others are
// drawn upwards.
void CAxis::DrawVertical(CDC* pDC, LPCRECT lpPlot, LPCRECT lpClip, int nZoom, double dStartFraction) {
  if (!pDC || !lpPlot) return;
  m_nZoom = nZoom;
  m_dStartFraction = dStartFraction;
  const CRect r(*lpPlot);
  const int x = m_nPosition == 3 ? r.left : r.right;
  const int e = m_bExtension ? ScaleX(pDC, m_nExtensionLength) : 0;
  const int arrow = ScaleX(pDC, 10), half = ScaleY(pDC, m_nMiddleTickLength);
  const int width = pDC->IsPrinting() ? std::max(1, MulDiv(1, Caps(pDC, LOGPIXELSY), 2 * kScreenPpi)) : 1;
  CPen pen(PS_SOLID, width, GetStandardColor(m_nAxisColor));
  CPen* old = pDC->SelectObject(&pen);
  if (m_bArrow) {
    const int head = m_nOrientation == 2 ? Moved(r.bottom, e) : Moved(r.top, -e);
    const int back = m_nOrientation == 2 ? Moved(head, -arrow) : Moved(head, arrow);
    Line(pDC, x, head, Moved(x, -half), back);
    Line(pDC, x, head, Moved(x, half), back);
  }
  DrawGraduations(pDC, lpPlot, arrow, ScaleY(pDC, m_nMajorTickLength), ScaleY(pDC, m_nMiddleTickLength),
                  ScaleY(pDC, m_nMinorTickLength), lpClip);
  if (m_nOrientation == 2) Line(pDC, x, r.top, x, Moved(r.bottom, e));
  else Line(pDC, x, r.bottom, x, Moved(r.top, -e));
  pDC->SelectObject(old);
}

// Finds the point from which labels are placed, in three steps whose order matters: the
// orientation gives the far end of the axis, the position then replaces one coordinate with the
// plot's edge, and the label side moves it outwards by `a`, the major tick length. For a left axis
// at 50 with `a` = 7, x becomes 50 - 11 = 39. A vertical axis also gets its unit written as a
// title here; a horizontal one gets it with its last label.
void CAxis::PlaceLabelsAndTitle(CDC* pDC, LPCRECT lpPlot, int a, UINT& nAlign, int& x, int& y, LPCRECT lpClip) {
  const CRect r(*lpPlot);
  const int e = ScaleX(pDC, m_nExtensionLength);
  x = y = 0;
  nAlign = TA_LEFT | TA_TOP;
  switch (m_nOrientation) {
    case 0: y = Moved(r.top, -e); nAlign = TA_LEFT | TA_TOP; break;
    case 1: x = Moved(r.right, e); nAlign = TA_RIGHT; break;
    case 2:
      if (m_bTitleAbove) {
        y = Moved(r.top, -RoundInt(1.2 * e));
        nAlign = TA_LEFT | TA_TOP;
      } else {
        y = Moved(r.bottom, e);
        nAlign = TA_BOTTOM;
      }
      break;
    case 3: x = Moved(r.left, -e); nAlign = TA_LEFT; break;
    default: break;
  }
  switch (m_nPosition) {
    case 0: y = r.top; break;
    case 1: x = r.right; break;
    case 2: y = r.bottom; break;
    case 3: x = r.left; break;
    default: break;
  }
  // TA_LEFT and TA_TOP are both 0, so the OR adds a flag without first having to clear the default
  // alignment.
  switch (m_nLabelSide) {
    case 0: y = Moved(y, -a); nAlign |= TA_BOTTOM; break;
    case 1: x = Moved(x, RoundInt(1.5 * a)); break;
    case 2: y = Moved(y, a); break;
    case 3: x = Moved(x, -RoundInt(1.5 * a)); nAlign |= TA_RIGHT; break;
    default: break;
  }
  if ((m_nOrientation == 0 || m_nOrientation == 2) && m_bLabels) {
    const CString title = SubstituteMicroSign(m_strUnit);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(GetStandardColor(m_nTextColor));
    UINT align = nAlign;
    int tx = x;
    const int w = pDC->GetTextExtent(title).cx;
    // A title wider than the room between the axis and the clip's edge is anchored one pixel
    // inside that edge and runs over the plot instead of being cut.
    if (lpClip && m_nPosition == 1 && w > lpClip->right - x) {
      // TA_CENTER covers both horizontal alignment bits, TA_RIGHT being one of them, so clearing
      // it removes any earlier horizontal choice while TA_BOTTOM remains.
      align = (align & ~UINT(TA_CENTER)) | TA_RIGHT;
      tx = lpClip->right - 1;
    } else if (lpClip && m_nPosition == 3 && w > x - lpClip->left) {
      align &= ~UINT(TA_CENTER);
      tx = lpClip->left + 1;
    }
    // Only the alignment is put back here. The text colour and background mode stay changed until
    // the calling DrawGraduations restores its saved DC.
    const UINT previous = pDC->SetTextAlign(align);
    ClippedText(pDC, tx, y, lpClip, title);
    pDC->SetTextAlign(previous);
  }
}

void CAxis::DrawGraduations(CDC* pDC, LPCRECT lpPlot, int, int nMajor, int nMiddle, int nMinor, LPCRECT lpClip) {
  // Equal limits leave no span to divide, so nothing is drawn, not even the title.
  if (!pDC || !lpPlot || m_dMin == m_dMax) return;
  const CRect r(*lpPlot);
  const bool horizontal = IsHorizontal();
  std::unique_ptr<CFont> printerFont;
  // The scaled height serves for placing text only. AxisFontFor takes the unscaled height and does
  // its own scaling, so passing it this one would scale twice when printing.
  const int fontHeight = pDC->IsPrinting() ? ScaleY(pDC, FontHeight()) : FontHeight();
  CFont* font = AxisFontFor(pDC, FontHeight(), printerFont);
  const int penWidth = pDC->IsPrinting() ? std::max(1, MulDiv(1, Caps(pDC, LOGPIXELSY), 4 * kScreenPpi)) : 1;
  CPen axisPen(PS_SOLID, penWidth, GetStandardColor(m_nAxisColor));
  const COLORREF gridColour = GetStandardColor(m_nGridColor);
  // Everything selected below is undone by the single RestoreDC at the end, which runs before the
  // local pen and font are destroyed. An early return added in between would break that.
  const int saved = pDC->SaveDC();
  pDC->SelectObject(font);
  pDC->SelectObject(&axisPen);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(GetStandardColor(m_nTextColor));

  UINT align = 0;
  int labelX = 0, labelY = 0;
  PlaceLabelsAndTitle(pDC, lpPlot, nMajor, align, labelX, labelY, lpClip);

  // (a stored interval count may be anything)
  int count = m_nFixedIntervals >= kMaxLabels ? kMaxLabels : m_nFixedIntervals + 1, first = 0;
  double step = 1;
  // Goes before MeasureLabels, which reads the texts formatted here.
  ComputeGraduations(count, first, step, m_bFixedCount);
  double start, end, visible;
  GetVisibleRange(start, end, visible);
  const int length = horizontal ? r.Width() : r.Height();
  // Device units between neighbouring graduations, and from the visible start to the first one.
  // For 5 to 105 over 400 pixels, the step is 10 and the first graduation is 10: spacing 40,
  // offset 20, so graduation i lies at 20 + 40 * i.
  const double spacing = visible > 0 ? length * step / visible : 0;
  const double offset = visible > 0 ? length * std::fabs(start - first * step) / visible : 0;

  int least = horizontal ? ScaleX(pDC, m_nMinLabelSpacing) : ScaleY(pDC, m_nMinLabelSpacing);
  // Horizontal labels lie side by side, so the widest text sets the least distance. Vertical ones
  // are stacked and keep the configured spacing.
  if (horizontal) {
    least = std::max(least, 5);
    MeasureLabels(pDC, least, count);
  }
  const int raw =
      length > 0 ? static_cast<int>(std::min<long long>((static_cast<long long>(count) - 1) * least / length, kMaxLabels))
                 : 0;
  // The graduations are multiples of a power of ten: labelling every 1, 2 or 5 times a power of ten
  // of them keeps the labels round (an interval of 67 would label 6.7, 13.4, 20.1...).
  int interval = 1;
  if (length != 0 && raw >= 1) {
    // Stops at the first of 2, 5, 10, 20, 50... above raw. With 26 graduations, 35 pixels per
    // label and a length of 300, raw is 25 * 35 / 300 = 2 and every fifth graduation is labelled;
    // raw 67 leads to 100.
    long long nice = 2;
    for (long long decade = 1; nice <= raw; decade *= 10)
      for (int factor : {2, 5, 10})
        if (nice <= raw) nice = factor * decade;
    interval = static_cast<int>(nice);
  }

  const int axisY = m_nPosition != 0 ? r.bottom : r.top;
  const int axisX = m_nPosition == 3 ? r.left : r.right;
  const CString unit = SubstituteMicroSign(m_strUnit);
  auto offsetOf = [&](int i) { return RoundInt(i * spacing + offset); };
  // A fixed count whose start is no multiple of the step puts its last graduation past the end of
  // the range, outside the plot: the graduations end with the range.
  int shown = count;
  while (shown > 0 && length >= 0 && offsetOf(shown - 1) > length) --shown;
  // Across zero a fixed count formats one label fewer: the last graduation gets its own value,
  // not the text of an earlier drawing.
  const int formatted = (m_bFixedCount && start * end < 0) ? count - 1 : count;
  auto labelOf = [&](int i) {
    return i < formatted ? m_strLabels[i] : FormatNumberWithPrefs((double(first) + i) * step);
  };
  // Offsets are counted from the edge where the values start, so orientations 3 and 0 subtract
  // them.
  auto positionOf = [&](int i) {
    const int d = offsetOf(i);
    switch (m_nOrientation) {
      case 1: return Moved(r.left, d);
      case 3: return Moved(r.right, -d);
      case 0: return Moved(r.bottom, -d);
      default: return Moved(r.top, d);
    }
  };
  // Tests the graduation's own index and not its place in the view, so the same round values stay
  // labelled while the view moves: with first 3 and interval 5, the first label is at i = 2.
  auto isLabelled = [&](int i) { return (static_cast<long long>(first) + i) % interval == 0; };
  // With integer labels on, a text with a decimal point is left out rather than rounded.
  auto isDrawable = [&](const CString& label) {
    return m_bLabels && !(m_bIntegerLabels && label.Find(u'.') >= 0);
  };

  // The last label of a horizontal axis carries the unit; it is kept whole inside the clip, and a
  // label it then covers is left out.
  int lastLabelled = -1;
  for (int i = shown - 1; i >= 0 && lastLabelled < 0; --i)
    if (isLabelled(i)) lastLabelled = i;
  bool withUnit = false;
  UINT unitAlign = 0;
  int unitX = 0, unitLeft = 0, unitRight = 0;
  // The unit's span has to be known before the loop, because earlier labels are drawn first and
  // must already keep clear of it.
  if (horizontal && lastLabelled >= 0 && !unit.IsEmpty() && isDrawable(labelOf(lastLabelled))) {
    const CString label = labelOf(lastLabelled);
    unitX = PlaceUnitLabel(pDC, m_nOrientation, positionOf(lastLabelled), label, label + u" " + unit, lpClip,
                           unitAlign, unitLeft, unitRight);
    withUnit = true;
  }
  const int labelGap = ScaleX(pDC, 3);

  for (int i = 0; i < shown; ++i) {
    const long long k = static_cast<long long>(first) + i;
    int tick = 0;
    // A kind of tick that is switched off falls through to the next shorter one: index 20 without
    // major ticks gets a middle tick, as it is also a multiple of five. With all kinds off the
    // length stays 0.
    if (m_bMajorTicks && k % 10 == 0) tick = nMajor;
    else if (m_bMiddleTicks && k % 5 == 0) tick = nMiddle;
    else if (m_bMinorTicks) tick = nMinor;
    const int pos = positionOf(i);
    // When graduations are no further apart than a middle tick is long, only every fifth gets a
    // tick, so the ticks do not merge into a block.
    if (spacing > nMiddle || k % 5 == 0) {
      pDC->SelectObject(&axisPen);
      if (horizontal) Line(pDC, pos, axisY, pos, Moved(axisY, m_nLabelSide != 0 ? tick : -tick));
      else Line(pDC, axisX, pos, Moved(axisX, m_nLabelSide == 3 ? -tick : tick), pos);
    }
    if (!isLabelled(i)) continue;
    const CString label = labelOf(i);
    // The grid follows the labelled graduations and stays strictly inside the plot, leaving its
    // edges alone.
    if (m_bGrid) {
      if (horizontal && pos > r.left && pos < r.right) {
        GridLine(pDC, penWidth, gridColour, pos, r.top + 1, pos, r.bottom - 1);
      } else if (!horizontal && pos > r.top && pos < r.bottom) {
        // The zero level of a vertical axis is drawn as a solid line in the axis colour. It is
        // recognised by its formatted text, so it depends on zero being formatted as "0".
        if (label == u"0") {
          pDC->SelectObject(&axisPen);
          Line(pDC, r.left + 1, pos, r.right - 1, pos);
        } else {
          GridLine(pDC, penWidth, gridColour, r.left + 1, pos, r.right - 1, pos);
        }
      }
    }
    // Comes after the grid, so grid lines appear even where the label is suppressed.
    if (!isDrawable(label)) continue;
    if (horizontal) {
      const UINT vertical = m_nLabelSide == 0 ? TA_BOTTOM : TA_TOP;
      if (i == lastLabelled && withUnit) {
        pDC->SetTextAlign(unitAlign | vertical);
        ClippedText(pDC, unitX, labelY, lpClip, label + u" " + unit);
      } else {
        const int half = pDC->GetTextExtent(label).cx / 2;
        // With the unit text spanning 174 to 219 and a gap of 3, a label 20 wide at 165 reaches
        // 178 and is skipped, while one at 160 reaches 173 and is drawn. The sums are 64-bit
        // because positions can be at the limits of int.
        if (withUnit && static_cast<long long>(pos) + half + labelGap > unitLeft &&
            static_cast<long long>(pos) - half - labelGap < unitRight)
          continue;
        pDC->SetTextAlign(TA_CENTER | vertical);
        ClippedText(pDC, pos, labelY, lpClip, label);
      }
    } else {
      pDC->SetTextAlign(TA_BASELINE | (m_nLabelSide == 3 ? TA_RIGHT : TA_LEFT));
      // The baseline is set a third of the font height below the graduation, which brings the
      // digits about level with the tick.
      ClippedText(pDC, labelX, pos + fontHeight / 3, lpClip, label);
    }
  }
  pDC->RestoreDC(saved);
}

// ---- archive ----

void CAxis::SerializeAxisPart(CArchive& ar) {
  // Shared by the three axis classes. Storing converts local copies, so the axis in memory keeps
  // the user's units.
  const BOOL imperial = !IsMetricSystem() && IsLengthUnit(m_strUnit);
  if (ar.IsStoring()) {
    // documents hold lengths in the metric system
    CString unit = m_strUnit;
    double lo = m_dMin, hi = m_dMax;
    if (imperial) {
      ConvertLengthUnitSystem(unit);
      lo *= 25.4;
      hi *= 25.4;
    }
    // The order of these 18 values is the document format and must match the `fields` table used
    // for loading.
    for (int v : {m_nPosition, m_nOrientation, m_bArrow, m_bExtension, m_nExtensionLength, m_bMajorTicks,
                  m_nMajorTickLength, m_bMiddleTicks, m_nMiddleTickLength, m_bMinorTicks, m_nMinorTickLength,
                  m_nLabelSide, m_bStoredFlag, m_nMinLabelSpacing, m_bGrid, m_bLabels, m_bFixedCount,
                  m_nFixedIntervals})
      ar << static_cast<LONG>(v);
    ar << lo << hi << unit;
    ar << static_cast<LONG>(m_nAxisColor) << static_cast<LONG>(m_nTextColor) << static_cast<LONG>(m_nGridColor)
       << static_cast<LONG>(m_nZoom) << m_dStartFraction;
    // Takes the first 4 bytes of the spare block, hence the shorter run of zeros after it.
    ar << static_cast<LONG>(m_bIntegerLabels);
    WriteZeros(ar, kReserve - 4);
    return;
  }
  const UINT schema = GetPrefsReadSchema(ar, 3);
  // Values are read into locals and assigned only after the reads, so an archive exception on a
  // short file leaves the axis as it was.
  LONG f[18];
  for (LONG& v : f) ar >> v;
  double lo = 0, hi = 0, start = 0;
  CString unit;
  LONG colors[3], zoom = 1;
  ar >> lo >> hi >> unit;
  ar >> colors[0] >> colors[1] >> colors[2] >> zoom >> start;
  // Older records do not hold this flag, so the axis keeps its present value for them.
  LONG integerLabels = m_bIntegerLabels;
  // Schema 3 reads 4 bytes and skips 60, schema 2 skips all 64, and an earlier schema has no spare
  // block to skip.
  if (schema >= 3) {
    ar >> integerLabels;
    SkipBytes(ar, kReserve - 4, CArchiveException::endOfFile);
  } else if (schema == 2) {
    SkipBytes(ar, kReserve, CArchiveException::endOfFile);
  }
  int* fields[18] = {&m_nPosition, &m_nOrientation, &m_bArrow, &m_bExtension, &m_nExtensionLength, &m_bMajorTicks,
                     &m_nMajorTickLength, &m_bMiddleTicks, &m_nMiddleTickLength, &m_bMinorTicks, &m_nMinorTickLength,
                     &m_nLabelSide, &m_bStoredFlag, &m_nMinLabelSpacing, &m_bGrid, &m_bLabels, &m_bFixedCount,
                     &m_nFixedIntervals};
  for (int i = 0; i < 18; ++i) *fields[i] = f[i];
  m_dMin = lo;
  m_dMax = hi;
  m_strUnit = unit;
  if (!IsMetricSystem() && IsLengthUnit(m_strUnit)) {
    ConvertLengthUnitSystem(m_strUnit);
    m_dMin *= kInchPerMm;
    m_dMax *= kInchPerMm;
  }
  // Format versions 0 to 5 number the colours differently, so their indices are remapped before
  // use; a negative version is left alone.
  const int version = GetArchiveFormatVersion(ar);
  if (version >= 0 && version <= 5)
    for (LONG& c : colors) {
      int n = c;
      RemapLegacyColorIndex(n);
      c = n;
    }
  m_nAxisColor = colors[0];
  m_nTextColor = colors[1];
  m_nGridColor = colors[2];
  m_nZoom = zoom;
  m_dStartFraction = start;
  m_bIntegerLabels = integerLabels;
}

void CAxis::Serialize(CArchive& ar) { SerializeAxisPart(ar); }

CLogAxis::CLogAxis() : m_bLogScale(1) {}

void CLogAxis::Serialize(CArchive& ar) {
  // Storing uses -1 so that the branch for old formats is taken only when reading. Versions 0 to 9
  // hold just the axis part, without class information or a scale flag, and load with the flag at
  // 0.
  const int version = ar.IsStoring() ? -1 : GetArchiveFormatVersion(ar);
  if (version >= 0 && version <= 9) {
    SerializeAxisPart(ar);
    m_bLogScale = 0;
    return;
  }
  // Puts the base class's own schema in the archive ahead of its data, or reads it back, so CAxis
  // can change its format independently of this class. It must stay directly before
  // SerializeAxisPart.
  ar.SerializeClass(RUNTIME_CLASS(CAxis));
  SerializeAxisPart(ar);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_bLogScale);
    WriteZeros(ar, kReserve);
    return;
  }
  LONG log = 0;
  ar >> log;
  // Any stored value other than 0 or 1 is taken as 0.
  m_bLogScale = (log == 0 || log == 1) ? log : 0;
  SkipBytes(ar, kReserve, CArchiveException::endOfFile);
}

void CRotaryAxis::Serialize(CArchive& ar) {
  const int version = ar.IsStoring() ? -1 : GetArchiveFormatVersion(ar);
  // Format versions 0 to 9 have no axis part for this class, so reading them leaves the axis
  // settings unchanged and passes over the spare block alone.
  if (ar.IsStoring() || version < 0 || version > 9) {
    ar.SerializeClass(RUNTIME_CLASS(CAxis));
    SerializeAxisPart(ar);
  }
  if (ar.IsStoring()) WriteZeros(ar, kReserve);
  else SkipBytes(ar, kReserve, CArchiveException::endOfFile);
}

// ---- logarithmic graduations ----

void CLogAxis::DrawGraduations(CDC* pDC, LPCRECT lpPlot, int, int nMajor, int nMiddle, int nMinor, LPCRECT lpClip) {
  if (!pDC || !lpPlot) return;
  // A logarithm needs a positive start. The replacement goes into the member itself, so it
  // outlasts this drawing.
  if (m_dMin <= 0) m_dMin = 1;
  // Written as a negation so that a limit that is not a number is rejected too.
  if (!(m_dMax > m_dMin)) return;
  const CRect r(*lpPlot);
  const bool horizontal = IsHorizontal();
  const double lo = std::log10(m_dMin), hi = std::log10(m_dMax);
  const double base = std::pow(10.0, std::floor(lo));
  // Whole decades that cover the range: 20 to 5000 starts at base 10 and takes 3 decades, from 10,
  // 100 and 1000. The limit of 400 bounds the loop for extreme ranges.
  const int decades = std::min(SaturatedInt(std::ceil(hi) - std::floor(lo)), 400);
  CFont font;
  MakeAxisFont(font, ScaleY(pDC, FontHeight()));
  const int fontHeight = ScaleY(pDC, FontHeight());
  const int penWidth = pDC->IsPrinting() ? std::max(1, MulDiv(1, Caps(pDC, LOGPIXELSY), 4 * kScreenPpi)) : 1;
  CPen axisPen(PS_SOLID, penWidth, GetStandardColor(m_nAxisColor));
  const COLORREF gridColour = GetStandardColor(m_nGridColor);
  const int saved = pDC->SaveDC();
  pDC->SelectObject(&font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(GetStandardColor(m_nTextColor));
  UINT align = 0;
  int labelX = 0, labelY = 0;
  PlaceLabelsAndTitle(pDC, lpPlot, nMajor, align, labelX, labelY, lpClip);
  const int length = horizontal ? r.Width() : r.Height();
  // Device units per decade: 1 to 1000 over 300 pixels gives 100, which puts 50 at 170.
  const double P = length / (hi - lo);
  // The distance from 1 to 2, which on this scale equals that from 5 to 10: the room between a
  // label at 5 and the next decade's label. At 100 units per decade it is 30.
  const int gap = RoundInt(std::log10(2.0) * P);
  const int axisY = m_nPosition != 0 ? r.bottom : r.top;
  const int axisX = m_nPosition == 3 ? r.left : r.right;
  const CString unit = SubstituteMicroSign(m_strUnit);
  for (int dcd = 0; dcd < decades; ++dcd) {
    const double v = base * std::pow(10.0, dcd);
    // The multiples run from 1 to 10, so the last one falls on the first value of the next decade.
    for (int mk = 0; mk < 10; ++mk) {
      const double value = (mk + 1) * v;
      const int d = RoundInt((std::log10(value) - lo) * P);
      int pos = 0;
      switch (m_nOrientation) {
        case 1: pos = Moved(r.left, d); break;
        case 3: pos = Moved(r.right, -d); break;
        case 0: pos = Moved(r.bottom, -d); break;
        default: pos = Moved(r.top, d); break;
      }
      const bool inside = horizontal ? (pos > r.left && pos < r.right) : (pos > r.top && pos < r.bottom);
      if (m_bGrid && inside) {
        const CPoint from = horizontal ? CPoint(pos, r.top + 1) : CPoint(r.left + 1, pos);
        const CPoint to = horizontal ? CPoint(pos, r.bottom - 1) : CPoint(r.right - 1, pos);
        // Lines at the powers of ten are solid in the axis colour; those between them are dotted
        // in the grid colour.
        if (mk == 0) {
          pDC->SelectObject(&axisPen);
          Line(pDC, from.x, from.y, to.x, to.y);
        } else {
          GridLine(pDC, penWidth, gridColour, from.x, from.y, to.x, to.y);
        }
      }
      // The first and last decade usually reach beyond the range, so values outside it get neither
      // tick nor label; both limits themselves count as inside.
      if (value < m_dMin || value > m_dMax) continue;
      int tick = 0;
      if (m_bMajorTicks && mk == 0) tick = nMajor;
      else if (m_bMiddleTicks && mk == 4) tick = nMiddle;
      else if (m_bMinorTicks) tick = nMinor;
      pDC->SelectObject(&axisPen);
      if (horizontal) Line(pDC, pos, axisY, pos, Moved(axisY, m_nLabelSide == 2 ? tick : -tick));
      else Line(pDC, axisX, pos, Moved(axisX, m_nLabelSide == 3 ? -tick : tick), pos);
      // The 5 of a decade is labelled only with enough room: for a font height of 10, a gap above
      // 50 across or of at least 15 upwards.
      const bool roomForFive = horizontal ? 5 * fontHeight < gap : gap >= 1.5 * fontHeight;
      if (!m_bLabels || !(mk == 0 || (mk == 4 && roomForFive))) continue;
      CString text = FormatNumberWithPrefs(value);
      if (horizontal) {
        const UINT vertical = m_nLabelSide == 0 ? TA_BOTTOM : TA_TOP;
        // Labels in the last decade carry the unit. The span that PlaceUnitLabel returns is not
        // used here.
        if (dcd == decades - 1 && !unit.IsEmpty()) {
          UINT across = 0;
          int left = 0, right = 0;
          const int x = PlaceUnitLabel(pDC, m_nOrientation, pos, text, text + u" " + unit, lpClip, across, left, right);
          pDC->SetTextAlign(across | vertical);
          ClippedText(pDC, x, labelY, lpClip, text + u" " + unit);
        } else {
          pDC->SetTextAlign(TA_CENTER | vertical);
          ClippedText(pDC, pos, labelY, lpClip, text);
        }
      } else {
        pDC->SetTextAlign(TA_BASELINE | (m_nLabelSide == 3 ? TA_RIGHT : TA_LEFT));
        // Sets the baseline almost half a font height below the graduation, to centre the digits
        // on it.
        ClippedText(pDC, labelX, pos + fontHeight / 2 - 1, lpClip, text);
      }
    }
  }
  pDC->RestoreDC(saved);
}

// ---- angular scale ----

void CRotaryAxis::DrawRotary(CDC* pDC, LPCRECT lpRect, LPCRECT lpClip) {
  if (!pDC || !lpRect) return;
  const CRect r(*lpRect);
  const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // The size is brought back to screen pixels before the density is chosen, so paper and screen
  // get the same scale: 1200 dots at 600 dpi count as 192 and give 8 labels and 72 ticks.
  int d = std::min(r.Width(), r.Height());
  if (pDC->IsPrinting())
    d = MulDiv(d, kScreenPpi, std::min(Caps(pDC, LOGPIXELSX), Caps(pDC, LOGPIXELSY)));
  const int labels = d < 150 ? 4 : 8;
  const int ticks = d < 75 ? 4 : d < 150 ? 36 : 72;
  DrawAngularTicks(pDC, 1, ticks, centre, lpRect);
  DrawAngularLabels(pDC, 10, labels, centre, lpRect, lpClip);
}

void CRotaryAxis::DrawAngularTicks(CDC* pDC, int nPenWidth, int nTickCount, POINT c, LPCRECT lpRect) {
  const CRect r(*lpRect);
  const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
  const double L = pDC->IsPrinting() ? 10.0 * Caps(pDC, LOGPIXELSY) / kScreenPpi : 10.0;
  const int count = std::clamp(nTickCount, 1, 72);
  // Ticks sit on a grid of 72 steps of 5 degrees. A count of 4 takes every 18th step, 90 degrees
  // apart; a count that does not divide 72 is rounded to a denser one, 50 giving all 72.
  const int every = 72 / count;
  const int saved = pDC->SaveDC();
  CPen pen(PS_SOLID, nPenWidth, GetStandardColor(m_nAxisColor));
  pDC->SelectObject(&pen);
  for (int s = 0; s < 72; s += every) {
    const double a = s * 5 * kPi / 180;
    const bool longTick = (s * 5) % 45 == 0;
    const double len = longTick ? L : L / 2;
    // Scaling each half-axis separately lengthens it by the tick length, so ticks also follow an
    // ellipse: a radius of 100 and length 10 give 1.1. A zero radius keeps factor 1 and avoids the
    // division.
    const double fx = rx > 0 ? 1 + len / rx : 1, fy = ry > 0 ? 1 + len / ry : 1;
    const double x0 = std::cos(a) * rx, y0 = std::sin(a) * ry;
    // The y offset is subtracted because device y grows downwards while the angle runs
    // counter-clockwise from the right.
    Line(pDC, c.x + RoundInt(x0), c.y - RoundInt(y0), c.x + RoundInt(x0 * fx), c.y - RoundInt(y0 * fy));
  }
  pDC->RestoreDC(saved);
}

void CRotaryAxis::DrawAngularLabels(CDC* pDC, int nFontHeight, int nLabelCount, POINT c, LPCRECT lpRect,
                                    LPCRECT lpClip) {
  // Both tables are indexed in steps of 45 degrees. A unit other than the two degree spellings
  // gets the radian texts.
  static const WCHAR* const kDegrees[8] = {u"0°", u"45°", u"90°", u"135°", u"180°", u"225°", u"270°", u"315°"};
  static const WCHAR* const kRadians[8] = {u"0", u"PI/4", u"PI/2", u"3.PI/4", u"PI", u"5.PI/4", u"3.PI/2", u"7.PI/4"};
  const bool degrees = m_strUnit == u"°" || m_strUnit == u"deg";
  const CRect r(*lpRect);
  const int h = ScaleY(pDC, nFontHeight);
  const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
  const int saved = pDC->SaveDC();
  CFont font;
  MakeAxisFont(font, h);
  pDC->SelectObject(&font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(GetStandardColor(m_nTextColor));
  pDC->SetTextAlign(TA_CENTER | TA_TOP);
  CPen pen(PS_SOLID, 1, GetStandardColor(m_nAxisColor));
  pDC->SelectObject(&pen);
  // A small cross marks the centre. The extra 1 makes up for the end pixel LineTo leaves out, so
  // the arms are equal.
  Line(pDC, c.x - h / 2, c.y, c.x + h / 2 + 1, c.y);
  Line(pDC, c.x, c.y - h / 2, c.x, c.y + h / 2 + 1);
  // Eight labels use every table entry; any other count takes every second one, giving 0, 90, 180
  // and 270 degrees.
  for (int j = 0; j < 8; j += nLabelCount == 8 ? 1 : 2) {
    const double a = j * 45 * kPi / 180;
    const int x = c.x + RoundInt(std::cos(a) * (rx + 2 * h));
    // Text hangs from its top edge, so half the font height is taken off to centre it on a point
    // two font heights outside the ellipse.
    const int y = c.y - h / 2 - RoundInt(std::sin(a) * (ry + 2 * h));
    ClippedText(pDC, x, y, lpClip, degrees ? kDegrees[j] : kRadians[j]);
  }
  pDC->RestoreDC(saved);
}
