/*
 * Implements a tree of named contexts, each holding an ordered list of attributes and an ordered
 * list of sub-contexts that it owns. Access by name scans these lists and compares names by
 * instance, taking the first match. Sub-contexts of equal name are told apart by an instance
 * number starting at 1, and adding or removing one through this class renumbers its namesakes.
 * Copies are deep, merging adds what is missing, and refreshing updates just what is already
 * there. Operations on the whole tree call themselves on the sub-contexts.
 */
#include "RodizContext.h"

#include <memory>

#include "Archive.h"
#include "LogEvent.h"

IMPLEMENT_SERIAL(CRodizContext, CObject, 1)

namespace {

// Context images from other processes nest sub-contexts; their depth is bounded so that a hostile
// image cannot exhaust the stack.
const int kMaxContextDepth = 64;

void DebugLine(const char* pszMethod) {
  CDebugEvent ev("CRodizContext::", 6, pszMethod, 3);
  ev.endline();
}

template <class T>
void DebugLine(const char* pszMethod, const T& item) {
  CDebugEvent ev("CRodizContext::", 6, pszMethod, 3);
  ev << item;
  ev.endline();
}

}  // namespace

// Cuts a name that has both a UUID and a parent down to its instance, and leaves other names
// whole. Constructors and operator[] use it so that stored names do not carry a parent.
CRodizName CRodizContext::InstancePart(const CRodizName& name) {
  return name.HasUuid() && name.HasParent() ? name.GetInstance() : name;
}

CRodizContext::CRodizContext() = default;

CRodizContext::CRodizContext(const CRodizName& name) : CRodizNamedCObject(InstancePart(name)) {}

// Attributes are copied by value and sub-contexts are duplicated all the way down, so the two
// trees share no context.
CRodizContext::CRodizContext(const CRodizContext& other) : CRodizNamedCObject(other) {
  CopyFields(other);
  for (POSITION pos = other.m_Attributes.GetHeadPosition(); pos;) m_Attributes.AddTail(other.m_Attributes.GetNext(pos));
  for (POSITION pos = other.m_Contexts.GetHeadPosition(); pos;)
    m_Contexts.AddTail(other.m_Contexts.GetNext(pos)->Duplicate());
}

CRodizContext::~CRodizContext() { m_Contexts.RemoveAll(); }

// Covers the plain fields; name and lists are left to the callers. A new plain field belongs here,
// since the copy constructor, assignment and DestructiveCopy all depend on it.
void CRodizContext::CopyFields(const CRodizContext& other) {
  m_nInstance = other.m_nInstance;
  m_nDefaultInstance = other.m_nDefaultInstance;
  m_wOptions = other.m_wOptions;
  m_eMode = other.m_eMode;
}

// The caller owns the result.
CRodizContext* CRodizContext::Duplicate() const {
  DebugLine("Duplicate");
  return new CRodizContext(*this);
}

CRodizContext& CRodizContext::operator=(const CRodizContext& other) {
  if (this == &other) return *this;
  DebugLine("operator=");
  // copies first: the other context may be one of this context's own sub-contexts
  std::unique_ptr<CRodizContext> copy(new CRodizContext(other));
  // From here on the other context may already be deleted, if it was a sub-context of this one, so
  // the rest reads from the copy.
  m_Attributes.RemoveAll();
  m_Contexts.RemoveAll();
  m_Name = copy->m_Name;
  CopyFields(*copy);
  DestructiveCopy(*copy);
  return *this;
}

// Takes over the content of src: attributes are copied and then cleared there, while sub-context
// pointers move across without duplication. src keeps its name and fields but ends with empty
// lists. It must not lie inside this context, because the sub-contexts here are deleted before src
// is read; operator= meets this by passing a separate copy.
void CRodizContext::DestructiveCopy(CRodizContext& src) {
  if (&src == this) return;
  DebugLine("DestructiveCopy");
  m_Attributes.RemoveAll();
  m_Contexts.RemoveAll();
  m_Name = src.m_Name;
  CopyFields(src);
  for (POSITION pos = src.m_Attributes.GetHeadPosition(); pos;) m_Attributes.AddTail(src.m_Attributes.GetNext(pos));
  src.m_Attributes.RemoveAll();
  while (!src.m_Contexts.IsEmpty()) m_Contexts.AddTail(src.m_Contexts.RemoveHead());
}

// Takes the instance part unconditionally, whereas the constructor does so just for names with a
// UUID and a parent.
void CRodizContext::SetName(const CRodizName& name) { m_Name = name.GetInstance(); }

