/*
 * Passes pointers around as integer keys, resolved through one map for the whole process, and
 * names a mutex after the running program. An owning handle removes its entry when destroyed,
 * after which other handles with that key resolve to nullptr.
 */
#include "MemoryHandle.h"

#include <algorithm>

#include "Attribute.h"
#include "FileSystem.h"

CThreadSafeMap<LONG_PTR, LONG_PTR, void*, void*>& CMemoryHandle::Map() {
  static auto* s_pMap = new CThreadSafeMap<LONG_PTR, LONG_PTR, void*, void*>();
  return *s_pMap;
}

CMemoryHandle::CMemoryHandle(void* pPointer) : m_lValue(reinterpret_cast<LONG_PTR>(this)), m_bOwner(TRUE) {
  Map().SetAt(m_lValue, pPointer);
}

CMemoryHandle::CMemoryHandle(const CAttribute& attribute) : m_lValue(0) {
  LONG l = 0;
  if (attribute.HasValue()) attribute.Value().Get(l);
  m_lValue = l;
}

CMemoryHandle::~CMemoryHandle() {
  if (m_bOwner) Map().RemoveKey(m_lValue);
}

CMemoryHandle& CMemoryHandle::operator=(const CMemoryHandle& other) {
  // An owner that takes on a different key first withdraws its own entry; with an equal key it
  // stays the owner and still removes the entry at the end.
  if (m_bOwner && m_lValue != other.m_lValue) {
    Map().RemoveKey(m_lValue);
    m_bOwner = FALSE;
  }
  m_lValue = other.m_lValue;
  return *this;
}

void* CMemoryHandle::GetPointer() const {
  void* p = nullptr;
  return Map().Lookup(m_lValue, p) ? p : nullptr;
}

void CMemoryHandle::UpdatePointer(void* pPointer) {
  void* pOld;
  // Entering a key that the map lacks makes this handle its owner; otherwise the pointer is
  // replaced and ownership stays where it was.
  if (!Map().Lookup(m_lValue, pOld)) m_bOwner = TRUE;
  Map().SetAt(m_lValue, pPointer);
}

CAppMutex::CAppMutex() {
  WCHAR szPath[256] = {};
  GetModuleFileName(nullptr, szPath, 255);
  CString strPath(szPath);
  // ReverseFind gives -1 for a missing separator, so the maximum is the last one of either kind.
  const int n = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
  m_strName = n < 0 ? strPath : strPath.Mid(n + 1);
  m_pState = std::make_shared<TState>(m_strName);
}

CAppMutex::CAppMutex(const CString& strName) : m_strName(strName), m_pState(std::make_shared<TState>(strName)) {}
