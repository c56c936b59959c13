/*
 * Keeps process-local tables that map class ids to factories and programmatic names to class ids,
 * and supplies the strings, arrays and variants that COM-style calls pass around. One mutex guards
 * both tables. Strings carry their byte length in front of the characters, and arrays own their
 * elements. Variants sit on top: clearing or copying one goes through the array and string
 * functions, and an array of variants leads back into the variant functions, so nested values are
 * handled recursively. Copy and conversion build the complete result first and only then replace
 * the destination.
 */
#include "Com.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <vector>
#include "Saturated.h"

// Com.h must be included above these definitions: its extern declarations give them external
// linkage, which a const at namespace scope would otherwise lack.
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

struct TClassEntry {
  CLSID clsid;
  ComClassFactory factory;
};

// A function-local static is built on first use, so registrations made from static constructors in
// other source files find a ready mutex and table.
std::mutex& TableLock() {
  static std::mutex m;
  return m;
}

std::vector<TClassEntry>& Table() {
  static std::vector<TClassEntry> t;
  return t;
}

}  // namespace

// Registering an id again replaces its factory, so the table holds at most one entry per class id;
// the revoke function relies on this when it stops at the first match.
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

// The class context is ignored. Once ppv is known to be non-null, *ppv is cleared before the other
// checks, so those early failures leave a null pointer behind.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter) return E_NOINTERFACE;  // no aggregation
  // The factory is copied out so that it runs after the lock is dropped. std::mutex is not
  // recursive, so a factory that itself creates or registers a class would deadlock if it were
  // called under the lock.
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
  // Drops the reference the factory gave. After a successful QueryInterface the caller holds its
  // own; after a failed one nothing else here keeps the object.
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

// The name is stored whether or not its class id has a factory; a missing class only shows when
// CoCreateInstance is called. Names differing only in case share one entry, and the later class id
// wins.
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

// When the name is unknown, *pClsid keeps its previous value, so callers must check the result.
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
  // With two-byte characters, "abc" takes 4 + (3 + 1) * 2 = 12 bytes: a prefix holding 6, the text
  // and a terminator the prefix does not count. The size is computed in size_t, so adding the
  // terminator cannot wrap a 32-bit count.
  auto* block = static_cast<BYTE*>(::operator new(sizeof(DWORD) + (static_cast<size_t>(cch) + 1) * sizeof(WCHAR), std::nothrow));
  if (!block) return nullptr;
  const DWORD bytes = cch * static_cast<DWORD>(sizeof(WCHAR));
  std::memcpy(block, &bytes, sizeof bytes);
  auto* chars = reinterpret_cast<WCHAR*>(block + sizeof(DWORD));
  // A null source with a count gives a zero-filled buffer of that length for the caller to write
  // into.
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

// The allocation starts at the prefix, four bytes before the characters, so only pointers from the
// SysAllocString functions may be passed here, and each only once.
void SysFreeString(BSTR bstr) {
  if (bstr) ::operator delete(reinterpret_cast<BYTE*>(bstr) - sizeof(DWORD));
}

// Reads the prefix rather than looking for a terminator, so embedded zero characters count towards
// the length.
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
  // Codes without a text above are shown in hex: CO_E_CLASSSTRING gives "Unknown error
  // 0x800401F3".
  text.Format(u"Unknown error 0x%08X", static_cast<unsigned int>(m_hr));
  return text;
}

// ---- variants ----

namespace {

// A size of 0 marks an unsupported element type, which SafeArrayCreateVector turns into a null
// result.
size_t ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I4: return sizeof(LONG);
    case VT_BSTR: return sizeof(BSTR);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  const size_t size = ElementSize(vt);
  if (size == 0) return nullptr;
  auto* psa = new (std::nothrow) SAFEARRAY{};
  if (!psa) return nullptr;
  psa->cDims = 1;
  psa->cbElements = static_cast<ULONG>(size);
  psa->rgsabound[0] = {cElements, lLbound};
  psa->vt = vt;
  // An array of no elements is valid and keeps a null pvData.
  if (cElements > 0) {
    // Zeroed bytes are 0, null strings and empty variants alike.
    psa->pvData = std::calloc(cElements, size);
    if (!psa->pvData) {
      delete psa;
      return nullptr;
    }
  }
  return psa;
}

