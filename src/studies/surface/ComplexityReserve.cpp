#include "ComplexityReserve.h"

#include <algorithm>
#include <new>

#include "Archive.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "NumbersPrefs.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXPalette.h"
#include "KXReserveButton.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "ResultManager.h"
#include "SmallMeasurements.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudyFrameParts.h"
#include "StudyValueTable.h"
#include "resource.h"

IMPLEMENT_SERIAL(CComplexityReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 12)

namespace {

constexpr size_t kComplexityReservedBytes = 64;
constexpr BYTE kComplexityOutline = 4;
constexpr int kComplexityButtonFontSize = 12;
constexpr int kHalfPalette = 125;
const CString kComplexityNoValueText(u"*****");

struct TComplexityValueRow {
  UINT nNameId;
  const WCHAR* pszKey;
};

const TComplexityValueRow kComplexityValues[CComplexityReserve::VALUE_COUNT] = {
    {IDS_HORIZONTAL_AREA, u"Horizontal Surface"},
    {IDS_DEVELOPED_AREA, u"Developed Surface"},
    {IDS_COMPLEXITY_VALUE, u"Complexity"}};

class CComplexityQuiet {
 public:
  CComplexityQuiet() : m_bWasSilent(m_progress.IsSilent()) {
    m_progress.SetSilent(TRUE);
    if (g_pfnQWaitCursor) g_pfnQWaitCursor(1);
  }
  ~CComplexityQuiet() {
    if (g_pfnQWaitCursor) g_pfnQWaitCursor(-1);
    m_progress.SetSilent(m_bWasSilent);
  }
  CComplexityQuiet(const CComplexityQuiet&) = delete;
  CComplexityQuiet& operator=(const CComplexityQuiet&) = delete;

 private:
  CProxyBarGraph m_progress;
  BOOL m_bWasSilent;
};

}  // namespace

CReserve* NewComplexityReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CComplexityReserve(pView, rect, nBankPosition);
}

CComplexityReserve::CComplexityReserve() { InitDefaults(); }

CComplexityReserve::CComplexityReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CContourStudyFrame(pView, rect, nBankPosition) {
  InitDefaults();
}

CComplexityReserve::CComplexityReserve(const CComplexityReserve& o) : CContourStudyFrame() {
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_nDragMode = o.m_nDragMode;
  m_bResultsShown = o.m_bResultsShown;
  if (m_bResultsShown) {
    m_dHorizontalArea = o.m_dHorizontalArea;
    m_dDevelopedArea = o.m_dDevelopedArea;
  }
  if (o.m_pContour) m_pContour = std::make_unique<CSnake>(*o.m_pContour);
  else ResetContour();
  RefreshContourPoints();
  if (o.m_pSelection) m_pSelection = std::make_unique<CMask>(*o.m_pSelection);
}

CComplexityReserve::~CComplexityReserve() = default;

CReserve* CComplexityReserve::Clone() const { return new CComplexityReserve(*this); }

void CComplexityReserve::InitDefaults() {
  m_nToolbarId = IDR_COMPLEXITY_TOOLBAR;
  m_nSettingsSectionId = IDS_COMPLEXITY_SECTION;
  m_nReserved1 = m_nReserved2 = IDS_LEGEND_ISOTROPY;
  m_WithScale = FALSE;
  m_nScaleStripWidth = 62;
  m_bNormalisable = TRUE;
  m_bActivatable = TRUE;
  m_bInteractive = TRUE;
  m_nClassFlag = 1;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  m_pContour.reset();
  m_ContourPoints.clear();
  m_pSelection.reset();
  m_nDragMode = DRAG_NONE;
  m_bExcludePressed = m_bIncludePressed = FALSE;
  m_bResultsShown = TRUE;
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kComplexityValues);
  ResetResultsList(*this);
  m_nResultsLayout = 1;
}

double CComplexityReserve::Complexity() const {
  if (m_dHorizontalArea == 0 || m_dDevelopedArea == 0) return NO_VALUE;
  return (m_dDevelopedArea - m_dHorizontalArea) / m_dHorizontalArea * 100.0;
}

double CComplexityReserve::Value(int nValue) const {
  switch (nValue) {
    case VALUE_HORIZONTAL: return m_dHorizontalArea;
    case VALUE_DEVELOPED: return m_dDevelopedArea;
    case VALUE_COMPLEXITY: return Complexity();
    default: return NO_VALUE;
  }
}

CRect CComplexityReserve::GetButtonRect(int nButton, const CRect& results) const {
  const CPoint c = results.CenterPoint();
  if (nButton == BUTTON_EXCLUDE)
    return CRect(results.left + 20, c.y - kButtonHeight / 2, c.x - 10, c.y + kButtonHeight / 2);
  return CRect(c.x + 10, c.y - kButtonHeight / 2, results.right - 20, c.y + kButtonHeight / 2);
}

// ---- life ----

BOOL CComplexityReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (!Surface()) return FALSE;
  InvalidateResults();
  FitContourToImage();
  if (m_bResultsShown) ComputeResults();
  return TRUE;
}

