/*
 * Computes the network of valleys in a surface, draws it as an image and lists its greatest depth,
 * mean depth and density. InvalidateResults runs the computation, keeps the vectors and the
 * network matrix, then refreshes the figures, the list and the image. Sorting the furrows changes
 * only the depth limits, the mode and the descriptors, and redoes the figures from the vectors
 * already there. The depth limits are shared by the statistics, the image, the dialog and the
 * archive. Commands request a new image through m_nRedrawState, which DoDrawings acts on and
 * clears.
 */
#include "MicroValleysNetworkReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ComputationContext.h"
#include "Archive.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "FurrowsSortingDlg.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StudiableImages.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StandardColors.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "ValleyNetworkImages.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// Serialize repeats the 11 as its upper bound and as its fallback, so a new schema number has to
// be changed there too.
IMPLEMENT_SERIAL(CMicroValleysNetworkReserve, CImageReserve, VERSIONABLE_SCHEMA | 11)

namespace {

// Written as zeros and skipped on reading. Another size would shift whatever follows it in
// documents already saved.
constexpr size_t kNetworkReservedBytes = 64;
constexpr int kTransparentEntry = 253;
// The image background popup's entry that carries no colour.
constexpr int kNoImageColourEntry = 7;
// This table, kValueKeys, and the values and units in UpdateResultsTable are read with the same
// index, so they must keep one order.
constexpr UINT kValueNames[3] = {IDS_MAX_FURROW_DEPTH, IDS_MEAN_FURROW_DEPTH, IDS_FURROW_DENSITY};
// These texts are the keys in the saved settings; after a change, settings saved earlier would no
// longer match.
const char16_t* const kValueKeys[3] = {u"Max Vector Depth", u"Mean Vector Depth", u"Vector Density"};
// Indexed by the furrow display mode, 0 to 2.
constexpr UINT kModeLines[3] = {IDS_FURROWS_ALL_SHOWN, IDS_FURROWS_SMALL_SHOWN, IDS_FURROWS_DEEP_SHOWN};

// A row of nCount samples spans nCount - 1 steps: 1001 samples at a step of 0.5 and a factor of
// 0.001 measure 0.5 mm. A single sample gives 0, which the area test in ComputeNetworkResults
// catches.
double LengthMm(const CKXMatrix16& m, SHORT nAxis, int nCount) {
  return UnitToMillimetreFactor(m.GetLengthUnit(nAxis)) * (nCount - 1) * m.GetStepInLengthUnits(nAxis);
}

}  // namespace

CReserve* NewMicroValleysNetworkReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CMicroValleysNetworkReserve(pView, rect, nBankPosition);
}

CMicroValleysNetworkReserve::CMicroValleysNetworkReserve() { InitDefaults(); }

CMicroValleysNetworkReserve::CMicroValleysNetworkReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

CMicroValleysNetworkReserve::CMicroValleysNetworkReserve(const CMicroValleysNetworkReserve& o) : CStudyFrameOf(o) {
  InitDefaults();
  // InitDefaults has just zeroed the limits, and InvalidateResults reads them together with the
  // mode, so the copies belong between the two calls. The network itself isn't copied but computed
  // again.
  m_dMinDepth = o.m_dMinDepth;
  m_dMaxDepth = o.m_dMaxDepth;
  m_nFurrowDisplayMode = o.m_nFurrowDisplayMode;
  InvalidateResults();
  m_nRedrawState = 3;
}

CMicroValleysNetworkReserve::~CMicroValleysNetworkReserve() = default;

void CMicroValleysNetworkReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_MICRO_VALLEYS_TOOLBAR, IDS_MICROVALLEYS_SECTION,
                    FRAME_NORMALISABLE | FRAME_OWN_VERTICAL_SCALE);
  m_WithScale = FALSE;
  m_nScaleStripWidth = 0;
  m_bWithGrid = FALSE;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  // A highest depth of 0 stands for a limit not yet set; InvalidateResults replaces it with the
  // full range of the network.
  m_dMinDepth = m_dMaxDepth = 0.0;
  m_pNetworkMatrix.reset();
  // Descriptors that are already there are kept, with their visibility and styles.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kValueNames);
  ResetResultsList(*this, 1);
}

