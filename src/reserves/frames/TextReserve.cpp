/*
 * Implements a frame whose text lives in a child rich edit control: the control holds text and
 * formats, edits them in place while the frame is active, and is asked to render them into the
 * page's device context otherwise. Text goes in and out as RTF through memory streams. A frame
 * with external declarations also stores its base text, and BuildText shows that text with the
 * declarations after it. Activate takes the declarations away so that the user edits the base text
 * alone, and Deactivate stores what was typed and builds the whole again.
 */
#include "TextReserve.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AngleFormat.h"
#include "Clipboard.h"
#include "CmdUI.h"
#include "DocView.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXFontList.h"
#include "KXMenu.h"
#include "NumbersPrefs.h"
#include "OleData.h"
#include "ProfileAccess.h"
#include "Resources.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StyleDescriptor.h"
#include "WinApp.h"
#include "resource.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CTextReserve, CRectReserve, VERSIONABLE_SCHEMA | 6)

const int CTextReserve::kFontSizes[kSizeCount] = {7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 18, 20,
                                                  22, 24, 28, 32, 36, 40, 48, 60, 72, 84, 96, 128};

int TextFrameSizeIndex(int nPoints) {
  // The index is the place in the ascending size table: 10 points give 3, while 17, which is not
  // in the table, gives -1.
  for (int i = 0; i < CTextReserve::kSizeCount; ++i)
    if (CTextReserve::kFontSizes[i] == nPoints) return i;
  return -1;
}

namespace {

constexpr int kTextStandardColours = 40;
constexpr int kTextOverflowIcon = 299;
constexpr UINT kTextInPlaceCommand = 50230;

// The memory streams of the control: bytes handed out from a buffer, or collected into one.
struct TTextMemoryStream {
  // Borrowed from the caller, who must keep the bytes alive until the streaming call returns.
  const BYTE* pData = nullptr;
  size_t nSize = 0;
  // Never passes nSize, since TextStreamRead advances it by no more than what is left; the
  // subtraction there relies on it.
  size_t nPos = 0;
  std::string* pOut = nullptr;
};

DWORD TextStreamRead(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<TTextMemoryStream*>(cookie);
  // Of 10 bytes asked for in fours the control gets 4, 4, 2 and then 0, and a count of 0 is what
  // ends the stream.
  const size_t n = std::min(static_cast<size_t>(std::max<LONG>(cb, 0)), s->nSize - s->nPos);
  if (n) std::memcpy(buffer, s->pData + s->nPos, n);
  s->nPos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

DWORD TextStreamWrite(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<TTextMemoryStream*>(cookie);
  // The control may deliver the text in several calls, so each piece is appended to what came
  // before.
  s->pOut->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::max<LONG>(cb, 0)));
  *pcb = cb;
  return 0;
}

void CopyFace(CHARFORMAT& cf, const CString& face) {
  std::fill(std::begin(cf.szFaceName), std::end(cf.szFaceName), 0);
  // One place is held back for the terminating zero that the fill above has already written; a
  // longer name is cut.
  const int n = std::min(face.GetLength(), LF_FACESIZE_RICH - 1);
  for (int i = 0; i < n; ++i) cf.szFaceName[i] = face[i];
}

CHARFORMAT NewCharFormat(DWORD dwMask) {
  CHARFORMAT cf{};
  // The control tells the versions of this structure apart by its size and heeds just the fields
  // the mask names.
  cf.cbSize = sizeof(cf);
  cf.dwMask = dwMask;
  return cf;
}

}  // namespace

// ---- construction ----

CTextReserve::CTextReserve() { InitCommon(); }

CTextReserve::CTextReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CRectReserve(pView, rect, nBankPosition) {
  InitCommon();
}

CTextReserve::~CTextReserve() {
  DeleteObArrayElements(m_Descriptors);
  // The control was created with a pointer to this frame, so it goes while the frame's members
  // still exist.
  m_pEdit.reset();
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->RemoveResultsOfOwner(m_nReserveId);
  DeleteExternalDeclarations();
}

void CTextReserve::DeleteExternalDeclarations() {
  // Leaves the stored base text and its flag alone, so the next BuildText shows the base text
  // without declarations.
  for (INT_PTR i = 0; i < m_ExternalDeclarations.GetSize(); ++i) delete m_ExternalDeclarations[i];
  m_ExternalDeclarations.RemoveAll();
}

