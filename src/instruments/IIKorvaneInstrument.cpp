/*
 * Opens a serial port for a polled exchange, moves the measurement dialog's settings to and from
 * the registry, and keeps an answer about ISO 12085 that stays valid for the rest of the day.
 * ReceiveBytes and SendBytes work on the port that a successful InitComPort leaves open.
 * Disconnect, which a derived class may extend, ends that state; InitComPort itself calls it
 * before opening and again after a failure. The settings and the kept answer share one registry
 * section, named in the constructor.
 */
#include "IIKorvaneInstrument.h"

#include <algorithm>
#include <ctime>

#include "CommPort.h"
#include "FileSystem.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "Sync.h"

namespace {

// Bounds both directions: a damaged count in the registry cannot make the load loop run on, and a
// longer list is cut when saved.
constexpr int kKorvaneMaxListed = 10;
constexpr LONGLONG kKorvaneSecondsPerDay = 86400;

// The local time 1979-06-06 00:00:00, the detection date of a fresh installation.
LONGLONG KorvaneOldestDetection() {
  // tm_year counts from 1900 and tm_mon from 0, so 79, 5 and 6 give 6 June 1979; -1 lets mktime
  // work out whether summer time applied.
  std::tm t{};
  t.tm_year = 79;
  t.tm_mon = 5;
  t.tm_mday = 6;
  t.tm_isdst = -1;
  return static_cast<LONGLONG>(std::mktime(&t));
}

int KorvaneDayOfMonth(LONGLONG seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_mday;
}

}  // namespace

CIIKorvaneInstrument::CIIKorvaneInstrument(int nInstrumentId, const CString& strName, int nPictureId) {
  m_nInstrumentId = nInstrumentId;
  m_strName = strName;
  m_strFullName = m_strName;
  // The name is part of the registry path, so changing it leaves the user's earlier settings
  // behind.
  m_strSection = u"Profilers\\" + m_strName;
  m_nPictureId = nPictureId;
}

BOOL CIIKorvaneInstrument::InitComPort() {
  // Runs the derived class's override even when no port is open yet.
  Disconnect();
  CString name, failure, tail, definition;
  // m_nComPort counts from 0: the value 0 opens COM1.
  name.Format(u"COM%d", m_nComPort + 1);
  definition.Format(u"COM%d: baud=%d parity=%c data=%d stop=%d", m_nComPort + 1, m_nComSpeed,
                    static_cast<WCHAR>(static_cast<unsigned char>(m_cComParity)), m_nComBitsData, m_nComBitsStop);
  definition += m_bXon ? u" xon=on" : u" xon=off";
  DCB dcb{};
  DWORD errors = 0;
  COMSTAT stat{};
  // Reads return at once with what waits: the dialogs poll.
  COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
  m_hPort = OpenCommPort(name);
  if (m_hPort == INVALID_HANDLE_VALUE) {
    m_hPort = nullptr;
    failure = u"CreateFile failed! (%d)";
  } else if (!GetCommState(m_hPort, &m_SavedState)) {
    failure = u"GetCommState failed! (%d)";
  } else if (dcb = m_SavedState, !BuildCommDCB(definition, &dcb)) {
    failure = u"BuildCommDCB failed! (error code %d, dcbString:";
    // Joined on after Format has run, so the definition is never read as a format.
    tail = definition + u")";
  } else if (dcb.fDtrControl = DTR_CONTROL_DISABLE, dcb.fRtsControl = RTS_CONTROL_DISABLE, !SetCommState(m_hPort, &dcb)) {
    // DTR and RTS are set after BuildCommDCB, so its parsing cannot change them again.
    failure = u"SetCommState failed! (%d)";
  } else if (!ClearCommError(m_hPort, &errors, &stat)) {
    failure = u"ClearCommError failed! (%d)";
  } else if (!PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) ||
             !SetCommTimeouts(m_hPort, &timeouts)) {
    failure = u"PurgeComm failed! (%d)";
  } else if (OnPortOpened(failure)) {
    return TRUE;
  }
  // Read before the logging and Disconnect, whose own system calls could overwrite it.
  const DWORD code = GetLastError();
  CString message;
  // The format receives one int, so a text set by OnPortOpened may hold one %d at most.
  message.Format(failure.GetString(), static_cast<int>(code));
  SpyLogWrite(u"InitComPort : " + message + tail + PortFailureDetail(code));
  Disconnect();
  return FALSE;
}

BOOL CIIKorvaneInstrument::AbortMeasure() {
  Disconnect();
  return TRUE;
}

