/*
 * Builds and draws two morphological envelopes around a one-row profile, a closing above and an
 * opening below, with the area between them registered as a document result. InitReserve sets the
 * order everything relies on: the list of element sizes comes from the profile, then an index into
 * it is settled, then ComputeEnvelopes fills the two matrices and the area that drawing and
 * caption read. Only colours, element type and size index are kept in settings and archives;
 * envelopes, sizes and area are derived again from the profile. Editing the element reruns
 * ComputeEnvelopes, while a colour pick leaves the envelopes as they are.
 */
#include "MorphologicalEnvelopeReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "Axis.h"
#include "BankItem.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DifferenceVolume.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "Morphology.h"
#include "MorphoSizeElementDlg.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "Placeholders.h"
#include "ProfileAccess.h"
#include "ProfilePlots.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "Units.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CMorphologicalEnvelopeReserve, CProfileReserve, VERSIONABLE_SCHEMA | 1)

namespace morpho_envelope {

constexpr int kMaxColour = 42;
constexpr int kNoColour = 7;  // a curve or area of this colour is not drawn
// Spare bytes written as zeros after the fields and skipped on loading; another length would no
// longer match archives already written.
constexpr int kReserveBytes = 64;


// Must accept exactly the ids listed in OnCommand, which looks the pending id up there and uses
// the position found without checking it.
bool IsColourCommand(UINT nID) {
  return nID == ID_STUDY_CURVE_COLOR || nID == ID_ENVELOPE_SUP_COLOR || nID == ID_ENVELOPE_SUP_AREA_COLOR ||
         nID == ID_ENVELOPE_INF_COLOR || nID == ID_ENVELOPE_INF_AREA_COLOR;
}

// A unit without a positive factor counts as 1, so sizes on an axis that is no length pass through
// unscaled.
double UnitFactor(const CString& strUnit) {
  const double f = UnitToMillimetreFactor(strUnit);
  return f > 0 ? f : 1.0;
}

// The graph's columns of the samples, as the curves are drawn.
struct TColumns {
  // The display window w0..w1 is stretched over the full pixel width, and x0 shifts sample w0 onto
  // the left edge. For a graph from 100 to 299 and a window of 50 to 100, p is 200 / 50 = 4 and x0
  // is 100 - 200 = -100, so sample 50 falls on column 100 and sample 75 on column 200. With an
  // empty window p and x0 stay 0; callers can test w1 <= w0.
  TColumns(const CKXMatrix16* m, const CRect& rc) {
    GetProfileDisplayWindow(m, w0, w1);
    if (w1 <= w0) return;
    p = (rc.right - rc.left + 1.0) / (w1 - w0);
    x0 = SaturatedLong(std::floor(rc.left - w0 * p + 0.5));
  }
  LONG operator()(long long i) const { return RoundToLong(i * p) + x0; }
  int w0 = 0, w1 = 0;
  double p = 0;
  LONG x0 = 0;
};

// The columns of the measured runs of points, the whole graph high.
void MeasuredRegion(const CKXMatrix16* m, const CRect& graph, CRgn& rgn) {
  // CombineRgn needs a region that already exists, so the union starts from an empty one.
  rgn.CreateRectRgn(0, 0, 0, 0);
  const TColumns X(m, graph);
  const CMask* mask = m->GetMask();
  const int nx = m->GetNx();
  for (int i = 0; i < nx;) {
    if (mask && mask->Cell(i, 0) == MASK_NOT_MEASURED) {
      ++i;
      continue;
    }
    // Extends the run to its last measured point. With points 0 to 2 and 4 measured and 3 not, the
    // runs are 0..2 and 4..4; without a mask one run spans the whole profile.
    int j = i;
    while (j + 1 < nx && (!mask || mask->Cell(j + 1, 0) != MASK_NOT_MEASURED)) ++j;
    CRgn run;
    // A GDI region leaves out its right and bottom edges; the added 1 keeps the run's last column
    // and the graph's last row.
    run.CreateRectRgn(X(i), graph.top, X(j) + 1, graph.bottom + 1);
    rgn.CombineRgn(&rgn, &run, RGN_OR);
    i = j + 1;
  }
}

}  // namespace morpho_envelope

namespace me = morpho_envelope;

