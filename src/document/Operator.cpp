/*
 * Gives operators their common ground: they read studiables from a document's bank and produce
 * result objects. Inputs are kept as bank ids and looked up at each use, while the results in
 * m_lstResults belong to the operator until RemoveResult lets go of one. m_aResultNames runs
 * beside the results by index, and Serialize stores ids and names but not the result objects.
 * BindDocument sets document and bank together, and lookups through the bound bank find nothing
 * without it. Two replaceable hooks connect operators to the rest of the program, and the
 * thumbnail methods draw previews of the first input.
 */
#include "Operator.h"

#include <algorithm>
#include <memory>

#include "Archive.h"
#include "BankItem.h"
#include "BinaryMatrix.h"
#include "DIB.h"
#include "Exceptions.h"
#include "GrainImages.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXObject.h"
#include "KXPalette.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "DocumentServices.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SeriesDrawing.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets objects of older schemas reach Serialize, which sorts them out; without
// it the archive would reject them first.
IMPLEMENT_SERIAL(COperator, CObject, COperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

IOperatorBindings g_noBindings;
// Null means that g_noBindings answers, so OperatorBindings can return a reference at any time.
IOperatorBindings* g_pBindings = nullptr;

}  // namespace

const CKXPalette* GetDocumentPhotoPalette(const CKXDocument* pDocument) {
  if (!pDocument) return nullptr;
  const CKXPaletteArray& a = pDocument->m_Palettes;
  int n = static_cast<int>(ShellGetProfileInt(u"Settings\\Palettes\\Default", u"Photo", 1));
  // An index outside the palettes falls back to 1, and if there is no palette 1 the result is
  // null. With 3 palettes a stored 7 gives palette 1; with a single palette it gives null.
  if (n < 0 || n >= a.GetSize()) n = 1;
  return n < a.GetSize() ? a.GetAt(n) : nullptr;
}

// Returns the earlier bindings so that a caller can put them back. The object is not owned here
// and must live as long as it is set; null restores the default.
IOperatorBindings* SetOperatorBindings(IOperatorBindings* pBindings) {
  IOperatorBindings* previous = g_pBindings;
  g_pBindings = pBindings;
  return previous;
}

IOperatorBindings& OperatorBindings() { return g_pBindings ? *g_pBindings : g_noBindings; }

namespace {
OperatorReplacementFn g_pfnReplacement = nullptr;
}  // namespace

OperatorReplacementFn SetOperatorReplacement(OperatorReplacementFn fn) {
  OperatorReplacementFn previous = g_pfnReplacement;
  g_pfnReplacement = fn;
  return previous;
}

EOperatorReplacement ReplaceOldOperator(const COperator& old, COperator*& pNew) {
  // Cleared first, so the caller finds null whenever no replacement was made. Without a hook every
  // operator counts as current.
  pNew = nullptr;
  return g_pfnReplacement ? g_pfnReplacement(old, pNew) : EOperatorReplacement::Current;
}

// ---- construction ----------------------------------------------------------------------------------

COperator::COperator() {
  m_aResultNames.SetSize(0, 0);
  // A new operator starts with the active document. One read from an archive is bound again at the
  // end of Serialize, to the document being loaded.
  BindDocument(OperatorBindings().GetActiveDocument());
}

COperator::COperator(UINT nInputId) : COperator() {
  // m_nInputId repeats the first entry of m_aInputIds; code that changes one must keep the other
  // in step, as Serialize and CopyInputsFrom do.
  m_nInputId = nInputId;
  m_aInputIds.Add(nInputId);
}

COperator::~COperator() {
  // A bank entry that took a result forgot it in RemoveResult before deleting it.
  DeleteAllObjects(m_lstResults);
}

void COperator::BindDocument(CKXDocument* pDocument) {
  m_pDocument = pDocument;
  // The bank is a member of the document, so both pointers go stale together when the document is
  // destroyed.
  m_pBank = pDocument ? &pDocument->m_Bank : nullptr;
}

// The class reference is written every time but read from documents above version 1 alone. Reading
// one where none was stored would put the rest of the archive out of step.
void COperator::SerializeOperatorBase(CArchive& ar) {
  // The caller has taken its own schema (GetObjectSchema) before: reading the class reference sets
  // the archive's object schema to the base's.
  if (ar.IsStoring() || GetArchiveDocumentVersion(ar) > 1) ar.SerializeClass(RUNTIME_CLASS(COperator));
  COperator::Serialize(ar);
}

void COperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_aInputIds.GetSize());
    for (INT_PTR i = 0; i < m_aInputIds.GetSize(); ++i) ar << static_cast<DWORD>(m_aInputIds[i]);
    const INT_PTR nResults = m_lstResults.GetSize();
    ar << static_cast<DWORD>(nResults);
    // As many names as results are written. Missing ones become empty strings, which NameResults
    // later takes as a request for an automatic name: 3 results with 1 name store that name and
    // two empty strings.
    for (INT_PTR i = 0; i < nResults; ++i) ar << (i < m_aResultNames.GetSize() ? m_aResultNames[i] : CString());
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  auto* pDocument = dynamic_cast<CKXDocument*>(ar.m_pDocument);
  const UINT nArchived = ar.GetObjectSchema();
  // Documents of format version 1 hold the first form whatever the class record says.
  const UINT nSchema = GetArchiveDocumentVersion(ar) >= 2 ? nArchived : 1;
  if (nSchema == 0 || nSchema > CURRENT_SCHEMA) AfxThrowArchiveException(CArchiveException::badSchema);
  DWORD nInputs = 0;
  ar >> nInputs;
  // Tested before the array is sized, so a damaged count cannot cause a huge allocation. The
  // product is formed in 64 bits: 0x40000001 * 4 would wrap to 4 in 32 bits and pass.
  ar.CheckRemaining(static_cast<ULONGLONG>(nInputs) * 4);
  m_aInputIds.SetSize(static_cast<INT_PTR>(nInputs));
  for (DWORD i = 0; i < nInputs; ++i) {
    DWORD id = 0;
    ar >> id;
    m_aInputIds[static_cast<INT_PTR>(i)] = id;
  }
  // With no inputs stored, m_nInputId keeps the value it had.
  if (nInputs > 0) m_nInputId = m_aInputIds[0];
  // Schema 1 holds the ids alone, 2 and 3 add the reserved bytes, and from 4 on the names stand
  // between the two. The names are appended, so the operator must be freshly made.
  if (nSchema > 3) {
    DWORD nNames = 0;
    ar >> nNames;
    // A string takes at least its one-byte length.
    ar.CheckRemaining(nNames);
    for (DWORD i = 0; i < nNames; ++i) {
      CString name;
      ar >> name;
      m_aResultNames.Add(name);
    }
  }
  if (nSchema > 1) model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
  BindDocument(pDocument);
  m_bReuseParameters = TRUE;
}

// ---- slots -----------------------------------------------------------------------------------------

void COperator::CopyInputsFrom(const COperator* pOther) {
  if (!pOther) return;
  // Results, names, document and the determined input type are not copied.
  m_nInputId = pOther->m_nInputId;
  m_aInputIds.Copy(pOther->m_aInputIds);
  m_bReuseParameters = pOther->m_bReuseParameters;
}

// Compares pointers, not contents. A null argument finds the first null entry, which
// DropRejectedResults uses.
INT_PTR COperator::FindResult(const CKXObject* pResult) const {
  for (INT_PTR i = 0; i < m_lstResults.GetSize(); ++i)
    if (m_lstResults[i] == pResult) return i;
  return -1;
}

// Does not delete the object: from here on it is the caller's. The name at the same index goes
// too, or the later results would take over their neighbours' names.
void COperator::RemoveResult(CKXObject* pResult) {
  const INT_PTR i = FindResult(pResult);
  if (i < 0) return;
  if (i < m_aResultNames.GetSize()) m_aResultNames.RemoveAt(i);
  m_lstResults.RemoveAt(i);
}

BOOL COperator::InitOperator(BOOL) { return TRUE; }
BOOL COperator::DefineOperator(CView*) { return TRUE; }

BOOL COperator::RunOperator() {
  m_lstResults.RemoveAll();
  return TRUE;
}

CString COperator::GetDescription(int, const CKXObject*) const { return LoadStringById(IDS_OPERATOR_UNKNOWN); }

// Builds the input's name, the separator and the description. An input that is no longer in the
// bank gives the general text for an unknown operator.
CString COperator::GetResultName(const CKXObject* pResult) const {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  return pInput->GetName() + GetNameSeparator() + GetDescription(2, pResult);
}

