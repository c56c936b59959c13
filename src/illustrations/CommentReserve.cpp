/*
 * Fills a rich edit control from the comment of a studiable and writes what the user typed back
 * into it. BuildCommentText carries text from the studiable to the control and StoreComment
 * carries it back, with the control's modify flag telling whether there is anything to take. The
 * control may also show external parameters and declarations, so m_bEditingComment marks the time
 * when it holds the header and comment alone. Activate sets that mark, and Deactivate stores the
 * text before clearing it. Loading an archive either keeps the text read by the base class or
 * rebuilds it from the studiable.
 */
#include "CommentReserve.h"

#include "Archive.h"
#include "BankItem.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "resource.h"

IMPLEMENT_SERIAL(CCommentReserve, CTextReserve, VERSIONABLE_SCHEMA | 10)

namespace {

CString CommentString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// The control's text with its paragraph ends as line feeds.
CString CommentPlainText(const CString& text) {
  // The pair must be replaced before the single "\r": "a\r\nb" then gives "a\nb", while the other
  // order would give two line feeds.
  CString s = text;
  s.Replace(u"\r\n", u"\n");
  s.Replace(u"\r", u"\n");
  return s;
}

}  // namespace

CCommentReserve::CCommentReserve() { InitComment(); }

CCommentReserve::CCommentReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CTextReserve(pView, rect, nBankPosition) {
  InitComment();
}

void CCommentReserve::InitComment() {
  m_nSettingsSectionId = IDS_COMMENT_SECTION;
  m_bZScale = FALSE;
}

CCommentReserve::~CCommentReserve() {
  // The studiable may have a new comment frame from now on.
  if (CKXObject* s = GetCommentStudiable()) s->m_nFlagWord = 1;
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->RemoveResultsOfOwner(m_nReserveId);
}

// Null without a document, so a caller that gets a studiable may use m_pDocument without testing
// it again.
CKXObject* CCommentReserve::GetCommentStudiable() const { return m_pDocument ? GetNodeStudiable() : nullptr; }

// The kind 4 results are counted in the document's manager, so the answer can be TRUE for a frame
// that has no declarations of its own.
BOOL CCommentReserve::HasMoreThanComment() const {
  const CResultManager* results = m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
  return m_ExternalDeclarations.GetSize() > 0 || (results && results->CountKind4Results() > 0);
}

BOOL CCommentReserve::InitReserve() {
  m_bAutoPlacement = TRUE;
  if (m_bEditingComment) {
    // Rebuilt while typed in: what was typed is kept, and the comment stays alone until the user leaves.
    StoreComment();
    // The store has to come first: this call empties the control and clears its modify flag, after
    // which the typed text could no longer be recovered.
    BuildCommentText(TRUE);
  } else {
    BuildCommentText();
  }
  return TRUE;
}

void CCommentReserve::BuildCommentText(BOOL bCommentOnly) {
  CKXObject* studiable = GetCommentStudiable();
  if (!studiable || !m_pEdit || !m_pEdit->m_hWnd) return;
  // Everything is selected and replaced by nothing; each later ReplaceSel then inserts at the
  // caret, so the parts follow one another in the order of the calls.
  m_pEdit->SetSel(0, -1);
  m_pEdit->ReplaceSel(u"", FALSE);
  SetAlignment(PFA_LEFT);
  SetEffect(CFM_BOLD, FALSE);
  SetFontSize(8, TRUE);
  SetFaceName(CommentString(IDS_FONT_FACE_FIXED), TRUE);

  const CString comment = studiable->GetComment();
  const CString header = CommentString(IDS_COMMENTS_HEADER);
  const CString none = CommentString(IDS_NO_COMMENT_FOR);
  if (comment.IsEmpty()) {
    m_pEdit->ReplaceSel(none + studiable->GetName(), FALSE);
  } else {
    // A stored comment that already begins with the header or with the placeholder gets no second
    // header.
    if (comment.Left(header.GetLength()) != header && comment.Left(none.GetLength()) != none) {
      m_pEdit->ReplaceSel(header + u"\n\n", FALSE);
      ClearBoldItalic();
    }
    m_pEdit->ReplaceSel(comment, FALSE);
    // The caret stands after the comment here. It is kept while the header is selected for bold
    // and put back afterwards, otherwise the next insertion would replace the header.
    LONG start = 0, end = 0;
    m_pEdit->GetSel(start, end);
    m_pEdit->SetSel(0, header.GetLength());
    if (GetText().Left(header.GetLength()) == header) ToggleEffect(CFM_BOLD);
    m_pEdit->SetSel(start, end);
    ClearBoldItalic();
  }

  if (!bCommentOnly) {
    CResultManager* results = m_pDocument->m_pResultManager.get();
    if (results && results->CountKind4Results() > 0) {
      SetEffect(CFM_BOLD, TRUE);
      m_pEdit->ReplaceSel(CString(u"\n\n") + CommentString(IDS_EXTERNAL_PARAMETERS) + u"\n\n", FALSE);
      ClearBoldItalic();
      POSITION pos = nullptr;
      while (CResultHolder* h = results->NextKind4Result(pos)) {
        m_pEdit->ReplaceSel(CString(u"\t") + h->m_strLabel + u"\t= " + FormatNumberWithPrefs(h->m_dValue) + u" " +
                                h->m_strUnit + u"\n",
                            FALSE);
        // A null position after a result means it was the last one. Calling again with null would
        // start from the first result, and the loop would not end.
        if (!pos) break;
      }
    }
    if (m_ExternalDeclarations.GetSize() > 0) AppendExternalDeclarations();
  }
  // The insertions above are not the user's typing: with the flag left set, StoreComment would
  // take them for it.
  m_pEdit->SetModify(FALSE);
  // The counterpart of the destructor, which sets this word to 1 when the frame goes.
  studiable->m_nFlagWord = 0;
}

