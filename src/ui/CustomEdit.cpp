/*
 * Holds back change reports from edit fields until typing pauses or the focus leaves, and converts
 * numeric fields between text and value. A keystroke restarts a timer; when it runs out, or on
 * loss of focus, CommitText compares the trimmed window text with m_strCommitted, and the parent
 * is told if they differ. The numeric setters store m_strCommitted before they touch the window,
 * so their own text is not reported as a change. The range getters commit before parsing, so they
 * see the latest entry even during the pause.
 */
#include "CustomEdit.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Dialog.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "afxres.h"

IMPLEMENT_DYNAMIC(CCustomEdit, CEdit)
IMPLEMENT_DYNAMIC(CEnChangeTimer, CEdit)

namespace {

// Timer ids belong to a window, so both classes can use the same one.
constexpr UINT_PTR kPauseTimer = 1;

CString Formatted(const char16_t* pszFormat, ...) {
  CString s;
  va_list args;
  va_start(args, pszFormat);
  s.FormatV(pszFormat, args);
  va_end(args);
  return s;
}

CString TrimmedWindowText(const CWnd* pWnd) {
  CString s;
  pWnd->GetWindowText(s);
  s.Trim();
  return s;
}

}  // namespace

// Leading blanks pass, since strtod skips them, but trailing ones do not: " 12" is accepted and
// "12 " refused, so callers should pass trimmed text. "1e400" is refused as not finite. dValue is
// left alone on failure.
BOOL ParseWholeDouble(const CString& strText, double& dValue) {
  const std::string a = strText.ToUtf8();
  if (a.empty()) return FALSE;
  const char* begin = a.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(begin, &end);
  if (end == begin || *end != 0 || !std::isfinite(v)) return FALSE;
  // strtod takes "inf" and "nan" as numbers and saturates overflow to infinity: both are refused above.
  dValue = v;
  return TRUE;
}

LONGLONG ParseLeadingInteger(const CString& strText) {
  int i = 0;
  const int n = strText.GetLength();
  while (i < n && (strText[i] == u' ' || strText[i] == u'\t' || strText[i] == u'\n' || strText[i] == u'\r' ||
                   strText[i] == u'\v' || strText[i] == u'\f'))
    ++i;
  bool negative = false;
  if (i < n && (strText[i] == u'+' || strText[i] == u'-')) negative = strText[i++] == u'-';
  // Accumulated as a negative number, whose range holds the most negative value too.
  LONGLONG v = 0;
  for (; i < n && strText[i] >= u'0' && strText[i] <= u'9'; ++i) {
    const int d = strText[i] - u'0';
    // Tests v * 10 - d before computing it. With v at -922337203685477580, the bound for d = 8 is
    // that same number, so the digit is taken and v becomes LLONG_MIN; for d = 9 the truncated
    // bound is -922337203685477579 and the result saturates.
    if (v < (LLONG_MIN + d) / 10) {
      v = LLONG_MIN;
      while (i < n && strText[i] >= u'0' && strText[i] <= u'9') ++i;
      break;
    }
    v = v * 10 - d;
  }
  if (negative) return v;
  // LLONG_MIN has no positive counterpart, so negating it would overflow.
  return v == LLONG_MIN ? LLONG_MAX : -v;
}

// ---------------------------------------------------------------------------------------------
// CCustomEdit

BEGIN_MESSAGE_MAP(CCustomEdit, CEdit)
ON_CONTROL_REFLECT(EN_CHANGE, &CCustomEdit::OnChange)
ON_WM_TIMER()
ON_WM_KILLFOCUS()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CCustomEdit::CCustomEdit(int nPause, int nNotify) : m_nPause(nPause), m_nNotify(nNotify) {}

// The undoable replacement still raises EN_CHANGE and may start the pause, but CommitText then
// finds no difference because m_strCommitted was set first. The other path silences the
// notification. Without a window the text is just kept.
void CCustomEdit::Show(const CString& strText, BOOL bReplace) {
  m_strCommitted = strText;
  if (!m_hWnd) return;
  if (bReplace)
    ReplaceAllText();
  else
    SetWindowTextWithNotify(0, strText);
}

void CCustomEdit::SetDouble(BOOL bReplace, double dValue) { Show(FormatNumberWithPrefs(dValue), bReplace); }

void CCustomEdit::SetDoubleWithDecimals(int nDecimals, BOOL bReplace, double dValue) {
  static const char16_t* const kFormats[] = {u"%.0f", u"%.1f", u"%.2f", u"%.3f", u"%.4f", u"%.5f"};
  // Counts outside 0 to 5 fall back to six significant digits: 2.5 shows as "2.500" with 3
  // decimals and as "2.5" with 7.
  const char16_t* pszFormat = nDecimals >= 0 && nDecimals <= 5 ? kFormats[nDecimals] : u"%.6g";
  Show(Formatted(pszFormat, dValue), bReplace);
}

void CCustomEdit::SetFloat(float fValue) { Show(Formatted(u"%f", static_cast<double>(fValue)), TRUE); }