void CRodizContext::SetOptions(WORD wOptions) {
  DebugLine("SetOptions ", static_cast<int>(wOptions));
  m_wOptions = wOptions;
  // Reaches the sub-contexts present now; one added later keeps the options it came with.
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) m_Contexts.GetNext(pos)->SetOptions(wOptions);
}

// Name, instance numbers, options and mode survive; use assignment to replace those too.
void CRodizContext::Clear() {
  DebugLine("Clear");
  m_Attributes.RemoveAll();
  m_Contexts.RemoveAll();
}

BOOL CRodizContext::Validate() const {
  CRodizName contextName, attribName;
  int nInstance = 0;
  return Validate(contextName, nInstance, attribName);
}

// Checks a context's own attributes before its sub-contexts and stops at the first failure. The
// three output arguments then name the failing attribute and the context that directly holds it;
// on success they are left untouched.
BOOL CRodizContext::Validate(CRodizName& contextName, int& nInstance, CRodizName& attribName) const {
  DebugLine("Validate");
  for (POSITION pos = m_Attributes.GetHeadPosition(); pos;) {
    const CAttribute& a = m_Attributes.GetNext(pos);
    if (!a.Validate()) {
      attribName = a.CRodizNamedObject::GetName();
      contextName = m_Name;
      nInstance = m_nInstance;
      return FALSE;
    }
  }
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;)
    if (!m_Contexts.GetNext(pos)->Validate(contextName, nInstance, attribName)) return FALSE;
  return TRUE;
}

// ---- attributes ------------------------------------------------------------------------------------

POSITION CRodizContext::Locate(const CRodizName& name) const {
  for (POSITION pos = m_Attributes.GetHeadPosition(); pos;) {
    // GetNext moves pos on, so the position of the current item has to be kept for the result.
    POSITION cur = pos;
    if (m_Attributes.GetNext(pos).CRodizNamedObject::GetName().IsSameInstance(name)) return cur;
  }
  return nullptr;
}

// When the name is not found, p is left as it was, so test the result before using it.
BOOL CRodizContext::Get(const CRodizName& name, CAttribute*& p) {
  POSITION pos = Locate(name);
  if (!pos) return FALSE;
  p = &m_Attributes.GetAt(pos);
  return TRUE;
}

BOOL CRodizContext::Get(const CRodizName& name, const CAttribute*& p) const {
  POSITION pos = Locate(name);
  if (!pos) return FALSE;
  p = &m_Attributes.GetAt(pos);
  return TRUE;
}

// A failed lookup logs an error and returns one attribute shared by all failed lookups, so the
// result is meant for reading; operator[] is the way to create an attribute.
CAttribute& CRodizContext::Get(const CRodizName& name) {
  if (POSITION pos = Locate(name)) return m_Attributes.GetAt(pos);
  {
    CErrorEvent ev("CRodizContext::", "Get() failed to find attrib - ", 1274);
    ev << u" " << name;
    ev.endline();
  }
  static CAttribute* s_pEmpty = new CAttribute();
  return *s_pEmpty;
}

// Like the non-const overload, but a missing attribute is not logged.
const CAttribute& CRodizContext::Get(const CRodizName& name) const {
  if (POSITION pos = Locate(name)) return m_Attributes.GetAt(pos);
  static const CAttribute* s_pEmpty = new CAttribute();
  return *s_pEmpty;
}

// Finds or creates: a missing name is appended as an attribute of undefined property, so merely
// reading through this operator can enlarge the context.
CAttribute& CRodizContext::operator[](const CRodizName& name) {
  if (POSITION pos = Locate(name)) return m_Attributes.GetAt(pos);
  return m_Attributes.GetAt(m_Attributes.AddTail(
      CAttribute(CRodizAttribName(InstancePart(name)), CAttribute::PROPERTY_UNDEFINED)));
}

BOOL CRodizContext::AddIfAbsent(const CRodizName& name) {
  if (Locate(name)) return FALSE;
  (*this)[name];
  return TRUE;
}

// Replaces an attribute of the same name at its place in the list, or appends a copy. The appended
// copy loses its parent name; the caller's attribute is not changed.
void CRodizContext::Set(const CAttribute& attribute) {
  const CRodizName& name = attribute.CRodizNamedObject::GetName();
  if (POSITION pos = Locate(name)) {
    m_Attributes.GetAt(pos) = attribute;
    return;
  }
  POSITION pos = m_Attributes.AddTail(attribute);
  if (name.HasUuid() && name.HasParent()) m_Attributes.GetAt(pos).SetName(CRodizAttribName(name.GetInstance()));
}

