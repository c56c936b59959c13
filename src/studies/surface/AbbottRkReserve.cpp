/*
 * Computes the Rk family of parameters from the bearing curve of a filtered profile or surface and
 * draws them around that curve as triangles, arrows, dotted levels and figures. InitReserve lets
 * the base class prepare the axes and an unfiltered curve, settles a usable cut-off, and then
 * calls ComputeRk, which replaces the curve and stores the filtered matrix with the parameters.
 * The filter dialog leads to ComputeRk as well. Depths and triangle heights are kept as fractions
 * of the filtered height range, which DoDrawings turns into pixels, and also as lengths for the
 * texts. A null filtered matrix means that there are no values to show.
 */
#include "AbbottRkReserve.h"

#include <algorithm>
#include <cmath>

#include "ComputationSettings.h"
#include "Archive.h"
#include "Axis.h"
#include "BankItem.h"
#include "BearingCurve.h"
#include "ChartDrawing.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FilterSettings.h"
#include "FrameBaseArchive.h"
#include "NumbersPrefs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MetrologyPrefs.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "RkKernels.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "StyledLines.h"
#include "Units.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// Serialize checks the stored schema against this same 4.
IMPLEMENT_SERIAL(CAbbottRkReserve, CAbbottReserve, VERSIONABLE_SCHEMA | 4)

namespace {

// Counts as part of the stored layout from schema 3 on.
constexpr size_t kRkReservedBytes = 64;

// An unknown unit counts as millimetres. A factor of zero would turn each suggested cut-off into 0
// mm.
double UnitFactor(const CString& strUnit) {
  const double f = UnitToMillimetreFactor(strUnit);
  return f > 0 ? f : 1.0;
}

// The filter dialog lists its types in its own order.
constexpr int kDialogTypes[CFilterSettings::kFilterTypes] = {0, 2, -1, -1, 5, 7, 9};

// Type 7, for example, is at position 5. A type that is not listed selects position 4, the double
// Gaussian filter.
int DialogChoiceOfType(int nType) {
  for (int i = 0; i < CFilterSettings::kFilterTypes; ++i)
    if (kDialogTypes[i] == nType) return i;
  return 4;
}

// The way back: positions 2 and 3 carry no type, and they give 5 like a position outside the
// table.
int TypeOfDialogChoice(int nChoice) {
  return nChoice >= 0 && nChoice < CFilterSettings::kFilterTypes && kDialogTypes[nChoice] >= 0 ? kDialogTypes[nChoice]
                                                                                                : 5;
}

// The preferred cut-off of the double Gaussian filter, in mm.
double PreferredDoubleGaussianCutoff() {
  CIso13565Prefs prefs;
  prefs.Load();
  // Choice 1 means 2.5 mm and choice 2 the custom value. A custom value that is not finite or not
  // above zero falls through to 0.8, so the result is always a positive length.
  if (prefs.m_nCutoffChoice == 1) return 2.5;
  if (prefs.m_nCutoffChoice == 2 && std::isfinite(prefs.m_dCustomCutoff) && prefs.m_dCustomCutoff > 0)
    return prefs.m_dCustomCutoff;
  return 0.8;
}

// A matrix without a mask has all its points in use.
BOOL HasUsedPoint(const CKXMatrix16& m) {
  const CMask* mask = m.GetMask();
  return !mask || mask->CountValue(MASK_MEASURED) > 0;
}

// A line whose two ends carry heads of t pixels, from y0 down to y1 at x.
void VerticalArrow(CDC* pDC, int x, int y0, int y1, int t) {
  pDC->MoveTo(x, y0);
  pDC->LineTo(x, y1);
  // Turns both heads inwards whichever end is higher. From y0 = 100 to y1 = 40 with t = 4, dir is
  // -1 and the heads reach back to 96 and 44.
  const int dir = y1 >= y0 ? 1 : -1;
  for (int s : {-1, 1}) {
    pDC->MoveTo(x, y0);
    pDC->LineTo(x + s * t, y0 + dir * t);
    pDC->MoveTo(x, y1);
    pDC->LineTo(x + s * t, y1 - dir * t);
  }
}

void TextAt(CDC* pDC, int x, int y, UINT nAlign, const CString& text) {
  const UINT old = pDC->SetTextAlign(nAlign);
  pDC->TextOut(x, y, SubstituteMicroSign(text));
  // The alignment belongs to the device context, so it is put back for whatever is drawn next.
  pDC->SetTextAlign(old);
}

}  // namespace

CReserve* NewAbbottRkReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CAbbottRkReserve(pView, rect, nBankPosition);
}

