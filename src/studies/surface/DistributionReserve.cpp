/*
 * Draws a bar histogram with its two axes and title, and handles its menu, bar settings, stored
 * preferences and archive. InitReserve and EditBars call the virtual ComputeDistribution, whose
 * override fills m_pValues and m_pHistogram and then calls UpdateAxes; DoDrawings reads the
 * outcome. The horizontal axis holds the range of the classes in displayed units, and a range of 0
 * to 0 means it is still to be taken from the values. m_nSlices and the axis' m_nFixedIntervals
 * stand for the same class count, so a new count from the dialog or the settings is put into both.
 */
#include "DistributionReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "Axis.h"
#include "ChartDrawing.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "GrainStudyDialogs.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMatrixDouble.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameParts.h"
#include "StudyGraphAxes.h"
#include "StudyMenus.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets MFC hand older schemas to Serialize instead of throwing on a mismatch.
// Raise the number whenever the stored layout changes, and keep the branches that read the older
// ones.
IMPLEMENT_SERIAL(CDistributionReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 3)

namespace {

// Serialize writes this many zeros and skips as many when loading, so changing the size makes
// existing archives unreadable.
constexpr size_t kDistributionReservedBytes = 64;

}  // namespace

CDistributionReserve::CDistributionReserve() { InitDefaults(); }

CDistributionReserve::CDistributionReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

CDistributionReserve::CDistributionReserve(const CDistributionReserve& o) : CStudyFrameOf() {
  // This has to run first: it creates the two axes that are assigned through below. A null axis in
  // the source leaves the default one in place.
  InitDefaults();
  o.CopyMetrologyTo(*this);
  m_nSlices = o.m_nSlices;
  if (o.m_pXAxis) *m_pXAxis = *o.m_pXAxis;
  if (o.m_pYAxis) *m_pYAxis = *o.m_pYAxis;
  // The matrices are cloned, so the two frames share no samples and either one can recompute or be
  // destroyed alone.
  if (o.m_pValues) m_pValues = std::make_unique<CKXMatrixDouble>(*o.m_pValues);
  if (o.m_pHistogram) m_pHistogram = std::make_unique<CKXMatrix16>(*o.m_pHistogram);
  m_strTitle = o.m_strTitle;
}

CDistributionReserve::~CDistributionReserve() = default;

void CDistributionReserve::InitDefaults() {
  m_nSettingsSectionId = IDS_GRAIN_DISTRIBUTION_SECTION;
  m_bActivatable = TRUE;
  m_bVerticalScale = FALSE;
  m_bGraphLayout = TRUE;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 40;
  m_pValues.reset();
  m_pHistogram.reset();
  m_pZDisplay->m_bAllowCentered = FALSE;
  m_pZDisplay->m_bAllowAbsolute = FALSE;
  m_pZDisplay->m_bAllowAutomatic = FALSE;
  m_pXAxis = std::make_unique<CAxis>();
  m_pYAxis = std::make_unique<CAxis>();
  m_pXAxis->Reset(1);
  m_pXAxis->m_nPosition = m_pXAxis->m_nLabelSide = 2;
  m_pXAxis->m_bFixedCount = TRUE;
  // One axis interval per class, so that the grid lines fall on the class limits.
  m_pXAxis->m_nFixedIntervals = m_nSlices;
  m_pXAxis->m_bGrid = TRUE;
  // The empty range marks the axis as automatic; UpdateAxes replaces it once there are values.
  m_pXAxis->m_dMin = m_pXAxis->m_dMax = 0;
  m_pYAxis->Reset(0);
  m_pYAxis->m_nPosition = m_pYAxis->m_nLabelSide = 3;
  m_pYAxis->m_bGrid = TRUE;
  for (CAxis* a : {m_pXAxis.get(), m_pYAxis.get()}) {
    a->m_nAxisColor = a->m_nTextColor = 0;
    a->m_bArrow = FALSE;
    a->m_bExtension = FALSE;
  }
}

