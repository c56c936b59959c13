/*
 * Draws a frame that presents the operator of one bank item: a thumbnail of its input with the
 * operator's shapes over it, a description below, or just a button with a caption. InitReserve
 * finds the operator through the bank, tests whether a thumbnail can be made, takes the shapes and
 * builds the text; DoDrawings then paints from that prepared state. The two show flags and the
 * margins drive GetLayoutRect, from which thumbnail, shapes and text take their places, so a
 * change to either flag calls for a new layout. Serialize keeps the frame in documents and
 * ExchangeSettings keeps the user's preferences, independently of each other.
 */
#include "GraphicOperatorHistoryReserve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Archive.h"
#include "BankItem.h"
#include "Clipboard.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FormRemovalOperator.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXReserveButton.h"
#include "KXView.h"
#include "ListText.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "OleData.h"
#include "Operator.h"
#include "ProfileAccess.h"
#include "StandardColors.h"
#include "StudiableAccess.h"
#include "resource.h"
#include "Utilities.h"

// The schema number is the one Serialize branches on. VERSIONABLE_SCHEMA lets objects of an older
// schema reach that code instead of being refused, so a change to the stored fields needs a new
// number and a matching branch there.
IMPLEMENT_SERIAL(CGraphicOperatorHistoryReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 14)

namespace {

// The position in this table is the index that FontSizeFromIndex and FontSizeToIndex exchange:
// index 3 is size 10 and index 10 is size 18. Inserting a size shifts the index of those after it.
constexpr int kSummaryFontSizes[24] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48, 60, 72, 84, 96, 128};
// Zero bytes that close each record. Writing and skipping must use the same length, or whatever
// follows in the archive is read from the wrong place.
constexpr int kSummaryReserveBytes = 64;
constexpr int kSummaryButtonFontHeight = 12;
constexpr int kSummaryButtonMinHeight = 34;
// A text block "without limits".
const CRect kSummaryUnlimited(0, 0, 30000, 30000);

LONG ReadSummaryLong(CArchive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

// One statement per edge fixes the order left, top, right, bottom. As arguments of a single
// constructor call, the reads could run in any order.
void ReadSummaryRect(CArchive& ar, CRect& r) {
  r.left = ReadSummaryLong(ar);
  r.top = ReadSummaryLong(ar);
  r.right = ReadSummaryLong(ar);
  r.bottom = ReadSummaryLong(ar);
}

void WriteSummaryRect(CArchive& ar, const CRect& r) {
  ar << static_cast<LONG>(r.left) << static_cast<LONG>(r.top) << static_cast<LONG>(r.right)
     << static_cast<LONG>(r.bottom);
}

// The summary matrix of a series, made on first use.
CKXMatrix16* SeriesSummaryOf(CKXMatrix16Series* s) {
  // A null series gives null, so callers can pass the result of a failed dynamic_cast straight in.
  // They must still expect null back when no summary could be made.
  if (!s) return nullptr;
  if (!s->GetSummaryMatrix()) s->UpdateSummaryMatrix();
  return s->GetSummaryMatrix();
}

}  // namespace

CGraphicOperatorHistoryReserve::CGraphicOperatorHistoryReserve() { InitOwnDefaults(); }

CGraphicOperatorHistoryReserve::CGraphicOperatorHistoryReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition) {
  // Runs after the base constructor, so the values set here replace those the base chose.
  InitOwnDefaults();
}

void CGraphicOperatorHistoryReserve::InitOwnDefaults() {
  m_nSettingsSectionId = IDS_GRAPHIC_OPERATOR_SECTION;
  m_nToolbarId = kToolbarText;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 5;
  m_bKeepAspect = TRUE;
  m_bGraphLayout = FALSE;
  m_bActivatable = TRUE;
  m_bInteractive = TRUE;
  // The thumbnail keeps the input's proportions in millimetres unless the user normalises otherwise.
  m_bNormalisable = TRUE;
  m_nNormalizationMode = 1;
  // Added only to an empty list. BuildDescriptionText and ExchangeSettings work on entry 0 and do
  // nothing without it.
  if (m_Descriptors.GetSize() == 0)
    m_Descriptors.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), 0, TRUE, FALSE, 0, CString(), CString()));
}

CGraphicOperatorHistoryReserve::~CGraphicOperatorHistoryReserve() { DeleteSnakes(); }

// The frame owns the shapes in m_Snakes, those handed over by the operator included.
void CGraphicOperatorHistoryReserve::DeleteSnakes() { DeleteAllObjects(m_Snakes); }

