/*
 * Turns a folder, a mask and a numbering rule into a list of data file paths, and runs the dialog
 * that asks for them. The dialog fills its fields from the stored settings and switches between
 * taking every importable file and taking masked ones. On OK it passes the fields to
 * SelectDirectoryFiles, keeps the paths and numbers found and stores the settings again. The mask
 * decides the way of selecting: by importable extension, by a number in the name, or one named
 * file.
 */
#include "ChoosePathAndFilesDlg.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "File.h"
#include "FileFind.h"
#include "FormatTable.h"
#include "KXObject.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "SmallControls.h"
#include "resource.h"

namespace {

constexpr WCHAR kSection[] = u"Settings\\MultiTemplate";

// Only the last dot counts: "part.01.sdf" gives "part.01" here and ".sdf" in ExtensionOf, which
// keeps the dot.
CString StemOf(const CString& strName) {
  const int dot = strName.ReverseFind(u'.');
  return dot < 0 ? strName : strName.Left(dot);
}

CString ExtensionOf(const CString& strName) {
  const int dot = strName.ReverseFind(u'.');
  return dot < 0 ? CString() : strName.Mid(dot);
}

BOOL StartsWithStarDot(const CString& strMask) { return strMask.Left(2) == u"*."; }

// The decimal number the digits make; FALSE when one is not a digit or the number passes the int
// range (a long run of digits must not wrap round to a small number).
BOOL ParseFileNumber(const CString& strDigits, int& n) {
  if (strDigits.IsEmpty()) return FALSE;
  long long value = 0;
  for (int i = 0; i < strDigits.GetLength(); ++i) {
    const WCHAR ch = strDigits[i];
    if (ch < u'0' || ch > u'9') return FALSE;
    // The value was at most INT_MAX after the previous digit, so this step cannot overflow a long
    // long.
    value = value * 10 + (ch - u'0');
    if (value > INT_MAX) return FALSE;
  }
  n = static_cast<int>(value);
  return TRUE;
}

// An empty folder stays empty: a lone separator would name the root of a drive.
CString WithSeparator(const CString& strFolder) {
  if (strFolder.IsEmpty()) return strFolder;
  const WCHAR last = strFolder[strFolder.GetLength() - 1];
  if (last == u'\\' || last == u'/') return strFolder;
  // The separator the path already uses, so that the folder reads as one path.
  return strFolder + (strFolder.Find(u'/') >= 0 ? u"/" : u"\\");
}

// Signs are not digits, so "-5" gives the default, as do blank text and a number past the int
// range.
int ToInt(const CString& strText, int nDefault) {
  int n = 0;
  CString t = strText;
  t.Trim();
  return ParseFileNumber(t, n) ? n : nDefault;
}

}  // namespace

// Appends to both lists without clearing them. Numbers are added for numbered files only, so they
// pair with the paths by index only when both lists start empty and the mask is a numbered one.
void SelectDirectoryFiles(const CString& strDirectory, const CString& strMask, int nFrom, int nFrequency,
                          const TFileFilterFlags* pFlags, CStringArray& paths, std::vector<int>* pNumbers) {
  const CString folder = WithSeparator(strDirectory);
  const int star = strMask.Find(u'*');
  if (star >= 0 && !folder.IsEmpty()) {
    const BOOL byExtension = StartsWithStarDot(strMask);
    // For "part*.sdf" the stem is "part*": before is "part", after is empty, and the star stands
    // for the number. Both sides are lowered so that case does not matter.
    const CString maskStem = StemOf(strMask);
    const int maskStar = maskStem.Find(u'*');
    CString before = maskStar < 0 ? maskStem : maskStem.Left(maskStar);
    CString after = maskStar < 0 ? CString() : maskStem.Mid(maskStar + 1);
    before.MakeLower();
    after.MakeLower();
    // A frequency below one would select nothing sensible (and divide by zero).
    const long long step = std::max(1, nFrequency);
    std::vector<std::pair<int, CString>> numbered;
    CFileFind finder;
    for (BOOL more = finder.FindFile(folder + u"*"); more;) {
      more = finder.FindNextFile();
      if (finder.IsDots() || finder.IsDirectory()) continue;
      const CString name = finder.GetFileName();
      // These files are taken in the order the finder gives them; nFrom and nFrequency play no
      // part.
      if (byExtension) {
        if (IsImportableExtension(ExtensionOf(name), pFlags, pFlags != nullptr)) paths.Add(finder.GetFilePath());
        continue;
      }
      // A star in the extension alone, as in "part.*", leaves no place for a number.
      if (maskStar < 0) continue;
      CString stem = StemOf(name);
      stem.MakeLower();
      // At least one character must remain for the number. This also keeps the two ends from
      // overlapping: with "ab*ba", the stem "aba" would otherwise pass both comparisons below.
      if (stem.GetLength() <= before.GetLength() + after.GetLength()) continue;
      if (stem.Left(before.GetLength()) != before || stem.Right(after.GetLength()) != after) continue;
      int n = 0;
      if (!ParseFileNumber(stem.Mid(before.GetLength(), stem.GetLength() - before.GetLength() - after.GetLength()), n))
        continue;
      // From 2 with a frequency of 3 takes 2, 5 and 8 but not 10, as 8 % 3 is 2. The difference is
      // made in long long because a negative nFrom could push it past the int range.
      if (n < nFrom || (static_cast<long long>(n) - nFrom) % step != 0) continue;
      numbered.emplace_back(n, finder.GetFilePath());
    }
    // Sorted by value, so part2 comes before part10; part7 and part007 share a number and keep the
    // finder's order.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [n, path] : numbered) {
      paths.Add(path);
      if (pNumbers) pNumbers->push_back(n);
    }
  }
  // A mask without "*" names one file.
  const CString single = folder + strMask;
  CFile file;
  if (!strMask.IsEmpty() && file.Open(single, CFile::modeRead | CFile::shareDenyNone)) {
    file.Close();
    paths.Add(single);
  }
}

