// The window-layer diagnostics: a memory block's state, the clipboard's formats by name and medium,
// and the clipping region painted.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstring>

#include "Clipboard.h"
#include "DC.h"
#include "FileSystem.h"
#include "GdiObject.h"
#include "Win32Errors.h"
#include "WinError.h"
#include "WindowDiagnostics.h"

namespace {

CString Handle(HGLOBAL h) {
  CString s;
  s.Format(u"0x%08I64X", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(h)));
  return s;
}

}  // namespace

TEST(WindowDiagnostics, AGlobalBlockIsDumpedWithItsLocksFlagsAndSize) {
  struct Case {
    UINT flags;
    int locks;
    const char16_t* expected;  // after the handle
  } cases[] = {
      {GMEM_MOVEABLE, 0, u"\n\tLockCount: 0\n\tFlags: 0x0\n\tSize: 16 bytes\n"},
      {GMEM_MOVEABLE, 2, u"\n\tLockCount: 2\n\tFlags: 0x0\n\tSize: 16 bytes\n"},
      {GMEM_FIXED, 2, u"\n\tLockCount: 0\n\tFlags: 0x0\n\tSize: 16 bytes\n"},
      {GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_DISCARDABLE, 1,
       u"\n\tLockCount: 1\n\tFlags: GMEM_DDESHARE | GMEM_DISCARDABLE\n\tSize: 16 bytes\n"},
  };
  for (const Case& c : cases) {
    HGLOBAL h = GlobalAlloc(c.flags, 16);
    for (int i = 0; i < c.locks; ++i) GlobalLock(h);
    EXPECT_EQ(DumpGlobalHandle(h), u"INFOS: hGlobal (" + Handle(h) + u")" + c.expected);
    GlobalFree(h);
  }
  HGLOBAL gone = GlobalAlloc(GMEM_MOVEABLE, 4);
  GlobalFree(gone);
  EXPECT_EQ(DumpGlobalHandle(gone), u"INFOS: hGlobal (" + Handle(gone) + u")\n\tGMEM_INVALID_HANDLE - " +
                                        FormatSystemErrorMessage(ERROR_INVALID_HANDLE));
}

TEST(WindowDiagnostics, TheClipboardFormatsAreNamedWithTheirMedium) {
  const UINT mine = RegisterClipboardFormat(u"Quorlands Diagnostics");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const char16_t text[] = u"Rz";
  HGLOBAL t = GlobalAlloc(GHND, sizeof text);
  std::memcpy(GlobalLock(t), text, sizeof text);
  GlobalUnlock(t);
  SetClipboardData(CF_UNICODETEXT, t);
  HGLOBAL b = GlobalAlloc(GHND, 3);
  SetClipboardData(mine, b);
  ASSERT_TRUE(CloseClipboard());
  const std::vector<CString> lines = DescribeClipboardFormats();
  for (const char16_t* want : {u"CF_UNICODETEXT (TYMED_HGLOBAL)", u"Quorlands Diagnostics (TYMED_HGLOBAL)"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), CString(want)), lines.end()) << CString(want).ToUtf8();
  ListClipboardFormats();  // keeps nothing and leaves the clipboard as it was
  EXPECT_TRUE(IsClipboardFormatAvailable(mine));
}

// With a clip, its region is painted and stays the clip: later drawing lands inside it only. Without
// one, the whole surface is painted and later drawing is not clipped.
TEST(WindowDiagnostics, TheClipRegionIsPaintedAndKept) {
  for (bool clipped : {true, false}) {
    SCOPED_TRACE(clipped);
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    CRgn clip;
    clip.CreateRectRgn(5, 5, 10, 10);
    if (clipped) dc.SelectClipRgn(&clip);
    FillClipRegion(&dc, RGB(255, 0, 0));
    const CRect later(0, 0, 20, 8);
    dc.FillSolidRect(&later, RGB(0, 0, 255));
    dc.DeleteDC();
    auto at = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFF; };
    if (clipped) {
      EXPECT_EQ(at(6, 6), 0x0000FFu);   // painted, then drawn over inside the clip
      EXPECT_EQ(at(6, 9), 0xFF0000u);   // painted only
      EXPECT_EQ(at(2, 2), 0xFFFFFFu);   // outside: neither
      EXPECT_EQ(at(15, 15), 0xFFFFFFu);
    } else {
      EXPECT_EQ(at(2, 2), 0x0000FFu);
      EXPECT_EQ(at(15, 15), 0xFF0000u);
    }
  }
}