CString COperator::GetStoredResultName(const CKXObject* pResult) const {
  const INT_PTR i = FindResult(pResult);
  return i >= 0 && i < m_aResultNames.GetSize() ? m_aResultNames[i] : CString();
}

void COperator::NameResults() {
  const INT_PTR n = m_lstResults.GetSize();
  // The first naming stores empty strings, which mark the names as automatic, and gives the
  // results computed ones. When the counts match, a stored name wins and an empty one is computed
  // again.
  if (m_aResultNames.GetSize() == 0) {
    for (INT_PTR i = 0; i < n; ++i) {
      m_aResultNames.Add(CString());
      if (m_lstResults[i]) m_lstResults[i]->SetName(GetResultName(m_lstResults[i]));
    }
  } else if (m_aResultNames.GetSize() == n) {
    for (INT_PTR i = 0; i < n; ++i) {
      CKXObject* p = m_lstResults[i];
      if (!p) continue;
      p->SetName(m_aResultNames[i].IsEmpty() ? GetResultName(p) : m_aResultNames[i]);
    }
  }
  // Counts that differ: the names stay as they are.
}

// Swaps the text between the colon and the bracket, keeping one character after the colon and one
// before the bracket: "A: Old (2)" with description "New" gives "A: New (2)". The cut points
// assume a name that has both signs.
CString COperator::ReplaceDescriptionInName(const CString& strName, const CKXObject* pResult) const {
  const CString d = GetDescription(2, pResult);
  const int p = strName.Find(u'(');
  const int c = strName.Find(u':');
  // Mid and Left clamp their arguments to the string.
  const int nLength = strName.GetLength();
  const int nTailStart = std::clamp(p - 1, 0, nLength);
  const int nHead = std::clamp(c + 2, 0, nLength);
  return strName.Left(nHead) + d + strName.Mid(nTailStart);
}

int COperator::GetSnakes(CTypedPtrArray<CObArray, CSnake*>&) const { return -1; }

COperatorInteractiveHistoryData* COperator::CreateInteractiveHistoryData() const {
  // Allocated with new, so the caller has to delete it.
  return new COperatorInteractiveHistoryData;
}

BOOL COperator::AddDefaultStudyForResult(CView* pView, CKXObject* pResult, int nPosition) {
  OperatorBindings().AddDefaultStudy(pView, pResult, nPosition);
  return TRUE;
}

BOOL COperator::ExecuteModifyCommand(const CString&) { return FALSE; }

// ---- inputs ----------------------------------------------------------------------------------------

void COperator::DetermineInputType() {
  // Without an input id this throws. An id the bank does not know, or a studiable of another
  // class, leaves m_bInputTypeKnown unset, so the next call tries again.
  if (m_aInputIds.GetSize() == 0) AfxThrowInvalidArgException();
  const CKXObject* p = m_pBank ? m_pBank->FindStudiableById(static_cast<int>(m_aInputIds[0])) : nullptr;
  if (!p) return;
  // A binary image is a matrix too: it is asked first.
  if (dynamic_cast<const CBinaryMatrix*>(p)) {
    m_nInputType = OPERATOR_INPUT_BINARY;
  } else if (const auto* m = dynamic_cast<const CKXMatrix16*>(p)) {
    // The number of rows tells the two apart: a matrix with fewer than 2 is a profile.
    m_nInputType = m->GetNy() < 2 ? OPERATOR_INPUT_PROFILE : OPERATOR_INPUT_SURFACE;
  } else if (const auto* s = dynamic_cast<const CKXMatrix16Series*>(p)) {
    m_nInputType = s->GetReferenceNy() > 1 ? OPERATOR_INPUT_SURFACE_SERIES : OPERATOR_INPUT_PROFILE_SERIES;
  } else {
    return;
  }
  m_bInputTypeKnown = TRUE;
}

int COperator::GetInputStudiableType(const CBankList* pBank) const {
  if (!pBank || m_aInputIds.GetSize() == 0) return -1;
  const CKXObject* p = pBank->FindStudiableById(static_cast<int>(m_aInputIds[0]));
  return p ? p->GetStudiableType() : -1;
}

CBankItem* COperator::GetInputBankItem(int i) const {
  if (!m_pBank || i < 0 || i >= m_aInputIds.GetSize()) return nullptr;
  return m_pBank->FindItemById(static_cast<int>(m_aInputIds[i]));
}