void CCustomEdit::SetInt(int nValue) { Show(Formatted(u"%d", nValue), TRUE); }

void CCustomEdit::SetUShort(unsigned short nValue) { Show(Formatted(u"%d", static_cast<int>(nValue)), TRUE); }

void CCustomEdit::SetShort(short nValue) {
  m_strCommitted = Formatted(u"%d", static_cast<int>(nValue));
  if (!m_hWnd) return;
  // Unlike Show, this leaves notification as it is and then puts the caret after the last
  // character; the matching committed text keeps the pause from reporting it.
  SetWindowText(m_strCommitted);
  const int n = m_strCommitted.GetLength();
  SendMessage(EM_SETSEL, static_cast<WPARAM>(n), n);
}

void CCustomEdit::ReplaceAllText() {
  if (!m_hWnd) return;
  SendMessage(EM_SETSEL, 0, GetWindowTextLength());
  SendMessage(EM_SCROLLCARET);
  SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(m_strCommitted.GetString()));
}

// EN_CHANGE arrives while SetWindowText is still running, so swapping m_nNotify around the call is
// enough. With 0, OnChange still cancels a pause under way but starts no new one.
void CCustomEdit::SetWindowTextWithNotify(int nNotify, const CString& strText) {
  const int saved = m_nNotify;
  m_nNotify = nNotify;
  SetWindowText(strText);
  m_nNotify = saved;
}

int CCustomEdit::CommitText() {
  if (!m_hWnd) return 0;
  const CString text = TrimmedWindowText(this);
  if (text == m_strCommitted) return 0;
  m_strCommitted = text;
  return 1;
}

// Compares the window text untrimmed, so surrounding blanks count as a difference here, though not
// in CommitText.
int CCustomEdit::IsTextUnchanged() const {
  CString s;
  if (m_hWnd) GetWindowText(s);
  return s == m_strCommitted ? 1 : 0;
}

// The text is committed before the message goes out, so the parent's handler can read it, and a
// later call with the same text stays silent.
void CCustomEdit::NotifyParentIfChanged() {
  if (!CommitText()) return;
  CWnd* pParent = GetParent();
  if (pParent && pParent->m_hWnd)
    pParent->SendMessage(WM_CUSTOM_EDIT_CHANGED, 0, static_cast<LPARAM>(GetDlgCtrlID()));
}

void CCustomEdit::OnChange() {
  if (m_bTimerArmed) {
    KillTimer(kPauseTimer);
    m_bTimerArmed = 0;
  }
  if (!m_nNotify) return;
  SetTimer(kPauseTimer, static_cast<UINT>(m_nPause));
  m_bTimerArmed = 1;
}

void CCustomEdit::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kPauseTimer) {
    // A Windows timer repeats, and the parent's handler may hold up this call with a message box,
    // so the timer is stopped before the parent is told.
    KillTimer(kPauseTimer);
    NotifyParentIfChanged();
    m_bTimerArmed = 0;
  }
  CEdit::OnTimer(nIDEvent);
}

void CCustomEdit::OnKillFocus(CWnd* pNewWnd) {
  CEdit::OnKillFocus(pNewWnd);
  if (m_bTimerArmed) {
    KillTimer(kPauseTimer);
    m_bTimerArmed = 0;
  }
  // Leaving the field reports at once instead of waiting for the pause. m_bHasFocus is cleared
  // afterwards, so HasFocus() still gives 1 inside the parent's handler.
  if (m_nNotify) NotifyParentIfChanged();
  m_bHasFocus = 0;
}

void CCustomEdit::OnSetFocus(CWnd* pOldWnd) {
  CEdit::OnSetFocus(pOldWnd);
  m_bHasFocus = 1;
}

int CCustomEdit::RefuseRange(UINT nID, const CString& strMin, const CString& strMax) {
  CString pattern, text;
  LoadTranslatedString(nID, pattern);
  const LPCTSTR args[] = {strMin.GetString(), strMax.GetString()};
  AfxFormatStrings(text, pattern, args, 2);
  MessageBoxText(text, MB_OK | MB_ICONWARNING, nID);
  return 0;
}

BOOL CCustomEdit::GetCommittedNumber(double& dValue) {
  // Takes over the window text without telling the parent; a timer still running then finds no
  // change and sends nothing.
  CommitText();
  if (ParseWholeDouble(m_strCommitted, dValue)) return TRUE;
  MessageBoxById(AFX_IDP_PARSE_REAL, MB_OK | MB_ICONWARNING, AFX_IDP_PARSE_REAL);
  return FALSE;
}

// A null pValue turns this into a pure check of the entry.
int CCustomEdit::GetDoubleInRange(double* pValue, double dMin, double dMax) {
  double v = 0;
  if (!GetCommittedNumber(v)) return 0;
  if (v < dMin || v > dMax) return RefuseRange(AFX_IDP_PARSE_REAL_RANGE, Formatted(u"%g", dMin), Formatted(u"%g", dMax));
  if (pValue) *pValue = v;
  return 1;
}