void CTextReserve::InitCommon() {
  m_nToolbarId = IDR_TEXT_FRAME_TOOLBAR;
  m_nSettingsSectionId = IDS_TEXT_FRAME_SECTION;
  m_bActivatable = TRUE;
  m_bZScale = FALSE;
  // A new frame takes the next free place when the user asks for automatic placement: parameter
  // tables and generated texts laid over a study hide it.
  m_bAutoPlacement = TRUE;
  m_CharFormat.cbSize = sizeof(m_CharFormat);
  m_ParaFormat.cbSize = sizeof(m_ParaFormat);
  // The control comes before the format calls below, which return without effect when it has no
  // window.
  m_pEdit = std::make_unique<CRichEditCtrlForTextReserve>();
  m_pEdit->CreateEx(WS_EX_TRANSPARENT, WS_CHILD | WS_CLIPSIBLINGS | ES_MULTILINE | ES_WANTRETURN, ControlRect(), this,
                    kControlId);
  m_bLocked = FALSE;
  m_bTransparent = FALSE;
  SetBackground(6, FALSE);
  m_LastTextColor = 0;
  if (!m_sLastFontName.LoadString(IDS_FONT_FACE_SANS)) m_sLastFontName = u"ARIAL";
  SetFaceName(m_sLastFontName, FALSE);
  const int language = DocWindows().GetInterfaceLanguage();
  m_nLastFontSize = static_cast<SHORT>(language == 5 || language == 6 ? 11 : 10);
  SetFontSize(m_nLastFontSize, FALSE);
  ClearBoldItalic();
  SetTextColor(0);
  m_nLastFormatParagraph = 0;
  m_bExternalDeclarations = FALSE;
  // The format calls above may have marked the control as changed. Deactivate reads that mark to
  // decide whether the document was modified, so a new frame starts without it.
  if (m_pEdit->m_hWnd) m_pEdit->SetModify(FALSE);
}

CReserve* CTextReserve::Clone() const {
  auto* p = new CTextReserve;
  CopyTextTo(*p);
  return p;
}

void CTextReserve::CopyTextTo(CTextReserve& copy) const {
  CTextReserve* p = &copy;
  CopyTo(*p);
  // Comes before the text and the format records: it may make the copy's control again, and in
  // doing so SetFaceName and SetFontSize overwrite the copy's m_CharFormat.
  p->EnsureControlParent();
  // The text travels through memory: the user's clipboard stays as it was.
  p->SetRtf(GetRtf());
  p->m_CharFormat = m_CharFormat;
  p->m_ParaFormat = m_ParaFormat;
  if (p->m_pEdit->m_hWnd) {
    p->m_pEdit->SetSel(0, -1);
    CHARFORMAT cf = m_CharFormat;
    // Only what the record says of every character is applied again.
    if (cf.cbSize == sizeof(cf) && cf.dwMask) p->m_pEdit->SetSelectionCharFormat(cf);
    PARAFORMAT pf = m_ParaFormat;
    if (pf.dwMask & PFM_ALIGNMENT) {
      // The mask is narrowed to the alignment so that the other paragraph settings which came with
      // the RTF stay as they are.
      pf.dwMask = PFM_ALIGNMENT;
      p->m_pEdit->SetParaFormat(pf);
    }
    // Drops the selection of the whole text that the format calls needed.
    p->m_pEdit->SetSel(0, 0);
  }
  p->m_BkColor = m_BkColor;
  p->m_LastTextColor = m_LastTextColor;
  p->m_bLocked = m_bLocked;
  p->SetBackground(m_BkColor, m_bTransparent);
  p->m_sLastFontName = m_sLastFontName;
  p->m_nLastFontSize = m_nLastFontSize;
  p->m_bLastCharBold = m_bLastCharBold;
  p->m_bLastCharItalic = m_bLastCharItalic;
  p->m_bLastCharUnderlined = m_bLastCharUnderlined;
  p->m_nLastFormatParagraph = m_nLastFormatParagraph;
  // Each frame deletes its own descriptors in its destructor, so the copy needs new objects and
  // not the same pointers.
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
    if (m_Descriptors[i]) p->m_Descriptors.Add(new CDisplayedValueDescriptor(*m_Descriptors[i]));
}

// ---- the control ----

CRect CTextReserve::ControlRect() const {
  CRect inner = m_rect;
  // The margin comes off in page units, before the conversion; OnRequestResize adds it back when
  // it goes from the control's size to the frame's.
  inner.DeflateRect(kInnerMargin, kInnerMargin);
  if (m_pView) inner = DocWindows().PageToClientRect(m_pView, inner);
  // A frame smaller than its two margins would give an empty or inverted rectangle, so the control
  // keeps at least one pixel each way.
  if (inner.Width() < 1) inner.right = inner.left + 1;
  if (inner.Height() < 1) inner.bottom = inner.top + 1;
  return inner;
}

