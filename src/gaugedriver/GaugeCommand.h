// One command for the gauge: an address byte (mark parity) and a 17-byte frame, with what tells the
// caller of its end.
#pragma once

#include "GaugeModels.h"
#include "WinTypes.h"

class CGaugeCommand {
 public:
  static constexpr SHORT kDefaultCountdown = 25;
  static constexpr SHORT kNoLimit = -1;

  CGaugeCommand(BYTE nAddress, BYTE nCode, char cParity, int bWait);
  CGaugeCommand(BYTE nAddress, BYTE nCode, char cParity, int bWait, HWND hWnd, int nMessage);
  CGaugeCommand(BYTE nAddress, BYTE nCode, char cParity, int bWait, HWND hWnd, int nMessage, const BYTE* pFrame,
                SHORT nCountdown);
  CGaugeCommand(const CGaugeCommand&) = default;
  CGaugeCommand& operator=(const CGaugeCommand&) = default;

  bool HasFrame() const;

  BYTE m_nAddress;
  BYTE m_nCode;
  BYTE m_Frame[kGaugeFrameSize];
  char m_cParity;
  int m_bWait;
  int m_bSent = 0;
  SHORT m_nCountdown;
  HWND m_hWnd;
  int m_nMessage;
  int m_nResends = 0;  // times the device asked for it again
  // A move or scan the stage carries out at a known pace: how long it may take from the moment it goes
  // out (0: no bound of its own), and how many values a scan streams (-1: none, a move).
  int m_nBoundMs = 0;
  int m_nValues = -1;
};
