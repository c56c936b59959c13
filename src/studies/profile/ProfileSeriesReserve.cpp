/*
 * Shows a series of profiles in one graph: all members together, one current member, the envelopes
 * and a live acquisition profile, each with its own switch. InitReserve brings the current index
 * into range and computes the envelopes, and DoDrawings then lays the chosen curves over one
 * another. On screen the members come from a cached bitmap, so a change to what it holds must call
 * InvalidatePicture or set m_nRedrawState. Animation is a window timer whose ticks come back
 * through OnCommand, and m_bAnimation decides whether StopTimer has anything to stop.
 */
#include "ProfileSeriesReserve.h"

#include <algorithm>

#include "Archive.h"
#include "Axis.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SeriesDrawing.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// Must stay equal to kLatestSchema in Serialize. With VERSIONABLE_SCHEMA, MFC leaves the handling
// of older schemas to Serialize.
IMPLEMENT_SERIAL(CProfileSeriesReserve, CProfileReserve, VERSIONABLE_SCHEMA | 6)

namespace {

constexpr int kMaxColour = 42;
constexpr int kWhiteNoColour = 7;
// SetTimer takes milliseconds, so the animation makes at most 20 steps a second.
constexpr UINT kAnimationPeriod = 50;

CWnd* ViewWindow(CView* pView) { return reinterpret_cast<CWnd*>(pView); }

}  // namespace

CReserve* NewProfileSeriesReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CProfileSeriesReserve(pView, rect, nBankPosition);
}

CProfileSeriesReserve::CProfileSeriesReserve() {
  InitSeriesDefaults();
  InitDefaults();
}

CProfileSeriesReserve::CProfileSeriesReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitSeriesDefaults();
  InitDefaults();
}

// The defaults are set first, then overwritten by the source's options and curve colour, because
// InitDefaults would otherwise reset them. Envelopes are copied in depth; the bitmap is not copied
// and is drawn again on first use.
CProfileSeriesReserve::CProfileSeriesReserve(const CProfileSeriesReserve& o) : CStudyFrameOf(o) {
  InitSeriesDefaults();
  InitDefaults();
  TProfileSeriesOptions::operator=(o);
  for (int k = 0; k < ENV_COUNT; ++k)
    if (o.m_pEnvelopes[k]) m_pEnvelopes[k] = std::make_unique<CKXMatrix16>(*o.m_pEnvelopes[k]);
  m_CurveColor = o.m_CurveColor;
}

// The timer belongs to the view's window and would go on ticking after the frame is gone.
CProfileSeriesReserve::~CProfileSeriesReserve() { StopTimer(); }

void CProfileSeriesReserve::InitSeriesDefaults() {
  SetStudyFrameKind(*this, IDR_PROFILE_SERIES_TOOLBAR, IDS_PROFILE_SERIES_SECTION, 0);
  InvalidatePicture();
}

// The series colour follows the graph's background: 4 on background 7, otherwise a shade of the
// background itself.
int CProfileSeriesReserve::DefaultSeriesColour() const {
  return m_GraphBkColor == kWhiteNoColour ? 4 : GetShadeColourIndex(m_GraphBkColor);
}

void CProfileSeriesReserve::InitDefaults() {
  m_nCurrentProfile = 0;
  m_bAnimation = FALSE;
  m_bDisplayMinProfile = m_bDisplayMaxProfile = m_bDisplayMeanProfile = FALSE;
  m_bDisplaySumProfiles = TRUE;
  m_bDisplayCurrentProfile = TRUE;
  m_MinMaxColor = 32;
  // Depends on m_GraphBkColor, so the background must already have its value here.
  m_nSeriesColor = DefaultSeriesColour();
  m_CurveColor = 8;
  for (CAxis* a : {m_pXAxis.get(), m_pZAxis.get()}) {
    // A frame may have only one of the axes, or none, at this point.
    if (!a) continue;
    a->m_bGrid = TRUE;
    a->m_nGridColor = GetShadeColourIndex(m_BkColor);
  }
}

