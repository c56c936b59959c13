/*
 * Shows all profiles of a series in one prepared picture and lets the user step through them.
 * OnInitDialog builds the picture and the envelopes once; DrawPreview then lays the envelopes and
 * the current profile over it at each paint. Buttons and slider both end in SetCurrent, the one
 * place that changes the index after setup. The series is borrowed, so it must outlive the window.
 */
#include "SeriesPreview.h"

#include <algorithm>

#include "CurveDraw.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "SeriesDrawing.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// Standard colour indexes of the picture and of the curves drawn over it.
constexpr int kSeriesCurveColor = 4;
constexpr int kPictureBackground = 6;
constexpr int kEnvelopeColor = 3;
constexpr int kCurrentColor = 8;

}  // namespace

BEGIN_MESSAGE_MAP(CSeriesPreview, CBaseDialog)
ON_WM_PAINT()
ON_BN_CLICKED(IDC_SPV_PREVIOUS, &CSeriesPreview::OnPrevious)
ON_BN_CLICKED(IDC_SPV_NEXT, &CSeriesPreview::OnNext)
END_MESSAGE_MAP()

CSeriesPreview::CSeriesPreview(CWnd* pParent) : CBaseDialog(IDD_SERIES_PREVIEW, pParent) {}

CSeriesPreview::~CSeriesPreview() {
  // Done here, while the controls and bitmaps that the window uses are still alive as members.
  if (m_hWnd) DestroyWindow();
}

int CSeriesPreview::GetProfileCount() const {
  return m_pSeries ? static_cast<int>(m_pSeries->GetMemberArraySize()) : 0;
}

BOOL CSeriesPreview::Create(CKXMatrix16Series* pSeries, int x, int y, CWnd* pParent) {
  // Stored before the window is made, because OnInitDialog runs inside the base Create and needs
  // the series. The m_hWnd test also catches a dialog that ended itself during that call.
  m_pSeries = pSeries;
  if (!CBaseDialog::Create(IDD_SERIES_PREVIEW, pParent) || !m_hWnd) return 0;
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(SW_SHOW);
  return 1;
}

void CSeriesPreview::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SPV_SLIDER, m_Slider);
  DDX_Control(pDX, IDC_SPV_PREVIOUS, m_btnPrevious);
  DDX_Control(pDX, IDC_SPV_NEXT, m_btnNext);
  DDX_Text(pDX, IDC_SPV_POSITION, m_strPosition);
  DDX_Text(pDX, IDC_SPV_LABEL, m_strLabel);
}

BOOL CSeriesPreview::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  CWnd* pFrame = GetDlgItem(IDC_SPV_PICTURE);
  CClientDC screen(nullptr);
  CDC mem;
  if (!m_pSeries || !pFrame || !GetDlgItem(IDC_SPV_SLIDER) || !GetDlgItem(IDC_SPV_PREVIOUS) ||
      !GetDlgItem(IDC_SPV_NEXT) || !GetDlgItem(IDC_SPV_POSITION) || !mem.CreateCompatibleDC(&screen)) {
    EndDialog(3);
    return TRUE;
  }
  pFrame->GetWindowRect(&m_rectPreview);
  ScreenToClient(&m_rectPreview);
  m_rectPreview.DeflateRect(1, 1);

  if (!m_pSeries->GetSummaryMatrix()) m_pSeries->UpdateSummaryMatrix();
  InitZAxisDisplayPrefs(m_pSeries, m_ZPrefs);
  CKXMatrix16 *pLower = nullptr, *pUpper = nullptr, *pMean = nullptr;
  m_pSeries->ComputeEnvelopeProfiles(&pLower, &pUpper, &pMean, FALSE);
  // The three profiles come back as raw pointers that this dialog must free. The envelopes are
  // kept for painting, and the mean is not needed.
  m_pEnvelope1.reset(pLower);
  m_pEnvelope2.reset(pUpper);
  delete pMean;
  m_pBackground = DrawSeriesPreview(m_pSeries, &mem, &m_ZPrefs, kSeriesCurveColor, kPictureBackground,
                                    m_rectPreview.left, m_rectPreview.top, m_rectPreview.right, m_rectPreview.bottom);

  m_strLabel = LoadStringById(IDS_PROFILE_WORD);
  UpdateData(FALSE);  // binds the controls
  if (m_bmpNext.LoadBitmap(IDB_NEXT_SURFACE)) m_btnNext.SetBitmap(static_cast<HBITMAP>(m_bmpNext.m_hObject));
  if (m_bmpPrevious.LoadBitmap(IDB_PREVIOUS_SURFACE))
    m_btnPrevious.SetBitmap(static_cast<HBITMAP>(m_bmpPrevious.m_hObject));

  // Ticks every power of ten that leaves at most 25 of them; the arrow keys move a tenth of that.
  const int n = GetProfileCount();
  int d = n, step = 1;
  // With 300 profiles d goes 300, 30, 3 and step ends at 100, so the arrow keys move by 10. With
  // 20 profiles the loop never runs, and the line size is 1 / 10 = 0.
  while (d > 25) {
    step *= 10;
    d /= 10;
  }
  m_Slider.SetLineSize(step / 10);
  m_Slider.SetTicFreq(step);
  m_Slider.SetRange(0, std::max(0, n - 1), TRUE);

  UpdateData(FALSE);
  const int nStored = m_nCurrent;
  // No valid index equals -1, so SetCurrent cannot return early and fills in the text and the
  // slider. m_bReady is set only now, so that earlier slider notifications could not overwrite the
  // stored index.
  m_nCurrent = -1;
  m_bReady = TRUE;
  SetCurrent(nStored, TRUE);
  return TRUE;
}

