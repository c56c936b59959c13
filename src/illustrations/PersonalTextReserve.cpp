/*
 * Fills a read-only text frame with eight lines about the user and the document. The data takes a
 * fixed path: UpdateDocumentInfo copies path, dates and version into members, BuildDescriptors
 * turns the members into line texts through LineText, and BuildText writes those texts into the
 * edit control. The steps must run in that order, or the control shows old values. InitReserve,
 * Clone and loading only set m_bRefreshPending, and the next Draw runs the steps; RefreshInfo runs
 * them at once. Name and company come from the profile or the archive, not from the document.
 */
#include "PersonalTextReserve.h"

#include <algorithm>

#include "Archive.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DateFormat.h"
#include "DateTime.h"
#include "DocView.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "PersonalTextResDlg.h"
#include "ProfileAccess.h"
#include "RichEditCtrlForTextReserve.h"
#include "StyleDescriptor.h"
#include "resource.h"

// VERSIONABLE_SCHEMA leaves older schema numbers to Serialize instead of having the archive refuse
// them. The number here must stay equal to kSchema.
IMPLEMENT_SERIAL(CPersonalTextReserve, CTextReserve, VERSIONABLE_SCHEMA | 2)

namespace {

// The index is the line number: this order must match the switch in LineText and the order of
// m_Descriptors. Entry 3, for example, labels the folder that LineText(3) returns.
constexpr UINT kLineNames[CPersonalTextReserve::kLines] = {
    IDS_PERSONAL_TITLE_NAME,     IDS_PERSONAL_USER_NAME,    IDS_PERSONAL_COMPANY,           IDS_PERSONAL_DOCUMENT_PATH,
    IDS_PERSONAL_DOCUMENT_NAME,  IDS_PERSONAL_CREATION_DATE, IDS_PERSONAL_MODIFICATION_DATE, IDS_PERSONAL_VERSION};
constexpr DWORD kUserNameLimit = 1024;

CString Loaded(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// The position of the submenu a command opens, -1 when the menu has none.
int SubmenuPosition(const CKXMenu& menu, UINT nCommandId) {
  // An item that opens a submenu is found by comparing menu handles, because its place in the
  // parent is what a later deletion by position needs.
  const CKXMenu* sub = menu.GetSubMenuById(nCommandId);
  if (!sub) return -1;
  for (int i = 0; i < menu.GetItemCount(); ++i)
    if (::GetSubMenu(menu.m_hMenu, i) == sub->m_hMenu) return i;
  return -1;
}

}  // namespace

CPersonalTextReserve::CPersonalTextReserve() {
  InitPersonal();
  BuildText(nullptr);
}

// InitPersonal goes first because BuildDescriptors puts the name and company it reads into the
// line texts.
CPersonalTextReserve::CPersonalTextReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CTextReserve(pView, rect, nBankPosition) {
  InitPersonal();
  BuildDescriptors(TRUE);
  BuildText(nullptr);
}

// InitPersonal runs on the copy after the text is copied, so the copy's name and company come from
// the profile, even where the source holds others from an archive.
CReserve* CPersonalTextReserve::Clone() const {
  auto* p = new CPersonalTextReserve;
  CopyTextTo(*p);
  p->InitPersonal();
  // Set after InitPersonal, which clears it. The copy's first Draw then makes its lines again.
  p->m_bRefreshPending = TRUE;
  return p;
}

void CPersonalTextReserve::InitPersonal() {
  m_nToolbarId = IDR_PERSONAL_TEXT_TOOLBAR;
  m_nSettingsSectionId = IDS_PERSONAL_TEXT_SECTION;
  m_strDocumentPath.Empty();
  m_strDocumentName.Empty();
  m_strDocumentFolder.Empty();
  m_strUserName.Empty();
  m_strCompany.Empty();
  m_strVersion.Empty();
  m_bAutoPlacement = TRUE;
  m_bRefreshPending = FALSE;
  m_strUserName = ShellGetProfileString(kRegisterInformations, u"Name", u"");
  m_strCompany = ShellGetProfileString(kRegisterInformations, u"Company", u"");
  // With no name in the profile, the login name is taken and written back, so the next frame finds
  // it there. When GetUserName fails the name stays empty and nothing is written.
  if (m_strUserName.IsEmpty()) {
    WCHAR name[kUserNameLimit] = {};
    DWORD size = kUserNameLimit;
    if (GetUserName(name, &size)) {
      m_strUserName = name;
      ShellWriteProfileString(kRegisterInformations, u"Name", m_strUserName);
    }
  }
  // No registered organisation exists here: the company stays empty until the user types it.
  SetBackground(6, FALSE);
  m_LastTextColor = 0;
  UpdateDocumentInfo();
  // While this is set, Serialize stores the document fields as they stand; at FALSE it takes them
  // from the document first.
  m_bDocumentInfo = TRUE;
}

// Splits the path after its last separator of either kind. For "/docs/a.kx" slash is 5, so the
// folder is "/docs/" and the name "a.kx". Without a separator slash is -1 and Mid(0) makes the
// whole path the name. An empty part gets a placeholder text from the resources.
void CPersonalTextReserve::DeriveFolderAndName() {
  const int slash = std::max(m_strDocumentPath.ReverseFind(u'/'), m_strDocumentPath.ReverseFind(u'\\'));
  m_strDocumentFolder = slash >= 0 ? m_strDocumentPath.Left(slash + 1) : CString();
  m_strDocumentName = m_strDocumentPath.Mid(slash + 1);
  if (m_strDocumentFolder.IsEmpty()) m_strDocumentFolder = Loaded(IDS_PERSONAL_UNDEFINED);
  if (m_strDocumentName.IsEmpty()) m_strDocumentName = Loaded(IDS_UNTITLED);
}

// Without a document the earlier values stay, which lets a loaded frame go on showing what its
// archive held. With one, path, dates and version are replaced.
void CPersonalTextReserve::UpdateDocumentInfo() {
  if (!m_pDocument) return;
  m_strDocumentPath = m_pDocument->GetPathName();
  DeriveFolderAndName();
  m_timeCreated = m_pDocument->m_timeCreated.GetTime();
  m_timeModified = m_pDocument->m_timeModified.GetTime();
  m_strVersion = DocWindows().GetVersionString();
}

// A time that cannot be converted gives an empty string. Date and time use the locale's default
// formats; LOCALE_NOUSEROVERRIDE ignores the user's own changes to them. If one of the two calls
// fails, the other part is still returned.
CString CPersonalTextReserve::FormatDocumentTime(std::int64_t nTime) {
  SYSTEMTIME st{};
  if (!CTime(nTime).GetAsSystemTime(st)) return CString();
  WCHAR date[256] = {}, time[256] = {};
  const int nd = GetDateFormat(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &st, nullptr, date, 256);
  const int nt = GetTimeFormat(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &st, nullptr, time, 256);
  CString text = nd > 0 ? CString(date) : CString();
  if (nt > 0) text += CString(u" ") + time;
  return text;
}

CString CPersonalTextReserve::LineText(int nLine) const {
  if (nLine == 0) return Loaded(IDS_PERSONAL_TITLE) + u"\n\n";
  CString value;
  switch (nLine) {
    case 1: value = m_strUserName; break;
    case 2: value = m_strCompany; break;
    case 3: value = m_strDocumentFolder; break;
    case 4: value = m_strDocumentName; break;
    case 5: value = FormatDocumentTime(m_timeCreated); break;
    case 6: value = FormatDocumentTime(m_timeModified); break;
    case 7: value = m_strVersion; break;
    default: return CString();
  }
  CString line;
  line.Format(u"%s : %s\n", Loaded(kLineNames[nLine]).GetString(), value.GetString());
  return line;
}

void CPersonalTextReserve::BuildDescriptors(BOOL bNewLines) {
  // Lines read from a hostile archive may be fewer: they are made again.
  if (!bNewLines && m_Descriptors.GetSize() != kLines) bNewLines = TRUE;
  // Making the lines again loses the styles the user has set; the other branch keeps them.
  if (bNewLines) {
    DeleteObArrayElements(m_Descriptors);
    const int language = DocWindows().GetInterfaceLanguage();
    for (int i = 0; i < kLines; ++i) {
      CStyleDescriptor style;
      style.m_strFontName = Loaded(IDS_FONT_FACE_FIXED);
      // The title is 12 high, bold and centred. The other lines are left-aligned at 9, or at 10
      // when the interface language is 5 or 6.
      style.m_nFontSize = i == 0 ? 12 : (language == 5 || language == 6 ? 10 : 9);
      style.m_bBold = i == 0;
      style.m_nHorzAlign = i == 0 ? 2 : 1;
      style.m_nFontColor = 0;
      m_Descriptors.Add(new CDisplayedValueDescriptor(style, 0, TRUE, FALSE, static_cast<int>(kLineNames[i]),
                                                      LineText(i), CString()));
    }
    return;
  }
  // Only label ids and texts change here, so colours, alignment and visibility stay. A null entry
  // first gets a default descriptor, because the two writes after it need an object.
  for (int i = 0; i < kLines; ++i) {
    if (!m_Descriptors[i]) m_Descriptors[i] = new CDisplayedValueDescriptor;
    m_Descriptors[i]->m_nNameStringId = static_cast<int>(kLineNames[i]);
    m_Descriptors[i]->m_strName = LineText(i);
  }
}

// Does nothing until the edit control has a window, so loading may call it early.
void CPersonalTextReserve::SetReadOnly(BOOL bReadOnly) {
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->SendMessage(EM_SETREADONLY, bReadOnly, 0);
}

void CPersonalTextReserve::BuildText(void*) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  // The state is remembered because the control is made writable for the rebuild and put back at
  // the end.
  const BOOL readOnly = (m_pEdit->GetStyle() & ES_READONLY) != 0;
  SetReadOnly(FALSE);
  m_pEdit->SetSel(0, -1);
  m_pEdit->ReplaceSel(u"", FALSE);
  PARAFORMAT pf{};
  pf.cbSize = sizeof(pf);
  pf.dwMask = PFM_TABSTOPS;
  // Tab stops are measured in twips, twenty to a point: 200 is 10 points and 1200 is 60.
  pf.cTabCount = 2;
  pf.rgxTabs[0] = 200;
  pf.rgxTabs[1] = 1200;
  m_pEdit->SetParaFormat(pf);
  // Each line's text is its name field; the id names it in the parameter list.
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) {
    CDisplayedValueDescriptor* d = m_Descriptors[i];
    if (!d || !d->m_bVisible) continue;
    // Style and alignment are set at the insertion point before the text goes in, so the new text
    // takes them. An alignment other than 2 or 3 counts as left.
    ApplyStyleDescriptor(d->m_Style);
    SetAlignment(d->m_Style.m_nHorzAlign == 2 ? PFA_CENTER : d->m_Style.m_nHorzAlign == 3 ? PFA_RIGHT : PFA_LEFT);
    m_pEdit->ReplaceSel(d->m_strName, FALSE);
  }
  m_pEdit->SetSel(0, 0);
  SetReadOnly(readOnly);
}