// The bitmap and its flag change together; the next screen drawing that shows all members builds a
// new one.
void CProfileSeriesReserve::InvalidatePicture() {
  m_pSeriesBitmap.reset();
  m_bSeriesBitmapValid = FALSE;
}

// The class alone is not enough: a series object of another studiable type is refused as well.
// Callers take null as "nothing to show".
CKXMatrix16Series* CProfileSeriesReserve::GetSeries() const {
  auto* s = dynamic_cast<CKXMatrix16Series*>(GetNodeStudiable());
  return s && s->GetStudiableType() == STUDIABLE_PROFILE_SERIES ? s : nullptr;
}

int CProfileSeriesReserve::GetProfileCount() const {
  const CKXMatrix16Series* s = GetSeries();
  return s ? static_cast<int>(s->GetMemberArraySize()) : 0;
}

// The update handler uses this to enable the envelope, mean and "all profiles" entries; without a
// series they are disabled.
BOOL CProfileSeriesReserve::HasEnvelopeFlag() const {
  const CKXMatrix16Series* s = GetSeries();
  return s && s->m_bZRangeFromMembers;
}

BOOL CProfileSeriesReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_bAxesUpToDate = FALSE;
  // A node without a profile series makes the frame fail here, before the index and the envelopes
  // are touched.
  if (!GetSeries()) return FALSE;
  InvalidatePicture();
  // Forgotten so that ComputeEnvelopes asks the present series for its summary and does not keep a
  // pointer from an earlier one.
  m_pSummaryMatrix = nullptr;
  // No timer runs for a frame read from a document.
  if (!m_bActive) m_bAnimation = FALSE;
  // An index of 9 in a series of 4 becomes 3. The inner max keeps the upper bound at 0 for an
  // empty series, since clamp needs its bounds in order.
  m_nCurrentProfile = std::clamp(m_nCurrentProfile, 0, std::max(0, GetProfileCount() - 1));
  ComputeEnvelopes();
  return TRUE;
}

// Fills two sets of lower, upper and mean profiles, the second with the members' offsets, so a
// change of display type only picks the other set. The old envelopes go first.
void CProfileSeriesReserve::ComputeEnvelopes() {
  CKXMatrix16Series* s = GetSeries();
  if (!s) return;
  for (auto& e : m_pEnvelopes) e.reset();
  // The series hands back raw pointers, which m_pEnvelopes then owns. They start as null, so an
  // envelope that was not made stays null and is skipped in the drawing.
  CKXMatrix16* out[ENV_COUNT] = {};
  s->ComputeEnvelopeProfiles(&out[ENV_LOWER], &out[ENV_UPPER], &out[ENV_MEAN], FALSE);
  s->ComputeEnvelopeProfiles(&out[ENV_WITH_OFFSETS + ENV_LOWER], &out[ENV_WITH_OFFSETS + ENV_UPPER],
                             &out[ENV_WITH_OFFSETS + ENV_MEAN], TRUE);
  for (int k = 0; k < ENV_COUNT; ++k) m_pEnvelopes[k].reset(out[k]);
  // Only borrowed from the series, which is asked to build its summary when it has none yet.
  // OnStudiableReplaced must clear the pointer before it can go stale.
  if (!m_pSummaryMatrix) {
    if (!s->GetSummaryMatrix()) s->UpdateSummaryMatrix();
    m_pSummaryMatrix = s->GetSummaryMatrix();
  }
}

void CProfileSeriesReserve::SetDisplayLiveProfile(BOOL bDisplay) {
  // The live copy is made before the switch is set, so a drawing that sees the switch on finds the
  // profile if one could be made. Switching off keeps the copy for the next time.
  if (bDisplay) GetAcquisitionProfile();
  m_bDisplayLiveProfile = bDisplay;
}

