/*
 * Carries one HRESULT through the creation steps, each run only if the one before succeeded, and
 * leaves the caller one reference or null.
 */
#include "ScriptEngine.h"

const CLSID CLSID_BasicScriptEngine = {0xB20ABC7B, 0x385B, 0x11D3, {0x8F, 0x7F, 0x00, 0x00, 0x86, 0x1E, 0xF0, 0x1D}};
const IID IID_IBasicScriptEngine = {0xB20ABC79, 0x385B, 0x11D3, {0x8F, 0x7F, 0x00, 0x00, 0x86, 0x1E, 0xF0, 0x1D}};

HRESULT CreateBasicScriptEngine(IBasicScriptEngine** ppEngine) {
  if (!ppEngine) return E_POINTER;
  *ppEngine = nullptr;
  IUnknown* unknown = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_BasicScriptEngine, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (SUCCEEDED(hr)) hr = OleRun(unknown);
  if (SUCCEEDED(hr)) {
    hr = unknown->QueryInterface(IID_IBasicScriptEngine, reinterpret_cast<void**>(ppEngine));
    // A missing interface and a success without a pointer both become E_POINTER.
    if (hr == E_NOINTERFACE || (SUCCEEDED(hr) && !*ppEngine)) hr = E_POINTER;
  }
  // The query took its own reference, so this one is dropped either way.
  if (unknown) unknown->Release();
  if (FAILED(hr) && *ppEngine) {
    (*ppEngine)->Release();
    *ppEngine = nullptr;
  }
  return hr;
}
