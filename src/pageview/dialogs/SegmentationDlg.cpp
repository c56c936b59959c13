/*
 * Runs a surface through a chain of stages and shows the outcome: filtering into m_pWorking, a
 * CLpe segmentation of that image, pruning with statistics, and a rendered matrix in the view.
 * Each stage needs the one before it, so a changed control restarts the chain at the first stage
 * it affects: preparation, segmentation, rendering or just the palette. A click on the view goes
 * through the dialog to ShowZoneAt, which looks up the motif, writes its measures and shows a
 * second image with it highlighted. The source surface is only read.
 */
#include "SegmentationDlg.h"

#include "Exceptions.h"
#include "FilterPrefs.h"
#include "KXMatrix16.h"
#include "Lpe.h"
#include "MessageBoxes.h"
#include "SpatialFilter.h"
#include "KXPalette.h"
#include "resource.h"
#include "ComputationSettings.h"
#include "Utilities.h"

namespace {
// The application's palettes behind the four palette buttons: rainbow, grey, flame, thermo.
constexpr int kPaletteSlots[] = {0, 1, 3, 6};
// Window sides of the mean filter, indexed by the smoothing radio button.
constexpr int kMeanFilterSizes[] = {3, 5, 11};
}  // namespace

void CSegmentationView::OnLButtonDown(UINT, int x, int y) {
  if (m_pOwner) m_pOwner->ShowZoneAt(x, y);
}

// The view takes no input of its own: the dialog hands it the clicks that fall on it.
void CSegmentationDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  if (m_View.m_hWnd) {
    CRect rc;
    m_View.GetWindowRect(&rc);
    ScreenToClient(&rc);
    if (rc.PtInRect(point)) {
      // The view expects points relative to its own corner: with the view at (200, 50), a click at
      // (230, 90) is passed on as (30, 40).
      m_View.OnLButtonDown(nFlags, point.x - rc.left, point.y - rc.top);
      return;
    }
  }
  CBaseDialog::OnLButtonDown(nFlags, point);
}

BEGIN_MESSAGE_MAP(CSegmentationDlg, CBaseDialog)
ON_WM_LBUTTONDOWN()
ON_COMMAND_RANGE(IDC_SEG_SMOOTH, IDC_SEG_SIZE_9, &CSegmentationDlg::OnPreparationChanged)
ON_COMMAND_RANGE(IDC_SEG_RISING, IDC_SEG_FALLING, &CSegmentationDlg::OnSegmentationChanged)
ON_COMMAND_RANGE(IDC_SEG_MERGE, IDC_SEG_ABOVE, &CSegmentationDlg::OnSegmentationChanged)
ON_COMMAND_RANGE(IDC_SEG_APPLY_DISPLAY, IDC_SEG_APPLY_PRUNING, &CSegmentationDlg::OnSegmentationChanged)
ON_COMMAND_RANGE(IDC_SEG_OVERLAY, IDC_SEG_LABELS, &CSegmentationDlg::OnRenderingChanged)
ON_COMMAND_RANGE(IDC_SEG_RAINBOW, IDC_SEG_GREY, &CSegmentationDlg::OnPaletteChanged)
ON_COMMAND_RANGE(IDC_SEG_FLAME, IDC_SEG_THERMO, &CSegmentationDlg::OnPaletteChanged)
END_MESSAGE_MAP()

CSegmentationDlg::CSegmentationDlg(CWnd* pParent) : CBaseDialog(IDD_SEGMENTATION, pParent) { m_View.m_pOwner = this; }

CSegmentationDlg::~CSegmentationDlg() = default;

