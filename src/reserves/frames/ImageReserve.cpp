/*
 * Shows a surface as a coloured image inside a study frame, with optional graduated axes and a
 * palette scale beside it. The image is built once from the node's studiable and cached; drawing
 * only stretches that cache into the largest place the layout and aspect leave. Commands change
 * the colour count, the scale direction or the visible parts, then mark the frame for redrawing
 * and notify the document's views. Colour count, scale mode and display type depend on each other,
 * and both the commands and the loading of settings keep them consistent. Settings go through the
 * profile, the frame itself through the archive.
 */
#include "ImageReserve.h"

#include <algorithm>

#include "Archive.h"
#include "Axis.h"
#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// The schema number decides which trailing fields Serialize expects; a change of the stored layout
// needs a new number and a branch for the old one.
IMPLEMENT_SERIAL(CImageReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 4)

namespace {

constexpr size_t kImageReservedBytes = 64;
constexpr int kImageTransparentEntry = 253;

// The slices submenu: 2, 3, ..., 20 and 256, ten a column.
CKXMenu* NewSlicesMenu() {
  std::vector<TPopupDesc> descs(CImageReserve::kSliceItems);
  for (int k = 0; k < CImageReserve::kSliceItems; ++k) {
    // Picked as text entries: plain cells take no highlight and no pick.
    descs[k].m_nKind = TPopupDesc::kText;
    // The position is the value picked, and OnCommand turns it back into a colour count: position
    // 0 reads 2, position 18 reads 20 and the last reads 256.
    descs[k].m_strText.Format(u"%d", k + 1 < CImageReserve::kSliceItems ? k + 2 : 256);
    descs[k].m_nValue = k;
  }
  // The caller owns the menu returned; null means that it could not be built.
  auto* m = new CKXMenu;
  if (m->BuildFromDescs(CImageReserve::kSliceItems, descs.data(), -1, 10, TRUE, ID_STUDY_SLICES)) return m;
  delete m;
  return nullptr;
}

}  // namespace

CReserve* NewImageReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CImageReserve(pView, rect, nBankPosition);
}

CImageReserve::CImageReserve() { InitImageDefaults(); }

CImageReserve::CImageReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition) {
  InitImageDefaults();
}

CImageReserve::CImageReserve(const CImageReserve& o) : CMetrologyReserve() {
  // The defaults come first because they create the four axes that CopyAxes fills, and because the
  // copied settings must win over them.
  InitImageDefaults();
  o.CopyMetrologyTo(*this);
  CopyAxes({&o.m_pXAxis, &o.m_pXFrameAxis, &o.m_pYAxis, &o.m_pYFrameAxis},
           {&m_pXAxis, &m_pXFrameAxis, &m_pYAxis, &m_pYFrameAxis});
  m_nLegacyValue = o.m_nLegacyValue;
  m_bWithGrid = o.m_bWithGrid;
  m_WithScale = o.m_WithScale;
}

CImageReserve::~CImageReserve() = default;

// Shared by all constructors. It replaces the axes and drops the cached image, so anything set
// before it is lost.
void CImageReserve::InitImageDefaults() {
  m_nLegacyValue = 10;
  m_bWithGrid = TRUE;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 0;
  m_nScaleStripWidth = 70;
  m_pImageCache.reset();
  m_bActivatable = TRUE;
  m_bNormalisable = TRUE;
  m_WithScale = TRUE;
  // the view looks for the frame of a bank item among these first
  m_nClassFlag = 1;
  m_nToolbarId = IDR_IMAGE_STUDY_TOOLBAR;
  m_nSettingsSectionId = IDS_IMAGERES_SECTION;
  CreateImageAxes();
}

void CImageReserve::CreateImageAxes() {
  m_pXAxis = std::make_unique<CAxis>();
  m_pXFrameAxis = std::make_unique<CAxis>();
  m_pYAxis = std::make_unique<CAxis>();
  m_pYFrameAxis = std::make_unique<CAxis>();
  // Type 1 goes to the two axes drawn horizontally, type 2 to the two drawn vertically.
  m_pXAxis->Reset(1);
  m_pXFrameAxis->Reset(1);
  m_pYAxis->Reset(2);
  m_pYFrameAxis->Reset(2);
}

CReserve* CImageReserve::Clone() const { return new CImageReserve(*this); }

BOOL CImageReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // A frame without a document, a bank position or a studiable has nothing to show, and its
  // creation fails.
  if (!m_pDocument || m_nBankPosition < 0 || !GetNodeStudiable()) return FALSE;
  RefreshImage();
  m_nRedrawState = 3;
  return TRUE;
}

void CImageReserve::RefreshImage() {
  UpdateAxes();
  InvalidateResults();
}