CAbbottRkReserve::CAbbottRkReserve() { InitRkDefaults(); }

CAbbottRkReserve::CAbbottRkReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitRkDefaults();
}

// The filter settings are copied but not the results: the parameters stay zero and the filtered
// matrix null until InitReserve computes them. InitRkDefaults has to come first, or it would
// overwrite the copied settings.
CAbbottRkReserve::CAbbottRkReserve(const CAbbottRkReserve& o) : CStudyFrameOf(o) {
  InitRkDefaults();
  m_AreasColor = o.m_AreasColor;
  m_nFilterType = o.m_nFilterType;
  m_nCutoffChoice = o.m_nCutoffChoice;
  m_FilterSizeValue = o.m_FilterSizeValue;
  m_bManageEndEffects = o.m_bManageEndEffects;
}

CAbbottRkReserve::~CAbbottRkReserve() {
  m_pFilteredStudiable.reset();
  m_pRatioDepthCurve.reset();
}

int CAbbottRkReserve::GetMinHeight() const { return 200 + GetResultsBandHeight(); }

// Null without a document as well as for another kind of node, so callers can use it as the test
// for a bound frame.
const CKXMatrix16* CAbbottRkReserve::BoundMatrix() const {
  return m_pDocument ? dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()) : nullptr;
}

BOOL CAbbottRkReserve::IsSurface() const {
  const CKXMatrix16* m = BoundMatrix();
  // A profile is a matrix with a single row.
  return m && m->m_ny > 1;
}

// Settings and archive accept any integer as the type, so ComputeRk asks here before it filters.
BOOL CAbbottRkReserve::IsKnownFilterType(int nType) {
  return nType == 0 || nType == 2 || nType == 5 || nType == 7 || nType == 9;
}

// Called from the constructors after the base has set its own defaults, whose margins and frame
// kind it replaces.
void CAbbottRkReserve::InitRkDefaults() {
  SetStudyMargins(*this, 70, 30, 70, 60);
  SetStudyFrameKind(*this, IDR_RK_STUDY_TOOLBAR, IDS_ABBOTTRK_SECTION, FRAME_OWN_VERTICAL_SCALE);
  m_AreasColor = 27;
  m_dRk = m_dRpk = m_dRvk = m_dMr1 = m_dMr2 = 0;
  m_dDepthAtMr1 = m_dDepthAtMr2 = m_dRvkFraction = m_dRpkFraction = 0;
  m_pFilteredStudiable.reset();
  m_pRatioDepthCurve.reset();
  m_bManageEndEffects = FALSE;
  m_nCutoffChoice = 0;
  // Surfaces start unfiltered, profiles with the double Gaussian filter. A frame without a
  // document counts as a profile here.
  m_nFilterType = IsSurface() ? 0 : 5;
  m_FilterSizeValue = m_nFilterType == 5 ? PreferredDoubleGaussianCutoff() : 0;
}

BOOL CAbbottRkReserve::InitReserve() {
  if (!CAbbottReserve::InitReserve()) return FALSE;
  // The order matters: the cut-off may be moved into the usable range here, and ComputeRk filters
  // with the result.
  SuggestCutoffs();
  return ComputeRk();
}

// ---- cut-off and filtering ----

void CAbbottRkReserve::CutoffLimits(double& dLowest, double& dHighest) const {
  const CKXMatrix16* m = BoundMatrix();
  dLowest = dHighest = 0;
  if (!m) return;
  // The window spans at least two sampling steps and at most a third of the shorter side, both in
  // mm. A step of 0.0005 over 6 by 4.5 mm gives 0.001 and 1.5.
  dLowest = m->XPositionMmFromIndex(2) - m->XPositionMmFromIndex(0);
  dHighest = m->GetXLengthMm() / 3;
  if (m->m_ny > 1) dHighest = std::min(dHighest, m->GetYLengthMm() / 3);
}