// A locked array is refused and left whole, because someone still holds the pointer from
// SafeArrayAccessData.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks > 0) return E_UNEXPECTED;
  const ULONG n = psa->pvData ? psa->rgsabound[0].cElements : 0;
  if (psa->vt == VT_BSTR) {
    for (ULONG i = 0; i < n; ++i) SysFreeString(static_cast<BSTR*>(psa->pvData)[i]);
  } else if (psa->vt == VT_VARIANT) {
    for (ULONG i = 0; i < n; ++i) VariantClear(&static_cast<VARIANT*>(psa->pvData)[i]);
  }
  std::free(psa->pvData);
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

// Each successful call needs a matching SafeArrayUnaccessData, or the array can no longer be
// destroyed. The data pointer is null for an empty array.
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
  // Zeroing the double clears the pointer members that share its storage too, so a variant given a
  // string or array type afterwards starts with a null pointer.
  pv->dblVal = 0.0;
}

HRESULT VariantClear(VARIANT* pv) {
  if (!pv) return E_INVALIDARG;
  // The array bit is tested first because VT_ARRAY | VT_BSTR does not equal VT_BSTR. If the array
  // is locked, the function returns before the reset and the variant still owns it.
  if ((pv->vt & VT_ARRAY) && pv->parray) {
    const HRESULT hr = SafeArrayDestroy(pv->parray);
    if (FAILED(hr)) return hr;
  } else if (pv->vt == VT_BSTR) {
    SysFreeString(pv->bstrVal);
  } else if (pv->vt == VT_DISPATCH && pv->pdispVal) {
    pv->pdispVal->Release();
  }
  VariantInit(pv);
  return S_OK;
}

namespace {

HRESULT CopyArray(SAFEARRAY* src, SAFEARRAY** out) {
  *out = nullptr;
  if (!src) return S_OK;
  SAFEARRAY* copy = SafeArrayCreateVector(src->vt, src->rgsabound[0].lLbound, src->rgsabound[0].cElements);
  if (!copy) return E_OUTOFMEMORY;
  // The new array starts zeroed, so on a failure halfway SafeArrayDestroy frees the elements
  // already copied and passes over the null or empty rest.
  const ULONG n = src->pvData ? src->rgsabound[0].cElements : 0;
  for (ULONG i = 0; i < n; ++i) {
    if (src->vt == VT_I4) {
      static_cast<LONG*>(copy->pvData)[i] = static_cast<LONG*>(src->pvData)[i];
    } else if (src->vt == VT_BSTR) {
      BSTR b = static_cast<BSTR*>(src->pvData)[i];
      // A null string stays null in the copy instead of becoming an allocated empty one.
      if (b && !(static_cast<BSTR*>(copy->pvData)[i] = SysAllocStringLen(b, SysStringLen(b)))) {
        SafeArrayDestroy(copy);
        return E_OUTOFMEMORY;
      }
    } else {
      // Only VT_VARIANT is left here, as SafeArrayCreateVector accepts three element types.
      // VariantCopy may call back into this function for nested arrays.
      const HRESULT hr = VariantCopy(&static_cast<VARIANT*>(copy->pvData)[i], &static_cast<VARIANT*>(src->pvData)[i]);
      if (FAILED(hr)) {
        SafeArrayDestroy(copy);
        return hr;
      }
    }
  }
  *out = copy;
  return S_OK;
}

CString BstrText(BSTR b) { return b ? CString(b, static_cast<int>(SysStringLen(b))) : CString(); }

// The whole text as a number, blanks around allowed; false for anything else.
bool ParseNumber(const CString& text, double* value) {
  CString trimmed = text;
  const std::string s = trimmed.Trim().ToUtf8();
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(s.c_str(), &end);
  // The parse must end exactly at the end of the text: "12abc" stops after two of five characters
  // and fails. The other tests refuse out-of-range values and the words for infinity and NaN that
  // strtod accepts.
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(d)) return false;
  *value = d;
  return true;
}

}  // namespace

