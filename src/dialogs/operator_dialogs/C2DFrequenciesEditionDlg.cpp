/*
 * Edits the frequencies of a profile through a band drawn on its amplitude spectrum. The band in
 * the spectrum view is the shared state: mouse moves change it and UpdateInterval derives indices
 * and wavelengths from it, while typed wavelengths go the other way through MoveEdgeFromEdit.
 * RegionStep turns the band into a pair of steps in m_aSteps, OnUndo takes them back, and both
 * report through StepsChanged. Horizontal positions are fractions of the whole spectrum with the
 * zero frequency at 0.5, so the positive half runs from 0.5 to 1.
 */
#include "C2DFrequenciesEditionDlg.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "FrequenciesEditionOperator.h"
#include "FrequencyEditionSteps.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "RectangularSnake.h"
#include "Spectrum.h"
#include "ThresholdColours.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "Saturated.h"

namespace {

constexpr UINT kProfileSpectrumHelp = 150022;

// The band's left and right X (fractions of the spectrum).
bool BandEdges(const CSnake* band, double& xl, double& xr) {
  // A missing or empty band returns false and leaves xl and xr untouched. The extremes are
  // searched over all points, so the order of the points does not matter.
  const int n = band ? band->GetPointCount() : 0;
  const CRealPoint* p = band ? band->GetRealPointBuffer() : nullptr;
  if (n <= 0 || !p) return false;
  xl = xr = p[0].x;
  for (int i = 1; i < n; ++i) xl = std::min(xl, p[i].x), xr = std::max(xr, p[i].x);
  return true;
}

// A copy of the band moved by dx.
CSnake* ShiftedBand(const CSnake& band, double dx) {
  // The caller owns the returned copy.
  CSnake* s = band.Clone();
  const int m = band.GetDefiningPointCount();
  // The array below holds four points, so a shape with another number of defining points comes
  // back as an unmoved copy.
  if (m != 2 && m != 4) return s;
  CRealPoint d[4];
  band.CopyDefiningPoints(d);
  for (int i = 0; i < m; ++i) d[i].x += dx;
  s->SetDefiningPoints(d);
  s->UpdateDevicePoints();
  return s;
}

}  // namespace

BEGIN_MESSAGE_MAP(C2DFrequenciesEditionDlg, CFrequencyEditionDlgBase)
ON_BN_CLICKED(IDC_LVL_INCLUDE, &C2DFrequenciesEditionDlg::OnInclude)
ON_BN_CLICKED(IDC_LVL_EXCLUDE, &C2DFrequenciesEditionDlg::OnExclude)
ON_BN_CLICKED(IDC_LVL_UNDO, &C2DFrequenciesEditionDlg::OnUndo)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FE_ZOOM_1, IDC_FE_ZOOM_64, &C2DFrequenciesEditionDlg::OnZoom)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FE_LOGARITHMIC, IDC_FE_LINEAR, &C2DFrequenciesEditionDlg::OnScale)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &C2DFrequenciesEditionDlg::OnEditChanged)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_PAINT()
END_MESSAGE_MAP()

C2DFrequenciesEditionDlg::C2DFrequenciesEditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CFrequencyEditionDlgBase(IDD_FREQUENCIES_EDITION_2D, nMacroMode, pOperator, pParent) {}

C2DFrequenciesEditionDlg::~C2DFrequenciesEditionDlg() {
  // The views go before the studiables they show.
  for (CWnd* view : {static_cast<CWnd*>(&m_SpectrumView), static_cast<CWnd*>(&m_FilteredView),
                     static_cast<CWnd*>(&m_ResidueView)})
    if (view->m_hWnd) view->DestroyWindow();
}

int C2DFrequenciesEditionDlg::Points() const { return m_pSpectrumImage ? m_pSpectrumImage->GetNx() : 0; }