// Each radio group yields the zero-based index of its checked button, and other code relies on
// that order, such as Render for m_nRendering and the filter size in BuildWorkingImage. A number
// outside its limits makes UpdateData(TRUE) return FALSE, and the handlers then stop before
// computing.
void CSegmentationDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_SEG_SMOOTH, m_bSmooth);
  DDX_Radio(pDX, IDC_SEG_SMOOTH_WEAK, m_nSmoothing);
  DDX_Check(pDX, IDC_SEG_NO_FILTER, m_bNoFilter);
  DDX_Radio(pDX, IDC_SEG_GRADIENT, m_nFilterType);
  DDX_Radio(pDX, IDC_SEG_SIZE_3, m_nFilterSize);
  DDX_Radio(pDX, IDC_SEG_RISING, m_nDirection);
  DDX_Radio(pDX, IDC_SEG_RAINBOW, m_nPalette);
  DDX_Radio(pDX, IDC_SEG_OVERLAY, m_nRendering);
  DDX_Text(pDX, IDC_SEG_LEVEL, m_nLevel);
  DDV_MinMaxInt(pDX, m_nLevel, 0, 100);
  DDX_Text(pDX, IDC_SEG_RESOLUTION, m_nResolution);
  DDV_MinMaxInt(pDX, m_nResolution, 6, 16);
  DDX_Radio(pDX, IDC_SEG_MERGE, m_nPruning);
  DDX_Radio(pDX, IDC_SEG_BELOW, m_nComparison);
  DDX_Check(pDX, IDC_SEG_DEPTH, m_bDepth);
  DDX_Text(pDX, IDC_SEG_DEPTH_VALUE, m_dDepth);
  DDX_Check(pDX, IDC_SEG_PERIMETER, m_bPerimeter);
  DDX_Text(pDX, IDC_SEG_PERIMETER_VALUE, m_dPerimeter);
  DDX_Check(pDX, IDC_SEG_AREA, m_bArea);
  DDX_Text(pDX, IDC_SEG_AREA_VALUE, m_dArea);
  DDX_Check(pDX, IDC_SEG_VOLUME, m_bVolume);
  DDX_Text(pDX, IDC_SEG_VOLUME_VALUE, m_dVolume);
}

BOOL CSegmentationDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  try {
    // The order is fixed: the segmentation needs the working image, the result needs the
    // segmentation, and the view is created on the rendered image. A failure at any step throws
    // and ends the dialog with code 3, so no exception leaves this function.
    if (!m_pSource || !BuildWorkingImage()) AfxThrowInvalidArgException();
    NewSegmentation();
    if (!ComputeResult() || !m_pRendered) AfxThrowInvalidArgException();
    CWnd* frame = GetDlgItem(IDC_SEG_FRAME);
    if (!frame) AfxThrowInvalidArgException();
    CRect rc;
    frame->GetWindowRect(&rc);
    ScreenToClient(&rc);
    if (!m_View.Create(m_pRendered.get(), rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, this, IDC_SEG_VIEW))
      AfxThrowInvalidArgException();
    m_View.m_bShowTypeItems = FALSE;
    // The view takes the placeholder's place.
    frame->ShowWindow(SW_HIDE);
    ApplyPalette();
    UpdateData(FALSE);
  } catch (...) {
    EndDialog(3);
  }
  return TRUE;
}

// Builds into a local pointer and replaces m_pWorking only on success, so a failed filter keeps
// the former image. The segmentation was built on the image replaced here, so callers must call
// NewSegmentation after a success.
BOOL CSegmentationDlg::BuildWorkingImage() {
  std::unique_ptr<CKXMatrix16> image;
  if (m_bNoFilter) {
    image.reset(new CKXMatrix16(*m_pSource));
  } else {
    // The size buttons 0 to 3 give odd windows of 3, 5, 7 and 9.
    const int w = 2 * m_nFilterSize + 3;
    const CComputationContext context = FilteringContext(ShowUserMessage);
    image.reset(m_nFilterType == 0 ? SpatialGradientFilter(m_pSource, w, w, context)
                                   : SpatialLaplacianFilter(m_pSource, w, w, context));
  }
  if (image && m_bSmooth) {
    const int w = kMeanFilterSizes[m_nSmoothing >= 0 && m_nSmoothing < 3 ? m_nSmoothing : 0];
    // The filter runs before reset frees its input, so the image may be both argument and target.
    image.reset(SpatialMeanFilter(image.get(), w, w, FilteringContext(ShowUserMessage)));
  }
  if (!image) return FALSE;
  m_pWorking = std::move(image);
  return TRUE;
}