double CMicroValleysNetworkReserve::NetworkDepthRange() const {
  const CKXMatrix16* n = m_pNetworkMatrix.get();
  if (!n) return 0.0;
  // A range that isn't finite counts as 0, so it can't get into the depth limits.
  const double r = (static_cast<double>(n->GetZMax()) - n->GetZMin()) * n->GetStepInLengthUnits(AXIS_Z);
  return std::isfinite(r) ? r : 0.0;
}

// ---- computation ----

BOOL CMicroValleysNetworkReserve::InitReserve() {
  m_nRedrawState = 3;
  if (!CImageReserve::InitReserve()) return FALSE;
  m_nResultsLayout = 1;
  // Succeeds only if an image exists once the base class has finished its own initialisation.
  return m_pImageCache != nullptr;
}

BOOL CMicroValleysNetworkReserve::InvalidateResults() {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return FALSE;
  CWaitCursor wait;
  // Non-measured points become highest points, so that they make no valley.
  std::unique_ptr<CKXMatrix16> raised;
  const CKXMatrix16* W = m;
  if (const CMask* mask = m->GetMask()) {
    // The heights are raised in a copy, so the studiable keeps its own. The mask being read
    // belongs to the studiable and outlives the removal of the copy's mask.
    raised.reset(static_cast<CKXMatrix16*>(m->Clone()));
    raised->DeleteMask();
    const LONG top = raised->GetZMax();
    for (int y = 0; y < m->GetNy(); ++y)
      for (int x = 0; x < m->GetNx(); ++x)
        if (mask->Cell(x, y) != MASK_MEASURED) raised->At(x, y) = top;
    W = raised.get();
  }
  m_nVectorCount = 0;
  m_pNetworkMatrix.reset();
  double R = 0.0;
  {
    // In force for the network, its display preferences and its depth range; it ends with the
    // block, before the results are computed.
    CAutoUnitConversionOff noConversion;
    std::unique_ptr<CKXMatrix16> network;
    if (!ComputeMicroValleyNetwork(W, m_Vectors, m_nVectorCount, network, ShowUserMessage, CurrentComputationContext()) || !network) {
      // Vectors and count are cleared together so that they agree. The network matrix is already
      // gone, which also disables the sorting command.
      m_Vectors.RemoveAll();
      m_nVectorCount = 0;
      return FALSE;
    }
    m_pNetworkMatrix = std::move(network);
    InitZAxisDisplayPrefs(m_pNetworkMatrix.get(), *m_pZDisplay);
    m_pZDisplay->m_nRangeMode = 2;
    R = NetworkDepthRange();
    // Without a limit, or when all furrows are shown, the upper limit follows the new range. If
    // the limit was 5 and the range is now 8, mode 0 gives 8 while the other modes keep 5.
    if (m_dMaxDepth == 0.0 || m_nFurrowDisplayMode == 0) m_dMaxDepth = R;
  }
  ComputeNetworkResults();
  if (m_dMinDepth == 0.0) m_dMaxDepth = std::min(m_dMaxDepth, R);
  else m_dMinDepth = std::min(m_dMinDepth, R);
  CRect graph;
  GetLayoutRect(&graph, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  RebuildImage(W, FitRectToAspect(graph));
  return TRUE;
}

void CMicroValleysNetworkReserve::RebuildImage(const CKXObject* pSurface, const CRect& rcImage) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  m_pImageCache = DrawValleyNetworkBitmap(pSurface, *m_pZDisplay, m_Vectors, m_nVectorCount, m_ImageBkColor, rcImage.left,
                                          rcImage.top, rcImage.right, rcImage.bottom, m_dMinDepth, m_dMaxDepth);
  // Painted after the network, so that non-measured points cover it. The mask comes from the
  // studiable because pSurface may be the copy without one.
  if (m_pImageCache && m && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  // The bitmap is new each time, so the palette has to be applied again.
  if (m_pPalette) SetPalette(m_pPalette);
}

void CMicroValleysNetworkReserve::ComputeNetworkResults() {
  double L = 0.0;
  ValleyNetworkStatistics(m_nVectorCount, L, m_Vectors, m_dMaxVectorDepth, m_dMeanVectorDepth, m_dMinDepth,
                          m_dMaxDepth);
  m_dVectorDensity = 0.0;
  if (const CKXMatrix16* n = m_pNetworkMatrix.get()) {
    const double area = LengthMm(*n, AXIS_X, n->GetNx()) * LengthMm(*n, AXIS_Y, n->GetNy());
    // Length over area in millimetres, times 10, gives cm/cm2: 50 mm of furrows on 100 mm2 make 5.
    // An empty or non-finite area leaves the density at 0.
    if (area > 0.0 && std::isfinite(area)) m_dVectorDensity = 10.0 * L / area;
  }
  // The density refers to the measured part of the surface.
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (const CMask* mask = m ? m->GetMask() : nullptr) {
    double M = 0, U = 0;
    for (int y = 0; y < mask->GetNy(); ++y)
      for (int x = 0; x < mask->GetNx(); ++x) {
        const BYTE c = mask->Cell(x, y);
        M += c == MASK_MEASURED;
        U += c == MASK_NOT_MEASURED;
      }
    // The area above includes non-measured points, so the density is scaled up to the measured
    // share: with 750 measured and 250 non-measured points, 3 becomes 4. A surface with no
    // measured point gets 0 instead of a division by zero.
    m_dVectorDensity = M > 0 ? m_dVectorDensity * (M + U) / M : 0.0;
  }
  CRect results;
  GetLayoutRect(&results, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
}

void CMicroValleysNetworkReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CImageReserve::GetResultsTableSize(nColumns, nRows);
  // The mode line and a blank line above the values.
  if (nRows >= 1) nRows += 2;
}

void CMicroValleysNetworkReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  ResetResultsList(*this, 1);
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return;
  const CString modeLine =
      m_nFurrowDisplayMode >= 0 && m_nFurrowDisplayMode <= 2 ? LoadStringById(kModeLines[m_nFurrowDisplayMode]) : CString();
  // Opens the cycle that PurgeStaleResults closes below; the results to keep have to be added
  // between the two.
  CResultManager* results = MarkFrameResultsStale(*this);
  BOOL anyVisible = FALSE;
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) anyVisible = anyVisible || (m_Descriptors[i] && m_Descriptors[i]->m_bVisible);
  int row = 0, column = 0;
  // The mode line and the blank line are left out when no value is visible or the mode has no
  // text.
  if (anyVisible && !modeLine.IsEmpty()) {
    CDisplayedValueDescriptor line;
    line.m_nNameStringId = -1;
    line.m_strName = SubstituteMicroSign(modeLine);
    AddResultToTable(line, CString(), row, column, TRUE);
    CDisplayedValueDescriptor blank;
    blank.m_nNameStringId = -1;
    AddResultToTable(blank, CString(), row, column, TRUE);
  }
  const CString zUnit = m->GetLengthUnit(AXIS_Z);
  const BOOL metric = IsMetricSystem();
  // A density in cm/cm2 is a number per centimetre, so per inch it is 2.54 times larger: 2 becomes
  // 5.08.
  const double values[3] = {m_dMaxVectorDepth, m_dMeanVectorDepth, metric ? m_dVectorDensity : m_dVectorDensity * 2.54};
  const CString units[3] = {zUnit, zUnit, metric ? CString(u"cm/cm2") : CString(u"in/in2")};
  for (int k = 0; k < VALUE_COUNT && k < m_Descriptors.GetSize(); ++k) {
    const CDisplayedValueDescriptor* d = m_Descriptors[k];
    if (!d || !d->m_bVisible) continue;
    const CString name = LoadStringById(kValueNames[k]);
    if (results) results->AddResult(m_nReserveId, name, units[k], values[k], CString());
    // Works on a copy so that the frame's descriptor keeps its own name and unit. The text already
    // ends with the unit, so the copy's unit is emptied.
    CDisplayedValueDescriptor cell(*d);
    cell.m_strName = SubstituteMicroSign(name + u" : " + FormatDisplayValue(values[k]) + u" " + units[k]);
    cell.m_strUnit.Empty();
    AddResultToTable(cell, CString(), row, column, TRUE);
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
  CImageReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- drawing ----

void CMicroValleysNetworkReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return;
  CRect frame(left, top, right, bottom), graph, results;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  if (pDC->IsPrinting()) {
    // Leaves before the background mode is changed, so there is nothing to restore.
    if (!m_bPrintable) return;
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
  }
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const CRect image = FitRectToAspect(graph);
  // Sorting sets 4, the other changes here set 3, and both rebuild the bitmap. Otherwise the
  // cached one is only stretched.
  if (m_nRedrawState == 3 || m_nRedrawState == 4 || !m_pImageCache) {
    // Drawn at the frame's own size; the stretch below fits it in the image rectangle.
    RebuildImage(m, CRect(0, 0, std::max(1, image.Width()), std::max(1, image.Height())));
    m_nRedrawState = 0;
  }
  if (m_pImageCache)
    m_pImageCache->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, 1, nullptr, FALSE,
                              kTransparentEntry, SRCCOPY, COLORONCOLOR);
  CGdiObject* oldPen = pDC->SelectStockObject(BLACK_PEN);
  pDC->MoveTo(image.left, image.top);
  pDC->LineTo(image.right, image.top);
  pDC->LineTo(image.right, image.bottom);
  pDC->LineTo(image.left, image.bottom);
  pDC->LineTo(image.left, image.top);
  pDC->SelectObject(oldPen);
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
  pDC->SetBkMode(oldMode);
}

