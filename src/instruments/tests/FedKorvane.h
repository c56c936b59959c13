// A Korvane driver on bytes of the test's: what it reads comes from m_in (in pieces of m_nPiece at
// most), what it writes goes to m_out, and its clock moves only when it waits or the test moves it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "IIKorvaneInstrument.h"

template <class TDriver>
class CFedKorvane : public TDriver {
 public:
  DWORD Now() const override { return m_dwNow; }
  void Wait(DWORD dwMs) override { m_dwNow += dwMs; }
  int ReceiveBytes(BYTE* p, int nMax) override {
    const int n = static_cast<int>(std::min<size_t>({static_cast<size_t>(nMax), m_nPiece, m_in.size() - m_nRead}));
    std::copy_n(m_in.begin() + static_cast<std::ptrdiff_t>(m_nRead), n, p);
    m_nRead += static_cast<size_t>(n);
    return n;
  }
  int SendBytes(const BYTE* p, int n) override {
    m_out.insert(m_out.end(), p, p + n);
    return n;
  }
  void Feed(const std::vector<BYTE>& bytes) { m_in.insert(m_in.end(), bytes.begin(), bytes.end()); }
  std::vector<BYTE> m_in, m_out;
  size_t m_nRead = 0;
  size_t m_nPiece = static_cast<size_t>(-1);
  DWORD m_dwNow = 100000;
};
