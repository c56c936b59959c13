/*
 * Both shorter constructors delegate to the full one, which alone fills the frame; a command given
 * no frame carries zeros there.
 */
#include "GaugeCommand.h"

#include <cstring>

CGaugeCommand::CGaugeCommand(BYTE nAddress, BYTE nCode, char cParity, int bWait)
    : CGaugeCommand(nAddress, nCode, cParity, bWait, nullptr, 0, nullptr, kDefaultCountdown) {}

CGaugeCommand::CGaugeCommand(BYTE nAddress, BYTE nCode, char cParity, int bWait, HWND hWnd, int nMessage)
    : CGaugeCommand(nAddress, nCode, cParity, bWait, hWnd, nMessage, nullptr, kDefaultCountdown) {}

CGaugeCommand::CGaugeCommand(BYTE nAddress, BYTE nCode, char cParity, int bWait, HWND hWnd, int nMessage,
                             const BYTE* pFrame, SHORT nCountdown)
    : m_nAddress(nAddress),
      m_nCode(nCode),
      m_cParity(cParity),
      m_bWait(bWait),
      m_nCountdown(nCountdown),
      m_hWnd(hWnd),
      m_nMessage(nMessage) {
  // The bytes are copied, so pFrame must hold 17 of them but need not outlive the call.
  if (pFrame != nullptr)
    std::memcpy(m_Frame, pFrame, kGaugeFrameSize);
  else
    std::memset(m_Frame, 0, kGaugeFrameSize);
}

bool CGaugeCommand::HasFrame() const {
  // Goes by content, so a frame passed in as 17 zeros counts as none.
  for (BYTE b : m_Frame) {
    if (b != 0) return true;
  }
  return false;
}
