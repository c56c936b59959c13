/*
 * Keeps a list of texture parameters, computes it on the bound matrix, shows it as text and
 * publishes each value to the document's results. A new table starts from the 2D or 3D list
 * remembered in the document, with cut-offs lowered to fit the studiable. The list then changes
 * through the dialog in OnCommand or a script line in ExecuteTextCommand; both compute again and
 * finish with RefreshText. Only the dialog path writes the list back to the document, after
 * UnclampCutoffs has undone the lowering. The style array goes with the list's entries and is
 * rebuilt when a script replaces them.
 */
#include "ParametersReserve.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "ComputationSettings.h"
#include "BankItem.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "EditParameterList.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "SpyLog.h"
#include "SettingsExchange.h"
#include "StudyFrameKind.h"
#include "UnitNormalisation.h"
#include "Units.h"
#include "resource.h"

// The 25 must stay equal to kSchema, which Serialize passes to the base record.
IMPLEMENT_SERIAL(CParametersReserve, CTextReserve, VERSIONABLE_SCHEMA | 25)

namespace {

// A command line is held to this length before it is parsed: definitions are short texts.
constexpr int kMaxCommandLength = 65536;
// The closing blank is part of the prefix, so the bare word without it is not taken as this
// command.
const CString kActivateList(u"ACTIVATE_PARAM_LIST ");

// Falls back to a fixed name when the string resource cannot be loaded, so the settings always
// have a section to go to.
CString GeneralSection() {
  CString s;
  if (!s.LoadString(IDS_PARAMETERS_GENERAL_SECTION)) s = u"General\\Parameters";
  return s;
}

// The value of "\key value unit/" in the definition, which loses that piece. FALSE when the key is
// absent, or its number does not parse, is not finite or is the "not given" mark -1.
BOOL ExtractSetting(CString& strDefinition, const WCHAR* pszKey, BOOL bWithUnit, double& dValue) {
  CString key(u"\\");
  key += pszKey;
  const int start = strDefinition.Find(key);
  if (start < 0) return FALSE;
  const int valueStart = start + key.GetLength();
  int end = strDefinition.Find(u'/', valueStart);
  const int pieceEnd = end < 0 ? strDefinition.GetLength() : end + 1;
  if (end < 0) end = strDefinition.GetLength();
  CString text = strDefinition.Mid(valueStart, end - valueStart);
  // The piece is cut out before its number is checked, so a bad number still leaves a clean name
  // behind. In "Sa\cutoff 0.8 mm/\option1 2 mm/" the cut-off piece runs from 2 to 17, and
  // "Sa\option1 2 mm/" remains. Without a closing slash the piece runs to the end of the text.
  strDefinition = strDefinition.Left(start) + strDefinition.Mid(pieceEnd);
  text.TrimLeft();
  CString number = text, unit;
  const int blank = text.Find(u' ');
  if (blank >= 0) {
    number = text.Left(blank);
    unit = text.Mid(blank + 1);
    unit.TrimLeft();
  }
  const std::string utf8 = number.ToUtf8();
  char* stop = nullptr;
  const double d = std::strtod(utf8.c_str(), &stop);
  // The number must be used up to its last character, so "0.8x" is refused. strtod also accepts
  // "inf" and "nan", hence the finite test. The -1 mark is compared before the unit is applied, so
  // it means "not given" in any unit.
  if (utf8.empty() || stop == utf8.c_str() || *stop != '\0' || !std::isfinite(d) || d == -1.0) return FALSE;
  double factor = 1.0;
  if (bWithUnit) {
    // A length without a unit is in millimetres, the unit the result is given in: "0.8" and "0.8
    // mm" both give 0.8.
    if (unit.IsEmpty()) unit = u"mm";
    // Looked up only: a unit the table does not know counts as 1.
    const double f = UnitToMillimetreFactor(unit);
    if (std::isfinite(f) && f > 0) factor = f;
  }
  dValue = d * factor;
  // The product can still overflow. dValue has been written by then, so callers must go by the
  // return value.
  return std::isfinite(dValue);
}

}  // namespace

