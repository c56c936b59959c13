/*
 * Drives a text frame whose content comes from the program: commands, copies, replacements and
 * settings loads act on the whole text by selecting it first. InitStatic gives the starting look,
 * and a copy goes through that same reset before the source's look is put back on top. Saving and
 * loading settings share one exchange, with the base class's values first and the last text look
 * second, under a joined key. Direct calls on the edit control are made only when it has a window.
 */
#include "StaticTextReserve.h"

#include "Archive.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "KXDocument.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "RichEditCtrlForTextReserve.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "WinApp.h"

IMPLEMENT_SERIAL(CStaticTextReserve, CTextReserve, VERSIONABLE_SCHEMA | 2)

namespace {
// Sizes a character format can hold (twips in a LONG, points as the menus offer them).
constexpr int kMaxLastFontSize = 1638;
}  // namespace

CStaticTextReserve::CStaticTextReserve() { InitStatic(); }

CStaticTextReserve::CStaticTextReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CTextReserve(pView, rect, nBankPosition) {
  InitStatic();
}

// Everything is selected first so that ClearBoldItalic and SetAlignment find the whole text
// selected. The flags are set even without a control window; the background call and the hiding
// are skipped then.
void CStaticTextReserve::InitStatic() {
  SelectAllText();
  ClearBoldItalic();
  m_bLocked = TRUE;
  m_bTransparent = TRUE;
  m_BkColor = -1;
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->SetBackgroundColor(TRUE, 0);
  m_bFrameLeft = m_bFrameTop = m_bFrameRight = m_bFrameBottom = FALSE;
  SetAlignment(PFA_CENTER);
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->ShowWindow(SW_HIDE);
}

void CStaticTextReserve::SetResultTextDefaults() {
  m_bAutoUpdate = TRUE;
  m_bZScale = FALSE;
  m_LastTextColor = 0;
  SetBackground(6, FALSE);
  m_bFrameLeft = m_bFrameTop = m_bFrameRight = m_bFrameBottom = TRUE;
  m_bAutoPlacement = TRUE;
}

// No separator is added between the parts: profile "A" and section "B" give "AB".
CString CStaticTextReserve::GetJoinedKey(const CString& strProfile) const {
  CString section;
  section.LoadString(m_nSettingsSectionId);
  return strProfile + section;
}

// The order matters: the character format is read from the copy after CopyTextTo but before
// InitStatic, which clears bold and italic and resets lock, background and borders. Read any
// later, it would be the cleared look. The saved format and the source's own fields go back last.
// The centring and the hidden control that InitStatic leaves are not undone here.
void CStaticTextReserve::CopyStaticTo(CStaticTextReserve& p) const {
  CopyTextTo(p);
  CHARFORMAT cf{};
  cf.cbSize = sizeof(cf);
  p.SelectAllText();
  p.GetSelectionFormat(cf);
  p.InitStatic();
  p.SelectAllText();
  // A zero mask means that no format was obtained, so there is nothing to put back.
  if (cf.dwMask && p.m_pEdit && p.m_pEdit->m_hWnd) p.m_pEdit->SetSelectionCharFormat(cf);
  p.m_bLocked = m_bLocked;
  p.m_bTransparent = m_bTransparent;
  p.m_BkColor = m_BkColor;
  if (p.m_pEdit && p.m_pEdit->m_hWnd)
    p.m_pEdit->SetBackgroundColor(m_bTransparent, m_bTransparent ? 0 : GetStandardColor(m_BkColor) & 0xFFFFFF);
  p.m_bFrameLeft = m_bFrameLeft;
  p.m_bFrameTop = m_bFrameTop;
  p.m_bFrameRight = m_bFrameRight;
  p.m_bFrameBottom = m_bFrameBottom;
}

CReserve* CStaticTextReserve::Clone() const {
  auto* p = new CStaticTextReserve;
  CopyStaticTo(*p);
  return p;
}

// Does nothing without a control window. The character format is read before the replacement and
// applied after a second select-all, because replacing the text leaves the selection no longer
// spanning it.
void CStaticTextReserve::ReplaceWholeText(const CString& strText) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  CHARFORMAT cf{};
  cf.cbSize = sizeof(cf);
  SelectAllText();
  GetSelectionFormat(cf);
  // The control keeps its read-only state for the user, not for the program.
  const BOOL readOnly = (m_pEdit->GetStyle() & ES_READONLY) != 0;
  if (readOnly) m_pEdit->SendMessage(EM_SETREADONLY, FALSE, 0);
  m_pEdit->ReplaceSel(strText, FALSE);
  SelectAllText();
  if (cf.dwMask) m_pEdit->SetSelectionCharFormat(cf);
  if (readOnly) m_pEdit->SendMessage(EM_SETREADONLY, TRUE, 0);
}

