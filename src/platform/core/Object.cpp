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

namespace {

// Function-local so that registrations from any translation unit's static initialisation find it
// constructed, whatever the order.
// Each name holds its records, the last registered at the back: lookups take the back one.
struct ClassRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, std::vector<CRuntimeClass*>> byName;
};

ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
static const CRuntimeClassRegistrar q_registrar_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
  assert(pClass != nullptr);
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

void CObject::Serialize(CArchive&) {}

void AfxClassInit(CRuntimeClass* pNewClass) {
  assert(pNewClass != nullptr && pNewClass->m_lpszClassName != nullptr);
  ClassRegistry& reg = Registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  std::vector<CRuntimeClass*>& records = reg.byName[pNewClass->m_lpszClassName];
  if (std::find(records.begin(), records.end(), pNewClass) != records.end()) return;
  if (!records.empty()) {
    // Two classes under one name: archives could not tell them apart. Keep the first.
    std::fprintf(stderr, "AfxClassInit: class name \"%s\" registered twice; the second is ignored\n",
                 pNewClass->m_lpszClassName);
    assert(!"class name registered twice");
    return;
  }
  records.push_back(pNewClass);
}

void AfxClassInitShadowing(CRuntimeClass* pNewClass) {
  assert(pNewClass != nullptr && pNewClass->m_lpszClassName != nullptr);
  ClassRegistry& reg = Registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  std::vector<CRuntimeClass*>& records = reg.byName[pNewClass->m_lpszClassName];
  records.erase(std::remove(records.begin(), records.end(), pNewClass), records.end());
  records.push_back(pNewClass);
}

void EnsureClassRegistered(CRuntimeClass* pClass) {
  assert(pClass != nullptr && pClass->m_lpszClassName != nullptr);
  ClassRegistry& reg = Registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  reg.byName[pClass->m_lpszClassName] = {pClass};
}

void AfxClassTerm(CRuntimeClass* pClass) {
  if (pClass == nullptr || pClass->m_lpszClassName == nullptr) return;
  ClassRegistry& reg = Registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto it = reg.byName.find(pClass->m_lpszClassName);
  if (it == reg.byName.end()) return;
  auto& records = it->second;
  records.erase(std::remove(records.begin(), records.end(), pClass), records.end());
  if (records.empty()) reg.byName.erase(it);
}

void AfxRegisterClasses(CRuntimeClass* const* ppClasses, size_t nCount) {
  assert(ppClasses != nullptr || nCount == 0);
  for (size_t i = 0; i < nCount; ++i) AfxClassInit(ppClasses[i]);
}

CObject* CRuntimeClass::CreateObject() const {
  if (m_pfnCreateObject == nullptr) return nullptr;
  return (*m_pfnCreateObject)();
}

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
  return it == reg.byName.end() || it->second.empty() ? nullptr : it->second.back();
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
  ar << static_cast<WORD>(m_wSchema) << static_cast<WORD>(nLen);
  ar.Write(m_lpszClassName, static_cast<UINT>(nLen));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
  WORD wSchema = 0;
  WORD nLen = 0;
  ar >> wSchema >> nLen;
  if (pwSchemaNum != nullptr) *pwSchemaNum = wSchema;
  std::string name(nLen, '\0');  // at most 64 KiB, whatever the input says
  ar.EnsureRead(name.data(), nLen);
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