void CProfileSeriesReserve::OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) {
  // Cleared before the base class acts, so nothing called from there can use the summary of the
  // replaced series.
  m_pSummaryMatrix = nullptr;
  CProfileReserve::OnStudiableReplaced(pChange, pNew);
}

// Returns a private copy for the acquisition to fill. Its model is the cached summary, else the
// series' summary, else the current member. An existing copy is kept, with the points it has, as
// long as its width agrees; null means there was no model to copy.
CKXMatrix16* CProfileSeriesReserve::GetAcquisitionProfile() {
  const CKXMatrix16* shown = m_pSummaryMatrix;
  if (!shown) {
    if (CKXMatrix16Series* s = GetSeries()) {
      if (!s->GetSummaryMatrix()) s->UpdateSummaryMatrix();
      shown = s->GetSummaryMatrix() ? s->GetSummaryMatrix() : s->GetItemClamped(m_nCurrentProfile);
    }
  }
  if (!m_pLiveProfile) {
    if (shown) m_pLiveProfile = std::make_unique<CKXMatrix16>(*shown);
  } else if (shown && m_pLiveProfile->GetNx() != shown->GetNx()) {
    // The new copy is made while the old one lives, so the refresher, which holds the old address,
    // sees another object and starts the member over.
    auto fresh = std::make_unique<CKXMatrix16>(*shown);
    m_pLiveProfile = std::move(fresh);
  }
  return m_pLiveProfile.get();
}

// With the live display off this gives null even though the copy still exists.
const CKXMatrix16* CProfileSeriesReserve::GetPartialDrawingProfile() const {
  return m_bDisplayLiveProfile ? m_pLiveProfile.get() : nullptr;
}

// ---- stepping and animation ----

void CProfileSeriesReserve::StepProfile(int nDelta) {
  const int n = GetProfileCount();
  // Returns before the remainder below, which would divide by zero for an empty series.
  if (n <= 0) {
    m_nCurrentProfile = 0;
    return;
  }
  // a series that shrank may leave the index past its end
  const int current = std::clamp(m_nCurrentProfile, 0, n - 1);
  // Wraps at both ends. C++ gives a negative remainder for a negative number, so n is added: with
  // 5 profiles, a step of -1 from 0 gives -1, then 4, and a step of 1 from 4 gives 0.
  m_nCurrentProfile = ((current + nDelta) % n + n) % n;
}

void CProfileSeriesReserve::StartTimer() {
  CWnd* w = ViewWindow(m_pView);
  // Without a created window no timer starts; the caller has set m_bAnimation all the same.
  if (w && w->m_hWnd) w->SetTimer(ID_VIEW_ANIMATION_TIMER, kAnimationPeriod);
}

// Answers whether an animation was running, which Deactivate passes on. A second call does
// nothing, so the destructor can call it at any time.
BOOL CProfileSeriesReserve::StopTimer() {
  if (!m_bAnimation) return FALSE;
  m_bAnimation = FALSE;
  CWnd* w = ViewWindow(m_pView);
  if (w && w->m_hWnd) w->KillTimer(ID_VIEW_ANIMATION_TIMER);
  return TRUE;
}

void CProfileSeriesReserve::StopAnimation() { StopTimer(); }

// State 1 asks for an animated activation: the timer starts and the base class receives 0, the
// ordinary state. Other states go to the base unchanged with the animation flag off.
void CProfileSeriesReserve::Activate(int nState) {
  if (nState != 1) {
    m_bAnimation = FALSE;
    CReserve::Activate(nState);
    return;
  }
  m_bAnimation = TRUE;
  StartTimer();
  CReserve::Activate(0);
}

int CProfileSeriesReserve::Deactivate() {
  // Read before the base class runs, because the answer is lost once the flag has been cleared.
  const BOOL stopped = StopTimer();
  CReserve::Deactivate();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return stopped ? 1 : 0;
}

void CProfileSeriesReserve::Redraw() { InvalidateInViews(); }

// ---- commands ----