void CTextReserve::EnsureControlParent() {
  // A frame read before its document had a view learns it now.
  if (!m_pView && m_pDocument) m_pView = DocWindows().GetActivePageView(m_pDocument);
  // Without a window for the control or the view there is nothing to move, and the control goes on
  // waiting where it is.
  if (!m_pEdit || !m_pEdit->m_hWnd || !m_pView || !m_pView->GetSafeHwnd()) return;
  if (m_pEdit->GetParent() == m_pView) return;
  // The control waiting on its own is made again in the view, with the text and formats it holds.
  const CStringA rtf = GetRtf();
  // Read now because the old control is destroyed below, and because loading the text into the new
  // one can change its modified mark.
  const BOOL modified = m_pEdit->GetModify();
  const DWORD mask = m_pEdit->GetEventMask();
  m_pEdit = std::make_unique<CRichEditCtrlForTextReserve>();
  m_pEdit->CreateEx(WS_EX_TRANSPARENT, WS_CHILD | WS_CLIPSIBLINGS | ES_MULTILINE | ES_WANTRETURN, ControlRect(), this,
                    kControlId);
  if (!m_pEdit->m_hWnd) return;
  // The new control gets its default face and size before the text, so that text without formats
  // of its own takes them.
  SetFaceName(m_sLastFontName, FALSE);
  SetFontSize(m_nLastFontSize, FALSE);
  SetRtf(rtf);
  SetBackground(m_BkColor, m_bTransparent);
  m_pEdit->SetEventMask(mask);
  // Set last, after the steps that can themselves mark the text as changed.
  m_pEdit->SetModify(modified);
}

// The handle changes when EnsureControlParent makes the control again, so callers should ask anew
// and not keep it.
HWND CTextReserve::GetTextEditorHwnd() const { return m_pEdit ? m_pEdit->m_hWnd : nullptr; }

BOOL CTextReserve::InPlaceEditingAllowed() const {
  return !m_bLocked && FrameIsCommandAllowed(kTextInPlaceCommand);
}

CStringA CTextReserve::GetRtf(BOOL bSelection) const {
  std::string out;
  TTextMemoryStream s;
  s.pOut = &out;
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&s), 0, &TextStreamWrite};
  // The control calls TextStreamWrite before StreamOut returns, so the stream record and the
  // buffer can live on the stack. Without a control the result is an empty string.
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->StreamOut(SF_RTF | (bSelection ? SFF_SELECTION : 0), es);
  return CStringA(out.data(), static_cast<int>(out.size()));
}

void CTextReserve::SetRtf(const CStringA& rtf, BOOL bSelection) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  TTextMemoryStream s;
  s.pData = reinterpret_cast<const BYTE*>(rtf.GetString());
  s.nSize = static_cast<size_t>(rtf.GetLength());
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&s), 0, &TextStreamRead};
  // Without SFF_SELECTION the RTF replaces the whole content; with it, just the selection.
  m_pEdit->StreamIn(SF_RTF | (bSelection ? SFF_SELECTION : 0), es);
}

CString CTextReserve::GetText() const { return m_pEdit && m_pEdit->m_hWnd ? m_pEdit->GetTextUnicode() : CString(); }

// ---- formats ----

DWORD CTextReserve::GetSelectionFormat(CHARFORMAT& cf) const {
  cf = NewCharFormat(0);
  // The mask returned names the attributes that are the same all through the selection, and
  // callers test its bits before they trust a field. It is 0 without a control, so each attribute
  // then reads as mixed.
  return m_pEdit && m_pEdit->m_hWnd ? m_pEdit->GetSelectionCharFormat(cf) : 0;
}

DWORD CTextReserve::GetDefaultFormat(CHARFORMAT& cf) const {
  cf = NewCharFormat(0);
  return m_pEdit && m_pEdit->m_hWnd ? m_pEdit->GetDefaultCharFormat(cf) : 0;
}

CString CTextReserve::GetSelectionFaceName() const {
  CHARFORMAT cf;
  // Several faces in one selection give an empty name.
  if (!(GetSelectionFormat(cf) & CFM_FACE)) return CString();
  return CString(cf.szFaceName);
}

int CTextReserve::GetSelectionColorCode() const {
  CHARFORMAT cf;
  // Mixed colours give -1. A single colour gives the index of the first standard colour with the
  // same RGB value, or the last colour used when none matches or the text has the automatic
  // colour.
  if (!(GetSelectionFormat(cf) & CFM_COLOR)) return -1;
  for (int i = 0; i < kTextStandardColours; ++i)
    if ((GetStandardColor(i) & 0xFFFFFF) == (cf.crTextColor & 0xFFFFFF) && !(cf.dwEffects & CFE_AUTOCOLOR)) return i;
  return m_LastTextColor;
}

