// A named tree of attributes: an ordered list of attributes and an ordered list of owned
// sub-contexts, same-named ones told apart by instance numbers.
#pragma once

#include "Attribute.h"
#include "List.h"

// Holds attributes by value and sub-contexts by pointer in two separate lists, so one context can
// carry settings of its own and nested groups side by side. Callers either walk a list with a
// POSITION that the GetNext methods advance, or look an entry up by name, adding an instance
// number for a sub-context. Accessors come in const and non-const pairs, so a const tree hands out
// const entries.
class AMBRULE_API CRodizContext : public CRodizNamedCObject {
  DECLARE_SERIAL(CRodizContext)
 public:
  typedef CList<CRodizName, const CRodizName&> CNameList;

  CRodizContext();
  explicit CRodizContext(const CRodizName& name);
  CRodizContext(const CRodizContext& other);
  ~CRodizContext() override;
  virtual CRodizContext* Duplicate() const;
  // Virtual and taking the base type, so an assignment through a CRodizContext reference reaches
  // the override of a derived class.
  virtual CRodizContext& operator=(const CRodizContext& other);
  virtual void SetOptions(WORD wOptions);
  virtual void Clear();
  virtual BOOL Validate() const;
  virtual BOOL Validate(CRodizName& contextName, int& nInstance, CRodizName& attribName) const;
  void SetName(const CRodizName& name) override;
  void Serialize(CArchive& ar) override;
  void DestructiveCopy(CRodizContext& src);

  // attributes
  INT_PTR GetAttributeCount() const { return m_Attributes.GetCount(); }
  BOOL HasAttributes() const { return GetAttributeCount() > 0; }
  // Looks at both lists: a context without attributes but with one sub-context is not empty,
  // although HasAttributes is FALSE.
  BOOL IsEmpty() const { return m_Attributes.IsEmpty() && m_Contexts.IsEmpty(); }
  POSITION GetFirstAttributePosition() const { return m_Attributes.GetHeadPosition(); }
  // Returns a reference into the list and moves pos on, so pos must be non-null on entry; it
  // becomes null after the last attribute.
  CAttribute& GetNextAttribute(POSITION& pos) { return m_Attributes.GetNext(pos); }
  const CAttribute& GetNextAttribute(POSITION& pos) const { return m_Attributes.GetNext(pos); }
  POSITION Locate(const CRodizName& name) const;
  BOOL Exists(const CRodizName& name) const { return Locate(name) != nullptr; }
  BOOL Get(const CRodizName& name, CAttribute*& p);
  BOOL Get(const CRodizName& name, const CAttribute*& p) const;
  CAttribute& Get(const CRodizName& name);
  const CAttribute& Get(const CRodizName& name) const;
  // Chosen for any non-const context, even when the caller only reads; the const overload is the
  // one that simply forwards to Get.
  CAttribute& operator[](const CRodizName& name);
  const CAttribute& operator[](const CRodizName& name) const { return Get(name); }
  BOOL AddIfAbsent(const CRodizName& name);
  void Set(const CAttribute& attribute);
  BOOL AddAfter(const CRodizName& after, const CAttribute& attribute);
  void Remove(const CRodizName& name);
  void RemoveAllAttributes();
  void UpdateAttributeProperties(CAttribute::EACCESSED_MODE eAccess);

  // sub-contexts
  INT_PTR GetContextCount() const { return m_Contexts.GetCount(); }
  BOOL HasContexts() const { return GetContextCount() > 0; }
  POSITION GetFirstContextPosition() const;
  CRodizContext* GetNextContext(POSITION& pos);
  const CRodizContext* GetNextContext(POSITION& pos) const;
  int GetContextInstances(const CRodizName& name, BOOL bRenumber) const;
  // Passes FALSE for bRenumber, so a mere existence test asks for no renumbering.
  BOOL ContextExists(const CRodizName& name) const { return GetContextInstances(name, FALSE) != 0; }
  int GetContextInstance(const POSITION& pos) const;
  POSITION LocateContext(const CRodizName& name, int nInstance) const;
  CRodizContext& GetContext(const CRodizName& name, int nInstance);
  const CRodizContext& GetContext(const CRodizName& name, int nInstance) const;
  CRodizContext& operator()(const CRodizName& name, int nInstance) { return GetContext(name, nInstance); }
  const CRodizContext& operator()(const CRodizName& name, int nInstance) const { return GetContext(name, nInstance); }
  BOOL SetDefaultInstance(const CRodizName& name, int nInstance);
  BOOL AddContext(const CRodizContext& context);
  BOOL AddHeadContext(const CRodizContext& context);
  BOOL RemoveContext(const CRodizName& name, int nInstance);
  BOOL PruneContexts(const CNameList& keep);
  void RemoveAllContexts();

  // whole tree
  void SetProperty(CAttribute::EPROPERTY_MODES eMode) { m_eMode = eMode; }
  CAttribute::EPROPERTY_MODES GetProperty() const { return m_eMode; }
  int GetInstance() const { return m_nInstance; }
  int GetDefaultInstance() const { return m_nDefaultInstance; }
  WORD GetOptions() const { return m_wOptions; }
  void StripLanguageStrings();
  BOOL MergeContexts(const CRodizContext& src, BOOL bRecursive);
  BOOL Refresh(const CRodizContext& src);

 private:
  static CRodizName InstancePart(const CRodizName& name);
  void CopyFields(const CRodizContext& other);
  void SerializeAtDepth(CArchive& ar, int nDepth);

  // A new context starts as instance 1 with default instance 1, so 0, which callers may pass to
  // GetContext, is not the number of a fresh context.
  int m_nInstance = 1;
  int m_nDefaultInstance = 1;
  WORD m_wOptions = 0;
  // A new context counts as modified until told otherwise. SetProperty changes this field alone
  // and does not pass the mode on to attributes or sub-contexts.
  CAttribute::EPROPERTY_MODES m_eMode = CAttribute::PROPERTY_MODIFIED;
  CList<CAttribute, const CAttribute&> m_Attributes;
  // Raw owning pointers: a memberwise copy would leave two contexts owning the same children,
  // hence the hand-declared copy constructor, assignment and destructor.
  CList<CRodizContext*, CRodizContext*> m_Contexts;
};

AMBRULE_API CArchive& operator<<(CArchive& ar, CRodizContext& context);
AMBRULE_API CArchive& operator>>(CArchive& ar, CRodizContext& context);
AMBRULE_API void SerializeElements(CArchive& ar, CRodizContext* pItems, INT_PTR nCount);
// The overload for pointer elements keeps a list of sub-contexts from using the generic helper,
// which would archive the bare pointer bits.
AMBRULE_API void SerializeElements(CArchive& ar, CRodizContext** pItems, INT_PTR nCount);
AMBRULE_API void CopyElements(CRodizContext* pDest, const CRodizContext* pSrc, INT_PTR nCount);
AMBRULE_API void CopyElements(CRodizContext** pDest, CRodizContext* const* pSrc, INT_PTR nCount);
AMBRULE_API void DestructElements(CRodizContext** pItems, INT_PTR nCount);