// ---- archive ----

void CStaticTextReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CTextReserve));
    CTextReserve::Serialize(ar);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT schema = ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CTextReserve));
  CTextReserve::Serialize(ar);
  // In schema 1 the record ends with the base part, so skipping 64 bytes there would eat into
  // whatever follows.
  if (schema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}

// ---- commands ----

BOOL CStaticTextReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  SelectAllText();
  const BOOL result = CTextReserve::OnCommand(nID);
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return result;
}

void CStaticTextReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  // Selecting everything here too makes the state shown for an item that of the text a command
  // would change.
  SelectAllText();
  CTextReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

BOOL CStaticTextReserve::ExchangeSettings(CSettingsExchange& x) {
  if (x.IsSaving()) {
    // A transparent frame has no background colour; the text frame's settings take the no-fill entry
    // for it, since -1 there reads as "no settings".
    const int background = m_BkColor;
    if (m_BkColor < 0) m_BkColor = kNoColourEntry;
    CTextReserve::ExchangeSettings(x);
    // The swap lasts only for the base call, so that saving leaves the frame's own colour as it
    // was.
    m_BkColor = background;
  } else if (!CTextReserve::ExchangeSettings(x)) {
    return FALSE;
  }
  CSettingsExchange joined(x, GetJoinedKey(x.Profile()));
  // When a load stops here, the base class's settings have already been exchanged, while the
  // remembered text look has not been touched.
  if (!joined.Has(u"m_LastTextColor")) return FALSE;
  joined.Colour(u"m_LastTextColor", m_LastTextColor, 0, kMaxFrameColorIndex);
  joined.Bool(u"m_bTransparent", m_bTransparent, 0);
  joined.String(u"m_sLastFontName", m_sLastFontName, u"");
  joined.Int(u"m_nLastFontSize", m_nLastFontSize, 10, CSettingsExchange::InRange(1, kMaxLastFontSize));
  joined.Bool(u"m_bLastCharBold", m_bLastCharBold, 0);
  joined.Bool(u"m_bLastCharItalic", m_bLastCharItalic, 0);
  joined.Bool(u"m_bLastCharUnderlined", m_bLastCharUnderlined, 0);
  joined.Int(u"m_nLastFormatParagraph", m_nLastFormatParagraph, 0, CSettingsExchange::InRange(0, 2));
  if (x.IsSaving()) return TRUE;

  // Only a load gets this far. The values read so far are just fields, so they are now applied to
  // the selected text; an empty font name leaves the face alone.
  SelectAllText();
  if (!m_sLastFontName.IsEmpty()) SetFaceName(m_sLastFontName, FALSE);
  SetFontSize(m_nLastFontSize, FALSE);
  SetTextColor(m_LastTextColor);
  // A stored 1 centres the text, 2 aligns it right and 0 aligns it left.
  SetAlignment(m_nLastFormatParagraph == 1 ? PFA_CENTER : m_nLastFormatParagraph == 2 ? PFA_RIGHT : PFA_LEFT);
  return TRUE;
}

BOOL CStaticTextReserve::ExchangeFormatSettings(CSettingsExchange& x, int nFirst, int nLast, int nDefault,
                                                int& nFormat) {
  // The call is qualified so that a subclass can use this method from its own ExchangeSettings
  // override without calling itself again.
  if (!CStaticTextReserve::ExchangeSettings(x) || !x.Has(u"m_nFormat")) return FALSE;
  x.Int(u"m_nFormat", nFormat, nDefault, CSettingsExchange::InRange(nFirst, nLast));
  return TRUE;
}

void CStaticTextReserve::DeleteSettings(const CString& strProfile) {
  CTextReserve::DeleteSettings(strProfile);
  // The remembered look goes with the frame's own settings.
  HKEY app = nullptr;
  // If the key cannot be opened, the base class's deletion has still been carried out.
  if (!CRegistryHelpers::OpenAppRegistryKey(HKEY_CURRENT_USER, &app, KEY_ALL_ACCESS)) return;
  // Subclasses save it under their whole key followed by the section, the class itself under the
  // profile followed by the section.
  RegDeleteTree(app, GetJoinedKey(strProfile));
  RegDeleteTree(app, GetJoinedKey(GetSettingsKey(FALSE, strProfile)));
  RegCloseKey(app);
}