// ---- commands ----

BOOL CMicroValleysNetworkReserve::BuildContextMenu() {
  if (!CImageReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // InitDefaults turns the scale off for this frame, so the base menu's scale commands go.
  for (UINT id : {ID_STUDY_SLICES, ID_STUDY_COLOR_SCALE, ID_STUDY_GRADUATIONS, ID_STUDY_SCALE_HEIGHTS,
                  ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE})
    DeleteMenuCommand(menu, id);
  auto* colours = new CKXColorMenu;
  if (colours->Fill(m_ImageBkColor, 8, TRUE, FALSE, ID_STUDY_IMAGE_BK_COLOR)) {
    // Both items are inserted after the same command, so the popup, added second, ends up above
    // the separator.
    menu.InsertTextItemAfter(ID_STUDY_BACKGROUND_COLOR, 0, MF_SEPARATOR, 0);
    menu.InsertPopupAfter(ID_STUDY_BACKGROUND_COLOR, 0, colours, KXMenuTextFromResource(ID_STUDY_IMAGE_BK_COLOR));
  } else {
    // Not handed to the menu when filling fails, so it is freed here.
    delete colours;
  }
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, ID_STUDY_SORT_FURROWS);
  // The deletions and insertions above can leave separators next to each other.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

void CMicroValleysNetworkReserve::ApplyValueStyles() {
  if (!m_pListText) return;
  std::vector<TValueStyleRef> styles;
  // The entries point into m_Descriptors, so they are gathered afresh for each call.
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
    if (m_Descriptors[i]) styles.push_back({m_Descriptors[i]->m_nNameStringId, &m_Descriptors[i]->m_Style});
  m_pListText->CopyValueStyles(styles);
}

BOOL CMicroValleysNetworkReserve::SortFurrows() {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m || !m_pNetworkMatrix) return FALSE;
  ApplyValueStyles();
  CFurrowsSortingDlg dlg(m_Descriptors, reinterpret_cast<CWnd*>(m_pView));
  dlg.Init(m, m_pNetworkMatrix.get(), m_nFurrowDisplayMode != 0, &m_Vectors, m_nVectorCount, m_ImageBkColor, m_dMinDepth,
           m_dMaxDepth, *m_pZDisplay);
  // Cancelling leaves the limits, the mode and the descriptors as they were.
  if (dlg.DoModal() != IDOK) return FALSE;
  dlg.GetDepths(m_dMinDepth, m_nFurrowDisplayMode, m_dMaxDepth);
  dlg.GetDescriptors(m_Descriptors);
  // Comes after the dialog's descriptors are taken over, because the list it rebuilds depends on
  // which values are visible.
  ComputeNetworkResults();
  m_nRedrawState = 4;
  ApplyValueStyles();
  // The frame grows or shrinks so that the results list fits.
  CRect results;
  GetLayoutRect(&results, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  MeasureResultsList();
  CRect frame;
  GetFrameRectFromGraph(&frame, GetGraphRect(FALSE), results);
  if (!frame.IsRectEmpty()) SetRect(frame);
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

BOOL CMicroValleysNetworkReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (!dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) return FALSE;
  if (IsColourPick(nID)) {
    BOOL handled = FALSE;
    // The colour popups share one range of ids; the pending command tells which popup the pick
    // belongs to.
    if (m_nPendingFillInCommand == ID_STUDY_IMAGE_BK_COLOR) {
      const int i = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
      // Picking the current colour or the entry without a colour changes nothing and returns
      // FALSE, although the views are still updated.
      if (i != m_ImageBkColor && i != kNoImageColourEntry) {
        m_ImageBkColor = i;
        m_nRedrawState = 3;
        handled = TRUE;
      }
    } else {
      handled = CImageReserve::OnCommand(nID);
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return handled;
  }
  if (nID == ID_STUDY_SORT_FURROWS) return SortFurrows();
  return CImageReserve::OnCommand(nID);
}

void CMicroValleysNetworkReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  if (pCmdUI->m_nID == ID_STUDY_SORT_FURROWS) {
    // The same condition under which SortFurrows agrees to run.
    pCmdUI->Enable(m_pNetworkMatrix != nullptr);
    return;
  }
  CImageReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

BOOL CMicroValleysNetworkReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without the first value's key are refused, after the base class has already exchanged
  // its own.
  if (!CImageReserve::ExchangeSettings(x) || !x.Has(kValueKeys[0])) return FALSE;
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int k) { return kValueKeys[k]; }, [](int) { return 1; });
  return TRUE;
}