BOOL CPersonalTextReserve::InitReserve() {
  SetReadOnly(TRUE);
  // The document is known now: its information comes with the first drawing.
  m_bRefreshPending = TRUE;
  return TRUE;
}

void CPersonalTextReserve::RefreshInfo() {
  UpdateDocumentInfo();
  BuildDescriptors(FALSE);
  BuildText(nullptr);
  // The views are told twice: first about the new text, then again after the resize request, which
  // may have changed the frame.
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  RequestTextResize();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

void CPersonalTextReserve::Draw(CDC* pDC, const CRect& rectVisible) {
  const BOOL refresh = m_bRefreshPending;
  // Cleared first: the updates below draw again.
  m_bRefreshPending = FALSE;
  // The lines are rebuilt before the base class draws, so this same pass shows the new texts. The
  // views are told only afterwards, and the local copy of the flag remembers that this is still
  // due.
  if (refresh) {
    UpdateDocumentInfo();
    BuildDescriptors(FALSE);
    BuildText(nullptr);
  }
  CTextReserve::Draw(pDC, rectVisible);
  if (refresh && m_pDocument) {
    m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    RequestTextResize();
    m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  }
}

// ---- archive ----

void CPersonalTextReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    if (!m_bDocumentInfo) UpdateDocumentInfo();
    ar.SerializeClass(RUNTIME_CLASS(CTextReserve));
    CTextReserve::Serialize(ar);
    // Folder and name are not stored; loading derives them from the path. The field order here
    // must match the extraction below.
    ar << m_strDocumentPath << m_strUserName << m_strCompany << m_strVersion;
    ar << static_cast<LONGLONG>(m_timeCreated) << static_cast<LONGLONG>(m_timeModified);
    ar << static_cast<LONG>(m_bDocumentInfo);
    // Reserved space, which loading skips with the same count of 64.
    model_archive::WriteZeros(ar, 64);
    return;
  }
  ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CTextReserve));
  CTextReserve::Serialize(ar);
  // Everything is read into locals first: if the archive throws halfway, the members of this class
  // are not left half replaced.
  CString path, user, company, versionText;
  LONGLONG created = 0, modified = 0;
  LONG info = 1;
  ar >> path >> user >> company >> versionText >> created >> modified >> info;
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  m_strDocumentPath = path;
  m_strUserName = user;
  m_strCompany = company;
  m_strVersion = versionText;
  m_timeCreated = created;
  m_timeModified = modified;
  m_bDocumentInfo = info;
  SetReadOnly(TRUE);
  if (!m_strDocumentPath.IsEmpty()) DeriveFolderAndName();
  else UpdateDocumentInfo();
  // The next Draw replaces the archived path, dates and version with those of the document, if
  // there is one.
  m_bRefreshPending = TRUE;
}

