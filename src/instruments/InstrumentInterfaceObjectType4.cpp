/*
 * Handles the serial port for polled drivers: keeps its settings in the profile section, opens and
 * closes it, moves raw bytes, and records why a run failed. InitComPort builds the line definition
 * from the current settings and saves the port's earlier state, which ClosePort puts back. Reads
 * return only what is already waiting, so a caller must poll. A null m_hPort is the shared sign of
 * a closed port, and ReadPort adds to the byte count by which silence can be judged.
 */
#include "InstrumentInterfaceObjectType4.h"

#include <algorithm>

#include "DateTime.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "resource.h"

namespace {
InstrumentDialogFactory g_pfnType4Dialog = nullptr;
// Bytes taken per read in ReadAllPending; a read that fills the whole chunk is the sign that more
// may be waiting.
constexpr int kPendingChunk = 1024;
}  // namespace

void SetType4DialogFactory(InstrumentDialogFactory pfnFactory) { g_pfnType4Dialog = pfnFactory; }
InstrumentDialogFactory GetType4DialogFactory() { return g_pfnType4Dialog; }

CInstrumentInterfaceObjectType4::~CInstrumentInterfaceObjectType4() { ClosePort(); }

BOOL CInstrumentInterfaceObjectType4::SetTraverseLength(double dLength) {
  // Written as a negated range test so that a NaN length, which fails both comparisons, is refused
  // too.
  if (!(dLength >= m_dMinTraverseLength && dLength <= m_dMaxTraverseLength)) return FALSE;
  m_dTraverseLength = dLength;
  return TRUE;
}

// The current members serve as defaults, so values a driver has set beforehand survive where the
// profile has no entry. The port index is written back at once, which leaves an entry in the
// profile even if the settings are never saved.
void CInstrumentInterfaceObjectType4::LoadPortSettings() {
  m_nComPort = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComPort", m_nComPort));
  m_nComSpeed = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComSpeed", m_nComSpeed));
  m_cComParity = static_cast<char>(ShellGetProfileInt(m_strSection, u"ComParity", m_cComParity));
  m_nComBitsData = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComBitsData", m_nComBitsData));
  m_nComBitsStop = static_cast<int>(ShellGetProfileInt(m_strSection, u"ComBitsStop", m_nComBitsStop));
  ShellWriteProfileInt(m_strSection, u"ComPort", m_nComPort);
}

void CInstrumentInterfaceObjectType4::SavePortSettings() const {
  ShellWriteProfileInt(m_strSection, u"ComPort", m_nComPort);
  ShellWriteProfileInt(m_strSection, u"ComSpeed", m_nComSpeed);
  // The cast keeps a parity character above 127 from being stored as a negative number.
  ShellWriteProfileInt(m_strSection, u"ComParity", static_cast<unsigned char>(m_cComParity));
  ShellWriteProfileInt(m_strSection, u"ComBitsData", m_nComBitsData);
  ShellWriteProfileInt(m_strSection, u"ComBitsStop", m_nComBitsStop);
}

// The saved state has to be restored while the handle is still open. Clearing the handle makes a
// second call do nothing, which lets both InitComPort and the destructor call this freely.
void CInstrumentInterfaceObjectType4::ClosePort() {
  if (!m_hPort) return;
  SetCommState(m_hPort, &m_SavedState);
  CloseCommPort(m_hPort);
  m_hPort = nullptr;
  m_SavedState = DCB{};
}