UINT ParameterSectionOfKind(int nKind) {
  switch (nKind) {
    case STUDIABLE_PROFILE: return IDS_PARAMETER_2D_SECTION;
    case STUDIABLE_SURFACE: return IDS_PARAMETER_3D_SECTION;
    case STUDIABLE_BINARY_IMAGE: return IDS_PARAMETER_BIN_SECTION;
    case STUDIABLE_PROFILE_SERIES: return IDS_PARAMETER_2D_SERIES_SECTION;
    default: return 0;
  }
}

// Lowers the entries in place and shows at most one box for the whole list. The box quotes the
// first cut-off lowered, before and after, even when several were changed.
BOOL ClampRememberedCutoffs(CParamList& list, const CKXBaseMatrix* pStudiable) {
  double from = 0, to = 0;
  BOOL bClamped = FALSE;
  for (int i = 0; i < list.GetCount(); ++i) {
    TParamEntry& e = *list.GetEntry(i);
    const double wanted = e.cutoff;
    if (!ClampCutoffToStudiable(e, pStudiable)) continue;
    if (!bClamped) from = wanted, to = e.cutoff;
    bClamped = TRUE;
  }
  if (!bClamped) return FALSE;
  MessageBoxText(CutoffClampedMessage(from, to), MB_OK | MB_ICONINFORMATION, 0);
  return TRUE;
}

// Nothing records that a cut-off was lowered, so it is inferred: a larger candidate is taken back
// only if clamping it gives exactly the value now shown. If the length holds 0.5, a shown 0.5 goes
// back to a remembered 0.8, while a 0.3 typed by the user stays, because 0.8 clamps to 0.5 and not
// to 0.3.
void UnclampCutoffs(CParamList& list, const CParamList& remembered, const CKXBaseMatrix* pStudiable) {
  for (int i = 0; i < list.GetCount(); ++i) {
    TParamEntry& e = *list.GetEntry(i);
    // The cut-off this entry held before this studiable's length lowered it: the remembered entry's
    // of the same parameter and filter, else the catalogue's, when it clamps to the one shown.
    auto restores = [&](double cutoff) {
      // The clamp changes the entry it is given, so it is tried on a copy.
      TParamEntry probe = e;
      probe.cutoff = cutoff;
      return cutoff > e.cutoff && ClampCutoffToStudiable(probe, pStudiable) && probe.cutoff == e.cutoff;
    };
    bool bDone = false;
    for (int k = 0; k < remembered.GetCount() && !bDone; ++k) {
      const TParamEntry& r = *remembered.GetEntry(k);
      if (r.id == e.id && r.family == e.family && r.filterType == e.filterType && restores(r.cutoff)) {
        e.cutoff = r.cutoff;
        bDone = true;
      }
    }
    const TParamEntry* row = GetCatalogueRow(list.Is2D(), e.id);
    // The catalogue is asked only when no remembered entry fitted, and an id without a catalogue
    // row keeps its cut-off.
    if (!bDone && row && restores(row->cutoff)) e.cutoff = row->cutoff;
  }
}

void ComputeInStudiableUnits(CParamList& list, CKXMatrix16* pStudiable, CKXMatrix16* pDisplay) {
  // The filtered profiles keep the studiable's units, so that each value is in the unit its line
  // and its result give it.
  list.Compute(pStudiable, pDisplay, ParameterComputationContext().KeepingUnits());
}

CString ParameterResultKey(const CKXBaseMatrix* pStudiable, const TParamEntry& entry, const CString& strSuffix) {
  const CString name(entry.name);
  const CString label = GetParameterFilterLabel(pStudiable, entry, CString());
  // The label is made without a suffix and must begin with the name; the rest of it is moved
  // behind the suffix. With the suffix "_1", the label "Ra (x)" gives "Ra_1 (x)".
  return name + strSuffix + label.Mid(name.GetLength());
}

CReserve* NewParametersReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CParametersReserve(pView, rect, nBankPosition);
}

// ---- construction ----

CParametersReserve::CParametersReserve() { InitDefaults(); }

