/*
 * Loads a source surface and two options from a record, shows the surface beside an image computed
 * from it, and gives the options and that image back. SetRecord has to run before the dialog
 * opens, since OnInitDialog closes it with IDABORT when there is no usable source. Each radio
 * click goes through OnOption, which reads the controls into m_nScale and m_nWindowType and then
 * calls UpdateSpectrum. The dialog owns the computed image until GetRecord releases it, while the
 * spectrum view only points at it.
 */
#include "FourierTransformModulousDlg.h"

#include "KXMatrix16.h"
#include "KXPalette.h"
#include "MsgMap.h"
#include "SpectrumOperator.h"
#include "ThresholdColours.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CFourierTransformModulousDlg, CKXDialog)
ON_BN_CLICKED(IDC_FFT_LINEAR, &CFourierTransformModulousDlg::OnOption)
ON_BN_CLICKED(IDC_FFT_LOGARITHMIC, &CFourierTransformModulousDlg::OnOption)
ON_BN_CLICKED(IDC_FFT_NO_WINDOW, &CFourierTransformModulousDlg::OnOption)
ON_BN_CLICKED(IDC_FFT_HANN_WINDOW, &CFourierTransformModulousDlg::OnOption)
END_MESSAGE_MAP()

CFourierTransformModulousDlg::CFourierTransformModulousDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_FOURIER_TRANSFORM_MODULUS, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

CFourierTransformModulousDlg::~CFourierTransformModulousDlg() {
  // The windows go while the image they may still show is alive, as members are destroyed after
  // this body.
  if (m_SourceView.m_hWnd) m_SourceView.DestroyWindow();
  if (m_SpectrumView.m_hWnd) m_SpectrumView.DestroyWindow();
}

void CFourierTransformModulousDlg::SetRecord(CSpectrumDialogRecord& record) {
  // The operator transforms its display copy (non-measured points filled) when it has one.
  const CKXObject* pSource = record.m_pDisplayInput ? record.m_pDisplayInput : record.m_pInput;
  // A source of another type gives null here, which OnInitDialog treats as a failure.
  m_pSource = dynamic_cast<const CKXMatrix16*>(pSource);
  // Values other than 1 become 0, so both options are valid button indexes for DDX_Radio.
  m_nWindowType = record.m_nWindowFunctionType == 1 ? 1 : 0;
  m_nScale = record.m_nModeLog == 1 ? 1 : 0;
}

void CFourierTransformModulousDlg::GetRecord(CSpectrumDialogRecord& record) {
  record.m_nWindowFunctionType = m_nWindowType;
  record.m_nModeLog = m_nScale;
  if (m_pSpectrumImage) {
    // The view is detached first, because after release() the image's lifetime is up to the
    // record.
    if (m_SpectrumView.m_hWnd) m_SpectrumView.SetStudiable(nullptr, FALSE);
    record.m_PreviewResults.Add(m_pSpectrumImage.release());
  }
}

void CFourierTransformModulousDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // DDX_Radio transfers the position in the button group that starts at the given ID: 0 is linear,
  // 1 logarithmic.
  DDX_Radio(pDX, IDC_FFT_LINEAR, m_nScale);
  DDX_Radio(pDX, IDC_FFT_NO_WINDOW, m_nWindowType);
}

BOOL CFourierTransformModulousDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_FFT_HINT);
  m_Link.SubclassDlgItem(IDC_FFT_LINK, this);
  CKXPaletteArray* pPalettes = OperatorPalettes(m_pOperator);
  CKXPalette* pPalette = pPalettes && pPalettes->GetSize() > 0 ? pPalettes->GetAt(0) : nullptr;
  // The tests run left to right, so each rectangle is filled before the view that uses it is
  // created. The rectangles stay in members for HitTestPreview.
  if (!m_pSource || !pPalette || !DialogControlRect(this, IDC_FFT_SOURCE_FRAME, m_rcSource) ||
      !DialogControlRect(this, IDC_FFT_SPECTRUM_FRAME, m_rcSpectrum) ||
      !m_SourceView.Create(const_cast<CKXMatrix16*>(m_pSource), m_rcSource.left, m_rcSource.top, m_rcSource.right,
                           m_rcSource.bottom, 1, 1, 0.0, 0.0, this, IDC_FFT_SOURCE_VIEW) ||
      !m_SpectrumView.Create(nullptr, m_rcSpectrum.left, m_rcSpectrum.top, m_rcSpectrum.right, m_rcSpectrum.bottom, 1,
                             1, 0.0, 0.0, this, IDC_FFT_SPECTRUM_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  for (CSurfaceView* view : {&m_SourceView, &m_SpectrumView}) {
    view->m_bShowNonMeasured = TRUE;
    view->SetPalette(pPalette);
  }
  GetDlgItem(IDC_FFT_SOURCE_FRAME)->ShowWindow(SW_HIDE);
  GetDlgItem(IDC_FFT_SPECTRUM_FRAME)->ShowWindow(SW_HIDE);
  UpdateSpectrum();
  return TRUE;
}

BOOL CFourierTransformModulousDlg::UpdateSpectrum() {
  if (!dynamic_cast<CSpectrumOperator*>(m_pOperator)) return FALSE;
  BeginWaitCursor();
  std::unique_ptr<CKXMatrix16> image;
  // Success takes both a return value of 1 and an image.
  const BOOL ok = CSpectrumOperator::ComputeSpectrum(m_pSource, image, m_nScale == 1, m_nWindowType) == 1 && image;
  // The view lets go of the previous image before it is deleted.
  if (m_SpectrumView.m_hWnd) m_SpectrumView.SetStudiable(ok ? image.get() : nullptr, FALSE);
  m_pSpectrumImage = ok ? std::move(image) : nullptr;
  if (m_SpectrumView.m_hWnd) {
    // With no image, the zoom returns to the whole area and the background is erased, so nothing
    // of the old picture remains.
    if (!ok) m_SpectrumView.SetZoomWindow(1, 1, 0.0, 0.0);
    m_SpectrumView.Invalidate(!ok);
  }
  EndWaitCursor();
  return ok;
}

void CFourierTransformModulousDlg::OnOption() {
  // The clicked button reaches the members only through this call, so it must come before the
  // computation.
  UpdateData(TRUE);
  UpdateSpectrum();
}

void CFourierTransformModulousDlg::OnOK() {
  UpdateData(TRUE);
  EndDialog(IDOK);
}

// On a hit, the point is rewritten relative to the view: with the frame's left edge at 20, x 50
// becomes 30. On a miss, it is left as it was.
CSurfaceView* CFourierTransformModulousDlg::HitTestPreview(POINT* pPoint, UINT /*nMessage*/) {
  const CPoint pt(*pPoint);
  if (m_rcSource.PtInRect(pt) && m_SourceView.m_hWnd) {
    pPoint->x -= m_rcSource.left;
    pPoint->y -= m_rcSource.top;
    return &m_SourceView;
  }
  if (m_rcSpectrum.PtInRect(pt) && m_SpectrumView.m_hWnd) {
    pPoint->x -= m_rcSpectrum.left;
    pPoint->y -= m_rcSpectrum.top;
    return &m_SpectrumView;
  }
  return nullptr;
}

void CFourierTransformModulousDlg::AfterPreviewMessage(CWnd* /*pPreview*/, UINT nMessage) {
  // A view's context-menu command may have changed what it shows.
  if (nMessage == WM_CONTEXTMENU) Invalidate(FALSE);
}