// Shapes and the cached thumbnail are not copied here; InitReserve makes them for the frame it is
// called on. The toolbar id is copied because the constructor has reset it to the text toolbar.
CReserve* CGraphicOperatorHistoryReserve::Clone() const {
  auto* p = new CGraphicOperatorHistoryReserve;
  CopyMetrologyTo(*p);
  p->m_nDisplayMode = m_nDisplayMode;
  p->m_bGraphicAvailable = m_bGraphicAvailable;
  p->m_bShowText = m_bShowText;
  p->m_bShowGraphic = m_bShowGraphic;
  p->m_nSeriesColor = m_nSeriesColor;
  p->m_nGrainsColor = m_nGrainsColor;
  p->m_nImageBackColor = m_nImageBackColor;
  p->m_nMaskColor = m_nMaskColor;
  p->m_nSeriesIndex = m_nSeriesIndex;
  p->m_rcSavedFrame = m_rcSavedFrame;
  std::copy(std::begin(m_nSavedState), std::end(m_nSavedState), std::begin(p->m_nSavedState));
  p->m_nToolbarId = m_nToolbarId;
  return p;
}

// ---- the operator and its input ----

COperator* CGraphicOperatorHistoryReserve::GetOperator() const {
  // Looked up by bank position on each call. Without a document or an item the result is null, and
  // callers treat that as nothing to show.
  const CBankItem* item = m_pDocument ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
  return item ? item->m_pOperator : nullptr;
}

CKXObject* CGraphicOperatorHistoryReserve::GetInputStudiable() const {
  const COperator* op = GetOperator();
  // Only the first input counts. m_pDocument needs no test below, since GetOperator returns null
  // without a document.
  if (!op || op->m_aInputIds.GetSize() == 0) return nullptr;
  const CBankItem* input = m_pDocument->m_Bank.FindItemById(static_cast<int>(op->m_aInputIds[0]));
  return input ? input->m_pStudiable : nullptr;
}

int CGraphicOperatorHistoryReserve::GetInputKind() const {
  const CKXObject* input = GetInputStudiable();
  if (!input) return 0;
  const int kind = input->GetStudiableType();
  // Anything outside the range becomes 0, meaning no thumbnail. InitReserve indexes its toolbar
  // table with this value, so a new type must extend both the range and that table.
  return kind >= STUDIABLE_PROFILE && kind <= STUDIABLE_SURFACE_SERIES ? kind : 0;
}

CKXObject* CGraphicOperatorHistoryReserve::GetStudiable() const {
  CKXObject* input = GetInputStudiable();
  if (auto* m = dynamic_cast<CKXMatrix16*>(input)) return m;
  auto* s = dynamic_cast<CKXMatrix16Series*>(input);
  // Only a profile series is replaced by its summary matrix. A surface series gives null here,
  // whereas GetMatrix returns a summary for either kind.
  if (s && s->GetStudiableType() == STUDIABLE_PROFILE_SERIES) return SeriesSummaryOf(s);
  return nullptr;
}

CKXMatrix16* CGraphicOperatorHistoryReserve::GetMatrix() const {
  CKXObject* input = GetInputStudiable();
  if (auto* m = dynamic_cast<CKXMatrix16*>(input)) return m;
  return SeriesSummaryOf(dynamic_cast<CKXMatrix16Series*>(input));
}

CSnake* CGraphicOperatorHistoryReserve::GetCurrentSnake() const {
  // An index left over from a longer list gives null rather than an access beyond the end.
  return m_nCurrentSnake >= 0 && m_nCurrentSnake < m_Snakes.GetSize() ? m_Snakes[m_nCurrentSnake] : nullptr;
}

void CGraphicOperatorHistoryReserve::TakeOperatorSnakes() {
  COperator* op = GetOperator();
  if (!op) return;
  // A preview shape replaces the operator's own list instead of joining it. Both ways leave older
  // entries of m_Snakes in place, so the caller empties the array first.
  if (CSnake* preview = op->CreatePreviewSnake()) m_Snakes.Add(preview);
  else op->GetSnakes(m_Snakes);
  // On the thumbnail at once: the mouse may reach them before the frame is drawn.
  UpdateSnakeLimits();
}

// An index outside the table gives size 10. A size that is not in the table, such as 17, becomes
// -1 in FontSizeToIndex and so comes back from here as 10.
int CGraphicOperatorHistoryReserve::FontSizeFromIndex(int nIndex) {
  return nIndex >= 0 && nIndex < static_cast<int>(std::size(kSummaryFontSizes)) ? kSummaryFontSizes[nIndex] : 10;
}

int CGraphicOperatorHistoryReserve::FontSizeToIndex(int nSize) {
  for (int i = 0; i < static_cast<int>(std::size(kSummaryFontSizes)); ++i)
    if (kSummaryFontSizes[i] == nSize) return i;
  return -1;
}

// ---- life ----

