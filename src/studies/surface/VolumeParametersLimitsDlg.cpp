/*
 * Lets the user type the two limits while keeping the first at or below the second. Both edits
 * report through one message, which leads to ValidateEdit; that method picks the edit and its
 * range by control identifier, and the defaults button writes both values and shows them.
 */
#include "VolumeParametersLimitsDlg.h"

#include <algorithm>

#include "NumbersPrefs.h"
#include "MsgMap.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CVolumeParametersLimitsDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(CVolumeParametersLimitsDlg, CBaseDialog)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CVolumeParametersLimitsDlg::OnEditChanged)
ON_BN_CLICKED(IDC_VOLUME_DEFAULTS, &CVolumeParametersLimitsDlg::OnDefaults)
END_MESSAGE_MAP()

CVolumeParametersLimitsDlg::CVolumeParametersLimitsDlg(CWnd* pParent)
    : CBaseDialog(IDD_VOLUME_LIMITS, pParent), m_FirstEdit(EDIT_NOTIFY_PAUSE), m_SecondEdit(EDIT_NOTIFY_PAUSE) {}

BOOL CVolumeParametersLimitsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_FirstEdit.SubclassDlgItem(IDC_VOLUME_FIRST_LIMIT, this);
  m_SecondEdit.SubclassDlgItem(IDC_VOLUME_SECOND_LIMIT, this);
  ShowValues();
  return TRUE;
}

void CVolumeParametersLimitsDlg::ShowValues() {
  // Both texts are set before either is committed.
  m_FirstEdit.SetWindowTextWithNotify(0, FormatDisplayValue(m_dFirstLimit));
  m_SecondEdit.SetWindowTextWithNotify(0, FormatDisplayValue(m_dSecondLimit));
  m_FirstEdit.CommitText();
  m_SecondEdit.CommitText();
}

void CVolumeParametersLimitsDlg::ValidateEdit(UINT nID) {
  const BOOL first = nID == IDC_VOLUME_FIRST_LIMIT;
  // Identifiers of other controls are ignored, so the message handler can pass on whatever it
  // receives.
  if (!first && nID != IDC_VOLUME_SECOND_LIMIT) return;
  CCustomEdit& edit = first ? m_FirstEdit : m_SecondEdit;
  double& value = first ? m_dFirstLimit : m_dSecondLimit;
  // Each limit bounds the other: with 10 and 80, the first accepts 0 to 80 and the second 10 to
  // 100. Equal limits are accepted.
  const double lo = first ? 0.0 : m_dFirstLimit, hi = first ? m_dSecondLimit : 100.0;
  CString text;
  edit.GetWindowText(text);
  double typed = 0;
  if (!ParseWholeDouble(text, typed)) {
    // Text that is not a number gives way to the last accepted value.
    edit.SetWindowTextWithNotify(0, FormatDisplayValue(value));
  } else if (typed < lo || typed > hi) {
    edit.SetWindowTextWithNotify(0, FormatDisplayValue(std::clamp(typed, lo, hi)));
  } else {
    value = typed;
  }
  edit.CommitText();
}

LRESULT CVolumeParametersLimitsDlg::OnEditChanged(WPARAM, LPARAM lParam) {
  ValidateEdit(static_cast<UINT>(lParam));
  return 0;
}

void CVolumeParametersLimitsDlg::OnDefaults() {
  m_dFirstLimit = kDefaultFirst;
  m_dSecondLimit = kDefaultSecond;
  ShowValues();
}

