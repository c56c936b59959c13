// Drivers that open the serial port themselves with fixed settings and measure through the Type1
// measurement dialog; Type3 adds five port settings of its own.
#pragma once

#include <memory>

#include "CommPort.h"
#include "InstrumentInterfaceObject.h"

class CMeasurementIdentity;

// A driver's dialog as the driver keeps it: the window code lives above the drivers.
class IInstrumentDialog {
 public:
  virtual ~IInstrumentDialog() = default;
  virtual INT_PTR RunModal() = 0;
  // The naming of the measured profile, for drivers that write the file themselves.
  virtual CMeasurementIdentity* GetIdentity() { return nullptr; }
};

// Makes the measurement dialog of a driver on the parent; installed by the dialogs' library.
using InstrumentDialogFactory = std::unique_ptr<IInstrumentDialog> (*)(CInstrumentInterfaceObject* pDriver, CWnd* pParent);
void SetType1DialogFactory(InstrumentDialogFactory pfnFactory);
// The same for the Type3 drivers (their dialog adds the port settings).
void SetType3DialogFactory(InstrumentDialogFactory pfnFactory);

class CInstrumentInterfaceObjectType1 : public CInstrumentInterfaceObject {
 public:
  ~CInstrumentInterfaceObjectType1() override;
  // Runs the measurement dialog modally; the dialog stays owned until the next call.
  BOOL OpenMeasurementDialog(CWnd* pParent) override;
  BOOL CanCalibrate() const override { return FALSE; }
  BOOL CanStartMeasurement() override { return TRUE; }

  // The bytes the instrument sent in this run, for the message of a time-out that ends it.
  virtual ULONGLONG BytesReceived() const { return 0; }

  std::unique_ptr<IInstrumentDialog> m_pMeasurementDialog;
  HANDLE m_hPort = nullptr;
  // Why the last run ended without a result, as the dialog shows it; empty unless it failed.
  CString m_strFailure;
};

class CInstrumentInterfaceObjectType3 : public CInstrumentInterfaceObjectType1 {
 public:
  ~CInstrumentInterfaceObjectType3() override;
  BOOL OpenMeasurementDialog(CWnd* pParent) override;
  BOOL InitComPort() override;
  virtual void ClosePort();
  void LoadPortSettings();
  void SavePortSettings();

  int m_nComSpeed = 9600;
  char m_cComParity = 'E';
  int m_nComBitsData = 7;
  int m_nComBitsStop = 1;
  // The port's state before InitComPort changed it.
  DCB m_SavedState{};
};
