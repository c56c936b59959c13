// The clipboard: text and private formats round trip; registered names are stable.
#include <gtest/gtest.h>

#include <cstring>

#include "Clipboard.h"

namespace {

// Puts two formats on the clipboard in one session, closes it, and reads them back in a second
// session. Bytes copies a buffer into a new movable global block, the form SetClipboardData takes,
// and the clipboard owns the block once it is set.
HGLOBAL Bytes(const void* p, size_t n) {
  HGLOBAL h = GlobalAlloc(GHND, n);
  std::memcpy(GlobalLock(h), p, n);
  GlobalUnlock(h);
  return h;
}

}  // namespace

TEST(Clipboard, TextAndPrivateFormatRoundTrip) {
  UINT fmt = RegisterClipboardFormat(u"Quorlands Frames");
  EXPECT_GE(fmt, 0xC000u);
  // Names are matched without regard to case, so this returns the same number.
  EXPECT_EQ(RegisterClipboardFormat(u"QUORLANDS FRAMES"), fmt);
  WCHAR name[64];
  // The result is the length without the terminating zero: 9 + 1 + 6 = 16.
  EXPECT_EQ(GetClipboardFormatName(fmt, name, 64), 16);

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));  // already open
  EmptyClipboard();
  const char16_t text[] = u"Ra = 1.25 \u00b5m";
  // sizeof counts the terminating zero, which the read below needs to find the end.
  SetClipboardData(CF_UNICODETEXT, Bytes(text, sizeof(text)));
  const BYTE blob[] = {1, 2, 0, 255, 7};
  SetClipboardData(fmt, Bytes(blob, sizeof(blob)));
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(fmt));
  EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormat(u"Other")));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE ht = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(ht, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(ht))), std::u16string(text));
  HANDLE hb = GetClipboardData(fmt);
  ASSERT_EQ(GlobalSize(hb), sizeof(blob));
  EXPECT_EQ(std::memcmp(GlobalLock(hb), blob, sizeof(blob)), 0);
  EXPECT_EQ(GetClipboardData(RegisterClipboardFormat(u"Other")), nullptr);
  CloseClipboard();
}
