/*
 * Edits a mask over a spectrum image by recording shapes as steps and replaying them, with two
 * previews that follow. Contour, mask and spectrum image meet in m_pSpectrumView; the base class
 * holds the steps, the zoom and scale choices and the computations. RegionStep turns the current
 * contour into steps and Undo takes the last edit back, and both end in StepsChanged, which
 * rebuilds the mask and then what depends on it. The wavelength and angle edits work both ways:
 * UpdateCurrentPoint writes them from the contour, MovePointFromEdits moves the contour to what
 * was typed, and m_bUpdatingEdits keeps the first from triggering the second.
 */
#include "FrequenciesEditionDlg.h"

#include <cmath>
#include <new>

#include "AngleFormat.h"
#include "EllipticSnake.h"
#include "Exceptions.h"
#include "FrequenciesEditionOperator.h"
#include "FrequencyEditionSteps.h"
#include "FrequencyPortionSnake.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Spectrum.h"
#include "SurfaceViewWithSnake.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "CustomEdit.h"
#include "resource.h"
#include "Saturated.h"

namespace {

constexpr UINT kFrequencySpectrumHelp = 150022;
// Degrees in one radian, 180 / pi.
constexpr double kDegrees = 57.29577951308232;

// Six significant digits, so 1234.5678 is shown as 1234.57.
CString FormatNumber(double v) {
  CString s;
  s.Format(u"%.6g", v);
  return s;
}

bool IsEllipse(const CSnake* s) { return s && s->GetKind() == SNAKE_ELLIPSE; }

}  // namespace

// The range entries need consecutive control IDs, as the handlers take the contour and zoom index
// from the distance to the first ID.
BEGIN_MESSAGE_MAP(CFrequenciesEditionDlg, CFrequencyEditionDlgBase)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FE_ELLIPTIC, IDC_FE_PORTION, &CFrequenciesEditionDlg::OnContour)
ON_BN_CLICKED(IDC_LVL_INCLUDE, &CFrequenciesEditionDlg::OnInclude)
ON_BN_CLICKED(IDC_LVL_EXCLUDE, &CFrequenciesEditionDlg::OnExclude)
ON_BN_CLICKED(IDC_LVL_UNDO, &CFrequenciesEditionDlg::OnUndo)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FE_ZOOM_1, IDC_FE_ZOOM_64, &CFrequenciesEditionDlg::OnZoom)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FE_LOGARITHMIC, IDC_FE_LINEAR, &CFrequenciesEditionDlg::OnScale)
ON_EN_CHANGE(IDC_FE_WAVELENGTH, &CFrequenciesEditionDlg::OnEditChange)
ON_EN_CHANGE(IDC_FE_ANGLE, &CFrequenciesEditionDlg::OnEditChange)
ON_EN_SETFOCUS(IDC_FE_WAVELENGTH, &CFrequenciesEditionDlg::OnEditSetFocus)
ON_EN_SETFOCUS(IDC_FE_ANGLE, &CFrequenciesEditionDlg::OnEditSetFocus)
ON_EN_KILLFOCUS(IDC_FE_WAVELENGTH, &CFrequenciesEditionDlg::OnEditKillFocus)
ON_EN_KILLFOCUS(IDC_FE_ANGLE, &CFrequenciesEditionDlg::OnEditKillFocus)
ON_WM_KEYDOWN()
ON_WM_PAINT()
END_MESSAGE_MAP()

CFrequenciesEditionDlg::CFrequenciesEditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CFrequencyEditionDlgBase(IDD_FREQUENCIES_EDITION, nMacroMode, pOperator, pParent),
      m_pSpectrumView(std::make_unique<CSurfaceViewWithSnakeAndMask>()) {
  m_bOwnProgressWindow = TRUE;
}