// Does not look for an attribute of the same name, unlike Set. The caller has to rule out
// duplicates, since lookups see just the first.
BOOL CRodizContext::AddAfter(const CRodizName& after, const CAttribute& attribute) {
  POSITION pos = Locate(after);
  if (!pos) return FALSE;
  m_Attributes.InsertAfter(pos, attribute);
  return TRUE;
}

void CRodizContext::Remove(const CRodizName& name) {
  if (POSITION pos = Locate(name)) m_Attributes.RemoveAt(pos);
}

void CRodizContext::RemoveAllAttributes() {
  DebugLine("RemoveAllAttributes");
  m_Attributes.RemoveAll();
}

void CRodizContext::UpdateAttributeProperties(CAttribute::EACCESSED_MODE eAccess) {
  DebugLine("UpdateAttributeProperties ", static_cast<int>(eAccess));
  for (POSITION pos = m_Attributes.GetHeadPosition(); pos;) m_Attributes.GetNext(pos).UpdateProperty(eAccess);
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) m_Contexts.GetNext(pos)->UpdateAttributeProperties(eAccess);
}

// ---- sub-contexts ----------------------------------------------------------------------------------

POSITION CRodizContext::GetFirstContextPosition() const {
  DebugLine("GetFirstContextPosition");
  return m_Contexts.GetHeadPosition();
}

CRodizContext* CRodizContext::GetNextContext(POSITION& pos) {
  DebugLine("GetNextContext");
  return m_Contexts.GetNext(pos);
}

const CRodizContext* CRodizContext::GetNextContext(POSITION& pos) const {
  DebugLine("GetNextContext");
  return m_Contexts.GetNext(pos);
}

// Counts the sub-contexts of this name and, if asked, numbers them 1 to n in list order. After
// instance 2 of three is removed, the remaining 1 and 3 become 1 and 2. The method can be const
// because the list holds pointers and the numbers change in the contexts behind them.
int CRodizContext::GetContextInstances(const CRodizName& name, BOOL bRenumber) const {
  int n = 0;
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) {
    CRodizContext* p = m_Contexts.GetNext(pos);
    if (p->m_Name.IsSameInstance(name)) {
      ++n;
      if (bRenumber) p->m_nInstance = n;
    }
  }
  return n;
}

// Works out the number by counting namesakes up to the target, not from the stored m_nInstance. A
// null position gives 0; any other must come from this context's list.
int CRodizContext::GetContextInstance(const POSITION& target) const {
  DebugLine("GetContextInstance");
  if (!target) return 0;
  const CRodizName& name = m_Contexts.GetAt(target)->m_Name;
  int n = 0;
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    if (m_Contexts.GetNext(pos)->m_Name.IsSameInstance(name)) ++n;
    if (cur == target) break;
  }
  return n;
}

POSITION CRodizContext::LocateContext(const CRodizName& name, int nInstance) const {
  DebugLine("LocateContext ", name);
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    const CRodizContext* p = m_Contexts.GetNext(pos);
    if (!p->m_Name.IsSameInstance(name)) continue;
    // Instance 0 asks for the default one. If the default is 2 and instances 1, 2 and 3 exist, 0
    // finds the second.
    if (p->m_nInstance == (nInstance == 0 ? p->m_nDefaultInstance : nInstance)) return cur;
  }
  return nullptr;
}

// Creates the sub-context when the lookup fails. The new one gets the next number, not the
// requested one: with two present, asking for instance 7 adds instance 3. The reference stays
// owned by this context.
CRodizContext& CRodizContext::GetContext(const CRodizName& name, int nInstance) {
  DebugLine("GetContext ", name);
  if (POSITION pos = LocateContext(name, nInstance)) return *m_Contexts.GetAt(pos);
  CRodizContext* p = new CRodizContext(name);
  m_Contexts.AddTail(p);
  GetContextInstances(name, TRUE);
  return *p;
}

// Adds nothing when the lookup fails, but returns a shared empty context.
const CRodizContext& CRodizContext::GetContext(const CRodizName& name, int nInstance) const {
  DebugLine("GetContext");
  if (POSITION pos = LocateContext(name, nInstance)) return *m_Contexts.GetAt(pos);
  static const CRodizContext* s_pEmpty = new CRodizContext();
  return *s_pEmpty;
}

