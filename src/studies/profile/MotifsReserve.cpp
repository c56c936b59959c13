/*
 * Finds the roughness and waviness motifs of the bound profile, keeps them with their values, and
 * draws and reports them. ComputeMotifs drops the earlier results, prepares a copy of the profile
 * and follows either the ISO or the segmentation path. Both paths treat roughness first, because
 * the waviness motifs are searched with what that step produced. Commands change the settings and
 * then recompute, register the results again or only redraw. Drawing and caption read the stored
 * objects alone, so null pointers and NO_VALUE are how a stopped computation reaches them.
 */
#include "MotifsReserve.h"

#include <cmath>

#include "Axis.h"
#include "BankItem.h"
#include "ChartDrawing.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "NumbersPrefs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "Lpe.h"
#include "MessageBoxes.h"
#include "Morphology.h"
#include "MotifCombination.h"
#include "MotifParameters.h"
#include "MotifsLimits.h"
#include "NewMotifsDlg.h"
#include "NoValue.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "Units.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// The number must stay equal to kLatestSchema in the archive code. VERSIONABLE_SCHEMA makes MFC
// pass older schemas on to Serialize instead of refusing them.
IMPLEMENT_SERIAL(CMotifsReserve, CProfileReserve, VERSIONABLE_SCHEMA | 11)

namespace motifs_reserve {

constexpr int kMaxColour = 42;

// Compares within 0.001, so a value that went through arithmetic or an archive still counts as
// missing.
bool Missing(double d) { return IsNearlyEqualTol(d, NO_VALUE, 0.001); }

// The subtraction is done in double, so the extremes of the integer range cannot overflow. With a
// maximum of 1200 and a minimum of -300, 1500 steps are converted to the profile's unit.
double ZExtent(const CKXMatrix16* m) {
  return m->ZStepsToLengthUnit(static_cast<double>(m->GetZMax()) - m->GetZMin());
}

}  // namespace motifs_reserve

namespace mr = motifs_reserve;

CReserve* NewMotifsReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CMotifsReserve(pView, rect, nBankPosition);
}

CMotifsReserve::CMotifsReserve() { InitMotifsDefaults(); }

CMotifsReserve::CMotifsReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitMotifsDefaults();
}

// Profiles and motifs are copied in depth, so each frame owns its own and can recompute without
// touching the other. The defaults come first because they reset the curve colour and the eight
// values, which are then taken from the source.
CMotifsReserve::CMotifsReserve(const CMotifsReserve& o) : CStudyFrameOf(o) {
  InitMotifsDefaults();
  auto copy = [](const std::unique_ptr<CKXMatrix16>& p) {
    return p ? std::make_unique<CKXMatrix16>(*p) : std::unique_ptr<CKXMatrix16>();
  };
  m_pMotifProfile = copy(o.m_pMotifProfile);
  m_pRMotifProfile = copy(o.m_pRMotifProfile);
  m_pUpperEnvelope = copy(o.m_pUpperEnvelope);
  if (o.m_pRMotifs) m_pRMotifs = std::make_unique<CMotifs>(*o.m_pRMotifs);
  if (o.m_pWMotifs) m_pWMotifs = std::make_unique<CMotifs>(*o.m_pWMotifs);
  m_CurveColor = o.m_CurveColor;
  // Assigns only the options part of the object; a setting added to TMotifsOptions is therefore
  // copied without a change here.
  TMotifsOptions::operator=(o);
  m_dR = o.m_dR, m_dRx = o.m_dRx, m_dPt = o.m_dPt, m_dAR = o.m_dAR;
  m_dW = o.m_dW, m_dWx = o.m_dWx, m_dWte = o.m_dWte, m_dAW = o.m_dAW;
}

CMotifsReserve::~CMotifsReserve() = default;

void CMotifsReserve::InitMotifsDefaults() {
  m_CurveColor = 11;
  // The base's dimensions text stays off: this frame writes its own caption, switched by
  // m_bViewParameters.
  m_bWithDimensions = FALSE;
  SetStudyFrameKind(*this, IDR_MOTIFS_TOOLBAR, IDS_MOTIFS_SECTION, 0);
  ClearValues();
}

void CMotifsReserve::ClearValues() {
  m_dR = m_dRx = m_dPt = m_dAR = m_dW = m_dWx = m_dWte = m_dAW = NO_VALUE;
}