void CAbbottRkReserve::SuggestCutoffs() {
  if (!BoundMatrix() || m_nBankPosition < 0) return;
  double lowest = 0, highest = 0;
  CutoffLimits(lowest, highest);
  SuggestCutoffSeries(m_aCutoffSuggestions, lowest, highest, m_strCutoffUnit, CurrentComputationContext());
  const double factor = UnitFactor(m_strCutoffUnit);
  for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i) {
    const double mm = m_aCutoffSuggestions[i].dValue * factor;
    // The suggestions come converted from their display unit, so rounding rules out an exact
    // comparison.
    if (m_aCutoffSuggestions[i].bUsable && std::fabs(mm - m_FilterSizeValue) <= 1e-9 * std::max(1.0, mm)) {
      m_nCutoffChoice = i;
      return;
    }
  }
  // A cut-off above the limit is tolerated when end effects are managed. A size of 0, as on an
  // unfiltered surface, is below the limit and is replaced too.
  if (m_FilterSizeValue < lowest || (m_FilterSizeValue > highest && !m_bManageEndEffects)) {
    // Searches from the end, so the last usable suggestion is taken.
    for (int i = CUTOFF_SUGGESTION_COUNT - 1; i >= 0; --i)
      if (m_aCutoffSuggestions[i].bUsable) {
        m_nCutoffChoice = i;
        m_FilterSizeValue = m_aCutoffSuggestions[i].dValue * factor;
        return;
      }
  }
  // Reached when the value matches no suggestion and either lies within the limits or has no
  // usable replacement.
  m_nCutoffChoice = kFreeCutoff;
}

BOOL CAbbottRkReserve::ComputeRk() {
  // FALSE means that there was nothing to compute from. A source without used points, or an
  // unknown filter type, returns TRUE with no curve.
  const CKXMatrix16* m = BoundMatrix();
  CBankItem* item = m && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
  if (!item) return FALSE;
  int code = 0;
  const auto* source = dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code));
  if (!source) return FALSE;
  // Cleared before the early returns below, so that no curve of an earlier filter stays on
  // display.
  m_pAbbottCurve.reset();
  m_pRatioDepthCurve.reset();
  m_pFilteredStudiable.reset();
  if (!m_bManageEndEffects) {
    // A filter window longer than a third of the studiable leaves too little to measure.
    if (m->GetXLengthMm() / 3 < m_FilterSizeValue) m_FilterSizeValue = m->GetXLengthMm() / 3 - m->GetStepMm(AXIS_X);
    // Compares with the value the X length may already have lowered, so the shorter side decides.
    // With steps of 0.01, 6 mm in X gives 1.99 and 4.5 mm in Y then gives 1.49.
    if (m->m_ny > 1 && m->GetYLengthMm() / 3 < m_FilterSizeValue)
      m_FilterSizeValue = m->GetYLengthMm() / 3 - m->GetStepMm(AXIS_Y);
  }
  if (!HasUsedPoint(*source)) {
    // All points are masked out: the study remains valid and its parameters are zero.
    m_dRk = m_dRpk = m_dRvk = m_dMr1 = m_dMr2 = 0;
    m_dDepthAtMr1 = m_dDepthAtMr2 = m_dRvkFraction = m_dRpkFraction = 0;
    return TRUE;
  }
  if (!IsKnownFilterType(m_nFilterType)) return TRUE;
  // ComputeRkParametersOfProfile hands its matrices back through these pointers, and the members
  // take ownership right after the call. The numbers go through locals, so the members change only
  // once a result is there.
  CKXMatrix16 *filtered = nullptr, *curve = nullptr, *depth = nullptr;
  double mr1 = m_dMr1, mr2 = m_dMr2, d1 = m_dDepthAtMr1, d2 = m_dDepthAtMr2, rpk = m_dRpkFraction,
         rvk = m_dRvkFraction;
  ComputeRkParametersOfProfile(m_bManageEndEffects, m_nFilterType, source, m->GetMask(), &filtered, &curve, &depth,
                               mr1, mr2, d1, d2, rpk, rvk, m_FilterSizeValue, ParameterComputationContext());
  m_pFilteredStudiable.reset(filtered);
  m_pAbbottCurve.reset(curve);
  m_pRatioDepthCurve.reset(depth);
  if (m_pFilteredStudiable && m_pAbbottCurve) {
    const CKXMatrix16& f = *m_pFilteredStudiable;
    // The height range in the Z unit, by which the fractions become lengths. Raw heights from
    // -1000 to 3000 with ratio 1 and step 0.001 give 4. Depths of 0.2 and 0.7 then make Rk 2, and
    // a peak fraction of 0.1 makes Rpk 0.4.
    const double R = (static_cast<double>(f.GetZMax()) - f.GetZMin()) / f.m_dZRatio * f.m_dZStep;
    m_dMr1 = mr1;
    m_dMr2 = mr2;
    m_dDepthAtMr1 = d1;
    m_dDepthAtMr2 = d2;
    m_dRpkFraction = rpk;
    m_dRvkFraction = rvk;
    m_dRk = (d2 - d1) * R;
    m_dRpk = rpk * R;
    m_dRvk = rvk * R;
  } else {
    // All or nothing: with a partial result dropped, the filtered matrix alone tells whether there
    // are values.
    m_pFilteredStudiable.reset();
    m_pAbbottCurve.reset();
    m_pRatioDepthCurve.reset();
  }
  // The axes take their unit and range from the filtered matrix, so they can follow only now.
  UpdateAxes();
  return TRUE;
}

