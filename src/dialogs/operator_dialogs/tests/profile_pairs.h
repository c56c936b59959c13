// Profiles of the two-profile dialog tests: pieces of one rough line, so that a piece and the piece
// that starts some steps further match there and nowhere else.
#pragma once

#include <cmath>
#include <string>

#include "CustomEdit.h"
#include "Controls.h"
#include "Dialog.h"
#include "KXMatrix16.h"

namespace profile_pairs {

inline double Line(int x) { return 300.0 * std::sin(0.11 * x) + 170.0 * std::sin(0.031 * ((x * x) % 97)) + 2.0 * x; }

// n points of 1 µm starting at point nStart of the line, heights in nm.
inline CKXMatrix16* Piece(int nStart, int n, const char16_t* name) {
  auto* m = new CKXMatrix16(n, 1);
  for (int i = 0; i < n; ++i) m->At(i, 0) = static_cast<LONG>(std::lround(Line(nStart + i)));
  m->SetStep(AXIS_X, 1.0), m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

// The spin control pressed once (+1 up, -1 down).
inline void Spin(CDialog* d, UINT nID, int nDelta) {
  NMUPDOWN nm{{d->GetDlgItem(static_cast<int>(nID))->m_hWnd, nID, UDN_DELTAPOS}, 0, nDelta};
  d->SendMessage(WM_NOTIFY, nID, reinterpret_cast<LPARAM>(&nm));
}

inline double EditValue(CDialog* d, UINT nID) {
  CString s;
  d->GetDlgItemText(static_cast<int>(nID), s);
  double v = std::nan("");
  ParseWholeDouble(s.Trim(), v);
  return v;
}

}  // namespace profile_pairs