void CTextReserve::SetFaceName(const CString& strFace, BOOL bSelection) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  // The record is replaced as a whole, so after any of these setters m_CharFormat describes just
  // the attribute applied last and not the full format.
  m_CharFormat = NewCharFormat(CFM_FACE);
  CopyFace(m_CharFormat, strFace);
  if (bSelection) m_pEdit->SetSelectionCharFormat(m_CharFormat);
  else m_pEdit->SetDefaultCharFormat(m_CharFormat);
}

void CTextReserve::SetFontSize(int nPoints, BOOL bSelection) {
  if (!m_pEdit || !m_pEdit->m_hWnd || nPoints <= 0) return;
  m_CharFormat = NewCharFormat(CFM_SIZE);
  // The control measures heights in twips, twenty to a point: 10 points are 200.
  m_CharFormat.yHeight = nPoints * 20;
  if (bSelection) m_pEdit->SetSelectionCharFormat(m_CharFormat);
  else m_pEdit->SetDefaultCharFormat(m_CharFormat);
}

void CTextReserve::SetTextColor(int nColorCode) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  m_CharFormat = NewCharFormat(CFM_COLOR);
  m_CharFormat.crTextColor = GetStandardColor(nColorCode) & 0xFFFFFF;
  m_pEdit->SetSelectionCharFormat(m_CharFormat);
}

void CTextReserve::SetEffect(DWORD dwMask, BOOL bOn) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  m_CharFormat = NewCharFormat(dwMask);
  // For bold, italic and underline the mask bit and the effect bit have the same value, so the
  // mask can be used for both. An effect that is masked but not set is switched off.
  m_CharFormat.dwEffects = bOn ? dwMask : 0;
  m_pEdit->SetSelectionCharFormat(m_CharFormat);
}

void CTextReserve::ClearBoldItalic() {
  SetEffect(CFM_BOLD | CFM_ITALIC, FALSE);
  m_bLastCharBold = m_bLastCharItalic = m_bLastCharUnderlined = FALSE;
}

void CTextReserve::ToggleEffect(DWORD dwMask) {
  CHARFORMAT cf;
  // For a half bold selection CFM_BOLD is missing from this mask, so the first call makes all of
  // it bold and a second call clears it.
  const DWORD mask = GetSelectionFormat(cf);
  // A mixed selection becomes all set; a uniform one flips.
  const BOOL on = (mask & dwMask) ? !(cf.dwEffects & dwMask) : TRUE;
  SetEffect(dwMask, on);
}

void CTextReserve::SetAlignment(WORD wAlignment) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  m_ParaFormat = PARAFORMAT2{};
  m_ParaFormat.cbSize = sizeof(m_ParaFormat);
  // With this mask the control leaves indents, tabs and numbering alone.
  m_ParaFormat.dwMask = PFM_ALIGNMENT;
  m_ParaFormat.wAlignment = wAlignment;
  m_pEdit->SetParaFormat(m_ParaFormat);
}

void CTextReserve::ApplyStyleDescriptor(const CStyleDescriptor& style) {
  // These calls format the selection, or the insertion point when nothing is selected, so text
  // inserted right afterwards takes the style.
  SetEffect(CFM_BOLD, style.m_bBold);
  SetEffect(CFM_ITALIC, style.m_bItalic);
  SetEffect(CFM_UNDERLINE, style.m_bUnderlined);
  m_bLastCharBold = style.m_bBold;
  m_bLastCharItalic = style.m_bItalic;
  SetFaceName(style.m_strFontName, TRUE);
  SetFontSize(style.m_nFontSize, TRUE);
  SetTextColor(style.m_nFontColor);
}

void CTextReserve::SetBackground(int nColorCode, BOOL bTransparent) {
  // Both values are recorded even without a control window, and EnsureControlParent hands them to
  // the control it makes later.
  m_BkColor = nColorCode;
  m_bTransparent = bTransparent;
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->SetBackgroundColor(bTransparent, GetStandardColor(nColorCode) & 0xFFFFFF);
}

// ---- framework slots ----

BOOL CTextReserve::InitReserve() {
  if (m_nCreatingCommand == ID_ILLUSTRATION_TEXT) BuildText(nullptr);
  return TRUE;
}

void CTextReserve::OnStudiableReplaced(const CStudiableRef*, CKXObject*) { InitReserve(); }

BOOL CTextReserve::PublishesResults() const { return m_nCreatingCommand == 33000 || m_nCreatingCommand == 33013; }