CFrequenciesEditionDlg::~CFrequenciesEditionDlg() {
  // The views go before the studiables they show.
  if (m_pSpectrumView->m_hWnd) m_pSpectrumView->DestroyWindow();
  if (m_FilteredView.m_hWnd) m_FilteredView.DestroyWindow();
  if (m_ResidueView.m_hWnd) m_ResidueView.DestroyWindow();
  m_pSpectrumView.reset();
}

const CMask* CFrequenciesEditionDlg::GetMask() { return m_pSpectrumView->GetImageMask(); }

const CSnake* CFrequenciesEditionDlg::GetContour() { return m_pSpectrumView->GetSnake(); }

void CFrequenciesEditionDlg::SetViewMask(CMask* pMask) { m_pSpectrumView->SetImageMask(pMask); }

void CFrequenciesEditionDlg::ShowSpectrumImage(CKXMatrix16* pImage) {
  // SetRecord builds the first image before the view has a window; that image reaches the view
  // through CreateWithSnakes in OnInitDialog instead.
  if (m_pSpectrumView->m_hWnd) m_pSpectrumView->SetStudiable(pImage, TRUE);
}

void CFrequenciesEditionDlg::ShowPreviews(CKXMatrix16* pFiltered, CKXMatrix16* pResidue) {
  for (auto [view, studiable] : {std::pair<CSurfaceView*, CKXMatrix16*>{&m_FilteredView, pFiltered}, {&m_ResidueView, pResidue}}) {
    if (!view->m_hWnd) continue;
    view->SetStudiable(studiable, TRUE);
    // New previews start unzoomed, whatever zoom the user had set on the old ones.
    view->SetZoomWindow(1, 1, 0.0, 0.0);
    view->Invalidate();
  }
}

// Distance from the first to the last point: 5 points at a step of 0.5 give 2.0, not 2.5. The
// result is 0 without a working surface, and callers check for that before dividing.
double CFrequenciesEditionDlg::Lx() const {
  return m_pWorkSurface ? (m_pWorkSurface->GetNx() - 1) * m_pWorkSurface->GetStepInLengthUnits(AXIS_X) : 0.0;
}

double CFrequenciesEditionDlg::Ly() const {
  return m_pWorkSurface ? (m_pWorkSurface->GetNy() - 1) * m_pWorkSurface->GetStepInLengthUnits(AXIS_Y) : 0.0;
}