BOOL CGraphicOperatorHistoryReserve::InitReserve() {
  m_pOperator = GetOperator();
  // The order matters: the base is initialised only once an operator is found, and the input is
  // checked last. Any failure ends the set-up before thumbnail, shapes and text are touched.
  if (!m_pOperator || !CMetrologyReserve::InitReserve() || !GetInputStudiable()) return FALSE;
  m_bShowParameters = TRUE;
  // Made only when there is none yet, so running InitReserve again keeps the data of an
  // interaction already under way.
  if (m_pOperator->IsInteractive() && !m_pInteraction) m_pInteraction.reset(m_pOperator->CreateInteractiveHistoryData());
  const int kind = GetInputKind();
  // Profiles fill the whole graphic area; the other kinds keep the proportions of the input.
  m_bKeepAspect = !(kind == STUDIABLE_PROFILE || kind == STUDIABLE_PROFILE_SERIES);

  // A trial thumbnail tells whether the operator can draw its input at all.
  std::unique_ptr<CDIB> previous = std::move(m_pImageCache);
  const BOOL bShown = m_bShowGraphic;
  // GetLayoutRect gives an empty graphic area while the graphic is hidden, so the flag is on
  // during the trial. The earlier image was moved out beforehand because RebuildThumbnail drops
  // the cache; image and flag are both put back afterwards.
  m_bShowGraphic = TRUE;
  RebuildThumbnail();
  std::unique_ptr<CDIB> trial = std::move(m_pImageCache);
  m_pImageCache = std::move(previous);
  m_bShowGraphic = bShown;
  if (kind != 0 && trial) {
    m_bGraphicAvailable = TRUE;
    static constexpr int kToolbars[6] = {0, kToolbarProfile, kToolbarSurface, kToolbarBinary, kToolbarProfileSeries,
                                         kToolbarSurfaceSeries};
    m_nToolbarId = kToolbars[kind];
    if (kind == STUDIABLE_PROFILE || kind == STUDIABLE_PROFILE_SERIES) m_bGraphLayout = TRUE;
  } else {
    m_bGraphicAvailable = FALSE;
    m_bShowGraphic = FALSE;
    m_bShowText = TRUE;
    m_nToolbarId = kToolbarText;
  }
  // A frame with both areas hidden would be blank, so the text comes on. Button mode shows neither
  // area and is left alone.
  if (m_nDisplayMode != 1 && !m_bShowGraphic) m_bShowText = TRUE;
  // An operator that re-runs during a drag must not take the shapes from under the mouse.
  if (GetInteractionMode() == 0) {
    DeleteSnakes();
    TakeOperatorSnakes();
  }
  // Comes after the show flags are settled, as the text is measured for the area they leave it. It
  // also renews the thumbnail when the graphic is shown.
  BuildDescriptionText();
  // The thumbnail is new: the first drawing need not make it again.
  if (m_bShowGraphic && m_pImageCache) m_nRedrawState = REDRAW_NONE;
  m_bHeightLocked = m_bShowText && !m_bShowGraphic;
  // A frame made showing one area remembers the graphic it would have with both, for the show commands.
  if (m_rcFullGraphic.IsRectEmpty() && !(m_bShowGraphic && m_bShowText) && m_nDisplayMode != 1) {
    const BOOL g = m_bShowGraphic, t = m_bShowText;
    // Both areas are switched on just to measure the split. With a 200 by 100 frame, margins of 5
    // and text 30 high, the graphic gets 60 and the text 30. The flags are then restored, and the
    // height becomes 5 + 5 + 30 = 40 for text alone, or 70 for the graphic alone.
    m_bShowGraphic = m_bShowText = TRUE;
    GetLayoutRect(&m_rcFullGraphic, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, 0, 1, FALSE);
    CRect text;
    GetLayoutRect(&text, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, 0, 2, TRUE);
    m_bShowGraphic = g;
    m_bShowText = t;
    const int h = m_nMarginTop + m_nMarginBottom + (m_bShowGraphic ? m_rcFullGraphic.Height() : 0) +
                  (m_bShowText ? text.Height() : 0);
    ResizeToContent(CRect(m_rect.left, m_rect.top, m_rect.right, m_rect.top + h));
    m_nRedrawState = REDRAW_RECOMPUTE;
  }
  return TRUE;
}

// ---- layout ----

CRect* CGraphicOperatorHistoryReserve::GetLayoutRect(CRect* pOut, int left, int top, int right, int bottom,
                                                     short nFrom, short nTo, BOOL bFit) const {
  // The codes are 0 for the frame, 1 for the graphic and 2 for the text. Supported conversions are
  // 0 to 1, 0 to 2 and 1 to 0; any other pair gives an empty rectangle. Results are in the
  // coordinates of the edges passed in.
  if (!pOut) return nullptr;
  // The text block counts whether or not it is shown, so that the show commands can give its band
  // back to the frame.
  const bool bText = m_pListText && m_bShowParameters;
  const int W = bText ? m_pListText->GetWidth() : 0, H = bText ? m_pListText->GetHeight() : 0;
  const CRect inner(left + m_nMarginLeft, top + m_nMarginTop, right - m_nMarginRight, bottom - m_nMarginBottom);
  CRect r(0, 0, 0, 0);
  if (nFrom == 0 && nTo == 2) {
    // With the graphic shown, the text takes a band of its own height at the bottom. Alone, it
    // gets the whole inner area if bFit is set, else its measured size from the top left corner.
    if (m_bShowGraphic) r = CRect(inner.left, inner.bottom - H, inner.right, inner.bottom);
    else if (!bFit) r = CRect(inner.left, inner.top, inner.left + W, inner.top + H);
    else r = inner;
  } else if (nFrom == 0 && nTo == 1) {
    if (m_bShowGraphic) r = m_bShowText ? CRect(inner.left, inner.top, inner.right, inner.bottom - H) : inner;
  } else if (nFrom == 1 && nTo == 0) {
    // Reverses the case where graphic and text are both shown: a graphic of (5, 5, 195, 65) with
    // margins of 5 and text 30 high gives the frame (0, 0, 200, 100).
    r = CRect(left - m_nMarginLeft, top - m_nMarginTop, right + m_nMarginRight, bottom + m_nMarginBottom + H);
  }
  *pOut = r;
  return pOut;
}

