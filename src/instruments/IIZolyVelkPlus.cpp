#include "IIZolyVelkPlus.h"

#include <algorithm>
#include <string>

#include "FileSystem.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "PrfFile.h"
#include "SpyLog.h"
#include "resource.h"

namespace {
constexpr DWORD kMaxPlusRead = 3000;
// The dialog polls every 500 ms: each empty poll counts that much idle time.
constexpr int kPollPeriodMs = 500;
// Three minutes for the transfer to begin; once it has, one empty poll ends it.
constexpr int kStartTimeoutMs = 180000;
constexpr int kPauseAfterDataMs = 180;
}  // namespace

CIIZolyVelkPlus::CIIZolyVelkPlus() {
  m_nInstrumentId = 13;
  m_strName = u"Form ZolyVelk+";
  m_strFullName = u"Orvane Tessick Form ZolyVelk+";
  m_strSection = u"Profilers\\" + m_strName;
  m_nPictureId = 554;
}

CIIZolyVelkPlus::~CIIZolyVelkPlus() {
  m_pMeasurementDialog.reset();
  ClosePort();
  FinishFile(FALSE);
}

CMeasurementIdentity& CIIZolyVelkPlus::Identity() {
  if (m_pMeasurementDialog)
    if (CMeasurementIdentity* identity = m_pMeasurementDialog->GetIdentity()) return *identity;
  return m_OwnIdentity;
}

void CIIZolyVelkPlus::ClosePort() {
  if (m_hPort) CloseCommPort(m_hPort);
  m_hPort = nullptr;
}

BOOL CIIZolyVelkPlus::InitComPort() {
  ClosePort();
  CString name;
  name.Format(u"COM%d", m_nComPort + 1);
  m_hPort = OpenCommPort(name);
  if (m_hPort == INVALID_HANDLE_VALUE) {
    m_hPort = nullptr;
    return FALSE;
  }
  CString definition;
  definition.Format(u"COM%d: baud=19200 parity=n data=8 stop=1", m_nComPort + 1);
  DCB dcb{};
  SetCommMask(m_hPort, EV_RXCHAR);
  GetCommState(m_hPort, &dcb);
  BuildCommDCB(definition, &dcb);
  dcb.BaudRate = CBR_19200;
  if (!SetCommState(m_hPort, &dcb)) return FALSE;
  DWORD errors = 0;
  COMSTAT stat{};
  ClearCommError(m_hPort, &errors, &stat);
  return PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void CIIZolyVelkPlus::FinishFile(BOOL bKeep) {
  if (!m_MeasurementFile.IsOpen()) return;
  // The output layer wrote the transfer beside the measurement file: closing renames it over it,
  // aborting leaves the earlier file.
  if (!bKeep) {
    m_MeasurementFile.Abort();
    return;
  }
  try {
    m_MeasurementFile.Close();
    m_bFileDelivered = TRUE;
  } catch (CFileException&) {
    m_MeasurementFile.Abort();
    SpyLogWrite(u"ERROR: CIIZolyVelkPlus, unable to replace " + m_strMeasurementPath);
  }
}

BOOL CIIZolyVelkPlus::WaitForMeasure() {
  CMeasurementIdentity& identity = Identity();
  m_strMeasurementPath = SaveMeasuredProfile(this, identity);
  // The validation loads the file that the instrument sent: the identity names it.
  identity.m_strPath = m_strMeasurementPath;
  FinishFile(FALSE);
  m_bFileDelivered = FALSE;
  m_nBytesReceived = 0;
  m_nTransferTime = 0;
  m_strFailure.Empty();
  // The transfer goes to a file beside the measurement file (the output layer's), so a failed one
  // leaves the previous profile of that name whole.
  CFileException error;
  if (!m_MeasurementFile.Open(m_strMeasurementPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error)) {
    SpyLogPrintf(u"ERROR: CIIZolyVelkPlus, unable to create %s file.\n", m_strMeasurementPath.GetString());
    return FALSE;
  }
  if (!InitComPort()) {
    SpyLogPrintf(u"ERROR: CIIZolyVelkPlus, unable to open COM port %d.\n", m_nComPort + 1);
    AbortMeasure();
    return FALSE;
  }
  m_nIdleTime = 0;
  m_bFirstDataReceived = FALSE;
  SpyLogWrite(CString(u"CIIZolyVelkPlus : WaitForMeasure() OK"));
  return TRUE;
}

BOOL CIIZolyVelkPlus::AbortMeasure() {
  SpyLogWrite(CString(u"INFOS: Zolyvelk+ : AbortMeasure()"));
  ClosePort();
  // A transfer cut short keeps what had arrived; one that never began leaves the earlier file.
  FinishFile(m_bFirstDataReceived);
  return TRUE;
}

BOOL CIIZolyVelkPlus::IsDataAvailable() {
  if (m_hPort) return TRUE;
  SpyLogWrite(CString(u"ERROR: ZolyVelk+ (IsDataAvailable) : m_hSerialCom = NULL"));
  return FALSE;
}

BOOL CIIZolyVelkPlus::FetchData() {
  BYTE chunk[kMaxPlusRead];
  DWORD got = 0;
  DWORD errors = 0;
  COMSTAT stat{};
  // A line that keeps sending is bounded in time as well as in bytes: at the line's speed the bytes'
  // bound alone would take most of an hour.
  if (m_bFirstDataReceived && (m_nTransferTime += kPollPeriodMs) > m_nMaxTransferMs) {
    SpyLogPrintf(u"ERROR: ZolyVelk+ (FetchData) : still receiving %d ms after the first data, transfer abandoned\n",
                 m_nMaxTransferMs);
    m_strFailure = FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, static_cast<int>(std::min<ULONGLONG>(m_nBytesReceived, 0x7FFFFFFF)));
    FinishFile(FALSE);
    return TRUE;
  }
  if (m_hPort && ClearCommError(m_hPort, &errors, &stat) && stat.cbInQue > 0)
    if (!ReadCommPort(m_hPort, chunk, std::min<DWORD>(stat.cbInQue, kMaxPlusRead), &got)) got = 0;
  if (got > 0) {
    m_nBytesReceived += got;
    if (m_nBytesReceived > m_nMaxTransferBytes) {
      SpyLogPrintf(u"ERROR: ZolyVelk+ (FetchData) : more than %d bytes received, transfer abandoned\n",
                   static_cast<int>(m_nMaxTransferBytes));
      m_strFailure = FormatStringById(IDS_MEASURE_FAIL_MALFORMED, 1);
      FinishFile(FALSE);
      return TRUE;
    }
    if (m_MeasurementFile.IsOpen()) {
      try {
        m_MeasurementFile.Write(chunk, got);
      } catch (CFileException&) {
        SpyLogWrite(u"ERROR: ZolyVelk+ (FetchData) : unable to write " + m_strMeasurementPath);
        FinishFile(FALSE);
        return TRUE;
      }
    }
    m_nIdleTime = 0;
    if (!m_bFirstDataReceived) {
      SpyLogWrite(CString(u"ZolyVelk+ (FetchData) : Receiving the first data"));
      m_bFirstDataReceived = TRUE;
    }
    return FALSE;
  }
  m_nIdleTime += kPollPeriodMs;
  if (m_nIdleTime <= kStartTimeoutMs && (!m_bFirstDataReceived || m_nIdleTime <= kPauseAfterDataMs)) return FALSE;
  SpyLogWrite(CString(u"ZolyVelk+ (FetchData) : end of measure ") +
              (m_nIdleTime > kStartTimeoutMs ? u"(timeout)" : u"(normal)"));
  if (m_bFirstDataReceived || m_MeasurementFile.IsOpen()) {
    SpyLogWrite(CString(u"ZolyVelk+ (FetchData) : closing of the file"));
    FinishFile(m_bFirstDataReceived);
  }
  return TRUE;
}

