/*
 * Lets the user type a structuring element size and shows the resulting envelope of a profile
 * under the source. SetRecord copies the settings in, OnInitDialog checks them, computes a first
 * envelope and creates the two views, and OnSizeEdited computes again after each accepted size.
 * GetRecord finally moves the envelope out to the record. The size is kept in millimetres and
 * converted only at the edit, through the unit label. The result view holds a plain pointer to the
 * envelope, so it must let go before the envelope is replaced.
 */
#include "C2DEnvelopeDlg.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "EnvelopeOperator.h"
#include "MessageBoxes.h"
#include "Morphology.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "StudiableAccess.h"
#include "Units.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"

namespace {

// The decimal number at the start of the text (sign, fraction, exponent), reading up to the first
// character that is not part of it; 0 when the text starts with none.
double LeadingDecimal(const CString& strText) {
  std::string s;
  for (int i = 0; i < strText.GetLength(); ++i) {
    const WCHAR c = strText[i];
    // A character outside ASCII becomes '?', which ends the number: "12µm" is read as "12?m" and
    // gives 12.
    s += c < 128 ? static_cast<char>(c) : '?';
  }
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  // Only plain decimals: no hexadecimal, infinity or NaN spellings.
  size_t n = 0;
  if (p[n] == '+' || p[n] == '-') ++n;
  // A digit must follow the sign, directly or after a point: ".5" passes, while "-" and "." give
  // 0.
  if (!(std::isdigit(static_cast<unsigned char>(p[n])) || (p[n] == '.' && std::isdigit(static_cast<unsigned char>(p[n + 1])))))
    return 0.0;
  if (p[n] == '0' && (p[n + 1] == 'x' || p[n + 1] == 'X')) return 0.0;
  const double v = std::strtod(p, nullptr);
  // A number too large for a double, such as 1e999, comes back from strtod as infinity and counts
  // as 0.
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

BEGIN_MESSAGE_MAP(C2DEnvelopeDlg, CKXDialog)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &C2DEnvelopeDlg::OnSizeEdited)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ENV_POINTS, IDC_ENV_PERCENT, &C2DEnvelopeDlg::OnUnitRadio)
ON_WM_PAINT()
END_MESSAGE_MAP()

C2DEnvelopeDlg::C2DEnvelopeDlg(int nMacroMode, COperator* pOperator, CWnd* pParent, UINT nTemplate)
    : CKXDialog(nTemplate, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

C2DEnvelopeDlg::~C2DEnvelopeDlg() = default;

void C2DEnvelopeDlg::SetRecord(CEnvelopeDialogRecord& record) {
  m_dElementSize = record.m_dElementSize;
  m_nSizeUnit = record.m_nSizeUnit;
  m_bFlatElement = record.m_bFlatElement;
  // An input of another type gives null here, which OnInitDialog refuses.
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
}

void C2DEnvelopeDlg::GetRecord(CEnvelopeDialogRecord& record) {
  record.m_dElementSize = m_dElementSize;
  record.m_nSizeUnit = m_nSizeUnit;
  record.m_bFlatElement = m_bFlatElement;
  // The move leaves m_pEnvelope null, so a second call would hand over no envelope.
  record.m_pResult = std::move(m_pEnvelope);
}

void C2DEnvelopeDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // The edit is attached on the first exchange only; later UpdateData calls find its window
  // already set.
  if (!m_SizeEdit.m_hWnd) DDX_Control(pDX, IDC_ENV_SIZE, m_SizeEdit);
  DDX_Radio(pDX, IDC_ENV_POINTS, m_nUnitChoice);
  // Only the length unit can be chosen.
  m_nUnitChoice = 1;
}

double C2DEnvelopeDlg::SizeUnitFactor() const {
  CString unit;
  // The unit is read back from the label, so the label must be filled before any size is shown or
  // converted.
  GetDlgItemText(IDC_ENV_UNIT, unit);
  return UnitToMillimetreFactor(unit);
}

BOOL C2DEnvelopeDlg::IsSizeValid(double dSizeMm) const {
  // Zero is refused, so text that LeadingDecimal cannot read is refused too. NaN fails both
  // comparisons.
  return dSizeMm > 0.0 && dSizeMm < StudiableGetXLengthMm(m_pSource);
}