BOOL CFrequenciesEditionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_FE_HINT_DRAW);
  AddHintTextColor(IDC_FE_HINT_SEPARATION);
  m_Links[0].SubclassDlgItem(IDC_FE_LINK_SPECTRUM, this);
  m_Links[1].SubclassDlgItem(IDC_FE_LINK_FILTERING, this);
  m_Links[0].SetHelpTopic(kFrequencySpectrumHelp);
  BeginWaitCursor();
  RECT rcSpectrum, rcFiltered, rcResidue;
  // The members are tested before they are used, and each frame rectangle is read before its view
  // is created. One failure closes the dialog with IDABORT.
  const BOOL created =
      m_pEdition && m_pWorkSurface && m_pMaskCarrier && m_pSpectrumImage &&
      ControlRectInDialog(this, IDC_FE_SPECTRUM_FRAME, rcSpectrum) &&
      ControlRectInDialog(this, IDC_FE_FILTERED_FRAME, rcFiltered) &&
      ControlRectInDialog(this, IDC_FE_RESIDUE_FRAME, rcResidue) &&
      m_pSpectrumView->CreateWithSnakes(m_pSpectrumImage.get(), rcSpectrum.left, rcSpectrum.top, rcSpectrum.right,
                                        rcSpectrum.bottom, 1, 1, 0.0, 0.0, this, IDC_FE_SPECTRUM_VIEW, FALSE) &&
      m_FilteredView.Create(nullptr, rcFiltered.left, rcFiltered.top, rcFiltered.right, rcFiltered.bottom, 1, 1, 0.0,
                            0.0, this, IDC_FE_FILTERED_VIEW) &&
      m_ResidueView.Create(nullptr, rcResidue.left, rcResidue.top, rcResidue.right, rcResidue.bottom, 1, 1, 0.0, 0.0,
                           this, IDC_FE_RESIDUE_VIEW);
  if (!created) {
    EndWaitCursor();
    EndDialog(IDABORT);
    return TRUE;
  }
  SetDlgItemText(IDC_FE_WAVELENGTH_UNIT, m_pWorkSurface->GetLengthUnit(AXIS_X));
  const UINT hidden[] = {IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED};
  HideDialogItems(this, hidden, 2);
  // The mask comes first, because UpdatePreviews reads it back from the view through GetMask.
  RebuildMask();
  UpdatePreviews();

  const int W = m_pSpectrumImage->GetNx(), H = m_pSpectrumImage->GetNy();
  if (m_nMacroMode) {
    ApplyZoom();
  } else {
    // A factor that leaves fewer than 4 cells on an axis is of no use.
    for (int k = 1; k <= 6; ++k) EnableDialogItem(this, IDC_FE_ZOOM_1 + k, W / (1 << k) >= 4 && H / (1 << k) >= 4);
    // The stored zoom gets the same limit as the buttons: 64 columns at factor 16 leave 4 and
    // pass, at factor 32 they leave 2 and the zoom falls back to 1.
    if (W / (1 << m_nZoom) < 4 || H / (1 << m_nZoom) < 4) m_nZoom = 0;
    ApplyZoom();
  }
  UINT contour = IDC_FE_ELLIPTIC;
  if (m_nMacroMode) {
    EnableDialogItem(this, IDC_FE_WANT_FILTERED, FALSE);
    EnableDialogItem(this, IDC_FE_WANT_RESIDUE, FALSE);
    // The last shape is used only in macro mode. An ellipse is restored as it was; for the other
    // kinds only the contour type is taken over and OnContour starts a new one.
    if (m_pLastShape) {
      const int kind = m_pLastShape->GetKind();
      contour = IsEllipse(m_pLastShape.get()) ? IDC_FE_ELLIPTIC
                : kind == SNAKE_FREQUENCY_PORTION ? IDC_FE_PORTION
                                                  : IDC_FE_ZIGZAG;
      if (IsEllipse(m_pLastShape.get())) {
        // This has to follow ApplyZoom, which replaces any ellipse with the default one.
        m_pSpectrumView->SetSnake(m_pLastShape->Clone());
        m_nContour = 0;
      }
    }
  }
  // With 0, OnContour keeps the ellipse just restored; with -1, no mode matches and it creates a
  // new contour.
  m_nContour = contour == IDC_FE_ELLIPTIC && m_pSpectrumView->GetSnake() ? 0 : -1;
  OnContour(contour);
  EnableDialogItem(this, IDC_LVL_UNDO, m_aSteps.GetSize() > 0);
  MembersToControls();
  UpdateOkButton();
  EndWaitCursor();
  return TRUE;
}

void CFrequenciesEditionDlg::MembersToControls() {
  // Setting the text of an edit sends EN_CHANGE. The flag makes OnEditChange ignore it, otherwise
  // the rounded text would move the point.
  m_bUpdatingEdits = TRUE;
  // A contour of -1, meaning none chosen yet, checks the first button.
  CheckRadioButton(IDC_FE_ELLIPTIC, IDC_FE_PORTION, IDC_FE_ELLIPTIC + (m_nContour < 0 ? 0 : m_nContour));
  CheckRadioButton(IDC_FE_ZOOM_1, IDC_FE_ZOOM_64, IDC_FE_ZOOM_1 + m_nZoom);
  CheckRadioButton(IDC_FE_LOGARITHMIC, IDC_FE_LINEAR, m_nScale == 1 ? IDC_FE_LOGARITHMIC : IDC_FE_LINEAR);
  CheckDlgButton(IDC_FE_WANT_FILTERED, m_bWantFiltered);
  CheckDlgButton(IDC_FE_WANT_RESIDUE, m_bWantOpposite);
  SetDlgItemText(IDC_FE_WAVELENGTH, FormatNumber(m_dWavelength));
  SetDlgItemText(IDC_FE_ANGLE, FormatAngleEntry(m_dAngle));
  m_bUpdatingEdits = FALSE;
}