CRect* CGraphicOperatorHistoryReserve::GetFrameRectFromGraph(CRect* pOut, const CRect& graph, const CRect& text) const {
  if (!pOut) return nullptr;
  CRect r = text;
  if (m_bShowGraphic) {
    r = graph;
    r.bottom += text.Height();
  }
  // Margins go on first and the minimum is applied to the result. A frame that is too small grows
  // to the right and downwards, so its top left corner stays put.
  r = CRect(r.left - m_nMarginLeft, r.top - m_nMarginTop, r.right + m_nMarginRight, r.bottom + m_nMarginBottom);
  if (r.Height() < GetMinHeight()) r.bottom = r.top + GetMinHeight();
  if (r.Width() < GetMinWidth()) r.right = r.left + GetMinWidth();
  *pOut = r;
  return pOut;
}

CRect CGraphicOperatorHistoryReserve::GetTextRect(BOOL bFit) const {
  CRect r;
  GetLayoutRect(&r, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, 0, 2, bFit);
  return r;
}

// The area the shapes are laid on. It must be fitted just as in RebuildThumbnail, or the shapes
// would no longer lie on the matching places of the image.
CRect CGraphicOperatorHistoryReserve::GetFittedGraphicRect() const {
  CRect r;
  GetLayoutRect(&r, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, 0, 1, FALSE);
  return m_bKeepAspect ? FitToInput(r) : r;
}

