// The automation objects an ActiveX add-on's script fills with named values: parameters (name, value,
// unit, a value of the script's own and a decorated name) held by a handler that publishes them as
// the results of the frame that owns it. Both are offered for creation inside the process only.
#pragma once

#include "Com.h"

class CResultManager;

extern const CLSID CLSID_AddonParameter;
extern const CLSID CLSID_AddonParameterHandler;
extern const IID IID_IAddonParameter;
extern const IID IID_IAddonParameterHandler;

class IAddonParameter : public IDispatch {
 public:
  virtual HRESULT get_Name(BSTR* pVal) = 0;
  virtual HRESULT put_Name(BSTR newVal) = 0;
  virtual HRESULT get_Value(double* pVal) = 0;
  virtual HRESULT put_Value(double newVal) = 0;
  virtual HRESULT get_Unit(BSTR* pVal) = 0;
  virtual HRESULT put_Unit(BSTR newVal) = 0;
  virtual HRESULT get_UserValue(LONG* pVal) = 0;
  virtual HRESULT put_UserValue(LONG newVal) = 0;
  virtual HRESULT get_DecoratedName(BSTR* pVal) = 0;
  virtual HRESULT put_DecoratedName(BSTR newVal) = 0;
};

class IAddonParameterHandler : public IDispatch {
 public:
  virtual HRESULT get_Size(LONG* pVal) = 0;
  virtual HRESULT put_Size(LONG newVal) = 0;
  virtual HRESULT get_GetParam(LONG index, IDispatch** pVal) = 0;
  virtual HRESULT put_GetParam(LONG index, IDispatch* newVal) = 0;
  virtual HRESULT UpdateManager() = 0;
};

// The frame whose results a handler's values become.
class IAddonParameterOwner {
 public:
  // The document's result manager, or null when the frame has no document or the document none.
  virtual CResultManager* GetParameterResultManager() const = 0;
  // The id the results are kept under.
  virtual int GetParameterOwnerId() const = 0;

 protected:
  ~IAddonParameterOwner() = default;
};

// New objects with one reference (the class table's factories).
IUnknown* CreateAddonParameterObject();
IUnknown* CreateAddonParameterHandlerObject();

// The handler's implementation behind its interface; null for any other object.
class CAddonParameterHandler;
CAddonParameterHandler* GetAddonParameterHandler(IAddonParameterHandler* pHandler);
void SetAddonParameterOwner(CAddonParameterHandler* pHandler, IAddonParameterOwner* pOwner);