// The default is stored in each existing namesake, so a context added later does not receive it.
// The result is TRUE even when no name matches.
BOOL CRodizContext::SetDefaultInstance(const CRodizName& name, int nInstance) {
  DebugLine("SetDefaultInstance ", name);
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) {
    CRodizContext* p = m_Contexts.GetNext(pos);
    if (p->m_Name.IsSameInstance(name)) p->m_nDefaultInstance = nInstance;
  }
  return TRUE;
}

BOOL CRodizContext::AddContext(const CRodizContext& context) {
  DebugLine("AddContext ", context.m_Name);
  // Stores a duplicate, so the caller keeps its own context; the instance number copied with it is
  // overwritten by the renumbering below.
  m_Contexts.AddTail(context.Duplicate());
  GetContextInstances(context.m_Name, TRUE);
  return TRUE;
}

// The new context becomes instance 1 and its namesakes move up by one, so instance numbers noted
// earlier no longer fit.
BOOL CRodizContext::AddHeadContext(const CRodizContext& context) {
  DebugLine("AddHeadContext ", context.m_Name);
  m_Contexts.AddHead(context.Duplicate());
  GetContextInstances(context.m_Name, TRUE);
  return TRUE;
}

// The instance is compared literally; 0 does not stand for the default here as it does in
// LocateContext.
BOOL CRodizContext::RemoveContext(const CRodizName& name, int nInstance) {
  DebugLine("RemoveContext ", name);
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    CRodizContext* p = m_Contexts.GetNext(pos);
    if (p->m_Name.IsSameInstance(name) && p->m_nInstance == nInstance) {
      m_Contexts.RemoveAt(cur);  // the list's DestructElements deletes the context
      GetContextInstances(name, TRUE);
      return TRUE;
    }
  }
  return FALSE;
}

// Contexts of one name are kept or removed together, so the instance numbers of those that stay
// need no renumbering. An empty list removes all sub-contexts.
BOOL CRodizContext::PruneContexts(const CNameList& keep) {
  DebugLine("PruneContexts");
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    CRodizContext* p = m_Contexts.GetNext(pos);
    BOOL bKeep = FALSE;
    for (POSITION k = keep.GetHeadPosition(); k && !bKeep;) bKeep = p->m_Name.IsSameInstance(keep.GetNext(k));
    if (!bKeep) m_Contexts.RemoveAt(cur);  // deletes the context
  }
  return TRUE;
}

void CRodizContext::RemoveAllContexts() {
  DebugLine("RemoveAllContexts");
  m_Contexts.RemoveAll();  // DestructElements deletes each context
}

// ---- whole tree ------------------------------------------------------------------------------------

void CRodizContext::StripLanguageStrings() {
  m_Name.StripInstanceStrings();
  for (POSITION pos = m_Attributes.GetHeadPosition(); pos;) m_Attributes.GetNext(pos).StripLanguageStrings();
  for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) m_Contexts.GetNext(pos)->StripLanguageStrings();
}

// Attributes of src replace those of the same name. Sub-contexts are merged by name and instance
// when recursive, and otherwise appended: if both sides hold one context X, the recursive merge
// leaves one X, the other leaves two, numbered 1 and 2.
BOOL CRodizContext::MergeContexts(const CRodizContext& src, BOOL bRecursive) {
  DebugLine("MergeContexts");
  if (&src == this) return TRUE;
  for (POSITION pos = src.m_Attributes.GetHeadPosition(); pos;) Set(src.m_Attributes.GetNext(pos));
  for (POSITION pos = src.m_Contexts.GetHeadPosition(); pos;) {
    const CRodizContext* p = src.m_Contexts.GetNext(pos);
    if (bRecursive)
      GetContext(p->m_Name, p->m_nInstance).MergeContexts(*p, TRUE);
    else
      AddContext(*p);
  }
  return TRUE;
}

BOOL CRodizContext::Refresh(const CRodizContext& src) {
  DebugLine("Refresh");
  // Turns FALSE when src holds an attribute or a non-empty sub-context that has no counterpart
  // here, or when a nested refresh fails. Work goes on regardless, because the nested call stands
  // left of the && and so always runs; a FALSE result can thus come with some items updated.
  BOOL bResult = TRUE;
  for (POSITION pos = src.m_Attributes.GetHeadPosition(); pos;) {
    const CAttribute& a = src.m_Attributes.GetNext(pos);
    CAttribute* pMine = nullptr;
    if (Get(a.CRodizNamedObject::GetName(), pMine))
      bResult = pMine->Refresh(a) && bResult;
    else
      bResult = FALSE;
  }
  for (POSITION pos = src.m_Contexts.GetHeadPosition(); pos;) {
    const CRodizContext* p = src.m_Contexts.GetNext(pos);
    if (POSITION mine = LocateContext(p->m_Name, p->m_nInstance))
      bResult = m_Contexts.GetAt(mine)->Refresh(*p) && bResult;
    else if (!p->IsEmpty())
      bResult = FALSE;
  }
  return bResult;
}