// Leaves the eight values as they are, so callers pair it with ClearValues to keep objects and
// values in step.
void CMotifsReserve::DeleteComputed() {
  m_pMotifProfile.reset();
  m_pRMotifProfile.reset();
  m_pUpperEnvelope.reset();
  m_pRMotifs.reset();
  m_pWMotifs.reset();
}

// Null when the node holds nothing or something other than a profile; callers test for it before
// they compute or open a dialog.
const CKXMatrix16* CMotifsReserve::BoundProfile() const { return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()); }

// The prepared copy wins as soon as it exists, so the axes match the curve that is drawn. Before
// that, the node's own object is given.
CKXObject* CMotifsReserve::GetStudiable() const {
  return m_pMotifProfile ? m_pMotifProfile.get() : GetNodeStudiable();
}

BOOL CMotifsReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_bAxesUpToDate = FALSE;
  // The result is ignored on purpose: a flat profile or one without motifs still gives a usable
  // frame, with a caption that says so.
  ComputeMotifs();
  return TRUE;
}

// ---- computation ----

BOOL CMotifsReserve::ComputeMotifs() {
  DeleteComputed();
  ClearValues();
  // A computation that stops leaves no results of this frame behind.
  CResultManager* results = m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
  // Marking and purging with no AddResult between them empties this frame's entries. A successful
  // path adds them again in RegisterResults.
  if (results) {
    results->MarkResultsStale(m_nReserveId);
    results->PurgeStaleResults(m_nReserveId);
  }
  CBankItem* item = m_pDocument && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
  const CKXMatrix16* bound = BoundProfile();
  if (!item || !bound) return FALSE;
  const CKXMatrix16* source = bound;
  // Only the ISO path asks the bank item for its display profile and looks at the returned code.
  // Segmentation works from the bound profile directly.
  if (!m_bUseSegmentation) {
    int code = 0;
    source = dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(TRUE, code));
    if (!source) return FALSE;
    // The bound profile is still copied, so that axes and units have something to follow. The text
    // in m_strName makes DoDrawings leave out the axes and curves.
    if (code == 2) {
      // The ISO rules need every point measured.
      m_pMotifProfile = std::make_unique<CKXMatrix16>(*bound);
      InitZDisplayFromStudiable();
      m_strName = LoadStringById(IDS_NMP_TOO_MANY_ZONES);
      return FALSE;
    }
    m_strName.Empty();
  }
  // The searches work on this copy and leave the source untouched. Null ends the computation with
  // the values still at NO_VALUE.
  m_pMotifProfile = CopyProfileForMotifs(source, CurrentComputationContext());
  if (!m_pMotifProfile) return FALSE;
  InitZDisplayFromStudiable();
  m_bAxesUpToDate = FALSE;
  // A flat profile has no motifs. The copy is kept, so the axes and the profile can still be
  // drawn.
  if (m_pMotifProfile->GetZMin() == m_pMotifProfile->GetZMax()) return FALSE;
  return m_bUseSegmentation ? ComputeSegmentedMotifs(source) : ComputeIsoMotifs(source);
}

// Each stage needs the one before: the waviness search takes the roughness profile and motifs, and
// the W values are measured on the envelope it returns. A failed stage returns at once and leaves
// the values after it at NO_VALUE.
BOOL CMotifsReserve::ComputeIsoMotifs(const CKXMatrix16* pSource) {
  TMotifLimits limits;
  SetMotifLimits(limits, m_dLimitA, m_dLimitB);
  double rx = NO_VALUE;
  m_pRMotifProfile = ComputeMotifsOfProfile(m_pMotifProfile.get(), limits, m_pRMotifs, rx);
  if (!m_pRMotifProfile || !m_pRMotifs) return FALSE;
  // Stored only after the search has given both a profile and motifs, so a failed search leaves Rx
  // missing.
  m_dRx = rx;
  m_pUpperEnvelope = ComputeWavinessMotifs(m_pMotifProfile.get(), limits, m_pWMotifs, m_pRMotifProfile.get(), *m_pRMotifs);
  if (!m_pUpperEnvelope || !m_pWMotifs) return FALSE;
  double deviation = 0, spacingDeviation = 0, depth = 0;
  int count = 0;
  ComputeMotifDepthStatistics(*m_pRMotifs, m_pRMotifProfile.get(), m_dR, deviation, count);
  // The depth is thrown away here because Rx already came from the search. For waviness the same
  // argument fills m_dWx, which has no other source.
  ComputeMotifWidthStatistics(*m_pRMotifs, m_pRMotifProfile.get(), depth, m_dAR, spacingDeviation);
  // Pt is the full height of the source, not of the prepared copy.
  m_dPt = mr::ZExtent(pSource);
  ComputeMotifDepthStatistics(*m_pWMotifs, m_pUpperEnvelope.get(), m_dW, deviation, count);
  ComputeMotifWidthStatistics(*m_pWMotifs, m_pUpperEnvelope.get(), m_dWx, m_dAW, spacingDeviation);
  m_dWte = mr::ZExtent(m_pUpperEnvelope.get());
  // Called last, when all the values of both kinds are set; a path that stops earlier registers
  // nothing.
  RegisterResults();
  return TRUE;
}

