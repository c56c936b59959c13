/*
 * Collects the parameters of a generated surface or profile in m_p, which is copied from the
 * record before the dialog opens and back to it when the user confirms. Two choices steer the
 * controls: the form decides which parameters can be entered, and the surface or profile choice
 * limits the form and the number of lines. Their handlers start by reading the controls into m_p,
 * so the controls must have been filled from it beforehand. OnOK checks the dimensions before it
 * lets the dialog close.
 */
#include "SurfaceGeneratorDlg.h"

#include "AngleFormat.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"

namespace {

// The form radios in tab order: a form's code is its place.
constexpr UINT kFormRadios[17] = {IDC_GEN_CIRCULAR_SINUS,     IDC_GEN_SINUS_X,          IDC_GEN_RECTANGLE_X,
                                  IDC_GEN_TRIANGLE_X,         IDC_GEN_SLOPE_X,          IDC_GEN_SPHERE,
                                  IDC_GEN_CYLINDER,           IDC_GEN_EQUATION_FORM,    IDC_GEN_GAUSSIAN_RANDOM,
                                  IDC_GEN_LINEAR_RANDOM,      IDC_GEN_BCR,              IDC_GEN_SINUS_XY,
                                  IDC_GEN_RECTANGULAR_VOLUME, IDC_GEN_PYRAMIDAL_VOLUME, IDC_GEN_CYLINDRICAL_VOLUME,
                                  IDC_GEN_ELLIPTICAL_VOLUME,  IDC_GEN_SINUS_THETA};

// The controls a form may use; each form enables its own.
enum : unsigned {
  kPeriod = 1, kCyclic = 2, kRadius = 4, kTheta = 8, kEquation = 16, kPickup = 32, kSecond = 64, kHoles = 128
};
// Indexed by the form's code, with one bit for each group of controls. Form 11 holds kPeriod |
// kSecond, which is 65, and so enables the period, the second period and the second range; a 0
// enables none of them.
constexpr unsigned kFormControls[17] = {kPeriod, kPeriod, kPeriod | kCyclic, kPeriod, kPickup, kRadius, kRadius,
                                        kEquation, 0, 0, 0, kPeriod | kSecond, kHoles, kHoles, kHoles, kHoles,
                                        kPeriod | kTheta};

// Places in kFormRadios, which have to be updated if the radios there are reordered.
constexpr int kFormSinusX = 1, kFormSlopeX = 4, kFormBcr = 10, kFormSinusXY = 11;

// The sizes' refusals: fixed texts of the generator, not in the string table.
const char16_t* const kProfileTooShort = u"Le profil doit avoir au moins 128 points !";
const char16_t* const kSurfaceTooSmall = u"La surface doit avoir au moins 4 lignes de 4 points !";
const char16_t* const kSurfaceTooLarge = u"La surface doit avoir moins de 2048 lignes et/ou moins de 2048 points !";

}  // namespace

BEGIN_MESSAGE_MAP(CSurfaceGeneratorDlg, CBaseDialog)
ON_BN_CLICKED(IDC_GEN_SURFACE, &CSurfaceGeneratorDlg::OnStudiableType)
ON_BN_CLICKED(IDC_GEN_PROFILE, &CSurfaceGeneratorDlg::OnStudiableType)
// The form radios' ids are spread over a range that holds other buttons too.
ON_CONTROL_RANGE(BN_CLICKED, IDC_GEN_CIRCULAR_SINUS, IDC_GEN_SINUS_THETA, &CSurfaceGeneratorDlg::OnFormTypeRange)
END_MESSAGE_MAP()

CSurfaceGeneratorDlg::CSurfaceGeneratorDlg(CWnd* pParent) : CBaseDialog(IDD_SURFACE_GENERATOR, pParent) {
  // Without the operator the dialog shows its own defaults.
  m_p.m_dPeriod = 0.25;
  m_p.m_dRadius = 0.0;
  m_p.m_dSlope = 0.0;
  m_p.m_dPeriod2 = 0.0;
  m_p.m_dRange2 = 0.0;
  m_p.m_nNbOutliers = 0;
  m_p.m_dTheta = 0.0;
}