void CRodizContext::Serialize(CArchive& ar) { SerializeAtDepth(ar, 0); }

void CRodizContext::SerializeAtDepth(CArchive& ar, int nDepth) {
  DebugLine("Serialize ", m_Name);
  m_Name.Serialize(ar);
  if (ar.IsStoring()) {
    // These writes and the reads further down define the image and must keep the same order.
    // m_wOptions is not part of it, so a loaded context keeps the options it had.
    ar << static_cast<LONG>(m_nInstance) << static_cast<LONG>(m_nDefaultInstance) << static_cast<LONG>(m_eMode);
    ar.WriteCount(static_cast<DWORD_PTR>(m_Attributes.GetCount()));
    for (POSITION pos = m_Attributes.GetHeadPosition(); pos;) m_Attributes.GetNext(pos).Serialize(ar, 15);
    ar.WriteCount(static_cast<DWORD_PTR>(m_Contexts.GetCount()));
    for (POSITION pos = m_Contexts.GetHeadPosition(); pos;) m_Contexts.GetNext(pos)->SerializeAtDepth(ar, nDepth + 1);
    return;
  }
  // The outermost context has depth 0, so one at depth 64 is still read and one at depth 65
  // throws.
  if (nDepth > kMaxContextDepth) AfxThrowArchiveException(CArchiveException::badIndex);
  LONG nInstance, nDefault, nMode;
  ar >> nInstance >> nDefault >> nMode;
  m_nInstance = nInstance;
  m_nDefaultInstance = nDefault;
  m_eMode = CAttribute::ReadPropertyMode(nMode);
  // Loading replaces the former content. If a later read throws, the context is left with the
  // items read so far.
  m_Attributes.RemoveAll();
  m_Contexts.RemoveAll();
  // an attribute image is at least its 2-byte selection word; a context at least 16 bytes
  const DWORD_PTR nAttributes = ar.ReadCountChecked(2);
  for (DWORD_PTR i = 0; i < nAttributes; ++i) {
    CAttribute a;
    a.Serialize(ar, 15);
    m_Attributes.AddTail(a);
  }
  const DWORD_PTR nContexts = ar.ReadCountChecked(16);
  for (DWORD_PTR i = 0; i < nContexts; ++i) {
    // The pointer owns the new context until its image is complete, so a throw at any depth frees
    // it; the list takes over afterwards. Instance numbers stay as read.
    auto p = std::make_unique<CRodizContext>();
    p->SerializeAtDepth(ar, nDepth + 1);
    m_Contexts.AddTail(p.release());
  }
}

CArchive& operator<<(CArchive& ar, CRodizContext& context) {
  context.Serialize(ar);
  return ar;
}

CArchive& operator>>(CArchive& ar, CRodizContext& context) {
  context.Serialize(ar);
  return ar;
}

void SerializeElements(CArchive& ar, CRodizContext* pItems, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pItems[i].Serialize(ar);
}

void SerializeElements(CArchive& ar, CRodizContext** pItems, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) {
    if (ar.IsLoading()) {
      auto p = std::make_unique<CRodizContext>();
      p->Serialize(ar);
      // The old item goes after its replacement has loaded, so a throw leaves the array as it was
      // at this index. Slots must be null or hold a context the array owns.
      delete pItems[i];
      pItems[i] = p.release();
    } else if (pItems[i]) {
      pItems[i]->Serialize(ar);
    }
  }
}

void CopyElements(CRodizContext* pDest, const CRodizContext* pSrc, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pDest[i] = pSrc[i];
}

void CopyElements(CRodizContext** pDest, CRodizContext* const* pSrc, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) {
    // Duplicating before the delete keeps the copy valid even when source and destination are the
    // same slot. Destination slots must be null or owned, since their old content is deleted.
    CRodizContext* pCopy = pSrc[i] ? pSrc[i]->Duplicate() : nullptr;
    delete pDest[i];
    pDest[i] = pCopy;
  }
}

// Makes collections of context pointers owners of what they point to: removing an element deletes
// its context and, through its destructor, the tree below. Clearing the pointer means a second
// call on the same slot does nothing.
void DestructElements(CRodizContext** pItems, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) {
    delete pItems[i];
    pItems[i] = nullptr;
  }
}