namespace motifs_reserve {

// The disk closing (and opening after it) of a profile by a disk of the size in mm; null when no
// element fits.
std::unique_ptr<CKXMatrix16> DiskClosing(const CKXMatrix16* p, double dSizeMm, BOOL bThenOpening) {
  std::unique_ptr<LONG[]> element;
  int n = 0;
  // The element depends on the profile as well as on the size, so it is built anew for each call.
  if (!BuildDiskStructuringElement(p, dSizeMm, element, n)) return nullptr;
  auto closed = BallClosing(p, element.get(), n, 1, FALSE);
  // A failed closing leaves here as null too, so the opening below always has a profile to work
  // on.
  if (!closed || !bThenOpening) return closed;
  return BallOpening(closed.get(), element.get(), n, 1, FALSE);
}

}  // namespace motifs_reserve

// Runs the segmentation twice, first on the prepared profile with limit A, then on the upper
// envelope with limit B. Between the runs it builds the roughness profile and the envelope
// according to the options.
BOOL CMotifsReserve::ComputeSegmentedMotifs(const CKXMatrix16* pSource) {
  const double stepX = m_pMotifProfile->GetStepMm(AXIS_X);
  const double stepZ = m_pMotifProfile->GetStepMm(AXIS_Z);
  // Written as a negated comparison so that NaN is refused along with zero and negative steps;
  // stepX is a divisor below.
  if (!(stepX > 0) || !(stepZ > 0)) return FALSE;
  const double zFactor = UnitToMillimetreFactor(m_pMotifProfile->GetLengthUnit(AXIS_Z));
  const double xFactor = UnitToMillimetreFactor(m_pMotifProfile->GetLengthUnit(AXIS_X));
  if (!(zFactor > 0) || !(xFactor > 0)) return FALSE;
  // One segmentation of a profile with the limit of its kind: 0 when it fails or is stopped.
  auto segment = [&](const CKXMatrix16* p, double dLimit, std::unique_ptr<CLpe>& lpe) {
    // The order matters: the tree is built first, then the criteria are switched on, and Run
    // merges by the criteria it finds.
    lpe = std::make_unique<CLpe>(p, 0, 16, 1.0);
    if (!lpe->BuildDaleTree(CProxyBarGraph(), CurrentComputationContext())) return FALSE;
    double h = 0;
    if (m_bUseTotalHeightAsReference) {
      // The height is a percentage of the whole extent. With 10000 steps of 0.000001 mm and 5
      // percent, h is 0.0005 mm.
      h = (static_cast<double>(p->GetZMax()) - p->GetZMin()) * stepZ * m_dDiscrimination * 0.01;
    } else {
      LONG threshold = 0;
      // The window is half the limit in points: 0.5 mm with a step of 0.001 mm gives 250. The
      // threshold comes back in Z steps and is multiplied by stepZ to match the other branch.
      ComputeMotifThreshold(SaturatedRound(dLimit * 0.5 / stepX), threshold, m_dDiscrimination, p);
      h = stepZ * threshold;
    }
    // Without this criterion h has no effect and motifs are not merged for their height.
    if (m_bUseDepthDiscrimination) lpe->EnableCriterion(LPE_CRITERION_HEIGHT, 1, h);
    // Shallow motifs are not merged into ones wider than the limit.
    if (m_bLimitMotifsWidth) lpe->EnableExtraCriterion(LPE_CRITERION_AREA, 0, dLimit);
    return lpe->Run(TRUE, FALSE, FALSE, FALSE, CProxyBarGraph());
  };
  // A getter that fails leaves its member at NO_VALUE from ClearValues, which the caption shows as
  // missing. The factors turn lengths into the profile's units: 0.002 divided by a factor of 0.001
  // gives 2.
  auto values = [&](const CLpe& lpe, double& dMean, double& dWidth, double& dMax) {
    double v = 0;
    if (lpe.GetMeanMotifHeight(v)) dMean = v / zFactor;
    if (lpe.GetMeanMotifWidth(v)) dWidth = v / xFactor;
    if (lpe.GetMaxMotifHeight(v)) dMax = v / zFactor;
  };
  std::unique_ptr<CLpe> lpe;
  if (!segment(m_pMotifProfile.get(), m_dLimitA, lpe)) return FALSE;
  m_pRMotifs = std::make_unique<CMotifs>();
  m_pWMotifs = std::make_unique<CMotifs>();
  lpe->FillProfileMotifs(*m_pRMotifs);
  values(*lpe, m_dR, m_dAR, m_dRx);
  // Chooses how outliers leave the roughness profile: 0 keeps it as it is, 1 clips exceptional
  // extrema, 2 closes and opens it with a disk. Another number leaves it null, and the computation
  // stops after Pt.
  switch (m_nErosionType) {
    case 0: m_pRMotifProfile = std::make_unique<CKXMatrix16>(*m_pMotifProfile); break;
    case 1: {
      m_pRMotifProfile = std::make_unique<CKXMatrix16>(*m_pMotifProfile);
      double mean = NO_VALUE, deviation = NO_VALUE;
      int count = 0;
      // Without peaks there are no statistics: mean and deviation stay at NO_VALUE and the copy
      // goes on unclipped.
      if (m_pRMotifs->m_nPeakCount > 0)
        ComputeMotifDepthStatistics(*m_pRMotifs, m_pMotifProfile.get(), mean, deviation, count);
      if (!IsNoValue(mean) && !IsNoValue(deviation))
        ClipExceptionalMotifExtrema(m_pRMotifProfile.get(), *m_pRMotifs, SaturatedRound(m_dLimitA / stepX),
                                    mean, deviation);
      break;
    }
    case 2: m_pRMotifProfile = mr::DiskClosing(m_pMotifProfile.get(), m_dOutlierRadius, TRUE); break;
    default: break;
  }
  m_dPt = mr::ZExtent(pSource);
  if (!m_pRMotifProfile) return FALSE;
  // The envelope starts from the cleaned profile in both cases. The peak envelope also needs the
  // first segmentation, which is why lpe is still alive here.
  if (m_bUseMorphologicalEnvelope)
    m_pUpperEnvelope = mr::DiskClosing(m_pRMotifProfile.get(), m_dEnvelopeRadius, FALSE);
  else
    lpe->BuildPeakEnvelope(m_pUpperEnvelope, m_pRMotifProfile.get());
  if (!m_pUpperEnvelope) return FALSE;
  // Assigning a new CLpe would build it before the old one is deleted; freeing first keeps the two
  // from being in memory together.
  lpe.reset();
  if (!segment(m_pUpperEnvelope.get(), m_dLimitB, lpe)) return FALSE;
  lpe->FillProfileMotifs(*m_pWMotifs);
  values(*lpe, m_dW, m_dAW, m_dWx);
  m_dWte = mr::ZExtent(m_pUpperEnvelope.get());
  RegisterResults();
  return TRUE;
}