void CFrequenciesEditionDlg::EnableRegionButtons(BOOL bEnable) {
  EnableDialogItem(this, IDC_LVL_INCLUDE, bEnable);
  EnableDialogItem(this, IDC_LVL_EXCLUDE, bEnable);
}

// Puts an ellipse around the zero frequency, with half axes of a quarter of the visible width and
// height, so it looks the same size at each zoom. Needs m_pSpectrumImage.
void CFrequenciesEditionDlg::DefaultEllipse() {
  if (!m_pSpectrumView->CreateSnake(ID_SNAKE_ELLIPSE, TRUE)) return;
  const double z = 1 << m_nZoom;
  const int W = m_pSpectrumImage->GetNx(), H = m_pSpectrumImage->GetNy();
  // Centre of the zero-frequency cell as a fraction of the image. With 64 columns that is column
  // 32, and 32.5 / 64 = 0.5078125.
  const double cx = 0.5 + 0.5 / W, cy = 0.5 + 0.5 / H;
  // The first point is the top of the ellipse, the second its right end. UpdateCurrentPoint relies
  // on this order for the angles it shows.
  const CRealPoint points[2] = {{cx, cy - 0.25 / z}, {cx + 0.25 / z, cy}};
  m_pSpectrumView->GetSnake()->SetRealPoints(points);
  m_pSpectrumView->GetSnake()->UpdateDevicePoints();
}

// Creates a contour only when the type changes or none exists, so clicking the checked button
// keeps the current shape. Setting m_nContour to -1 beforehand forces a new one.
void CFrequenciesEditionDlg::OnContour(UINT nID) {
  const int mode = static_cast<int>(nID - IDC_FE_ELLIPTIC);
  if (mode != m_nContour || !m_pSpectrumView->GetSnake()) {
    if (mode == 0) {
      DefaultEllipse();
    } else if (mode == 1) {
      m_pSpectrumView->CreateSnake(ID_SNAKE_FREE, TRUE);
    } else if (m_pSpectrumView->CreateSnake(ID_SNAKE_FREQUENCY_PORTION, TRUE)) {
      m_pSpectrumView->GetSnake()->FitToStudiable(m_pSource ? static_cast<const CKXBaseMatrix*>(m_pSource)
                                                            : m_pWorkSurface);
    }
  }
  m_nContour = mode;
  // A new polygon has no area yet; AfterPreviewMessage enables the buttons at its third point.
  EnableRegionButtons(mode != 1);
  // A portion takes no typed wavelength, and only a polygon point can be given a free angle.
  EnableDialogItem(this, IDC_FE_WAVELENGTH, mode != 2);
  EnableDialogItem(this, IDC_FE_ANGLE, mode == 1);
  UpdateCurrentPoint();
  RefreshSpectrumView();
}

void CFrequenciesEditionDlg::RefreshSpectrumView() {
  if (!m_pSpectrumView->m_hWnd) return;
  m_pSpectrumView->DiscardImage();
  m_pSpectrumView->Invalidate();
}

void CFrequenciesEditionDlg::EndContourEdit() {
  CSnake* contour = m_pSpectrumView->GetSnake();
  // A drawn polygon is used up by its step; the next one starts afresh.
  if (contour && contour->GetKind() == SNAKE_FREE_POLYGON) {
    m_pSpectrumView->ClearFreeSnake();
    EnableRegionButtons(FALSE);
    // Disabling the button that was just clicked can leave no window with the focus; Cancel then
    // takes it so that keys still reach the dialog.
    if (!CWnd::GetFocus())
      if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
    UpdateCurrentPoint();
  }
}