// Walks the profile forwards and the envelope backwards so that the polygon closes on itself:
// three samples give P0 P1 P2 E2 E1 E0. Null arguments, differing sample counts or an empty
// display window give an empty outline, which the caller has to expect.
std::vector<POINT> EnvelopeAreaOutline(const CKXMatrix16* pProfile, const CKXMatrix16* pEnvelope,
                                       const CZAxisDisplayPrefs* pPrefs, const CRect& graph) {
  std::vector<POINT> points;
  if (!pProfile || !pEnvelope || !pPrefs || pProfile->GetNx() != pEnvelope->GetNx()) return points;
  const me::TColumns X(pProfile, graph);
  if (X.w1 <= X.w0) return points;
  double scale = 0, offset = 0;
  // One mapping, taken from the profile, places both curves, so the envelope's samples must be on
  // the profile's own scale.
  pPrefs->ComputeSampleMapping(pProfile, graph.bottom, graph.top, scale, offset);
  auto Y = [&](const CKXMatrix16* m, int i) {
    // Heights beyond the displayed range are held at the graph's edge, so the area never runs
    // above or below the graph.
    return std::clamp<LONG>(RoundToLong(m->At(i, 0) * scale + offset), graph.top, graph.bottom);
  };
  const int nx = pProfile->GetNx();
  points.reserve(2 * static_cast<size_t>(nx));
  for (int i = 0; i < nx; ++i) points.push_back(POINT{X(i), Y(pProfile, i)});
  for (int i = nx - 1; i >= 0; --i) points.push_back(POINT{X(i), Y(pEnvelope, i)});
  return points;
}

CReserve* NewMorphologicalEnvelopeReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CMorphologicalEnvelopeReserve(pView, rect, nBankPosition);
}

CMorphologicalEnvelopeReserve::CMorphologicalEnvelopeReserve() { InitEnvelopeDefaults(); }

CMorphologicalEnvelopeReserve::CMorphologicalEnvelopeReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitEnvelopeDefaults();
}

CMorphologicalEnvelopeReserve::CMorphologicalEnvelopeReserve(const CMorphologicalEnvelopeReserve& o)
    : CStudyFrameOf(o) {
  // The envelopes are not copied. Type and size index have to be in place before InitReserve,
  // which computes this frame's own envelopes from them; an index still at -1 would be replaced by
  // the default choice.
  InitEnvelopeDefaults();
  SupEnvelopeColor = o.SupEnvelopeColor;
  InfEnvelopeColor = o.InfEnvelopeColor;
  SupAreaColor = o.SupAreaColor;
  InfAreaColor = o.InfAreaColor;
  nTypeElement = o.nTypeElement;
  m_nSizeIndex = o.m_nSizeIndex;
  InitReserve();
}

CMorphologicalEnvelopeReserve::~CMorphologicalEnvelopeReserve() = default;

// Every constructor calls this, as m_dEnclosedArea has no initial value of its own in the class.
void CMorphologicalEnvelopeReserve::InitEnvelopeDefaults() {
  SetStudyFrameKind(*this, IDR_MORPHO_ENVELOPE_TOOLBAR, IDS_GRAPHICAL_PARAMETER_SECTION, 0);
  m_nMarginRight = 50;
  m_dEnclosedArea = NO_VALUE;
}

// Null unless the studiable is a matrix of exactly one row; the other methods take null as nothing
// to work on.
const CKXMatrix16* CMorphologicalEnvelopeReserve::BoundProfile() const {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  return m && m->GetNy() == 1 ? m : nullptr;
}

std::vector<double> CMorphologicalEnvelopeReserve::BuildElementSizes(const CKXMatrix16* p) {
  std::vector<double> sizes;
  if (!p || p->GetNx() < 2) return sizes;
  const double s = p->GetStepInLengthUnits(AXIS_X);
  const double L = s * (p->GetNx() - 1);
  // The negated comparisons also turn away a step or length that is not a number.
  if (!(s > 0) || !std::isfinite(L) || !(4 * L > 3 * s)) return sizes;
  double d = 4 * L;
  do {
    // Sizes run from largest to smallest. For 1001 points at a step of 0.001 the length is 1, so d
    // starts at 4 and gives 2, then 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01 and 0.005; the next half,
    // 0.0025, is not above three steps and ends the list.
    const double c = FloorTo125Series(d);
    if (!(c > 0)) break;
    sizes.push_back(c);
    d = c / 2;
  } while (d > 3 * s);
  return sizes;
}