BOOL CCommentReserve::IsDefaultText() const {
  const CKXObject* studiable = GetCommentStudiable();
  if (!studiable) return TRUE;
  CString text = CommentPlainText(GetText());
  // A closing paragraph end must not make the untouched placeholder look like a typed comment.
  text.TrimRight(u"\n");
  return text == CommentString(IDS_NO_COMMENT_FOR) + studiable->GetName();
}

void CCommentReserve::StoreComment() {
  CKXObject* studiable = GetCommentStudiable();
  if (!studiable || !m_pEdit || !m_pEdit->m_hWnd || !m_pEdit->GetModify()) return;
  // Showing more than the comment, the text is not the comment: only the header and comment alone
  // (while edited) are.
  if (!m_bEditingComment && HasMoreThanComment()) return;
  LONG start = 0, end = 0;
  m_pEdit->GetSel(start, end);
  // Stays empty when the placeholder is shown, so "No comment for" and the name are not stored as
  // a comment.
  CString comment;
  if (!IsDefaultText()) {
    comment = CommentPlainText(GetText());
    const CString header = CommentString(IDS_COMMENTS_HEADER);
    // The header is recognised whatever its case. TrimLeft then drops the blank lines after it,
    // and with them any white space the user typed before the first word.
    if (comment.Left(header.GetLength()).CompareNoCase(header) == 0) {
      comment = comment.Mid(header.GetLength());
      comment.TrimLeft();
    }
  }
  // An unchanged comment leaves the document's modified flag alone.
  if (comment != studiable->GetComment()) {
    studiable->SetComment(comment);
    if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  }
  m_pEdit->SetSel(start, end);
  m_pEdit->SetModify(FALSE);
}

void CCommentReserve::Activate(int nState) {
  CTextReserve::Activate(nState);
  // A frame already in editing is left as it is, since rebuilding it here would discard text not
  // yet stored.
  if (!m_pEdit || !m_pEdit->m_hWnd || !InPlaceEditingAllowed() || !m_pView || m_bEditingComment) return;
  // The user edits the comment alone; parameters and declarations come back when they leave.
  if (HasMoreThanComment()) BuildCommentText(TRUE);
  m_bEditingComment = TRUE;
}

int CCommentReserve::Deactivate() {
  // Must run while m_bEditingComment is still set: once it is cleared, StoreComment refuses a
  // frame that has parameters or declarations, and the rebuild below would lose the typing.
  StoreComment();
  const BOOL editing = m_bEditingComment;
  m_bEditingComment = FALSE;
  if (editing && HasMoreThanComment()) BuildCommentText();
  return CTextReserve::Deactivate();
}

// ---- archive ----

void CCommentReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // What is being typed goes into the studiable (a loaded frame builds its text from it again);
    // the user goes on typing.
    if (m_bEditingComment) StoreComment();
    ar.SerializeClass(RUNTIME_CLASS(CTextReserve));
    CTextReserve::Serialize(ar);
    ar << static_cast<LONG>(IsDefaultText() ? 1 : 0);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  // Format versions 0 and 1 have no schema and no base class tag for this frame: the schema stays
  // 1 and the base is read directly.
  const int version = ArchiveFormatVersion(ar);
  UINT schema = 1;
  if (version >= 2 || version < 0) {
    schema = ar.GetObjectSchema();
    // An archive that gives no schema number is read with the current layout.
    if (schema == static_cast<UINT>(-1)) schema = kSchema;
  }
  // Later schemas read as schema 10.
  if (schema < 1) AfxThrowArchiveException(CArchiveException::badSchema);
  if (version >= 2 || version < 0) ar.SerializeClass(RUNTIME_CLASS(CTextReserve));
  CTextReserve::Serialize(ar);
  LONG bankId = 0;
  BOOL defaultText = FALSE;
  // What follows the base depends on the schema: schema 2 has the bank id and 64 bytes, schema 5
  // the id, the flag and 60 bytes, schema 10 the flag and 64 bytes. Reading another size would
  // shift everything after this frame.
  if (schema < 10) ar >> bankId;
  if (schema >= 3) defaultText = ReadFlag(ar);
  if (schema == 2 || schema >= 10) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  else if (schema >= 3) model_archive::SkipBytes(ar, 60, CArchiveException::endOfFile);
  m_bEditingComment = FALSE;
  if (schema < 10) {
    // The first bank item with that id; none leaves the frame unbound.
    m_nBankPosition = -1;
    if (m_pDocument) {
      int index = 0;
      for (POSITION pos = m_pDocument->m_Bank.GetHeadPosition(); pos; ++index)
        if (m_pDocument->m_Bank.GetNext(pos)->m_nId == bankId) {
          m_nBankPosition = index;
          break;
        }
    }
  }
  // In any open mode but these three, the text is built anew from the studiable even when the
  // archive does not mark it as the default text.
  const BOOL substituted = m_pDocument && m_pDocument->m_nOpenMode != OPEN_PLAIN &&
                           m_pDocument->m_nOpenMode != OPEN_FILE && m_pDocument->m_nOpenMode != OPEN_MERGE;
  // Without its studiable the frame keeps the text it had: there is nothing to build it from.
  if ((substituted || defaultText) && GetCommentStudiable()) {
    if (m_pEdit && m_pEdit->m_hWnd) {
      m_pEdit->SetSel(0, -1);
      m_pEdit->ReplaceSel(u"", FALSE);
    }
    BuildCommentText();
  }
}
