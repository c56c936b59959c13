#include "EditNumber.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "Dialog.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "afxres.h"

namespace {

constexpr int kMaxTypedLength = 31;

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

// strtod in the "C" rules on the text from its first character; the number of characters read.
double ReadNumber(const CString& s, int nFrom, int& nRead) {
  std::string narrow;
  for (int i = nFrom; i < s.GetLength(); ++i) {
    const WCHAR c = s[i];
    narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
  }
  char* end = nullptr;
  const double v = std::strtod(narrow.c_str(), &end);
  nRead = static_cast<int>(end - narrow.c_str());
  return nRead > 0 ? v : 0.0;
}

int SkipBlanks(const CString& s, int i) {
  while (i < s.GetLength() && IsBlank(s[i])) ++i;
  return i;
}

// The value the kept text reads as, and whether it read at all.
bool ValueOfText(const CString& s, double& dValue) {
  const int start = SkipBlanks(s, 0);
  int read = 0;
  dValue = ReadNumber(s, start, read);
  return read > 0;
}

}  // namespace

BOOL ReadEditNumber(const CString& strTyped, int nMode, CString& strKept, double& dValue) {
  CString s = strTyped.Left(kMaxTypedLength);
  const int point = s.Find(u'.');
  // A real number with a second point keeps what comes before it: "1.5.3" is 1.5.
  if (nMode == 1 && point >= 0) {
    const int second = s.Find(u'.', point + 1);
    if (second >= 0) s = s.Left(second);
  }
  const int start = SkipBlanks(s, 0);
  int read = 0;
  double v = ReadNumber(s, start, read);
  if (!std::isfinite(v)) return FALSE;
  int i = start + read;
  if (v == 0) {
    // Zero is a number only when the text says so (empty, a sign, a point or a zero), not for "abc".
    const WCHAR first = start < s.GetLength() ? s[start] : u'\0';
    if (first != u'\0' && first != u'+' && first != u'-' && first != u'.' && first != u'0') return FALSE;
    if (i < s.GetLength() && (s[i] == u'+' || s[i] == u'-' || s[i] == u'.')) ++i;
  }
  if (SkipBlanks(s, i) != s.GetLength()) return FALSE;
  if (nMode == 0 && point >= 0 && point < s.GetLength()) {
    s = s.Left(point);
    v = ReadNumber(s, SkipBlanks(s, 0), read);
  }
  strKept = s;
  dValue = v;
  return TRUE;
}

void DDX_EditNumber(CDataExchange* pDX, int nIDC, TEditNumber& number) {
  pDX->PrepareEditCtrl(nIDC);
  CWnd* pDlg = pDX->m_pDlgWnd;
  if (pDX->m_bSaveAndValidate) {
    CString typed;
    pDlg->GetDlgItemText(nIDC, typed);
    CString kept;
    double v = 0;
    if (!ReadEditNumber(typed, number.mode, kept, v)) {
      CString prompt;
      if (!prompt.LoadString(AFX_IDP_PARSE_REAL)) prompt = u"Please enter a number.";
      MessageBoxText(prompt, MB_OK | MB_ICONEXCLAMATION, 0);
      pDX->Fail();
    }
    number.text = kept;
    number.value = v;
    return;
  }
  double read = 0;
  const CString shown = ValueOfText(number.text, read) && read == number.value ? number.text : FormatNumberWithPrefs(number.value);
  CString current;
  pDlg->GetDlgItemText(nIDC, current);
  if (current != shown) pDlg->SetDlgItemText(nIDC, shown);
}