CSurfaceGeneratorDlg::~CSurfaceGeneratorDlg() = default;

// The message map sends clicks for the whole id range, so an id that is not a form radio is
// ignored here.
void CSurfaceGeneratorDlg::OnFormTypeRange(UINT nID) {
  for (UINT id : kFormRadios)
    if (id == nID) OnFormType();
}

void CSurfaceGeneratorDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_GEN_SURFACE, m_p.m_nStudiable);
  DDX_Radio(pDX, IDC_GEN_CIRCULAR_SINUS, m_p.m_nForm);
  DDX_Text(pDX, IDC_GEN_LINES, m_p.m_nNbLines);
  DDX_Text(pDX, IDC_GEN_POINTS, m_p.m_nNbPoints);
  DDX_Text(pDX, IDC_GEN_Y_LENGTH, m_p.m_dYLength);
  DDX_Text(pDX, IDC_GEN_X_LENGTH, m_p.m_dXLength);
  DDX_Text(pDX, IDC_GEN_RANGE, m_p.m_dRange);
  DDX_Text(pDX, IDC_GEN_PERIOD, m_p.m_dPeriod);
  DDX_Text(pDX, IDC_GEN_CYCLIC_RATIO, m_p.m_dCyclicRatio);
  // A DDV call comes directly after the DDX call for its value, because a failed check returns the
  // focus to the control exchanged last.
  DDV_MinMaxDouble(pDX, m_p.m_dCyclicRatio, 0.01, 1.0);
  DDX_Check(pDX, IDC_GEN_GEOMETRIC_ERROR, m_p.m_bGeometricError);
  DDX_Text(pDX, IDC_GEN_PICKUP_LENGTH, m_p.m_dPickupLength);
  DDV_MinMaxDouble(pDX, m_p.m_dPickupLength, 1.0, 200.0);
  DDX_Text(pDX, IDC_GEN_PICKUP_HEIGHT, m_p.m_dPickupHeight);
  DDV_MinMaxDouble(pDX, m_p.m_dPickupHeight, 0.1, 50.0);
  DDX_Text(pDX, IDC_GEN_RADIUS, m_p.m_dRadius);
  DDX_Text(pDX, IDC_GEN_EQUATION, m_p.m_strEquation);
  DDX_Check(pDX, IDC_GEN_ADD_SLOPE, m_p.m_bAddSlope);
  DDX_Text(pDX, IDC_GEN_SLOPE, m_p.m_dSlope);
  DDX_Text(pDX, IDC_GEN_RANGE2, m_p.m_dRange2);
  DDX_Text(pDX, IDC_GEN_PERIOD2, m_p.m_dPeriod2);
  DDX_Text(pDX, IDC_GEN_HOLE_X, m_p.m_dHoleSizeX);
  DDX_Text(pDX, IDC_GEN_HOLE_Y, m_p.m_dHoleSizeY);
  DDX_Text(pDX, IDC_GEN_Z_SPACING, m_p.m_dZSpacing);
  DDX_Check(pDX, IDC_GEN_ADD_OUTLIERS, m_p.m_bAddOutliers);
  DDX_Text(pDX, IDC_GEN_OUTLIERS, m_p.m_nNbOutliers);
  DDV_MinMaxInt(pDX, m_p.m_nNbOutliers, 1, 100);
  // An angle shows in plain decimals and is read back as shown.
  if (pDX->m_bSaveAndValidate) {
    DDX_Text(pDX, IDC_GEN_THETA, m_p.m_dTheta);
    m_p.m_dTheta = RoundAngleEntry(m_p.m_dTheta);
  } else {
    SetDlgItemText(IDC_GEN_THETA, FormatAngleEntry(m_p.m_dTheta));
  }
}

void CSurfaceGeneratorDlg::ReadControls() { UpdateData(TRUE); }

BOOL CSurfaceGeneratorDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // The controls must be filled first: both handlers below begin by reading them, and would
  // otherwise overwrite m_p with what the empty controls hold.
  UpdateData(FALSE);
  OnFormType();
  OnStudiableType();
  return TRUE;
}

