/*
 * Implements the COM objects through which an add-on script publishes numbers. A handler holds a
 * resizable list of parameters, the script fills in their fields, and UpdateManager copies them
 * into the owner's result manager. Until SetAddonParameterOwner has given the handler an owner,
 * publishing fails. Every object starts with one reference that belongs to its creator.
 */
#include "AddonParameters.h"

#include <atomic>
#include <vector>

#include "CString.h"
#include "ResultManager.h"

const CLSID CLSID_AddonParameter = {0x4356C4A5, 0x6E7B, 0x4197, {0x81, 0xEC, 0x5E, 0x6A, 0xFD, 0x4E, 0x95, 0xD0}};
const CLSID CLSID_AddonParameterHandler = {0x6D19564C, 0x90F4, 0x41ED, {0xAF, 0xE7, 0xA0, 0x50, 0xB2, 0x5A, 0xAD, 0x02}};
const IID IID_IAddonParameter = {0x9934048F, 0x497E, 0x49E0, {0x86, 0xE7, 0x14, 0x9F, 0x31, 0xB4, 0xE8, 0x03}};
const IID IID_IAddonParameterHandler = {0xA07C52BE, 0xA91E, 0x4C70, {0xBB, 0x1A, 0x71, 0xB3, 0x24, 0xA6, 0x14, 0xA9}};

namespace {

// put_Size accepts 0 to 1000; 1001 or a negative size returns E_INVALIDARG and leaves the list as
// it was.
constexpr LONG kMaxParameters = 1000;

// A null BSTR is an empty string. The stored length is used, so embedded null characters do not
// cut the text.
CString FromBstr(BSTR b) { return b ? CString(b, static_cast<int>(SysStringLen(b))) : CString(); }

// Allocates a new string that the caller must free.
HRESULT GetText(const CString& text, BSTR* pVal) {
  if (!pVal) return E_FAIL;
  *pVal = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

// Reference counting and the interfaces an object answers to.
template <class I>
class CComObject : public I {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == OwnIid()) {
      *ppv = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_nRefs; }
  ULONG Release() override {
    // The new count is kept in a local because the member is gone once the object has deleted
    // itself.
    const ULONG n = --m_nRefs;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual const IID& OwnIid() const = 0;

 private:
  // Starts at 1, so the Create functions return a new object without calling AddRef.
  std::atomic<ULONG> m_nRefs{1};
};

class CAddonParameter : public CComObject<IAddonParameter> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetText(m_strName, pVal); }
  HRESULT put_Name(BSTR newVal) override { return Put(m_strName, newVal); }
  HRESULT get_Value(double* pVal) override { return Get(m_dValue, pVal); }
  HRESULT put_Value(double newVal) override {
    m_dValue = newVal;
    return S_OK;
  }
  HRESULT get_Unit(BSTR* pVal) override { return GetText(m_strUnit, pVal); }
  HRESULT put_Unit(BSTR newVal) override { return Put(m_strUnit, newVal); }
  HRESULT get_UserValue(LONG* pVal) override { return Get(m_nUserValue, pVal); }
  HRESULT put_UserValue(LONG newVal) override {
    m_nUserValue = newVal;
    return S_OK;
  }
  HRESULT get_DecoratedName(BSTR* pVal) override { return GetText(m_strDecoratedName, pVal); }
  HRESULT put_DecoratedName(BSTR newVal) override { return Put(m_strDecoratedName, newVal); }

 protected:
  const IID& OwnIid() const override { return IID_IAddonParameter; }

 private:
  template <class T>
  static HRESULT Get(T value, T* pVal) {
    if (!pVal) return E_FAIL;
    *pVal = value;
    return S_OK;
  }
  // A null string empties the field and still succeeds.
  static HRESULT Put(CString& field, BSTR newVal) {
    field = FromBstr(newVal);
    return S_OK;
  }
  CString m_strName, m_strDecoratedName, m_strUnit;
  double m_dValue = 0;
  LONG m_nUserValue = 0;
};

}  // namespace

class CAddonParameterHandler : public CComObject<IAddonParameterHandler> {
 public:
  // Slots may be null after a failed creation or a rejected put_GetParam.
  ~CAddonParameterHandler() override {
    for (IAddonParameter* p : m_params)
      if (p) p->Release();
  }
  HRESULT get_Size(LONG* pVal) override {
    if (!pVal) return E_FAIL;
    *pVal = static_cast<LONG>(m_params.size());
    return S_OK;
  }
  HRESULT put_Size(LONG n) override;
  HRESULT get_GetParam(LONG index, IDispatch** pVal) override;
  HRESULT put_GetParam(LONG index, IDispatch* newVal) override;
  HRESULT UpdateManager() override;

  // Not a counted reference: the owner must detach itself before it is destroyed, as the frame's
  // destructor does.
  IAddonParameterOwner* m_pOwner = nullptr;

 protected:
  const IID& OwnIid() const override { return IID_IAddonParameterHandler; }

 private:
  // The negative test comes first, because the cast would turn -1 into a huge index.
  BOOL IsIndex(LONG index) const { return index >= 0 && static_cast<size_t>(index) < m_params.size(); }
  std::vector<IAddonParameter*> m_params;
};