void CDistributionReserve::InitAxisDescriptor() {
  m_pZDisplay->m_nDisplayType = 0;
  m_pZDisplay->m_nRangeMode = 2;
  m_pZDisplay->m_bInitialised = TRUE;
}

// Null until a distribution has been computed, and again after InitDefaults.
CKXObject* CDistributionReserve::GetStudiable() const { return m_pHistogram.get(); }

BOOL CDistributionReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // Runs only after the base has succeeded. The call is virtual, so a derived frame that needs
  // other preparation must do it before reaching this point.
  ComputeDistribution();
  return TRUE;
}

// ---- axes ----

void CDistributionReserve::UpdateAxes() {
  if (!m_pXAxis || !m_pYAxis) return;
  if (m_pValues) {
    m_pXAxis->m_strUnit = m_pValues->GetLengthUnit(AXIS_Z);
    // Only an automatic range is filled in. Once filled it no longer reads 0 to 0, so later calls
    // treat it as fixed until someone sets both ends to 0 again.
    if (m_pXAxis->m_dMin == 0 && m_pXAxis->m_dMax == 0) {
      const double ratio = m_pValues->GetUnitRatio(AXIS_Z), step = m_pValues->GetStep(AXIS_Z);
      // Turns raw values into displayed ones. With a step of 1 and a unit ratio of 1000, a raw
      // minimum of 250 becomes 0.25 on the axis. A zero ratio is left out of the division.
      const double f = ratio != 0 ? step / ratio : step;
      m_pXAxis->m_dMin = m_pValues->GetZMin() * f;
      m_pXAxis->m_dMax = m_pValues->GetZMax() * f;
    }
  }
  m_pYAxis->m_strUnit.Empty();
  m_pZDisplay->m_bInitialised = TRUE;
  m_pYAxis->m_dMin = 0;
  // The top of the count axis comes from the display settings, so these must be brought up to date
  // with the histogram before this method is called.
  m_pYAxis->m_dMax = m_pZDisplay->GetMax();
}

void CDistributionReserve::ApplyAxisStyle() {
  ApplyGraphAxisStyle(*this, {m_pXAxis.get(), m_pYAxis.get()});
}

// ---- drawing ----

void CDistributionReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  // The base draws first, so that the graph, bars and title land on top of what it paints.
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph)) return;
  // The caption height is in screen units; a printer needs it scaled to its own resolution.
  const int height = pDC->IsPrinting() ? ScaleYToDeviceDpi(pDC, StudyCaptionHeight()) : StudyCaptionHeight();
  if (!m_pXAxis || !m_pYAxis) return;
  {
    CBrush border(GetStandardColor(m_nAxisColor));
    pDC->FrameRect(&graph, &border);
  }
  m_pXAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  m_pYAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  if (m_pHistogram) {
    // Receives a value from the bar drawing that is not used here.
    double largest = 0;
    DrawHistogramBars(largest, m_pHistogram.get(), pDC, m_nSlices, m_BarsColor, m_pZDisplay.get(), &graph);
  }
  CFont font;
  font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  // The previous font and the three text settings are kept and put back at the end. The font must
  // leave the DC before the local CFont is destroyed, as GDI does not delete a selected object
  // properly.
  CFont* old = pDC->SelectObject(&font);
  const int mode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF colour = pDC->SetTextColor(GetStandardColor(m_nTextColor));
  const UINT align = pDC->SetTextAlign(TA_CENTER | TA_TOP);
  // With TA_CENTER the x coordinate is the middle of the text, so the title is centred over the
  // frame, its top one caption height below the frame's.
  pDC->TextOut((frame.left + frame.right) / 2, frame.top + height, SubstituteMicroSign(m_strTitle));
  pDC->SetTextAlign(align);
  pDC->SetTextColor(colour);
  pDC->SetBkMode(mode);
  pDC->SelectObject(old);
}

// ---- commands ----