// ---- commands ----

BOOL CPersonalTextReserve::BuildContextMenu() {
  if (!CTextReserve::BuildContextMenu()) return FALSE;
  for (UINT id : {static_cast<UINT>(ID_TEXT_COLOR), static_cast<UINT>(ID_TEXT_FONT), static_cast<UINT>(ID_TEXT_FONT_SIZE),
                  static_cast<UINT>(ID_TEXT_BOLD), static_cast<UINT>(ID_TEXT_ITALIC), static_cast<UINT>(ID_TEXT_UNDERLINE)}) {
    // The position is looked up anew for each id, since an earlier deletion shifts the items
    // behind it. An id without a submenu is deleted as a plain command.
    const int pos = SubmenuPosition(*m_pMenu, id);
    if (pos >= 0) m_pMenu->DeleteItem(static_cast<UINT>(pos), MF_BYPOSITION);
    else m_pMenu->DeleteItem(id, MF_BYCOMMAND);
  }
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  m_pMenu->AppendTextItem(0, ID_PERSONAL_INFORMATION, KXMenuTextFromResource(ID_PERSONAL_INFORMATION));
  m_pMenu->AppendTextItem(0, ID_STUDY_PARAMETER_LIST, KXMenuTextFromResource(ID_STUDY_PARAMETER_LIST));
  m_pMenu->RemoveExtraSeparators();
  return TRUE;
}