// Shows the remembered list without computing it; the values come with InitReserve. Without a
// bound matrix or a document it stops early, with no styles and no text.
CParametersReserve::CParametersReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
  CWaitCursor wait;
  if (!StartFromRememberedList()) return;
  if (m_ParameterStyles.GetSize() == 0) BuildDefaultParameterStyles();
  BuildText(nullptr);
}

BOOL CParametersReserve::StartFromRememberedList() {
  CKXMatrix16* matrix = BoundMatrix();
  if (!matrix || !m_pDocument) return FALSE;
  // Works on a copy, so lowering the cut-offs leaves the document's list as the user chose it. Any
  // matrix that is not a profile takes the 3D list. The results are reset because they would not
  // belong to this matrix.
  m_ParamList.Copy(matrix->GetStudiableType() == STUDIABLE_PROFILE ? m_pDocument->m_ParamList2D
                                                                   : m_pDocument->m_ParamList3D);
  ClampRememberedCutoffs(m_ParamList, matrix);
  m_ParamList.ResetResults();
  return TRUE;
}

CParametersReserve::CParametersReserve(const CParametersReserve& other) : CParametersReserve() {
  // The text part as the text frame copies it: the rich text travels through memory.
  other.CopyTo(*this);
  EnsureControlParent();
  SetRtf(other.GetRtf());
  m_CharFormat = other.m_CharFormat;
  m_ParaFormat = other.m_ParaFormat;
  m_LastTextColor = other.m_LastTextColor;
  m_bLocked = other.m_bLocked;
  SetBackground(other.m_BkColor, other.m_bTransparent);
  m_sLastFontName = other.m_sLastFontName;
  m_nLastFontSize = other.m_nLastFontSize;
  m_bLastCharBold = other.m_bLastCharBold;
  m_bLastCharItalic = other.m_bLastCharItalic;
  m_bLastCharUnderlined = other.m_bLastCharUnderlined;
  m_nLastFormatParagraph = other.m_nLastFormatParagraph;
  m_nToolbarId = other.m_nToolbarId;
  m_nSettingsSectionId = other.m_nSettingsSectionId;
  m_nCreatingCommand = other.m_nCreatingCommand;
  m_ParamList.Copy(other.m_ParamList);
  m_TitleStyle = other.m_TitleStyle;
  m_NotesStyle = other.m_NotesStyle;
  m_FilterStyle = other.m_FilterStyle;
  // Each frame deletes its own descriptors, so the styles are duplicated rather than shared;
  // sharing them would delete them twice.
  DeleteParameterStyles();
  for (INT_PTR i = 0; i < other.m_ParameterStyles.GetSize(); ++i)
    if (other.m_ParameterStyles[i]) m_ParameterStyles.Add(new CDisplayedValueDescriptor(*other.m_ParameterStyles[i]));
  m_strTitle = other.m_strTitle;
  m_strNotes = other.m_strNotes;
  m_bMetricAtCreation = other.m_bMetricAtCreation;
  m_nSavedDigits = other.m_nSavedDigits;
  // A copy publishes under the same keys as its source.
  m_strNameSuffix = other.m_strNameSuffix;
  m_strCommentSuffix = other.m_strCommentSuffix;
}

CParametersReserve::~CParametersReserve() {
  DeleteParameterStyles();
  // The results are filed under this frame's id and would otherwise outlive the table in the
  // document.
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->RemoveResultsOfOwner(m_nReserveId, TRUE);
}

void CParametersReserve::InitDefaults() {
  // The profile section is only a starting value; InitReserve replaces it by the section of the
  // document's current studiable.
  SetStudyFrameKind(*this, IDR_TEXT_TOOLBAR, IDS_PARAMETER_2D_SECTION, 0);
  m_bAutoUpdate = TRUE;
  m_bZScale = FALSE;
  m_bMetricAtCreation = IsMetricSystem() ? TRUE : FALSE;
  m_bIso12085Warning = FALSE;
  // Virtual, but called during construction: this class's version runs even when a derived table
  // is being built, so a derived class must set its own styles in its constructor.
  SetDefaultHeaderStyles();
  SetDefaultFilterStyle();
}

void CParametersReserve::DeleteParameterStyles() { DeleteObArrayElements(m_ParameterStyles); }