BOOL CTextReserve::HasTextSelection() const {
  if (!m_pEdit || !m_pEdit->m_hWnd) return FALSE;
  LONG s = 0, e = 0;
  m_pEdit->GetSel(s, e);
  return s != e;
}

BOOL CTextReserve::CanUndo() const { return m_pEdit && m_pEdit->m_hWnd && m_pEdit->CanUndo(); }

// Asking for CF_TEXT covers Unicode text as well, because Windows converts between the two formats
// on request.
BOOL CTextReserve::CanPaste() const { return ::IsClipboardFormatAvailable(CF_TEXT); }

void CTextReserve::SelectAllText() {
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->SetSel(0, -1);
}

void CTextReserve::CopyText() {
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->Copy();
}

void CTextReserve::PasteText(BOOL bRelayout) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  m_pEdit->Paste();
  if (bRelayout) RequestTextResize();
}

void CTextReserve::ClearText() {
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->Clear();
}

void CTextReserve::UndoText() {
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->Undo();
}

CString CTextReserve::GetDescriptorText(const CDisplayedValueDescriptor& d) const {
  CString text;
  // A string id takes precedence over the stored name, which serves just the descriptors without
  // an id.
  if (d.m_nNameStringId > 0) text.LoadString(static_cast<UINT>(d.m_nNameStringId));
  else text = d.m_strName;
  return text;
}

void CTextReserve::BuildText(void*) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  if (m_bEditingBaseText) {
    // The user is typing the base text: it is kept, the declarations come back when they leave.
    if (m_pEdit->GetModify()) SaveBaseText();
    return;
  }
  // Starting again from the stored text keeps repeated builds from piling up: otherwise each one
  // would add the declarations after those already shown.
  if (KeepsBaseText()) RestoreBaseText();
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) {
    CDisplayedValueDescriptor* d = m_Descriptors[i];
    if (!d || !d->m_bVisible) continue;
    // The style has to be set before ReplaceSel puts the text in, as the inserted text takes the
    // format that stands at the insertion point.
    ApplyStyleDescriptor(d->m_Style);
    SetAlignment(d->m_Style.m_nHorzAlign == 2 ? PFA_CENTER : d->m_Style.m_nHorzAlign == 3 ? PFA_RIGHT : PFA_LEFT);
    m_pEdit->ReplaceSel(GetDescriptorText(*d));
  }
  if (m_ExternalDeclarations.GetSize() > 0) AppendExternalDeclarations();
}

// ---- external declarations ----

BOOL CTextReserve::KeepsBaseText() const {
  return m_nCreatingCommand == ID_ILLUSTRATION_TEXT && m_bExternalDeclarations;
}

CStringA CTextReserve::BaseTextRtf() const {
  const ULONGLONG n = m_BaseText.GetLength();
  std::vector<BYTE> bytes(static_cast<size_t>(n));
  // Reading moves the file position, which is why the const is cast away. The position is set to
  // the start first, so it does not matter where the last use left it.
  auto& memory = const_cast<CMemFile&>(m_BaseText);
  memory.SeekToBegin();
  if (n) memory.Read(bytes.data(), static_cast<UINT>(n));
  return CStringA(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(n));
}

void CTextReserve::SaveBaseText() {
  if (m_nCreatingCommand != ID_ILLUSTRATION_TEXT) return;
  // This flag says that a base text is stored. It is set here and nowhere for other creating
  // commands, so KeepsBaseText stays false for those frames.
  m_bExternalDeclarations = TRUE;
  const CStringA rtf = GetRtf();
  // Cutting the file to nothing first keeps the tail of a longer earlier text from staying behind
  // the new one.
  m_BaseText.SetLength(0);
  m_BaseText.SeekToBegin();
  if (rtf.GetLength() > 0) m_BaseText.Write(rtf.GetString(), static_cast<UINT>(rtf.GetLength()));
  m_BaseText.SeekToBegin();
}

void CTextReserve::RestoreBaseText() {
  if (!KeepsBaseText()) return;
  SetRtf(BaseTextRtf());
}

void CTextReserve::AppendText(const CString& strText) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  const LONG end = m_pEdit->GetTextLengthUnicode();
  m_pEdit->SetSel(end, end);
  // Plain text: whatever it holds is never read as rich text.
  m_pEdit->ReplaceSel(strText, FALSE);
  // Leaves the added text selected together with the character before it: with 12 characters
  // present the selection runs from 11 to the end. The next call moves to the end by itself, so it
  // does not overwrite this text.
  m_pEdit->SetSel(std::max<LONG>(end - 1, 0), -1);
}