void CAbbottRkReserve::UpdateAxes() {
  // Replaces the base version without calling it. During the first InitReserve the base class
  // calls it before anything is filtered, and it does nothing then. The frequency axis is left
  // alone because this study does not draw it.
  if (!m_pFilteredStudiable || !m_pRatioAxis || !m_pHeightAxis) return;
  InitZAxisDisplayPrefs(m_pFilteredStudiable.get(), *m_pZDisplay);
  // Set after InitZAxisDisplayPrefs so that the full range holds whatever that call chose; the
  // fractions drawn by DoDrawings refer to the full range.
  m_pZDisplay->m_nRangeMode = 2;
  m_pRatioAxis->m_strUnit = u"%";
  m_pRatioAxis->m_dMin = 0;
  m_pRatioAxis->m_dMax = 100;
  m_pRatioAxis->m_nOrientation = 1;
  m_pRatioAxis->m_nPosition = m_pRatioAxis->m_nLabelSide = 2;
  m_pRatioAxis->m_bArrow = m_pRatioAxis->m_bExtension = FALSE;
  m_pRatioAxis->m_bGrid = FALSE;
  m_pHeightAxis->m_strUnit = m_pFilteredStudiable->GetLengthUnit(AXIS_Z);
  m_pZDisplay->CopyToAxis(m_pHeightAxis.get());
  m_pHeightAxis->m_nPosition = m_pHeightAxis->m_nLabelSide = 3;
  m_pHeightAxis->m_nOrientation = 2;
  m_pHeightAxis->m_bGrid = FALSE;
}

