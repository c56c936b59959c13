/*
 * Holds what the study frames have in common: palette, colours, height display settings, the list
 * of results, and the commands, popups and stored settings that change them. GetLayoutRect is the
 * centre of the geometry: it takes the extra margins from GetMargins and the results band's height
 * from the list text, and converts between frame, graph and results rectangles. Commands change a
 * member and have the views updated, setting m_nRedrawState or calling InvalidateResults where
 * more than a repaint is needed. Colours and palettes are chosen in two steps: the popup's command
 * is kept in m_nPendingFillInCommand, and HandleFillinPick applies the item picked later.
 */
#include "MetrologyReserve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BankItem.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXObject.h"
#include "KXPalette.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "NormalisationModes.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StudiableAccess.h"
#include "StudyDialogs.h"
#include "Wnd.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

// VERSIONABLE_SCHEMA passes an older schema number on to Serialize, where the archive would
// otherwise throw on a mismatch.
IMPLEMENT_SERIAL(CMetrologyReserve, CRectReserve, VERSIONABLE_SCHEMA | 24)

int CMetrologyReserve::* const CMetrologyReserve::kColourBlock[8] = {
    &CMetrologyReserve::m_BkColor,    &CMetrologyReserve::m_nAxisColor, &CMetrologyReserve::m_nTextColor,
    &CMetrologyReserve::m_CurveColor, &CMetrologyReserve::m_BarsColor,  &CMetrologyReserve::m_NMPtsColor,
    &CMetrologyReserve::m_ImageBkColor, &CMetrologyReserve::m_GraphBkColor};

namespace {

constexpr int kResultsSideMargin = 18;
constexpr int kResultsBandExtra = 9;
// line formats a frame's settings may ask for
constexpr int kMaxStoredLineFormats = 4096;
// KillTimer and SetTimer find the view's timer by this number alone, so it has to be the one the
// view uses.
constexpr UINT kAnimationTimer = 41016;

// The timer of the view's animation stopped around a modal dialog, restarted when it ran.
class CAnimationPause {
 public:
  // KillTimer's result tells whether the timer was running, so the destructor restarts only what
  // was stopped here. A null view, or one without a window, leaves m_bRunning FALSE.
  explicit CAnimationPause(CView* pView) : m_pWnd(reinterpret_cast<CWnd*>(pView)) {
    m_bRunning = m_pWnd && m_pWnd->m_hWnd && m_pWnd->KillTimer(kAnimationTimer);
  }
  // The timer comes back with a period of 100 milliseconds on every way out of the scope, a
  // cancelled dialog included.
  ~CAnimationPause() {
    if (m_bRunning) m_pWnd->SetTimer(kAnimationTimer, 100);
  }

 private:
  CWnd* m_pWnd;
  BOOL m_bRunning = FALSE;
};

}  // namespace

CMetrologyReserve::CMetrologyReserve()
    : m_pListText(std::make_unique<CListText>()), m_pZDisplay(std::make_unique<CZAxisDisplayPrefs>()) {
  InitDefaults();
}

CMetrologyReserve::CMetrologyReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CRectReserve(pView, rect, nBankPosition),
      m_pListText(std::make_unique<CListText>()),
      m_pZDisplay(std::make_unique<CZAxisDisplayPrefs>()) {
  InitDefaults();
}

// Run by the constructors once the list text and the display settings exist. SetPalette refuses a
// null palette, so m_pPalette can stay null here, and InitReserve then takes one from the
// document. The redraw state is set last because SetPalette puts it at 1.
void CMetrologyReserve::InitDefaults() {
  m_NMPtsColor = static_cast<int>(ShellGetProfileInt(u"Settings\\NonMeasuredPoints", u"nNMPColor", 25));
  // A stored index outside 0 to kMaxFrameColorIndex falls back to 25.
  if (m_NMPtsColor < 0 || m_NMPtsColor > kMaxFrameColorIndex) m_NMPtsColor = 25;
  SetPalette(GetDefaultPseudoColorPalette());
  m_nRedrawState = 3;
}

// The palette only loses this frame's reference, while the descriptors are owned and deleted.
// Results are registered under the frame's id, so they are taken out of the document's manager
// before the frame is gone.
CMetrologyReserve::~CMetrologyReserve() {
  ReleasePalette();
  DeleteObArrayElements(m_Descriptors);
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->RemoveResultsOfOwner(m_nReserveId);
}

// ---- palette ----

void CMetrologyReserve::ReleasePalette() {
  if (m_pPalette) --m_pPalette->m_nRefCount;
  m_pPalette = nullptr;
}

// The new palette is counted before the old one is released, so setting the same palette again
// does not take its count through zero. An existing cached image is recoloured at once, without
// being rebuilt.
BOOL CMetrologyReserve::SetPalette(CKXPalette* pPalette) {
  if (!pPalette) return FALSE;
  ++pPalette->m_nRefCount;
  ReleasePalette();
  m_pPalette = pPalette;
  m_nRedrawState = 1;
  if (m_pImageCache) ApplyPaletteToDIB(250, m_pPalette, m_pImageCache.get());
  return TRUE;
}