// ---- the bound studiable ----

CKXMatrix16* CParametersReserve::BoundMatrix() const { return dynamic_cast<CKXMatrix16*>(GetNodeStudiable()); }

// Null is a normal answer here: no document, no bank position (-1), no item there, or a display
// studiable that is not a 16-bit matrix.
CKXMatrix16* CParametersReserve::BoundDisplayMatrix() const {
  if (!m_pDocument || m_nBankPosition < 0) return nullptr;
  CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition);
  if (!item) return nullptr;
  int code = 0;
  return dynamic_cast<CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code));
}

// Overridable, unlike BoundMatrix: commands and labels ask this one, so a derived table can work
// without a single bound matrix.
CKXBaseMatrix* CParametersReserve::LabelMatrix() const { return BoundMatrix(); }

// ---- framework ----

BOOL CParametersReserve::InitReserve() {
  // The section follows the document's current studiable, while the values below come from the
  // bound one; the two need not be the same.
  const int kind =
      m_pDocument && m_pDocument->m_pCurrentStudiable ? m_pDocument->m_pCurrentStudiable->GetStudiableType() : 0;
  m_nSettingsSectionId = ParameterSectionOfKind(kind);
  if (m_ParameterStyles.GetSize() == 0) BuildDefaultParameterStyles();
  BuildHeaderTexts();
  // Styles and header texts are ready before this point and the text is written last, because it
  // shows the computed values. Without a matrix the computing is skipped and the text is still
  // built.
  if (CKXMatrix16* matrix = BoundMatrix()) {
    OnBeforeCompute(matrix);
    ComputeParameters(matrix, BoundDisplayMatrix());
  }
  BuildText(nullptr);
  return TRUE;
}

void CParametersReserve::ComputeParameters(CKXMatrix16* pStudiable, CKXMatrix16* pDisplay) {
  ComputeInStudiableUnits(m_ParamList, pStudiable, pDisplay);
  // Publishing belongs to the computation, so results follow each new set of values without the
  // callers asking for it.
  PublishResults();
}

void CParametersReserve::PublishResults() {
  CKXMatrix16* matrix = BoundMatrix();
  if (!matrix || !m_pDocument || !m_pDocument->m_pResultManager) return;
  CResultManager& results = *m_pDocument->m_pResultManager;
  // Marking first and purging last removes the results of entries that have left the list, while
  // those added again in between survive.
  results.MarkResultsStale(m_nReserveId);
  for (int i = 0; i < m_ParamList.GetCount(); ++i) {
    const TParamEntry& e = *m_ParamList.GetEntry(i);
    CString unit;
    // Called for the unit alone; the formatted text is dropped and the raw value is published.
    FormatValueText(e, matrix, &unit);
    results.AddResult(m_nReserveId, CString(e.name) + m_strNameSuffix, unit, e.value,
                      ParameterResultKey(matrix, e, m_strNameSuffix));
  }
  results.PurgeStaleResults(m_nReserveId);
}

void CParametersReserve::RegisterResultTitle(UINT nCommandId) {
  CTextReserve::RegisterResultTitle(nCommandId);
  if (nCommandId) PublishResults();
}

// ---- commands ----

void CParametersReserve::GetButtonActions(std::vector<TButtonAction>& actions) const {
  CString text;
  text.LoadString(ID_STUDY_PARAMETER_LIST);
  const int newline = text.Find(u'\n');
  // Such a command string holds the prompt, a line feed, then the tooltip; only the part before
  // the line feed names the button.
  if (newline >= 0) text = text.Left(newline);
  actions.clear();
  actions.push_back({0, text, text});
}

BOOL CParametersReserve::RunButtonAction(int nAction) { return nAction == 0 ? OnCommand(ID_STUDY_PARAMETER_LIST) : FALSE; }

BOOL CParametersReserve::BuildContextMenu() {
  // The base creates the menu the items are appended to, so nothing may be added when it fails.
  if (!CTextReserve::BuildContextMenu()) return FALSE;
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  m_pMenu->AppendTextItem(0, ID_STUDY_PARAMETER_LIST, KXMenuTextFromResource(ID_STUDY_PARAMETER_LIST));
  return TRUE;
}

void CParametersReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (pCmdUI && pCmdUI->m_nID == ID_STUDY_PARAMETER_LIST) {
    pCmdUI->Enable(LabelMatrix() != nullptr);
    return;
  }
  CTextReserve::OnUpdateCommandUI(pCmdUI);
}

int CParametersReserve::EditList() {
  CKXBaseMatrix* matrix = LabelMatrix();
  if (!matrix) return 0;
  // The dialog works directly on this frame's list, styles and suffixes; OnCommand takes 0 as
  // nothing to apply.
  return EditParameterList(&m_ParamList, &m_ParameterStyles, &m_TitleStyle, &m_FilterStyle, &m_strNameSuffix,
                           &m_strCommentSuffix, 0, matrix, m_pView);
}

void CParametersReserve::RefreshText() {
  BuildText(nullptr);
  // Redrawn both before and after the resize, so that the area the frame leaves and the area it
  // takes are both refreshed.
  InvalidateInViews();
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->MoveWindow(ControlRect());
  RequestTextResize();
  InvalidateInViews();
}

BOOL CParametersReserve::OnCommand(UINT nID) {
  if (nID != ID_STUDY_PARAMETER_LIST) return CTextReserve::OnCommand(nID);
  if (!EditList()) return FALSE;
  // The dialog is not given the notes style, so the notes follow the title's visibility.
  m_NotesStyle.m_bVisible = m_TitleStyle.m_bVisible;
  const CString section = GeneralSection();
  ShellWriteProfileInt(section, u"DisplayTitle", m_TitleStyle.m_bVisible ? 1 : 0);
  ShellWriteProfileInt(section, u"DisplayFilters", m_FilterStyle.m_bVisible ? 1 : 0);
  m_bMetricAtCreation = IsMetricSystem() ? TRUE : FALSE;
  if (m_pDocument) {
    // The next table starts from the list edited last, with the cut-offs the user chose rather than
    // those this studiable's length held.
    CParamList& remembered = m_ParamList.Is2D() ? m_pDocument->m_ParamList2D : m_pDocument->m_ParamList3D;
    // The copy keeps two versions apart: this frame goes on computing with the lowered cut-offs,
    // and the document gets the chosen ones.
    CParamList chosen;
    chosen.Copy(m_ParamList);
    // Must come before the remembered list is overwritten, since its old cut-offs are what is
    // looked up.
    UnclampCutoffs(chosen, remembered, LabelMatrix());
    remembered.Copy(chosen);
    m_pDocument->SetModifiedFlag(TRUE);
  }
  // The edited list has no values of its own yet, so everything is computed and published again
  // before the text is refreshed.
  InitReserve();
  // Sized to its new text through ResizeToContent: the page moves what the table now covers.
  RefreshText();
  return TRUE;
}

// ---- script ----

BOOL CParametersReserve::ParseParameterDefinition(const CString& strDefinition, TParamEntry& entry) const {
  const CKXObject* node = GetNodeStudiable();
  if (!node || !LabelMatrix()) return FALSE;
  const int kind = node->GetStudiableType();
  BOOL b2D;
  // Both profile kinds read the 2D catalogue and a surface the 3D one; other kinds, binary images
  // among them, are refused.
  if (kind == STUDIABLE_PROFILE || kind == STUDIABLE_PROFILE_SERIES) b2D = TRUE;
  else if (kind == STUDIABLE_SURFACE) b2D = FALSE;
  else return FALSE;
  // Each setting found is cut out of this text, and what remains must equal a catalogue name plus
  // the suffix. "Ra\cutoff 0.8 mm/" leaves "Ra"; an unknown setting stays in the text and makes
  // the match fail.
  CString rest = strDefinition;
  double cutoff = 0, filter = 0, o1 = 0, o2 = 0, o3 = 0;
  const BOOL hasCutoff = ExtractSetting(rest, u"cutoff", TRUE, cutoff);
  const BOOL hasFilter = ExtractSetting(rest, u"filterType", FALSE, filter);
  const BOOL has1 = ExtractSetting(rest, u"option1", TRUE, o1);
  const BOOL has2 = ExtractSetting(rest, u"option2", TRUE, o2);
  const BOOL has3 = ExtractSetting(rest, u"option3", TRUE, o3);
  const TParamEntry* table = b2D ? ProfileParameterCatalogue() : ArealParameterCatalogue();
  const int count = b2D ? PROFILE_PARAMETER_COUNT : AREAL_PARAMETER_COUNT;
  for (int i = 0; i < count; ++i) {
    if (CString(table[i].name) + m_strNameSuffix != rest) continue;
    // Starts from the catalogue's defaults, so settings that are absent or unreadable keep them.
    // The entry is not touched unless a name matches.
    entry = table[i];
    if (hasCutoff) entry.cutoff = cutoff;
    if (hasFilter) entry.filterType = TruncateSetting(filter);
    if (has1) entry.option1 = o1;
    if (has2) entry.option2 = o2;
    if (has3) entry.option3 = o3;
    return TRUE;
  }
  return FALSE;
}