void CIIKorvaneInstrument::Wait(DWORD dwMs) {
  if (dwMs > 0) Sleep(dwMs);
}
int CIIKorvaneInstrument::ReceiveBytes(BYTE* pBuffer, int nMax) { return ReadPort(pBuffer, nMax); }
int CIIKorvaneInstrument::SendBytes(const BYTE* pBytes, int nCount) { return WritePort(pBytes, nCount); }

// The lists are appended to, not cleared, so the caller passes a fresh structure. Without the
// simplified dialog only the comment is read.
void CIIKorvaneInstrument::LoadDialogData(TKorvaneDialogData& data) const {
  data.bSimplified = ShellGetProfileInt(m_strSection, u"Simplified", 0) == 1;
  data.strComment = ShellGetProfileString(m_strSection, u"Comment", u"");
  if (!data.bSimplified) return;
  CString entry;
  const int logos = std::clamp(static_cast<int>(ShellGetProfileInt(m_strSection, u"LogoCount", 0)), 0, kKorvaneMaxListed);
  for (int i = 0; i < logos; ++i) {
    entry.Format(u"Logo %02d", i);
    const CString logo = ShellGetProfileString(m_strSection, entry, u"");
    if (!logo.IsEmpty()) data.arrLogos.push_back(logo);
  }
  const int users = std::clamp(static_cast<int>(ShellGetProfileInt(m_strSection, u"UserCount", 0)), 0, kKorvaneMaxListed);
  for (int i = 0; i < users; ++i) {
    entry.Format(u"User %02d", i);
    data.arrUsers.push_back(ShellGetProfileString(m_strSection, entry, u""));
  }
  data.nLogo = static_cast<int>(ShellGetProfileInt(m_strSection, u"Logo", 0));
  data.nUser = static_cast<int>(ShellGetProfileInt(m_strSection, u"User", 0));
  // The key's spelling must stay the same here and in SaveDialogData, or stored cut-offs are no
  // longer found and read as 0.
  data.nCutoff = static_cast<int>(ShellGetProfileInt(m_strSection, u"Cuttof", 0));
}

void CIIKorvaneInstrument::SaveDialogData(const TKorvaneDialogData& data) const {
  ShellWriteProfileString(m_strSection, u"Comment", data.strComment);
  if (!data.bSimplified) return;
  CString entry;
  ShellWriteProfileInt(m_strSection, u"Logo", data.nLogo);
  const int logos = std::min<int>(kKorvaneMaxListed, static_cast<int>(data.arrLogos.size()));
  // The count decides what is read back: saving 3 logos over 5 leaves "Logo 03" and "Logo 04" in
  // place, but loading stops before them.
  ShellWriteProfileInt(m_strSection, u"LogoCount", logos);
  for (int i = 0; i < logos; ++i) {
    entry.Format(u"Logo %02d", i);
    ShellWriteProfileString(m_strSection, entry, data.arrLogos[static_cast<size_t>(i)]);
  }
  ShellWriteProfileInt(m_strSection, u"User", data.nUser);
  const int users = std::min<int>(kKorvaneMaxListed, static_cast<int>(data.arrUsers.size()));
  ShellWriteProfileInt(m_strSection, u"UserCount", users);
  for (int i = 0; i < users; ++i) {
    entry.Format(u"User %02d", i);
    ShellWriteProfileString(m_strSection, entry, data.arrUsers[static_cast<size_t>(i)]);
  }
  ShellWriteProfileInt(m_strSection, u"Cuttof", data.nCutoff);
}

// The two tests together mean the same local calendar day. A probe 30 hours old passes the first
// (108000 / 86400 is 1) but falls on another day of the month; one a month old fails the first. A
// probe dated after now, as when the clock was set back, is refused too.
BOOL CIIKorvaneInstrument::RecentIso12085Answer(LONGLONG now, BOOL& bCan) const {
  const LONGLONG last = CRegistryHelpers::GetProfileInt64(m_strSection, u"Last ISO12085 detection", KorvaneOldestDetection());
  if (!(now >= last && (now - last) / kKorvaneSecondsPerDay < 2 && KorvaneDayOfMonth(last) == KorvaneDayOfMonth(now)))
    return FALSE;
  const int stored = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, m_strSection, u"Can ISO12085", bCan);
  // Any other stored number leaves the caller's value as it was, though the result is still TRUE.
  if (stored == 0 || stored == 1) bCan = stored;
  return TRUE;
}

// Call it only after a probe that succeeded: the new time makes RecentIso12085Answer trust the
// stored value for the rest of that day.
void CIIKorvaneInstrument::KeepIso12085Answer(LONGLONG now, BOOL bCan) const {
  CRegistryHelpers::WriteProfileInt64(m_strSection, u"Last ISO12085 detection", now);
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, m_strSection, u"Can ISO12085", bCan);
}