void CSeriesPreview::SetCurrent(int nIndex, BOOL bMoveSlider) {
  const int n = GetProfileCount();
  // An empty series gives index 0.
  nIndex = std::clamp(nIndex, 0, std::max(0, n - 1));
  // Also ends the loop through the slider: SetPos causes a notification that calls back with the
  // same index, and m_nCurrent already holds it by then.
  if (nIndex == m_nCurrent) return;
  m_nCurrent = nIndex;
  InvalidateRect(&m_rectPreview, FALSE);
  UpdateData(TRUE);
  m_strPosition.Format(u"%ld / %ld", static_cast<LONG>(nIndex + 1), static_cast<LONG>(n));
  if (CWnd* pPosition = GetDlgItem(IDC_SPV_POSITION)) {
    pPosition->SetWindowText(m_strPosition);
    pPosition->Invalidate();
  }
  if (bMoveSlider) m_Slider.SetPos(nIndex);
  UpdateData(FALSE);
}

void CSeriesPreview::OnPrevious() {
  const int i = m_nCurrent - 1;
  // Stepping back from the first profile goes to the last; the wrap is done here because
  // SetCurrent would clamp -1 to 0.
  SetCurrent(i < 0 ? GetProfileCount() - 1 : i, TRUE);
}

void CSeriesPreview::OnNext() {
  const int i = m_nCurrent + 1;
  SetCurrent(i >= GetProfileCount() ? 0 : i, TRUE);
}

BOOL CSeriesPreview::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && hdr->idFrom == IDC_SPV_SLIDER && hdr->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    // The slider was moved (by the user or by SetCurrent): its position is the current profile.
    if (m_bReady && m_Slider.m_hWnd) SetCurrent(m_Slider.GetPos(), FALSE);
    // Zero asks for default drawing, so the slider still paints itself.
    if (pResult) *pResult = 0;
    return TRUE;
  }
  return CBaseDialog::OnNotify(wParam, lParam, pResult);
}

void CSeriesPreview::OnPaint() {
  CPaintDC dc(this);
  DrawPreview(&dc);
}

void CSeriesPreview::DrawPreview(CDC* pDC) {
  if (!pDC) return;
  if (m_pBackground)
    m_pBackground->DrawInRect(pDC, m_rectPreview.left, m_rectPreview.top, m_rectPreview.right, m_rectPreview.bottom, 1,
                              nullptr, FALSE, 253, SRCCOPY, COLORONCOLOR);
  if (!m_pSeries) return;
  if (!m_pSeries->GetReferenceMember()) m_pSeries->UpdateReferenceMember();
  const CKXMatrix16* pSummary = m_pSeries->GetSummaryMatrix();
  // Members with more than one row are surfaces, for which no curve can be laid over the picture.
  if (!pSummary || pSummary->GetNy() != 1) return;
  // The curves use the picture's own plotting rectangle (right and bottom inclusive), so that the
  // current profile lies exactly over its copy in the picture.
  const CRect plot(m_rectPreview.left, m_rectPreview.top, m_rectPreview.right - 1, m_rectPreview.bottom - 1);
  DrawCurveWithDefaultStyle(m_pEnvelope1.get(), kEnvelopeColor, pDC, &m_ZPrefs, 0, &plot, 1.0, 0.0);
  DrawCurveWithDefaultStyle(m_pEnvelope2.get(), kEnvelopeColor, pDC, &m_ZPrefs, 0, &plot, 1.0, 0.0);
  // Drawn last so that it stays visible where it meets an envelope.
  DrawCurveWithDefaultStyle(m_pSeries->GetItemClamped(m_nCurrent), kCurrentColor, pDC, &m_ZPrefs, 0, &plot, 1.0, 0.0);
}