// Each step runs only if the one before it succeeded, and the first failure picks the message. Any
// earlier port is closed first, so this also serves to apply changed settings.
BOOL CInstrumentInterfaceObjectType4::InitComPort() {
  ClosePort();
  CString name, failure, definition;
  name.Format(u"COM%d", m_nComPort + 1);
  // With port index 0 and the default settings this gives "COM1: baud=9600 parity=E data=7
  // stop=1". The stored index is zero-based, hence the + 1.
  definition.Format(u"COM%d: baud=%d parity=%c data=%d stop=%d", m_nComPort + 1, m_nComSpeed,
                    static_cast<WCHAR>(static_cast<unsigned char>(m_cComParity)), m_nComBitsData, m_nComBitsStop);
  if (m_bXon) definition += u" xon=on";
  // The definition joins the message after formatting: a stored setting is never read as a format.
  CString tail;
  // Filled from the saved state before the definition is applied, so fields that the definition
  // does not set keep the port's own values.
  DCB dcb{};
  m_hPort = OpenCommPort(name);
  if (m_hPort == INVALID_HANDLE_VALUE) {
    // The other methods test for null, so the invalid handle value must not stay in the member.
    m_hPort = nullptr;
    failure = u"CreateFile failed! (%d)";
  } else if (!SetCommMask(m_hPort, EV_RXCHAR)) {
    failure = u"SetCommMask failed! (%d)";
  } else if (!GetCommState(m_hPort, &m_SavedState)) {
    failure = u"GetCommState failed! (%d)";
  } else if (dcb = m_SavedState, !BuildCommDCB(definition, &dcb)) {
    failure = u"BuildCommDCB failed! (error code %d, dcbString:";
    tail = definition + u")";
  } else if (!SetCommState(m_hPort, &dcb)) {
    failure = u"SetCommState failed! (%d)";
  } else {
    DWORD errors = 0;
    COMSTAT stat{};
    // Reads return at once with what waits: the dialog polls.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    if (!ClearCommError(m_hPort, &errors, &stat))
      failure = u"ClearCommError failed! (%d)";
    else if (!PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
      failure = u"PurgeComm failed! (%d)";
    else if (!SetCommTimeouts(m_hPort, &timeouts))
      failure = u"SetCommTimeouts failed! (%d)";
    else
      return TRUE;
  }
  // Read before ClosePort, whose own system calls could replace the error code.
  const DWORD code = GetLastError();
  CString message;
  message.Format(failure.GetString(), static_cast<int>(code));
  SpyLogWrite(u"InitComPort : " + message + tail);
  ClosePort();
  return FALSE;
}

int CInstrumentInterfaceObjectType4::WritePort(const void* pBytes, int nCount) {
  if (!m_hPort || nCount <= 0) return 0;
  DWORD written = 0;
  if (!WriteCommPort(m_hPort, pBytes, static_cast<DWORD>(nCount), &written)) return 0;
  return static_cast<int>(written);
}

// Asking the driver for the queue length first keeps the read within what has arrived: with 3000
// bytes waiting and room for 1024, it asks for 1024 and leaves the rest for the next call.
int CInstrumentInterfaceObjectType4::ReadPort(void* pBuffer, int nMax) {
  if (!m_hPort || nMax <= 0) return 0;
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(m_hPort, &errors, &stat) || stat.cbInQue == 0) return 0;
  DWORD got = 0;
  if (!ReadCommPort(m_hPort, pBuffer, std::min<DWORD>(stat.cbInQue, static_cast<DWORD>(nMax)), &got)) return 0;
  m_nBytesRead += got;
  return static_cast<int>(got);
}

// Repeats until a read comes back short. For 3000 waiting bytes the reads give 1024, 1024 and 952;
// for exactly 2048 a third read gives 0 and ends the loop. Existing contents of data are kept, and
// a failed read ends the loop like an empty port.
int CInstrumentInterfaceObjectType4::ReadAllPending(std::vector<BYTE>& data) {
  BYTE chunk[kPendingChunk];
  int total = 0;
  for (;;) {
    const int got = ReadPort(chunk, kPendingChunk);
    data.insert(data.end(), chunk, chunk + got);
    total += got;
    if (got != kPendingChunk) break;
  }
  return total;
}

DWORD CInstrumentInterfaceObjectType4::Now() const { return GetTickCount(); }

// The reason must be empty again before a new run, or that run's failure would be dropped here.
void CInstrumentInterfaceObjectType4::FailRun(const CString& strWhy) {
  // The first reason is the one that ended the run: what follows it is only its consequence.
  if (!m_strFailure.IsEmpty()) return;
  m_strFailure = strWhy;
  SpyLogPrintf(u"ERROR: %s, the run ends without a profile: %s", m_strName.GetString(), strWhy.GetString());
}

// Complete silence and an answer that broke off get different messages; the second carries the
// byte count, capped at the largest int because the text is formatted with an int.
void CInstrumentInterfaceObjectType4::FailTimeout(unsigned long long nBytes) {
  if (nBytes == 0) return FailRun(LoadStringById(IDS_MEASURE_TIMEOUT));
  FailRun(FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, static_cast<int>(std::min<unsigned long long>(nBytes, 0x7FFFFFFF))));
}

void CInstrumentInterfaceObjectType4::FailMalformed(int nStep) { FailRun(FormatStringById(IDS_MEASURE_FAIL_MALFORMED, nStep)); }

void CInstrumentInterfaceObjectType4::FailErrorCode(int nCode) { FailRun(FormatStringById(IDS_MEASURE_FAIL_ERROR, nCode)); }