BOOL CDistributionReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  // The base has to build the menu so that m_pMenu exists, but its items are dropped: removing
  // position 0 shifts the rest up until none is left.
  CKXMenu& menu = *m_pMenu;
  while (menu.GetItemCount() > 0) menu.DeleteItem(0, MF_BYPOSITION);
  // A zero in this list, as in the one further down, stands for a separator.
  const UINT colours[] = {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_GRAPH_BK_COLOR, 0, ID_STUDY_AXES_COLOR,
                          ID_STUDY_TEXT_COLOR, ID_STUDY_HISTOGRAM_COLOR};
  for (UINT id : colours) {
    if (id == 0) {
      menu.AppendTextItem(MF_SEPARATOR);
      continue;
    }
    // The backgrounds may be "no colour" (the full set); lines, texts and bars always have one.
    const BOOL full = id == ID_STUDY_BACKGROUND_COLOR || id == ID_STUDY_GRAPH_BK_COLOR;
    if (CKXColorMenu* c = NewStudyColourMenu(full, id)) menu.AppendPopup(c, KXMenuTextFromResource(id));
  }
  for (UINT id : {0u, static_cast<UINT>(ID_ABBOTT_BARS_SETTINGS), 0u, static_cast<UINT>(ID_STUDY_LINES)}) {
    if (id == 0) menu.AppendTextItem(MF_SEPARATOR);
    else menu.AppendTextItem(0, id);
  }
  return TRUE;
}

BOOL CDistributionReserve::EditBars() {
  if (!m_pXAxis) return FALSE;
  CBarSettingsDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  dlg.m_nNumber = m_nSlices;
  dlg.m_dStart = m_pXAxis->m_dMin;
  dlg.m_dEnd = m_pXAxis->m_dMax;
  // Range divided by count: 0 to 50 in 10 classes gives a width of 5. The width is only handed to
  // the dialog; what comes back is read from the number, start and end.
  dlg.m_dWidth = m_nSlices > 0 ? (m_pXAxis->m_dMax - m_pXAxis->m_dMin) / m_nSlices : 0;
  dlg.m_strUnit = m_pXAxis->m_strUnit;
  if (dlg.DoModal() != IDOK) return FALSE;
  // A range that cannot count classes is not taken: the archive would refuse it.
  if (dlg.m_nNumber < 1 || !std::isfinite(dlg.m_dStart) || !std::isfinite(dlg.m_dEnd)) return FALSE;
  m_nSlices = dlg.m_nNumber;
  m_pXAxis->m_nFixedIntervals = m_nSlices;
  // The limits are in displayed units, as the axis shows them. Setting both to 0 returns the axis
  // to the automatic range.
  m_pXAxis->m_dMin = dlg.m_dStart;
  m_pXAxis->m_dMax = dlg.m_dEnd;
  // The count and range must be stored before this call, which reads them to form the classes.
  ComputeDistribution();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

BOOL CDistributionReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame()) return FALSE;
  switch (nID) {
    case ID_STUDY_BACKGROUND_COLOR:
    case ID_STUDY_GRAPH_BK_COLOR:
    case ID_STUDY_AXES_COLOR:
    case ID_STUDY_TEXT_COLOR:
    case ID_STUDY_HISTOGRAM_COLOR:
      // The popups the toolbar drops are the context menu's.
      if (!m_pMenu || !m_pMenu->m_hMenu) BuildContextMenu();
      return CMetrologyReserve::OnCommand(nID);
    case ID_ABBOTT_BARS_SETTINGS: return EditBars();
    case ID_STUDY_LINES:
      // The grid is a matter of drawing only, so the views are redrawn without computing the
      // distribution again.
      if (m_pXAxis) m_pXAxis->m_bGrid = !m_pXAxis->m_bGrid;
      if (m_pYAxis) m_pYAxis->m_bGrid = !m_pYAxis->m_bGrid;
      InvalidateInViews();
      return TRUE;
    default: break;
  }
  if (IsColourPick(nID)) {
    // The base applies the picked colour first; only then are the views and bars told to refresh,
    // and the base's result is passed on.
    const BOOL result = CMetrologyReserve::OnCommand(nID);
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return result;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void CDistributionReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  if (pCmdUI->m_nID == ID_STUDY_LINES) {
    pCmdUI->SetCheck(m_pXAxis && m_pXAxis->m_bGrid);
    return;
  }
  if (pCmdUI->m_nID == ID_ABBOTT_BARS_SETTINGS) {
    pCmdUI->Enable(TRUE);
    return;
  }
  CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

BOOL CDistributionReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_nSlices")) return FALSE;
  // A local copy serves both directions: it carries the axis flag out when saving, and is put back
  // into the axis below when loading.
  BOOL lines = m_pXAxis ? m_pXAxis->m_bGrid : TRUE;
  // No classes would divide by zero: below one bar the default count.
  x.Int(u"m_nSlices", m_nSlices, kDefaultSlices, [](int n) { return n >= 1; });
  x.Bool(u"m_bWithLinesAccross", lines, 1);
  if (x.IsLoading() && m_pXAxis) {
    m_pXAxis->m_nFixedIntervals = m_nSlices;
    m_pXAxis->m_bGrid = lines;
  }
  return TRUE;
}