// Finds the lines again by searching for their texts in the control, then changes the alignment in
// their descriptors. A line at 20 with length 10 spans 20 to 30: a caret at 30 still touches it, a
// selection from 31 does not.
void CPersonalTextReserve::AlignSelectedLines(int nStyleAlignment) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  LONG start = 0, end = 0;
  m_pEdit->GetSel(start, end);
  CString text = GetText();
  // One character replaces one, so positions in the text still agree with those from GetSel.
  text.Replace(u"\r", u"\n");
  int from = 0;
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) {
    CDisplayedValueDescriptor* d = m_Descriptors[i];
    if (!d || !d->m_bVisible) continue;
    CString line = d->m_strName;
    line.TrimRight(u"\n");
    if (line.IsEmpty()) continue;
    const int at = text.Find(line, from);
    if (at < 0) continue;
    // The search goes on behind this line, so two lines with equal text are matched to their own
    // places.
    from = at + line.GetLength();
    // The line is taken when the selection (or the caret) touches it.
    if (start <= at + line.GetLength() && end >= at) d->m_Style.m_nHorzAlign = nStyleAlignment;
  }
}

BOOL CPersonalTextReserve::EditPersonalInformation() {
  CPersonalTextResDlg dlg(m_pView);
  dlg.m_strName = m_strUserName;
  dlg.m_strCompany = m_strCompany;
  if (dlg.DoModal() != IDOK) return FALSE;
  // Later frames and copies read these values in InitPersonal. Frames that already exist keep
  // theirs, because UpdateDocumentInfo does not read the profile. A name saved empty is replaced
  // by the login name when the next frame is made.
  ShellWriteProfileString(kRegisterInformations, u"Name", dlg.m_strName);
  ShellWriteProfileString(kRegisterInformations, u"Company", dlg.m_strCompany);
  m_strUserName = dlg.m_strName;
  m_strCompany = dlg.m_strCompany;
  return TRUE;
}

BOOL CPersonalTextReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_TEXT_ALIGN_LEFT:
    case ID_TEXT_ALIGN_CENTER:
    case ID_TEXT_ALIGN_RIGHT: {
      const int paragraph = nID == ID_TEXT_ALIGN_LEFT ? 0 : nID == ID_TEXT_ALIGN_CENTER ? 1 : 2;
      // Descriptors count alignment from 1 and the paragraph value from 0: centre is paragraph 1
      // and style 2. The descriptor keeps the choice for the next BuildText, while SetAlignment
      // changes the control now.
      AlignSelectedLines(paragraph + 1);
      SetAlignment(paragraph == 0 ? PFA_LEFT : paragraph == 1 ? PFA_CENTER : PFA_RIGHT);
      m_nLastFormatParagraph = static_cast<SHORT>(paragraph);
      InvalidateInViews();
      return TRUE;
    }
    case ID_PERSONAL_INFORMATION: {
      const BOOL ok = EditPersonalInformation();
      // Cancel too: the document may have changed since the last drawing.
      RefreshInfo();
      return ok;
    }
    default: return CTextReserve::OnCommand(nID);
  }
}

void CPersonalTextReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (pCmdUI && pCmdUI->m_nID == ID_PERSONAL_INFORMATION) {
    pCmdUI->Enable(TRUE);
    return;
  }
  CTextReserve::OnUpdateCommandUI(pCmdUI);
}