BOOL CAbbottRkReserve::EditFilterSettings() {
  const CKXMatrix16* m = BoundMatrix();
  // A flat matrix has no parameters to filter for; OnUpdateCommandUI disables the command on the
  // same test.
  if (!m || m->GetZMax() == m->GetZMin()) return FALSE;
  double lowest = 0, highest = 0;
  CutoffLimits(lowest, highest);
  CFilterSettings dlg(reinterpret_cast<CWnd*>(m_pView));
  // These two positions have no filter type in kDialogTypes.
  dlg.m_bTypeEnabled[2] = dlg.m_bTypeEnabled[3] = FALSE;
  dlg.m_nFilterType = DialogChoiceOfType(m_nFilterType);
  dlg.m_nCutoffChoice = std::clamp(m_nCutoffChoice, 0, static_cast<int>(kFreeCutoff));
  dlg.m_strUnit = dlg.m_strUnitLabel = m_strCutoffUnit;
  // The dialog shows the cut-off in the display unit while the member is in mm, hence the reverse
  // conversion after it closes.
  dlg.m_dOtherCutoff = CutoffToDisplayUnit(m_strCutoffUnit, m_FilterSizeValue, CurrentComputationContext());
  dlg.m_bEndEffects = m_bManageEndEffects;
  for (int i = 0; i < CFilterSettings::kStandardCutoffs; ++i) {
    dlg.m_dCutoffs[i] = m_aCutoffSuggestions[i].dValue;
    dlg.m_bCutoffEnabled[i] = m_aCutoffSuggestions[i].bUsable;
  }
  dlg.m_dMinCutoff = lowest;
  dlg.m_dMaxCutoff = highest;
  // No member has been touched yet, so cancelling needs no undoing.
  if (dlg.DoModal() != IDOK) return FALSE;
  m_nFilterType = TypeOfDialogChoice(dlg.m_nFilterType);
  m_nCutoffChoice = dlg.m_nCutoffChoice;
  m_bManageEndEffects = dlg.m_bEndEffects ? TRUE : FALSE;
  m_FilterSizeValue = CutoffFromDisplayUnit(m_strCutoffUnit, dlg.m_dOtherCutoff, CurrentComputationContext());
  // May still shorten the entered cut-off to fit the studiable; the views are updated afterwards
  // and show the value really used.
  ComputeRk();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

// ---- page buttons and commands ----

void CAbbottRkReserve::GetButtonActions(std::vector<TButtonAction>& actions) const {
  actions.clear();
  // The 0 is the number RunButtonAction expects back.
  actions.push_back({0, CString(u"Filter settings"), CString(u"Filter settings")});
}

BOOL CAbbottRkReserve::RunButtonAction(int nAction) {
  // Goes through OnCommand, so the button has the same preconditions as the menu.
  return nAction == 0 ? OnCommand(ID_STUDY_FILTER_SETTINGS) : FALSE;
}

BOOL CAbbottRkReserve::BuildContextMenu() {
  if (!CAbbottReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // Takes out the base entries for bars, filling and height scale: this study draws neither bars
  // nor a filling and sets its scale itself.
  for (UINT id : {ID_STUDY_HISTOGRAM_COLOR, ID_ABBOTT_FILL_COLOR, ID_ABBOTT_BARS_ONLY, ID_ABBOTT_CURVE_AND_BARS,
                  ID_ABBOTT_CURVE_ONLY, ID_ABBOTT_BARS_SETTINGS, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS,
                  ID_STUDY_FIXED_SCALE})
    DeleteMenuCommand(menu, id);
  // Looked up after the deletions, which shift the positions.
  const int at = menu.FindPosition(ID_ABBOTT_CURVE_COLOR);
  if (CKXColorMenu* areas = NewStudyColourMenu(FALSE, ID_RK_AREAS_COLOR)) {
    // The areas colour goes right after the curve colour, or to the end when that entry is not
    // found.
    if (at >= 0)
      menu.InsertPopup(static_cast<UINT>(at + 1), MF_BYPOSITION, areas, KXMenuTextFromResource(ID_RK_AREAS_COLOR));
    else
      menu.AppendPopup(areas, KXMenuTextFromResource(ID_RK_AREAS_COLOR));
  }
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, ID_STUDY_FILTER_SETTINGS);
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CAbbottRkReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame() || !BoundMatrix()) return FALSE;
  if (nID == ID_STUDY_FILTER_SETTINGS) return EditFilterSettings();
  if (nID == ID_RK_AREAS_COLOR) {
    // Remembered so that the colour pick, which arrives as a separate command, is recognised as
    // one for the areas.
    m_nPendingFillInCommand = nID;
    std::vector<TPopupDesc> descs;
    const int n = MakeColourMenuItemsWithNone(descs);
    FramePopupStyleMenu(descs.data(), n, nID, m_AreasColor, 8);
    return FALSE;
  }
  // A pick made for another colour fails this test and goes on to the base class.
  if (IsColourPick(nID) && m_nPendingFillInCommand == ID_RK_AREAS_COLOR) {
    // Palette commands are numbered in sequence, so the distance from the first one is the colour
    // index.
    const int n = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL changed = FALSE;
    // white stands for no colour: the triangles always show
    if (n != m_AreasColor && n != kNoColourEntry && n <= kMaxFrameColorIndex) {
      m_AreasColor = n;
      changed = TRUE;
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    // A refused or repeated colour still updates the views but does not count as a modification.
    return changed;
  }
  return CAbbottReserve::OnCommand(nID);
}

void CAbbottRkReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  if (id == ID_STUDY_FILTER_SETTINGS) {
    const CKXMatrix16* m = BoundMatrix();
    pCmdUI->Enable(m && m->GetZMax() != m->GetZMin());
    return;
  }
  if (id == ID_RK_AREAS_COLOR) {
    if (index >= 0) pCmdUI->SetCheck(index == m_AreasColor);
    return;
  }
  CAbbottReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- drawing ----

CString CAbbottRkReserve::GetCaption() const {
  const BOOL surface = IsSurface();
  UINT id;
  switch (m_nFilterType) {
    case 0: id = surface ? IDS_SK_CAPTION_UNFILTERED : IDS_RK_CAPTION_UNFILTERED; break;
    case 2: id = surface ? IDS_SK_CAPTION_GAUSSIAN : IDS_RK_CAPTION_GAUSSIAN; break;
    case 7: id = surface ? IDS_SK_CAPTION_SPLINE : IDS_RK_CAPTION_SPLINE; break;
    case 9: id = surface ? IDS_SK_CAPTION_ROBUST : IDS_RK_CAPTION_ROBUST; break;
    // Also covers types that are not known, in line with the fallback used for the dialog.
    default: id = surface ? IDS_SK_CAPTION_DOUBLE_GAUSSIAN : IDS_RK_CAPTION_DOUBLE_GAUSSIAN; break;
  }
  CString text = LoadStringById(id);
  const CKXMatrix16* m = BoundMatrix();
  CString cutoff;
  if (m)
    cutoff = FormatDisplayValue(CutoffToDisplayUnitForStudiable(m_FilterSizeValue, m, CurrentComputationContext())) + u" " +
             m->GetLengthUnit(AXIS_X);
  // Without a matrix the placeholder is replaced by nothing, so no %s is left in the caption.
  text.Replace(u"%s", cutoff);
  return SubstituteMicroSign(text);
}

void CAbbottRkReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  // Calls past CAbbottReserve on purpose: its DoDrawings would add the bars, the filling and the
  // height axis.
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph)) return;
  // How far marks reach outside the graph, the size of an arrow head, and the line width, in
  // pixels at 96 dpi. At 600 dpi they become 125, 25 and 3.
  int e = 20, t = 4, w = 1;
  if (pDC->IsPrinting()) {
    const int dpi = pDC->GetDeviceCaps(LOGPIXELSY);
    e = MulDiv(e, dpi, 96);
    t = MulDiv(t, dpi, 96);
    w = std::max(1, dpi / 96 / 2);
  }
  if (!m_pRatioAxis) return;
  // Taken before any pen, brush or font is selected. The matching RestoreDC at the end deselects
  // them before their destructors run.
  const int saved = pDC->SaveDC();
  CPen solid(PS_SOLID, w, GetStandardColor(m_nAxisColor));
  // The dotted lines keep the screen's pattern on the page, scaled to it.
  const int unit = pDC->IsPrinting() ? std::max(1, MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), 96)) : 1;
  // Draws with a pen of its own, so the solid pen is selected again before the next solid line.
  auto dotted = [&](POINT a, POINT b) {
    const POINT line[2] = {a, b};
    StyledPolyline(pDC, line, 2, PS_DOT, w, GetStandardColor(m_nAxisColor), unit);
  };
  CBrush areas;
  areas.CreateSolidBrush(GetStandardColor(m_AreasColor));
  pDC->SetBkColor(GetStandardColor(m_BkColor));
  m_pRatioAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);

  const int L = graph.left, T = graph.top, R = graph.right, B = graph.bottom;
  const int W = graph.Width(), H = graph.Height();
  // Fractions to pixels: in a graph 400 wide and 300 high, a ratio of 0.1 at a depth of 0.2 gives
  // the point 40, 60. A peak fraction of 0.1 makes p 30, which puts the tip of the peak triangle
  // 30 below the top.
  const int x1 = RoundToLong(W * m_dMr1), y1 = RoundToLong(H * m_dDepthAtMr1);
  const int x2 = RoundToLong(W * m_dMr2), y2 = RoundToLong(H * m_dDepthAtMr2);
  const int p = RoundToLong(H * m_dRpkFraction), v = RoundToLong(H * m_dRvkFraction);
  const BOOL values = m_pFilteredStudiable != nullptr;

  pDC->SaveDC();
  // Cuts at the top and bottom of the graph only. The width stays that of the frame, because the
  // arrows and their texts stand beside the graph.
  pDC->IntersectClipRect(frame.left, T, frame.right, B);
  pDC->SelectObject(&solid);
  pDC->SelectObject(&areas);
  // The peak triangle stands on the upper core level from the left edge to Mr1; the valley
  // triangle hangs from the lower level between Mr2 and the right edge.
  const POINT peak[3] = {{L, T + y1}, {L + x1, T + y1}, {L, T + y1 - p}};
  const POINT valley[3] = {{L + x2, T + y2}, {R, T + y2 + v}, {R, T + y2}};
  pDC->Polygon(peak, 3);
  pDC->Polygon(valley, 3);
  if (m_pAbbottCurve)
    DrawProfileCurve(m_pAbbottCurve.get(), pDC, m_CurveColor, m_pZDisplay.get(), *m_pRatioAxis, &graph);
  pDC->SelectObject(&solid);
  VerticalArrow(pDC, L - e / 2, T + y1, T + y2, t);
  dotted({L, T + y1 - p}, {R + e, T + y1 - p});
  pDC->SelectObject(&solid);
  // Two heads of t facing each other need room: with a t of 4, y1 has to exceed 16 pixels.
  if (y1 > 4 * t) VerticalArrow(pDC, R + e / 2, T + y1 - p, T + y1, t);
  dotted({R, T + y2 + v}, {R + e, T + y2 + v});
  pDC->SelectObject(&solid);
  VerticalArrow(pDC, R + e / 2, T + y2, T + y2 + v, t);

  const int height = StudyCaptionHeight();
  const int fontHeight = pDC->IsPrinting() ? MulDiv(height, pDC->GetDeviceCaps(LOGPIXELSY), 96) : height;
  CFont font;
  font.CreateFont(fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  pDC->SelectObject(&font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(GetStandardColor(m_pRatioAxis->m_nTextColor));
  const BOOL surface = IsSurface();
  const CString zUnit = values ? m_pFilteredStudiable->GetLengthUnit(AXIS_Z) : CString();
  auto valueText = [&](double d) { return FormatDisplayValue(d) + u" " + zUnit; };
  if (values) {
    const int xk = L - e / 2 - t, yk = T + (y1 + y2) / 2;
    TextAt(pDC, xk, yk, TA_RIGHT | TA_BOTTOM, surface ? u"Sk = " : u"Rk = ");
    TextAt(pDC, xk, yk, TA_RIGHT | TA_TOP, valueText(m_dRk));
    const int xr = R + e / 2 + t;
    const int yp = T + y1 / 2;
    // Name above, value below each level: the valley's pair goes under the peak's when they meet.
    const int h = pDC->GetTextExtent(CString(u"0")).cy;
    // With y1 = 10, y2 = 20, v = 10 and a text height of 16, the valley text would stand at 25; it
    // is moved to 37 to clear the peak's value.
    const int yv = std::max(T + y2 + v / 2, yp + 2 * h);
    // The name stands above yp and would be cut off at the top of the graph when the peak level is
    // that close to it; the value below is still shown.
    if (y1 > 6 * t) TextAt(pDC, xr, yp, TA_LEFT | TA_BOTTOM, surface ? u"Spk = " : u"Rpk = ");
    TextAt(pDC, xr, yp, TA_LEFT | TA_TOP, valueText(m_dRpk));
    TextAt(pDC, xr, yv, TA_LEFT | TA_BOTTOM, surface ? u"Svk = " : u"Rvk = ");
    TextAt(pDC, xr, yv, TA_LEFT | TA_TOP, valueText(m_dRvk));
  }
  // Ends the clipping, since the dotted lines and figures that follow reach below the graph. It
  // also drops the font, which is selected again further down.
  pDC->RestoreDC(-1);

  pDC->SelectObject(&solid);
  const POINT outline[5] = {{L, T}, {R, T}, {R, B}, {L, B}, {L, T}};
  pDC->Polyline(outline, 5);
  pDC->SetBkMode(TRANSPARENT);
  dotted({L + x1, T + y1}, {L + x1, B + e / 2});
  dotted({L + x2, T + y2}, {L + x2, B + e / 2});
  dotted({L - e, T + y1}, {R + e, T + y1});
  dotted({L - e, T + y2}, {R + e, T + y2});
  // The line through the core, reaching the upper level at 0 % and the lower level at 100 %.
  dotted({L, T + y1}, {R, T + y2});

  pDC->SelectObject(&font);
  pDC->SetTextColor(GetStandardColor(m_pRatioAxis->m_nTextColor));
  if (values) {
    const CKXMatrix16& f = *m_pFilteredStudiable;
    const double R0 = (static_cast<double>(f.GetZMax()) - f.GetZMin()) / f.m_dZRatio * f.m_dZStep;
    const CString xUnit = f.GetLengthUnit(AXIS_X);
    const double zf = UnitToMillimetreFactor(zUnit);
    // Brings the horizontal unit to the vertical one. For a profile with heights in µm and lengths
    // in mm it is 1000: an Rpk of 0.4 µm and a Mr1 of 0.1 give 0.4 * 0.1 * 1000 / 2 = 20 µm2/mm.
    const double ratio = zf > 0 ? UnitToMillimetreFactor(xUnit) / zf : 1.0;
    const double a1 = R0 * m_dRpkFraction * m_dMr1 * ratio / 2;
    const double a2 = R0 * (1 - m_dMr2) * m_dRvkFraction * ratio / 2;
    const CString areaUnit = surface ? zUnit + u"3/" + xUnit + u"2" : zUnit + u"2/" + xUnit;
    const int yRatio = frame.bottom - 3 * e / 2, yArea = frame.bottom - e;
    const UINT centre = TA_CENTER | TA_BOTTOM;
    const CString texts[4] = {
        SubstituteMicroSign((surface ? u"Sr1 = " : u"MR1 = ") + FormatDisplayValue(m_dMr1 * 100) + u" %"),
        SubstituteMicroSign((surface ? u"Sa1 = " : u"A1 = ") + FormatDisplayValue(a1) + u" " + areaUnit),
        SubstituteMicroSign((surface ? u"Sr2 = " : u"MR2 = ") + FormatDisplayValue(m_dMr2 * 100) + u" %"),
        SubstituteMicroSign((surface ? u"Sa2 = " : u"A2 = ") + FormatDisplayValue(a2) + u" " + areaUnit)};
    // Each pair centred under its ratio; pairs that would meet are set apart about their middle.
    const int w1 = std::max(pDC->GetTextExtent(texts[0]).cx, pDC->GetTextExtent(texts[1]).cx);
    const int w2 = std::max(pDC->GetTextExtent(texts[2]).cx, pDC->GetTextExtent(texts[3]).cx);
    const int gap = t;
    int c1 = L + x1, c2 = L + x2;
    // With centres at 100 and 140, widths of 80 and a gap of 4, the middle is 120 and the centres
    // move to 78 and 162. The texts then end at 118 and begin at 122.
    if (c1 + w1 / 2 + gap > c2 - w2 / 2) {
      const int mid = (c1 + c2) / 2;
      c1 = mid - gap / 2 - w1 / 2;
      c2 = mid + gap / 2 + w2 / 2;
    }
    TextAt(pDC, c1, yRatio, centre, texts[0]);
    TextAt(pDC, c1, yArea, centre, texts[1]);
    TextAt(pDC, c2, yRatio, centre, texts[2]);
    TextAt(pDC, c2, yArea, centre, texts[3]);
  }
  // The caption between the frame's top and the graph.
  const int h = fontHeight;
  // Half a text height is kept free above and below, and a caption wider than the band is cut at
  // its edge.
  const CRect band(frame.left + e, frame.top + h / 2, frame.right - e, T - h / 2);
  pDC->SetTextAlign(TA_LEFT | TA_BOTTOM);
  pDC->ExtTextOut(frame.left + e, T - h / 2, ETO_CLIPPED, &band, GetCaption(), nullptr);
  pDC->RestoreDC(saved);
}

// ---- settings ----

BOOL CAbbottRkReserve::ExchangeSettings(CSettingsExchange& x) {
  // A missing m_AreasColor marks settings that were not saved by this study, even if the base
  // class accepted them.
  if (!CAbbottReserve::ExchangeSettings(x) || !x.Has(u"m_AreasColor")) return FALSE;
  x.Colour(u"m_AreasColor", m_AreasColor, m_AreasColor, kMaxFrameColorIndex, TRUE);
  // Stored without a range, because ComputeRk passes over types it does not know.
  x.Int(u"m_nFilterType", m_nFilterType, 5);
  x.Double(u"m_FilterSizeValue", m_FilterSizeValue, 0.8, CSettingsExchange::Finite(), CSettingsExchange::kKeepMember);
  return TRUE;
}

// ---- archive ----

void CAbbottRkReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CAbbottReserve>(ar, *this);
    // Serialize reads these fields back in exactly this order.
    ar << static_cast<LONG>(m_AreasColor) << m_FilterSizeValue << static_cast<LONG>(m_nCutoffChoice)
       << static_cast<LONG>(m_nFilterType) << static_cast<LONG>(m_bManageEndEffects);
    model_archive::WriteZeros(ar, kRkReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = GetPrefsReadSchema(ar, 4);
  if (schema < 1 || schema > 4) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  // From format 2 on, the base part is preceded by its own class record, which has to be read
  // before the base can find its schema.
  if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CAbbottReserve));
  CAbbottReserve::Serialize(ar);
  m_AreasColor = ReadColourIndex(ar, version);
  double cutoff = 0;
  ar >> cutoff;
  // A NaN would make each later comparison with the limits false and so reach the filter
  // unnoticed.
  if (!std::isfinite(cutoff)) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  m_FilterSizeValue = cutoff;
  LONG choice = 0;
  ar >> choice;
  // An unknown choice is no reason to refuse the document: the cut-off itself has been read, so it
  // counts as freely entered.
  m_nCutoffChoice = choice >= 0 && choice <= kFreeCutoff ? choice : kFreeCutoff;
  // Schema 1 has no type, and the one set by the constructor stays.
  if (schema >= 2) {
    LONG type = 0;
    ar >> type;
    m_nFilterType = type;
  }
  // Older schemas know no such option, so it is off for them.
  m_bManageEndEffects = FALSE;
  if (schema >= 4) {
    LONG manage = 0;
    ar >> manage;
    if (manage != 0 && manage != 1) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    m_bManageEndEffects = manage;
  }
  // These tests follow the order of the fields and not that of the schemas: the bytes exist from
  // schema 3 on, but the flag added in schema 4 stands before them.
  if (schema >= 3) model_archive::SkipBytes(ar, kRkReservedBytes, CArchiveException::endOfFile);
}
