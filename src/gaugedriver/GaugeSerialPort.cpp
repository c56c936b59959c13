/*
 * Drives one COM port on which parity sets address bytes apart from frames. Open leaves the line
 * at space parity, Write switches it for one transfer and back, and Read sets it again before
 * reading. The parity last applied is remembered, so asking for the same letter costs no driver
 * call. Nothing here locks, so callers must take turns.
 */
#include "GaugeSerialPort.h"

#include <cstdio>

#include "CommPort.h"
#include "Sync.h"

CGaugeSerialPort::CGaugeSerialPort() : m_hPort(INVALID_HANDLE_VALUE) {}

CGaugeSerialPort::~CGaugeSerialPort() { Close(); }

DWORD CGaugeSerialPort::SnapBaudRate(DWORD nRate) {
  static const DWORD kRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
  for (DWORD r : kRates) {
    if (r == nRate) return nRate;
  }
  return CBR_115200;
}

bool CGaugeSerialPort::Open(SHORT nPort) {
  if (m_bOpen) return true;
  m_nPort = nPort;
  // The longest name a SHORT gives, COM-32768, needs ten characters with its terminator, so 16 are
  // enough.
  WCHAR name[16];
  char narrow[16];
  std::snprintf(narrow, sizeof narrow, "COM%d", nPort);
  std::size_t i = 0;
  for (; narrow[i] != 0; ++i) name[i] = static_cast<WCHAR>(narrow[i]);
  name[i] = 0;
  m_hPort = OpenCommPort(name);
  if (m_hPort == INVALID_HANDLE_VALUE) return false;
  SetCommMask(m_hPort, EV_RXCHAR);
  // No parity letter equals 0, so the SetParity below cannot return early and the line settings
  // reach the new handle.
  m_cParity = 0;
  if (!SetParity(kDefaultParity)) {
    CloseCommPort(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    return false;
  }
  DWORD errors = 0;
  COMSTAT stat;
  ClearCommError(m_hPort, &errors, &stat);
  m_bOpen = PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) ? 1 : 0;
  return m_bOpen != 0;
}

bool CGaugeSerialPort::SetParity(char cLetter) {
  if (cLetter == m_cParity) return true;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Read first because BuildCommDCBA changes only the fields its string names; the others keep the
  // port's present values.
  if (!GetCommState(m_hPort, &dcb)) return false;
  char mode[80];
  std::snprintf(mode, sizeof mode, "COM%d: baud=%u parity=%c data=%d stop=%d", m_nPort,
                static_cast<unsigned>(kBaudRate), cLetter, kDataBits, kStopBits);
  if (!BuildCommDCBA(mode, &dcb)) return false;
  dcb.BaudRate = SnapBaudRate(dcb.BaudRate);
  if (!SetCommState(m_hPort, &dcb)) return false;
  // Recorded once applied, so that a failed change is tried again.
  m_cParity = cLetter;
  return true;
}

bool CGaugeSerialPort::Write(const BYTE* pBytes, DWORD nCount, char cLetter, bool bOneAtATime) {
  if (cLetter != 0 && !SetParity(cLetter)) return false;
  DWORD written = 0;
  if (bOneAtATime) {
    // A 17-byte frame takes at least 1.7 seconds this way, and the caller's hold on the port lasts
    // as long.
    for (DWORD i = 0; i < nCount; ++i) {
      if (!WriteCommPort(m_hPort, pBytes + i, 1, &written)) return false;
      Sleep(100);
      if (written != 1) return false;
    }
  } else if (!WriteCommPort(m_hPort, pBytes, nCount, &written) || written != nCount) {
    return false;
  }
  // False here can also mean that the bytes were written but space parity did not come back.
  return cLetter == 0 || SetParity(kDefaultParity);
}

bool CGaugeSerialPort::Read(BYTE* pBuffer, DWORD nCount) {
  if (!SetParity(kDefaultParity)) return false;
  DWORD got = 0;
  if (!ReadCommPort(m_hPort, pBuffer, nCount, &got)) return false;
  Sleep(10);
  return got == nCount;
}

DWORD CGaugeSerialPort::BytesWaiting() {
  if (!m_bOpen || m_hPort == INVALID_HANDLE_VALUE) return 0;
  DWORD errors = 0;
  COMSTAT stat{};
  // A failed query looks the same as an empty line.
  if (!ClearCommError(m_hPort, &errors, &stat)) return 0;
  return stat.cbInQue;
}

void CGaugeSerialPort::Purge() {
  if (m_hPort != INVALID_HANDLE_VALUE) PurgeComm(m_hPort, PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void CGaugeSerialPort::Close() {
  if (m_bOpen || m_hPort != INVALID_HANDLE_VALUE) {
    if (m_hPort != INVALID_HANDLE_VALUE) CloseCommPort(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
  }
  m_bOpen = 0;
  m_cParity = 0;
}
