/*
 * Runs the drivers' measurement dialogs and looks after their serial port. The dialogs are made by
 * factories installed from outside, so the drivers need no window code. A driver owns its dialog
 * and its port handle, and the dialog goes first because it may still use the driver. For Type3,
 * the five settings are loaded from and saved to the profile, and InitComPort applies them to a
 * freshly opened port.
 */
#include "InstrumentInterfaceObjectType1.h"

#include "CommPort.h"
#include "FileSystem.h"
#include "ProfileAccess.h"
#include "SpyLog.h"

namespace {
// While a factory is null, OpenMeasurementDialog shows nothing and still returns TRUE.
InstrumentDialogFactory g_pfnType1Dialog = nullptr;
InstrumentDialogFactory g_pfnType3Dialog = nullptr;
}

void SetType1DialogFactory(InstrumentDialogFactory pfnFactory) { g_pfnType1Dialog = pfnFactory; }
void SetType3DialogFactory(InstrumentDialogFactory pfnFactory) { g_pfnType3Dialog = pfnFactory; }

CInstrumentInterfaceObjectType1::~CInstrumentInterfaceObjectType1() {
  m_pMeasurementDialog.reset();
  // A Type3 object has already closed the port and nulled the handle by now, so it is not closed
  // twice.
  if (m_hPort) CloseCommPort(m_hPort);
  m_hPort = nullptr;
}

BOOL CInstrumentInterfaceObjectType1::OpenMeasurementDialog(CWnd* pParent) {
  // The old dialog is destroyed before the factory runs; the assignment alone would build the new
  // one while the old one still existed.
  m_pMeasurementDialog.reset();
  if (!g_pfnType1Dialog) return TRUE;
  m_pMeasurementDialog = g_pfnType1Dialog(this, pParent);
  if (m_pMeasurementDialog) m_pMeasurementDialog->RunModal();
  return TRUE;
}

// ---- Type3 ----

CInstrumentInterfaceObjectType3::~CInstrumentInterfaceObjectType3() {
  // The dialog may still reach the driver while it goes.
  m_pMeasurementDialog.reset();
  // Called from a destructor, this runs Type3's own version, not an override in a derived driver,
  // whose part is already gone.
  ClosePort();
}

BOOL CInstrumentInterfaceObjectType3::OpenMeasurementDialog(CWnd* pParent) {
  m_pMeasurementDialog.reset();
  if (!g_pfnType3Dialog) return TRUE;
  m_pMeasurementDialog = g_pfnType3Dialog(this, pParent);
  if (m_pMeasurementDialog) m_pMeasurementDialog->RunModal();
  return TRUE;
}

void CInstrumentInterfaceObjectType3::ClosePort() {
  if (m_hPort) CloseCommPort(m_hPort);
  // Null means closed throughout, which makes a second call harmless.
  m_hPort = nullptr;
}

void CInstrumentInterfaceObjectType3::LoadPortSettings() {
  // Each member is its own default, so a missing entry keeps the present value. Parity is stored
  // as its character code, 'E' as 69.
  m_nComPort = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComPort", m_nComPort));
  m_nComSpeed = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComSpeed", m_nComSpeed));
  m_cComParity = static_cast<char>(ShellGetProfileInt(m_strSection, u"ComParity", m_cComParity));
  m_nComBitsData = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComBitsData", m_nComBitsData));
  m_nComBitsStop = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComBitsStop", m_nComBitsStop));
}

void CInstrumentInterfaceObjectType3::SavePortSettings() {
  ShellWriteProfileInt(m_strSection, u"ComPort", m_nComPort);
  ShellWriteProfileInt(m_strSection, u"ComSpeed", m_nComSpeed);
  ShellWriteProfileInt(m_strSection, u"ComParity", m_cComParity);
  ShellWriteProfileInt(m_strSection, u"ComBitsData", m_nComBitsData);
  ShellWriteProfileInt(m_strSection, u"ComBitsStop", m_nComBitsStop);
}

BOOL CInstrumentInterfaceObjectType3::InitComPort() {
  // Closing first frees the port if this driver already holds it, so the method can be called
  // again after a change of settings.
  ClosePort();
  CString name, failure;
  // The port index counts from zero: 0 opens COM1.
  name.Format(u"COM%d", m_nComPort + 1);
  // The state read from the port is copied to m_SavedState before BuildCommDCB overwrites the
  // fields that the definition names.
  DCB dcb{};
  CString definition;
  definition.Format(u"COM%d: baud=%d parity=%c data=%d stop=%d", m_nComPort + 1, m_nComSpeed, m_cComParity,
                    m_nComBitsData, m_nComBitsStop);
  m_hPort = OpenCommPort(name);
  if (m_hPort == INVALID_HANDLE_VALUE) {
    // The failed open is turned into null, the value that ClosePort tests for.
    m_hPort = nullptr;
    failure = u"CreateFile failed! (%d)";
  } else if (!SetCommMask(m_hPort, EV_RXCHAR)) {
    failure = u"SetCommMask failed! (%d)";
  } else if (!GetCommState(m_hPort, &dcb)) {
    failure = u"GetCommState failed! (%d)";
  } else if (m_SavedState = dcb, !BuildCommDCB(definition, &dcb)) {
    failure = u"BuildCommDCB failed! (error code %d, dcbString:" + definition + u")";
  } else if (!SetCommState(m_hPort, &dcb)) {
    failure = u"SetCommState failed! (%d)";
  } else {
    // Pending errors and bytes left in the queues are dropped, so reading starts with what arrives
    // from now on.
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(m_hPort, &errors, &stat))
      failure = u"ClearCommError failed! (%d)";
    else if (!PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
      failure = u"PurgeComm failed! (%d)";
    else
      return TRUE;
  }
  // The code is fetched before ClosePort, whose own calls could replace it.
  const DWORD code = GetLastError();
  SpyLogPrintf((failure + u"\n").GetString(), static_cast<int>(code));
  ClosePort();
  return FALSE;
}