// Null for a missing bank, an index out of range, an unknown id or an item without a studiable, so
// callers have one case to test.
CKXObject* COperator::GetInputStudiable(int i) const {
  const CBankItem* item = GetInputBankItem(i);
  return item ? item->m_pStudiable : nullptr;
}

BOOL COperator::GetInputAndDisplayCopy(CKXObject*& pInput, CKXObject*& pDisplay) {
  CBankItem* item = GetInputBankItem(0);
  int nCode = 0;
  pInput = item ? item->m_pStudiable : nullptr;
  pDisplay = item ? item->GetDisplayStudiable(FALSE, nCode) : nullptr;
  // On FALSE one of the two pointers may still be set, so callers must go by the return value.
  // Past this point an input id exists, and DetermineInputType does not throw for want of one.
  if (!pInput || !pDisplay) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  return TRUE;
}

// ---- results ---------------------------------------------------------------------------------------

void COperator::DropRejectedResults(BOOL bWarn) {
  // The index advances only past results that are kept, because a removal moves the next one into
  // the same place.
  for (INT_PTR i = 0; i < m_lstResults.GetSize();) {
    CKXObject* p = m_lstResults[i];
    if (p && p->IsValid(bWarn, CurrentComputationContext().GetMessageReceiver())) {
      ++i;
      continue;
    }
    RemoveResult(p);  // a null entry goes too: it is no result
    delete p;
  }
}

void COperator::SetResultName(CKXObject* pResult, BOOL bAutomatic, const CString& strName) {
  if (!pResult) return;
  CString text;
  if (!bAutomatic)
    text = strName;
  else
    text = IsAddonOperator() ? pResult->GetName() : GetResultName(pResult);
  pResult->SetName(text);
  // Brings a short name array up to the results before the entry is written. This may give the
  // other results their automatic names as well.
  if (m_aResultNames.GetSize() < m_lstResults.GetSize()) NameResults();
  // NameResults may have renamed it: the text asked for wins.
  pResult->SetName(text);
  const INT_PTR i = FindResult(pResult);
  if (i >= 0) {
    if (m_aResultNames.GetSize() <= i) m_aResultNames.SetSize(i + 1);
    // The given text is stored in the automatic case too; an empty one makes NameResults compute
    // the name anew.
    m_aResultNames[i] = strName;
  }
}

// ---- linked buttons --------------------------------------------------------------------------------

void COperator::AddLinkedButton(LONG nId) {
  // Each id is kept once, so a button is refreshed once and RemoveLinkedButton needs to erase a
  // single entry.
  if (std::find(m_lstLinkedButtons.begin(), m_lstLinkedButtons.end(), nId) == m_lstLinkedButtons.end())
    m_lstLinkedButtons.push_back(nId);
}

void COperator::RemoveLinkedButton(LONG nId) {
  auto it = std::find(m_lstLinkedButtons.begin(), m_lstLinkedButtons.end(), nId);
  if (it != m_lstLinkedButtons.end()) m_lstLinkedButtons.erase(it);
}

void COperator::RefreshLinkedButtons() {
  if (!m_pDocument) return;
  for (LONG nId : m_lstLinkedButtons) OperatorBindings().RefreshButtonFrame(m_pDocument, nId);
}

// ---- thumbnails ------------------------------------------------------------------------------------

namespace {

// Searches the bank passed in, not the operator's own, so a preview does not depend on the bound
// document.
const CKXObject* FirstInput(const COperator& op, const CBankList* pBank) {
  if (!pBank || op.m_aInputIds.GetSize() == 0) return nullptr;
  return pBank->FindStudiableById(static_cast<int>(op.m_aInputIds[0]));
}

}  // namespace

