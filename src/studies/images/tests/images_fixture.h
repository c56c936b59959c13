// What the image frame tests share: surfaces, series, discs and binary images in the frame tests'
// document, frames bound to them as the page view makes them (without a view), pictures at 96 dpi or
// on a page of a printer's resolution, and archive bytes laid out field by field.
#pragma once

#include "BinaryMatrix.h"
#include "DIB.h"
#include "DiscMatrix.h"
#include "ImageStudyClasses.h"
#include "KXMatrix16Series.h"
#include "StandardColors.h"
#include "study_test_fixture.h"

namespace images_test {

using namespace study_test;

// Two bitmaps with the same size and the same indices.
inline bool SameIndices(const CDIB& a, const CDIB& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (*a.GetPixelAddress(x, y) != *b.GetPixelAddress(x, y)) return false;
  return true;
}

class ImagesTest : public StudyFramesTest<&RegisterImageStudyClasses> {
 protected:
  ImagesTest() { m_frameRect = CRect(20, 20, 340, 300); }
  // A cone of height 5000 nm at the centre, falling to 0 at the middle of the sides; flat beyond.
  static CKXMatrix16* Cone(int n) {
    const double c = (n - 1) / 2.0;
    return NewSurface(n, n, [=](int i, int j) { return 5000 * std::max(0.0, 1 - std::hypot(i - c, j - c) / c); });
  }
  // Members k = 0..n-1: waves of amplitude 1000 (k + 1) nm.
  static CKXMatrix16Series* Series(int n, int nx = 40, int ny = 30) {
    auto* s = new CKXMatrix16Series(0);
    for (int k = 0; k < n; ++k)
      s->InsertProfile(k, NewSurface(nx, ny, [k](int i, int j) { return 1000.0 * (k + 1) * std::sin(0.3 * i + 0.2 * j); }));
    return s;
  }
  // A palette pick or a popup item of the frame's pending command k.
  template <class T>
  static BOOL Pick(T& f, UINT nPopup, int k) {
    f.m_nPendingFillInCommand = nPopup;
    return f.OnCommand(KX_FIRST_AUTO_COMMAND + k);
  }
  TMainWindowPresent m_main;
};

// The RGB of a standard colour, as a colour table holds it.
inline COLORREF StandardRgb(int nIndex) { return GetStandardColor(nIndex) & 0xFFFFFF; }
// Colour-table entry i of an 8-bit bitmap.
inline COLORREF Entry(const CDIB& d, int i) {
  std::unique_ptr<RGBQUAD[]> table(d.GetColorTable());
  return table ? RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) : 0;
}

}  // namespace images_test
