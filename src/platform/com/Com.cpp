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

namespace {
struct TProgIdEntry {
  CString strName;
  CLSID clsid;
};
std::vector<TProgIdEntry>& ProgIds() {
  static std::vector<TProgIdEntry> t;
  return t;
}
}  // namespace

void CoRegisterProgIdInTable(const WCHAR* pszProgId, REFCLSID clsid) {
  if (!pszProgId) return;
  std::lock_guard<std::mutex> lock(TableLock());
  for (TProgIdEntry& e : ProgIds())
    if (e.strName.CompareNoCase(pszProgId) == 0) {
      e.clsid = clsid;
      return;
    }
  ProgIds().push_back({CString(pszProgId), clsid});
}

void CoRevokeProgIdInTable(const WCHAR* pszProgId) {
  if (!pszProgId) return;
  std::lock_guard<std::mutex> lock(TableLock());
  auto& t = ProgIds();
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it->strName.CompareNoCase(pszProgId) == 0) {
      t.erase(it);
      return;
    }
}

HRESULT CLSIDFromProgID(const WCHAR* pszProgId, CLSID* pClsid) {
  if (!pszProgId || !pClsid) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(TableLock());
  for (const TProgIdEntry& e : ProgIds())
    if (e.strName.CompareNoCase(pszProgId) == 0) {
      *pClsid = e.clsid;
      return S_OK;
    }
  return CO_E_CLASSSTRING;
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

// ---- variants ----

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  if (vt != VT_I4) return nullptr;
  auto* psa = new (std::nothrow) SAFEARRAY{};
  if (!psa) return nullptr;
  psa->cDims = 1;
  psa->cbElements = sizeof(LONG);
  psa->rgsabound[0] = {cElements, lLbound};
  psa->vt = vt;
  if (cElements > 0) {
    psa->pvData = new (std::nothrow) LONG[cElements]();
    if (!psa->pvData) {
      delete psa;
      return nullptr;
    }
  }
  return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks > 0) return E_UNEXPECTED;
  delete[] static_cast<LONG*>(psa->pvData);
  delete psa;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = psa->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim != 1) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim != 1) return DISP_E_BADINDEX;
  *plUbound = static_cast<LONG>(psa->rgsabound[0].lLbound + static_cast<LONGLONG>(psa->rgsabound[0].cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

void VariantInit(VARIANT* pv) {
  if (!pv) return;
  pv->vt = VT_EMPTY;
  pv->dblVal = 0.0;
}

HRESULT VariantClear(VARIANT* pv) {
  if (!pv) return E_INVALIDARG;
  if ((pv->vt & VT_ARRAY) && pv->parray) {
    const HRESULT hr = SafeArrayDestroy(pv->parray);
    if (FAILED(hr)) return hr;
  }
  VariantInit(pv);
  return S_OK;
}
