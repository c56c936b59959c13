// Objects created by class id. There is no system-wide registry of servers here: a class can be
// created only when this process registered it in its class table (tests register fakes); any other
// class id answers "Class not registered".
#pragma once

#include <functional>

#include "CString.h"
#include "Rpc.h"
#include "WinTypes.h"

typedef GUID CLSID;
typedef GUID IID;
typedef const GUID& REFCLSID;
typedef const GUID& REFIID;

#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

extern const IID IID_IUnknown;

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// The class table: a factory gives a new object with one reference, or null.
using ComClassFactory = std::function<IUnknown*()>;
void CoRegisterClassInTable(REFCLSID clsid, ComClassFactory factory);
void CoRevokeClassInTable(REFCLSID clsid);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
// Programmatic names of the table's classes: a name is known only while this process registered it.
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
void CoRegisterProgIdInTable(const WCHAR* pszProgId, REFCLSID clsid);
void CoRevokeProgIdInTable(const WCHAR* pszProgId);
// The class id registered under the name (compared without case); CO_E_CLASSSTRING when none is.
HRESULT CLSIDFromProgID(const WCHAR* pszProgId, CLSID* pClsid);
// Puts an object into its running state; objects of the table are always running.
HRESULT OleRun(IUnknown* pUnknown);

// Length-prefixed wide strings.
typedef WCHAR* BSTR;
BSTR SysAllocString(const WCHAR* psz);
BSTR SysAllocStringLen(const WCHAR* pch, UINT cch);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);

// An owned BSTR that frees itself.
class _bstr_t {
 public:
  _bstr_t() = default;
  explicit _bstr_t(const WCHAR* psz) : m_b(psz ? SysAllocString(psz) : nullptr) {}
  _bstr_t(const _bstr_t&) = delete;
  _bstr_t& operator=(const _bstr_t&) = delete;
  ~_bstr_t() { SysFreeString(m_b); }
  // Takes ownership of a string an interface handed out.
  void Attach(BSTR b) {
    SysFreeString(m_b);
    m_b = b;
  }
  BSTR* GetAddress() {
    Attach(nullptr);
    return &m_b;
  }
  BSTR GetBSTR() const { return m_b; }
  CString ToString() const { return m_b ? CString(m_b, static_cast<int>(SysStringLen(m_b))) : CString(); }

 private:
  BSTR m_b = nullptr;
};

// The COM error object: an HRESULT and the system's text for it.
class _com_error {
 public:
  explicit _com_error(HRESULT hr) : m_hr(hr) {}
  HRESULT Error() const { return m_hr; }
  CString ErrorMessage() const;

 private:
  HRESULT m_hr;
};

// Raises _com_error for a failed result.
inline void ComCheck(HRESULT hr) {
  if (FAILED(hr)) throw _com_error(hr);
}

// The least dispatch interface: objects handed through variants are reached by QueryInterface.
extern const IID IID_IDispatch;
class IDispatch : public IUnknown {};

// ---- variants: empty, 32-bit integers, doubles, booleans, strings, dispatch pointers and
// one-dimensional arrays of 32-bit integers, strings or variants ----

typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#define VT_EMPTY 0
#define VT_I4 3
#define VT_R8 5
#define VT_BSTR 8
#define VT_DISPATCH 9
#define VT_BOOL 11
#define VT_VARIANT 12
#define VT_ARRAY 0x2000
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
  VARTYPE vt;  // the element type, kept beside the array as the system does
};

// A one-dimensional array of zeroed elements of VT_I4, VT_BSTR or VT_VARIANT (null otherwise or without
// memory). Destroying it frees the strings and clears the variants it holds.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

struct VARIANT {
  VARTYPE vt;
  union {
    LONG lVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
  };
};
void VariantInit(VARIANT* pv);
// Frees the string or array the variant holds, releases its object and leaves it empty.
HRESULT VariantClear(VARIANT* pv);
// A deep copy: strings and arrays are duplicated, objects gain a reference.
HRESULT VariantCopy(VARIANT* pvDest, const VARIANT* pvSrc);
// Converts between empty, VT_I4, VT_R8, VT_BOOL and VT_BSTR; texts must read wholly as the number or
// boolean asked for, numbers must fit. pvDest may be pvSrc. wFlags is unused.
HRESULT VariantChangeType(VARIANT* pvDest, const VARIANT* pvSrc, USHORT wFlags, VARTYPE vt);