void CTextReserve::AppendExternalDeclarations() {
  for (INT_PTR i = 0; i < m_ExternalDeclarations.GetSize(); ++i) {
    const CTextResExternalDeclaration* x = m_ExternalDeclarations[i];
    if (!x) continue;
    if (x->m_nKind == CTextResExternalDeclaration::kParameter) {
      // The kind decides the cast, so an object marked kParameter must really be a
      // CTextResExternalParameter.
      const auto* p = static_cast<const CTextResExternalParameter*>(x);
      AppendText(p->m_strName + u" = " + FormatNumberInUnitWithPrefs(p->m_dValue, p->m_strUnit) + u" " + p->m_strUnit + u"\n");
    } else if (x->m_nKind == CTextResExternalDeclaration::kTextBlock) {
      // A text block carries its text in the name field and gets no line break added, unlike a
      // parameter.
      AppendText(x->m_strName);
    }
  }
}

CTextResExternalParameter* CTextReserve::FindExternalParameter(const CString& strName) const {
  for (INT_PTR i = 0; i < m_ExternalDeclarations.GetSize(); ++i) {
    CTextResExternalDeclaration* x = m_ExternalDeclarations[i];
    // Names match whatever their case, so "Depth" and "DEPTH" are one parameter.
    if (x && x->m_nKind == CTextResExternalDeclaration::kParameter && x->m_strName.CompareNoCase(strName) == 0)
      return static_cast<CTextResExternalParameter*>(x);
  }
  return nullptr;
}

void CTextReserve::SetExternalParameter(const CString& strName, const CString& strUnit, double dValue) {
  // The base text is taken before the first declaration joins the list, while the control does not
  // show any yet.
  if (!m_bExternalDeclarations) SaveBaseText();
  CTextResExternalParameter* p = FindExternalParameter(strName);
  if (!p) {
    p = new CTextResExternalParameter;
    m_ExternalDeclarations.Add(p);
  }
  // A known parameter is updated in place and keeps its position in the list, with the latest
  // spelling of its name. The control shows the change after the next BuildText.
  p->m_strName = strName;
  p->m_dValue = dValue;
  p->m_strUnit = strUnit;
}

void CTextReserve::AddExternalTextBlock(const CString& strText) {
  if (!m_bExternalDeclarations) SaveBaseText();
  // Blocks are not matched against earlier ones: adding the same text twice shows it twice.
  m_ExternalDeclarations.Add(new CTextResExternalTextBloc(strText));
}

int CTextReserve::RequestTextResize() {
  // An empty text makes no request, so the frame keeps its size; 0 tells the caller so.
  if (!m_pEdit || !m_pEdit->m_hWnd || m_pEdit->GetTextLengthUnicode() == 0) return 0;
  EnsureControlParent();
  const DWORD previous = m_pEdit->GetEventMask();
  // The control sends its size request just when this bit is in the mask. It is set for this one
  // call, so that ordinary typing does not resize the frame.
  m_pEdit->SetEventMask(previous | ENM_REQUESTRESIZE);
  const BOOL showForRequest = !InPlaceEditingAllowed();
  // Where editing in place is not allowed the window is shown for the length of the request and
  // hidden again afterwards.
  if (showForRequest) m_pEdit->ShowWindow(SW_SHOW);
  // The editor stands where the frame is, whatever moved the frame since: the size it asks is laid
  // at the frame's place.
  m_pEdit->MoveWindow(ControlRect());
  m_pEdit->RequestResize();
  if (showForRequest) m_pEdit->ShowWindow(SW_HIDE);
  m_pEdit->SetEventMask(previous);
  return 1;
}

void CTextReserve::OnRequestResize(const CRect& rect) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  CRect now;
  m_pEdit->GetWindowRect(&now);
  // The rectangle was in screen coordinates, while MoveWindow expects those of the parent.
  if (CWnd* parent = m_pEdit->GetParent()) parent->ScreenToClient(&now);
  // The control keeps its corner and takes just the width and height asked for.
  m_pEdit->MoveWindow(now.left, now.top, rect.Width(), rect.Height());
  CRect page = m_pView ? DocWindows().ClientToPageRect(m_pView, rect) : rect;
  page.InflateRect(kInnerMargin, kInnerMargin);
  // The frame grows to the right and downwards, its corner fixed: with a minimum width of 50, a
  // left of 10 and a right of 40, the right becomes 60.
  if (page.Width() < GetMinWidth()) page.right = page.left + GetMinWidth();
  if (page.Height() < GetMinHeight()) page.bottom = page.top + GetMinHeight();
  ResizeToContent(page);
}

void CTextReserve::OnRescaled() {
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->MoveWindow(ControlRect());
}

