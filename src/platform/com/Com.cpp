#include "Com.h"

#include <cstring>
#include <mutex>
#include <vector>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

struct TClassEntry {
  CLSID clsid;
  ComClassFactory factory;
};

std::mutex& TableLock() {
  static std::mutex m;
  return m;
}

std::vector<TClassEntry>& Table() {
  static std::vector<TClassEntry> t;
  return t;
}

}  // namespace

void CoRegisterClassInTable(REFCLSID clsid, ComClassFactory factory) {
  std::lock_guard<std::mutex> lock(TableLock());
  for (TClassEntry& e : Table())
    if (e.clsid == clsid) {
      e.factory = std::move(factory);
      return;
    }
  Table().push_back({clsid, std::move(factory)});
}

void CoRevokeClassInTable(REFCLSID clsid) {
  std::lock_guard<std::mutex> lock(TableLock());
  auto& t = Table();
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it->clsid == clsid) {
      t.erase(it);
      return;
    }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter) return E_NOINTERFACE;  // no aggregation
  ComClassFactory factory;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    for (const TClassEntry& e : Table())
      if (e.clsid == rclsid) factory = e.factory;
  }
  if (!factory) return REGDB_E_CLASSNOTREG;
  IUnknown* object = factory();
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

HRESULT OleRun(IUnknown* pUnknown) { return pUnknown ? S_OK : E_POINTER; }

// The length in bytes sits before the characters, as the system keeps it.
BSTR SysAllocStringLen(const WCHAR* pch, UINT cch) {
  auto* block = static_cast<BYTE*>(::operator new(sizeof(DWORD) + (static_cast<size_t>(cch) + 1) * sizeof(WCHAR), std::nothrow));
  if (!block) return nullptr;
  const DWORD bytes = cch * static_cast<DWORD>(sizeof(WCHAR));
  std::memcpy(block, &bytes, sizeof bytes);
  auto* chars = reinterpret_cast<WCHAR*>(block + sizeof(DWORD));
  if (pch) std::memcpy(chars, pch, static_cast<size_t>(cch) * sizeof(WCHAR));
  else std::memset(chars, 0, static_cast<size_t>(cch) * sizeof(WCHAR));
  chars[cch] = 0;
  return chars;
}

BSTR SysAllocString(const WCHAR* psz) {
  if (!psz) return nullptr;
  UINT n = 0;
  while (psz[n]) ++n;
  return SysAllocStringLen(psz, n);
}

void SysFreeString(BSTR bstr) {
  if (bstr) ::operator delete(reinterpret_cast<BYTE*>(bstr) - sizeof(DWORD));
}

UINT SysStringLen(BSTR bstr) {
  if (!bstr) return 0;
  DWORD bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<BYTE*>(bstr) - sizeof(DWORD), sizeof bytes);
  return bytes / sizeof(WCHAR);
}

CString _com_error::ErrorMessage() const {
  switch (static_cast<DWORD>(m_hr)) {
    case static_cast<DWORD>(REGDB_E_CLASSNOTREG): return u"Class not registered";
    case static_cast<DWORD>(E_POINTER): return u"Invalid pointer";
    case static_cast<DWORD>(E_NOINTERFACE): return u"No such interface supported";
    case static_cast<DWORD>(E_OUTOFMEMORY): return u"Ran out of memory";
    case static_cast<DWORD>(E_FAIL): return u"Unspecified error";
    case static_cast<DWORD>(E_NOTIMPL): return u"Not implemented";
    case static_cast<DWORD>(E_INVALIDARG): return u"The parameter is incorrect.";
    case static_cast<DWORD>(E_ACCESSDENIED): return u"Access is denied.";
    default: break;
  }
  CString text;
  text.Format(u"Unknown error 0x%08X", static_cast<unsigned int>(m_hr));
  return text;
}
