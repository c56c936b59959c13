/*
 * Gives the level studies their shared arithmetic, island labelling, marker drawing, archive
 * reading and value editing as free functions that keep no state between calls. Labelling is the
 * longest path: a threshold turns the surface into an image, the image is reduced to set and unset
 * points, and a flood fill numbers the regions in place. The drawing functions put back the device
 * context settings they change.
 */
#include "SurfaceLevels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Archive.h"
#include "BinaryMatrix.h"
#include "DC.h"
#include "DIB.h"
#include "DisplayedValues.h"
#include "DocView.h"
#include "DocWindows.h"
#include "GdiObject.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MetrologyReserve.h"
#include "ProxyBarGraph.h"
#include "StandardColors.h"
#include "SelectParamStyleDlg.h"
#include "resource.h"
#include "ComputationContext.h"

double MatrixGetZExtent(const CKXMatrix16* m) {
  if (!m) return 0;
  return m->ZStepsToLengthUnit(static_cast<double>(m->GetZMax()) - m->GetZMin());
}

void ClampToRange(double& v, double lo, double hi) {
  // Written as a negation because any comparison with a value that is not a number is false, so
  // such a value lands here too.
  if (!(v >= lo)) v = lo;
  else if (v > hi) v = hi;
}

BOOL MakeColourStrip(CDIB& strip) {
  if (!strip.Create(1, 250, 8)) return FALSE;
  for (int i = 0; i < 250; ++i)
    if (BYTE* p = strip.GetPixelAddress(0, i)) *p = static_cast<BYTE>(i);
  return TRUE;
}

namespace {

// Every region of set points, joined through sides and corners, gets the next label.
void LabelRegions8(CBinaryMatrix& image) {
  const int nx = image.m_nx, ny = image.m_ny;
  LONG* s = image.GetSamples();
  LONG label = 0;
  std::vector<size_t> stack;
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  for (size_t start = 0; start < n; ++start) {
    if (s[start] != BINARY_SET) continue;
    // Labels overwrite the set mark, so a point that still holds BINARY_SET is one not reached
    // yet.
    s[start] = ++label;
    stack.push_back(start);
    while (!stack.empty()) {
      const size_t p = stack.back();
      stack.pop_back();
      const int x = static_cast<int>(p % nx), y = static_cast<int>(p / nx);
      for (int dy = -1; dy <= 1; ++dy) {
        const int yy = y + dy;
        if (yy < 0 || yy >= ny) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx;
          if (xx < 0 || xx >= nx) continue;
          const size_t q = static_cast<size_t>(yy) * nx + xx;
          if (s[q] != BINARY_SET) continue;
          // Marked when pushed, not when popped, so a point enters the stack once at most.
          s[q] = label;
          stack.push_back(q);
        }
      }
    }
  }
  image.SetZRange(0, label);
}

}  // namespace

std::unique_ptr<CBinaryMatrix> LabelIslandsAbove(const CKXMatrix16* pSurface, double dFraction,
                                                 const CProxyBarGraph& progress) {
  if (!pSurface) return nullptr;
  CBinaryMatrix* raw = nullptr;
  const int ok = BinaryImageFromThresholds(&raw, FALSE, TRUE, TRUE, progress, 1.0, dFraction, pSurface, CurrentComputationContext().GetMessageReceiver());
  // Ownership is taken before ok is looked at, so an image left by a failed run is still freed.
  std::unique_ptr<CBinaryMatrix> image(raw);
  if (!ok || !image) return nullptr;
  // The thresholding labels sides only: islands join through corners too. A flat surface has no
  // point above its lowest one.
  try {
    if (pSurface->GetZMax() <= pSurface->GetZMin()) std::fill_n(image->GetSamples(), image->GetSampleCount(), 0);
    // Brings the side-connected labels back to one set mark, which is what LabelRegions8 looks
    // for.
    image->Binarize();
    LabelRegions8(*image);
  } catch (const std::bad_alloc&) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
    return nullptr;
  }
  return image;
}

// A column 73 high gives 7, one 30 high gives 5 and one 400 high gives 10.
int LevelMarkerSize(int nColumnHeight) { return std::min(10, std::max(5, nColumnHeight / 10)); }

void DrawLevelMarker(CDC* pDC, int x, int y, int J, COLORREF pen, int nPenWidth, BOOL bHollow, COLORREF fill) {
  // The repeated first corner closes the hollow outline, as Polyline does not close by itself;
  // Polygon does and takes three corners. J / 2 is a whole division: J = 7 reaches 3 above and 3
  // below.
  const POINT corners[4] = {{x, y}, {x + J, y - J / 2}, {x + J, y + J / 2}, {x, y}};
  CPen outline(PS_SOLID, nPenWidth, pen);
  CPen* oldPen = pDC->SelectObject(&outline);
  if (bHollow) {
    pDC->Polyline(corners, 4);
  } else {
    CBrush inside(fill);
    CBrush* oldBrush = pDC->SelectObject(&inside);
    const int oldMode = pDC->SetPolyFillMode(WINDING);
    pDC->Polygon(corners, 3);
    pDC->SetPolyFillMode(oldMode);
    pDC->SelectObject(oldBrush);
  }
  pDC->SelectObject(oldPen);
}

void DrawLevelLabel(CDC* pDC, int x, int y, int nFontHeight, COLORREF colour, const RECT& clip, const CString& strText) {
  CFont font;
  // A negative height asks GDI for the character height, without the internal leading.
  font.CreateFont(-nFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* oldFont = pDC->SelectObject(&font);
  const COLORREF oldColour = pDC->SetTextColor(colour);
  const UINT oldAlign = pDC->SetTextAlign(TA_LEFT | TA_TOP);
  const int oldBk = pDC->SetBkMode(TRANSPARENT);
  pDC->ExtTextOut(x, y, ETO_CLIPPED, &clip, strText, nullptr);
  pDC->SetBkMode(oldBk);
  pDC->SetTextAlign(oldAlign);
  pDC->SetTextColor(oldColour);
  pDC->SelectObject(oldFont);
}

int ReadSliceColourIndex(CArchive& ar, int nVersion) {
  LONG v = 0;
  ar >> v;
  int c = v;
  // Renumbering comes before the range check, so the final index is the one checked.
  if (nVersion >= 0 && nVersion <= 5) RemapLegacyColorIndex(c);
  if (c < 0 || c >= STANDARD_COLOR_COUNT) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  return c;
}

BOOL EditFrameDisplayedValues(CMetrologyReserve& frame, CWnd* pParent) {
  TDisplayedValueDescriptorArray values;
  // The dialog works on copies, so a cancel leaves the frame's descriptors as they were.
  for (INT_PTR i = 0; i < frame.m_Descriptors.GetSize(); ++i)
    if (frame.m_Descriptors[i]) values.Add(new CDisplayedValueDescriptor(*frame.m_Descriptors[i]));
  CSelectParamStyleDlg dlg(values, pParent);
  const BOOL taken = dlg.DoModal() == IDOK;
  if (taken) {
    dlg.GetDescriptors(values);
    int k = 0;
    // k counts non-null descriptors alone, as the copying loop did, so copies and originals stay
    // in step.
    for (INT_PTR i = 0; i < frame.m_Descriptors.GetSize(); ++i)
      if (frame.m_Descriptors[i] && k < values.GetSize()) *frame.m_Descriptors[i] = *values[k++];
  }
  DeleteObArrayElements(values);
  return taken;
}

CPoint FrameClientToPage(CView* pView, int x, int y) {
  return DocWindows().ClientToPageRect(pView, CRect(x, y, x, y)).TopLeft();
}