void CTextReserve::Activate(int nState) {
  // Must precede the placing and the focus below, which need the control to be a child of the
  // view.
  EnsureControlParent();
  CRectReserve::Activate(nState);
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  m_pEdit->MoveWindow(ControlRect());
  m_pEdit->ShowOwnerNumber(TRUE);
  if (InPlaceEditingAllowed() && m_pView) {
    if (KeepsBaseText() && !m_bEditingBaseText) {
      // The user edits their own text; the declarations are not theirs to type over.
      const BOOL modified = m_pEdit->GetModify();
      RestoreBaseText();
      m_pEdit->SetModify(modified);
      // While this is set BuildText leaves the control's content alone, so a rebuild during
      // editing does not bring the declarations back.
      m_bEditingBaseText = TRUE;
    }
    m_pEdit->ShowWindow(SW_SHOW);
    m_pEdit->SetFocus();
  }
}

int CTextReserve::Deactivate() {
  if (m_pEdit && m_pEdit->m_hWnd) {
    const BOOL editedBase = m_bEditingBaseText;
    const BOOL modified = m_pEdit->GetModify();
    // Cleared before BuildText, which would otherwise take its early return and leave the
    // declarations out. The modified mark is read beforehand, since the rebuild can change it.
    m_bEditingBaseText = FALSE;
    if (editedBase) {
      // What was typed becomes the base text; the declarations follow it again.
      if (modified) SaveBaseText();
      BuildText(nullptr);
    }
    if (modified && m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
    // The edit has been passed on to the document, so the next activation starts counting from a
    // clean mark.
    m_pEdit->SetModify(FALSE);
    m_pEdit->ShowWindow(SW_HIDE);
    m_pEdit->ShowOwnerNumber(FALSE);
  }
  if (m_pMenu) m_pMenu->DestroyAll();
  m_bActive = FALSE;
  // Another frame may already have become the current one; its place is not cleared.
  if (m_pView && DocWindows().GetCurrentReserve(m_pView) == this) DocWindows().SetCurrentReserve(m_pView, nullptr);
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return 0;
}

// ---- drawing ----

void CTextReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC || !m_pEdit || !m_pEdit->m_hWnd) return;
  CRect frame(left, top, right, bottom);
  CRect inner = frame;
  inner.DeflateRect(kInnerMargin, kInnerMargin);
  // Laid out from the frame's own corner, fifteen twips a pixel: far down a long document the page's
  // twips are past a LONG.
  auto twips = [](int v) { return SaturatedLong(std::clamp(v * (1440.0 / 96.0), -2147483647.0, 2147483647.0)); };
  // Taken from the screen size before any scaling for the printer, because twips are the same
  // length on each device: 200 by 100 pixels are 3000 by 1500 twips.
  RECT rcTwips{0, 0, twips(inner.Width()), twips(inner.Height())};
  const int saved = pDC->SaveDC();
  const BOOL printing = pDC->IsPrinting();
  if (printing) {
    if (!m_bPrintable) {
      pDC->RestoreDC(saved);
      return;
    }
    // Page units are 96 to the inch, so a 600 dpi printer scales by 6.25 and a frame 100 wide
    // prints 625 dots wide.
    const double sx = pDC->GetDeviceCaps(LOGPIXELSX) / 96.0, sy = pDC->GetDeviceCaps(LOGPIXELSY) / 96.0;
    frame = CRect(SaturatedCoordinate(frame.left * sx), SaturatedCoordinate(frame.top * sy),
                  SaturatedCoordinate(frame.right * sx), SaturatedCoordinate(frame.bottom * sy));
    inner = frame;
    inner.DeflateRect(SaturatedLong(kInnerMargin * sx), SaturatedLong(kInnerMargin * sy));
  }
  // Filled before the clipping below, so the background covers the margin as well as the text
  // area.
  if (!m_bTransparent) pDC->FillSolidRect(&frame, GetStandardColor(m_BkColor));
  if (m_bActive && InPlaceEditingAllowed() && !printing && m_pView) {
    // During editing the control window paints the text itself; drawing it here too would show it
    // twice.
    m_pEdit->Invalidate();
    pDC->RestoreDC(saved);
    return;
  }
  pDC->SetBkMode(TRANSPARENT);
  // The clip comes before the origin is moved, as the rectangle is given in the coordinates that
  // hold until then.
  pDC->IntersectClipRect(&inner);
  if (!m_bTransparent) pDC->SetBkColor(GetStandardColor(m_BkColor));
  // The layout rectangle begins at 0,0; moving the origin puts that point on the inner corner.
  pDC->OffsetWindowOrg(-inner.left, -inner.top);
  FORMATRANGE fr{};
  fr.hdc = fr.hdcTarget = pDC->GetSafeHdc();
  fr.rc = fr.rcPage = rcTwips;
  fr.chrg = CHARRANGE{0, -1};
  // A null range makes the control drop the layout it cached for a device, here one from earlier
  // and after the drawing the one just used.
  m_pEdit->FormatRange(nullptr, FALSE);
  const long drawn = m_pEdit->FormatRange(&fr, TRUE);
  m_pEdit->FormatRange(nullptr, FALSE);
  pDC->RestoreDC(saved);
  if (!printing) {
    const int length = m_pEdit->GetTextLengthUnicode();
    // The range call returns where the text that fits ends. If 320 of 500 characters fit, an icon
    // in the lower right corner shows that there is more; printouts go without it.
    if (drawn > 0 && drawn < length) {
      if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kTextOverflowIcon)))
        pDC->DrawIcon(right - 15, bottom - 9, icon);
    }
  }
}

