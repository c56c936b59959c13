/*
 * Keeps one process-wide table from class name to class descriptor, so that an archive holding
 * only a name can find the class and create its object. Registrars fill the table during static
 * initialisation and empty it again through AfxClassTerm. Load and the creating functions go
 * through FromName, which sees only the class currently holding a name. Classes that lost or never
 * got their name wait in a side list. The registry's mutex guards the table and both lists, and is
 * taken by each function that touches them.
 */
#include "Object.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Archive.h"
#include "Exceptions.h"
#include "RegisteredClasses.h"

namespace {

// Function-local so that registrations from any translation unit's static initialisation find it
// constructed, whatever the order.
struct ClassRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, CRuntimeClass*> byName;
  // Classes registered under a name another class holds, waiting for EnsureClassRegistered.
  std::vector<CRuntimeClass*> alternatives;
  // Classes registered as alternatives: an ordinary registration of their name takes it over.
  std::vector<CRuntimeClass*> secondary;
};

// A registrar's constructor calls this before it completes, so the registry is destroyed after
// that registrar, whose destructor still needs it for AfxClassTerm.
ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

}  // namespace

// The null base ends the walk in IsDerivedFrom.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
static const CRuntimeClassRegistrar q_registrar_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
  assert(pClass != nullptr);
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

void CObject::Serialize(CArchive&) {}

// Registering the class that already holds the name matches neither branch and changes nothing,
// which lets AfxRegisterClasses repeat what the static registrars did.
void AfxClassInit(CRuntimeClass* pNewClass) {
  assert(pNewClass != nullptr && pNewClass->m_lpszClassName != nullptr);
  ClassRegistry& reg = Registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto [it, inserted] = reg.byName.emplace(pNewClass->m_lpszClassName, pNewClass);
  if (!inserted && it->second != pNewClass &&
      std::find(reg.secondary.begin(), reg.secondary.end(), it->second) != reg.secondary.end()) {
    // An alternative got the name first (static initialisation order): the ordinary class takes it.
    reg.alternatives.push_back(it->second);
    it->second = pNewClass;
    return;
  }
  if (!inserted && it->second != pNewClass) {
    // Two classes under one name: archives could not tell them apart. Keep the first.
    std::fprintf(stderr, "AfxClassInit: class name \"%s\" registered twice; the second is ignored\n",
                 pNewClass->m_lpszClassName);
    // The negated literal is false, so this fires in debug builds; with NDEBUG the message above
    // is the only sign.
    assert(!"class name registered twice");
  }
}

void AfxClassInitAlternative(CRuntimeClass* pClass) {
  assert(pClass != nullptr && pClass->m_lpszClassName != nullptr);
  ClassRegistry& reg = Registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // Recorded even when the name is free, since AfxClassInit looks here to decide whether a later
  // ordinary class may take the name.
  reg.secondary.push_back(pClass);
  auto [it, inserted] = reg.byName.emplace(pClass->m_lpszClassName, pClass);
  if (!inserted && it->second != pClass) reg.alternatives.push_back(pClass);
}

void EnsureClassRegistered(CRuntimeClass* pClass) {
  assert(pClass != nullptr && pClass->m_lpszClassName != nullptr);
  ClassRegistry& reg = Registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // Taken off the waiting list first, so that a class never both holds its name and waits for it.
  std::erase(reg.alternatives, pClass);
  // The lookup inserts a null holder for an unknown name, hence the null test before the old
  // holder is put on the waiting list.
  CRuntimeClass*& holder = reg.byName[pClass->m_lpszClassName];
  if (holder != nullptr && holder != pClass) reg.alternatives.push_back(holder);
  holder = pClass;
}

void AfxClassTerm(CRuntimeClass* pClass) {
  if (pClass == nullptr || pClass->m_lpszClassName == nullptr) return;
  ClassRegistry& reg = Registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // Leaving both lists before the search below keeps the departing class from being chosen as its
  // own successor.
  std::erase(reg.alternatives, pClass);
  std::erase(reg.secondary, pClass);
  auto it = reg.byName.find(pClass->m_lpszClassName);
  // A class that was waiting or ignored as a duplicate does not hold the name, so the holder
  // stays.
  if (it == reg.byName.end() || it->second != pClass) return;
  // A waiting class of the same name takes the name over.
  auto alt = std::find_if(reg.alternatives.begin(), reg.alternatives.end(), [&](CRuntimeClass* p) {
    return std::strcmp(p->m_lpszClassName, pClass->m_lpszClassName) == 0;
  });
  if (alt != reg.alternatives.end()) {
    it->second = *alt;
    reg.alternatives.erase(alt);
  } else {
    reg.byName.erase(it);
  }
}

