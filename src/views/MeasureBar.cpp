/*
 * Turns a bar's stored fraction into a pixel of whatever rectangle the caller passes, so a bar
 * keeps its relative place in a plot of any size. A bar's Draw and HitTest round that pixel alike,
 * so the grab zone stays centred on the drawn line. A mover takes its place from its two linked
 * bars and neither draws nor answers a hit until both are linked. Storing writes the newest
 * layout, while loading picks the older ones by schema number.
 */
#include "MeasureBar.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "DocumentServices.h"
#include "KXDrawing.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "StandardColors.h"
#include "MessageBoxes.h"
#include "Utilities.h"
#include "WndDC.h"

// Serialize branches on this number, so a new field needs a higher schema and a matching test
// there. VERSIONABLE_SCHEMA lets objects of older schemas be loaded instead of being refused.
IMPLEMENT_SERIAL(CMeasureBar, CObject, VERSIONABLE_SCHEMA | 5)
IMPLEMENT_SERIAL(CBarMover, CMeasureBar, VERSIONABLE_SCHEMA | 1)

using model_archive::SkipBytes;
using model_archive::WriteZeros;

namespace {

int ClampColour(int n) { return std::clamp(n, 0, STANDARD_COLOR_COUNT - 1); }

// Text and sizes scale from the screen to a printer.
double DeviceScale(CDC* pDC) {
  // 96 dots per inch is the unit scale: a 192 dpi printer gives 2.0, while the screen and a null
  // context give 1.0.
  return pDC && pDC->IsPrinting() ? pDC->GetDeviceCaps(LOGPIXELSX) / 96.0 : 1.0;
}

}  // namespace

void CMeasureBar::SetPosition(double f) {
  m_dPosition = std::clamp(f, 0.0, 1.0);
  m_bActive = TRUE;
}

// Only the formatted text is kept, so a later change of the number preferences does not alter an
// existing label.
void CMeasureBar::SetLabelNumber(int n) { m_strLabel = FormatNumberWithPrefs(n); }

// Both the copy constructor and the assignment go through here, and CBarMover's do too, so a field
// added to the class must be added here or copies lose it.
void CMeasureBar::CopyFrom(const CMeasureBar& o) {
  m_dPosition = o.m_dPosition;
  m_nHandleHalfSize = o.m_nHandleHalfSize;
  m_bActive = o.m_bActive;
  m_bLabelShown = o.m_bLabelShown;
  m_strLabel = o.m_strLabel;
  m_nBoxColor = o.m_nBoxColor;
  m_nTextColor = o.m_nTextColor;
  m_nLineColor = o.m_nLineColor;
  m_nPenStyle = o.m_nPenStyle;
  m_bSelected = o.m_bSelected;
  m_nOrientation = o.m_nOrientation;
}

void CMeasureBar::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The casts fix each integer at 32 bits in the archive. The order must match the reading half
    // below, where the pen style comes last because only schema 5 has it.
    ar << m_dPosition << static_cast<DWORD>(m_nHandleHalfSize) << static_cast<LONG>(m_bActive)
       << static_cast<LONG>(m_bLabelShown);
    ar << m_strLabel;
    ar << static_cast<LONG>(m_nBoxColor) << static_cast<LONG>(m_nTextColor) << static_cast<LONG>(m_nLineColor)
       << static_cast<LONG>(m_bSelected) << static_cast<LONG>(m_nOrientation) << static_cast<LONG>(m_nPenStyle);
    WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  UINT schema = ar.GetObjectSchema();
  // GetObjectSchema gives -1 when no schema is pending, as when Serialize is called directly
  // rather than through ReadObject; the data is then read in the current layout.
  if (schema == static_cast<UINT>(-1)) schema = 5;
  double position;
  DWORD half;
  LONG active, shown;
  ar >> position >> half >> active >> shown;
  // The test must come before the clamp below, because std::clamp passes a NaN through unchanged.
  if (!std::isfinite(position)) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  CString label;
  // Up to schema 3 the label was stored as a number, which is formatted here with the current
  // preferences.
  if (schema > 3) {
    ar >> label;
  } else {
    LONG n;
    ar >> n;
    label = FormatNumberWithPrefs(n);
  }
  LONG box, text, line, selected, orientation, style = PS_SOLID;
  ar >> box >> text >> line >> selected >> orientation;
  if (schema > 4) ar >> style;
  if (schema > 2) SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
  int colours[3] = {box, text, line};
  for (int& c : colours) {
    // The remapping runs before the clamp so that it sees the index as it was stored.
    RemapLegacyColorIndex(c);
    c = ClampColour(c);
  }
  // Members are set only after all reads have succeeded, so an archive that ends early throws and
  // leaves the bar as it was.
  m_dPosition = std::clamp(position, 0.0, 1.0);
  m_nHandleHalfSize = half;
  m_bActive = active ? TRUE : FALSE;
  m_bLabelShown = shown ? TRUE : FALSE;
  m_strLabel = label;
  m_nBoxColor = colours[0];
  m_nTextColor = colours[1];
  m_nLineColor = colours[2];
  m_bSelected = selected ? TRUE : FALSE;
  m_nOrientation = orientation;
  m_nPenStyle = style;
}