// ---- copies ----

void CMetrologyReserve::CopyMetrologyTo(CMetrologyReserve& o) const {
  CopyTo(o);
  // The copy gets a CDIB object of its own. It goes in before the palette, because SetPalette
  // recolours the cache that it finds.
  if (m_pImageCache) o.m_pImageCache = std::make_unique<CDIB>(*m_pImageCache);
  if (m_pPalette) o.SetPalette(m_pPalette);
  o.m_NbColors = m_NbColors;
  o.m_WithScale = m_WithScale;
  o.m_pZDisplay->CopyFrom(*m_pZDisplay);
  o.m_bScaleAffectsResults = m_bScaleAffectsResults;
  o.m_nScaleMode = m_nScaleMode;
  o.m_nNormalizationMode = m_nNormalizationMode;
  for (auto colour : kColourBlock) o.*colour = this->*colour;
  // The target's own descriptors go first, so that the copies are not appended to them. Null
  // entries are copied as null to keep the indexes equal in both frames.
  DeleteObArrayElements(o.m_Descriptors);
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
    o.m_Descriptors.Add(m_Descriptors[i] ? new CDisplayedValueDescriptor(*m_Descriptors[i]) : nullptr);
  if (m_pListText && o.m_pListText) o.m_pListText->CopyFormatsFrom(m_pListText->GetFormats());
}

// The caller owns the new frame. A derived class has to override this, or its copy would be a
// plain CMetrologyReserve.
CReserve* CMetrologyReserve::Clone() const {
  auto* p = new CMetrologyReserve;
  CopyMetrologyTo(*p);
  return p;
}

// ---- life ----

BOOL CMetrologyReserve::InitReserve() {
  // Made where no document was active: the default palette of the frame's own document.
  if (!m_pPalette && m_pDocument) {
    const CKXPaletteArray& list = m_pDocument->m_Palettes;
    int slot = static_cast<int>(ShellGetProfileInt(u"Settings\\Palettes\\Default", u"PseudoColor", 0));
    // A slot that is negative, past the end or empty falls back to slot 0.
    if (slot < 0 || slot >= list.GetSize() || !list[slot]) slot = 0;
    if (list.GetSize() > 0) SetPalette(list[slot]);
  }
  if (!m_pZDisplay->m_bInitialised) InitAxisDescriptor();
  CKXObject* studiable = GetStudiable();
  if (studiable) InitZAxisDisplayPrefs(studiable, *m_pZDisplay);
  // -2 marks a mode not chosen yet. The preference counts from 0 and the mode from -1: a stored 0
  // gives mode -1, where the image fills the graph, and a stored 2 gives mode 1, true lengths.
  if (m_nNormalizationMode == -2)
    m_nNormalizationMode = m_bNormalisable ? static_cast<int>(ShellGetProfileInt(u"Prefs", u"nNormalisation", 0)) - 1 : -1;
  if (m_bNormalisable) {
    BOOL ok0 = TRUE, ok1 = TRUE;
    CheckNormalisationModes(studiable, ok0, m_nNormalizationMode, ok1);
  }
  return TRUE;
}

BOOL CMetrologyReserve::InitZDisplayFromStudiable() {
  CKXObject* studiable = GetStudiable();
  if (!studiable) return FALSE;
  InitZAxisDisplayPrefs(studiable, *m_pZDisplay);
  return TRUE;
}

void CMetrologyReserve::OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) {
  CRectReserve::OnStudiableReplaced(pChange, pNew);
  // Run again for the new studiable's display range and normalisation. A palette or mode already
  // set is not replaced by the defaults.
  InitReserve();
}

BOOL CMetrologyReserve::InvalidateResults() {
  m_nRedrawState = 3;
  return TRUE;
}

CString CMetrologyReserve::GetTitle() const {
  const CKXObject* studiable = GetStudiable();
  if (m_bZScale && studiable && !m_pZDisplay->IsDataInRange() && studiable->m_nFlagWord == 0)
    return LoadStringById(IDS_Z_SCALE_OUT_OF_RANGE);
  return m_strName;
}

