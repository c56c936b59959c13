// What one load of a file may build in all. Each part of a file (a compressed block, an image section,
// a page, a stream) is checked alone where it is read; the budget bounds their sum, so that blocks
// that each inflate within their own bound, or parts that all point at one block, cannot make a small
// file hold or cost without end. The central size checks charge it; a load opens one for its thread.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CLoadBudget {
 public:
  // Bytes one load may unpack from compressed blocks in all: a few of the largest surfaces a reader
  // builds, with their masks.
  static constexpr ULONGLONG MAX_UNPACKED_BYTES = ULONGLONG(4) << 30;
  // The parts of a load may take the bytes of its input files this often in all, above a slack: a
  // reader may read a grid twice, never once per part that points at it.
  static constexpr ULONGLONG READS_PER_INPUT_BYTE = 4;
  static constexpr ULONGLONG READ_SLACK_BYTES = ULONGLONG(16) << 20;

  // A budget for the load of strPath (whose length is its first input), with the bounds above.
  explicit CLoadBudget(const CString& strPath);
  // A budget with other bounds (a caller that bounds a load more tightly than a load bounds itself).
  CLoadBudget(ULONGLONG nMaxUnpacked, ULONGLONG nReadsPerInputByte, ULONGLONG nReadSlack);
  ~CLoadBudget();
  CLoadBudget(const CLoadBudget&) = delete;
  CLoadBudget& operator=(const CLoadBudget&) = delete;

  // The innermost budget open on this thread; null outside any load.
  static CLoadBudget* Current();

  // A file the load reads (its main file, a companion), counted once as input by every open budget.
  static void NoteInputFile(const CString& strPath, ULONGLONG nLength);
  // Charges every open budget on the thread; FALSE (charging none) when one of them would pass its
  // bound. The unpacked bytes are what compressed blocks inflate to; the read bytes are what a part
  // takes of the input's bytes.
  static BOOL ChargeUnpacked(ULONGLONG nBytes);
  static BOOL ChargeRead(ULONGLONG nBytes);
  // The words of a refusal, for the refusing layer's message.
  static CString DescribeUnpackedRefusal();
  static CString DescribeReadRefusal();

  ULONGLONG GetUnpacked() const { return m_nUnpacked; }
  ULONGLONG GetRead() const { return m_nRead; }
  ULONGLONG GetInput() const { return m_nInput; }
  ULONGLONG GetMaxRead() const;
  ULONGLONG GetMaxUnpacked() const { return m_nMaxUnpacked; }
  // Whether a charge was refused while this budget was open, and the words of that refusal.
  BOOL WasRefused() const { return m_bRefused; }
  const CString& GetRefusal() const { return m_strRefusal; }

 private:
  static void MarkRefusedUpTo(CLoadBudget* pRefusing, const CString& strRefusal);

  ULONGLONG m_nMaxUnpacked;
  ULONGLONG m_nReadsPerInputByte;
  ULONGLONG m_nReadSlack;
  ULONGLONG m_nUnpacked = 0;
  ULONGLONG m_nRead = 0;
  ULONGLONG m_nInput = 0;
  BOOL m_bRefused = FALSE;
  CString m_strRefusal;
  std::vector<CString> m_inputs;
  CLoadBudget* m_pPrevious;
};