// Rebuilds the cached image at once rather than marking it stale. If the studiable is not a
// matrix, the old cache stays and the result is FALSE.
BOOL CImageReserve::InvalidateResults() {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return FALSE;
  m_pImageCache.reset(MakeSurfaceImage(m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m));
  // Painted over the finished image, so it has to follow each rebuild; the palette is then set
  // again for the new cache.
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  if (m_pPalette) SetPalette(m_pPalette);
  return TRUE;
}

// Room this class needs around the image, in screen pixels; null pointers are skipped. With
// graduations and scale the right margin is 30 + 70 = 100, with neither all four are 0.
void CImageReserve::OwnMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  int l = 0, t = 0, r = 0, b = 0;
  if (m_bWithGrid) l = 40, t = 30, r = 30, b = 30;
  if (m_WithScale) r += m_nScaleStripWidth;
  if (pLeft) *pLeft = l;
  if (pTop) *pTop = t;
  if (pRight) *pRight = r;
  if (pBottom) *pBottom = b;
}

void CImageReserve::GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  OwnMargins(pLeft, pTop, pRight, pBottom);
}

int CImageReserve::GetMinWidth() const {
  int l, t, r, b;
  GetMargins(&l, &t, &r, &b);
  // With graduations, scale and zero outer margins this gives 40 + 100 + 20 = 160, which leaves 20
  // pixels for the image.
  return m_nMarginLeft + m_nMarginRight + l + r + 20;
}

int CImageReserve::GetMinHeight() const {
  int l, t, r, b;
  GetMargins(&l, &t, &r, &b);
  // The scale needs more height than the bare image: 30 + 30 + 30 = 90 with both parts shown, 80
  // with graduations alone.
  return m_nMarginTop + m_nMarginBottom + t + b + (m_WithScale ? 30 : 20);
}

void CImageReserve::DrawPaletteScale(CDC* pDC, const CRect& strip, int nBkColor, const CRect& frame, int nNMColor) {
  int ol, ot, orr, ob, l, t, r, b;
  // Moves the strip by the difference between this class's margins and those in force. GetMargins
  // above returns the same values, so the shift is zero unless an override changes them.
  OwnMargins(&ol, &ot, &orr, &ob);
  GetMargins(&l, &t, &r, &b);
  CRect moved = strip;
  moved.left += ScaleYToDeviceDpi(pDC, ol - l);
  moved.top += ScaleYToDeviceDpi(pDC, ot - t);
  moved.right += ScaleYToDeviceDpi(pDC, orr - r);
  moved.bottom += ScaleYToDeviceDpi(pDC, ob - b);
  CMetrologyReserve::DrawPaletteScale(pDC, moved, nBkColor, frame, nNMColor);
}

void CImageReserve::UpdateAxes() {
  const CKXMatrix16* m = GetMatrix();
  if (!m || !m_pXAxis || !m_pXFrameAxis || !m_pYAxis || !m_pYFrameAxis) return;
  m_pXAxis->m_strUnit = m->GetLengthUnit(AXIS_X);
  m_pYAxis->m_strUnit = m->GetLengthUnit(AXIS_Y);
  // An offset counts only for absolute coordinates; otherwise the axis starts at 0.
  const double x0 = m->m_bXAbsolute ? m->m_dXOffset : 0.0;
  m_pXAxis->m_dMin = m_pXFrameAxis->m_dMin = x0;
  m_pXAxis->m_dMax = m_pXFrameAxis->m_dMax = x0 + m->GetXExtent();
  const double y0 = m->m_bYAbsolute ? m->m_dYOffset : 0.0;
  m_pYAxis->m_dMin = m_pYFrameAxis->m_dMin = y0;
  // The length runs from the first to the last sample, hence one step less than the row count: 101
  // rows at a step of 0.5 and a ratio of 1 span 50.
  m_pYAxis->m_dMax = m_pYFrameAxis->m_dMax = y0 + (m->GetNy() - 1) * m->m_dYStep / m->m_dYRatio;
  for (CAxis* a : {m_pXAxis.get(), m_pXFrameAxis.get(), m_pYAxis.get(), m_pYFrameAxis.get()}) {
    a->m_bArrow = FALSE;
    a->m_bExtension = FALSE;
    a->m_nAxisColor = 0;
    a->m_nTextColor = 0;
  }
  m_pXAxis->m_nPosition = m_pXAxis->m_nLabelSide = 0;
  // The frame axes repeat the range of the labelled ones, so their graduations match, but carry no
  // labels.
  m_pXFrameAxis->m_bLabels = FALSE;
  m_pYAxis->m_nExtensionLength = 20;
  m_pYFrameAxis->m_nPosition = m_pYFrameAxis->m_nLabelSide = 1;
  m_pYFrameAxis->m_bLabels = FALSE;
}

void CImageReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  // Set before the base class draws, so that the background it paints takes the image's colour.
  m_GraphBkColor = m_ImageBkColor;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  // Each way out below restores this state, so the caller's context keeps its settings.
  const int saved = pDC->SaveDC();
  CRect frame(left, top, right, bottom);
  CRect graph;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) {
      pDC->RestoreDC(saved);
      return;
    }
    // The layout is computed in screen pixels; frame and image area are both scaled before the
    // aspect fit, so axes and image still agree on paper.
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
  }
  const CRect image = FitRectToAspect(graph);
  if (m_nRedrawState == 4) m_nRedrawState = 3;
  const CKXObject* studiable = GetNodeStudiable();
  if (m_pImageCache && studiable) {
    // A two-level image shrunk with BLACKONWHITE keeps its black pixels, where COLORONCOLOR would
    // drop whole lines and thin details with them. Transparency applies here only when no
    // background colour is chosen.
    if (dynamic_cast<const CBinaryMatrix*>(studiable) && m_NbColors == 1)
      m_pImageCache->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, 1, nullptr,
                                m_ImageBkColor == kNoColourEntry, kImageTransparentEntry, SRCCOPY, BLACKONWHITE);
    else
      m_pImageCache->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, m_NbColors, nullptr, FALSE,
                                kImageTransparentEntry, SRCCOPY, COLORONCOLOR);
  }
  if (m_bWithGrid && m_pXAxis && m_pYAxis && m_pXFrameAxis && m_pYFrameAxis) {
    m_pXAxis->DrawHorizontal(pDC, &image, &frame, 1, 0.0);
    m_pYAxis->DrawVertical(pDC, &image, &frame, 1, 0.0);
    m_pXFrameAxis->DrawHorizontal(pDC, &image, &frame, 1, 0.0);
    m_pYFrameAxis->DrawVertical(pDC, &image, &frame, 1, 0.0);
  } else {
    // Without graduations a plain black outline bounds the image; the old pen is selected again
    // afterwards.
    CGdiObject* old = pDC->SelectStockObject(BLACK_PEN);
    pDC->MoveTo(image.left, image.bottom);
    pDC->LineTo(image.left, image.top);
    pDC->LineTo(image.right, image.top);
    pDC->LineTo(image.right, image.bottom);
    pDC->LineTo(image.left, image.bottom);
    pDC->SelectObject(old);
  }
  pDC->RestoreDC(saved);
  // The redraw is done; the other methods set 3 here to ask for the next one.
  m_nRedrawState = 0;
}

// ---- commands ----

BOOL CImageReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_STUDY_PARAMETER_LIST);
  // On success the submenu is handed over to the context menu; if it could not be built, the menu
  // simply lacks that entry.
  if (CKXMenu* slices = NewSlicesMenu())
    menu.InsertPopupAfter(ID_STUDY_PALETTE, 0, slices, KXMenuTextFromResource(ID_STUDY_SLICES));
  menu.InsertTextItemAfter(ID_STUDY_BACKGROUND_COLOR, 0, MF_SEPARATOR, 0);
  auto* nm = new CKXColorMenu;
  if (nm->Fill(-1, 8, TRUE, FALSE, ID_STUDY_NM_COLOR))
    menu.InsertPopupAfter(ID_STUDY_BACKGROUND_COLOR, 1, nm, KXMenuTextFromResource(ID_STUDY_NM_COLOR));
  else delete nm;
  // Looked up after the insertions above, since they shift positions; the graduations entry then
  // goes directly before the colour scale.
  const int scale = menu.FindPosition(ID_STUDY_COLOR_SCALE);
  if (scale >= 0) menu.InsertTextItem(static_cast<UINT>(scale), MF_BYPOSITION, ID_STUDY_GRADUATIONS);
  // Removing and inserting entries can leave two separators side by side, so this comes last.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