CRect CGraphicOperatorHistoryReserve::FitToInput(const CRect& graphic) const {
  const int kind = GetInputKind();
  // Mode -1 leaves the area unfitted, mode 0 takes the proportions from the point counts, and
  // other modes take them from the lengths in millimetres. Inputs other than surfaces, binary
  // images and surface series keep the full area.
  if (m_nNormalizationMode == -1 ||
      (kind != STUDIABLE_SURFACE && kind != STUDIABLE_BINARY_IMAGE && kind != STUDIABLE_SURFACE_SERIES))
    return graphic;
  const CKXObject* m = GetMatrix();
  if (!m) m = GetInputStudiable();
  double k = 1;
  if (m_nNormalizationMode == 0) {
    const double ny = static_cast<double>(StudiableGetAxisPointCount(m, AXIS_Y));
    k = ny > 0 ? static_cast<double>(StudiableGetAxisPointCount(m, AXIS_X)) / ny : 1;
  } else {
    const double y = StudiableGetYLengthMm(m);
    k = y > 0 ? StudiableGetXLengthMm(m) / y : 1;
  }
  // Written as a negated test so that a NaN ratio is caught along with zero and negative ones.
  if (!(k > 0) || !std::isfinite(k)) return graphic;
  CRect r = graphic;
  const double w = r.Width(), h = r.Height();
  if (h <= 0 || w <= 0) return r;
  // k is width over height of the input. In a 200 by 100 area, k = 1 trims 50 from the left and
  // the right, leaving 100 by 100; k = 4 trims 25 from top and bottom, leaving 200 by 50. Equal
  // trimming keeps the result centred.
  if (k < w / h) {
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

int CGraphicOperatorHistoryReserve::GetMinWidth() const {
  // The 3 extra pixels must agree with those SetRect adds to the button size.
  if (m_nDisplayMode == 1) return m_nButtonWidth + 3;
  return m_bShowGraphic ? 50 : 30;
}

int CGraphicOperatorHistoryReserve::GetMinHeight() const {
  if (m_nDisplayMode == 1) return m_nButtonHeight + 3;
  // Text 30 high with margins of 5 needs 40, and 60 with a graphic above it. The 20 added for the
  // graphic keeps a strip of it visible however tall the text is.
  if (m_pListText && m_bShowParameters)
    return std::max(20, m_pListText->GetHeight() + m_nMarginTop + m_nMarginBottom) + (m_bShowGraphic ? 20 : 0);
  return m_bShowGraphic ? 50 : 20;
}

void CGraphicOperatorHistoryReserve::SetRect(const CRect& rect) {
  CRect r = rect;
  // In button mode only the position of the request counts; the size comes from the button as
  // DoDrawings last measured it. Until a first drawing on screen has given a size, the request is
  // used as it is.
  if (m_nDisplayMode == 1 && m_nButtonWidth > 0 && m_nButtonHeight > 0)
    r = CRect(rect.left, rect.top, rect.left + m_nButtonWidth + 3, rect.top + m_nButtonHeight + 3);
  CMetrologyReserve::SetRect(r);
  UpdateSnakeLimits();
}

void CGraphicOperatorHistoryReserve::UpdateSnakeLimits() {
  const COperator* op = GetOperator();
  if (!op || !m_pInteraction || !op->IsInteractive()) return;
  const CRect g = GetFittedGraphicRect();
  // Only the leading shapes, those the operator counts as editable, are moved here, and never more
  // than the array holds. DoDrawings places the whole list when it paints.
  const INT_PTR n = std::min<INT_PTR>(op->GetEditableSnakeCount(), m_Snakes.GetSize());
  for (INT_PTR i = 0; i < n; ++i)
    if (CSnake* s = m_Snakes[i]) {
      s->SetLimits(g);
      s->UpdateDevicePoints();
      s->UpdateBounds();
    }
}

// ---- thumbnail and text ----

void CGraphicOperatorHistoryReserve::RebuildThumbnail() {
  // Dropped first, so that an early return or an input with no thumbnail leaves the cache empty.
  // InitReserve reads an empty cache as "cannot be drawn".
  m_pImageCache.reset();
  COperator* op = GetOperator();
  if (!m_pDocument || !op) return;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CRect area;
  GetLayoutRect(&area, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, 0, 1, FALSE);
  if (m_bKeepAspect) area = FitToInput(area);
  CBankList* bank = &m_pDocument->m_Bank;
  CDIB* dib = nullptr;
  switch (GetInputKind()) {
    case STUDIABLE_PROFILE: dib = op->MakeProfileThumbnail(bank, &dc, area, m_pPalette, m_nMaskColor); break;
    case STUDIABLE_SURFACE: dib = op->MakeSurfaceThumbnail(bank, area, m_pPalette, m_NMPtsColor); break;
    case STUDIABLE_BINARY_IMAGE: dib = op->MakeBinaryThumbnail(bank, area); break;
    case STUDIABLE_PROFILE_SERIES: dib = op->MakeProfileSeriesThumbnail(bank, &dc, area); break;
    case STUDIABLE_SURFACE_SERIES: {
      // An index from an archive or another series shows the first member.
      auto* s = dynamic_cast<CKXMatrix16Series*>(GetInputStudiable());
      if (s && (m_nSeriesIndex < 0 || m_nSeriesIndex >= s->GetMemberArraySize())) m_nSeriesIndex = 0;
      dib = op->MakeSurfaceSeriesThumbnail(bank, m_nSeriesIndex, area, m_pPalette, m_NMPtsColor);
      break;
    }
    default: break;
  }
  // The cache takes ownership of the image, and a null result simply leaves it empty.
  m_pImageCache.reset(dib);
}

void CGraphicOperatorHistoryReserve::BuildDescriptionText() {
  COperator* op = GetOperator();
  if (!op || m_Descriptors.GetSize() == 0 || !m_Descriptors[0]) return;
  CDisplayedValueDescriptor& d = *m_Descriptors[0];
  const CString text = op->GetDescription(2, GetNodeStudiable());
  // The default alignment must not overwrite one that ExchangeSettings loaded from the user's
  // settings.
  if (!m_bStyleLoaded) d.m_Style.m_nHorzAlign = 2;
  const int id = d.m_nNameStringId;
  if (m_pListText) {
    CListText& list = *m_pListText;
    std::vector<CString> lines;
    int start = 0;
    for (int i = 0; i < text.GetLength(); ++i)
      if (text[i] == u'\n') {
        lines.push_back(text.Mid(start, i - start));
        start = i + 1;
      }
    // The rest after the last line break is added even if empty, so there is at least one line:
    // "a\nb" gives two, and "a\n" gives "a" and an empty one.
    lines.push_back(text.Mid(start));
    const bool bOne = lines.size() == 1;
    // Taken before the resize, to tell new lines from old ones. If there were none before, there
    // is no user format to copy and the loop below does not run.
    const int before = list.GetLineCount();
    list.SetLineCount(1, static_cast<int>(lines.size()), TRUE);
    // New lines take the style the user gave the first one.
    for (int l = std::max(before, 1); l < list.GetLineCount() && before > 0; ++l)
      if (CTabLineFormat* f = list.GetFormat(l)) *f = *list.GetFormat(0);
    // A single line follows the alignment of the style; several lines use the fixed alignment 2.
    for (size_t i = 0; i < lines.size(); ++i)
      list.SetCell(0, static_cast<int>(i), id, lines[i], bOne ? d.m_Style.m_nHorzAlign : 2, 2);
    for (int l = 0; l < list.GetLineCount(); ++l)
      if (CTabLineFormat* f = list.GetFormat(l))
        for (int c = 0; c < f->GetCount(); ++c) f->GetEntry(c)->nFontColor = m_nTextColor;
    if (m_bStyleLoaded) list.CopyValueStyles({TValueStyleRef{id, &d.m_Style}});
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    if (!m_bShowGraphic) list.MeasureExtent(&screen, FALSE, kSummaryUnlimited);
    list.MeasureExtent(&screen, FALSE, GetTextRect(TRUE));
  }
  // Left until the text is measured, because the graphic area is what remains above the text when
  // both are shown.
  if (m_bShowGraphic) RebuildThumbnail();
}

// ---- drawing ----

CString CGraphicOperatorHistoryReserve::GetButtonCaption() const {
  const COperator* op = GetOperator();
  // The spaces pad the caption at both ends. Without an operator only this padding is left.
  return CString(u"  ") + (op ? op->GetDescription(1, GetNodeStudiable()) : CString()) + u"  ";
}

void CGraphicOperatorHistoryReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect frame(left, top, right, bottom), graphic, shapes, text;
  GetLayoutRect(&graphic, left, top, right, bottom, 0, 1, FALSE);
  // Keeps the unscaled area. The printing branch scales only frame, graphic and text, and the
  // shapes are given this rectangle rather than the scaled one.
  shapes = graphic;
  GetLayoutRect(&text, left, top, right, bottom, 0, 2, TRUE);
  if (!GetOperator()) return;
  // Each way out after this point must restore the saved state, including the early return for
  // frames that are not printable.
  const int saved = pDC->SaveDC();
  int line = 1;
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) {
      pDC->RestoreDC(saved);
      return;
    }
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    graphic = ScaleRectToDeviceDpi(pDC, graphic.left, graphic.top, graphic.right, graphic.bottom);
    text = ScaleRectToDeviceDpi(pDC, text.left, text.top, text.right, text.bottom);
    line = ScaleYToDeviceDpi(pDC, 1);
  }
  if (m_bKeepAspect) {
    graphic = FitToInput(graphic);
    shapes = FitToInput(shapes);
  }
  if (m_nDisplayMode == 0 && m_BkColor != kNoColourEntry) {
    const COLORREF bk = GetStandardColor(m_BkColor);
    // In the graph layout the background goes into four bands around the graphic, above, below,
    // left and right, and leaves the graphic itself unpainted. Otherwise the whole frame is
    // filled.
    if (m_bGraphLayout && m_bShowGraphic) {
      pDC->FillSolidRect(frame.left, frame.top, frame.Width(), graphic.top - frame.top, bk);
      pDC->FillSolidRect(frame.left, graphic.bottom, frame.Width(), frame.bottom - graphic.bottom, bk);
      pDC->FillSolidRect(frame.left, graphic.top, graphic.left - frame.left, graphic.Height(), bk);
      pDC->FillSolidRect(graphic.right, graphic.top, frame.right - graphic.right, graphic.Height(), bk);
    } else {
      pDC->FillSolidRect(&frame, bk);
    }
  }
  if (m_bShowGraphic) {
    // A pending recompute is served here at most once: the state is cleared after the rebuild, so
    // later paints reuse the cached image.
    if (m_nRedrawState == REDRAW_RECOMPUTE || m_nRedrawState == REDRAW_NORMALISATION) {
      RebuildThumbnail();
      m_nRedrawState = REDRAW_NONE;
    }
    if (m_nDisplayMode == 0) {
      if (m_pImageCache)
        m_pImageCache->DrawInRect(pDC, graphic.left, graphic.top, graphic.right, graphic.bottom, 1, nullptr,
                                  m_GraphBkColor == kNoColourEntry, 253, SRCCOPY, COLORONCOLOR);
      // Shapes go on after the image and before the outline, so neither the thumbnail covers them
      // nor they the outline. Their limits are set anew on each paint, since the frame may be
      // drawn at another position.
      for (INT_PTR i = 0; i < m_Snakes.GetSize(); ++i)
        if (CSnake* s = m_Snakes[i]) {
          s->SetLimits(shapes);
          s->UpdateDevicePoints();
          s->UpdateBounds();
          s->Draw(pDC, RECT{0, 0, 0, 0});
        }
      CPen pen(PS_SOLID, line, RGB(0, 0, 0));
      CPen* old = pDC->SelectObject(&pen);
      // The outline runs just outside the image. The right and bottom of a rectangle are already
      // one past its last pixel, so only left and top need the -1.
      pDC->MoveTo(graphic.left - 1, graphic.top - 1);
      pDC->LineTo(graphic.right, graphic.top - 1);
      pDC->LineTo(graphic.right, graphic.bottom);
      pDC->LineTo(graphic.left - 1, graphic.bottom);
      pDC->LineTo(graphic.left - 1, graphic.top - 1);
      // The pen is a local object and must be out of the device context before it is destroyed.
      pDC->SelectObject(old);
    }
  }
  if (m_bShowText && m_nDisplayMode == 0 && m_pListText && m_pListText->GetLineCount() > 0) {
    m_pListText->SetColumnWidth(0, text.Width());
    // The lines share the band equally: 60 high with 3 lines gives 20 each. The line count tested
    // above also keeps this division away from zero.
    m_pListText->SetFirstLineHeight(text.Height() / m_pListText->GetLineCount());
    m_pListText->DrawCentred(pDC, text);
  }
  if (m_nDisplayMode == 1) {
    TReserveButton button;
    button.pWnd = reinterpret_cast<CWnd*>(m_pView);
    button.nPressed = m_bButtonPressed ? 1 : 0;
    button.nMinHeight = kSummaryButtonMinHeight;
    button.bDisabled = FALSE;
    button.nFontSize = kSummaryButtonFontHeight;
    button.strCaption = GetButtonCaption();
    button.nLayout = 1;
    button.rect = frame;
    const CSize size = DrawReserveButton(button, pDC);
    // Only the size on screen is remembered, because SetRect and the minimum sizes work in screen
    // units and a printer's size would distort the frame.
    if (!pDC->IsPrinting()) {
      m_nButtonWidth = size.cx;
      m_nButtonHeight = size.cy;
    }
  }
  pDC->RestoreDC(saved);
}