void CMetrologyReserve::RegisterResultTitle(UINT nCommandId) {
  CRectReserve::RegisterResultTitle(nCommandId);
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

void CMetrologyReserve::MoveHandleTo(int nHandle, int x, int y, CView* pView) {
  CRectReserve::MoveHandleTo(nHandle, x, y, pView);
  if (pView) MeasureResultsList();
}

CKXMatrix16* CMetrologyReserve::GetMatrix() const {
  CKXObject* studiable = GetStudiable();
  if (!studiable) return nullptr;
  if (auto* m = dynamic_cast<CKXMatrix16*>(studiable)) return m;
  // A series answers with its summary matrix, which is built on the first demand, so this const
  // call can change the series. Callers must expect null for a missing studiable or one of another
  // kind.
  if (auto* s = dynamic_cast<CKXMatrix16Series*>(studiable)) {
    if (!s->GetSummaryMatrix()) s->UpdateSummaryMatrix();
    return s->GetSummaryMatrix();
  }
  return nullptr;
}

// ---- layout ----

void CMetrologyReserve::GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  // These margins come on top of the m_nMargin members. Here only the colour scale strip takes
  // room, on the right, and each pointer may be null.
  if (pLeft) *pLeft = 0;
  if (pTop) *pTop = 0;
  if (pBottom) *pBottom = 0;
  if (pRight) *pRight = m_bZScale && m_WithScale ? m_nScaleStripWidth : 0;
}

// The minimum acts on the results band: GetResultsBandHeight applies the height and GetLayoutRect
// the width. Zero sets no limit.
void CMetrologyReserve::GetMinimumGraphSize(int* pWidth, int* pHeight) const {
  if (pWidth) *pWidth = 0;
  if (pHeight) *pHeight = 0;
}

// Zero without text or with the parameters hidden, which leaves the height to the graph. Otherwise
// a text 40 high gives 40 + 9 = 49, or 60 when the minimum height is 60.
int CMetrologyReserve::GetResultsBandHeight() const {
  if (!m_pListText || m_pListText->GetLineCount() == 0 || !m_bShowParameters) return 0;
  const int h = m_pListText->GetHeight();
  int minW = 0, minH = 0;
  GetMinimumGraphSize(&minW, &minH);
  return std::max(h + kResultsBandExtra, minH);
}