double C2DFrequenciesEditionDlg::Band() const {
  // Dividing this length by a frequency index gives the wavelength: 512 points with a step of 0.5
  // give 512, so index 4 stands for a wavelength of 128. It is 0 without a work surface.
  return m_pWorkSurface ? 2.0 * Points() * m_pWorkSurface->GetStepInLengthUnits(AXIS_X) : 0.0;
}

void C2DFrequenciesEditionDlg::ShowSpectrumImage(CKXMatrix16* pImage) {
  // The flag is set before the image goes in, so that the view has the matching scale when it
  // receives the image.
  m_SpectrumView.m_bDecibels = m_nScale == 1;
  if (m_SpectrumView.m_hWnd) m_SpectrumView.SetStudiable(pImage, TRUE, TRUE);
}

void C2DFrequenciesEditionDlg::ShowPreviews(CKXMatrix16* pFiltered, CKXMatrix16* pResidue) {
  // OnInitDialog creates the spectrum view first and ends the dialog if either preview view fails,
  // so this one test stands for all three.
  if (!m_SpectrumView.IsCreated()) return;
  m_FilteredView.SetStudiable(pFiltered, TRUE, TRUE);
  m_ResidueView.SetStudiable(pResidue, TRUE, TRUE);
  m_FilteredView.Invalidate();
  m_ResidueView.Invalidate();
}

void C2DFrequenciesEditionDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_FE_WANT_RESIDUE, m_bWantOpposite);
  DDX_Check(pDX, IDC_FE_WANT_FILTERED, m_bWantFiltered);
  // Value 1 is logarithmic and everything else counts as linear, which keeps the index within the
  // two radios of the group.
  int scale = m_nScale == 1 ? 1 : 0;
  // The group lists Linear first.
  DDX_Radio(pDX, IDC_FE_LINEAR, scale);
  m_nScale = scale;
  DDX_Radio(pDX, IDC_FE_ZOOM_1, m_nZoom);
}

BOOL C2DFrequenciesEditionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_FE_HINT_SEPARATION);
  m_Links[0].SubclassDlgItem(IDC_FE2D_LINK_SPECTRUM, this);
  m_Links[1].SubclassDlgItem(IDC_FE2D_LINK_FILTERING, this);
  m_Links[0].SetHelpTopic(kProfileSpectrumHelp);
  m_LongEdit.SubclassDlgItem(IDC_FE2D_LONG, this);
  m_ShortEdit.SubclassDlgItem(IDC_FE2D_SHORT, this);
  BeginWaitCursor();
  RECT rcFiltered, rcResidue;
  // The order of this chain matters: m_rcSpectrum is filled before the spectrum view is created
  // from it. The view's factor is twice the button's, because only the half from 0.5 on is shown:
  // zoom index 0 gives 2 and index 3 gives 16.
  if (!m_pEdition || !m_pSpectrumImage || !DialogControlRect(this, IDC_FE2D_SPECTRUM_FRAME, m_rcSpectrum) ||
      !ControlRectInDialog(this, IDC_FE2D_FILTERED_FRAME, rcFiltered) ||
      !ControlRectInDialog(this, IDC_FE2D_RESIDUE_FRAME, rcResidue) ||
      !m_SpectrumView.Create(m_pSpectrumImage.get(), m_rcSpectrum.left, m_rcSpectrum.top, m_rcSpectrum.right,
                             m_rcSpectrum.bottom, 1 << (m_nZoom + 1), 0.5, this, IDC_FE2D_SPECTRUM_VIEW) ||
      !m_FilteredView.Create(nullptr, rcFiltered.left, rcFiltered.top, rcFiltered.right, rcFiltered.bottom, 1, 0.0,
                             this, IDC_FE_FILTERED_VIEW) ||
      !m_ResidueView.Create(nullptr, rcResidue.left, rcResidue.top, rcResidue.right, rcResidue.bottom, 1, 0.0, this,
                            IDC_FE_RESIDUE_VIEW)) {
    EndWaitCursor();
    EndDialog(IDABORT);
    return TRUE;
  }
  m_SpectrumView.m_bDecibels = m_nScale == 1;
  m_SpectrumView.SetupAxes(m_pSpectrumImage.get());
  EnableDialogItem(this, IDC_LVL_UNDO, FALSE);
  if (!m_nMacroMode) {
    const int n = Points();
    // A zoom is offered only if at least four points stay in sight. With 100 points, k = 4 leaves
    // 6 and is enabled, while k = 5 leaves 3 and is disabled.
    for (int k = 1; k <= 6; ++k) EnableDialogItem(this, IDC_FE_ZOOM_1 + k, n / (1 << k) >= 4);
  }
  if (m_nMacroMode) {
    EnableDialogItem(this, IDC_FE_WANT_FILTERED, FALSE);
    EnableDialogItem(this, IDC_FE_WANT_RESIDUE, FALSE);
    // The view gets a copy, so dragging the band does not alter m_pLastShape.
    if (m_pLastShape) m_SpectrumView.SetMainSnake(m_pLastShape->Clone());
    EnableDialogItem(this, IDC_LVL_UNDO, m_aSteps.GetSize() > 0);
  }
  RebuildMask();
  // This runs after the stored band is in place, since the fields are filled from the view's
  // current band.
  UpdateInterval();
  UpdateOkButton();
  UpdatePreviews();
  EndWaitCursor();
  return TRUE;
}