HRESULT VariantCopy(VARIANT* pvDest, const VARIANT* pvSrc) {
  if (!pvDest || !pvSrc) return E_INVALIDARG;
  if (pvDest == pvSrc) return S_OK;
  // Starts as a bitwise copy, which is enough for plain numbers; the branches below then replace
  // an owned pointer or add a reference.
  VARIANT copy = *pvSrc;
  if (pvSrc->vt & VT_ARRAY) {
    const HRESULT hr = CopyArray(pvSrc->parray, &copy.parray);
    if (FAILED(hr)) return hr;
  } else if (pvSrc->vt == VT_BSTR && pvSrc->bstrVal) {
    copy.bstrVal = SysAllocStringLen(pvSrc->bstrVal, SysStringLen(pvSrc->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if (pvSrc->vt == VT_DISPATCH && pvSrc->pdispVal) {
    pvSrc->pdispVal->AddRef();
  }
  // The old value goes only after the new one is complete, so a failed allocation leaves the
  // destination untouched. It also matters when both variants hold the same object: the reference
  // is added before one is released.
  VariantClear(pvDest);
  *pvDest = copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* pvDest, const VARIANT* pvSrc, USHORT /*wFlags*/, VARTYPE vt) {
  if (!pvDest || !pvSrc) return E_INVALIDARG;
  // The target type is checked before the source, so asking for VT_DISPATCH gives
  // DISP_E_BADVARTYPE whatever the source holds.
  if (vt != VT_EMPTY && vt != VT_I4 && vt != VT_R8 && vt != VT_BOOL && vt != VT_BSTR) return DISP_E_BADVARTYPE;
  if (pvSrc->vt == vt) return VariantCopy(pvDest, pvSrc);
  // The source as a number or as a text; arrays and objects convert to nothing.
  double number = 0.0;
  CString text;
  bool isText = false;
  switch (pvSrc->vt) {
    case VT_EMPTY: break;
    case VT_I4: number = pvSrc->lVal; break;
    case VT_R8: number = pvSrc->dblVal; break;
    // True counts as -1, the value of VARIANT_TRUE, so it becomes -1 as VT_I4 or VT_R8.
    case VT_BOOL: number = pvSrc->boolVal ? -1.0 : 0.0; break;
    case VT_BSTR:
      text = BstrText(pvSrc->bstrVal);
      isText = true;
      break;
    default: return DISP_E_TYPEMISMATCH;
  }
  VARIANT result;
  VariantInit(&result);
  result.vt = vt;
  if (vt == VT_BSTR) {
    if (pvSrc->vt == VT_BOOL) {
      text = pvSrc->boolVal ? u"True" : u"False";
    } else if (pvSrc->vt == VT_I4) {
      text.Format(u"%d", static_cast<int>(pvSrc->lVal));
    } else if (pvSrc->vt == VT_R8) {
      text.Format(u"%.15g", number);
    }
    // An empty source leaves the text empty and yields an allocated string of length 0, not a null
    // one.
    result.bstrVal = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
    if (!result.bstrVal) return E_OUTOFMEMORY;
  } else if (vt != VT_EMPTY) {
    if (isText) {
      CString t = text;
      t.Trim();
      // The words are recognised only for a boolean target; "True" asked for as VT_I4 goes to
      // ParseNumber and is a type mismatch.
      if (vt == VT_BOOL && t.CompareNoCase(u"True") == 0) {
        number = -1.0;
      } else if (vt == VT_BOOL && t.CompareNoCase(u"False") == 0) {
        number = 0.0;
      } else if (!ParseNumber(text, &number)) {
        return DISP_E_TYPEMISMATCH;
      }
    }
    if (vt == VT_I4) {
      // Rounds before the range check, with ties going to the even neighbour in the default
      // rounding mode: 2.5 gives 2 and 7.6 gives 8. 2147483647.4 still fits, while 3000000000
      // overflows.
      const double r = std::nearbyint(number);
      if (r < -2147483648.0 || r > 2147483647.0) return DISP_E_OVERFLOW;
      result.lVal = SaturatedLong(r);
    } else if (vt == VT_R8) {
      result.dblVal = number;
    } else {
      result.boolVal = number != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
    }
  }
  // Nothing reads the source after this point, which is what lets pvDest be pvSrc.
  VariantClear(pvDest);
  *pvDest = result;
  return S_OK;
}