// Frame to graph takes off the margins and the band, and graph to frame adds the same amounts
// back, so the two undo each other while the band's height stays the same and nothing is clamped.
// A pair of parts not handled below gives the input rectangle back.
CRect* CMetrologyReserve::GetLayoutRect(CRect* pOut, int left, int top, int right, int bottom, short nFrom, short nTo,
                                        BOOL bWithoutExtraMargins) const {
  if (!pOut) return nullptr;
  // With nothing to lay out the answer is a rectangle of zero width and height, not a failure.
  if (!m_pDocument || !GetStudiable()) {
    *pOut = CRect(0, 10, 0, 10);
    return pOut;
  }
  const int band = GetResultsBandHeight();
  int el = 0, et = 0, er = 0, eb = 0;
  if (!bWithoutExtraMargins) GetMargins(&el, &et, &er, &eb);
  int minW = 0, minH = 0;
  GetMinimumGraphSize(&minW, &minH);
  CRect r(left, top, right, bottom);
  if (nFrom == LAYOUT_FRAME && nTo == LAYOUT_GRAPH) {
    // For a frame 400 wide and 300 high with margins of 10, a strip of 50 and a band of 49, the
    // graph runs from 10 to 400 - 10 - 50 = 340 across and from 10 to 300 - 10 - 49 = 241 down.
    r = CRect(left + m_nMarginLeft + el, top + m_nMarginTop + et, right - m_nMarginRight - er,
              bottom - m_nMarginBottom - eb - band);
  } else if (nFrom == LAYOUT_FRAME && nTo == LAYOUT_RESULTS) {
    r = CRect(left + kResultsSideMargin, bottom - band, right - kResultsSideMargin, bottom);
    // The minimum is reached by moving the right and bottom edges, so the band may extend past a
    // small frame.
    if (r.Width() < minW) r.right = r.left + minW;
    if (r.Height() < minH) r.bottom = r.top + minH;
  } else if (nFrom == LAYOUT_GRAPH && nTo == LAYOUT_FRAME) {
    r = CRect(left - m_nMarginLeft - el, top - m_nMarginTop - et, right + m_nMarginRight + er,
              bottom + m_nMarginBottom + eb + band);
  } else if (nFrom == LAYOUT_RESULTS && nTo == LAYOUT_FRAME) {
    CRect graph;
    GetLayoutRect(&graph, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
    r = CRect(left - kResultsSideMargin, top - graph.Height(), right + kResultsSideMargin, bottom);
  }
  // Margins larger than the frame would turn the rectangle inside out. It collapses at its left or
  // top edge instead, so width and height are never negative.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  *pOut = r;
  return pOut;
}

// Unlike GetLayoutRect, leaves the extra margins out and takes the band's height from the results
// rectangle given, not from the list text.
CRect* CMetrologyReserve::GetFrameRectFromGraph(CRect* pOut, const CRect& graph, const CRect& results) const {
  if (!pOut) return nullptr;
  *pOut = CRect(graph.left - m_nMarginLeft, graph.top - m_nMarginTop, graph.right + m_nMarginRight,
                graph.bottom + m_nMarginBottom + results.Height());
  return pOut;
}

CRect CMetrologyReserve::GetGraphRect(BOOL bWithoutExtraMargins) const {
  CRect r;
  GetLayoutRect(&r, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_GRAPH,
                bWithoutExtraMargins);
  return r;
}

CRect CMetrologyReserve::GetResultsRect() const {
  CRect r;
  // The extra margins play no part in the results rectangle, hence the fixed TRUE.
  GetLayoutRect(&r, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  return r;
}

void CMetrologyReserve::StartInTrueProportions() {
  // The default of -1 tells a missing preference from a stored one. Missing gives mode 1; a stored
  // value is shifted by one as in InitReserve, so 1 gives mode 0.
  const int pref = static_cast<int>(ShellGetProfileInt(u"Prefs", u"nNormalisation", -1));
  m_nNormalizationMode = pref < 0 ? 1 : pref - 1;
}

// Shrinks the graph about its centre until width over height equals k: the ratio of the point
// counts in mode 0, of the lengths in millimetres in mode 1. Mode -1, a missing studiable or one
// that is neither a surface nor a binary image leaves the graph as it is.
CRect CMetrologyReserve::FitRectToAspect(const CRect& graph) const {
  const CKXObject* studiable = GetStudiable();
  if (m_nNormalizationMode == -1 || !studiable) return graph;
  const int kind = studiable->GetStudiableType();
  if (kind != STUDIABLE_SURFACE && kind != STUDIABLE_BINARY_IMAGE) return graph;
  double k = 1;
  if (m_nNormalizationMode == 0) {
    const double ny = static_cast<double>(StudiableGetAxisPointCount(studiable, AXIS_Y));
    k = ny > 0 ? static_cast<double>(StudiableGetAxisPointCount(studiable, AXIS_X)) / ny : 1;
  } else if (m_nNormalizationMode == 1) {
    const double y = StudiableGetYLengthMm(studiable);
    k = y > 0 ? StudiableGetXLengthMm(studiable) / y : 1;
  }
  // Written as a negation so that NaN, which fails every comparison, is caught too.
  if (!(k > 0) || !std::isfinite(k)) return graph;
  CRect r = graph;
  const double w = r.Width(), h = r.Height();
  const double ratio = h == 0 ? 1 : w / h;
  // A graph of 400 by 200 has ratio 2. With k = 1 the sides move in by (400 - 200) / 2 = 100 each,
  // leaving 200 by 200. With k = 4 top and bottom move in by (200 - 400 / 4) / 2 = 50 each,
  // leaving 400 by 100.
  if (k < ratio) {
    const int d = SaturatedLong(std::trunc((w - k * h) / 2));
    r.left += d;
    r.right -= d;
  } else {
    const int d = SaturatedLong(std::trunc((h - w / k) / 2));
    r.top += d;
    r.bottom -= d;
  }
  return r;
}

// ---- results ----

void CMetrologyReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  // One result per row, with a row for each visible descriptor. AddResultToTable wraps at the
  // column count given here, so an override changes how the table fills.
  nColumns = 1;
  nRows = 0;
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
    if (m_Descriptors[i] && m_Descriptors[i]->m_bVisible) ++nRows;
}

// The rectangle passed in is not used, since the measuring takes the current GetResultsRect().
void CMetrologyReserve::UpdateResultsTable(int, int, int, int) {
  m_nResultsLayout = 1;
  MeasureResultsList();
}

void CMetrologyReserve::MeasureResultsList() {
  if (!m_pListText) return;
  CDC screen;
  // A null source gives a memory context compatible with the screen, so the text can be measured
  // outside any drawing.
  screen.CreateCompatibleDC(nullptr);
  m_pListText->MeasureExtent(&screen, FALSE, GetResultsRect());
}

// Writes one result as three cells, name, value and unit, so result column 1 starts at cell 3.
// nRow and nColumn are moved on to the next free place, which lets a caller fill the table by
// repeated calls with the same variables.
void CMetrologyReserve::AddResultToTable(const CDisplayedValueDescriptor& value, const CString& strValue, int& nRow,
                                         int& nColumn, BOOL bNewRow) {
  if (!m_pListText) return;
  const int base = nColumn * 3;
  if (nRow < 0 || base < 0) return;
  CListText& list = *m_pListText;
  // The table only grows here: the larger of its present size and the size needed is kept.
  const int needLines = std::max(list.GetLineCount(), nRow + 1);
  const int needColumns = std::max(list.GetColumnCount(), base + 3);
  if (needLines != list.GetLineCount() || needColumns != list.GetColumnCount()) {
    // the list makes its table anew when it grows: the texts already there are put back
    std::vector<CString> texts;
    for (int l = 0; l < list.GetLineCount(); ++l)
      for (int c = 0; c < list.GetColumnCount(); ++c) texts.push_back(list.GetCellText(l, c));
    const int oldColumns = list.GetColumnCount();
    list.SetLineCount(needColumns, needLines, TRUE);
    for (size_t i = 0; i < texts.size(); ++i) {
      const int l = static_cast<int>(i) / oldColumns, c = static_cast<int>(i) % oldColumns;
      int id = -1;
      CStyleDescriptor style;
      list.GetCellStyle(l, c, id, style);
      // SetCell takes the column first, whereas GetCellText, GetCellStyle and SetCellFormat take
      // the line first.
      list.SetCell(c, l, id, texts[i], style.m_nHorzAlign, style.m_nVertAlign);
    }
  }
  const CStyleDescriptor& s = value.m_Style;
  const CString texts[3] = {value.m_strName, strValue, value.m_strUnit};
  for (int i = 0; i < 3; ++i) {
    list.SetCellFormat(nRow, base + i, value.m_nNameStringId, s.m_strFontName, static_cast<short>(s.m_nFontSize),
                       static_cast<short>(s.m_nFontColor), s.m_bBold, s.m_bItalic, s.m_bUnderlined, 1, 4);
    list.SetCell(base + i, nRow, value.m_nNameStringId, texts[i], 1, 4);
  }
  if (bNewRow) {
    ++nRow;
    nColumn = 0;
    return;
  }
  int columns = 1, rows = 0;
  GetResultsTableSize(columns, rows);
  // In a table one result wide nColumn reaches 1 at once, so the next result starts a new row.
  if (++nColumn >= columns) {
    nColumn = 0;
    ++nRow;
  }
}

int CMetrologyReserve::ExecuteTextCommand(const CString& strCommand) {
  static const CString kOne(u"ACTIVATE_PARAM "), kList(u"ACTIVATE_PARAM_LIST ");
  // The resource string goes before the stored name, which serves when there is no id or the
  // string cannot be loaded. Commands are compared with the same name in both forms.
  auto nameOf = [](const CDisplayedValueDescriptor* d) {
    CString name;
    if (d->m_nNameStringId && name.LoadString(static_cast<UINT>(d->m_nNameStringId))) return name;
    return d->m_strName;
  };
  if (strCommand.Left(kList.GetLength()) == kList) {
    // The graph is noted before the set of results changes. The frame is rebuilt around it below,
    // so the band's change in height goes to the frame and the graph keeps its size.
    const CRect graph = GetGraphRect(TRUE);
    for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
      if (m_Descriptors[i]) m_Descriptors[i]->m_bVisible = FALSE;
    CString rest = strCommand.Mid(kList.GetLength());
    // Names are separated by |$| and anything from a backslash on is dropped: "A\x|$|B" shows the
    // descriptors A and B. A name that matches none is passed over.
    while (!rest.IsEmpty()) {
      const int sep = rest.Find(u"|$|");
      CString name = sep >= 0 ? rest.Left(sep) : rest;
      rest = sep >= 0 ? rest.Mid(sep + 3) : CString();
      const int slash = name.Find(u'\\');
      if (slash >= 0) name = name.Left(slash);
      for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
        if (m_Descriptors[i] && nameOf(m_Descriptors[i]) == name) m_Descriptors[i]->m_bVisible = TRUE;
    }
    ComputeResults();
    const CRect rb = GetResultsRect();
    UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
    CRect frame;
    // Has to follow the refilling of the list, whose new height enters the frame. TRUE matches the
    // GetGraphRect call above, so the extra margins are left out both ways.
    GetLayoutRect(&frame, graph.left, graph.top, graph.right, graph.bottom, LAYOUT_GRAPH, LAYOUT_FRAME, TRUE);
    SetRect(frame);
    return TRUE;
  }
  if (strCommand.Left(kOne.GetLength()) == kOne) {
    CString name = strCommand.Mid(kOne.GetLength());
    name.Trim();
    for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) {
      if (!m_Descriptors[i] || nameOf(m_Descriptors[i]) != name) continue;
      // Unlike the list form, the other descriptors keep their state and the frame its size, so a
      // taller band takes its height from the graph.
      m_Descriptors[i]->m_bVisible = TRUE;
      ComputeResults();
      const CRect rb = GetResultsRect();
      UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
      return TRUE;
    }
    return FALSE;
  }
  return FALSE;
}