void CSurfaceGeneratorDlg::OnFormType() {
  ReadControls();
  // With no radio checked DDX_Radio gives -1, which must not be used as an index; all the optional
  // controls are then disabled.
  const unsigned used = m_p.m_nForm >= 0 && m_p.m_nForm < 17 ? kFormControls[m_p.m_nForm] : 0;
  const std::pair<unsigned, UINT> controls[] = {
      {kPeriod, IDC_GEN_PERIOD},          {kCyclic, IDC_GEN_CYCLIC_RATIO},   {kRadius, IDC_GEN_RADIUS},
      {kTheta, IDC_GEN_THETA},            {kEquation, IDC_GEN_EQUATION},     {kPickup, IDC_GEN_GEOMETRIC_ERROR},
      {kPickup, IDC_GEN_PICKUP_LENGTH},   {kPickup, IDC_GEN_PICKUP_HEIGHT},  {kSecond, IDC_GEN_PERIOD2},
      {kSecond, IDC_GEN_RANGE2},          {kHoles, IDC_GEN_HOLE_X},          {kHoles, IDC_GEN_HOLE_Y}};
  // Form 2 has the bits 1 and 2 set, so the period and the cyclic ratio are enabled and the other
  // ten controls are disabled.
  for (const auto& [flag, id] : controls) EnableDialogItem(this, id, (used & flag) != 0);
  // The check box is disabled for other forms, so a tick left from the slope form could not be
  // removed by the user and would go back with the parameters. The button is cleared directly
  // because this handler does not write m_p to the controls.
  if (m_p.m_nForm != kFormSlopeX) {
    m_p.m_bGeometricError = FALSE;
    CheckDlgButton(IDC_GEN_GEOMETRIC_ERROR, BST_UNCHECKED);
  }
}

void CSurfaceGeneratorDlg::OnStudiableType() {
  ReadControls();
  const BOOL bSurface = m_p.m_nStudiable == 0;
  EnableDialogItem(this, IDC_GEN_CIRCULAR_SINUS, bSurface);
  EnableDialogItem(this, IDC_GEN_Y_LENGTH, bSurface);
  if (!bSurface) {
    // A profile is a single line, and forms 0, 10 and 11 are replaced by form 1 for it.
    m_p.m_nNbLines = 1;
    if (m_p.m_nForm == 0 || m_p.m_nForm == kFormBcr || m_p.m_nForm == kFormSinusXY) m_p.m_nForm = kFormSinusX;
  } else if (m_p.m_nNbLines == 1) {
    // The count typed before is not remembered: 200 lines become 1 for a profile and 64 on the
    // return to a surface, since a single line would be refused by OnOK.
    m_p.m_nNbLines = 64;
  }
  UpdateData(FALSE);
}

void CSurfaceGeneratorDlg::OnOK() {
  ReadControls();
  // The number of lines matters for a surface alone, while a profile is checked for its points. A
  // refusal returns before the base class is called, so the dialog stays open with its entries.
  // The lower limit comes first: 3 lines of 5000 points are reported as too small.
  if (m_p.m_nStudiable == 1) {
    if (m_p.m_nNbPoints < 128) {
      MessageBoxText(kProfileTooShort, MB_OK | MB_ICONWARNING, 0);
      return;
    }
  } else if (m_p.m_nNbLines < 4 || m_p.m_nNbPoints < 4) {
    MessageBoxText(kSurfaceTooSmall, MB_OK | MB_ICONWARNING, 0);
    return;
  } else if (m_p.m_nNbLines > 2048 || m_p.m_nNbPoints > 2048) {
    MessageBoxText(kSurfaceTooLarge, MB_OK | MB_ICONWARNING, 0);
    return;
  }
  CBaseDialog::OnOK();
}

INT_PTR RunSurfaceGeneratorDialog(CSurfaceGeneratorDialogRecord& record, int, CWnd* pParent) {
  CSurfaceGeneratorDlg dlg(pParent);
  // This replaces the constructor's defaults as a whole. If the dialog is cancelled, the record
  // keeps the parameters it came with.
  dlg.m_p = record.m_parameters;
  const INT_PTR nResult = dlg.DoModal();
  if (nResult == IDOK) record.m_parameters = dlg.m_p;
  return nResult;
}