// Marks the frame's results stale, adds the four of the kind shown and purges what was not added
// again. After a switch from R to W, the entries R, AR, Rx and Pt disappear this way.
void CMotifsReserve::RegisterResults() {
  CResultManager* results = m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
  if (!results) return;
  results->MarkResultsStale(m_nReserveId);
  // The units come from the roughness profile for both kinds; stars stand in when there is none.
  const CKXMatrix16* p = m_pRMotifProfile.get();
  const CString z = p ? p->GetLengthUnit(AXIS_Z) : CString(u"****");
  const CString x = p ? p->GetLengthUnit(AXIS_X) : CString(u"****");
  auto add = [&](const char16_t* name, const CString& unit, double v) {
    results->AddResult(m_nReserveId, CString(name), unit, v, CString());
  };
  if (m_bViewRMotifs) {
    add(u"R", z, m_dR);
    add(u"AR", x, m_dAR);
    add(u"Rx", z, m_dRx);
    add(u"Pt", z, m_dPt);
  } else {
    add(u"W", z, m_dW);
    add(u"AW", x, m_dAW);
    add(u"Wx", z, m_dWx);
    add(u"Wte", z, m_dWte);
  }
  results->PurgeStaleResults(m_nReserveId);
}

// Distinguishes three cases: mean and largest both missing gives the "no motifs" text, only the
// mean missing gives the "few motifs" text with the largest value, otherwise all four values are
// written. The first case is tested before the profile, so a stopped computation still gets its
// message.
CString CMotifsReserve::FormatParameterLine() const {
  const CKXMatrix16* p = m_pRMotifProfile.get();
  const double mean = m_bViewRMotifs ? m_dR : m_dW;
  const double largest = m_bViewRMotifs ? m_dRx : m_dWx;
  if (mr::Missing(mean) && mr::Missing(largest))
    return LoadStringById(m_bViewRMotifs ? IDS_NO_ROUGHNESS_MOTIFS : IDS_NO_WAVINESS_MOTIFS);
  if (!p) return CString();
  const CString z = u" " + p->GetLengthUnit(AXIS_Z);
  const CString x = u" " + p->GetLengthUnit(AXIS_X);
  // A value close to NO_VALUE is replaced by the exact constant before it is formatted.
  auto value = [](double d) { return FormatDisplayValue(mr::Missing(d) ? NO_VALUE : d); };
  if (m_bViewRMotifs) {
    if (mr::Missing(mean)) return LoadStringById(IDS_FEW_ROUGHNESS_MOTIFS) + u"  Rx = " + value(m_dRx) + z;
    return u"R = " + value(m_dR) + z + u"  AR = " + value(m_dAR) + x + u"  Rx = " + value(m_dRx) + z + u" Pt = " +
           value(m_dPt) + z;
  }
  if (mr::Missing(mean)) return LoadStringById(IDS_FEW_WAVINESS_MOTIFS) + u"  Wx = " + value(m_dWx) + z;
  return u"W = " + value(m_dW) + z + u"  AW = " + value(m_dAW) + x + u"  Wx = " + value(m_dWx) + z + u"  Wte = " +
         value(m_dWte) + z;
}