// ---- archive ----

int CDistributionReserve::ReadLegacyBackground(CArchive& ar, int nVersion) {
  LONG background = 0;
  ar >> background;
  int c = background;
  // The "no colour" entry already belongs to the current numbering, so it must not go through the
  // remapping meant for the older indices.
  if (c == -1) c = kNoColourEntry;
  else if (nVersion >= 0 && nVersion <= 5) RemapLegacyColorIndex(c);
  // The value comes from a file and is later used as a colour index, so anything outside the
  // palette ends the load.
  if (c < 0 || c > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  return c;
}

void CDistributionReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The order of the writes below is the file layout, and the loading branch has to follow it
    // step by step.
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar << static_cast<LONG>(m_nSlices);
    ar.WriteObject(m_pXAxis.get());
    ar.WriteObject(m_pYAxis.get());
    model_archive::WriteZeros(ar, kDistributionReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 3);
  auto bad = [&] { AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName); };
  LONG slices = 0;
  ar >> slices;
  if (slices < 1) bad();
  m_nSlices = slices;
  // Before schema 3 these colours were stored between the class count and the axes; they must be
  // read here to keep the stream in step.
  if (schema < 3) {
    m_BkColor = m_GraphBkColor = ReadLegacyBackground(ar, version);
    m_BarsColor = ReadColourIndex(ar, version);
  }
  BOOL xRead = FALSE;
  for (std::unique_ptr<CAxis>* owner : {&m_pXAxis, &m_pYAxis}) {
    std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CAxis)));
    // A null object in the archive keeps the axis that InitDefaults made.
    if (!p) continue;
    auto* axis = static_cast<CAxis*>(p.release());
    if (!std::isfinite(axis->m_dMin) || !std::isfinite(axis->m_dMax)) {
      // The axis has already been released from its smart pointer, so it must be deleted by hand
      // before the throw.
      delete axis;
      bad();
    }
    if (owner == &m_pXAxis) xRead = TRUE;
    owner->reset(axis);
  }
  // Older schemas kept the axis and text colours in the axis object, so the frame takes them from
  // the horizontal axis, but only if one was really read.
  if (schema < 3 && xRead) {
    int a = m_pXAxis->m_nAxisColor, t = m_pXAxis->m_nTextColor;
    if (version >= 0 && version <= 5) RemapLegacyColorIndex(a), RemapLegacyColorIndex(t);
    if (a < 0 || a > kMaxFrameColorIndex || t < 0 || t > kMaxFrameColorIndex) bad();
    m_nAxisColor = a;
    m_nTextColor = t;
    ApplyAxisStyle();
  }
  // Schema 1 ended after the axes and has no reserved block to skip.
  if (schema > 1) model_archive::SkipBytes(ar, kDistributionReservedBytes, CArchiveException::endOfFile);
}
