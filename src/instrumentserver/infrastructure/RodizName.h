// Hierarchical names of the instrument server: a level identified by a UUID and/or an instance
// string in a language, with an owned type chain and an owned parent chain.
#pragma once

#include <cstddef>

#include "Object.h"
#include "Uuid.h"

// Needed ahead of its definition because the base class holds and returns pointers and references
// to this class derived from it.
class CRodizTemplateName;

// One level of a name plus the chains it owns. Type and parent are private deep copies, so
// changing a name never affects the one it was built from, and copying costs as much as the whole
// chains. References and pointers from GetType, GetParent and the direct accessors point into this
// name and may dangle once it is assigned, reloaded, given a new type or parent, or destroyed.
class AMBRULE_API CRodizName {
 public:
  // The value is archived in one byte and read back as signed, so a new kind must stay within -128
  // to 127, and existing values must not be renumbered if stored names are to keep their kind.
  enum { KIND_NAME = 0, KIND_TEMPLATE = 1, KIND_OBJECT = 2, KIND_OP = 3, KIND_ATTRIB = 4 };

  CRodizName();
  CRodizName(const CString& strText, WORD wLanguage);  // parses the "/"-separated form
  // From here on the text is the bare instance string, unlike the parsed form above: "/A.B" would
  // become an instance with exactly these four characters.
  CRodizName(const CString& strText, WORD wLanguage, const CRodizTemplateName& type);
  CRodizName(const CString& strText, WORD wLanguage, const CRodizTemplateName& type,
             const CRodizName& parent);
  explicit CRodizName(const CUuid& uuid);
  CRodizName(const CUuid& uuid, const CRodizTemplateName& type);
  // Stores the parent as given, even a null one, in which case HasParent still answers FALSE.
  CRodizName(const CUuid& uuid, const CRodizTemplateName& type, const CRodizName& parent);
  CRodizName(const CRodizName& other);

  virtual ~CRodizName();
  virtual void Serialize(CArchive& ar);
  // This base version copies the source's kind. The derived kinds override it to restore their
  // own, so assigning through a CRodizName reference leaves the target a template, object, op or
  // attrib name as it was.
  virtual CRodizName& operator=(const CRodizName& other);

  static void* operator new(std::size_t n);
  static void operator delete(void* p);

  // Full equality over instance and parents. The kind is not compared, so an object name can equal
  // a template name with the same content.
  bool operator==(const CRodizName& other) const;
  bool operator!=(const CRodizName& other) const { return !(*this == other); }
  // Looks at this level and ignores parents.
  BOOL IsSameInstance(const CRodizName& other) const;
  // Tests language and UUID alone; a level can be null and still hold a type or a parent.
  BOOL IsNullName() const;
  // Also TRUE for the name itself, whereas IsTypeOf starts at its type.
  BOOL IsSameOrTypeOf(const CRodizName& other) const;
  BOOL IsTypeOf(const CRodizTemplateName& templ, int nLevels) const;
  // nLevels limits how far up the search goes: 1 accepts the direct parent alone.
  BOOL IsChildOf(const CRodizName& name, int nLevels) const;

  BOOL IsTemplateName() const { return m_nKind == KIND_TEMPLATE; }
  BOOL IsObjectName() const { return m_nKind == KIND_OBJECT; }
  BOOL IsOpName() const { return m_nKind == KIND_OP; }
  BOOL IsAttribName() const { return m_nKind == KIND_ATTRIB; }
  int GetKind() const { return m_nKind; }

  BOOL HasUuid() const { return !m_Uuid.IsNull(); }
  const CUuid& GetUuid() const { return m_Uuid; }
  void SetUuid(const CUuid& uuid) { m_Uuid = uuid; }
  // Returns TRUE if a new UUID was made. With bOnlyIfNone set, an existing UUID is kept and the
  // result is FALSE.
  BOOL GenerateNewUuid(BOOL bOnlyIfNone);
  // Reaches through parents and types. A level identified by its UUID alone becomes null.
  void StripUuids();
  void StripInstanceStrings();

  // Returns a copy of this level with its type but without parents.
  CRodizName GetInstance() const;
  BOOL HasParent() const;
  const CRodizName& GetParent() const;
  int GetParentNesting() const;
  void SetParent(const CRodizName& parent);
  void SetTopParent(const CRodizName& parent);
  // Returns FALSE and leaves the name unchanged if oldParent is not among the ancestors.
  BOOL MoveParent(const CRodizName& oldParent, const CRodizName& newParent);