void C2DEnvelopeDlg::ShowElementSize() {
  const double factor = SizeUnitFactor();
  // With a factor of 0.001, a size of 0.1 mm is shown as 100. Without a usable factor the
  // millimetres are shown as they are.
  m_SizeEdit.SetDouble(TRUE, factor > 0.0 ? m_dElementSize / factor : m_dElementSize);
}

std::unique_ptr<CKXMatrix16> C2DEnvelopeDlg::ComputeEnvelope() const {
  if (!m_pSource || m_pSource->GetStudiableType() != 1) return nullptr;
  try {
    return ProfileEnvelopeOpening(m_bFlatElement, m_dElementSize, m_pSource);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

BOOL C2DEnvelopeDlg::OnInitDialog() {
  try {
    CKXDialog::OnInitDialog();
    UpdateData(TRUE);
    if (!m_pSource || m_nSizeUnit != ENVELOPE_UNIT_MM) AfxThrowInvalidArgException();
    // The negated comparisons also catch NaN, which a plain "<= 0" test would let through.
    if (!(m_dElementSize > 0.0) || !(m_dElementSize < StudiableGetXLengthMm(m_pSource))) m_dElementSize = 0.1;
    m_pEnvelope.reset();
    m_pEnvelope = ComputeEnvelope();
    if (m_pSource->GetStudiableType() != 1) AfxThrowInvalidArgException();
    RECT rcSource, rcResult;
    if (!ControlRectInDialog(this, IDC_ENV_SOURCE_FRAME, rcSource) ||
        !ControlRectInDialog(this, IDC_ENV_RESULT_FRAME, rcResult) ||
        !m_SourceView.Create(m_pSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1, 0.0, this,
                             IDC_ENV_SOURCE_VIEW) ||
        !m_ResultView.Create(m_pEnvelope.get(), rcResult.left, rcResult.top, rcResult.right, rcResult.bottom, 1, 0.0,
                             this, IDC_ENV_RESULT_VIEW))
      AfxThrowInvalidArgException();
    // This must come before ShowElementSize, which takes its factor from this label.
    SetDlgItemText(IDC_ENV_UNIT, SubstituteMicroSign(m_pSource->GetLengthUnit(AXIS_X)));
    EnableDialogItem(this, IDC_ENV_POINTS, FALSE);
    EnableDialogItem(this, IDC_ENV_PERCENT, FALSE);
    UpdateData(FALSE);
    ShowElementSize();
    SetDlgItemText(IDC_ENV_POINT_COUNT, FormatNumberWithPrefs(StudiableGetNx(m_pSource)) + u" " + LoadStringById(IDS_POINTS));
  } catch (const CException&) {
    EndDialog(IDABORT);
  } catch (const std::bad_alloc&) {
    EndDialog(IDABORT);
  }
  return TRUE;
}

LRESULT C2DEnvelopeDlg::OnSizeEdited(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_ENV_SIZE || !m_SizeEdit.m_hWnd) return 0;
  // The edit reports its text trimmed: blanks around the number are no change of their own.
  CString text;
  m_SizeEdit.GetWindowText(text);
  text.Trim();
  // Text that differs from the committed text is ignored, so nothing is computed from an
  // unfinished entry.
  if (text != m_SizeEdit.GetCommittedText()) return 0;
  const double value = LeadingDecimal(text) * SizeUnitFactor();
  if (IsSizeValid(value)) {
    m_dElementSize = value;
    // The view drops its pointer first, because the assignment below destroys the old envelope.
    m_ResultView.SetStudiable(nullptr, FALSE, FALSE);
    m_pEnvelope = ComputeEnvelope();
    m_ResultView.SetStudiable(m_pEnvelope.get(), TRUE, TRUE);
    m_ResultView.m_bBlank = m_pEnvelope == nullptr;
  } else {
    // A refused size leaves the last accepted size and its envelope in force and puts that size
    // back in the edit.
    ShowElementSize();
  }
  EnableDialogItem(this, IDOK, m_pEnvelope != nullptr);
  return 0;
}

void C2DEnvelopeDlg::OnUnitRadio(UINT) {}

void C2DEnvelopeDlg::OnPaint() {
  CPaintDC dc(this);
  static const DialogIcon icons[] = {{IDI_STUDIABLE_LENGTH, 18, 134}};
  PaintDialogIcons(this, &dc, icons, 1);
}