BOOL CComplexityReserve::EnsureSelection(const CKXMatrix16& s) {
  try {
    if (!m_pSelection) {
      m_pSelection = std::make_unique<CMask>(s.m_nx, s.m_ny);
      m_pSelection->Fill(MASK_MEASURED);
    } else if (m_pSelection->GetNx() != s.m_nx || m_pSelection->GetNy() != s.m_ny) {
      SpyLogPrintf(u"CComplexityReserve: selection of %d x %d rebuilt for a surface of %d x %d\n",
                   m_pSelection->GetNx(), m_pSelection->GetNy(), s.m_nx, s.m_ny);
      // Another surface: the whole of it is analysed.
      m_pSelection = std::make_unique<CMask>(s.m_nx, s.m_ny);
      m_pSelection->Fill(MASK_MEASURED);
    }
  } catch (const std::bad_alloc&) {
    m_pSelection.reset();
    return FALSE;
  }
  return TRUE;
}

void CComplexityReserve::ApplyPalettes() {
  if (!m_pImageCache) return;
  if (m_pPalette) ApplyPaletteToDIB(kHalfPalette, m_pPalette, m_pImageCache.get(), kHalfPalette, 0, 0);
  if (CKXPalette* photo = GetDefaultPhotoPalette())
    ApplyPaletteToDIB(kHalfPalette, photo, m_pImageCache.get(), kHalfPalette, 0, kHalfPalette);
}

BOOL CComplexityReserve::InvalidateResults() {
  if (!m_pContour) ResetContour();
  const CKXMatrix16* m = Surface();
  if (!m) return TRUE;
  if (!EnsureSelection(*m)) return TRUE;
  m_pImageCache.reset(MakeSurfaceImageWithMask(m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m, m_pSelection.get(),
                                               MASK_NOT_MEASURED));
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  ApplyPalettes();
  return TRUE;
}

BOOL CComplexityReserve::SetPalette(CKXPalette* pPalette) {
  if (!pPalette) return FALSE;
  ++pPalette->m_nRefCount;
  ReleasePalette();
  m_pPalette = pPalette;
  ApplyPalettes();
  m_nRedrawState = 1;
  return TRUE;
}

void CComplexityReserve::ComputeResults() {
  const CKXMatrix16* m = Surface();
  if (!m) return;
  {
    CComplexityQuiet quiet;
    if (EnsureSelection(*m)) {
      ComputeAreasOfHeights(m, m_pSelection.get(), MASK_NOT_MEASURED, m_dHorizontalArea, m_dDevelopedArea);
    } else {
      m_dHorizontalArea = m_dDevelopedArea = 0;
    }
  }
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

BOOL CComplexityReserve::ApplyContour(BOOL bExclude) {
  const CKXMatrix16* m = Surface();
  if (!m || !EnsureSelection(*m)) return FALSE;
  RefreshContourPoints();
  std::unique_ptr<CMask> shape = FillContourMask(*m, MASK_NOT_MEASURED, kComplexityOutline, MASK_MEASURED);
  if (!shape) return FALSE;
  shape->ReplaceWhereOtherEquals(*shape, MASK_NOT_MEASURED, kComplexityOutline);
  m_pSelection->ReplaceWhereOtherEquals(*shape, bExclude ? MASK_NOT_MEASURED : MASK_MEASURED, MASK_NOT_MEASURED);
  return TRUE;
}

// ---- results ----

void CComplexityReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  nColumns *= 2;
}

void CComplexityReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  ResetResultsList(*this);
  const CKXMatrix16* m = Surface();
  CResultManager* results = MarkFrameResultsStale(*this);
  const CString area = (m ? m->GetLengthUnit(AXIS_X) : CString()) + u"2";
  int row = 0, column = 0;
  for (int i = 0; i < VALUE_COUNT && i < m_Descriptors.GetSize(); ++i) {
    if (!Visible(i)) continue;
    const double v = Value(i);
    const CString unit = i == VALUE_COMPLEXITY ? CString(u"%") : area;
    const CString number = v == NO_VALUE ? kComplexityNoValueText : FormatDisplayValue(v);
    const CString text = i == VALUE_COMPLEXITY ? number + u" %" : number + u" " + unit;
    const CString name = LoadStringById(kComplexityValues[i].nNameId);
    CDisplayedValueDescriptor cell(*m_Descriptors[i]);
    cell.m_strUnit.Empty();
    cell.m_strName = SubstituteMicroSign(name);
    AddResultToTable(cell, CString(), row, column, FALSE);
    cell.m_strName = SubstituteMicroSign(text);
    AddResultToTable(cell, CString(), row, column, FALSE);
    if (results) results->AddResult(m_nReserveId, name, unit, v, CString());
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
  FitContourToImage();
}

// ---- drawing ----

void CComplexityReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect graph, results;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, FALSE);
  int pen = 1;
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
    pen = std::max(1, ScaleYToDeviceDpi(pDC, 1));
  }
  const int saved = pDC->SaveDC();
  const CRect image = FitRectToAspect(graph);
  if (m_pImageCache) m_pImageCache->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, m_NbColors);
  CPen outline(PS_SOLID, pen, RGB(0, 0, 0));
  pDC->SelectObject(&outline);
  const POINT box[5] = {{image.left, graph.bottom}, {image.left, graph.top}, {image.right, graph.top},
                        {image.right, graph.bottom}, {image.left, graph.bottom}};
  pDC->Polyline(box, 5);
  DrawContour(pDC, image, pen);
  pDC->RestoreDC(saved);
  if (!m_pContour) return;
  if (m_bResultsShown) {
    if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
    return;
  }
  for (int b : {BUTTON_EXCLUDE, BUTTON_INCLUDE}) {
    TReserveButton button;
    button.pWnd = m_pView ? static_cast<CWnd*>(m_pView) : nullptr;
    button.nPressed = (b == BUTTON_EXCLUDE ? m_bExcludePressed : m_bIncludePressed) ? 1 : 0;
    button.bDisabled = GetContourPointCount() < 3;
    button.nFontSize = kComplexityButtonFontSize;
    button.nMinHeight = kButtonHeight;
    button.strCaption = LoadStringById(b == BUTTON_EXCLUDE ? IDS_COMPLEXITY_EXCLUDE : IDS_COMPLEXITY_INCLUDE);
    button.nLayout = 2;
    button.rect = GetButtonRect(b, results);
    DrawReserveButton(button, pDC);
  }
}

// ---- mouse ----

int CComplexityReserve::ButtonAt(const CPoint& pt) const {
  if (m_bResultsShown) return -1;
  const CRect results = GetResultsRect();
  for (int b : {BUTTON_EXCLUDE, BUTTON_INCLUDE})
    if (GetButtonRect(b, results).PtInRect(pt)) return b;
  return -1;
}

void CComplexityReserve::PressButton(int nButton) {
  (nButton == BUTTON_EXCLUDE ? m_bExcludePressed : m_bIncludePressed) = TRUE;
}

BOOL CComplexityReserve::ReleaseButton(const CPoint&) {
  if (!m_bExcludePressed && !m_bIncludePressed) return FALSE;
  const BOOL exclude = m_bExcludePressed;
  m_bExcludePressed = m_bIncludePressed = FALSE;
  if (!ApplyContour(exclude)) return TRUE;
  if (GetContourPointCount() > 2) {
    m_bResultsShown = TRUE;
    InvalidateResults();
    ComputeResults();
    // The polygon is spent: the next one starts afresh.
    ResetContour();
  }
  return TRUE;
}

// ---- commands ----

BOOL CComplexityReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  InsertContourMenuItems();
  return TRUE;
}

BOOL CComplexityReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  const int contour = OnContourCommand(nID);
  if (contour == -2) {
    if (TakeStoredContour()) {
      m_bResultsShown = FALSE;
      ComputeResults();
      UpdateViews();
    }
    return TRUE;
  }
  if (contour >= 0) return contour;
  if (nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999) {
    const BOOL handled = CMetrologyReserve::OnCommand(nID);
    UpdateViews();
    return handled;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void CComplexityReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  if (!UpdateContourCommand(pCmdUI)) CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

void CComplexityReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  CMetrologyReserve::SaveSettings(bFullPath, strProfile);
  const CString key = GetSettingsKey(bFullPath, strProfile);
  for (int i = 0; i < VALUE_COUNT; ++i) ShellWriteProfileInt(key, kComplexityValues[i].pszKey, Visible(i));
}

BOOL CComplexityReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  if (!CMetrologyReserve::LoadSettings(bFullPath, strProfile)) return FALSE;
  const CStudySettings settings(GetSettingsKey(bFullPath, strProfile));
  if (!settings.Has(kComplexityValues[VALUE_HORIZONTAL].pszKey)) return FALSE;
  for (int i = 0; i < VALUE_COUNT && i < m_Descriptors.GetSize(); ++i)
    if (m_Descriptors[i]) m_Descriptors[i]->m_bVisible = settings.Flag(kComplexityValues[i].pszKey, 1);
  return TRUE;
}

// ---- archive ----

void CComplexityReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    ar.WriteObject(m_pContour.get());
    ar.WriteObject(m_pSelection.get());
    ar << static_cast<LONG>(m_bResultsShown);
    model_archive::WriteZeros(ar, kComplexityReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 12);
  if (schema == 1) model_archive::SkipBytes(ar, 32, CArchiveException::endOfFile);
  ReadContour(ar);
  ReadMaskPointer(m_pSelection, ar);
  LONG shown = 0;
  ar >> shown;
  m_bResultsShown = shown != 0;
  if (schema == 10 || schema == 11) m_BkColor = ReadColourIndex(ar, version);
  if (schema == 11) m_NMPtsColor = ReadColourIndex(ar, version);
  if (schema >= 3) model_archive::SkipBytes(ar, kComplexityReservedBytes, CArchiveException::endOfFile);
  if (schema < 12) m_WithScale = FALSE;
  RefreshContourPoints();
}