// ---- commands ----

void CMotifsReserve::Redraw() { InvalidateInViews(); }

BOOL CMotifsReserve::BuildContextMenu() {
  if (!CProfileReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_STUDY_FILL_COLOR);
  DeleteMenuCommand(menu, ID_STUDY_WITH_AXIS);
  const int at = menu.FindPosition(ID_STUDY_TEXT_COLOR);
  // The colour entries go in after the text colour. When the base menu lacks that entry, this
  // group is left out and only the limits are appended.
  if (at >= 0) {
    CMenuInserter after(menu, at);
    after.ColourPopup(ID_MOTIFS_COLOR);
    after.ColourPopup(ID_MOTIFS_ENVELOPE_COLOR);
    InsertMenuItems(after, {0, ID_MOTIFS_R, ID_MOTIFS_W, 0, ID_FILTERED_WITH_RAW_PROFILE, ID_MOTIFS_UPPER_ENVELOPE});
  }
  AppendMenuItems(menu, {0, ID_MOTIFS_LIMITS});
  // Deleting and inserting entries can leave separators side by side, so this comes last.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// Returns TRUE when a setting changed. Opening a colour popup returns FALSE, because the pick
// arrives later as a command of its own and is handled in the default branch.
BOOL CMotifsReserve::OnCommand(UINT nID) {
  if (!BoundProfile()) return FALSE;
  const CWaitCursor wait;
  BOOL done = TRUE;
  switch (nID) {
    case ID_STUDY_DIMENSIONS: m_bViewParameters = !m_bViewParameters; Redraw(); break;
    case ID_FILTERED_WITH_RAW_PROFILE: m_bViewPProfile = !m_bViewPProfile; Redraw(); break;
    case ID_MOTIFS_UPPER_ENVELOPE: m_bViewSupEnveloppe = !m_bViewSupEnveloppe; Redraw(); break;
    case ID_MOTIFS_COLOR:
    case ID_MOTIFS_ENVELOPE_COLOR:
      TrackColourPopup(nID);
      done = FALSE;
      break;
    case ID_MOTIFS_R:
    case ID_MOTIFS_W: {
      // the kinds are both computed: a switch only shows and registers the other one
      const BOOL wantR = nID == ID_MOTIFS_R;
      // Choosing the kind already shown changes nothing and returns FALSE, without registering or
      // redrawing.
      done = m_bViewRMotifs != wantR;
      if (done) {
        m_bViewRMotifs = wantR;
        RegisterResults();
        Redraw();
      }
      break;
    }
    case ID_MOTIFS_LIMITS: done = EditLimits(); break;
    default:
      // The pick's number does not say which colour it is for; the pending command does. Picks
      // pending for other commands go to the base class.
      if (IsColourPick(nID) &&
          (m_nPendingFillInCommand == ID_MOTIFS_COLOR || m_nPendingFillInCommand == ID_MOTIFS_ENVELOPE_COLOR)) {
        int& colour = m_nPendingFillInCommand == ID_MOTIFS_COLOR ? m_nMotifsColor : m_nSupEnveloppeColor;
        done = AfterColourPick(TakeColourPick(nID, colour, mr::kMaxColour, TRUE));
      } else {
        done = CProfileReserve::OnCommand(nID);
      }
  }
  return done;
}

void CMotifsReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    case ID_MOTIFS_COLOR:
      // An index of 0 or more is an entry of the colour popup, and the one equal to the current
      // colour is checked. At -1 there is no colour entry to mark.
      if (index >= 0) pCmdUI->SetCheck(index == m_nMotifsColor);
      return;
    case ID_MOTIFS_ENVELOPE_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_nSupEnveloppeColor);
      return;
    case ID_STUDY_DIMENSIONS: pCmdUI->SetCheck(m_bViewParameters); return;
    case ID_FILTERED_WITH_RAW_PROFILE: pCmdUI->SetCheck(m_bViewPProfile); return;
    case ID_MOTIFS_R: pCmdUI->SetRadio(m_bViewRMotifs); return;
    case ID_MOTIFS_W:
      pCmdUI->Enable(TRUE);
      pCmdUI->SetRadio(!m_bViewRMotifs);
      return;
    case ID_MOTIFS_UPPER_ENVELOPE: pCmdUI->SetCheck(m_bViewSupEnveloppe); return;
    default: CProfileReserve::OnUpdateCommandUI(pCmdUI);
  }
}