// ---- dialogs ----

BOOL CMetrologyReserve::ChooseNormalization(BOOL bThreeD) {
  (void)bThreeD;
  // The dialog counts its choices from 0, the mode from -1.
  int selection = m_nNormalizationMode + 1;
  if (!ChooseImageNormalisation(selection, GetStudiable(), reinterpret_cast<CWnd*>(m_pView))) return FALSE;
  m_nNormalizationMode = selection - 1;
  return TRUE;
}

BOOL CMetrologyReserve::EditZDisplay() {
  if (!GetStudiable()) return FALSE;
  CZAxisDisplayPrefsDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  // The dialog works on a copy, so cancelling leaves the frame's settings untouched.
  dlg.m_Prefs.CopyFrom(*m_pZDisplay);
  if (dlg.DoModal() != IDOK) return FALSE;
  m_pZDisplay->CopyFrom(dlg.m_Prefs);
  return TRUE;
}

// ---- commands ----

BOOL CMetrologyReserve::BuildContextMenu() {
  if (!CRectReserve::BuildContextMenu()) return FALSE;
  // A filled submenu is handed over to the menu, while one that Fill refuses is still ours to
  // delete.
  auto* palettes = new CKXPaletteMenu;
  if (palettes->Fill(m_pDocument ? &m_pDocument->m_Palettes : nullptr, -1, 8, TRUE, ID_STUDY_PALETTE)) m_pMenu->AppendPopup(palettes, KXMenuTextFromResource(ID_STUDY_PALETTE));
  else delete palettes;
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  auto* colours = new CKXColorMenu;
  if (colours->Fill(-1, 8, TRUE, FALSE, ID_STUDY_BACKGROUND_COLOR))
    m_pMenu->AppendPopup(colours, KXMenuTextFromResource(ID_STUDY_BACKGROUND_COLOR));
  else delete colours;
  // 0 stands for a separator.
  for (UINT id : {0u, static_cast<UINT>(ID_STUDY_COLOR_SCALE), 0u, static_cast<UINT>(ID_STUDY_SCALE_HEIGHTS),
                  static_cast<UINT>(ID_STUDY_SCALE_DEPTHS), static_cast<UINT>(ID_STUDY_SCALE_CENTERED), 0u,
                  static_cast<UINT>(ID_STUDY_FIXED_SCALE), 0u, static_cast<UINT>(ID_STUDY_NORMALIZE), 0u,
                  static_cast<UINT>(ID_STUDY_PARAMETER_LIST)}) {
    if (id == 0) m_pMenu->AppendTextItem(MF_SEPARATOR);
    else m_pMenu->AppendTextItem(0, id);
  }
  return TRUE;
}

