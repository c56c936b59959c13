/*
 * Asks how topography points with a low reflection are to be treated, with both data sets
 * previewed in the dialog. RunFusionDialog turns the caller's method code into the dialog's index,
 * fills the members, runs the dialog modally and hands values back on IDOK alone. The topography's
 * type decides whether a pair of profile views or a pair of surface views is created, and the
 * colour strip comes with the surface pair only. If a preview cannot be made, the dialog ends
 * itself during its initialisation.
 */
#include "FusionDlg.h"

#include "DIB.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "StandardColors.h"
#include "WndDC.h"
#include "resource.h"

namespace {
// The strip's height in pixels and its number of colours; pixel i holds the value i, so it must
// stay within a byte.
constexpr int kStripEntries = 250;
// A preview that cannot be made ends the dialog with neither OK nor Cancel.
constexpr int kPreviewFailed = 3;
}  // namespace

// Codes 0 to 3 are their own index, while 4 gives 5 and 5 gives 4. Applying the swap twice
// restores the code, which is why the way back can call this same function.
int FusionMethodIndexOfCode(int nCode) {
  if (nCode < 0 || nCode > 5) return -1;
  if (nCode == 4) return 5;
  if (nCode == 5) return 4;
  return nCode;
}

int FusionMethodCodeOfIndex(int nIndex) { return FusionMethodIndexOfCode(nIndex); }

IMPLEMENT_DYNAMIC(CFusionDlg, CKXDialog)

BEGIN_MESSAGE_MAP(CFusionDlg, CKXDialog)
ON_WM_PAINT()
ON_BN_CLICKED(IDC_FUS_LEAVE, &CFusionDlg::OnMethod)
ON_BN_CLICKED(IDC_FUS_LATEST, &CFusionDlg::OnMethod)
ON_BN_CLICKED(IDC_FUS_SMALLEST, &CFusionDlg::OnMethod)
ON_BN_CLICKED(IDC_FUS_ZERO, &CFusionDlg::OnMethod)
ON_BN_CLICKED(IDC_FUS_NON_MEASURED, &CFusionDlg::OnMethod)
ON_BN_CLICKED(IDC_FUS_INTERPOLATE, &CFusionDlg::OnMethod)
END_MESSAGE_MAP()

CFusionDlg::CFusionDlg(const CKXObject* pTopography, const CKXObject* pReflection, CWnd* pParent)
    : CKXDialog(IDD_FUSION, 0, pParent), m_pTopography(pTopography), m_pReflection(pReflection) {}

// At most one pair of views has windows, so the handle test passes over those never created.
CFusionDlg::~CFusionDlg() {
  for (CWnd* view : {static_cast<CWnd*>(&m_TopographyProfile), static_cast<CWnd*>(&m_ReflectionProfile),
                     static_cast<CWnd*>(&m_TopographySurface), static_cast<CWnd*>(&m_ReflectionSurface)})
    if (view->m_hWnd) view->DestroyWindow();
}

void CFusionDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // An index of -1 leaves the radios unchecked, and reading them back without a pick gives -1
  // again.
  DDX_Radio(pDX, IDC_FUS_LEAVE, m_nMethod);
  DDX_Text(pDX, IDC_FUS_THRESHOLD, m_dThreshold);
  DDX_Check(pDX, IDC_FUS_INSERT, m_bInsertReflection);
  // Shown only: what is typed there is not taken.
  if (!pDX->m_bSaveAndValidate) SetDlgItemInt(IDC_FUS_NEIGHBOURHOOD, static_cast<UINT>(m_nNeighbourhood), FALSE);
}