void C2DFrequenciesEditionDlg::RefreshSpectrumView() {
  if (!m_SpectrumView.IsCreated()) return;
  m_SpectrumView.DiscardMaskImage();
  m_SpectrumView.Invalidate();
}

void C2DFrequenciesEditionDlg::UpdateInterval() {
  double xl = 0.0, xr = 0.0;
  if (!BandEdges(GetBand(), xl, xr) || !m_pWorkSurface) return;
  const int n = Points();
  // The offset from 0.5 is scaled by the number of points: with n = 512 an edge at 0.75 gives
  // 128.5 before the conversion to an integer.
  m_nLongIndex = SaturatedLong(n * (xl - 0.5) + 0.5);
  m_nShortIndex = SaturatedLong(n * (xr - 0.5) + 0.5);
  const double B = Band(), whole = 2.0 * m_pWorkSurface->GetXExtent();
  // Index 0 has no finite wavelength, so twice the profile's extent stands for it. Otherwise a
  // band length of 512 and index 128 give 4.
  m_dLongWavelength = m_nLongIndex != 0 ? B / m_nLongIndex : whole;
  m_dShortWavelength = m_nShortIndex != 0 ? B / m_nShortIndex : whole;
  CString k;
  k.Format(u"%d", m_nLongIndex);
  SetDlgItemText(IDC_FE2D_LONG_INDEX, k);
  k.Format(u"%d", m_nShortIndex);
  SetDlgItemText(IDC_FE2D_SHORT_INDEX, k);
  m_LongEdit.SetDouble(TRUE, m_dLongWavelength);
  m_ShortEdit.SetDouble(TRUE, m_dShortWavelength);
  // The fields now come from the band itself, which clears any invalid mark left by
  // MoveEdgeFromEdit.
  m_bLongEdgeValid = m_bShortEdgeValid = TRUE;
  UpdateData(FALSE);
}