BOOL CMeasureBar::HitTest(int l, int t, int r, int b, POINT pt) {
  const int h = static_cast<int>(m_nHandleHalfSize);
  CRect zone;
  if (m_nOrientation == 0) {
    // With l = 50, r = 450, a position of 0.25 and h = 4, x is 150 and the zone runs from 146 to
    // 154. PtInRect leaves out the right and bottom edges, so columns 146 to 153 hit.
    const int x = l + RoundToLong((r - l) * m_dPosition);
    zone = CRect(x - h, t, x + h, b);
  } else {
    const int y = t + RoundToLong((b - t) * m_dPosition);
    zone = CRect(l, y - h, r, y + h);
  }
  return zone.PtInRect(pt);
}

void CMeasureBar::Draw(CDC* pDC, int l, int t, int r, int b) {
  if (!pDC) return;
  CPen pen(m_nPenStyle, 1, GetStandardColor(m_nLineColor));
  CPen shade(m_nPenStyle, 1, GetStandardColor(GetShadeColourIndex(m_nLineColor)));
  CPen* old = pDC->SelectObject(&pen);
  int p;
  if (m_nOrientation == 0) {
    p = l + RoundToLong((r - l) * m_dPosition);
    pDC->MoveTo(p, t + 1);
    pDC->LineTo(p, b);
    if (m_bSelected) {
      pDC->SelectObject(&shade);
      pDC->MoveTo(p - 1, t + 1);
      pDC->LineTo(p - 1, b);
      pDC->SelectObject(&pen);
    }
  } else {
    p = t + RoundToLong((b - t) * m_dPosition);
    pDC->MoveTo(l + 1, p);
    pDC->LineTo(r, p);
  }
  if (m_bLabelShown) {
    const double s = DeviceScale(pDC);
    // The width is estimated from the character count, not measured: on screen a label of 4
    // characters gets 25 pixels. For a vertical bar at p = 150 with t = 35 the box is then (138,
    // 36, 163, 49).
    const int w = SaturatedLong((5 * m_strLabel.GetLength() + 5) * s);
    const int u = SaturatedLong(10 * s);
    CRect box = m_nOrientation == 0 ? CRect(p - w / 2, t + 1, p + w / 2 + 1, t + 1 + 4 * u / 3)
                                    : CRect(l + 1, p - 2 * u / 3, l + w + 1, p + 2 * u / 3);
    const int fill = m_bSelected ? GetContrastColourIndex(m_nBoxColor) : m_nBoxColor;
    const int ink = m_bSelected ? GetContrastColourIndex(m_nBoxColor) : m_nTextColor;
    CBrush brush;
    brush.CreateSolidBrush(GetStandardColor(fill));
    CBrush* oldBrush = pDC->SelectObject(&brush);
    pDC->Rectangle(&box);
    pDC->SelectObject(oldBrush);
    LOGFONT lf{};
    lf.lfHeight = SaturatedLong(-10 * s);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = FF_SWISS;
    const CString face = LoadStringById(3025);
    // The copy stops at 31 characters, so the last element stays zero from the initialiser and
    // ends the name.
    for (int i = 0; i < face.GetLength() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* oldFont = pDC->SelectObject(&font);
    const int oldBk = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldText = pDC->SetTextColor(GetStandardColor(ink));
    pDC->DrawText(m_strLabel, &box, DT_CENTER);
    pDC->SetTextColor(oldText);
    pDC->SetBkMode(oldBk);
    pDC->SelectObject(oldFont);
  }
  // The caller's pen must be back before pen and shade are destroyed on return, since GDI objects
  // should not be deleted while selected. The brush and font above are put back for the same
  // reason.
  pDC->SelectObject(old);
}

void CBarMover::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The bar's class record carries its own schema, so the bar part can change its layout
    // independently of the mover's schema.
    ar.WriteClass(RUNTIME_CLASS(CMeasureBar));
    CMeasureBar::Serialize(ar);
    WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  if (GetArchiveDocumentVersion(ar) > 1) {
    // Reading the schema also clears it. SetObjectSchema below then hands the bar's schema to
    // CMeasureBar::Serialize, which would otherwise assume the current layout.
    ar.GetObjectSchema();  // the mover's own schema
    UINT barSchema = 5;
    const CRuntimeClass* stored = ar.ReadClass(RUNTIME_CLASS(CMeasureBar), &barSchema, nullptr);
    if (stored != RUNTIME_CLASS(CMeasureBar)) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    ar.SetObjectSchema(barSchema);
    CMeasureBar::Serialize(ar);
    SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
  } else {
    CMeasureBar::Serialize(ar);  // with the mover's schema: an old bar
  }
}