BOOL CMotifsReserve::EditLimits() {
  const CKXMatrix16* bound = BoundProfile();
  if (!bound) return FALSE;
  // The setting decides between the full dialog and the one for A and B alone.
  if (ShellGetProfileInt(u"Settings\\Accept", u"m_bAccept2DSegmentation", 0) != 0) {
    CNewMotifsDlg dlg(reinterpret_cast<CWnd*>(m_pView));
    dlg.m_nMethod = m_bUseSegmentation ? 1 : 0;
    dlg.m_dLimitA = m_dLimitA;
    dlg.m_dLimitB = m_dLimitB;
    dlg.m_bUseDepthDiscrimination = m_bUseDepthDiscrimination;
    dlg.m_dDiscrimination = m_dDiscrimination;
    dlg.m_nDiscriminationReference = m_bUseTotalHeightAsReference ? 1 : 0;
    dlg.m_bLimitMotifsWidth = m_bLimitMotifsWidth;
    dlg.m_nUpperEnvelope = m_bUseMorphologicalEnvelope ? 1 : 0;
    dlg.m_dEnvelopeRadius = m_dEnvelopeRadius;
    dlg.m_nOutliersRemoval = m_nErosionType;
    dlg.m_dOutliersRadius = m_dOutlierRadius;
    // Cancel returns before a member is written, so the settings and the computed motifs still
    // belong together.
    if (dlg.DoModal() != IDOK) return FALSE;
    // The dialog holds its choices as numbers; 1 means on and another number reads as off.
    m_bUseSegmentation = dlg.m_nMethod == 1;
    m_dLimitA = dlg.m_dLimitA;
    m_dLimitB = dlg.m_dLimitB;
    m_bUseDepthDiscrimination = dlg.m_bUseDepthDiscrimination != 0;
    m_dDiscrimination = dlg.m_dDiscrimination;
    m_bUseTotalHeightAsReference = dlg.m_nDiscriminationReference == 1;
    m_bLimitMotifsWidth = dlg.m_bLimitMotifsWidth != 0;
    m_bUseMorphologicalEnvelope = dlg.m_nUpperEnvelope == 1;
    m_dEnvelopeRadius = dlg.m_dEnvelopeRadius;
    m_nErosionType = dlg.m_nOutliersRemoval;
    m_dOutlierRadius = dlg.m_dOutliersRadius;
  } else {
    // The rest of the method is left alone: a frame already set to segmentation goes on using it
    // with the new limits.
    CMotifsLimits dlg(bound, m_dLimitA, m_dLimitB);
    if (dlg.DoModal() != IDOK) return FALSE;
    m_dLimitA = dlg.m_dLimitA;
    m_dLimitB = dlg.m_dLimitB;
  }
  // The result is not returned, because the settings have changed even when no motifs are found
  // with them.
  ComputeMotifs();
  Redraw();
  return TRUE;
}