BEGIN_MESSAGE_MAP(CChoosePathAndFilesDlg, CKXDialog)
ON_BN_CLICKED(IDC_CPF_BROWSE, &CChoosePathAndFilesDlg::OnBrowse)
ON_BN_CLICKED(IDC_CPF_ALL_FILES, &CChoosePathAndFilesDlg::OnModeAll)
ON_BN_CLICKED(IDC_CPF_MASKED_FILES, &CChoosePathAndFilesDlg::OnModeMask)
ON_EN_CHANGE(IDC_CPF_MASK, &CChoosePathAndFilesDlg::OnMaskChange)
END_MESSAGE_MAP()

CChoosePathAndFilesDlg::CChoosePathAndFilesDlg(CWnd* pParent, const CKXObject* pSource, CWnd* pOwner)
    : CKXDialog(IDD_CHOOSE_PATH_AND_FILES, 0, pParent), m_pOwner(pOwner) {
  // Without a source the kind is 1, which gets the profiles text like any kind other than 2 and 4.
  // The text waits in a member until OnInitDialog, when the control exists.
  const int kind = pSource ? pSource->GetStudiableType() : 1;
  const UINT text = kind == 2 ? IDS_CPF_ALL_SURFACES : kind == 4 ? IDS_CPF_ALL_SERIES : IDS_CPF_ALL_PROFILES;
  m_strFirstRadioText = LoadStringById(text);
}

// Proposes the extension of the first file found: "part1.sdf" gives "*.sdf". A first file without
// an extension, or a folder without files, gives "*.*".
CString CChoosePathAndFilesDlg::FirstFileMask() const {
  CFileFind finder;
  for (BOOL more = finder.FindFile(WithSeparator(m_strDirectory) + u"*"); more;) {
    more = finder.FindNextFile();
    if (!finder.IsDots() && !finder.IsDirectory()) {
      const CString ext = ExtensionOf(finder.GetFileName());
      return ext.IsEmpty() ? CString(u"*.*") : u"*" + ext;
    }
  }
  return u"*.*";
}

BOOL CChoosePathAndFilesDlg::OnInitDialog() {
  m_nMode = ShellGetProfileInt(kSection, u"FilterType", 1) == 0 ? 0 : 1;
  m_strDirectory = WithSeparator(ShellGetProfileString(kSection, u"StudiableDirectory", u""));
  m_strMask = m_strMaskAtOpening = FirstFileMask();
  m_strFrom = ShellGetProfileString(kSection, u"SelFrom", u"1");
  m_strFrequency = ShellGetProfileString(kSection, u"SelFrequency", u"1");
  m_strSavedMask = m_strMask;
  m_strSavedFrom = m_strFrom;
  m_strSavedFrequency = m_strFrequency;
  CKXDialog::OnInitDialog();
  SetDlgItemText(IDC_CPF_ALL_FILES, m_strFirstRadioText);
  // Starting from mode 1 makes a stored mode 0 count as a change, so ApplyMode saves the mask and
  // numbering just loaded and shows "*.*". With mode 0 already held it would swap nothing.
  const int mode = m_nMode;
  m_nMode = 1;
  ApplyMode(mode);
  return TRUE;
}

void CChoosePathAndFilesDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CPF_DIRECTORY, m_strDirectory);
  DDX_Text(pDX, IDC_CPF_MASK, m_strMask);
  DDX_Text(pDX, IDC_CPF_FROM, m_strFrom);
  DDX_Text(pDX, IDC_CPF_FREQUENCY, m_strFrequency);
  DDX_Radio(pDX, IDC_CPF_ALL_FILES, m_nMode);
}

void CChoosePathAndFilesDlg::EnableNumbering(BOOL bEnable) {
  for (UINT id : {IDC_CPF_FROM, IDC_CPF_FROM_LABEL, IDC_CPF_FREQUENCY, IDC_CPF_FREQUENCY_LABEL})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
}

void CChoosePathAndFilesDlg::ApplyMode(int nMode) {
  // The radio clicked is already checked: the mode held is the one being left.
  const int leaving = m_nMode;
  UpdateData(TRUE);
  m_nMode = leaving;
  // The texts are swapped only on a real change of mode. A second click on the same radio must not
  // save "*.*" and the blanks over the user's own entries.
  if (nMode == 0 && m_nMode != 0) {
    m_strSavedMask = m_strMask;
    m_strSavedFrom = m_strFrom;
    m_strSavedFrequency = m_strFrequency;
    m_strMask = u"*.*";
    m_strFrom.Empty();
    m_strFrequency.Empty();
  } else if (nMode == 1 && m_nMode != 1) {
    m_strMask = m_strSavedMask;
    m_strFrom = m_strSavedFrom;
    m_strFrequency = m_strSavedFrequency;
  }
  m_nMode = nMode;
  UpdateData(FALSE);
  for (UINT id : {IDC_CPF_MASK, IDC_CPF_MASK_LABEL})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(nMode == 1);
  // A mask starting with "*." has no number to filter on, so the numbering fields are disabled.
  EnableNumbering(nMode == 1 && !StartsWithStarDot(m_strMask));
}

void CChoosePathAndFilesDlg::OnModeAll() { ApplyMode(0); }

void CChoosePathAndFilesDlg::OnModeMask() { ApplyMode(1); }

void CChoosePathAndFilesDlg::OnMaskChange() {
  CString mask;
  GetDlgItemText(IDC_CPF_MASK, mask);
  if (m_nMode == 1) EnableNumbering(!StartsWithStarDot(mask));
}

void CChoosePathAndFilesDlg::OnBrowse() {
  CBrowseForFolder picker(this);
  if (picker.m_strFolder.IsEmpty()) return;
  // Reads the fields first, since writing them back below would otherwise lose what was typed.
  UpdateData(TRUE);
  m_strDirectory = WithSeparator(picker.m_strFolder);
  // Needs the new directory in place, as FirstFileMask searches m_strDirectory.
  if (m_nMode == 1) m_strMask = FirstFileMask();
  UpdateData(FALSE);
  OnMaskChange();
}

void CChoosePathAndFilesDlg::OnOK() {
  UpdateData(TRUE);
  m_Paths.RemoveAll();
  m_Numbers.clear();
  const TFileFilterFlags flags = FileFilterFlagsFromPrefs(GetPreferences().m_FileFiltersPrefs);
  // In mode 0 the blank fields become 0 and 1, and "*.*" selects by extension. A typed frequency
  // of 0 is raised to 1 by the selection.
  SelectDirectoryFiles(m_strDirectory, m_strMask, ToInt(m_strFrom, 0), ToInt(m_strFrequency, 1), &flags, m_Paths,
                       &m_Numbers);
  // Without numbered files the lowest and highest keep their previous values.
  if (!m_Numbers.empty()) {
    m_nLowest = *std::min_element(m_Numbers.begin(), m_Numbers.end());
    m_nHighest = *std::max_element(m_Numbers.begin(), m_Numbers.end());
  }
  ShellWriteProfileInt(kSection, u"FilterType", m_nMode);
  ShellWriteProfileString(kSection, u"StudiableDirectory", m_strDirectory);
  ShellWriteProfileString(kSection, u"Filename", m_nMode == 1 ? m_strMask : m_strMaskAtOpening);
  // In mode 0 the fields are blank, so the values saved on leaving mode 1 are stored for the next
  // opening.
  ShellWriteProfileString(kSection, u"SelFrom", m_nMode == 1 ? m_strFrom : m_strSavedFrom);
  ShellWriteProfileString(kSection, u"SelFrequency", m_nMode == 1 ? m_strFrequency : m_strSavedFrequency);
  CKXDialog::OnOK();
}

// Empties the lists so that a selection from an earlier OK does not outlive a cancel.
void CChoosePathAndFilesDlg::OnCancel() {
  m_Paths.RemoveAll();
  m_Numbers.clear();
  CKXDialog::OnCancel();
}