std::vector<CRuntimeClass*> GetRegisteredClasses() {
  ClassRegistry& reg = Registry();
  std::vector<CRuntimeClass*> classes;
  {
    std::lock_guard<std::mutex> lock(reg.mutex);
    classes.reserve(reg.byName.size());
    for (const auto& [name, pClass] : reg.byName) classes.push_back(pClass);
  }
  // The hash map's order is unspecified; sorting by name makes the result repeatable. Waiting
  // classes are not in it.
  std::sort(classes.begin(), classes.end(), [](const CRuntimeClass* a, const CRuntimeClass* b) {
    return std::strcmp(a->m_lpszClassName, b->m_lpszClassName) < 0;
  });
  return classes;
}

void AfxRegisterClasses(CRuntimeClass* const* ppClasses, size_t nCount) {
  assert(ppClasses != nullptr || nCount == 0);
  for (size_t i = 0; i < nCount; ++i) AfxClassInit(ppClasses[i]);
}

CObject* CRuntimeClass::CreateObject() const {
  if (m_pfnCreateObject == nullptr) return nullptr;
  return (*m_pfnCreateObject)();
}

// Compares descriptor addresses, not names, and counts a class as derived from itself.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  assert(pBaseClass != nullptr);
  for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass) {
    if (p == pBaseClass) return TRUE;
  }
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName) {
  if (lpszClassName == nullptr) return nullptr;
  ClassRegistry& reg = Registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto it = reg.byName.find(lpszClassName);
  return it == reg.byName.end() ? nullptr : it->second;
}

CRuntimeClass* CRuntimeClass::FromName(const WCHAR* lpszClassName) {
  if (lpszClassName == nullptr) return nullptr;
  std::string name;
  for (const WCHAR* p = lpszClassName; *p != 0; ++p) {
    if (*p > 0x7F) return nullptr;  // class names are ASCII
    name.push_back(static_cast<char>(*p));
  }
  return FromName(name.c_str());
}

CObject* CRuntimeClass::CreateObject(const char* lpszClassName) {
  CRuntimeClass* pClass = FromName(lpszClassName);
  return pClass == nullptr ? nullptr : pClass->CreateObject();
}

CObject* CRuntimeClass::CreateObject(const WCHAR* lpszClassName) {
  CRuntimeClass* pClass = FromName(lpszClassName);
  return pClass == nullptr ? nullptr : pClass->CreateObject();
}

void CRuntimeClass::Store(CArchive& ar) const {
  const size_t nLen = std::strlen(m_lpszClassName);
  assert(nLen <= 0xFFFF);
  // The cast keeps the low 16 bits, so the VERSIONABLE_SCHEMA flag is not archived: 0x80000003 is
  // written as 3. The name follows without a terminator, which is why its length is needed.
  ar << static_cast<WORD>(m_wSchema) << static_cast<WORD>(nLen);
  ar.Write(m_lpszClassName, static_cast<UINT>(nLen));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
  WORD wSchema = 0;
  WORD nLen = 0;
  ar >> wSchema >> nLen;
  // Handed out before the name is looked up, so the caller has the schema even when the class is
  // unknown.
  if (pwSchemaNum != nullptr) *pwSchemaNum = wSchema;
  std::string name(nLen, '\0');  // at most 64 KiB, whatever the input says
  ar.EnsureRead(name.data(), nLen);
  // The lookup by c_str() would stop at an embedded zero and take "CFoo\0x" for "CFoo".
  if (name.find('\0') != std::string::npos) return nullptr;
  return FromName(name.c_str());
}

CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject) {
  if (pObject != nullptr && pObject->IsKindOf(pClass)) return pObject;
  return nullptr;
}

CObject* AfxStaticDownCast(CRuntimeClass* pClass, CObject* pObject) {
  assert(pObject == nullptr || pObject->IsKindOf(pClass));
  (void)pClass;
  return pObject;
}
