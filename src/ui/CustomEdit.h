// Edits that report a change only once the user has paused or left the field, so a dialog recomputes
// its preview once per entry and not once per keystroke. CCustomEdit is the numeric edit: it sends its
// parent WM_CUSTOM_EDIT_CHANGED and offers formatted setters and range-checked getters.
// CEnChangeTimer is a plain edit whose EN_CHANGE reaches the parent after the pause.
#pragma once

#include "Controls.h"
#include "CString.h"

// The pause after the last keystroke, for every dialog.
constexpr int EDIT_NOTIFY_PAUSE = 2000;
// Sent by CCustomEdit to its parent: wParam 0, lParam the control's id.
constexpr UINT WM_CUSTOM_EDIT_CHANGED = WM_USER + 1;

// Parsing of the committed texts, shared by the getters (and tested on their own).
// strtod-like over the whole text: FALSE for an empty text, characters left after the number, or a
// value that is not finite.
BOOL ParseWholeDouble(const CString& strText, double& dValue);
// atol-like: blanks, a sign, the leading digits; the rest is ignored, no digit reads 0. Saturates at
// the 64-bit range instead of overflowing, so an oversized entry compares as out of range.
LONGLONG ParseLeadingInteger(const CString& strText);

class CCustomEdit : public CEdit {
  DECLARE_DYNAMIC(CCustomEdit)

 public:
  CCustomEdit(int nPause = EDIT_NOTIFY_PAUSE, int nNotify = 1);

  void SetDouble(BOOL bReplace, double dValue);
  void SetDoubleWithDecimals(int nDecimals, BOOL bReplace, double dValue);
  void SetFloat(float fValue);
  void SetInt(int nValue);
  void SetUShort(unsigned short nValue);
  void SetShort(short nValue);

  // 1 with the value stored when it lies in [min, max]; else a warning box and 0, the variable kept.
  int GetDoubleInRange(double* pValue, double dMin, double dMax);
  int GetFloatInRange(float* pValue, float fMin, float fMax);
  int GetIntInRange(LONG* pValue, LONG nMin, LONG nMax);
  int GetULongInRange(ULONG* pValue, ULONG nMin, ULONG nMax);
  int GetShortInRange(short* pValue, short nMin, short nMax);
  int GetUShortInRange(unsigned short* pValue, unsigned short nMin, unsigned short nMax);

  // The trimmed window text becomes the committed text; 1 when it changed.
  int CommitText();
  int IsTextUnchanged() const;
  void NotifyParentIfChanged();
  int HasFocus() const { return m_bHasFocus; }
  void SetWindowTextWithNotify(int nNotify, const CString& strText);
  // Replaces the whole text by the committed text, undoably.
  void ReplaceAllText();
  const CString& GetCommittedText() const { return m_strCommitted; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnChange();
  void OnTimer(UINT_PTR nIDEvent);
  void OnKillFocus(CWnd* pNewWnd);
  void OnSetFocus(CWnd* pOldWnd);
  // Sets the committed text and shows it.
  void Show(const CString& strText, BOOL bReplace);
  // The committed text as a number; FALSE after the box that asks for one.
  BOOL GetCommittedNumber(double& dValue);
  // The range box: string nID with %1 and %2 replaced; returns 0.
  int RefuseRange(UINT nID, const CString& strMin, const CString& strMax);
  // The committed text as an integer of [nMin, nMax] (bounds shown with the format); 0 after the box.
  template <class T>
  int GetIntegerInRange(T* pValue, T nMin, T nMax, const char16_t* pszFormat);

  CString m_strCommitted;
  int m_bTimerArmed = 0;
  int m_bHasFocus = 0;
  int m_nPause;
  int m_nNotify;
};

class CEnChangeTimer : public CEdit {
  DECLARE_DYNAMIC(CEnChangeTimer)

 public:
  CEnChangeTimer() = default;
  int CommitText();
  void NotifyParentIfChanged();

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnChange();
  void OnTimer(UINT_PTR nIDEvent);
  void OnKillFocus(CWnd* pNewWnd);
  void OnSetFocus(CWnd* pOldWnd);
  // The timer ran out or the field was left: the parent hears of a changed text once.
  void Report();

  CString m_strCommitted;
  int m_bTimerArmed = 0;
  int m_bHasFocus = 0;
  int m_bResend = 0;
  int m_nPause = EDIT_NOTIFY_PAUSE;
};