void CImageReserve::AfterToggle() {
  m_nRedrawState = 3;
  // Showing a part raises the minimum size, the scale strip alone by 70 pixels in width, so the
  // frame has to grow before the views are told.
  EnforceMinimumSize();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

BOOL CImageReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_STUDY_COLOR_SCALE:
      m_WithScale = !m_WithScale;
      AfterToggle();
      return TRUE;
    case ID_STUDY_GRADUATIONS:
      m_bWithGrid = !m_bWithGrid;
      AfterToggle();
      return TRUE;
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED:
      // the image maps the samples through the scale direction, whatever the range mode
      if (!CMetrologyReserve::OnCommand(nID)) return FALSE;
      InvalidateResults();
      return TRUE;
    case ID_STUDY_SLICES:
      // The picked entry comes back as an automatic command whose number says only its position;
      // this remembers which submenu that position belongs to.
      m_nPendingFillInCommand = nID;
      if (CKXMenu* sub = m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
        FrameTrackMenuUnderToolbarButton(nID, sub);
      return FALSE;
    default: break;
  }
  if (nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 1000) {
    if (m_nPendingFillInCommand == ID_STUDY_SLICES) {
      // Position 3 means 5 colours; the last one means the continuous palette, stored as a colour
      // count of 1 with scale mode 0. Slices need a mode other than 0, so 0 becomes 1.
      const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
      if (k == kSliceItems - 1) {
        m_NbColors = 1;
        m_nScaleMode = 0;
      } else {
        m_NbColors = k + 2;
        if (m_nScaleMode == 0) m_nScaleMode = 1;
      }
      // Display type 2 is not kept with slices and falls back to 0; OnUpdateCommandUI disables the
      // scale direction entries for them as well.
      if (m_NbColors > 1 && m_pZDisplay->m_nDisplayType == 2) m_pZDisplay->m_nDisplayType = 0;
      m_nRedrawState = 3;
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      return TRUE;
    }
    const BOOL result = CMetrologyReserve::OnCommand(nID);
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return result;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void CImageReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  int index = -1;
  if (id >= KX_FIRST_AUTO_COMMAND && id <= KX_FIRST_AUTO_COMMAND + 1000 && menu) {
    index = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    // Automatic numbers are shared between submenus, so the menu's own id tells whether this entry
    // is one of the slices.
    if (menu->m_nMenuId == ID_STUDY_SLICES) id = ID_STUDY_SLICES;
  }
  switch (id) {
    case ID_STUDY_COLOR_SCALE: pCmdUI->SetCheck(m_WithScale); return;
    case ID_STUDY_GRADUATIONS: pCmdUI->SetCheck(m_bWithGrid); return;
    case ID_STUDY_SLICES:
      // The reverse of the mapping in OnCommand: 5 colours check position 3, and a count of 1
      // checks the last entry.
      if (index >= 0) pCmdUI->SetCheck(index == (m_NbColors == 1 ? kSliceItems - 1 : m_NbColors - 2));
      return;
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED:
      // Uses the command's distance from the first of the three as display type, so their ids must
      // stay consecutive and in that order.
      pCmdUI->SetRadio(m_pZDisplay->m_nDisplayType == static_cast<int>(id - ID_STUDY_SCALE_HEIGHTS));
      pCmdUI->Enable(m_NbColors == 1);
      return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CImageReserve::ExchangeSettings(CSettingsExchange& x) {
  // A profile without this entry counts as holding no settings of this class.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_WithGrid")) return FALSE;
  x.Flag(u"m_WithGrid", m_bWithGrid, TRUE);
  if (x.IsSaving()) return TRUE;
  CString level;
  level.LoadString(IDS_LEVELRES_SECTION);
  // A colour count outside 1 to 256 read from the profile falls back to the continuous palette.
  if (m_NbColors < 1 || m_NbColors > 256) m_NbColors = 1;
  // Level settings, known by the start of the path or by the section id, keep scale mode and
  // display type as loaded; the others get the same coupling to the colour count as in OnCommand.
  if (x.FullPath() ? x.Profile().Find(level) != 0 : m_nSettingsSectionId != IDS_LEVELRES_SECTION) {
    if (m_NbColors == 1) m_nScaleMode = 0;
    else if (m_nScaleMode == 0) m_nScaleMode = 1;
    if (m_NbColors > 1 && m_pZDisplay->m_nDisplayType == 2) m_pZDisplay->m_nDisplayType = 0;
  }
  return TRUE;
}

// ---- archive ----

void CImageReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    // Flags and numbers are stored as 32-bit values; the read branch below must take them in the
    // same order and width.
    ar << static_cast<LONG>(m_nLegacyValue) << static_cast<LONG>(m_bWithGrid);
    // The axes are told apart by order alone, so this list and the one given to ReadAxes have to
    // match.
    for (CAxis* a : {m_pXAxis.get(), m_pXFrameAxis.get(), m_pYAxis.get(), m_pYFrameAxis.get()}) ar.WriteObject(a);
    model_archive::WriteZeros(ar, kImageReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 4);
  LONG legacy = 0;
  ar >> legacy;
  m_nLegacyValue = legacy;
  m_bWithGrid = ReadFlag(ar);
  ReadAxes(ar, {&m_pXAxis, &m_pXFrameAxis, &m_pYAxis, &m_pYFrameAxis});
  // What follows the axes depends on the schema: nothing in 1, a colour in 2, the colour and the
  // reserved bytes in 3, and the reserved bytes alone in 4, which is the layout written above.
  if (schema == 2 || schema == 3) m_NMPtsColor = ReadColourIndex(ar, version);
  if (schema >= 3) model_archive::SkipBytes(ar, kImageReservedBytes, CArchiveException::endOfFile);
}