BOOL CProfileSeriesReserve::BuildContextMenu() {
  if (!CProfileReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // These entries are taken out of the menu inherited from the single profile frame before the
  // series' own are added.
  for (UINT id : {static_cast<UINT>(ID_STUDY_FILL_COLOR), static_cast<UINT>(ID_STUDY_WITH_AXIS),
                  static_cast<UINT>(ID_STUDY_SCALE_HEIGHTS), static_cast<UINT>(ID_STUDY_SCALE_DEPTHS),
                  static_cast<UINT>(ID_STUDY_SCALE_CENTERED)})
    DeleteMenuCommand(menu, id);
  const int at = menu.FindPosition(ID_STUDY_CURVE_COLOR);
  if (at >= 0) {
    CMenuInserter after(menu, at);
    after.ColourPopup(ID_SERIES_PROFILES_COLOR);
    after.ColourPopup(ID_SERIES_ENVELOPE_COLOR);
  }
  AppendMenuItems(menu, {0, ID_SERIES_PREVIOUS, ID_SERIES_CINEMA, ID_SERIES_NEXT, 0, ID_SERIES_CURRENT_PROFILE,
                         ID_SERIES_ALL_PROFILES, ID_SERIES_LOWER_ENVELOPE, ID_SERIES_MEAN_PROFILE,
                         ID_SERIES_UPPER_ENVELOPE});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// Returns TRUE for a change to the frame's settings. The timer and the opening of a colour popup
// return FALSE.
BOOL CProfileSeriesReserve::OnCommand(UINT nID) {
  if (!GetSeries()) return FALSE;
  switch (nID) {
    case ID_VIEW_ANIMATION_TIMER:
      StepProfile(1);
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      // the view's state only: the document is not modified by the animation
      return FALSE;
    case ID_STUDY_FIXED_SCALE: {
      const BOOL changed = CProfileReserve::OnCommand(nID);
      // The bitmap was drawn with the old Z scale and would no longer fit the axes.
      InvalidatePicture();
      return changed;
    }
    case ID_SERIES_PREVIOUS:
    case ID_SERIES_NEXT:
      // Stepping leaves the bitmap valid, since the current profile is drawn over it as a separate
      // curve.
      StepProfile(nID == ID_SERIES_NEXT ? 1 : -1);
      Redraw();
      return TRUE;
    case ID_SERIES_CINEMA:
      if (m_bAnimation) {
        StopTimer();
      } else {
        // The flag must be on before the timer runs, because StopTimer kills the timer only when
        // it finds the flag set.
        m_bAnimation = TRUE;
        StartTimer();
      }
      Redraw();
      return TRUE;
    case ID_SERIES_LOWER_ENVELOPE:
      m_bDisplayMinProfile = !m_bDisplayMinProfile;
      Redraw();
      return TRUE;
    case ID_SERIES_UPPER_ENVELOPE:
      m_bDisplayMaxProfile = !m_bDisplayMaxProfile;
      Redraw();
      return TRUE;
    case ID_SERIES_MEAN_PROFILE:
      m_bDisplayMeanProfile = !m_bDisplayMeanProfile;
      Redraw();
      return TRUE;
    case ID_SERIES_ALL_PROFILES:
      m_bDisplaySumProfiles = !m_bDisplaySumProfiles;
      Redraw();
      return TRUE;
    case ID_SERIES_CURRENT_PROFILE:
      m_bDisplayCurrentProfile = !m_bDisplayCurrentProfile;
      Redraw();
      return TRUE;
    case ID_SERIES_ENVELOPE_COLOR:
    case ID_SERIES_PROFILES_COLOR: TrackColourPopup(nID); return FALSE;
    default: break;
  }
  // A colour pick is taken here only when one of the two series popups is pending; everything else
  // goes to the base class.
  if (!IsColourPick(nID) ||
      (m_nPendingFillInCommand != ID_SERIES_ENVELOPE_COLOR && m_nPendingFillInCommand != ID_SERIES_PROFILES_COLOR))
    return CProfileReserve::OnCommand(nID);
  const bool series = m_nPendingFillInCommand == ID_SERIES_PROFILES_COLOR;
  const BOOL taken = TakeColourPick(nID, series ? m_nSeriesColor : m_MinMaxColor, kMaxColour, TRUE);
  // the picture holds the series colour: it is drawn again
  if (taken && series) m_nRedrawState = 1;
  return AfterColourPick(taken);
}

void CProfileSeriesReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  const BOOL envelopes = HasEnvelopeFlag();
  switch (id) {
    case ID_SERIES_ENVELOPE_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_MinMaxColor);
      return;
    case ID_SERIES_PROFILES_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_nSeriesColor);
      return;
    case ID_SERIES_PREVIOUS:
    // Stepping and animation move only the current profile, so they are disabled while it is
    // hidden.
    case ID_SERIES_NEXT: pCmdUI->Enable(m_bDisplayCurrentProfile); return;
    case ID_SERIES_CINEMA:
      pCmdUI->SetCheck(m_bAnimation);
      pCmdUI->Enable(m_bDisplayCurrentProfile);
      return;
    case ID_SERIES_LOWER_ENVELOPE:
      pCmdUI->SetCheck(m_bDisplayMinProfile);
      pCmdUI->Enable(envelopes);
      return;
    case ID_SERIES_UPPER_ENVELOPE:
      pCmdUI->SetCheck(m_bDisplayMaxProfile);
      pCmdUI->Enable(envelopes);
      return;
    case ID_SERIES_MEAN_PROFILE:
      pCmdUI->SetCheck(m_bDisplayMeanProfile);
      pCmdUI->Enable(envelopes);
      return;
    case ID_SERIES_ALL_PROFILES:
      pCmdUI->SetCheck(m_bDisplaySumProfiles);
      pCmdUI->Enable(envelopes);
      return;
    case ID_SERIES_CURRENT_PROFILE: pCmdUI->SetCheck(m_bDisplayCurrentProfile); return;
    default: CProfileReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- drawing ----

CString CProfileSeriesReserve::GetDimensionsText() const {
  // Gives an empty text without a series or a current member. The index counts from 0 inside and
  // is shown from 1.
  CKXMatrix16Series* s = GetSeries();
  const CKXMatrix16* current = s ? s->GetItemClamped(m_nCurrentProfile) : nullptr;
  if (!current) return CString();
  const CString unit = current->GetLengthUnit(AXIS_Z);
  // Pt is the extent in steps times the step in the Z unit: from -500 to 1500 with a step of 0.01
  // gives 20. The subtraction is done in double to avoid overflow.
  const double pt = (static_cast<double>(current->GetZMax()) - current->GetZMin()) * current->GetStepInLengthUnits(AXIS_Z);
  CString text = LoadStringById(IDS_PROFILE_NUMBER) + FormatNumberWithPrefs(m_nCurrentProfile + 1) + u" / " +
                 FormatNumberWithPrefs(GetProfileCount()) + u" " + u"Pt = " + FormatDisplayValue(pt) + u" " + unit +
                 u"  " + LoadStringById(IDS_DIMENSION_SCALE) + u" = " + FormatDisplayValue(m_pZDisplay->GetRange()) +
                 u" " + unit;
  return SubstituteMicroSign(text);
}

void CProfileSeriesReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  if (m_bPartialDrawing) {
    // An acquisition's redraw: the growing profile alone, over what is already on screen.
    CProfileReserve::DoDrawings(pDC, left, top, right, bottom);
    return;
  }
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  // These states ask for a new bitmap. The state is reset at once, so the following redraws can
  // use the cached picture again.
  if (m_nRedrawState == 1 || m_nRedrawState == 3 || m_nRedrawState == 4) {
    InvalidatePicture();
    m_nRedrawState = REDRAW_NONE;
  }
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph, m_bWithAxis)) return;
  const bool printing = pDC->IsPrinting();
  // the caption keeps the screen's size unless printed
  const int height = printing ? ScaleYToDeviceDpi(pDC, StudyCaptionHeight()) : StudyCaptionHeight();
  const int saved = pDC->SaveDC();
  CKXMatrix16Series* series = GetSeries();
  const CKXMatrix16* current = series ? series->GetItemClamped(m_nCurrentProfile) : nullptr;
  if (series) {
    if (!m_bAxesUpToDate) UpdateAxes();
    // Null profiles are skipped, so envelopes that were not made need no test at each call. Saving
    // the DC around each curve keeps its settings from reaching the next one.
    auto curve = [&](const CKXMatrix16* m, int colour) {
      if (!m) return;
      const int s = pDC->SaveDC();
      DrawCurveWithDefaultStyle(m, colour, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
      pDC->RestoreDC(s);
    };
    if (m_bDisplaySumProfiles) {
      if (printing) {
        // a printout stays vector: each member is drawn
        for (INT_PTR i = 0; i < series->GetMemberArraySize(); ++i) curve(series->GetMember(i), m_nSeriesColor);
      } else {
        // Drawing all members is done once and then reused until InvalidatePicture. A failed
        // attempt leaves the flag off, so the next drawing tries again.
        if (!m_bSeriesBitmapValid || !m_pSeriesBitmap) {
          m_pSeriesBitmap = DrawSeriesPreview(series, pDC, m_pZDisplay.get(), m_nSeriesColor, m_GraphBkColor, 0, 0,
                                              graph.Width(), graph.Height());
          m_bSeriesBitmapValid = m_pSeriesBitmap != nullptr;
        }
        if (m_pSeriesBitmap)
          m_pSeriesBitmap->DrawInRect(pDC, graph.left, graph.top, graph.right, graph.bottom, 1, nullptr,
                                      m_GraphBkColor == kWhiteNoColour, 253);
      }
    }
    // The axes come after the bitmap and before the single curves, so the picture cannot cover
    // them and the curves stay on top.
    if (m_bWithAxis) DrawAxes(pDC, frame, graph, FALSE);
    if (m_bDisplayCurrentProfile) curve(current, m_CurveColor);
    // Display type 3 takes the envelopes computed with offsets; the set value is the distance from
    // the first set to the second in m_pEnvelopes.
    const int set = m_pZDisplay->m_nDisplayType == 3 ? ENV_WITH_OFFSETS : 0;
    if (m_bDisplayMinProfile) curve(m_pEnvelopes[set + ENV_LOWER].get(), m_MinMaxColor);
    if (m_bDisplayMaxProfile) curve(m_pEnvelopes[set + ENV_UPPER].get(), m_MinMaxColor);
    if (m_bDisplayMeanProfile) curve(m_pEnvelopes[set + ENV_MEAN].get(), m_MinMaxColor);
    if (m_bDisplayLiveProfile) curve(m_pLiveProfile.get(), m_CurveColor);
  }
  if (series && current && m_bWithDimensions)
    DrawStudyCaption(pDC, GetDimensionsText(), m_nTextColor, frame, graph, m_pZDisplay->m_nDisplayType == 1, height);
  pDC->RestoreDC(saved);
}