void CSegmentationDlg::NewSegmentation() {
  // The level is typed as a percentage from 0 to 100 and passed on as a fraction: 25 becomes 0.25.
  m_pLpe = std::make_unique<CLpe>(m_pWorking.get(), m_nDirection, m_nResolution, m_nLevel / 100.0);
}

// A motif index highlights that motif, -1 none. The result is null when the segmentation could not
// make the matrix.
std::unique_ptr<CKXMatrix16> CSegmentationDlg::Render(int nSelected) const {
  std::unique_ptr<CKXMatrix16> out;
  const int ok = m_nRendering == 0   ? m_pLpe->MakeContourOverlay(out, nSelected)
                 : m_nRendering == 1 ? m_pLpe->MakeFilledMatrix(out, nSelected)
                                     : m_pLpe->MakeLabelMatrix(out, nSelected);
  if (!ok) out.reset();
  return out;
}

BOOL CSegmentationDlg::ComputeResult() {
  BeginWaitCursor();
  for (UINT id : {IDC_SEG_MEAN_DEPTH, IDC_SEG_MEAN_AREA, IDC_SEG_MEAN_VOLUME, IDC_SEG_MEAN_PERIMETER})
    SetDlgItemText(id, u"");
  // The highlight belongs to the earlier result. This image and m_pRendered are the ones the view
  // was given, so the handlers pass it the new image right after this function.
  m_pHighlight.reset();
  m_pLpe->BuildDaleTree(CProxyBarGraph(), CurrentComputationContext());
  m_pLpe->ResetCriteria();
  // Depth, perimeter, area, volume; "< au seuil" prunes what lies below the threshold.
  const int sense = m_nComparison == 0 ? 1 : 0;
  // A criterion that is switched off gets the fixed values 1 and 0, so a number left in its field
  // has no effect. With depth on, the first comparison chosen and 2.5 typed, the call receives 1,
  // 1 and 2.5.
  m_pLpe->SetCriterion(LPE_CRITERION_HEIGHT, m_bDepth, m_bDepth ? sense : 1, m_bDepth ? m_dDepth : 0);
  m_pLpe->SetCriterion(LPE_CRITERION_PERIMETER, m_bPerimeter, m_bPerimeter ? sense : 1, m_bPerimeter ? m_dPerimeter : 0);
  m_pLpe->SetCriterion(LPE_CRITERION_AREA, m_bArea, m_bArea ? sense : 1, m_bArea ? m_dArea : 0);
  m_pLpe->SetCriterion(LPE_CRITERION_VOLUME, m_bVolume, m_bVolume ? sense : 1, m_bVolume ? m_dVolume : 0);
  m_pLpe->Run(m_nPruning == 0, FALSE, FALSE, FALSE);
  // Rendering comes after Run so that the image shows the pruned motifs, as do the counts and
  // means read below.
  m_pRendered = Render(-1);
  int motifs = 0, saddles = 0;
  double depth = 0, area = 0, volume = 0, perimeter = 0;
  m_pLpe->GetMotifCount(motifs);
  m_pLpe->GetSaddlePairCount(saddles);
  m_pLpe->GetMeanMotifHeight(depth);
  m_pLpe->GetMeanMotifArea(area);
  m_pLpe->GetMeanMotifVolume(volume);
  m_pLpe->GetMeanMotifPerimeter(perimeter);
  CString text;
  text.Format(u"%d pics.", motifs);
  SetDlgItemText(IDC_SEG_MOTIFS, text);
  text.Format(u"%d cols.", saddles);
  SetDlgItemText(IDC_SEG_SADDLES, text);
  text.Format(u"%d um", SaturatedLong(depth));
  SetDlgItemText(IDC_SEG_MEAN_DEPTH, text);
  text.Format(u"%d um2", SaturatedLong(area));
  SetDlgItemText(IDC_SEG_MEAN_AREA, text);
  text.Format(u"%d um3", SaturatedLong(volume));
  SetDlgItemText(IDC_SEG_MEAN_VOLUME, text);
  text.Format(u"%d um", SaturatedLong(perimeter));
  SetDlgItemText(IDC_SEG_MEAN_PERIMETER, text);
  EndWaitCursor();
  return m_pRendered != nullptr;
}

