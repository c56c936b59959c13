// One reply of the KV-7 as it lies at the front of a receive buffer: the lead byte (ACK for an
// answer, NAK for a refusal), the data, and the end mark 0x04 when it has arrived.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

struct TKorvaneKV7Reply {
  TKorvaneKV7Reply(const BYTE* pBytes, int nCount);
  explicit TKorvaneKV7Reply(const std::vector<BYTE>& bytes);

  BOOL IsComplete() const { return m_nEndMark == 4; }
  // The bytes the reply takes at the front of the buffer.
  int GetSize() const;
  // The data as text, one character per byte, as the instrument sent it.
  CString GetDataText() const;

  int m_nLeadByte = -1;  // -1 for an empty buffer
  int m_nEndMark = -1;   // 4 once the end byte has arrived
  std::vector<BYTE> m_arData;
};

// Appends to the reply's data (the constructors hand it an empty one).
void ParseKorvaneKV7Reply(TKorvaneKV7Reply& reply, const BYTE* pBytes, int nCount);
