// What the document owns of other subsystems: the result manager (whose owner the document is), and,
// in the least form it needs until their subsystems exist, the add-on definitions and the instrument
// driver. Those subsystems derive the full classes from these.
#pragma once

#include "CString.h"
#include "Object.h"
#include "ResultManager.h"
#include "ResultOwner.h"

class CAddonDefinitions : public CObject {
 public:
  CAddonDefinitions() = default;
  ~CAddonDefinitions() override = default;
};

class CInstrumentInterfaceObject : public CObject {
 public:
  ~CInstrumentInterfaceObject() override = default;
  virtual BOOL CanCalibrate() const { return FALSE; }
  virtual BOOL CanDownload() const { return FALSE; }
};