  // FALSE for a null type object as well, which SetType can leave behind.
  BOOL HasType() const;
  const CRodizTemplateName& GetType() const;
  int GetTypeNesting() const;
  void SetType(const CRodizTemplateName& type);

  WORD GetLanguage() const { return m_wLanguage; }
  // Depends on the language, not on the text: an empty string with a language set counts as an
  // instance string.
  BOOL HasInstanceString() const { return m_wLanguage != 0; }
  // Language 0 makes the text invisible to comparison, printing and archiving, since all of them
  // test the language first.
  void SetInstanceString(const CString& str, WORD wLanguage);

  CString GetFullString() const;
  CString GetInstanceString() const;
  CString GetSummaryString() const;

  // Direct access for chain walks (null when absent).
  const CRodizTemplateName* GetTypeObject() const { return m_pType; }
  // May return a null name object, so walks that should end there need HasParent as well.
  const CRodizName* GetParentObject() const { return m_pParent; }

 protected:
  void SetKind(int nKind) { m_nKind = nKind; }

 private:
  // Lets the utilities clear UUIDs on parents, to which the public interface gives const access
  // only.
  friend class CNameUtils;
  void Parse(const CString& strText, WORD wLanguage);
  // Takes the base class because a type chain is copied through CRodizName pointers; nullptr
  // removes the type.
  void ReplaceType(const CRodizName* pSource);
  void ReplaceParent(const CRodizName* pSource);

  int m_nKind = KIND_NAME;
  CUuid m_Uuid;
  CString m_strInstance;
  // 0 means that the level has no instance string; a level needs this or a UUID to be non-null.
  WORD m_wLanguage = 0;
  // Owned, nullptr when absent; the same holds for the parent below.
  CRodizTemplateName* m_pType = nullptr;
  CRodizName* m_pParent = nullptr;
};

AMBRULE_API CArchive& operator<<(CArchive& ar, CRodizName& name);
AMBRULE_API CArchive& operator>>(CArchive& ar, CRodizName& name);
AMBRULE_API DWORD HashKey(const CRodizName& name);
// Element helpers in the form MFC's collection templates call, found by overload on the element
// type.
AMBRULE_API void CopyElements(CRodizName* pDest, const CRodizName* pSrc, INT_PTR nCount);
AMBRULE_API void SerializeElements(CArchive& ar, CRodizName* pNames, INT_PTR nCount);

// The kinds add no data; each sets its kind after construction and on virtual assignment.
#define Q_RODIZ_NAME_KIND(Class, Kind, ParentType)                                                  \
  class AMBRULE_API Class : public CRodizName {                                                     \
   public:                                                                                          \
    Class() { SetKind(Kind); }                                                                      \
    Class(const CString& strText, WORD wLanguage) : CRodizName(strText, wLanguage) { SetKind(Kind); } \
    Class(const CString& strText, WORD wLanguage, const CRodizTemplateName& type)                   \
        : CRodizName(strText, wLanguage, type) {                                                    \
      SetKind(Kind);                                                                                \
    }                                                                                               \
    explicit Class(const CUuid& uuid) : CRodizName(uuid) { SetKind(Kind); }                         \
    Class(const CUuid& uuid, const CRodizTemplateName& type) : CRodizName(uuid, type) {             \
      SetKind(Kind);                                                                                \
    }                                                                                               \
    Q_RODIZ_NAME_PARENT_CTORS_##ParentType(Class, Kind)                                             \
    /* from any name: copies it, then takes this kind */                                            \
    explicit Class(const CRodizName& other) : CRodizName(other) { SetKind(Kind); }                  \
    /* the copy of a kind keeps the kind it copies */                                               \
    Class(const Class& other) : CRodizName(other) {}                                                \
    Class& operator=(const Class& other) {                                                          \
      CRodizName::operator=(other);                                                                 \
      return *this;                                                                                 \
    }                                                                                               \
    CRodizName& operator=(const CRodizName& other) override {                                       \
      CRodizName::operator=(other);                                                                 \
      SetKind(Kind);                                                                                \
      return *this;                                                                                 \
    }                                                                                               \
  };

