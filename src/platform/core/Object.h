// CObject and run-time class information: IsKindOf, creation by class, registration by name and
// the serial schemas the archive records.
//
// Registration happens at static-initialisation time, from the IMPLEMENT_* macro in the class's
// .cpp file. A static library only links the object files something refers to, so a class that is
// only ever created from an archive (by name) may be dropped together with its registration. Make
// sure each such class is referenced from linked code: a module's own registration function passes
// its archivable classes to AfxRegisterClasses (RegisterCoreClasses for the core's collections).
#pragma once

#include <cstddef>
#include <type_traits>

#include "WinTypes.h"

class CArchive;
class CObject;

// Set on a class's schema when its Serialize reads older schemas itself (GetObjectSchema).
#define VERSIONABLE_SCHEMA (0x80000000u)

struct CRuntimeClass {
  const char* m_lpszClassName;  // ASCII; the name stored in archives
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();  // null: not creatable
  CRuntimeClass* m_pBaseClass;

  CObject* CreateObject() const;  // null when the class cannot be created
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
  BOOL IsSerializable() const { return (m_wSchema & 0xFFFF) != 0xFFFF; }

  // lookup and creation by registered name (null when unknown)
  static CRuntimeClass* FromName(const char* lpszClassName);
  static CRuntimeClass* FromName(const WCHAR* lpszClassName);
  static CObject* CreateObject(const char* lpszClassName);
  static CObject* CreateObject(const WCHAR* lpszClassName);

  // the class record of an archive: schema WORD, name length WORD, ASCII name
  void Store(CArchive& ar) const;
  // null when the name is not registered; throws CArchiveException on truncated input
  static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// Adds a class to the name registry. A second class under a name already taken is a programming
// error: it asserts and the first registration stays.
void AfxClassInit(CRuntimeClass* pNewClass);

// Registers a class under a name that another class may already hold (two classes of one archive
// name, of which one reads older files): the name keeps resolving to the class that holds it, and
// this one waits until EnsureClassRegistered switches to it. Free names are taken at once.
void AfxClassInitAlternative(CRuntimeClass* pClass);

// Makes the class the one its name resolves to, under the registry's lock; the class that held the
// name waits as an alternative. Archives read afterwards create objects of this class.
void EnsureClassRegistered(CRuntimeClass* pClass);

// Removes it again (used when a module that registered classes goes away).
void AfxClassTerm(CRuntimeClass* pClass);

// Registers classes by hand (again: a class already registered stays as it is). A module's
// registration function passes its archivable classes here: the references keep their object files
// in any link, whatever the optimiser makes of the static registrars.
void AfxRegisterClasses(CRuntimeClass* const* ppClasses, size_t nCount);
template <size_t N>
void AfxRegisterClasses(CRuntimeClass* const (&classes)[N]) {
  AfxRegisterClasses(classes, N);
}

// The archivable collections of the core (arrays, lists, maps).
void RegisterCoreClasses();

struct CRuntimeClassRegistrar {
  explicit CRuntimeClassRegistrar(CRuntimeClass* pClass, bool bAlternative = false) : m_pClass(pClass) {
    if (bAlternative)
      AfxClassInitAlternative(pClass);
    else
      AfxClassInit(pClass);
  }
  ~CRuntimeClassRegistrar() { AfxClassTerm(m_pClass); }
  CRuntimeClassRegistrar(const CRuntimeClassRegistrar&) = delete;
  CRuntimeClassRegistrar& operator=(const CRuntimeClassRegistrar&) = delete;
  CRuntimeClass* m_pClass;
};

class CObject {
 public:
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;

  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  BOOL IsSerializable() const;

  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const {}

  static CRuntimeClass classCObject;

 protected:
  CObject() = default;
  // Copying is left to derived classes that want it; a bare CObject is never sliced.
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)       \
 public:                                  \
  static CRuntimeClass class##class_name; \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define Q_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, wSchema, pfnNew)                       \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)),   \
                                                 static_cast<UINT>(wSchema), pfnNew,                  \
                                                 RUNTIME_CLASS(base_class_name)};                     \
  static const CRuntimeClassRegistrar q_registrar_##class_name(&class_name::class##class_name);       \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

// Abstract classes may be declared creatable (so that their schema can be archived with
// SerializeClass); creating one gives null. The lambda keeps the class's own access rights, so
// protected default constructors work.
#define Q_IMPLEMENT_CREATE_(class_name)                                                        \
  CObject* class_name::CreateObject() {                                                        \
    return [](auto* pTag) -> CObject* {                                                        \
      using T = std::remove_pointer_t<decltype(pTag)>;                                         \
      if constexpr (std::is_abstract_v<T>)                                                     \
        return nullptr;                                                                        \
      else                                                                                     \
        return new T;                                                                          \
    }(static_cast<class_name*>(nullptr));                                                      \
  }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  Q_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
  Q_IMPLEMENT_CREATE_(class_name)                        \
  Q_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

// A serialisable class archived under another class's name (see AfxClassInitAlternative).
#define IMPLEMENT_SERIAL_ALTERNATIVE(class_name, base_class_name, wSchema, archive_name)               \
  Q_IMPLEMENT_CREATE_(class_name)                                                                   \
  CRuntimeClass class_name::class##class_name = {archive_name, static_cast<int>(sizeof(class_name)), \
                                                 static_cast<UINT>(wSchema), class_name::CreateObject, \
                                                 RUNTIME_CLASS(base_class_name)};                    \
  static const CRuntimeClassRegistrar q_registrar_alt_##class_name(&class_name::class##class_name, true); \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }          \
  CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                            \
    pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                       \
    return ar;                                                                                      \
  }

// The translation unit that uses IMPLEMENT_SERIAL must include Archive.h.
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                    \
  Q_IMPLEMENT_CREATE_(class_name)                                                                 \
  Q_IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, wSchema, class_name::CreateObject)       \
  CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                          \
    pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                     \
    return ar;                                                                                    \
  }

// null when pObject is null or not of the class
CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject);
// asserts that pObject is of the class
CObject* AfxStaticDownCast(CRuntimeClass* pClass, CObject* pObject);

#define DYNAMIC_DOWNCAST(class_name, object) \
  (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), (object))))
#define STATIC_DOWNCAST(class_name, object) \
  (static_cast<class_name*>(AfxStaticDownCast(RUNTIME_CLASS(class_name), (object))))