// ---- clipboard ----

CString CGraphicOperatorHistoryReserve::GetClipboardText() const {
  const COperator* op = GetOperator();
  if (!op) return CString();
  // Form removal has a description form of its own for the clipboard; other operators use the same
  // form as the text block.
  return op->GetDescription(dynamic_cast<const CFormRemovalOperator*>(op) ? 4 : 2, GetNodeStudiable());
}

BOOL CGraphicOperatorHistoryReserve::AddClipboardFormats(COleDataSource* pSource) {
  const auto* op = dynamic_cast<const CFormRemovalOperator*>(GetOperator());
  // Having nothing to add is not a failure: TRUE comes back here as it does after a format was
  // added.
  if (!pSource || !op || op->m_nFormKind != 0) return TRUE;
  const CStringA text(op->GetDescription(5, GetNodeStudiable()));
  // One byte more than the text, so that the terminating zero is copied too.
  const SIZE_T bytes = static_cast<SIZE_T>(text.GetLength()) + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!h) return TRUE;
  std::memcpy(GlobalLock(h), text.GetString(), bytes);
  GlobalUnlock(h);
  // A named format of ours: a fixed number could be another program's registered format.
  static const UINT format = ::RegisterClipboardFormat(u"Quorlands form removal text");
  // From here on the data source owns the memory block, so it must not be freed in this method.
  pSource->CacheGlobalData(static_cast<CLIPFORMAT>(format), h);
  return TRUE;
}