int CParametersReserve::ExecuteTextCommand(const CString& strCommand) {
  if (strCommand.Left(kActivateList.GetLength()) != kActivateList) return 1;
  CString line = strCommand.GetLength() > kMaxCommandLength ? strCommand.Left(kMaxCommandLength) : strCommand;
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
    if (m_Descriptors[i]) m_Descriptors[i]->m_bVisible = FALSE;
  CString rest = line;
  rest.Replace(kActivateList, u"");
  rest.TrimLeft();
  std::vector<TParamEntry> entries;
  while (!rest.IsEmpty()) {
    CString definition;
    if (rest.Find(u"|$|") >= 0) {
      // FindOneOf stops at the first of either character, so a definition must contain neither "|"
      // nor "$". For "Ra|$|Rz" the cut is at 2, and 3 more characters are skipped to reach "Rz".
      int cut = rest.FindOneOf(u"|$");
      if (cut < 0) cut = rest.GetLength();
      definition = rest.Left(cut);
      rest = rest.Mid(cut + 3);
    } else {
      definition = rest;
      rest.Empty();
    }
    TParamEntry entry{};
    if (definition.IsEmpty() || !ParseParameterDefinition(definition, entry)) {
      // A definition that cannot be used is logged and left out, and the others still count. If
      // none can be used, the list ends up empty.
      SpyLogWrite(CString(u"Line ") + line + u": impossible to add parameter " + definition);
      continue;
    }
    entries.push_back(entry);
  }
  // A series without members has nothing to label the list with: it stays as it is.
  if (!LabelMatrix()) return 1;
  // The 2D flag is kept aside while the list is resized and refilled, then set again.
  const BOOL b2D = m_ParamList.Is2D();
  m_ParamList.SetSize(static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) m_ParamList.SetEntry(static_cast<int>(i), entries[i]);
  m_ParamList.Set2D(b2D);
  // In this class LabelMatrix is BoundMatrix, so the branch with null matrices is reached only in
  // a derived class that overrides LabelMatrix.
  if (CKXMatrix16* matrix = BoundMatrix()) ComputeParameters(matrix, BoundDisplayMatrix());
  else if (GetNodeStudiable()) ComputeParameters(nullptr, nullptr);
  // The old styles belonged to the replaced entries, so defaults are built for the new list before
  // the text is written.
  DeleteParameterStyles();
  BuildDefaultParameterStyles();
  for (INT_PTR i = 0; i < m_ParameterStyles.GetSize(); ++i) m_ParameterStyles[i]->m_bSecondaryFlag = FALSE;
  RefreshText();
  return 1;
}

// ---- settings ----

BOOL CParametersReserve::ExchangeSettings(CSettingsExchange& x) {
  const BOOL read = CTextReserve::ExchangeSettings(x);
  // The notice appears only when saving under a profile other than "Default"; loading stays
  // silent, and the base's result is returned either way.
  if (x.IsSaving() && x.Profile() != u"Default")
    ShowMaskableMessageBoxById(IDS_PARAMETERS_STYLES_NOT_SAVED, MB_ICONINFORMATION, FALSE);
  return read;
}