// ---- settings ----

BOOL CProfileSeriesReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without this key are refused with FALSE, even though the base class has already
  // exchanged its own part.
  if (!CProfileReserve::ExchangeSettings(x) || !x.Has(u"m_bDisplayMinProfile")) return FALSE;
  x.Flag(u"m_bDisplayMinProfile", m_bDisplayMinProfile, FALSE);
  x.Flag(u"m_bDisplayMaxProfile", m_bDisplayMaxProfile, FALSE);
  x.Flag(u"m_bDisplayMeanProfile", m_bDisplayMeanProfile, FALSE);
  x.Flag(u"m_bDisplaySumProfiles", m_bDisplaySumProfiles, TRUE);
  x.Colour(u"m_MinMaxColor", m_MinMaxColor, 32, kMaxColour, TRUE);
  // The default is worked out after the base class's exchange, so it follows the background colour
  // just loaded.
  x.Colour(u"m_nSeriesColor", m_nSeriesColor, DefaultSeriesColour(), kMaxColour, TRUE);
  // Loading may have changed the colours and the background held in the bitmap, so the picture and
  // the envelopes are renewed. Saving changes nothing and stops here.
  if (x.IsSaving()) return TRUE;
  InvalidatePicture();
  ComputeEnvelopes();
  return TRUE;
}