void CSegmentationDlg::ShowImage(CKXMatrix16* pImage) {
  if (!m_View.m_hWnd) return;
  m_View.SetStudiable(pImage, TRUE);
  m_View.Invalidate();
}

void CSegmentationDlg::ApplyPalette() {
  // The button index is not the palette's position: button 2 takes slot 3. An index outside the
  // four buttons falls back to slot 0.
  const int slot = kPaletteSlots[m_nPalette >= 0 && m_nPalette < 4 ? m_nPalette : 0];
  // A list without that slot leaves the view's palette as it is.
  if (m_pPalettes && slot < m_pPalettes->GetSize())
    if (CKXPalette* palette = m_pPalettes->GetAt(slot)) m_View.SetPalette(palette);
  if (m_View.m_hWnd) m_View.Invalidate();
}

void CSegmentationDlg::OnPreparationChanged(UINT) {
  if (!UpdateData(TRUE) || !BuildWorkingImage()) return;
  NewSegmentation();
  ComputeResult();
  ShowImage(m_pRendered.get());
}

void CSegmentationDlg::OnSegmentationChanged(UINT) {
  if (!UpdateData(TRUE) || !m_pWorking) return;
  // The working image is still valid here, so the filters are not run again; the new segmentation
  // picks up the direction, level and resolution just read.
  NewSegmentation();
  ComputeResult();
  ShowImage(m_pRendered.get());
}

void CSegmentationDlg::OnRenderingChanged(UINT) {
  if (!UpdateData(TRUE) || !m_pLpe) return;
  // This also applies the thresholds as now typed and drops the highlighted motif.
  ComputeResult();
  ShowImage(m_pRendered.get());
}

void CSegmentationDlg::OnPaletteChanged(UINT) {
  if (!UpdateData(TRUE)) return;
  ApplyPalette();
}

// Does nothing before a result and the view exist, and leaves the last measures standing when the
// point lies in no motif.
void CSegmentationDlg::ShowZoneAt(int x, int y) {
  if (!m_pLpe || !m_pRendered || !m_View.m_hWnd) return;
  CRect rc;
  m_View.GetClientRect(&rc);
  if (rc.Width() <= 0 || rc.Height() <= 0) return;
  // Scales view pixels to matrix cells: in a view 400 pixels wide over 1000 columns, x = 100 falls
  // in column 250.
  const int column = x * m_pRendered->GetNx() / rc.Width();
  const int row = y * m_pRendered->GetNy() / rc.Height();
  int motif = -1;
  if (!m_pLpe->GetMotifAt(column, row, motif) || motif < 0) return;
  // The measures are asked for by pit index, while Render takes the motif index; the two must not
  // be exchanged. The number shown to the user is the motif index plus one.
  const int pit = m_pLpe->GetMotifPitIndex(motif);
  double depth = 0, area = 0, volume = 0, perimeter = 0;
  m_pLpe->GetMotifHeight(pit, depth);
  m_pLpe->GetMotifArea(pit, area);
  m_pLpe->GetMotifVolume(pit, volume);
  m_pLpe->GetMotifPerimeter(pit, perimeter);
  CString text;
  text.Format(u"%d", motif + 1);
  SetDlgItemText(IDC_SEG_ZONE, text);
  text.Format(u"%.0f um", depth);
  SetDlgItemText(IDC_SEG_ZONE_DEPTH, text);
  text.Format(u"%.0f um2", area);
  SetDlgItemText(IDC_SEG_ZONE_AREA, text);
  text.Format(u"%.0f um3", volume);
  SetDlgItemText(IDC_SEG_ZONE_VOLUME, text);
  text.Format(u"%.0f um", perimeter);
  SetDlgItemText(IDC_SEG_ZONE_PERIMETER, text);
  m_pHighlight = Render(motif);
  if (m_pHighlight) ShowImage(m_pHighlight.get());
}
