// How long a step of an exchange may take: what it must carry at the line's configured speed, with
// room for a slow instrument, plus the silence any answer may begin with. A fixed bound would cut a
// good transfer on a slow line, and a bound that grew with what arrives would let a flood run on.
#pragma once

#include <algorithm>
#include <cstdint>

// Bits per character on the line: a start bit, the data, the parity bit if any, the stop bits.
inline int LineBitsPerChar(int nDataBits, char cParity, int nStopBits) {
  return 1 + nDataBits + (cParity == 'N' || cParity == 'n' ? 0 : 1) + nStopBits;
}

// The bound, in ms, of a step that must carry nBytes at nBaud: twice their time on the line plus
// nSilenceMs. A silence bound of 0 or less means no bound at all, and stays so.
inline long long StepBoundMs(unsigned long long nBytes, int nBaud, int nBitsPerChar, int nSilenceMs) {
  if (nSilenceMs <= 0) return 0;
  const long long baud = std::max(nBaud, 1);
  const long long lineMs = static_cast<long long>((nBytes * static_cast<unsigned long long>(std::max(nBitsPerChar, 1)) * 1000ull +
                                                   static_cast<unsigned long long>(baud) - 1) /
                                                  static_cast<unsigned long long>(baud));
  return 2 * lineMs + nSilenceMs;
}