// ---- clipboard ----

BOOL CTextReserve::AddClipboardFormats(COleDataSource* pSource) {
  if (!pSource) return FALSE;
  // The chunks of the archive form carry the RTF; the clipboard takes their bytes joined.
  const CStringA rtf = GetRtf();
  HGLOBAL hRtf = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(rtf.GetLength()));
  if (!hRtf) return FALSE;
  std::memcpy(GlobalLock(hRtf), rtf.GetString(), static_cast<size_t>(rtf.GetLength()));
  GlobalUnlock(hRtf);
  static const UINT rtfFormat = ::RegisterClipboardFormat(u"Rich Text Format");
  // From here the data source owns the memory, so it must not be freed or changed in this method.
  pSource->CacheGlobalData(static_cast<CLIPFORMAT>(rtfFormat), hRtf);
  const CString text = GetClipboardText();
  // One more character for the terminating zero: 5 characters take 12 bytes.
  const SIZE_T bytes = (static_cast<SIZE_T>(text.GetLength()) + 1) * sizeof(WCHAR);
  HGLOBAL hText = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!hText) return FALSE;
  std::copy_n(text.GetString(), text.GetLength() + 1, static_cast<WCHAR*>(GlobalLock(hText)));
  GlobalUnlock(hText);
  pSource->CacheGlobalData(CF_UNICODETEXT, hText);
  return TRUE;
}

CString CTextReserve::GetClipboardText() const {
  CString text = GetText();
  // Expects paragraphs that end in a lone carriage return and gives them the pair that Windows
  // text on the clipboard uses.
  text.Replace(u"\r", u"\r\n");
  return text;
}

// ---- settings ----

BOOL CTextReserve::ExchangeSettings(CSettingsExchange& x) {
  // Without the border's settings the text's own still count.
  CRectReserve::ExchangeSettings(x);
  if (!x.Has(u"m_BkColor")) return FALSE;
  // Loaded into locals first, so that SetBackground can pass the values to the control along with
  // the fields.
  int background = m_BkColor;
  BOOL transparent = m_bTransparent;
  x.Colour(u"m_BkColor", background, 6, kMaxFrameColorIndex);
  x.Bool(u"m_bTransparent", transparent, 0);
  if (x.IsLoading()) SetBackground(background, transparent);
  // Visibility is stored under the descriptor's index, so a changed order would give a saved state
  // to another value. A null entry is passed over but still uses up its number.
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) {
    CString line;
    line.Format(u"Line %d", static_cast<int>(i));
    if (!m_Descriptors[i]) continue;
    if (x.IsSaving()) m_Descriptors[i]->SaveVisibility(x.Key(), line);
    else m_Descriptors[i]->LoadVisibility(x.Key(), line);
  }
  if (x.IsSaving()) {
    CHARFORMAT cf;
    // What is saved is the format at the selection, not the last one applied.
    GetSelectionFormat(cf);
    m_CharFormat = cf;
    ShellWriteProfileBinary(x.Key(), u"m_CharFormat", reinterpret_cast<const BYTE*>(&cf), sizeof(cf));
    return TRUE;
  }
  std::vector<BYTE> raw;
  // A record of another size is not ours to read.
  if (ShellGetProfileBinary(x.Key(), u"m_CharFormat", raw) && raw.size() == sizeof(CHARFORMAT)) {
    CHARFORMAT cf{};
    std::memcpy(&cf, raw.data(), sizeof(cf));
    // The stored bytes are not relied on for the size field or for the end of the face name; both
    // are set again before the control sees the record.
    cf.cbSize = sizeof(cf);
    cf.szFaceName[LF_FACESIZE_RICH - 1] = 0;
    m_CharFormat = cf;
    if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->SetSelectionCharFormat(cf);
  }
  return TRUE;
}