void CFrequenciesEditionDlg::RegionStep(int nMode) {
  const CSnake* contour = m_pSpectrumView->GetSnake();
  // Fewer than three points enclose no area.
  if (!contour || (contour->GetKind() == SNAKE_FREE_POLYGON && contour->GetPointCount() < 3)) return;
  BeginWaitCursor();
  const int W = m_pSpectrumImage->GetNx(), H = m_pSpectrumImage->GetNy();
  try {
    // An ellipse is centred on the zero frequency and is its own mirror image, so it adds one
    // step. Other shapes add two, which Undo removes together. With 64 columns, column 20 is
    // mirrored to 44, both 12 away from column 32.
    m_aSteps.Add(new CLevelOperation(contour->Clone(), nMode));
    // A real surface's spectrum is point-symmetric: the other half goes with the shape.
    if (!IsEllipse(contour)) m_aSteps.Add(new CLevelOperation(MirroredShape(*contour, 0.5 + 0.5 / W, 0.5 + 0.5 / H), nMode));
  } catch (const std::bad_alloc&) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, 0);
    EndWaitCursor();
    return;
  }
  // Only after the steps hold their clones, as this clears a drawn polygon.
  EndContourEdit();
  StepsChanged(TRUE);
  EndWaitCursor();
}

// Takes back the last edit and, if it had a shape, returns to the zoom and contour type it was
// drawn with, so the user can correct it and apply it again.
void CFrequenciesEditionDlg::Undo() {
  if (m_aSteps.GetSize() == 0) return;
  BeginWaitCursor();
  const int W = m_pSpectrumImage->GetNx(), H = m_pSpectrumImage->GetNy();
  CSnake* dropped = nullptr;
  DropLastEdit(m_aSteps, 0.5 + 0.5 / W, 0.5 + 0.5 / H, &dropped);
  // The dropped shape belongs to this function from here on. It is null when the edit had no
  // shape, and then zoom and contour stay as they are.
  std::unique_ptr<CSnake> shape(dropped);
  if (shape) {
    // Back to the zoom and the contour the shape was drawn with.
    int zoom = 0;
    while (zoom < 6 && (1 << zoom) != shape->m_nZoomX) ++zoom;
    // A stored factor of 8 gives index 3. A factor that is not a power of two up to 64 gives index
    // 0.
    if ((1 << zoom) != shape->m_nZoomX) zoom = 0;
    CWnd* button = GetDlgItem(static_cast<int>(IDC_FE_ZOOM_1 + zoom));
    // Zoom buttons disabled in OnInitDialog leave too few cells, so such a zoom is not restored.
    if (zoom != m_nZoom && button && button->IsWindowEnabled()) {
      m_nZoom = zoom;
      // The zoom is applied before the shape is put back, since ApplyZoom would replace a restored
      // ellipse with the default one.
      ApplyZoom();
    }
    if (shape->GetKind() == SNAKE_FREQUENCY_PORTION) {
      // A portion already in place is kept; otherwise OnContour creates a new one. The dropped
      // portion itself is freed with shape.
      if (m_nContour != 2) {
        m_nContour = -1;
        OnContour(IDC_FE_PORTION);
      }
    } else {
      m_nContour = IsEllipse(shape.get()) ? 0 : 1;
      // Ownership moves to the view, so shape must not be used after this.
      m_pSpectrumView->SetSnake(shape.release());
    }
  }
  StepsChanged(m_aSteps.GetSize() > 0);
  EnableRegionButtons(TRUE);
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  UpdateCurrentPoint();
  MembersToControls();
  EndWaitCursor();
}