// The third argument of the macro above is pasted onto this prefix and picks the constructors that
// take a parent: none here, any name for NAME, object names only for OBJECT. They are defined
// after the macro that uses them, which works because expansion happens at the uses below.
#define Q_RODIZ_NAME_PARENT_CTORS_NONE(Class, Kind)
#define Q_RODIZ_NAME_PARENT_CTORS_NAME(Class, Kind)                                      \
  Class(const CString& strText, WORD wLanguage, const CRodizTemplateName& type,          \
        const CRodizName& parent)                                                         \
      : CRodizName(strText, wLanguage, type, parent) {                                    \
    SetKind(Kind);                                                                        \
  }                                                                                       \
  Class(const CUuid& uuid, const CRodizTemplateName& type, const CRodizName& parent)     \
      : CRodizName(uuid, type, parent) {                                                  \
    SetKind(Kind);                                                                        \
  }
// Narrows the parent to object names at compile time. The base class's SetParent still accepts any
// name.
#define Q_RODIZ_NAME_PARENT_CTORS_OBJECT(Class, Kind)                                    \
  Class(const CString& strText, WORD wLanguage, const CRodizTemplateName& type,          \
        const CRodizObjectName& parent)                                                   \
      : CRodizName(strText, wLanguage, type, parent) {                                    \
    SetKind(Kind);                                                                        \
  }                                                                                       \
  Class(const CUuid& uuid, const CRodizTemplateName& type, const CRodizObjectName& parent) \
      : CRodizName(uuid, type, parent) {                                                  \
    SetKind(Kind);                                                                        \
  }

// Has no constructor with a parent, yet a template can still get one from parsed text or from
// SetParent.
Q_RODIZ_NAME_KIND(CRodizTemplateName, KIND_TEMPLATE, NONE)
class CRodizObjectName;
// Needs the forward declaration above, because the expansion also creates helper constructors that
// name this class as their parent type.
Q_RODIZ_NAME_KIND(CRodizObjectName, KIND_OBJECT, OBJECT)
Q_RODIZ_NAME_KIND(CRodizOpName, KIND_OP, NAME)
Q_RODIZ_NAME_KIND(CRodizAttribName, KIND_ATTRIB, NAME)

class AMBRULE_API CRodizNamedObject {
 public:
  CRodizNamedObject() = default;
  // The member is a plain CRodizName, but copying carries the kind along, so an object name stays
  // recognisable through GetKind.
  explicit CRodizNamedObject(const CRodizName& name) : m_Name(name) {}
  CRodizNamedObject(const CString& strText, WORD wLanguage) : m_Name(strText, wLanguage) {}
  CRodizNamedObject(const CRodizNamedObject& other) : m_Name(other.m_Name) {}
  virtual ~CRodizNamedObject() = default;
  virtual void Serialize(CArchive& ar);
  // Virtual, so a derived class can react to a renaming; the assignment operator below sets the
  // name without passing through here.
  virtual void SetName(const CRodizName& name) { m_Name = name; }

  CRodizNamedObject& operator=(const CRodizNamedObject& other) {
    m_Name = other.m_Name;
    return *this;
  }
  const CRodizName& GetName() const { return m_Name; }

 protected:
  CRodizName m_Name;
};

// CObject has to come first among the bases, as MFC's runtime class and serialization macros
// expect. The single Serialize below overrides the virtual of both bases, so archiving works
// through either one.
class AMBRULE_API CRodizNamedCObject : public CObject, public CRodizNamedObject {
  DECLARE_SERIAL(CRodizNamedCObject)
 public:
  // The serialization macros need a default constructor to create the object before loading its
  // contents.
  CRodizNamedCObject() = default;
  explicit CRodizNamedCObject(const CRodizName& name) : CRodizNamedObject(name) {}
  CRodizNamedCObject(const CString& strText, WORD wLanguage) : CRodizNamedObject(strText, wLanguage) {}
  // Default-constructs the CObject part, since CObject is not copyable.
  CRodizNamedCObject(const CRodizNamedCObject& other) : CObject(), CRodizNamedObject(other) {}
  void Serialize(CArchive& ar) override;
};

// Static helpers over whole parent chains; the private constructor keeps callers from creating
// instances.
class AMBRULE_API CNameUtils {
 public:
  static void MakeRelativeName(const CRodizName& base, CRodizName& name);
  static void StripInstanceUuids(CRodizName& name);
  static BOOL HasAnyParentOfType(const CRodizName& name, const CRodizTemplateName& templ);

 private:
  CNameUtils() = default;
};