// Whatever the stored index holds, the result is either -1 for an empty list or a valid position,
// so callers index the list after testing only for a negative value. The stored index itself is
// left alone.
int CMorphologicalEnvelopeReserve::UsedSizeIndex() const {
  if (m_ElementSizes.empty()) return -1;
  // an index past the list (a stored one on a shorter profile) takes its last size
  if (m_nSizeIndex < 0 || m_nSizeIndex >= static_cast<int>(m_ElementSizes.size()))
    return static_cast<int>(m_ElementSizes.size()) - 1;
  return m_nSizeIndex;
}

BOOL CMorphologicalEnvelopeReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_bAxesUpToDate = FALSE;
  const CKXMatrix16* p = BoundProfile();
  if (!p) return FALSE;
  m_ElementSizes = BuildElementSizes(p);
  // -1 means no size chosen yet. The fourth size is taken, 0.2 in a list of 2, 1, 0.5, 0.2 and so
  // on, or the largest when the list has three sizes or fewer.
  if (m_nSizeIndex == -1) m_nSizeIndex = m_ElementSizes.size() <= 3 ? 0 : 3;
  if (!ComputeEnvelopes(p)) return FALSE;
  InitZDisplayFromStudiable();
  UpdateAxes();
  return TRUE;
}

BOOL CMorphologicalEnvelopeReserve::ComputeEnvelopes(const CKXMatrix16* p) {
  CWaitCursor wait;
  // The old results go first, so a failure further down cannot leave envelopes or an area
  // belonging to the previous element.
  m_pUpperEnvelope.reset();
  m_pLowerEnvelope.reset();
  m_dEnclosedArea = NO_VALUE;
  const int index = UsedSizeIndex();
  const double s = p ? p->GetStepInLengthUnits(AXIS_X) : 0;
  if (p && index >= 0 && s > 0) {
    const double size = m_ElementSizes[static_cast<size_t>(index)];
    int n = SaturatedRound(size / s);
    // The segment needs an odd number of points to have a centre sample: a size of 0.2 at a step
    // of 0.001 gives 200, raised to 201.
    if (n % 2 == 0) ++n;
    if (nTypeElement != 0) {
      std::unique_ptr<LONG[]> element;
      int points = 0;
      // The disk is built from the size scaled by the unit's millimetre factor, not from the point
      // count n. If it cannot be built both envelopes stay null and the method returns 0.
      if (BuildDiskStructuringElement(p, size * me::UnitFactor(p->GetLengthUnit(AXIS_X)), element, points)) {
        m_pUpperEnvelope = BallClosing(p, element.get(), points, 1, FALSE);
        m_pLowerEnvelope = BallOpening(p, element.get(), points, 1, FALSE);
      }
    } else {
      m_pUpperEnvelope = FlatClosing(p, n, 1, FALSE);
      m_pLowerEnvelope = FlatOpening(p, n, 1, FALSE);
    }
    if (const CMask* mask = p->GetMask()) {
      // Each envelope gets a mask of its own, so that the profile's non-measured points are
      // non-measured in the envelopes too.
      if (m_pUpperEnvelope) m_pUpperEnvelope->SetMask(new CMask(*mask));
      if (m_pLowerEnvelope) m_pLowerEnvelope->SetMask(new CMask(*mask));
    }
    if (m_pUpperEnvelope && m_pLowerEnvelope) {
      const double area = ComputeAbsoluteDifferenceVolume(m_pUpperEnvelope.get(), m_pLowerEnvelope.get());
      // The ratio is the number of X length units in a millimetre, squared because it scales an
      // area. With a step of 0.5 µm it is 0.5 / 0.0005 = 1000, so 0.002 becomes 2000. NO_VALUE is
      // a marker and must not be scaled.
      const double ratio = s / p->GetStepMm(AXIS_X);
      m_dEnclosedArea = IsNoValue(area) ? area : area * ratio * ratio;
    }
  }
  // Reached on failure as well, so the result then holds NO_VALUE instead of the former area.
  RegisterArea();
  // a list too short for any element leaves the frame with its profile alone
  return index < 0 || (m_pUpperEnvelope && m_pLowerEnvelope);
}