void CFrequenciesEditionDlg::ApplyZoom() {
  const int z = 1 << m_nZoom;
  const int W = m_pSpectrumImage->GetNx(), H = m_pSpectrumImage->GetNy();
  // The visible part is 1/z wide, so it starts half of that before the zero frequency: with 64
  // columns and z = 4, at 0.5078125 - 0.125 = 0.3828125. At z = 1 the same formula would start at
  // 0.5 / W and run past the edge, hence the separate case.
  const double cx = 0.5 + 0.5 / W, cy = 0.5 + 0.5 / H;
  // Centred on the zero frequency.
  if (z == 1)
    m_pSpectrumView->SetZoomWindow(1, 1, 0.0, 0.0);
  else
    m_pSpectrumView->SetZoomWindow(z, z, std::max(0.0, cx - 0.5 / z), std::max(0.0, cy - 0.5 / z));
  // An ellipse goes back to its default size, losing the user's changes, and a portion recomputes
  // its points. A polygon keeps its points.
  CSnake* contour = m_pSpectrumView->GetSnake();
  if (IsEllipse(contour))
    DefaultEllipse();
  else if (contour && contour->GetKind() == SNAKE_FREQUENCY_PORTION)
    contour->RebuildPoints();
  RefreshSpectrumView();
}

void CFrequenciesEditionDlg::OnZoom(UINT nID) {
  const int zoom = static_cast<int>(nID - IDC_FE_ZOOM_1);
  // Without this return, clicking the current zoom again would reset an ellipse the user has
  // adjusted.
  if (zoom == m_nZoom) return;
  m_nZoom = zoom;
  ApplyZoom();
  UpdateCurrentPoint();
}

void CFrequenciesEditionDlg::OnScale(UINT nID) {
  const int scale = nID == IDC_FE_LOGARITHMIC ? 1 : 0;
  if (scale == m_nScale) return;
  // Set before BuildSpectrumImage, which reads it to choose the scale.
  m_nScale = scale;
  BeginWaitCursor();
  BuildSpectrumImage();
  ApplyZoom();
  EndWaitCursor();
}

// Converts the selected point to a wavelength and an angle, the inverse of MovePointFromEdits. The
// point's distance from the centre in cells, divided by the surface length, is a frequency, and
// the wavelength is one over its magnitude. With 64 columns and a length of 10, column 28 on the
// centre row is 4 cells from the centre, so u = 0.4, the wavelength is 2.5 and the angle 0.
// Without a contour both values are 0.
void CFrequenciesEditionDlg::UpdateCurrentPoint() {
  const CSnake* contour = m_pSpectrumView->GetSnake();
  m_dWavelength = m_dAngle = 0.0;
  if (contour && contour->GetPointCount() > 0 && m_pSpectrumImage) {
    const int W = m_pSpectrumImage->GetNx(), H = m_pSpectrumImage->GetNy();
    const int n = contour->GetPointCount();
    // Points count from 1; with no valid selection the last point is shown.
    const int i = contour->m_nSelectedPoint >= 1 && contour->m_nSelectedPoint <= n ? contour->m_nSelectedPoint : n;
    const CRealPoint p = contour->GetRealPoint(i);
    // The small reduction keeps a coordinate of exactly 1.0 in the last cell: with 64 columns it
    // gives 63, not 64.
    const double px = std::floor((W - 1e-10) * p.x), py = std::floor((H - 1e-10) * p.y);
    const double lx = Lx(), ly = Ly();
    // The signs are reversed, so angle 0 points to lower columns and 90 degrees to the top row.
    const double u = lx > 0 ? -(px - W / 2.0) / lx : 0.0, v = ly > 0 ? -(py - H / 2.0) / ly : 0.0;
    double angle = 0.0;
    if (u == 0.0 && v == 0.0) {
      // The zero frequency has no finite wavelength; twice the longer side stands for it, so 10 by
      // 8 shows 20.
      m_dWavelength = 2.0 * std::max(lx, ly);
    } else if (u == 0.0) {
      m_dWavelength = std::fabs(1.0 / v);
      angle = v > 0 ? M_PI / 2 : -M_PI / 2;
    } else if (v == 0.0) {
      m_dWavelength = std::fabs(1.0 / u);
      angle = u > 0 ? 0.0 : -M_PI;
    } else {
      m_dWavelength = 1.0 / std::sqrt(u * u + v * v);
      // The angle is found in the first quadrant and then reflected by sign. Equal negative u and
      // v give 45, then 135, then -135 degrees.
      angle = std::atan(std::fabs(v / u));
      if (u < 0) angle = M_PI - angle;
      if (v < 0) angle = -angle;
    }
    m_dAngle = angle * kDegrees;
    // An ellipse's points lie on the axes, so their angles are fixed by index instead of depending
    // on the cell they fall in.
    if (IsEllipse(contour)) m_dAngle = i == 1 ? 90.0 : 180.0;
  }
  // The values now come from the contour itself, which clears any earlier invalid entry.
  m_bPointValid = TRUE;
  MembersToControls();
}

