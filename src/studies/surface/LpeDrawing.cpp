// The motifs analysis frame: its image in the four display modes, the motif outlines and extremum
// markers, the selection of a motif with the mouse and the export of the motif table.
#include <algorithm>
#include <cmath>
#include <vector>

#include "CurveDraw.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "File.h"
#include "FileDialog.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "ListText.h"
#include "Lpe.h"
#include "LpeReserve.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "NumbersPrefs.h"
#include "ProxyBarGraph.h"
#include "Snake.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "SurfaceLevels.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

namespace {

// This entry and the next lie above the 250 that InvalidateResults fills from the palette, so
// giving them a colour leaves the height colours alone.
constexpr BYTE kLpeBackgroundEntry = 253;
constexpr BYTE kLpeNotMeasuredEntry = 255;
// The colour index taken as none: extremum markers are not drawn, and the image background becomes
// transparent.
constexpr int kLpeNoColour = 7;

// A plain closed shape, one pixel wide, as the outlines' template.
CSnake LpeOutlineTemplate() {
  // These limits are provisional; DrawOutlinesAndMarkers gives each outline the real image
  // rectangle before drawing it.
  const RECT limits{0, 0, 10000, 10000};
  CSnake s(&limits, 0, 0, 1, 1, CRealPoint(0, 0));
  s.m_bClosed = TRUE;
  return s;
}

}  // namespace