BOOL CMetrologyReserve::OnCommand(UINT nID) {
  // TRUE leads to ApplyAxisStyle at the end. The cases that return directly skip it.
  BOOL result = FALSE;
  switch (nID) {
    case ID_STUDY_COLOR_SCALE:
      // The strip is part of the right margin, so showing or hiding it also changes the graph's
      // size.
      m_WithScale = !m_WithScale;
      m_nRedrawState = 3;
      if (m_bScaleAffectsResults) InvalidateResults();
      InvalidateInViews();
      result = TRUE;
      break;
    case ID_STUDY_PALETTE:
    case ID_STUDY_AXES_COLOR:
    case ID_STUDY_CURVE_COLOR:
    case ID_STUDY_TEXT_COLOR:
    case ID_STUDY_BACKGROUND_COLOR:
    case ID_STUDY_HISTOGRAM_COLOR:
    case ID_STUDY_NM_COLOR:
    case ID_STUDY_IMAGE_BK_COLOR:
    case ID_STUDY_GRAPH_BK_COLOR:
      // Nothing has changed yet. The pick comes back as a command of its own, handled under
      // default.
      TrackColourPopup(nID);
      return FALSE;
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED: {
      // The display type is the distance from the first identifier, so the three must stay
      // consecutive and in this order. OnUpdateCommandUI relies on the same subtraction.
      const int type = static_cast<int>(nID - ID_STUDY_SCALE_HEIGHTS);
      if (m_pZDisplay->m_nDisplayType == type) return FALSE;
      m_pZDisplay->m_nDisplayType = type;
      // Automatic ranges follow the displayed values.
      if (m_pZDisplay->m_nRangeMode == 0) InvalidateResults();
      InvalidateInViews();
      result = TRUE;
      break;
    }
    case ID_STUDY_FIXED_SCALE: {
      CAnimationPause pause(m_pView);
      if (EditZDisplay()) {
        InvalidateResults();
        InvalidateInViews();
        result = TRUE;
      }
      break;
    }
    case ID_STUDY_NORMALIZE: {
      CAnimationPause pause(m_pView);
      if (m_bNormalisable && ChooseNormalization(IsKindOfClassNamed("C3DReserve"))) {
        m_nRedrawState = 4;
        InvalidateInViews();
      }
      result = TRUE;
      break;
    }
    case ID_STUDY_DISPLAY_PARAMETERS:
      m_bShowParameters = !m_bShowParameters;
      InvalidateInViews();
      result = TRUE;
      break;
    case ID_STUDY_PARAMETER_LIST:
      // The descriptors' editor belongs to the preferences dialogs, not built yet.
      return FALSE;
    default:
      // These 1000 identifiers carry the index of the picked item: the first one plus 7 is item 7.
      if (nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999) {
        result = HandleFillinPick(static_cast<int>(nID - KX_FIRST_AUTO_COMMAND));
      }
      break;
  }
  if (result) ApplyAxisStyle();
  return result;
}