void C2DFrequenciesEditionDlg::RegionStep(int nMode) {
  const CSnake* band = GetBand();
  // Without a band there is nothing to include or exclude, and the step list stays as it is.
  if (!band || band->GetPointCount() == 0) return;
  BeginWaitCursor();
  const int n = Points();
  try {
    // The band's cells are those of its edges' frequencies: half a cell to the right.
    std::unique_ptr<CSnake> shifted(ShiftedBand(*band, 0.5 / n));
    // The centre of the mirror is shifted by the same half cell as the band. With n = 100, a band
    // from 0.6 to 0.7 moves to 0.605 to 0.705 and its mirror about 0.505 covers 0.305 to 0.405.
    // Both shapes exist before any step is added, so a failure to build them leaves the list
    // unchanged.
    std::unique_ptr<CSnake> mirror(MirroredShape(*shifted, 0.5 + 0.5 / n, 0.5));
    // Each step takes over its shape through release. The two steps form one edit, which OnUndo
    // removes with a single DropLastEdit call.
    m_aSteps.Add(new CLevelOperation(shifted.release(), nMode));
    m_aSteps.Add(new CLevelOperation(mirror.release(), nMode));
  } catch (const std::bad_alloc&) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, 0);
    EndWaitCursor();
    return;
  }
  StepsChanged(TRUE);
  EndWaitCursor();
}

void C2DFrequenciesEditionDlg::OnUndo() {
  if (m_aSteps.GetSize() == 0) return;
  BeginWaitCursor();
  const int n = Points();
  CSnake* dropped = nullptr;
  // The centre must be the one RegionStep mirrored about. A shape handed back becomes the view's
  // band again, ready to be adjusted and applied anew.
  DropLastEdit(m_aSteps, 0.5 + 0.5 / n, 0.5, &dropped);
  if (dropped) m_SpectrumView.SetMainSnake(dropped);
  StepsChanged(m_aSteps.GetSize() > 0);
  EnableDialogItem(this, IDC_LVL_INCLUDE, TRUE);
  EnableDialogItem(this, IDC_LVL_EXCLUDE, TRUE);
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  UpdateData(FALSE);
  EndWaitCursor();
}

void C2DFrequenciesEditionDlg::OnZoom(UINT nID) {
  // The index is the distance from the first button, so the zoom buttons need consecutive
  // identifiers in rising order.
  const int zoom = static_cast<int>(nID - IDC_FE_ZOOM_1);
  if (zoom == m_nZoom) return;
  m_nZoom = zoom;
  // Every factor starts at the zero frequency.
  m_SpectrumView.SetZoomWindow(1 << (m_nZoom + 1), 0.5);
  RefreshSpectrumView();
  UpdateInterval();
}

void C2DFrequenciesEditionDlg::OnScale(UINT nID) {
  const int scale = nID == IDC_FE_LOGARITHMIC ? 1 : 0;
  if (scale == m_nScale) return;
  // The new scale is stored before the image is rebuilt, because ShowSpectrumImage takes the
  // decibel flag from it.
  m_nScale = scale;
  BeginWaitCursor();
  BuildSpectrumImage();
  RefreshSpectrumView();
  EndWaitCursor();
}

LRESULT C2DFrequenciesEditionDlg::OnEditChanged(WPARAM, LPARAM lParam) {
  const UINT nID = static_cast<UINT>(lParam);
  if (nID != IDC_FE2D_LONG && nID != IDC_FE2D_SHORT) return 0;
  // Both values are kept because both edits are read again below, and a typed value that breaks
  // the order has to be taken back.
  const double savedLong = m_dLongWavelength, savedShort = m_dShortWavelength;
  double v = m_dLongWavelength;
  if (!m_LongEdit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) {
    m_LongEdit.SetDouble(TRUE, m_dLongWavelength);
    return 0;
  }
  m_dLongWavelength = v;
  v = m_dShortWavelength;
  if (!m_ShortEdit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) {
    m_ShortEdit.SetDouble(TRUE, m_dShortWavelength);
    return 0;
  }
  m_dShortWavelength = v;
  // The long wavelength may equal the short one but not fall below it. With 100 and 20, typing 10
  // as the long wavelength is refused and 100 returns.
  if (m_dLongWavelength >= m_dShortWavelength) {
    MoveEdgeFromEdit(nID);
  } else if (nID == IDC_FE2D_LONG) {
    // The left edge never gets the shorter wavelength.
    m_dLongWavelength = savedLong;
    m_LongEdit.SetDouble(TRUE, savedLong);
  } else {
    m_dShortWavelength = savedShort;
    m_ShortEdit.SetDouble(TRUE, savedShort);
  }
  return 0;
}