// ---- archive ----

void CGraphicOperatorHistoryReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    // The order from here to the closing bytes must match what the reading part expects for the
    // newest schema. Fields have no names in the archive, so one value moved or left out shifts
    // all that follow.
    ar << static_cast<LONG>(m_bShowGraphic) << static_cast<LONG>(m_bShowText) << static_cast<LONG>(m_nSeriesColor)
       << static_cast<LONG>(m_nGrainsColor) << static_cast<LONG>(m_nImageBackColor);
    WriteSummaryRect(ar, m_rcFullGraphic);
    ar << static_cast<LONG>(m_nReservedValues[0]) << static_cast<LONG>(m_nReservedValues[1])
       << static_cast<LONG>(m_nMaskColor) << static_cast<LONG>(m_nDisplayMode);
    WriteSummaryRect(ar, m_rcSavedFrame);
    for (int v : m_nSavedState) ar << static_cast<LONG>(v);
    ar << static_cast<LONG>(m_nSeriesIndex);
    model_archive::WriteZeros(ar, kSummaryReserveBytes);
    return;
  }
  const UINT schema = ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CMetrologyReserve));
  CMetrologyReserve::Serialize(ar);
  // Schemas up to 4 have a layout of their own, read completely here before returning. Settings
  // that the old form did not hold get fixed values first.
  if (schema <= 4) {
    m_bShowGraphic = FALSE;
    m_bShowText = TRUE;
    m_BkColor = 6;
    m_nTextColor = 0;
    m_CurveColor = 10;
    m_nSeriesColor = 4;
    m_NMPtsColor = 32;
    m_nGrainsColor = 11;
    m_nImageBackColor = 0;
    // The first form kept a shape and a mask of its own: read and dropped.
    if (ReadSummaryLong(ar) != 0) {
      std::unique_ptr<CObject> snake(ar.ReadObject(RUNTIME_CLASS(CSnake)));
      // A null object fails this cast as well, so a set flag with no shape behind it is refused.
      // The smart pointer frees the object in either case.
      if (!dynamic_cast<CSnake*>(snake.get())) AfxThrowArchiveException(CArchiveException::badClass);
    }
    if (schema <= 2 && ReadSummaryLong(ar) != 0) {
      std::unique_ptr<CObject> mask(ar.ReadObject(RUNTIME_CLASS(CMask)));
      if (!dynamic_cast<CMask*>(mask.get())) AfxThrowArchiveException(CArchiveException::badClass);
    }
    // Read only to move past a value that is no longer used; the same goes for the ignored reads
    // below.
    ReadSummaryLong(ar);
    int text = static_cast<int>(ReadSummaryLong(ar)), back = static_cast<int>(ReadSummaryLong(ar));
    // The old form numbered its colours differently, so both indices are translated before they
    // reach the members.
    RemapLegacyColorIndex(text);
    RemapLegacyColorIndex(back);
    m_nTextColor = text;
    m_BkColor = m_GraphBkColor = back;
    CString ignored;
    ar >> ignored;
    ReadSummaryLong(ar);
    if (schema >= 2) ReadSummaryLong(ar);
    if (schema >= 4) model_archive::SkipBytes(ar, kSummaryReserveBytes, CArchiveException::endOfFile);
    EnforceMinimumSize();
    return;
  }
  m_bShowGraphic = ReadSummaryLong(ar) != 0;
  m_bShowText = ReadSummaryLong(ar) != 0;
  // Schemas 5 to 13 stored four colours where schema 14 stores only the series colour. For these
  // older records m_nSeriesColor keeps the value it already has.
  if (schema <= 13) {
    m_BkColor = m_GraphBkColor = static_cast<int>(ReadSummaryLong(ar));
    m_nTextColor = static_cast<int>(ReadSummaryLong(ar));
    m_CurveColor = static_cast<int>(ReadSummaryLong(ar));
    m_NMPtsColor = static_cast<int>(ReadSummaryLong(ar));
  } else {
    m_nSeriesColor = static_cast<int>(ReadSummaryLong(ar));
  }
  m_nGrainsColor = static_cast<int>(ReadSummaryLong(ar));
  m_nImageBackColor = static_cast<int>(ReadSummaryLong(ar));
  // Fields came in step by step. One that is newer than the record is not read and keeps its
  // present value, so the tests must stay in ascending order of storage.
  if (schema >= 10) {
    ReadSummaryRect(ar, m_rcFullGraphic);
    m_nReservedValues[0] = static_cast<int>(ReadSummaryLong(ar));
    m_nReservedValues[1] = static_cast<int>(ReadSummaryLong(ar));
  }
  if (schema >= 11) m_nMaskColor = static_cast<int>(ReadSummaryLong(ar));
  if (schema >= 12) {
    const LONG mode = ReadSummaryLong(ar);
    // Only 0, the normal frame, and 1, the button, are drawn; any other value marks the record as
    // damaged.
    if (mode < 0 || mode > 1) AfxThrowArchiveException(CArchiveException::badIndex);
    m_nDisplayMode = static_cast<int>(mode);
    ReadSummaryRect(ar, m_rcSavedFrame);
    for (int& v : m_nSavedState) v = static_cast<int>(ReadSummaryLong(ar));
  }
  // Taken unchecked, as the series may not be at hand yet. RebuildThumbnail sets an index that
  // does not fit back to 0.
  if (schema >= 13) m_nSeriesIndex = static_cast<int>(ReadSummaryLong(ar));
  model_archive::SkipBytes(ar, kSummaryReserveBytes, CArchiveException::endOfFile);
}