// ---- archive ----

void CMicroValleysNetworkReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CImageReserve>(ar, *this);
    // In mm when the network's Z unit is a length; unconverted otherwise. Without a network the
    // studiable's Z unit says the same (the network carries it), so a reload converts it back.
    const CKXMatrix16* unitSource = m_pNetworkMatrix ? m_pNetworkMatrix.get() : dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
    // Converted in a local copy, so saving doesn't alter the limit in use. The lowest depth is
    // written and read back unconverted.
    double stored = m_dMaxDepth;
    if (unitSource && IsLengthUnit(unitSource->GetLengthUnit(AXIS_Z)))
      stored *= UnitToMillimetreFactor(unitSource->GetLengthUnit(AXIS_Z));
    ar << stored << m_dMinDepth << static_cast<LONG>(m_nFurrowDisplayMode);
    model_archive::WriteZeros(ar, kNetworkReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  UINT schema = 1;
  if (version >= 2) {
    // MFC allows this call only once per Serialize, so the number is kept in schema for all the
    // tests below.
    schema = ar.GetObjectSchema();
    if (schema == static_cast<UINT>(-1)) schema = 11;
    if (schema < 1 || schema > 11) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    ar.SerializeClass(RUNTIME_CLASS(CImageReserve));
  }
  CImageReserve::Serialize(ar);
  double maxDepth = 0, minDepth = 0;
  LONG mode = 0;
  ar >> maxDepth >> minDepth >> mode;
  // Rejects damaged values before they reach the members.
  if (!std::isfinite(maxDepth) || !std::isfinite(minDepth) || mode < 0 || mode > 2)
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  if (schema >= 4) {
    const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
    if (m && IsLengthUnit(m->GetLengthUnit(AXIS_Z))) {
      const double f = UnitToMillimetreFactor(m->GetLengthUnit(AXIS_Z));
      // Undoes the conversion made on saving: 0.012 mm at a factor of 0.001 becomes 12. Archives
      // before schema 4 are taken as they are.
      if (f > 0) maxDepth /= f;
    }
  }
  m_dMaxDepth = maxDepth;
  m_dMinDepth = minDepth;
  m_nFurrowDisplayMode = mode;
  // What follows depends on the schema and must be read in this order: schema 2 has one colour,
  // schema 10 two colours and then the reserved bytes, schema 11 only the reserved bytes.
  if (schema >= 2 && schema <= 10) {
    LONG colour = 0;
    ar >> colour;
    int index = colour;
    RemapLegacyColorIndex(index);
    m_ImageBkColor = index;
  }
  if (schema == 10) {
    LONG colour = 0;
    ar >> colour;
    m_BkColor = colour;
  }
  if (schema >= 3) model_archive::SkipBytes(ar, kNetworkReservedBytes, CArchiveException::endOfFile);
  if (version <= 3) m_nResultsLayout = 1;
}