// The conversion matters at the bounds: with fMin 0.1f, a typed 0.1 lies below it as a double but
// equals it as a float. The FLT_MAX test precedes the casts because converting a double beyond the
// float range is undefined.
int CCustomEdit::GetFloatInRange(float* pValue, float fMin, float fMax) {
  double v = 0;
  if (!GetCommittedNumber(v)) return 0;
  // Compared as the float it becomes; a number beyond the float range is out of any float range.
  if (std::fabs(v) > FLT_MAX || static_cast<float>(v) < fMin || static_cast<float>(v) > fMax)
    return RefuseRange(AFX_IDP_PARSE_REAL_RANGE, Formatted(u"%g", static_cast<double>(fMin)),
                       Formatted(u"%g", static_cast<double>(fMax)));
  if (pValue) *pValue = static_cast<float>(v);
  return 1;
}

// Suits types whose whole range fits into LONGLONG. A -1 typed into an unsigned field stays -1 and
// is refused instead of wrapping to a large number. "12ab" counts as 12, and text without digits
// as 0, which passes if 0 is in range.
template <class T>
int CCustomEdit::GetIntegerInRange(T* pValue, T nMin, T nMax, const char16_t* pszFormat) {
  CommitText();
  // The parsed value is compared before it is narrowed to the caller's type.
  const LONGLONG v = ParseLeadingInteger(m_strCommitted);
  if (v < static_cast<LONGLONG>(nMin) || v > static_cast<LONGLONG>(nMax))
    return RefuseRange(AFX_IDP_PARSE_INT_RANGE, Formatted(pszFormat, nMin), Formatted(pszFormat, nMax));
  if (pValue) *pValue = static_cast<T>(v);
  return 1;
}

int CCustomEdit::GetIntInRange(LONG* pValue, LONG nMin, LONG nMax) { return GetIntegerInRange(pValue, nMin, nMax, u"%d"); }

int CCustomEdit::GetULongInRange(ULONG* pValue, ULONG nMin, ULONG nMax) {
  return GetIntegerInRange(pValue, nMin, nMax, u"%u");
}

int CCustomEdit::GetShortInRange(short* pValue, short nMin, short nMax) {
  return GetIntegerInRange(pValue, nMin, nMax, u"%d");
}

int CCustomEdit::GetUShortInRange(unsigned short* pValue, unsigned short nMin, unsigned short nMax) {
  return GetIntegerInRange(pValue, nMin, nMax, u"%u");
}

// ---------------------------------------------------------------------------------------------
// CEnChangeTimer

BEGIN_MESSAGE_MAP(CEnChangeTimer, CEdit)
ON_CONTROL_REFLECT_EX(EN_CHANGE, &CEnChangeTimer::OnChange)
ON_WM_TIMER()
ON_WM_KILLFOCUS()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

int CEnChangeTimer::CommitText() {
  // m_strCommitted starts empty and is written by this method alone, so a text placed by the
  // program is reported like a typed one.
  if (!m_hWnd) return 0;
  const CString text = TrimmedWindowText(this);
  if (text == m_strCommitted) return 0;
  m_strCommitted = text;
  return 1;
}

void CEnChangeTimer::NotifyParentIfChanged() {
  if (!CommitText()) return;
  CWnd* pParent = GetParent();
  if (!pParent || !pParent->m_hWnd) return;
  // Posing as an ordinary EN_CHANGE lets the parent's usual handler serve. The message is first
  // reflected to this control, where OnChange lets it through because Report has set m_bResend.
  pParent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

// TRUE ends the handling here, so the parent does not see the EN_CHANGE of a keystroke; FALSE
// passes the message on. The flag is dropped on the first pass, so a text change made by the
// parent's handler counts as a new edit and starts its own pause.
BOOL CEnChangeTimer::OnChange() {
  if (m_bResend) {
    // Our own notification coming back through the parent: it goes on to the parent's handler.
    m_bResend = 0;
    return FALSE;
  }
  if (m_bTimerArmed) KillTimer(kPauseTimer);
  SetTimer(kPauseTimer, static_cast<UINT>(m_nPause));
  m_bTimerArmed = 1;
  return TRUE;
}

void CEnChangeTimer::Report() {
  m_bResend = 1;
  NotifyParentIfChanged();
  // Needed when the text was unchanged and nothing was sent: a flag left set would let the next
  // keystroke through to the parent at once.
  m_bResend = 0;
  m_bTimerArmed = 0;
}

void CEnChangeTimer::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kPauseTimer) {
    KillTimer(kPauseTimer);
    Report();
  }
  CEdit::OnTimer(nIDEvent);
}

void CEnChangeTimer::OnKillFocus(CWnd* pNewWnd) {
  CEdit::OnKillFocus(pNewWnd);
  if (m_bTimerArmed) {
    KillTimer(kPauseTimer);
    m_bTimerArmed = 0;
  }
  // Runs even when no timer was pending; CommitText keeps an unchanged text from being reported.
  Report();
  m_bHasFocus = 0;
}

void CEnChangeTimer::OnSetFocus(CWnd* pOldWnd) {
  CEdit::OnSetFocus(pOldWnd);
  m_bHasFocus = 1;
}
