// The Form ZolyVelk+ profiler (id 13): the measurement is started on the instrument, which then sends
// the text of a ".prf" profile file over a 19200 baud 8N1 line. The driver stores the bytes as they
// come and, once the line has gone quiet, reads the file back with the PRF readers.
#pragma once

#include <memory>

#include "File.h"
#include "InstrumentInterfaceObjectType1.h"
#include "MeasurementIdentity.h"

class CIIZolyVelkPlus : public CInstrumentInterfaceObjectType1 {
 public:
  CIIZolyVelkPlus();
  ~CIIZolyVelkPlus() override;

  BOOL WaitForMeasure() override;
  BOOL AbortMeasure() override;
  BOOL IsDataAvailable() override;
  BOOL FetchData() override;
  CKXMatrix16* ReturnProfile() override;
  static bool EndsWithItsLastRecord(const CString& strPath);
  static bool HoldsAWholeHeader(const CString& strPath);
  BOOL HasReceivedData() override { return m_bFirstDataReceived; }
  ULONGLONG BytesReceived() const override { return m_nBytesReceived; }
  BOOL InitComPort() override;
  BOOL CanStartMeasurement() override { return FALSE; }
  virtual void ClosePort();

  // The file the transfer is written to before it replaces the measurement file.
  static CString ReceivingPath(const CString& strPath) { return strPath + u".receiving"; }

  CFile m_MeasurementFile;
  BOOL m_bFirstDataReceived = FALSE;
  int m_nIdleTime = 0;
  // The measurement file of the armed transfer, and whether that transfer delivered it.
  CString m_strMeasurementPath;
  BOOL m_bFileDelivered = FALSE;
  ULONGLONG m_nBytesReceived = 0;
  // Past this a line that keeps sending is cut off, the transfer failed.
  ULONGLONG m_nMaxTransferBytes = 64ull << 20;
  // A transfer still running this long after its first byte is no file (a few hundred kilobytes take
  // minutes at the line's speed): it ends as a time-out, counted in the dialog's polls.
  int m_nMaxTransferMs = 15 * 60 * 1000;
  int m_nTransferTime = 0;

 private:
  CMeasurementIdentity& Identity();
  // Ends the transfer: the received file replaces the measurement file when bKeep, else it goes.
  void FinishFile(BOOL bKeep);

  CMeasurementIdentity m_OwnIdentity;
};