BOOL CFusionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  auto* pTopography = const_cast<CKXObject*>(m_pTopography);
  auto* pReflection = const_cast<CKXObject*>(m_pReflection);
  // The topography alone decides the kind of view, so the reflection has to be of the same kind.
  const BOOL bProfiles = m_pTopography && m_pTopography->GetStudiableType() == STUDIABLE_PROFILE;
  CRect rcTopography, rcReflection;
  BOOL bMade = m_pTopography && m_pReflection && DialogControlRect(this, IDC_FUS_TOPOGRAPHY_FRAME, rcTopography) &&
               DialogControlRect(this, IDC_FUS_REFLECTION_FRAME, rcReflection);
  if (bMade && bProfiles) {
    bMade = m_TopographyProfile.Create(pTopography, rcTopography.left, rcTopography.top, rcTopography.right,
                                       rcTopography.bottom, 1, 0.0, this, IDC_FUS_TOPOGRAPHY_VIEW) &&
            m_ReflectionProfile.Create(pReflection, rcReflection.left, rcReflection.top, rcReflection.right,
                                       rcReflection.bottom, 1, 0.0, this, IDC_FUS_REFLECTION_VIEW);
  } else if (bMade) {
    bMade = m_TopographySurface.Create(pTopography, rcTopography.left, rcTopography.top, rcTopography.right,
                                       rcTopography.bottom, 1, 1, 0.0, 0.0, this, IDC_FUS_TOPOGRAPHY_VIEW) &&
            m_ReflectionSurface.Create(pReflection, rcReflection.left, rcReflection.top, rcReflection.right,
                                       rcReflection.bottom, 1, 1, 0.0, 0.0, this, IDC_FUS_REFLECTION_VIEW);
    if (bMade) {
      m_TopographySurface.m_bShowNonMeasured = m_ReflectionSurface.m_bShowNonMeasured = TRUE;
      if (CKXPalette* pPseudo = GetDefaultPseudoColorPalette()) {
        m_TopographySurface.SetPalette(pPseudo);
        m_ReflectionSurface.SetPalette(pPseudo);
      }
      // The strip shows the colours of the reflection's heights, lowest at the bottom.
      if (DialogControlRect(this, IDC_FUS_STRIP, m_rcStrip)) {
        m_rcStrip.DeflateRect(1, 1);
        // One pixel wide and 250 high; PaintStrip stretches it to the frame. Without a bitmap the
        // dialog still opens, just with no strip.
        m_pStrip.reset(NewDIB(1, kStripEntries, 8));
        if (m_pStrip) {
          for (int i = 0; i < kStripEntries; ++i) *m_pStrip->GetPixelAddress(0, i) = static_cast<BYTE>(i);
          ApplyPaletteToDIB(kStripEntries, GetDefaultPseudoColorPalette(), m_pStrip.get());
        }
      }
    }
  }
  if (!bMade) {
    EndDialog(kPreviewFailed);
    return TRUE;
  }
  // The span of raw values is scaled to a height: 0 to 1000 with a step of 0.1 and a unit ratio of
  // 1 gives 100. For an object of another class the text stays as it was.
  if (const auto* m = dynamic_cast<const CKXMatrix16*>(m_pReflection)) {
    const double dExtent = (static_cast<double>(m->GetZMax()) - m->GetZMin()) * m->GetStep(AXIS_Z) / m->GetUnitRatio(AXIS_Z);
    m_strReflectionMax = FormatNumberWithPrefs(dExtent) + u"%";
  }
  SetDlgItemText(IDC_FUS_REFLECTION_MAX, m_strReflectionMax);
  UpdateData(FALSE);
  EnableNeighbourhood();
  return TRUE;
}

void CFusionDlg::OnMethod() {
  // Reads the radios alone. A full UpdateData would also validate the threshold, and could prompt
  // about a number the user has not finished typing.
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_FUS_LEAVE, m_nMethod);
  EnableNeighbourhood();
}

void CFusionDlg::EnableNeighbourhood() {
  // Index 5 is the caller's code 4, the one method for which the size is enabled.
  if (CWnd* edit = GetDlgItem(IDC_FUS_NEIGHBOURHOOD)) edit->EnableWindow(m_nMethod == 5);
}

void CFusionDlg::OnPaint() {
  // The default handling must come first: it does the window's own painting and validates the
  // update region, so the strip goes on top through a client DC.
  Default();
  PaintStrip();
}

void CFusionDlg::PaintStrip() {
  if (!m_pStrip || !m_hWnd) return;
  CClientDC dc(this);
  m_pStrip->DrawInRect(&dc, m_rcStrip.left, m_rcStrip.top, m_rcStrip.right, m_rcStrip.bottom);
}

// Only surface views can be hit; with profile previews the result is null.
CSurfaceView* CFusionDlg::HitTestPreview(POINT* pPoint, UINT) {
  for (CSurfaceView* view : {&m_TopographySurface, &m_ReflectionSurface})
    if (view->m_hWnd && PointOnPreview(view, pPoint)) return view;
  return nullptr;
}

INT_PTR RunFusionDialog(int& nInsertReflection, int& nMethod, double& dThreshold, int nNeighbourhood,
                        const CKXObject& topography, const CKXObject& reflection, CWnd* pParent) {
  CFusionDlg dlg(&topography, &reflection, pParent);
  // A code outside 0 to 5 opens the dialog with no method picked.
  dlg.m_nMethod = FusionMethodIndexOfCode(nMethod);
  dlg.m_dThreshold = dThreshold;
  dlg.m_bInsertReflection = nInsertReflection ? 1 : 0;
  dlg.m_nNeighbourhood = nNeighbourhood;
  const INT_PTR result = dlg.DoModal();
  if (result != IDOK) return result;
  // Without a pick the caller's method stays.
  if (dlg.m_nMethod >= 0) nMethod = FusionMethodCodeOfIndex(dlg.m_nMethod);
  dThreshold = dlg.m_dThreshold;
  nInsertReflection = dlg.m_bInsertReflection;
  return result;
}