void CMorphologicalEnvelopeReserve::RegisterArea() {
  CResultManager* results = m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
  const CKXMatrix16* p = BoundProfile();
  if (!results || !p) return;
  // The three calls belong together in this order: this frame's results are marked stale, the
  // current one is added anew, and those still stale are purged.
  results->MarkResultsStale(m_nReserveId);
  results->AddResult(m_nReserveId, LoadStringById(IDS_ENCLOSED_AREA), p->GetLengthUnit(AXIS_X) + u"2", m_dEnclosedArea,
                     CString());
  results->PurgeStaleResults(m_nReserveId);
}

// Empty without a profile or a usable size. The area is left out while it is NO_VALUE, so the
// element can be named alone.
CString CMorphologicalEnvelopeReserve::GetCaption() const {
  const CKXMatrix16* p = BoundProfile();
  const int index = UsedSizeIndex();
  if (!p || index < 0) return CString();
  const CString unit = p->GetLengthUnit(AXIS_X);
  CString text;
  text.Format(LoadStringById(nTypeElement ? IDS_ELEMENT_CIRCLE_CAPTION : IDS_ELEMENT_SEGMENT_CAPTION),
              FormatNumberWithPrefs(m_ElementSizes[static_cast<size_t>(index)]).GetString(), unit.GetString());
  if (!IsNoValue(m_dEnclosedArea))
    text += u", " + LoadStringById(IDS_ENCLOSED_AREA) + u": " + FormatNumberWithPrefs(m_dEnclosedArea) + u" " + unit +
            u"2";
  return SubstituteMicroSign(text);
}

// ---- commands ----

BOOL CMorphologicalEnvelopeReserve::BuildContextMenu() {
  if (!CProfileReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {ID_STUDY_FILL_COLOR, ID_STUDY_CURVE_COLOR, ID_STUDY_WITH_AXIS, ID_STUDY_DIMENSIONS,
                  ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED})
    DeleteMenuCommand(menu, id);
  // The curve colour, deleted above, comes back here at the head of the five colour popups. The
  // position advances only when a popup was created, so they stay consecutive: with the text
  // colour at 4 they take 5 to 9.
  int at = menu.FindPosition(ID_STUDY_TEXT_COLOR);
  if (at >= 0)
    for (UINT id : {ID_STUDY_CURVE_COLOR, ID_ENVELOPE_SUP_COLOR, ID_ENVELOPE_SUP_AREA_COLOR, ID_ENVELOPE_INF_COLOR,
                    ID_ENVELOPE_INF_AREA_COLOR})
      if (CKXColorMenu* c = NewStudyColourMenu(FALSE, id))
        menu.InsertPopup(static_cast<UINT>(++at), MF_BYPOSITION, c, KXMenuTextFromResource(id));
  // Positions are looked up afresh after each group, since every insertion shifts the entries
  // below it.
  at = menu.FindPosition(ID_STUDY_BACKGROUND_COLOR);
  if (at >= 0) menu.InsertTextItem(static_cast<UINT>(at + 1), MF_BYPOSITION | MF_SEPARATOR, 0);
  at = menu.FindPosition(ID_STUDY_FIXED_SCALE);
  if (at >= 0) {
    menu.InsertTextItem(static_cast<UINT>(at + 1), MF_BYPOSITION | MF_SEPARATOR, 0);
    menu.InsertTextItem(static_cast<UINT>(at + 2), MF_BYPOSITION, ID_ENVELOPE_ELEMENT);
  } else {
    menu.AppendTextItem(MF_SEPARATOR);
    menu.AppendTextItem(0, ID_ENVELOPE_ELEMENT);
  }
  // The deletions and inserted separators can leave two side by side.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CMorphologicalEnvelopeReserve::OnCommand(UINT nID) {
  if (!BoundProfile()) return FALSE;
  BOOL done = FALSE;
  // Choosing a colour takes two commands: the first opens the popup, the second carries the pick
  // and is matched to its colour through the pending command. A pick pending for some other
  // command goes on to the base class.
  if (me::IsColourCommand(nID)) {
    TrackColourPopup(nID);
  } else if (nID == ID_ENVELOPE_ELEMENT) {
    done = EditElement();
  } else if (IsColourPick(nID) && me::IsColourCommand(m_nPendingFillInCommand)) {
    // The two arrays run in parallel; a new colour needs its entry at the same place in both, and
    // in IsColourCommand.
    int* colours[] = {&m_CurveColor, &SupEnvelopeColor, &SupAreaColor, &InfEnvelopeColor, &InfAreaColor};
    const UINT ids[] = {ID_STUDY_CURVE_COLOR, ID_ENVELOPE_SUP_COLOR, ID_ENVELOPE_SUP_AREA_COLOR, ID_ENVELOPE_INF_COLOR,
                        ID_ENVELOPE_INF_AREA_COLOR};
    int& colour = *colours[std::find(std::begin(ids), std::end(ids), m_nPendingFillInCommand) - std::begin(ids)];
    // here index 7 is a choice: it hides the curve or the area
    done = AfterColourPick(TakeColourPick(nID, colour, me::kMaxColour, FALSE));
  } else {
    done = CProfileReserve::OnCommand(nID);
  }
  if (done) ApplyAxisStyle();
  return done;
}

void CMorphologicalEnvelopeReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  // The index stays negative for an entry that is not one colour of a popup, and then no check
  // mark is set. The curve colour has no case here and is left to the base class.
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  if (!BoundProfile()) return;
  switch (id) {
    case ID_ENVELOPE_SUP_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == SupEnvelopeColor);
      return;
    case ID_ENVELOPE_SUP_AREA_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == SupAreaColor);
      return;
    case ID_ENVELOPE_INF_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == InfEnvelopeColor);
      return;
    case ID_ENVELOPE_INF_AREA_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == InfAreaColor);
      return;
    case ID_ENVELOPE_ELEMENT: pCmdUI->Enable(TRUE); return;
    default: CProfileReserve::OnUpdateCommandUI(pCmdUI);
  }
}

BOOL CMorphologicalEnvelopeReserve::EditElement() {
  const CKXMatrix16* p = BoundProfile();
  CMorphoSizeElementDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  dlg.m_pStudiable = p;
  dlg.m_pSizes = &m_ElementSizes;
  // The dialog opens on the size really in use, which differs from the stored index when that lies
  // past the list. Nothing is changed unless it closes with OK.
  dlg.m_nSizeIndex = UsedSizeIndex() >= 0 ? UsedSizeIndex() : m_nSizeIndex;
  dlg.m_nElementType = nTypeElement;
  if (dlg.DoModal() != IDOK) return FALSE;
  m_nSizeIndex = dlg.m_nSizeIndex;
  nTypeElement = dlg.m_nElementType;
  ComputeEnvelopes(p);
  InvalidateInViews();
  return TRUE;
}

// ---- drawing ----

void CMorphologicalEnvelopeReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph)) return;
  const CKXMatrix16* p = BoundProfile();
  if (!p) return;
  if (!m_bAxesUpToDate) UpdateAxes();
  // With non-measured points the profile is the bank's display copy and the envelopes copies of the
  // same kind; the areas keep to the measured runs.
  const CKXMatrix16* shown = p;
  // These own the copies for the length of this drawing; upper and lower merely point at them, or
  // stay on the members when no copy could be made.
  std::unique_ptr<CKXObject> upperCopy, lowerCopy;
  const CKXMatrix16* upper = m_pUpperEnvelope.get();
  const CKXMatrix16* lower = m_pLowerEnvelope.get();
  if (p->GetMask()) {
    CBankItem* item = m_pDocument && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
    int code = 0;
    if (item)
      if (auto* d = dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code))) shown = d;
    if (upper) upperCopy = CloneForNonMeasuredPoints(upper, TRUE);
    if (lower) lowerCopy = CloneForNonMeasuredPoints(lower, TRUE);
    if (auto* u = dynamic_cast<const CKXMatrix16*>(upperCopy.get())) upper = u;
    if (auto* l = dynamic_cast<const CKXMatrix16*>(lowerCopy.get())) lower = l;
  }
  DrawAxes(pDC, frame, graph, TRUE);
  CRgn measured;
  // Taken from the bound profile, whose mask tells the runs apart, and not from the display copy.
  me::MeasuredRegion(p, graph, measured);
  auto area = [&](const CKXMatrix16* envelope, int colour) {
    if (!envelope || colour == me::kNoColour) return;
    const std::vector<POINT> outline = EnvelopeAreaOutline(shown, envelope, m_pZDisplay.get(), graph);
    if (outline.size() < 3) return;
    CRgn rgn;
    rgn.CreatePolygonRgn(outline.data(), static_cast<int>(outline.size()), ALTERNATE);
    // The outline spans the gaps as well; the intersection cuts them out of the filled area.
    rgn.CombineRgn(&rgn, &measured, RGN_AND);
    CBrush brush(GetStandardColor(colour));
    pDC->FillRgn(&rgn, &brush);
  };
  // Areas go first and the profile last, so the fills do not cover the curves and the profile lies
  // over both envelopes.
  area(upper, SupAreaColor);
  area(lower, InfAreaColor);
  auto curve = [&](const CKXMatrix16* m, int colour) {
    if (!m || colour == me::kNoColour) return;
    // Saving and restoring the device context keeps the pens and modes of one curve from reaching
    // the next.
    const int saved = pDC->SaveDC();
    DrawCurveWithDefaultStyle(m, colour, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
    pDC->RestoreDC(saved);
  };
  curve(lower, InfEnvelopeColor);
  curve(upper, SupEnvelopeColor);
  curve(shown, m_CurveColor);
  const int saved = pDC->SaveDC();
  DrawStudyCaption(pDC, GetCaption(), m_nTextColor, frame, graph, FALSE);
  pDC->RestoreDC(saved);
}

// ---- settings and archive ----

BOOL CMorphologicalEnvelopeReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CProfileReserve::ExchangeSettings(x)) return FALSE;
  // values outside their ranges take the defaults
  x.Int(u"SupEnvelopeColor", SupEnvelopeColor, 30, CSettingsExchange::InRange(0, me::kMaxColour));
  x.Int(u"InfEnvelopeColor", InfEnvelopeColor, 25, CSettingsExchange::InRange(0, me::kMaxColour));
  x.Int(u"SupAreaColor", SupAreaColor, 11, CSettingsExchange::InRange(0, me::kMaxColour));
  x.Int(u"InfAreaColor", InfAreaColor, 13, CSettingsExchange::InRange(0, me::kMaxColour));
  x.Int(u"nTypeElement", nTypeElement, 0, CSettingsExchange::InRange(0, 1));
  // -1 is let through because InitReserve turns it into a choice suited to the profile; an index
  // beyond the list is brought to its last size by UsedSizeIndex.
  x.Int(u"nSize", m_nSizeIndex, 5, CSettingsExchange::InRange(-1, 1000));
  return TRUE;
}

void CMorphologicalEnvelopeReserve::Serialize(CArchive& ar) {
  study_archive::SerializeBase<CProfileReserve>(ar, *this, 1, 1);
  if (ar.IsStoring()) {
    // Loading reads these six values in the same order, then skips the spare bytes; the two sides
    // must change together.
    ar << static_cast<LONG>(SupEnvelopeColor) << static_cast<LONG>(InfEnvelopeColor) << static_cast<LONG>(SupAreaColor)
       << static_cast<LONG>(InfAreaColor) << static_cast<LONG>(nTypeElement) << static_cast<LONG>(m_nSizeIndex);
    model_archive::WriteZeros(ar, me::kReserveBytes);
    return;
  }
  auto colour = [&]() {
    LONG c = 0;
    ar >> c;
    int k = c;
    // The range check applies to the remapped index, so it has to come after the remapping. A
    // colour still out of range ends the loading with an exception.
    RemapLegacyColorIndex(k);
    if (k < 0 || k > me::kMaxColour) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    return k;
  };
  SupEnvelopeColor = colour();
  InfEnvelopeColor = colour();
  SupAreaColor = colour();
  InfAreaColor = colour();
  LONG type = 0, size = 0;
  ar >> type >> size;
  nTypeElement = type != 0 ? 1 : 0;
  // Not checked here, as the list of sizes does not exist until InitReserve. A stored 12 on a
  // profile with nine sizes is used as position 8.
  m_nSizeIndex = size;
  model_archive::SkipBytes(ar, me::kReserveBytes, CArchiveException::endOfFile);
}