// ---- drawing ----

void CMotifsReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph)) return;
  // The axes are brought up to date only when drawn; InitReserve and ComputeMotifs just clear the
  // flag.
  if (!m_bAxesUpToDate) UpdateAxes();
  // A text in m_strName stands for a refused computation, so axes and curves are left out. The
  // caption below does not depend on it.
  if (m_strName.IsEmpty()) {
    DrawAxes(pDC, frame, graph, TRUE);
    const int saved = pDC->SaveDC();
    if (m_bViewPProfile && m_pMotifProfile)
      DrawCurveWithDefaultStyle(m_pMotifProfile.get(), m_CurveColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
    if (m_bViewRMotifs && m_pRMotifs && m_pRMotifProfile)
      DrawMotifOutlines(pDC, m_pRMotifProfile.get(), m_nMotifsColor, m_pZDisplay.get(), m_pRMotifs.get(),
                        m_pRMotifProfile.get(), &graph);
    else if (m_pWMotifs && m_pUpperEnvelope)
      DrawMotifOutlines(pDC, m_pUpperEnvelope.get(), m_nMotifsColor, m_pZDisplay.get(), m_pWMotifs.get(),
                        m_pUpperEnvelope.get(), &graph);
    // Drawn after the profile and the outlines, so the envelope lies on top of them.
    if (m_bViewSupEnveloppe && m_pUpperEnvelope)
      DrawCurveWithDefaultStyle(m_pUpperEnvelope.get(), m_nSupEnveloppeColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0,
                                0.0);
    pDC->RestoreDC(saved);
  }
  if (m_bViewParameters) {
    const int saved = pDC->SaveDC();
    DrawStudyCaption(pDC, SubstituteMicroSign(FormatParameterLine()), m_nTextColor, frame, graph,
                     m_pZDisplay && m_pZDisplay->m_nDisplayType == 1);
    pDC->RestoreDC(saved);
  }
}

// ---- settings ----

BOOL CMotifsReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CProfileReserve::ExchangeSettings(x)) return FALSE;
  // Settings without this key keep the frame's present motif options and still count as a success.
  if (!x.Has(u"m_bViewRMotifs")) return TRUE;
  x.Flag(u"m_bViewRMotifs", m_bViewRMotifs, 1);
  x.Flag(u"m_bViewParameters", m_bViewParameters, 1);
  x.Flag(u"m_bViewPProfile", m_bViewPProfile, 1);
  x.Flag(u"m_bViewSupEnveloppe", m_bViewSupEnveloppe, 0);
  x.Colour(u"m_nMotifsColor", m_nMotifsColor, 32, mr::kMaxColour);
  x.Colour(u"m_nSupEnveloppeColor", m_nSupEnveloppeColor, 8, mr::kMaxColour);
  // Used as a percentage in the height criterion, hence the bounds 0 and 100.
  x.Double(u"m_dDiscrimination", m_dDiscrimination, 5, CSettingsExchange::FiniteIn(0, 100));
  x.Flag(u"m_bUseSegmentation", m_bUseSegmentation, 0);
  x.Flag(u"m_bLimitMotifsWidth", m_bLimitMotifsWidth, 0);
  x.Flag(u"m_bUseTotalHeightAsReference", m_bUseTotalHeightAsReference, 0);
  x.Flag(u"m_bUseMorphologicalEnvelope", m_bUseMorphologicalEnvelope, 0);
  // The range matches the cases of the switch in ComputeSegmentedMotifs; another number would give
  // no roughness profile.
  x.Int(u"m_nErosionType", m_nErosionType, 0, CSettingsExchange::InRange(0, 2));
  return TRUE;
}