// ---- archive ----

namespace profile_series_archive {

using study_archive::Fail;
using study_archive::ReadLong;

// Accepts only 0 and 1. Another number means the reading is out of step with the data and ends as
// a bad schema, not as "true".
BOOL ReadFlag(CArchive& ar) {
  const LONG v = ReadLong(ar);
  if (v != 0 && v != 1) Fail(ar, CArchiveException::badSchema);
  return v;
}

int CheckedColour(CArchive& ar, int c) {
  if (c < 0 || c > kMaxColour) Fail(ar, CArchiveException::badIndex);
  return c;
}

}  // namespace profile_series_archive

namespace psa = profile_series_archive;

void CProfileSeriesReserve::Serialize(CArchive& ar) {
  constexpr UINT kLatestSchema = 6;
  if (ar.IsStoring()) {
    SerializeFrameBase<CProfileReserve>(ar, *this);
    ar << static_cast<LONG>(m_nCurrentProfile) << static_cast<LONG>(m_bAnimation)
       << static_cast<LONG>(m_bDisplayMinProfile) << static_cast<LONG>(m_bDisplayMaxProfile)
       << static_cast<LONG>(m_bDisplayMeanProfile) << static_cast<LONG>(m_bDisplaySumProfiles)
       << static_cast<LONG>(m_bDisplayCurrentProfile) << static_cast<LONG>(m_MinMaxColor)
       << static_cast<LONG>(m_nSeriesColor);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // Documents before version 2 are taken as schema 1. The schema is fetched before the base class
  // is read, which has a schema of its own.
  const UINT schema = version >= 2 ? GetPrefsReadSchema(ar, kLatestSchema) : 1;
  if (schema < 1 || schema > kLatestSchema) psa::Fail(ar, CArchiveException::badSchema);
  // The base class has its own class record only from version 3 on; asking for it in older
  // documents would shift all the reads after it.
  if (version >= 3) ar.SerializeClass(RUNTIME_CLASS(CProfileReserve));
  CProfileReserve::Serialize(ar);
  // an index from a damaged document is brought back into the series by InitReserve
  m_nCurrentProfile = std::max<LONG>(0, psa::ReadLong(ar));
  m_bAnimation = psa::ReadFlag(ar);
  m_bDisplayMinProfile = psa::ReadFlag(ar);
  m_bDisplayMaxProfile = psa::ReadFlag(ar);
  m_bDisplayMeanProfile = psa::ReadFlag(ar);
  m_bDisplaySumProfiles = psa::ReadFlag(ar);
  // Older schemas do not hold this switch, and the frame keeps the value it has, on by default.
  if (schema >= 4) m_bDisplayCurrentProfile = psa::ReadFlag(ar);
  int colour = psa::ReadLong(ar);
  // Remapped before the check, as this colour exists in all schemas. The series colour came with
  // schema 6 and is checked as it stands.
  RemapLegacyColorIndex(colour);
  m_MinMaxColor = psa::CheckedColour(ar, colour);
  // The default for older schemas uses the background colour, which CProfileReserve::Serialize has
  // read by now.
  m_nSeriesColor = schema >= 6 ? psa::CheckedColour(ar, psa::ReadLong(ar)) : DefaultSeriesColour();
  if (schema >= 5) study_archive::SerializeReserved(ar);
  InvalidatePicture();
}