void CMetrologyReserve::TrackColourPopup(UINT nID) {
  // Recorded before the menu opens, because the items' identifiers are the same for each colour
  // and do not tell which one is being chosen.
  m_nPendingFillInCommand = nID;
  if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
    FrameTrackMenuUnderToolbarButton(nID, sub);
}

void CMetrologyReserve::PopupColourChoices(UINT nID, int nChecked) {
  m_nPendingFillInCommand = nID;
  std::vector<TPopupDesc> descs;
  const int n = MakeColourMenuItems(descs);
  FramePopupStyleMenu(descs.data(), n, nID, nChecked, 8);
}

BOOL CMetrologyReserve::AfterColourPick(BOOL bTaken) {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return bTaken;
}

// Walks the runtime classes from the object's own up to the root, so this base can ask about
// derived classes without including their headers.
BOOL CMetrologyReserve::IsKindOfClassNamed(const char* pszName) const {
  for (const CRuntimeClass* c = GetRuntimeClass(); c; c = c->m_pBaseClass)
    if (std::strcmp(c->m_lpszClassName, pszName) == 0) return TRUE;
  return FALSE;
}

BOOL CMetrologyReserve::HandleFillinPick(int n) {
  const int before = m_nRedrawState;
  // Zeroed to detect a change: whatever raises it below counts as one, and when nothing does the
  // former state is put back.
  m_nRedrawState = 0;
  // A frame that recomputes its results at once leaves no redraw state behind: the change is
  // counted where it is made.
  bool taken = false;
  auto setColour = [&](int& colour, bool allowNone, bool results) {
    // Refuses the colour already set, an index past the table, and the no-colour entry where
    // something must be visible: the curve, the bars and the non-measured points.
    if (n == colour || n > kMaxFrameColorIndex || (!allowNone && n == kNoColourEntry)) return;
    colour = n;
    taken = true;
    if (results) InvalidateResults();
    else m_nRedrawState = 1;
  };
  switch (m_nPendingFillInCommand) {
    case ID_STUDY_PALETTE: {
      CKXPaletteArray* list = m_pDocument ? &m_pDocument->m_Palettes : nullptr;
      CKXPalette* p = list && n < list->GetSize() ? list->GetAt(n) : nullptr;
      if (p && p != m_pPalette) {
        SetPalette(p);
        taken = true;
      }
      break;
    }
    case ID_STUDY_AXES_COLOR: setColour(m_nAxisColor, true, false); break;
    case ID_STUDY_TEXT_COLOR: setColour(m_nTextColor, true, false); break;
    case ID_STUDY_BACKGROUND_COLOR: setColour(m_BkColor, true, false); break;
    case ID_STUDY_IMAGE_BK_COLOR: setColour(m_ImageBkColor, true, false); break;
    case ID_STUDY_GRAPH_BK_COLOR: setColour(m_GraphBkColor, true, false); break;
    case ID_STUDY_CURVE_COLOR: setColour(m_CurveColor, false, false); break;
    case ID_STUDY_HISTOGRAM_COLOR: setColour(m_BarsColor, false, false); break;
    case ID_STUDY_NM_COLOR: setColour(m_NMPtsColor, false, true); break;
    default: break;
  }
  const bool changed = m_nRedrawState != 0;
  if (!changed) m_nRedrawState = before;
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return taken || changed;
}

void CMetrologyReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  // The cast gives null for a toolbar button, which then goes to the switch on the command itself.
  // For a popup item, the menu's id tells which member to compare with.
  if (id >= KX_FIRST_AUTO_COMMAND && id <= KX_FIRST_AUTO_COMMAND + 999 && menu) {
    const int n = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    int current = -1;
    switch (menu->m_nMenuId) {
      case ID_STUDY_AXES_COLOR: current = m_nAxisColor; break;
      case ID_STUDY_CURVE_COLOR: current = m_CurveColor; break;
      case ID_STUDY_TEXT_COLOR: current = m_nTextColor; break;
      case ID_STUDY_BACKGROUND_COLOR: current = m_BkColor; break;
      case ID_STUDY_HISTOGRAM_COLOR: current = m_BarsColor; break;
      case ID_STUDY_NM_COLOR: current = m_NMPtsColor; break;
      case ID_STUDY_IMAGE_BK_COLOR: current = m_ImageBkColor; break;
      case ID_STUDY_GRAPH_BK_COLOR: current = m_GraphBkColor; break;
      case ID_STUDY_PALETTE: {
        // Palettes go by the index kept in the item, which is checked against the document's list
        // before it is used.
        TPopupDesc* d = GetMenuItemDesc(FALSE, id, menu);
        pCmdUI->SetCheck(d && m_pPalette && m_pDocument && d->m_nValue >= 0 &&
                         d->m_nValue < m_pDocument->m_Palettes.GetSize() &&
                         m_pDocument->m_Palettes[d->m_nValue] == m_pPalette);
        return;
      }
      default: return;
    }
    if (menu->m_nMenuId == ID_STUDY_NM_COLOR) pCmdUI->Enable(StudiableHasNonMeasuredPoints(GetStudiable()));
    pCmdUI->SetCheck(n == current);
    return;
  }
  switch (id) {
    case ID_STUDY_COLOR_SCALE: pCmdUI->SetCheck(m_WithScale); break;
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED:
      // m_pOther is set when a bar's button is updated, so for an image frame only the menu items
      // are marked here.
      if (!(pCmdUI->m_pOther && IsKindOfClassNamed("CImageReserve")))
        pCmdUI->SetRadio(m_pZDisplay->m_nDisplayType == static_cast<int>(id - ID_STUDY_SCALE_HEIGHTS));
      break;
    case ID_STUDY_PARAMETER_LIST: pCmdUI->Enable(m_pListText != nullptr); break;
    case ID_STUDY_NORMALIZE: pCmdUI->SetRadio(FALSE); break;
    case ID_STUDY_DISPLAY_PARAMETERS: pCmdUI->SetCheck(m_bShowParameters); break;
    case ID_STUDY_NM_COLOR: pCmdUI->Enable(StudiableHasNonMeasuredPoints(GetStudiable())); break;
    default: break;
  }
}