// Rebuilds the cached image for the current display mode, then marks the points not measured,
// applies the palette and last sets the two reserved colour entries. FALSE means that there is no
// work matrix or that no image could be made.
BOOL CLpeReserve::InvalidateResults() {
  const CKXMatrix16* m = m_pWorkMatrix.get();
  if (!m) return FALSE;
  // Dropped first, so that after a failure the cache is empty and DoDrawings tries again at the
  // next paint.
  m_pImageCache.reset();
  CNewProxyBagraphLevel level;
  level.SetStage(100, 100);
  CZAxisDisplayPrefs& prefs = *m_pZDisplay;
  // Without usable heights there is nothing to scale or to colour by motif, so the display mode
  // and the palette are passed over.
  if (m->HasNoUsableHeights()) {
    m_pImageCache.reset(MakeSurfaceImage(&prefs, 1, 1, nullptr, 0, 0, m));
    if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
    return TRUE;
  }
  std::unique_ptr<CMask> mask;
  std::unique_ptr<CKXMatrix16> labels;
  switch (m_nDisplay) {
    case DISPLAY_MOTIFS:
      InitZAxisDisplayPrefs(m, prefs);
      m_pImageCache.reset(MakeSurfaceImage(&prefs, 1, 1, nullptr, 0, 0, m));
      // The surface image is made only to get a picture of the right size; it is then covered with
      // the background entry, on which the outlines are drawn.
      if (m_pImageCache) m_pImageCache->Fill(kLpeBackgroundEntry);
      break;
    case DISPLAY_COLOURS:
      if (m_pLpe) {
        m_pImageCache.reset(m_pLpe->MakeMotifColourImage(ShowUserMessage));
        // The mask of the label matrix tells which points lie in no motif to be shown; they get
        // the background entry.
        labels.reset(m_pLpe->MakeLabelMatrix(-1, level));
        if (m_pImageCache && labels && labels->GetMask())
          PaintMaskValue(m_ImageBkColor, labels->GetMask(), m_pImageCache.get(), MASK_NOT_MEASURED, kLpeBackgroundEntry);
      }
      break;
    case DISPLAY_SELECTABLE:
      if (m_pLpe && m_nSelectedMotif >= 0) mask.reset(m_pLpe->GetMotifMask(m_nSelectedMotif, 1));
      if (mask) {
        // The swap gives the selected motif the value MASK_NOT_MEASURED, which is the one handed
        // to MakeSurfaceImageWithMask to set points apart. Without a selection the mask holds only
        // MASK_MEASURED, and no point stands out.
        mask->SwapValues(MASK_MEASURED, MASK_NOT_MEASURED);
      } else {
        mask = std::make_unique<CMask>(m->GetNx(), m->GetNy());
        mask->Fill(MASK_MEASURED);
      }
      InitZAxisDisplayPrefs(m, prefs);
      m_pImageCache.reset(MakeSurfaceImageWithMask(&prefs, 1, 1, nullptr, 0, 0, m, mask.get(), MASK_NOT_MEASURED));
      break;
    default:
      InitZAxisDisplayPrefs(m, prefs);
      m_pImageCache.reset(MakeSurfaceImage(&prefs, 1, 1, nullptr, 0, 0, m));
      break;
  }
  if (!m_pImageCache) return FALSE;
  if (m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  if (m_nDisplay == DISPLAY_SELECTABLE) {
    // The colour table is split into halves of 125 entries: 0 to 124 take the photo palette and
    // 125 to 249 the chosen one, so that the selected motif and its surroundings differ in colour.
    ApplyPaletteToDIB(125, GetDefaultPhotoPalette(), m_pImageCache.get(), 125, 0, 0);
    if (m_pPalette) ApplyPaletteToDIB(125, m_pPalette, m_pImageCache.get(), 125, 0, 125);
  } else if (m_pPalette) {
    ApplyPaletteToDIB(250, m_pPalette, m_pImageCache.get());
  }
  // Set after the palettes, so that these cannot overwrite the two entries.
  m_pImageCache->SetColorTableEntry(kLpeBackgroundEntry, m_ImageBkColor);
  m_pImageCache->SetColorTableEntry(kLpeNotMeasuredEntry, m_NMPtsColor);
  return TRUE;
}

void CLpeReserve::BuildMotifOutlines() {
  // Emptied before the checks, so that a missing segmentation leaves no outlines rather than old
  // ones.
  EmptyOutlines(m_MotifOutlines);
  int n = 0;
  if (!m_pLpe || !m_pWorkMatrix || !m_pLpe->GetMotifCount(n)) return;
  CSnake templ = LpeOutlineTemplate();
  const int nx = m_pWorkMatrix->GetNx(), ny = m_pWorkMatrix->GetNy();
  for (int k = 0; k < n; ++k) {
    CRect box;
    if (!m_pLpe->GetMotifBoundingBox(k, box)) continue;
    std::unique_ptr<CMask> mask(m_pLpe->GetMotifMask(k, 0));
    if (!mask) continue;
    // This mask covers only the motif's bounding box, so the outline is shifted by the box's
    // corner into the whole surface: with the box at (40, 25), mask point (3, 2) is surface point
    // (43, 27).
    mask->TraceOutlines(MASK_MEASURED, RECT{0, 0, mask->GetNx() - 1, mask->GetNy() - 1}, templ, m_MotifOutlines,
                        POINT{box.left, box.top}, nx, ny);
  }
}

void CLpeReserve::BuildSelectedMotifOutline() {
  EmptyOutlines(m_SelectedOutline);
  if (m_nSelectedMotif < 0 || !m_pLpe || !m_pWorkMatrix) return;
  std::unique_ptr<CMask> mask(m_pLpe->GetMotifMask(m_nSelectedMotif, 1));
  CRect box;
  if (!mask || !m_pLpe->GetMotifBoundingBox(m_nSelectedMotif, box)) return;
  CSnake templ = LpeOutlineTemplate();
  // Here the mask has the size of the surface, so the box only limits the search and no shift is
  // needed.
  mask->TraceOutlines(MASK_MEASURED, RECT{box.left, box.top, box.right, box.bottom}, templ, m_SelectedOutline);
}

// The same layout and aspect fit as in DoDrawings, so that mouse positions match the image on the
// screen.
CRect CLpeReserve::GetImageRect() const {
  CRect graph;
  GetLayoutRect(&graph, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  return FitRectToAspect(graph);
}

// The image rectangle serves for clipping and markers, the other one for the outlines. They differ
// only in printing, where DoDrawings passes the outlines the rectangle from before the scaling to
// the printer.
void CLpeReserve::DrawOutlinesAndMarkers(CDC* pDC, const CRect& image, const CRect& outlines) {
  const CKXMatrix16* m = m_pWorkMatrix.get();
  if (!m_pLpe || !m) return;
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(image.left, image.top, image.right, image.bottom);
  auto draw = [&](CObList& list) {
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      auto* s = static_cast<CSnake*>(list.GetNext(pos));
      // The limits come first, since the device points follow from them and the bounds from those.
      // This is done at each drawing because the rectangle varies.
      s->SetLimits(outlines);
      s->UpdateDevicePoints();
      s->UpdateBounds();
      s->m_nPenColor = m_LPEColor;
      s->Draw(pDC, outlines);
    }
  };
  const bool bSelection = m_nDisplay == DISPLAY_SELECTABLE && m_nSelectedMotif >= 0;
  if (bSelection) draw(m_SelectedOutline);
  draw(m_MotifOutlines);
  if (m_PointColor != kLpeNoColour) {
    std::vector<CPoint> extrema;
    if (m_nDisplay == DISPLAY_SELECTABLE) {
      int c = 0, r = 0;
      if (bSelection && m_pLpe->GetMotifExtremum(m_nSelectedMotif, c, r)) extrema.emplace_back(c, r);
    } else {
      int n = 0;
      std::unique_ptr<CPoint[]> list = m_pLpe->GetExtremumList(n);
      extrema.assign(list.get(), list.get() + n);
    }
    const double w = image.Width(), h = image.Height();
    std::vector<POINT> points;
    // The added half puts the marker in the middle of its point: column 10 of 100 in an image 200
    // wide lies 10.5 * 200 / 100 = 21 from the left edge.
    for (const CPoint& e : extrema)
      points.push_back(POINT{image.left + SaturatedLong((e.x + 0.5) * w / m->GetNx()),
                             image.top + SaturatedLong((e.y + 0.5) * h / m->GetNy())});
    m_PointsDescriptor.m_nColor = m_PointColor;
    CPen pen(PS_SOLID, std::max(1, SaturatedLong(m_PointsDescriptor.m_dThickness)), GetStandardColor(m_PointColor));
    CGdiObject* oldPen = pDC->SelectObject(&pen);
    CGdiObject* oldBrush = pDC->SelectStockObject(HOLLOW_BRUSH);
    // Symbols are switched on in a copy, so the frame's own descriptor keeps its setting.
    CCurveDescriptor style = m_PointsDescriptor;
    style.m_bSymbols = TRUE;
    DrawCurveSymbols(style, pDC, points);
    // The old brush and pen go back before the local pen is destroyed, as a pen must not be
    // deleted while it is selected.
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(oldPen);
  }
  pDC->RestoreDC(saved);
}

void CLpeReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  m_GraphBkColor = m_ImageBkColor;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect graph, results;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, FALSE);
  // Taken before the rectangles are scaled for the printer, for the outlines.
  const CRect screenImage = FitRectToAspect(graph);
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
  }
  const int saved = pDC->SaveDC();
  if (!saved) return;
  // States 3 and 4 ask for a new image; otherwise the cached one is just drawn again. The state
  // returns to 0 at the end.
  if (m_nRedrawState == 3 || m_nRedrawState == 4 || !m_pImageCache) InvalidateResults();
  const CRect image = FitRectToAspect(graph);
  if (m_pImageCache) {
    // Only these two modes paint points with the background entry, so only they can leave it out.
    const BOOL bTransparent = m_ImageBkColor == kLpeNoColour && (m_nDisplay == DISPLAY_MOTIFS || m_nDisplay == DISPLAY_COLOURS);
    m_pImageCache->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, m_NbColors, nullptr, bTransparent,
                              kLpeBackgroundEntry, SRCCOPY, COLORONCOLOR);
  }
  DrawOutlinesAndMarkers(pDC, image, pDC->IsPrinting() ? screenImage : image);
  pDC->MoveTo(image.left, image.top);
  pDC->LineTo(image.right, image.top);
  pDC->LineTo(image.right, image.bottom);
  pDC->LineTo(image.left, image.bottom);
  pDC->LineTo(image.left, image.top);
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
  pDC->RestoreDC(saved);
  m_nRedrawState = 0;
}

void CLpeReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  if (m_pWorkMatrix) {
    const CPoint p = FrameClientToPage(m_pView, x, y);
    const CRect image = GetImageRect();
    if (image.PtInRect(p) && m_nDisplay == DISPLAY_SELECTABLE && image.Width() > 0 && image.Height() > 0) {
      const int nx = m_pWorkMatrix->GetNx(), ny = m_pWorkMatrix->GetNy();
      // Multiplied before dividing, to keep whole-number precision: 101 pixels into an image 400
      // wide with 200 columns is 101 * 200 / 400 = 50. PtInRect leaves out the right edge, so the
      // last pixel, 399, still gives column 199.
      const int column = (p.x - image.left) * nx / image.Width(), row = (p.y - image.top) * ny / image.Height();
      // Kept as fractions of the image, so the position does not depend on its size; -1 in both
      // stands for no selection.
      m_dSelectedX = static_cast<double>(p.x - image.left) / image.Width();
      m_dSelectedY = static_cast<double>(p.y - image.top) / image.Height();
      const int before = m_nSelectedMotif;
      if (m_pLpe) {
        int motif = -1;
        m_pLpe->GetMotifAt(column, row, motif);
        m_nSelectedMotif = motif;
      } else {
        m_nSelectedMotif = -1;
      }
      if (m_nSelectedMotif < 0) m_dSelectedX = m_dSelectedY = -1;
      // A further click in the same motif rebuilds nothing.
      if (m_nSelectedMotif != before) {
        BuildSelectedMotifOutline();
        RefreshResults();
        // The selection is part of the cached image, so that has to be made anew and not just
        // redrawn.
        m_nRedrawState = 3;
        if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      }
    }
  }
  CImageReserve::OnLButtonDown(nFlags, x, y);
}