// The caller owns the returned image, or gets null when the surface cannot be drawn. pTwoHalfMask
// selects the split palette and pOwnMask the points painted in nNonMeasuredColor; either may be
// null.
CDIB* COperator::MakeTwoHalfSurfaceImage(const CKXMatrix16* pSurface, const CMask* pTwoHalfMask,
                                         const CMask* pOwnMask, const CKXPalette* pPalette,
                                         int nNonMeasuredColor) const {
  const CKXPalette* pPhoto = GetDocumentPhotoPalette(m_pDocument);
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(pSurface, prefs);
  double zoom[4];
  ResetZoomWindow(zoom);
  std::unique_ptr<CDIB> dib;
  if (pTwoHalfMask) {
    dib.reset(MakeSurfaceImageWithMask(&prefs, 1, 1, zoom, 0.0, 0.0, pSurface, pTwoHalfMask, MASK_NOT_MEASURED));
    if (!dib) return nullptr;
    // With a mask the colours are shared out, 125 from pPalette and 125 from the photo palette.
    // Together they make the 250 that pPalette fills alone in the other branch.
    ApplyPaletteToDIB(125, pPalette, dib.get(), 125, 0, 0);
    ApplyPaletteToDIB(125, pPhoto, dib.get(), 125, 125, 125);
  } else {
    dib.reset(MakeSurfaceImage(&prefs, 1, 1, zoom, 0.0, 0.0, pSurface));
    if (!dib) return nullptr;
    ApplyPaletteToDIB(250, pPalette, dib.get(), 250, 0, 0);
  }
  // Comes last, once the image has its palettes.
  if (pOwnMask) PaintNonMeasuredPoints(nNonMeasuredColor, dib.get(), pOwnMask);
  return dib.release();
}

CDIB* COperator::MakeProfileThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect, const CKXPalette*, int) {
  const auto* p = dynamic_cast<const CKXMatrix16*>(FirstInput(*this, pBank));
  if (!p || p->GetStudiableType() != STUDIABLE_PROFILE) return nullptr;
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(p, prefs);
  std::unique_ptr<CDIB> dib(
      MakeProfileImage(p, pDC, &prefs, rect.right - rect.left, rect.bottom - rect.top, 0, 6));
  if (!dib) return nullptr;
  // The combined image replaces the plain one, which reset frees. If combining fails, the plain
  // profile is still returned.
  if (const CMask* mask = GetPreviewMask())
    if (CDIB* combined = CloneDIB(mask, dib.get(), 10)) dib.reset(combined);
  return dib.release();
}

CDIB* COperator::MakeSurfaceThumbnail(CBankList* pBank, const RECT&, const CKXPalette* pPalette,
                                      int nNonMeasuredColor) {
  const auto* p = dynamic_cast<const CKXMatrix16*>(FirstInput(*this, pBank));
  if (!p || p->GetStudiableType() != STUDIABLE_SURFACE) return nullptr;
  // One mask serves both purposes. A surface without a mask takes the single-palette path and has
  // no points painted over.
  return MakeTwoHalfSurfaceImage(p, p->GetMask(), p->GetMask(), pPalette, nNonMeasuredColor);
}

CDIB* COperator::MakeSurfaceSeriesThumbnail(CBankList* pBank, int nMember, const RECT&, const CKXPalette* pPalette,
                                            int nNonMeasuredColor) {
  const auto* s = dynamic_cast<const CKXMatrix16Series*>(FirstInput(*this, pBank));
  if (!s || s->GetStudiableType() != STUDIABLE_SURFACE_SERIES) return nullptr;
  // The member index is checked here, and an empty slot in the series also gives null, so the
  // caller needs no test of its own.
  if (nMember < 0 || nMember >= s->GetMemberArraySize()) return nullptr;
  const CKXMatrix16* m = s->GetMember(nMember);
  if (!m) return nullptr;
  return MakeTwoHalfSurfaceImage(m, m->GetMask(), m->GetMask(), pPalette, nNonMeasuredColor);
}

CDIB* COperator::MakeProfileSeriesThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect) {
  auto* s = dynamic_cast<CKXMatrix16Series*>(const_cast<CKXObject*>(FirstInput(*this, pBank)));
  if (!s || s->GetStudiableType() != STUDIABLE_PROFILE_SERIES) return nullptr;
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(s, prefs);
  // release passes the image to the caller, who must delete it as with the other thumbnails.
  return DrawSeriesPreview(s, pDC, &prefs, 4, 6, rect.left, rect.top, rect.right, rect.bottom).release();
}

CDIB* COperator::MakeBinaryThumbnail(CBankList* pBank, const RECT& rect) {
  // The class alone decides here, with no test of the studiable type. The image is scaled to the
  // size of the rectangle; its position plays no part.
  const auto* b = dynamic_cast<const CBinaryMatrix*>(FirstInput(*this, pBank));
  if (!b) return nullptr;
  return BuildScaledGrainImageDIB(0, b, rect.right - rect.left, rect.bottom - rect.top, 253, -1, 0);
}