// ---- settings ----

void CGraphicOperatorHistoryReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  // Saving and loading must derive the key in the same way, or settings written by one would not
  // be found by the other.
  SaveSettingsOf(*this, TRUE, GetSettingsKey(bFullPath, strProfile));
}

BOOL CGraphicOperatorHistoryReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return LoadSettingsOf(*this, TRUE, GetSettingsKey(bFullPath, strProfile));
}

BOOL CGraphicOperatorHistoryReserve::ExchangeSettings(CSettingsExchange& x) {
  // The frame's own settings stand without those of the metrology frame under them.
  CMetrologyReserve::ExchangeSettings(x);
  // The base settings have been exchanged by now, even if FALSE is returned because the frame's
  // own entries are absent.
  if (!x.Has(u"m_nSeriesColor")) return FALSE;
  x.Colour(u"m_nSeriesColor", m_nSeriesColor, 4, kMaxFrameColorIndex);
  x.Bool(u"m_bShowText", m_bShowText, 1);
  // Skipped when the input cannot be drawn, so stored settings cannot switch on a graphic that
  // InitReserve has ruled out. The current value serves as the default.
  if (m_bGraphicAvailable) x.Bool(u"m_bShowGraphic", m_bShowGraphic, m_bShowGraphic);
  x.Colour(u"m_nMaskColor", m_nMaskColor, 34, kMaxFrameColorIndex);
  if (x.IsSaving()) return TRUE;
  const CString key = x.Key();
  // The text style the user gave the description last.
  if (m_Descriptors.GetSize() > 0 && m_Descriptors[0]) {
    CDisplayedValueDescriptor& d = *m_Descriptors[0];
    // A throwaway text block of one cell reads the stored formats and passes the style to the
    // descriptor. The frame's own list is left untouched until BuildDescriptionText applies the
    // style.
    CListText block;
    block.SetLineCount(1, 1, FALSE);
    block.LoadFormats(key);
    block.StoreStylesInValues({TValueStyleRef{d.m_nNameStringId, &d.m_Style}});
    int id = -1;
    CStyleDescriptor first;
    if (block.GetCellStyle(0, 0, id, first)) d.m_Style.m_nHorzAlign = first.m_nHorzAlign;
    d.m_Style.m_nVertAlign = 2;
    // Tells BuildDescriptionText to keep this alignment and to copy the loaded style to the list.
    m_bStyleLoaded = TRUE;
  }
  return TRUE;
}