// Moves the selected point to the typed wavelength and angle. Input that can't be used clears
// m_bPointValid, which OnOK checks, and leaves the edits alone so that the user can go on typing.
void CFrequenciesEditionDlg::MovePointFromEdits() {
  CString a, b;
  GetDlgItemText(IDC_FE_WAVELENGTH, a);
  GetDlgItemText(IDC_FE_ANGLE, b);
  double wavelength = 0.0, angle = 0.0;
  // Zero is accepted as a wavelength and selects the edge of the spectrum below.
  if (!ParseWholeDouble(a.Trim(), wavelength) || !ParseWholeDouble(b.Trim(), angle) || wavelength < 0.0) {
    m_bPointValid = FALSE;
    return;
  }
  m_dWavelength = wavelength;
  m_dAngle = RoundAngleEntry(angle);
  CSnake* contour = m_pSpectrumView->GetSnake();
  if (!contour || !m_pSpectrumImage) {
    m_bPointValid = FALSE;
    return;
  }
  const int W = m_pSpectrumImage->GetNx(), H = m_pSpectrumImage->GetNy();
  const double lx = Lx(), ly = Ly(), t = angle / kDegrees;
  double used = wavelength;
  if (wavelength == 0.0) {
    // The edge of the spectrum in the direction of the angle.
    const double c = std::atan2(H / 2, W / 2) * kDegrees;
    // c is the direction of the image corner, 45 degrees for 64 by 64. Directions within c of the
    // horizontal axis meet the left or right side and are solved by columns; the rest meet the top
    // or bottom and are solved by rows.
    if ((angle >= -c && angle <= c) || (angle >= 180 - c && angle <= 180) || (angle >= -180 && angle <= c - 180)) {
      const double q = angle >= -c && angle <= c ? 1.0 - 1.0 / (2 * W) : 1.0 / (2 * W);
      const int k = SaturatedLong(std::floor((W - 1e-10) * q));
      // When the divisor would be 0, used stays 0 and is rejected below.
      used = W / 2 - k != 0 ? lx * std::cos(t) / (W / 2 - k) : 0.0;
    } else {
      const double q = angle <= 0 ? 1.0 - 1.0 / (2 * H) : 1.0 / (2 * H);
      const int k = SaturatedLong(std::floor((H - 1e-10) * q));
      used = H / 2 - k != 0 ? ly * std::sin(t) / (H / 2 - k) : 0.0;
    }
  }
  // used is a divisor in the next step, so 0 and non-finite values end here. A surface length of 0
  // can lead to this too.
  if (!(used != 0.0) || !std::isfinite(used)) {
    m_bPointValid = FALSE;
    return;
  }
  // With 64 columns, a length of 10, wavelength 2.5 and angle 0, this is 32 - 4 = 28, the column
  // UpdateCurrentPoint reads as 2.5.
  const double column = std::round(W * 0.5 - lx * std::cos(t) / used);
  const double row = std::round(H * 0.5 - ly * std::sin(t) / used);
  // Half a cell is added to aim at the cell's centre, so that rounding down when the point is read
  // gives the same cell.
  const CRealPoint p((column + 0.5) / (W - 1e-10), (row + 0.5) / (H - 1e-10));
  contour->SetMessageReceiver(ShowUserMessage);
  // The contour can refuse the position, and the entry then counts as invalid.
  m_bPointValid = contour->SetSelectedPoint(p);
  if (m_bPointValid) {
    contour->UpdateDevicePoints();
    RefreshSpectrumView();
  }
}