// ---- settings ----

BOOL CMetrologyReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CRectReserve::ExchangeSettings(x) || !x.Has(u"m_pPalette")) return FALSE;
  // Values the archive would refuse give the default instead, so every document saved later loads.
  int paletteIndex = 0;
  if (x.IsSaving()) {
    // A pointer means nothing in a profile, so the palette is stored as its place in the list. -1
    // stands for one not found there, and loading it into a frame with a document keeps the
    // current palette.
    paletteIndex = -1;
    if (m_pDocument) {
      for (INT_PTR i = 0; i < m_pDocument->m_Palettes.GetSize(); ++i)
        if (m_pPalette && m_pDocument->m_Palettes[i] == m_pPalette) paletteIndex = static_cast<int>(i);
    } else if (m_pPalette) {
      paletteIndex = GetPaletteIndex(m_pPalette);
    }
  }
  x.Int(u"m_pPalette", paletteIndex, 0);
  if (x.IsLoading()) {
    if (CKXPaletteArray* list = m_pDocument ? &m_pDocument->m_Palettes : nullptr) {
      if (paletteIndex >= 0 && paletteIndex < list->GetSize() && list->GetAt(paletteIndex))
        SetPalette(list->GetAt(paletteIndex));
    } else {
      try {
        SetPalette(GetPaletteAt(paletteIndex));
      } catch (...) {
        // no active document: the palette stays
      }
    }
  }
  x.Int(u"zOrientation", m_pZDisplay->m_nDisplayType, 0);
  x.Flag(u"m_WithScale", m_WithScale, m_WithScale);
  x.Int(u"m_NbColors", m_NbColors, 1);
  static const WCHAR* const kNames[8] = {u"m_BkColor",  u"m_nAxisColor",  u"m_nTextColor",    u"m_CurveColor",
                                         u"m_BarsColor", u"m_NMPtsColor", u"m_ImageBkColor", u"m_GraphBkColor"};
  // One index serves both arrays, so kNames has to keep the order of kColourBlock. The present
  // colour is passed as the default.
  for (int i = 0; i < 8; ++i) x.Colour(kNames[i], this->*kColourBlock[i], this->*kColourBlock[i], kMaxFrameColorIndex);
  if (m_bNormalisable) x.Int(u"m_nNormalizationMode", m_nNormalizationMode, m_nNormalizationMode);
  if (x.IsLoading()) ApplyAxisStyle();
  int styles = m_pListText ? static_cast<int>(m_pListText->GetFormats().size()) : 0;
  x.Int(u"nNbStyles", styles, 0);
  if (x.IsSaving()) {
    if (m_pListText) m_pListText->SaveFormats(x.Key());
  } else if (styles > 0 && styles <= kMaxStoredLineFormats && m_pListText) {
    // Formats need lines to go to, so a shorter list is grown first, with at least one column even
    // when it is still empty. A count of 0 or less, or above kMaxStoredLineFormats, is ignored, so
    // a damaged profile cannot ask for a huge table.
    if (static_cast<int>(m_pListText->GetFormats().size()) < styles)
      m_pListText->SetLineCount(std::max(1, m_pListText->GetColumnCount()), styles, TRUE);
    m_pListText->LoadFormats(x.Key());
  }
  return TRUE;
}

void CMetrologyReserve::DeleteSettings(const CString& strProfile) {
  // The list removes its own formats, which ExchangeSettings stores through SaveFormats and not
  // through the exchange's named values.
  if (m_pListText) m_pListText->DeleteProfileFormats(GetSettingsKey(FALSE, strProfile));
  CRectReserve::DeleteSettings(strProfile);
}