// Existing parameters survive a resize: going from 3 to 5 keeps slots 0 to 2 and creates 3 and 4,
// while going from 5 to 2 releases 2, 3 and 4.
HRESULT CAddonParameterHandler::put_Size(LONG n) {
  if (n < 0 || n > kMaxParameters) return E_INVALIDARG;
  const size_t size = static_cast<size_t>(n);
  if (size == m_params.size()) return S_OK;
  if (size < m_params.size()) {
    for (size_t i = size; i < m_params.size(); ++i)
      if (m_params[i]) m_params[i]->Release();
    m_params.resize(size);
    return S_OK;
  }
  const size_t first = m_params.size();
  m_params.resize(size, nullptr);
  // The size stands at once: a creation that fails leaves the remaining slots empty.
  for (size_t i = first; i < size; ++i) {
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_AddonParameter, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr)) hr = OleRun(unknown);
    // The slot gets its own reference here, so the temporary one is released next whether or not
    // the query worked.
    if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IAddonParameter, reinterpret_cast<void**>(&m_params[i]));
    if (unknown) unknown->Release();
    if (FAILED(hr)) {
      m_params[i] = nullptr;
      return hr;
    }
  }
  return S_OK;
}

HRESULT CAddonParameterHandler::get_GetParam(LONG index, IDispatch** pVal) {
  if (!pVal) return E_FAIL;
  if (!IsIndex(index)) return E_INVALIDARG;
  // An out parameter: whatever it held is not ours to release.
  *pVal = m_params[static_cast<size_t>(index)];
  // The caller gets its own reference. An empty slot yields null together with S_OK.
  if (*pVal) (*pVal)->AddRef();
  return S_OK;
}

HRESULT CAddonParameterHandler::put_GetParam(LONG index, IDispatch* newVal) {
  if (!newVal) return E_FAIL;
  if (!IsIndex(index)) return E_INVALIDARG;
  IAddonParameter*& slot = m_params[static_cast<size_t>(index)];
  // Storing the object already in the slot changes nothing, not even its reference count.
  if (slot && static_cast<IDispatch*>(slot) == newVal) return S_OK;
  IAddonParameter* param = nullptr;
  const HRESULT hr = newVal->QueryInterface(IID_IAddonParameter, reinterpret_cast<void**>(&param));
  // The new object has been queried before the old one is released. If it is no parameter, the
  // slot ends up empty and the query's error is returned.
  if (slot) slot->Release();
  slot = SUCCEEDED(hr) ? param : nullptr;
  return hr;
}

HRESULT CAddonParameterHandler::UpdateManager() {
  CResultManager* manager = m_pOwner ? m_pOwner->GetParameterResultManager() : nullptr;
  if (!manager) return E_FAIL;
  const int owner = m_pOwner->GetParameterOwnerId();
  // Marking precedes the loop and purging follows it, so results of an earlier call that this one
  // does not publish again can be dropped.
  manager->MarkResultsStale(owner);
  for (size_t i = 0; i < m_params.size(); ++i) {
    CString name, unit, decorated;
    double value = 0.0;
    // The number is the slot's index. In slot 2, a parameter with no names publishes as Addon_2;
    // with only the name Ra it publishes as Ra; a decorated name takes precedence over both. An
    // empty slot still publishes, with the value 0.
    decorated.Format(u"Addon_%d", static_cast<int>(i));
    if (IAddonParameter* p = m_params[i]) {
      // Reused for all three texts; GetAddress frees the previous string before handing out the
      // pointer.
      _bstr_t text;
      if (SUCCEEDED(p->get_Name(text.GetAddress()))) name = text.ToString();
      // An empty decorated name publishes under the name; a parameter with neither keeps its number,
      // so that fresh parameters stay apart.
      if (SUCCEEDED(p->get_DecoratedName(text.GetAddress())) && (SysStringLen(text.GetBSTR()) > 0 || !name.IsEmpty()))
        decorated = SysStringLen(text.GetBSTR()) > 0 ? text.ToString() : name;
      if (SUCCEEDED(p->get_Unit(text.GetAddress()))) unit = text.ToString();
      double v = 0.0;
      if (SUCCEEDED(p->get_Value(&v))) value = v;
    }
    manager->AddResult(owner, name, unit, value, decorated);
  }
  manager->PurgeStaleResults(owner);
  return S_OK;
}

IUnknown* CreateAddonParameterObject() { return new CAddonParameter; }

IUnknown* CreateAddonParameterHandlerObject() { return new CAddonParameterHandler; }

// Returns null for a null pointer or for a handler implemented by another class; no reference is
// added.
CAddonParameterHandler* GetAddonParameterHandler(IAddonParameterHandler* pHandler) {
  return dynamic_cast<CAddonParameterHandler*>(pHandler);
}

// A null owner detaches the handler, which stays usable but can no longer publish.
void SetAddonParameterOwner(CAddonParameterHandler* pHandler, IAddonParameterOwner* pOwner) {
  if (pHandler) pHandler->m_pOwner = pOwner;
}
