/*
 * Lets the user choose a morphological operation on a binary image, with a deepness and a number
 * of iterations, and shows source and result side by side. SetRecord brings stored values into
 * range before the window opens. Afterwards a changed option or count runs ComputeResult, which
 * hands the choices to a temporary CMorphoOperator, and then ShowResult. m_bWriting separates the
 * dialog's own writes into the edits from the user's typing. GetRecord passes the last result on.
 */
#include "MorphoOperatorDlg.h"

#include <algorithm>
#include <cmath>

#include "BinaryImageOperators.h"
#include "BinaryMatrix.h"
#include "CustomEdit.h"
#include "MessageBoxes.h"
#include "afxres.h"
#include "MsgMap.h"
#include "PreviewFrames.h"
#include "SurfaceView.h"
#include "resource.h"
#include "Saturated.h"

BEGIN_MESSAGE_MAP(CMorphoOperatorDlg, CKXDialog)
ON_BN_CLICKED(IDC_MORPHO_OPENING, &CMorphoOperatorDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_MORPHO_CLOSING, &CMorphoOperatorDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_MORPHO_EROSION, &CMorphoOperatorDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_MORPHO_DILATION, &CMorphoOperatorDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_MORPHO_REMOVE_EDGES, &CMorphoOperatorDlg::OnOptionChanged)
ON_EN_CHANGE(IDC_MORPHO_DEEPNESS, &CMorphoOperatorDlg::OnDeepnessChanged)
ON_EN_CHANGE(IDC_MORPHO_ITERATION, &CMorphoOperatorDlg::OnIterationChanged)
END_MESSAGE_MAP()

CMorphoOperatorDlg::CMorphoOperatorDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_MORPHO_OPERATIONS, nMacroMode, pParent),
      m_pSourceView(std::make_unique<CSurfaceView>()),
      m_pResultView(std::make_unique<CSurfaceView>()) {
  m_pOperator = pOperator;
}

CMorphoOperatorDlg::~CMorphoOperatorDlg() {
  // The views go before the result they may show.
  for (auto* view : {m_pSourceView.get(), m_pResultView.get()})
    if (view->m_hWnd) view->DestroyWindow();
}

void CMorphoOperatorDlg::SetRecord(CMorphoDialogRecord& record) {
  m_pSource = dynamic_cast<CBinaryMatrix*>(const_cast<CKXObject*>(record.m_pInput));
  // A code outside the range becomes -1, which leaves all the operation radios unchecked.
  m_nOperation = record.m_nOperation >= BINARY_MORPHO_OPENING && record.m_nOperation <= BINARY_MORPHO_DILATION
                     ? record.m_nOperation
                     : -1;
  m_bRemoveEdges = record.m_bRemoveEdges ? TRUE : FALSE;
  // Stored counts are outside input: they are brought into their ranges.
  m_nDeepness = static_cast<int>(std::clamp<UINT>(record.m_nDeepness, 1, 4));
  // The clamp is done on the unsigned value, so a huge stored count ends at 5 instead of turning
  // negative in the cast. A stored 0 becomes 1 and 9 becomes 5.
  m_nIterations = static_cast<int>(std::clamp<UINT>(record.m_nIteration, 1, 5));
}

void CMorphoOperatorDlg::GetRecord(CMorphoDialogRecord& record) {
  record.m_nOperation = m_nOperation;
  record.m_bRemoveEdges = m_bRemoveEdges;
  record.m_nDeepness = static_cast<UINT>(m_nDeepness);
  record.m_nIteration = static_cast<UINT>(m_nIterations);
  // The record takes the result over and m_pResult becomes null, so it is handed out once.
  if (m_pResult) record.m_PreviewResults.Add(m_pResult.release());
}

void CMorphoOperatorDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // The radio index is stored directly as the operation code, so the radios must stand in the
  // order of the codes, beginning with the opening. An index of -1 means none is checked.
  DDX_Radio(pDX, IDC_MORPHO_OPENING, m_nOperation);
  DDX_Check(pDX, IDC_MORPHO_REMOVE_EDGES, m_bRemoveEdges);
  DDX_Text(pDX, IDC_MORPHO_DEEPNESS, m_nDeepness);
  DDX_Text(pDX, IDC_MORPHO_ITERATION, m_nIterations);
}

