// The Perthometer S4P roughness tester (id 20). The program leads the whole exchange: it wakes the
// instrument, asks for the traverse length and a second parameter, then fetches the stored profile
// as framed binary blocks with checksums, one poll step at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "InstrumentInterfaceObjectType1.h"

class CIIPerthometerS4P : public CInstrumentInterfaceObjectType3 {
 public:
  // The line speeds the instrument offers, slowest first.
  static constexpr int kSpeeds[] = {300, 600, 1200, 2400, 4800, 9600};

  CIIPerthometerS4P();
  ~CIIPerthometerS4P() override;

  BOOL OpenMeasurementDialog(CWnd* pParent) override;
  BOOL StartMeasurement() override;
  BOOL WaitForMeasure() override { return FALSE; }
  BOOL AbortMeasure() override;
  BOOL IsDataAvailable() override { return m_hPort != nullptr; }
  BOOL FetchData() override;
  CKXMatrix16* ReturnProfile() override;
  BOOL HasReceivedData() override { return m_bReceivedAny; }
  ULONGLONG BytesReceived() const override { return m_nBytesReceived; }

  // Bytes not yet taken by a step, from the consumed count on.
  size_t Unread() const { return m_Received.size() - static_cast<size_t>(m_nConsumed); }

  std::vector<BYTE> m_Received;
  int m_nConsumed = 0;
  std::vector<int16_t> m_Samples;
  int m_nExpectedSamples = 0;
  int m_nProfileChecksum = 0;
  double m_dTraverseLength = 0;
  double m_dZFactor = 0;
  int m_nPhase = 0;
  // The exchange was given up (no profile): an overlong block or too much unreadable data.
  BOOL m_bFailed = FALSE;
  // A step of the exchange that has not moved on this long after it began, plus the time of what it
  // is known to carry at the configured speed, ends the run, whether the line is silent or keeps
  // talking (the dialog keeps no time-out of its own for this instrument).
  int m_nStepTimeoutMs = 50000;
  size_t m_nStepCarries = 0;
  DWORD m_dwStepStart = 0;
  BOOL m_bStepTimed = FALSE;  // a run started: its steps' time-out counts
  ULONGLONG m_nBytesReceived = 0;
  BOOL m_bReceivedAny = FALSE;
  // Bytes dropped since the last frame taken: skipped before a head, or heads of frames not accepted.
  size_t m_nSkipped = 0;

  enum { PHASE_DONE = 10 };

 private:
  void WriteCommand(const char* pszText);
  void ReadPort();
  // Skips whatever comes before the next frame head; FALSE while no head is at the front.
  BOOL AtFrameHead();
  // A 28-byte text frame at the front: its 20 characters, or FALSE while incomplete or malformed.
  BOOL TextFrame(std::string& text);
  // Drops a frame that is complete but not accepted, so the next one can be read.
  void DropFrame(const char* pszWhat);
  void Consume(size_t n);
  // Takes a frame: the search for the next one starts afresh.
  void Accept(size_t n);
  BOOL StepLengthReply(const char* pszPrefix, BOOL bKeep);
  BOOL StepHeader();
  BOOL StepBlock();
  void Fail(const CString& strWhy);
  // One step of the exchange on what has arrived; TRUE once it is over.
  BOOL StepExchange();
};