void CLpeReserve::UpdateCursor(UINT nFlags, int x, int y) {
  // The same test as for the click, so the cursor appears just where a motif can be picked. If its
  // resource cannot be loaded, the system's cross is used.
  if (m_nDisplay == DISPLAY_SELECTABLE && GetImageRect().PtInRect(FrameClientToPage(m_pView, x, y))) {
    HCURSOR h = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_MOTIF_SELECT));
    ::SetCursor(h ? h : ::LoadCursor(nullptr, IDC_CROSS));
    return;
  }
  CImageReserve::UpdateCursor(nFlags, x, y);
}

// ---- export ----

BOOL CLpeReserve::WriteMotifsData(const CString& strPath) const {
  // The whole table is built as text before the file is opened, so no file is created without a
  // segmentation and a matrix.
  const CKXMatrix16* m = m_pWorkMatrix.get();
  if (!m_pLpe || !m) return FALSE;
  const CString ux = m->GetLengthUnit(AXIS_X), uy = m->GetLengthUnit(AXIS_Y), uz = m->GetLengthUnit(AXIS_Z);
  const double sx = m->GetStepInLengthUnits(AXIS_X), sy = m->GetStepInLengthUnits(AXIS_Y);
  const double sz = m->GetStepInLengthUnits(AXIS_Z);
  // The watershed measures in mm, mm2, mm3 and X steps; the units line names the matrix's units.
  const double fx = UnitToMillimetreFactor(ux), fz = UnitToMillimetreFactor(uz);
  CString text;
  text += u"#_Motif\ttype\tx_Extremum\ty_Extremum\tx_Extremum\ty_Extremum\tz_Extremum\tMotif_Height\tArea\tPerimeter\tVolume\r\n";
  text += u" \t \tpixels\tpixels\t" + ux + u"\t" + uy + u"\t" + uz + u"\t" + uz + u"\t" + ux + u"2\t" + ux + u"\t" + ux +
          u"3\r\n";
  const CString stars(u"***");
  auto number = [](double d) { return FormatNumberWithPrefs(d); };
  // Stars replace a value that could not be measured, is not finite, or whose unit has a zero
  // factor.
  auto field = [&](int ok, double d) { return ok && std::isfinite(d) ? number(d) : stars; };
  int n = 0;
  m_pLpe->GetMotifCount(n);
  LONG zmin = 0, zmax = 0;
  // Heights are counted from the lowest point: with a minimum of 120, a raw value of 620 and a
  // step of 0.01, the table shows (620 - 120) * 0.01 = 5.
  m->GetMinMax(zmin, zmax);
  for (int k = 0; k < n; ++k) {
    text += number(k + 1) + u"\t";
    BOOL bClosed = FALSE;
    int c = 0, r = 0;
    if (m_pLpe->IsMotifClosed(k, bClosed) && m_pLpe->GetMotifExtremum(k, c, r)) {
      text += CString(bClosed ? u"close" : u"open") + u"\t" + number(c) + u"\t" + number(r) + u"\t" + number(c * sx) +
              u"\t" + number(r * sy) + u"\t" + number((static_cast<double>(m->At(c, r)) - zmin) * sz) + u"\t";
    } else {
      // One entry for each of the six columns written above, so that the measurements stay under
      // their headings.
      for (int i = 0; i < 6; ++i) text += stars + u"\t";
    }
    // The four measurements go by pit index, while the type and the extremum go by motif index;
    // exchanging them could pick another motif's values.
    const int pit = m_pLpe->GetMotifPitIndex(k);
    double h = 0, a = 0, p = 0, v = 0;
    const int bh = m_pLpe->GetMotifHeight(pit, h), ba = m_pLpe->GetMotifArea(pit, a);
    const int bp = m_pLpe->GetMotifPerimeter(pit, p), bv = m_pLpe->GetMotifVolume(pit, v);
    text += field(bh && fz != 0, h / fz) + u"\t" + field(ba && fx != 0, a / (fx * fx)) + u"\t" + field(bp, p * sx) +
            u"\t" + field(bv && fx != 0, v / (fx * fx * fx)) + u"\t\r\n";
  }
  CFile file;
  // modeCreate empties an existing file; the export dialog asks the user before that.
  if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  const CStringA bytes = text.ToAnsi();
  file.Write(bytes.GetString(), static_cast<UINT>(bytes.GetLength()));
  file.Close();
  return TRUE;
}

void CLpeReserve::ExportMotifsData() {
  CFileDialog dlg(FALSE, u"txt", u"Motifs Data.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, u"Ascii file|*.txt||",
                  reinterpret_cast<CWnd*>(m_pView));
  if (dlg.DoModal() != IDOK || !m_pLpe) return;
  WriteMotifsData(dlg.GetPathName());
}
