// The gauge's serial port: fixed line settings, parity switched per write (the parity bit marks the
// address bytes), reads of bytes already received.
#pragma once

#include "WinTypes.h"

class CGaugeSerialPort {
 public:
  static constexpr DWORD kBaudRate = 115200;
  static constexpr int kDataBits = 8;
  static constexpr int kStopBits = 1;
  static constexpr char kDefaultParity = 'S';
  static constexpr char kAddressParity = 'M';
  static constexpr char kFrameParity = 'S';

  CGaugeSerialPort();
  ~CGaugeSerialPort();
  CGaugeSerialPort(const CGaugeSerialPort&) = delete;
  CGaugeSerialPort& operator=(const CGaugeSerialPort&) = delete;

  // Opens "COM<n>" with the line settings; true at once when already open.
  bool Open(SHORT nPort);
  bool SetParity(char cLetter);
  // Under cLetter when it is not 0 (the line returns to space parity afterwards).
  bool Write(const BYTE* pBytes, DWORD nCount, char cLetter, bool bOneAtATime);
  // Exactly nCount bytes, under the default parity; ask only for bytes BytesWaiting reported.
  bool Read(BYTE* pBuffer, DWORD nCount);
  DWORD BytesWaiting();
  void Purge();
  void Close();
  BOOL IsOpen() const { return m_bOpen; }
  SHORT PortNumber() const { return m_nPort; }

  // The rate a device-control block gets: the standard rates stay, any other becomes 115200.
  static DWORD SnapBaudRate(DWORD nRate);

 private:
  int m_bOpen = 0;
  HANDLE m_hPort;
  SHORT m_nPort = 1;
  char m_cParity = 0;
};