void CFrequenciesEditionDlg::OnEditChange() {
  // Skips changes made by MembersToControls and those that arrive before the view has a window.
  if (m_bUpdatingEdits || !m_pSpectrumView->m_hWnd) return;
  MovePointFromEdits();
}

BOOL CFrequenciesEditionDlg::FilterMessage(MSG* pMsg) {
  // Backspace and Delete remove the selected point of a polygon unless an edit is being typed in.
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_BACK || pMsg->wParam == VK_DELETE) && !m_bEditHasFocus) {
    // Sent to the dialog itself, because the key is addressed to whichever control has the focus.
    // OnKeyDown does the removal.
    SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
    return TRUE;
  }
  return FALSE;
}

void CFrequenciesEditionDlg::OnKeyDown(UINT, UINT, UINT) {
  // No point is removed while one is being dragged.
  if (m_pSpectrumView->m_nDragMode != 0) return;
  CSnake* contour = m_pSpectrumView->GetSnake();
  if (!contour) return;
  contour->SetMessageReceiver(ShowUserMessage);
  if (!contour->RemoveSelectedPoint()) return;
  contour->UpdateDevicePoints();
  RefreshSpectrumView();
  UpdateCurrentPoint();
  // Going from three points to two leaves no area to include or exclude.
  if (!IsEllipse(contour) && contour->GetPointCount() == 2) {
    EnableRegionButtons(FALSE);
    if (!CWnd::GetFocus())
      if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  }
}

CSurfaceView* CFrequenciesEditionDlg::HitTestPreview(POINT* pPoint, UINT nMessage) {
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_FE_SPECTRUM_FRAME, m_pSpectrumView.get(), pPoint)) return v;
  // The previews take only their context menus.
  if (nMessage != WM_CONTEXTMENU) return nullptr;
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_FE_FILTERED_FRAME, &m_FilteredView, pPoint)) return v;
  return HitPreviewFrame(this, IDC_FE_RESIDUE_FRAME, &m_ResidueView, pPoint);
}

void CFrequenciesEditionDlg::AfterPreviewMessage(CWnd* pPreview, UINT nMessage) {
  if (pPreview != m_pSpectrumView.get()) return;
  const CSnake* contour = m_pSpectrumView->GetSnake();
  // The view has already handled the click, so the count includes the new point. The third point
  // is the first to enclose an area.
  if (nMessage == WM_LBUTTONDOWN && contour && !IsEllipse(contour) && contour->GetPointCount() == 3)
    EnableRegionButtons(TRUE);
  // Plain mouse movement changes no point, so the readout follows moves only during a drag.
  if (nMessage == WM_LBUTTONUP || (nMessage == WM_MOUSEMOVE && m_pSpectrumView->m_nDragMode != 0))
    UpdateCurrentPoint();
}

void CFrequenciesEditionDlg::OnPaint() {
  CPaintDC dc(this);
  PaintZoneLegend(this, &dc, IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED, m_pSpectrumView.get());
  static const DialogIcon icons[] = {{IDI_CONTOUR_ELLIPSE, 62, 258}, {IDI_CONTOUR_ZIGZAG, 138, 258},
                                     {IDI_CONTOUR_PORTION, 214, 258}};
  PaintDialogIcons(this, &dc, icons, 3);
}

void CFrequenciesEditionDlg::OnOK() {
  if (m_bPointValid) {
    EndDialog(IDOK);
    return;
  }
  MessageBoxById(IDS_EDITED_VALUES_INVALID, MB_OK, 0);
  // Replaces the rejected text with the contour's real values and marks them valid, so the dialog
  // stays open and the next OK goes through.
  UpdateCurrentPoint();
}