BOOL CBarMover::HitTest(int l, int t, int r, int b, POINT pt) {
  if (!m_pBar1 || !m_pBar2) return FALSE;
  const int h = static_cast<int>(m_nHandleHalfSize);
  if (m_nOrientation != 0) return CRect(l, t, r, b).PtInRect(pt);
  const int w = r - l;
  // This is the midpoint of the two bar pixels: with l = 50, r = 450 and positions 0.25 and 0.75
  // it is (300 + 100 + 100) / 2 = 250. With h = 4 the zone spans 242 to 258.
  const int c = (RoundToLong(w * m_pBar2->m_dPosition) + RoundToLong(w * m_pBar1->m_dPosition) + 2 * l) / 2;
  return CRect(c - 2 * h, t + h, c + 2 * h, b - h).PtInRect(pt);
}

void CBarMover::Draw(CDC* pDC, int l, int t, int r, int b) {
  if (!pDC || !m_pBar1 || !m_pBar2 || !m_bSelected) return;
  const int cx = l + RoundToLong((m_pBar1->m_dPosition + m_pBar2->m_dPosition) * (r - l) * 0.5);
  if (!m_bLabelShown) return;
  const int tt = SaturatedLong(8 * DeviceScale(pDC));
  const int cy = (t + b) / 2;
  // Adding tt to the left edge keeps the width exact for odd sizes. For cx = 250 and tt = 8 the
  // box spans 246 to 254, and the arrow tips below lie at 240 and 259.
  const CRect box = m_nOrientation == 0 ? CRect(cx - tt / 2, cy - tt / 2, cx - tt / 2 + tt, cy - tt / 2 + tt)
                                        : CRect(l, t, r, b);
  CPen pen(m_nPenStyle, 1, GetStandardColor(m_nLineColor));
  CBrush brush;
  brush.CreateSolidBrush(GetStandardColor(GetShadeColourIndex(m_nBoxColor)));
  CPen* oldPen = pDC->SelectObject(&pen);
  CBrush* oldBrush = pDC->SelectObject(&brush);
  pDC->Rectangle(&box);
  const int mid = (box.top + box.bottom) / 2;
  const POINT right[3] = {{box.right + 1, box.top}, {box.right + 1 + tt / 2, mid}, {box.right + 1, box.bottom}};
  const POINT left[3] = {{box.left - 2, box.top}, {box.left - tt / 2 - 2, mid}, {box.left - 2, box.bottom}};
  pDC->Polygon(right, 3);
  pDC->Polygon(left, 3);
  pDC->SelectObject(oldBrush);
  pDC->SelectObject(oldPen);
}

void ReadMeasureBar(CArchive& ar, CMeasureBar*& pBar) {
  CObject* p = ar.ReadObject(RUNTIME_CLASS(CMeasureBar));
  auto* bar = dynamic_cast<CMeasureBar*>(p);
  if (p && !bar) {
    delete p;
    AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  }
  // The old bar is deleted only once the new one has been read, so a failed read leaves pBar
  // valid. A stored null object makes pBar null.
  delete pBar;
  pBar = bar;
}