// True when the file's last record is "EOF" (what follows it, blanks and an end-of-file mark, aside):
// a transfer that stopped short of it is no measurement, however many values it brought.
bool CIIZolyVelkPlus::EndsWithItsLastRecord(const CString& strPath) {
  CFile file;
  if (!file.Open(strPath, CFile::modeRead | CFile::typeBinary)) return false;
  const ULONGLONG length = file.GetLength();
  BYTE tail[64] = {};
  const UINT n = static_cast<UINT>(std::min<ULONGLONG>(length, sizeof tail));
  file.Seek(static_cast<LONGLONG>(length - n), CFile::begin);
  if (file.Read(tail, n) != n) return false;
  UINT end = n;
  while (end > 0 && (tail[end - 1] <= ' ' || tail[end - 1] == 0x7F)) --end;
  if (end < 3 || tail[end - 3] != 'E' || tail[end - 2] != 'O' || tail[end - 1] != 'F') return false;
  return end == 3 || tail[end - 4] == '\r' || tail[end - 4] == '\n';
}

// True when the file holds the two "EOR" records that end a profile file's header.
bool CIIZolyVelkPlus::HoldsAWholeHeader(const CString& strPath) {
  CFile file;
  if (!file.Open(strPath, CFile::modeRead | CFile::typeBinary)) return false;
  std::string line;
  int eors = 0;
  BYTE chunk[4096];
  for (UINT got; eors < 2 && (got = file.Read(chunk, sizeof chunk)) > 0;) {
    for (UINT i = 0; i < got && eors < 2; ++i) {
      if (chunk[i] == '\r' || chunk[i] == '\n') {
        const size_t from = line.find_first_not_of(" \t"), to = line.find_last_not_of(" \t");
        if (from != std::string::npos && line.substr(from, to - from + 1) == "EOR") ++eors;
        line.clear();
      } else if (line.size() < 130) {
        line.push_back(static_cast<char>(chunk[i]));
      }
    }
  }
  return eors >= 2;
}

CKXMatrix16* CIIZolyVelkPlus::ReturnProfile() {
  CKXMatrix16* profile = nullptr;
  // Without a file from this transfer the one on disk is an earlier profile, not this measurement.
  if (m_bFileDelivered) {
    profile = LoadPrfV2File(m_strMeasurementPath);
    if (!profile) profile = LoadAsciiPrfProfile(m_strMeasurementPath);
    // A transfer that stopped before its file's last record is not the measurement, whether or not a
    // reader makes something of it; a file with no header at all is one no reader takes, said as such.
    if ((profile || HoldsAWholeHeader(m_strMeasurementPath)) && !EndsWithItsLastRecord(m_strMeasurementPath)) {
      delete profile;
      profile = nullptr;
      m_strFailure = FormatStringById(IDS_MEASURE_FAIL_MALFORMED, 1);
      SpyLogPrintf(u"ERROR: %s, the transfer ended before the file's last record; the run ends without a profile: %s",
                   GetName().GetString(), m_strFailure.GetString());
    }
    if (profile) profile->CompactZRange(CurrentComputationContext());
  }
  SpyLogWrite(u"CIIZolyVelkPlus : ReturnProfile() " + m_strMeasurementPath + (profile ? u"  => OK" : u"\t\t=> PB"));
  return profile;
}
