// What a drawing drew, read back from the records of a recording context: the texts with their
// reference points and alignments, the ends of the lines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DC.h"

namespace recorded_drawing {

// A text as drawn: its reference point and alignment.
struct Placed {
  CString s;
  int x, y;
  UINT align;
};

// What was drawn, read back from the records of a recording context.
struct Drawn {
  std::vector<CString> texts;
  std::vector<Placed> placed;
  std::vector<POINT> lineEnds;
  int lines = 0;
};

template <class F>
inline Drawn Record(F draw) {
  CMetaFileDC mf;
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  draw(&mf);
  HENHMETAFILE h = mf.CloseEnhanced();
  std::vector<BYTE> bytes(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, static_cast<UINT>(bytes.size()), bytes.data());
  DeleteEnhMetaFile(h);
  auto u32 = [&](size_t at) {
    DWORD v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  };
  Drawn d;
  UINT align = 0;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const DWORD type = u32(at), size = u32(at + 4);
    if (size < 8 || at + size > bytes.size()) break;
    if (type == 22) align = u32(at + 8);  // SetTextAlign
    if (type == 54) {                     // LineTo
      ++d.lines;
      d.lineEnds.push_back(POINT{static_cast<LONG>(u32(at + 8)), static_cast<LONG>(u32(at + 12))});
    }
    if (type == 84) {  // ExtTextOutW
      const DWORD n = u32(at + 44), off = u32(at + 48);
      CString s;
      for (DWORD k = 0; k < n; ++k) {
        WCHAR c;
        std::memcpy(&c, &bytes[at + off + 2 * k], 2);
        s += c;
      }
      d.texts.push_back(s);
      d.placed.push_back(Placed{s, static_cast<int>(u32(at + 36)), static_cast<int>(u32(at + 40)), align});
    }
    at += size;
  }
  return d;
}

// The span a placed text covers in the axis font ("ARIAL", 10 pixels).
inline std::pair<int, int> Span(const Placed& t) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont font;
  font.CreateFont(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                  FF_SWISS, u"ARIAL");
  CFont* old = dc.SelectObject(&font);
  const int w = dc.GetTextExtent(t.s).cx;
  dc.SelectObject(old);
  if ((t.align & TA_CENTER) == TA_CENTER) return {t.x - w / 2, t.x + w - w / 2};
  if (t.align & TA_RIGHT) return {t.x - w, t.x};
  return {t.x, t.x + w};
}

// The number a label starts with.
inline double LabelValue(const CString& s) {
  std::string narrow;
  for (int i = 0; i < s.GetLength() && s[i] != u' '; ++i) narrow += static_cast<char>(s[i]);
  return std::stod(narrow);
}

}  // namespace recorded_drawing