BOOL CMorphoOperatorDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  if (!m_pSource || !CreatePreviewOverFrame(this, *m_pSourceView, IDC_MORPHO_SOURCE_FRAME, IDC_MORPHO_SOURCE_VIEW,
                                            m_pSource, m_pOperator)) {
    // Without its source the dialog shows no previews.
    UpdateData(FALSE);
    return TRUE;
  }
  m_DeepnessSpin.SubclassDlgItem(IDC_MORPHO_DEEPNESS_SPIN, this);
  m_IterationSpin.SubclassDlgItem(IDC_MORPHO_ITERATION_SPIN, this);
  m_DeepnessSpin.SetBuddy(GetDlgItem(IDC_MORPHO_DEEPNESS));
  // These limits match the clamps in SetRecord and OnCountChanged; a changed range has to be
  // changed in all three places.
  m_DeepnessSpin.SetRange(1, 4);
  m_IterationSpin.SetBuddy(GetDlgItem(IDC_MORPHO_ITERATION));
  m_IterationSpin.SetRange(1, 5);
  // Filling the edits and positioning the spins raises EN_CHANGE. Without the flag the handler
  // would read half-initialised controls and compute the result several times.
  m_bWriting = TRUE;
  UpdateData(FALSE);
  m_DeepnessSpin.SetPos(m_nDeepness);
  m_IterationSpin.SetPos(m_nIterations);
  m_bWriting = FALSE;
  // The result must exist before the next call, which creates the result view on it.
  ComputeResult();
  if (!CreatePreviewOverFrame(this, *m_pResultView, IDC_MORPHO_RESULT_FRAME, IDC_MORPHO_RESULT_VIEW, m_pResult.get(),
                              m_pOperator))
    EndDialog(IDABORT);
  return TRUE;
}

// Replaces m_pResult and leaves the result view empty, so callers follow with ShowResult. The
// window test is needed because OnInitDialog calls this before that view is created.
void CMorphoOperatorDlg::ComputeResult() {
  // The progress of the passes repaints the previews: the result view must not hold the result freed here.
  if (m_pResultView && m_pResultView->m_hWnd) ShowInPreview(*m_pResultView, nullptr);
  m_pResult.reset();
  if (!m_pSource) return;
  // The operator's own passes, with the dialog's choices.
  CMorphoOperator passes;
  passes.m_nOperation = m_nOperation;
  passes.m_bRemoveEdges = m_bRemoveEdges;
  passes.m_nDeepness = static_cast<UINT>(m_nDeepness);
  passes.m_nIteration = static_cast<UINT>(m_nIterations);
  m_pResult = passes.ComputeMorphology(*m_pSource);
}

void CMorphoOperatorDlg::ShowResult() {
  if (m_pResultView->m_hWnd) ShowInPreview(*m_pResultView, m_pResult.get());
}

CSurfaceView* CMorphoOperatorDlg::HitTestPreview(POINT* pPoint, UINT) {
  if (PointOnPreview(m_pSourceView.get(), pPoint)) return m_pSourceView.get();
  if (PointOnPreview(m_pResultView.get(), pPoint)) return m_pResultView.get();
  return nullptr;
}

void CMorphoOperatorDlg::OnOptionChanged() {
  if (m_bWriting) return;
  // Reads the radios and the check alone. A full UpdateData(TRUE) would also parse the two edits
  // and could complain about a count that is still being typed.
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_MORPHO_OPENING, m_nOperation);
  DDX_Check(&dx, IDC_MORPHO_REMOVE_EDGES, m_bRemoveEdges);
  ComputeResult();
  ShowResult();
}

void CMorphoOperatorDlg::OnDeepnessChanged() { OnCountChanged(); }

void CMorphoOperatorDlg::OnIterationChanged() { OnCountChanged(); }

BOOL CMorphoOperatorDlg::ReadCount(UINT nEdit, int nMin, int nMax, int& nValue) {
  CString text;
  GetDlgItemText(static_cast<int>(nEdit), text);
  text.Trim();
  double v = 0.0;
  if (ParseWholeDouble(text, v) && v == std::trunc(v) && std::fabs(v) < 1e9) {
    nValue = SaturatedLong(v);
    return TRUE;
  }
  CString pattern, prompt, lo, hi;
  LoadTranslatedString(AFX_IDP_PARSE_INT_RANGE, pattern);
  lo.Format(u"%d", nMin), hi.Format(u"%d", nMax);
  const LPCTSTR args[] = {lo.GetString(), hi.GetString()};
  AfxFormatStrings(prompt, pattern, args, 2);
  MessageBoxText(prompt, MB_OK | MB_ICONWARNING, AFX_IDP_PARSE_INT_RANGE);
  return FALSE;
}

// Ignores the dialog's own writes and does nothing without a source window. The two reads are
// joined by &&, so a refused deepness leaves the iterations unread and the user gets one prompt,
// not two.
void CMorphoOperatorDlg::OnCountChanged() {
  if (m_bWriting || !m_pSourceView->m_hWnd) return;
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_MORPHO_OPENING, m_nOperation);
  DDX_Check(&dx, IDC_MORPHO_REMOVE_EDGES, m_bRemoveEdges);
  // A text that is no integer keeps the previous count (and is written over below).
  ReadCount(IDC_MORPHO_DEEPNESS, 1, 4, m_nDeepness) && ReadCount(IDC_MORPHO_ITERATION, 1, 5, m_nIterations);
  // Typing 9 as the deepness gives 4, and the write below puts that 4 back into the edit.
  m_nDeepness = std::clamp(m_nDeepness, 1, 4);
  m_nIterations = std::clamp(m_nIterations, 1, 5);
  ComputeResult();
  ShowResult();
  // Writing the limited counts back raises EN_CHANGE again; the flag keeps this handler from
  // calling itself through it.
  m_bWriting = TRUE;
  UpdateData(FALSE);
  m_bWriting = FALSE;
}