void C2DFrequenciesEditionDlg::MoveEdgeFromEdit(UINT nID) {
  const bool bLong = nID == IDC_FE2D_LONG;
  const double wavelength = bLong ? m_dLongWavelength : m_dShortWavelength;
  const int n = Points();
  const int N = m_pWorkSurface ? m_pWorkSurface->GetNx() : n;
  // A wavelength of zero or less selects the index n - 1 instead of dividing. A tiny one can
  // overflow to infinity, which the finite test below rejects.
  const double k = wavelength > 0.0 ? Band() / wavelength : n - 1;
  CSnake* band = GetBand();
  // The half subtracted here is the one UpdateInterval adds. With N = 101 and k = 26 the edge goes
  // to 25.5 / 100 + 0.5 = 0.755. N > 1 prevents a division by zero.
  const BOOL moved = band && N > 1 && std::isfinite(k) && band->SetEdgeValue(bLong ? RECT_EDGE_LEFT : RECT_EDGE_RIGHT,
                                                                               (k - 0.5) / (N - 1) + 0.5);
  (bLong ? m_bLongEdgeValid : m_bShortEdgeValid) = moved;
  // The edge stays marked invalid, and OnOK refuses to close while it is.
  if (!moved) return;
  CString text;
  text.Format(u"%d", SaturatedLong(k));
  SetDlgItemText(bLong ? IDC_FE2D_LONG_INDEX : IDC_FE2D_SHORT_INDEX, text);
  RefreshSpectrumView();
}

void C2DFrequenciesEditionDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!m_SpectrumView.IsCreated() || !m_rcSpectrum.PtInRect(point)) return;
  // The view expects positions relative to its own corner, while the dialog receives them relative
  // to its client area.
  m_SpectrumView.OnMouseDown(nFlags, point.x - m_rcSpectrum.left, point.y - m_rcSpectrum.top);
}

void C2DFrequenciesEditionDlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_SpectrumView.IsCreated() || !m_rcSpectrum.PtInRect(point)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  m_SpectrumView.OnMouseMove(nFlags, point.x - m_rcSpectrum.left, point.y - m_rcSpectrum.top);
  const CSnake* band = GetBand();
  // The fields follow the mouse only while something is being dragged; a plain hover leaves typed
  // values alone.
  if (m_SpectrumView.GetDragMode() != 0 || (band && band->m_nGrabbedPoint != 0)) UpdateInterval();
}

void C2DFrequenciesEditionDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_SpectrumView.IsCreated() || !m_rcSpectrum.PtInRect(point)) return;
  m_SpectrumView.OnMouseUp(nFlags, point.x - m_rcSpectrum.left, point.y - m_rcSpectrum.top);
  UpdateInterval();
}

void C2DFrequenciesEditionDlg::OnPaint() {
  CPaintDC dc(this);
  const std::pair<UINT, COLORREF> swatches[] = {{IDC_LVL_LEGEND_INCLUDED, PALETTERGB(80, 128, 255)},
                                                {IDC_LVL_LEGEND_EXCLUDED, PALETTERGB(255, 0, 0)}};
  for (const auto& [id, colour] : swatches) {
    CRect rc;
    if (!DialogControlRect(this, id, rc)) continue;
    // The swatch is painted one pixel inside the control, which leaves its border visible.
    rc.DeflateRect(1, 1);
    CBrush brush(colour);
    dc.FillRect(&rc, &brush);
  }
}

void C2DFrequenciesEditionDlg::OnOK() {
  if (m_bLongEdgeValid && m_bShortEdgeValid) {
    EndDialog(IDOK);
    return;
  }
  MessageBoxById(IDS_EDITED_VALUES_INVALID, MB_OK, 0);
  // The fields are filled from the band again and both edges become valid, so the next OK can
  // close the dialog.
  UpdateInterval();
}
